#pragma once
// A song built in code, routed to the recording device: the song loaded from a
// temporary file, track outputs active on device 0 (the recorder), for the iterator
// and player tests. Songs use PPQN 500 and no tempo event unless a test says so, so
// one tick is one millisecond at the default tempo of 500 ms per quarter note.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "SongFixture.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "support/RecordingDevice.h"

namespace enginetest {

using namespace vendrel;

inline constexpr uint16_t MsPPQN = 500;   // one tick per ms at the default tempo

// The recorder installed as device 0 while the object lives; open-failure logs muted.
class RecorderDevices {
public:
    // Capacity: entries the recorder keeps without allocating.
    explicit RecorderDevices(std::size_t capacity = 1 << 16)
        : Recorder(std::make_shared<vendrel::RecordingDevice>("Recorder", capacity)),
          FPreviousLog(vendrel::SetMidiDeviceLogHook([](const std::string&) {}))
    {
    }
    ~RecorderDevices() { vendrel::SetMidiDeviceLogHook(std::move(FPreviousLog)); }

    std::shared_ptr<vendrel::RecordingDevice> Recorder;

private:
    vendrel::MidiDeviceLogHook FPreviousLog;
    vendrel::ScopedMidiDevices FDevices{{Recorder}};
};

// The song and its track outputs, active on the recorder.
class RoutedSong : public RecorderDevices {
public:
    explicit RoutedSong(const testmidi::Bytes& bytes) : Song(bytes)
    {
        Outputs.DefaultOutputPort = 0;
        Outputs.SetMidiData(&Song.Data);
        Outputs.SetActive(true);
    }
    ~RoutedSong() { Outputs.SetActive(false); }

    // What the recorder received since the last call, as "90 3C 64, C0 05", and forgets it.
    std::string Sent()
    {
        std::string text = Recorder->Text();
        Recorder->Clear();
        return text;
    }

    LoadedSong Song;
    TTrackOutputs Outputs;
};

// Note-ons not matched by a later note-off (or note-on of velocity 0), per channel
// and key, in the order the device received them.
inline int UnmatchedNotes(const std::vector<uint32_t>& messages)
{
    std::array<std::array<int, 128>, 16> sounding{};
    for (uint32_t m : messages) {
        const uint8_t status = vendrel::MessageStatus(m);
        const uint8_t kind = status & 0xF0;
        const uint8_t key = vendrel::MessageData1(m) & 0x7F;
        int& count = sounding[status & 0x0F][key];
        if (kind == 0x90 && vendrel::MessageData2(m) > 0)
            ++count;
        else if ((kind == 0x80 || kind == 0x90) && count > 0)
            --count;
    }
    int left = 0;
    for (const auto& channel : sounding)
        for (int count : channel)
            left += count;
    return left;
}

} // namespace enginetest
