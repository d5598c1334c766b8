// The song of the most tracks a header can name (65,535 short tracks, each a note
// on a channel of its own in turn): what opening it and starting to play it cost,
// on the recording device, as the player window does it (load, the track outputs'
// ports, the player started until the first note is sent, then stopped and closed).
//   tracks65535_open_s            the load alone
//   tracks65535_open_and_play_s   from the load to the first note sent
//   tracks65535_close_s           stopping, the ports' note-offs and resets, the device closed
//   tracks65535_song_mb           resident memory the loaded song adds
//   tracks65535_outputs_mb        and its track outputs (a port and a note table per track)
//   tracks65535_peak_mb           peak resident memory of all of it beyond what the process held
//   tracks65535_file_mb           the file's size

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"

using namespace vendrel;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

void Print(const char* name, double value, const char* unit, int decimals = 3)
{
    std::printf("%s %.*f %s\n", name, decimals, value, unit);
}

} // namespace

int main()
{
    std::vector<testmidi::Track> tracks(65535);
    for (int i = 0; i < 65535; ++i)
        tracks[std::size_t(i)].NoteOn(i % 96, i % 16, 60, 100).NoteOff(96, i % 16, 60).End();
    testmidi::TempFile file("many.mid", testmidi::Smf(1, 96, tracks));
    tracks.clear();
    tracks.shrink_to_fit();

    auto recorder = std::make_shared<vendrel::RecordingDevice>("Recorder", 1 << 18);
    vendrel::ScopedMidiDevices devices({recorder});

    std::ofstream("/proc/self/clear_refs") << "5";   // the peak counts from here
    const long before = StatusKb("VmRSS");
    const auto start = Clock::now();
    {
        TMidiData song;
        song.FileName = file.Name();
        song.SetActive(true);
        const double openS = SecondsSince(start);
        const long loaded = StatusKb("VmRSS");
        TTrackOutputs outputs;
        outputs.SetMidiData(&song);
        outputs.SetActive(true);
        const long withOutputs = StatusKb("VmRSS");
        Print("tracks65535_song_mb", double(loaded - before) / 1024.0, "MB", 1);
        Print("tracks65535_outputs_mb", double(withOutputs - loaded) / 1024.0, "MB", 1);
        std::atomic<bool> ended{false};
        TMidiPlayer player;
        player.SetTimerPeriod(1);
        player.SetTrackOutputs(&outputs);
        player.OnStop = [&] { ended.store(true); };
        recorder->Clear();
        player.SetPlay(true);
        while (recorder->Count(vendrel::RecordingDevice::Kind::Message) == 0 && SecondsSince(start) < 60)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double playS = SecondsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto closing = Clock::now();
        player.Stop();
        outputs.SetActive(false);
        song.SetActive(false);
        const double closeS = SecondsSince(closing);
        Print("tracks65535_open_s", openS, "s");
        Print("tracks65535_open_and_play_s", playS, "s");
        Print("tracks65535_close_s", closeS, "s");
    }
    Print("tracks65535_peak_mb", double(StatusKb("VmHWM") - before) / 1024.0, "MB", 1);
    Print("tracks65535_file_mb", double(std::filesystem::file_size(file.Path())) / 1e6, "MB", 1);
    return 0;
}
