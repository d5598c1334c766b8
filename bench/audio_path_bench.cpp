// What playing costs through the real audio path: the built-in synthesizer on its
// audio driver (the default audio system), a dense generated song (eight channels of
// sixteenth-note chords) for 30 s, measured from /proc:
//   player_cpu_playing_total        this process + the sound server, % of one core
//   player_cpu_playing_process      this process alone
//   player_context_switches_per_s   this process's threads, voluntary and not
//   player_rss_playing_mb           resident memory while playing
// scripts/bench starts a private PulseAudio with a null sink and names its process in
// VENDREL_BENCH_SERVER_PID; without it (or without a SoundFont, or when the device
// cannot open) each figure prints "name skipped reason".

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "song/cmpMidiData.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"

namespace {

const char* const Figures[] = {"player_cpu_playing_total", "player_cpu_playing_process",
                               "player_context_switches_per_s", "player_rss_playing_mb"};

void SkipAll(const std::string& reason)
{
    for (const char* name : Figures)
        std::printf("%s skipped %s\n", name, reason.c_str());
}

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long CpuTicks(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

long ContextSwitches()
{
    long total = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/status");
            for (std::string line; std::getline(in, line);)
                if (line.find("ctxt_switches:") != std::string::npos)
                    total += std::stol(line.substr(line.find(':') + 1));
        }
        closedir(dir);
    }
    return total;
}

double RssMb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

testmidi::Bytes DenseSong()
{
    std::vector<testmidi::Track> tracks;
    for (int ch = 0; ch < 8; ++ch) {
        testmidi::Track t;
        if (ch == 0)
            t.Tempo(0, 500000);
        t.Program(0, ch, ch * 8);
        for (int i = 0; i < 4 * 4 * 40; ++i) {   // 40 s of sixteenths
            for (int k = 0; k < 3; ++k)
                t.NoteOn(0, ch, 48 + ch * 4 + k * 4 + i % 5, 90);
            for (int k = 0; k < 3; ++k)
                t.NoteOff(k == 0 ? 120 : 0, ch, 48 + ch * 4 + k * 4 + i % 5);
        }
        t.End();
        tracks.push_back(t);
    }
    return testmidi::Smf(1, 480, tracks);
}

} // namespace

int main()
{
    const char* server = std::getenv("VENDREL_BENCH_SERVER_PID");
    if (!server || !*server) {
        SkipAll("no private sound server (scripts/bench starts one where pulseaudio is installed)");
        return 0;
    }
    if (!vendrel::HaveSoundFont()) {
        SkipAll("no SoundFont " + vendrel::TestSoundFont());
        return 0;
    }
    auto synth = std::make_shared<vendrel::SynthDevice>(
        vendrel::SynthDeviceOptions(vendrel::SynthAudio::Driver, vendrel::TestSoundFonts()));
    vendrel::ScopedMidiDevices devices({synth});
    testmidi::TempFile file("dense.mid", DenseSong());
    TMidiData song;
    song.FileName = file.Name();
    song.SetActive(true);
    TTrackOutputs outputs;
    outputs.DefaultOutputPort = 0;
    outputs.SetMidiData(&song);
    try {
        outputs.SetActive(true);
    } catch (const std::exception& e) {
        SkipAll(std::string("the synthesizer cannot open: ") + e.what());
        return 0;
    }
    TMidiPlayer player;
    player.SetTrackOutputs(&outputs);
    player.SetPlay(true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long hz = sysconf(_SC_CLK_TCK);
    const long selfBefore = CpuTicks("self"), serverBefore = CpuTicks(server), switchesBefore = ContextSwitches();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const long selfAfter = CpuTicks("self"), serverAfter = CpuTicks(server), switchesAfter = ContextSwitches();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rss = RssMb();
    player.Stop();
    outputs.SetActive(false);
    if (selfBefore < 0 || serverBefore < 0 || serverAfter < 0) {
        SkipAll("cannot read /proc for this process or the sound server");
        return 0;
    }
    const double process = double(selfAfter - selfBefore) / double(hz) / seconds * 100.0;
    const double total = process + double(serverAfter - serverBefore) / double(hz) / seconds * 100.0;
    std::printf("player_cpu_playing_total %.2f %%_of_one_core\n", total);
    std::printf("player_cpu_playing_process %.2f %%_of_one_core\n", process);
    std::printf("player_context_switches_per_s %.0f count\n", double(switchesAfter - switchesBefore) / seconds);
    std::printf("player_rss_playing_mb %.1f MB\n", rss);
    return 0;
}
