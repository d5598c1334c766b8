#pragma once
// The player's own volume, for "Volume: this player only": one level for the whole
// process, which the built-in synthesizer applies to its audio stream and the ALSA
// sequencer ports apply to the channels' volume messages (controller 7) on their way
// out. Full (PlayerVolumeMax) until set, so "whole system" plays as before.
//
//   PlayerVolumeMixer mixer;          // an IMixer: the volume box drives it like the system's
//   mixer.SetValue(0, 32768);         // about a quarter of the loudness (the square, as CC 7)
//   uint8_t v = ScaleVolumeController(100, PlayerVolume());   // 50
//
// Both paths give the same curve: a level of x (0..1) scales controller 7 by x, whose
// General MIDI curve is the square, so the stream's samples are scaled by x squared.
//
// Threads: SetPlayerVolume on the window thread; PlayerVolume from any thread (the
// senders and the audio thread read it, lock-free, allocation-free).

#include <cstdint>
#include <vector>

#include "platform/Mixer.h"

namespace vendrel {

inline constexpr int PlayerVolumeMax = 65535;

// 0..PlayerVolumeMax (clamped).
void SetPlayerVolume(int value) noexcept;
int PlayerVolume() noexcept;
// Counts the changes, so a sender sees that the level moved since it last looked.
uint32_t PlayerVolumeSerial() noexcept;

// A volume controller's value (0..127) at the level volume (0..PlayerVolumeMax),
// rounded to the nearest.
uint8_t ScaleVolumeController(uint8_t value, int volume) noexcept;
// The factor for samples at that level: (volume / PlayerVolumeMax) squared.
float PlayerVolumeGain(int volume) noexcept;

// The player's volume as a mono mixer control of 0..PlayerVolumeMax. It reports no
// changes (only the player sets it) and has nothing to watch.
class PlayerVolumeMixer final : public IMixer {
public:
    bool Available() const override { return true; }
    int Min() const override { return 0; }
    int Max() const override { return PlayerVolumeMax; }
    int Channels() const override { return 1; }
    int Value(int channel) const override;
    void SetValue(int channel, int value) override;
    std::vector<pollfd> PollDescriptors() const override { return {}; }
    void HandleEvents() override {}
};

} // namespace vendrel
