/*
 * Holds the player's volume for the whole process in atomics, with a serial that tells readers
 * when it changed, and converts a volume to a controller value or a gain.
 */
#include "platform/PlayerVolume.h"

#include <algorithm>
#include <atomic>

namespace vendrel {

namespace {

std::atomic<int> Level{PlayerVolumeMax};
std::atomic<uint32_t> Serial{0};

} // namespace

void SetPlayerVolume(int value) noexcept
{
    value = std::clamp(value, 0, PlayerVolumeMax);
    // The level is stored before the serial is raised with release order, so a reader that sees
    // the new serial also sees this level or a later one.
    if (Level.exchange(value, std::memory_order_relaxed) != value)
        Serial.fetch_add(1, std::memory_order_release);
}

int PlayerVolume() noexcept
{
    return Level.load(std::memory_order_relaxed);
}

uint32_t PlayerVolumeSerial() noexcept
{
    return Serial.load(std::memory_order_acquire);
}

uint8_t ScaleVolumeController(uint8_t value, int volume) noexcept
{
    volume = std::clamp(volume, 0, PlayerVolumeMax);
    const int v = std::min<int>(value, 127);
    // Adding half the maximum rounds to nearest; at full volume 127 stays 127.
    return uint8_t((v * volume + PlayerVolumeMax / 2) / PlayerVolumeMax);
}

float PlayerVolumeGain(int volume) noexcept
{
    const float x = float(std::clamp(volume, 0, PlayerVolumeMax)) / float(PlayerVolumeMax);
    return x * x;
}

int PlayerVolumeMixer::Value(int channel) const
{
    return channel == 0 || channel == 1 ? PlayerVolume() : 0;
}

void PlayerVolumeMixer::SetValue(int channel, int value)
{
    if (channel == 0 || channel == 1)
        SetPlayerVolume(value);
}

} // namespace vendrel
