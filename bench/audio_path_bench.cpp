// What playing costs through the real audio path: the built-in synthesizer on its
// audio driver (the default audio system), a dense generated song (eight channels of
// sixteenth-note chords) for 30 s, measured from /proc:
//   player_cpu_playing_total        this process + the sound server, % of one core
//   player_cpu_playing_process      this process alone
//   player_context_switches_per_s   this process's threads, voluntary and not
//   player_rss_playing_mb           resident memory of this benchmark while playing (the
//                                   engine and the synthesizer, no windows: the program
//                                   itself is bench/program_memory.py's)
//   moment_to_sound_ms              from a click's ideal moment to its sound in a
//                                   recording of the sink (median of 16 clicks; the
//                                   recording's samples timed by the server's own
//                                   capture latency)
//   moment_to_sound_spread_ms       the widest minus the narrowest of those
//   moment_to_sound_reported_ms     the player's own figure, which the stage subtracts
//   start_to_sound_ms               from the first Start (no stream running yet) to
//                                   the first sound
//   warm_start_to_sound_ms          the same for a Start 4 s after the device was
//                                   warmed (as a song's opening warms it), its
//                                   stream stopped before
// scripts/bench starts a private PulseAudio with a null sink and names its process in
// VENDREL_BENCH_SERVER_PID; without it (or without a SoundFont, or when the device
// cannot open) each figure prints "name skipped reason".

#include <dirent.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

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
#include "platform/AudioClock.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "song/cmpMidiData.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

namespace {

const char* const Figures[] = {"player_cpu_playing_total", "player_cpu_playing_process",
                               "player_context_switches_per_s", "player_rss_playing_mb", "moment_to_sound_ms"};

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

testmidi::Bytes Clicks(int count)
{
    testmidi::Track t;
    t.Tempo(0, 500000);
    for (int i = 0; i < count; ++i)
        t.NoteOn(i == 0 ? 0 : 240, 9, 76, 110).NoteOff(240, 9, 76);
    t.End();
    return testmidi::Smf(0, 480, {t});
}

struct Heard {
    std::vector<double> Delays;   // moment to sound of each click heard, ms
    double FirstMs = -1;          // from the start asked for to the first sound
    double ReportedMs = 0;        // the player's own figure (what the stage subtracts)
    double WarmFirstMs = -1;      // the same for a Start after the device was warmed
};

// Plays 16 clicks on a device whose stream is not running yet (the first Start of
// the program) while recording the sink's monitor; then, once that stream has
// stopped, warms the device as a song's opening does and starts again after the
// ordinary idle time.
Heard MomentToSound()
{
    constexpr double Rate = 44100.0;
    constexpr int Chunk = 256;
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.channels = 1;
    spec.rate = uint32_t(Rate);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = Chunk * 2;
    int error = 0;
    pa_simple* rec = pa_simple_new(nullptr, "vendrel-bench", PA_STREAM_RECORD, "nullsink.monitor", "monitor", &spec,
                                   nullptr, &attr, &error);
    if (!rec)
        return {};
    std::atomic<bool> stop{false};
    std::vector<std::pair<int64_t, int16_t>> loud;   // capture time of each loud sample's chunk start
    std::vector<int64_t> onsets;
    std::thread recorder([&] {
        std::vector<int16_t> chunk(Chunk);
        int64_t quietUntil = 0;
        while (!stop.load()) {
            if (pa_simple_read(rec, chunk.data(), chunk.size() * 2, &error) < 0)
                return;
            const int64_t now = vendrel::AudioClock::NowNs();
            const pa_usec_t latency = pa_simple_get_latency(rec, &error);
            const int64_t last = now - int64_t(latency == pa_usec_t(-1) ? 0 : latency) * 1000;
            for (int j = 0; j < Chunk; ++j) {
                const int64_t at = last - int64_t(double(Chunk - 1 - j) / Rate * 1e9);
                if (std::abs(int(chunk[std::size_t(j)])) > 300 && at > quietUntil) {
                    onsets.push_back(at);
                    quietUntil = at + 200000000;
                }
            }
        }
    });
    Heard result;
    // The recording's own timing settles (the server's first latency figures are rough).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    {
        auto synth = std::make_shared<vendrel::SynthDevice>(
            vendrel::SynthDeviceOptions(vendrel::SynthAudio::Driver, vendrel::TestSoundFonts()));
        vendrel::ScopedMidiDevices devices({synth});
        testmidi::TempFile file("clicks.mid", Clicks(16));
        TMidiData song;
        song.FileName = file.Name();
        song.SetActive(true);
        TTrackOutputs outputs;
        outputs.DefaultOutputPort = 0;
        outputs.SetMidiData(&song);
        // The first Start opens the device (its stream starts) and plays.
        const int64_t asked = vendrel::AudioClock::NowNs();
        try {
            outputs.SetActive(true);
        } catch (const std::exception&) {
            stop = true;
        }
        if (!stop) {
            TMidiPlayer player;
            player.SetTrackOutputs(&outputs);
            player.SetPlay(true);
            result.ReportedMs = double(player.SoundLatencyNs()) / 1e6;
            const TPlayerSnapshot first = player.Snapshot();
            // Song time 0 on the monotonic clock (the player's clock is the stream's).
            const int64_t offset = player.ClockNs() - vendrel::AudioClock::NowNs();
            const int64_t zero = first.StepNs - first.SongNs - offset;
            std::this_thread::sleep_for(std::chrono::milliseconds(9500));
            player.Stop();
            outputs.SetActive(false);
            // The stream stops after its idle time; a song opened warms it again.
            std::this_thread::sleep_for(std::chrono::nanoseconds(vendrel::SynthDevice::IdleStopNs + 1000000000));
            synth->Warm();
            std::this_thread::sleep_for(std::chrono::nanoseconds(vendrel::SynthDevice::IdleStopNs + 1000000000));
            player.SetPosition(0);
            const int64_t warmAsked = vendrel::AudioClock::NowNs();
            try {
                outputs.SetActive(true);
                player.SetPlay(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                player.Stop();
            } catch (const std::exception&) {
            }
            stop = true;
            recorder.join();
            const auto heardFirst = std::lower_bound(onsets.begin(), onsets.end(), asked);
            if (heardFirst != onsets.end())
                result.FirstMs = double(*heardFirst - asked) / 1e6;
            const auto heardWarm = std::lower_bound(onsets.begin(), onsets.end(), warmAsked);
            if (heardWarm != onsets.end())
                result.WarmFirstMs = double(*heardWarm - warmAsked) / 1e6;
            for (int i = 0; i < 16; ++i) {
                const int64_t ideal = zero + int64_t(500 * i) * 1000000;
                const auto it = std::lower_bound(onsets.begin(), onsets.end(), ideal);
                if (it != onsets.end() && *it - ideal < 400000000)
                    result.Delays.push_back(double(*it - ideal) / 1e6);
            }
            outputs.SetActive(false);
        }
    }
    stop = true;
    if (recorder.joinable())
        recorder.join();
    pa_simple_free(rec);
    return result;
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
    const Heard heard = MomentToSound();
    std::vector<double> delays = heard.Delays;
    if (delays.size() < 8) {
        std::printf("moment_to_sound_ms skipped the sink's recording showed %zu of 16 clicks\n", delays.size());
        return 0;
    }
    std::sort(delays.begin(), delays.end());
    for (double d : heard.Delays)
        std::fprintf(stderr, " %.1f", d);
    std::fprintf(stderr, " (moment to sound of each click, ms)\n");
    std::printf("moment_to_sound_ms %.1f ms\n", delays[delays.size() / 2]);
    std::printf("moment_to_sound_spread_ms %.2f ms\n", delays.back() - delays.front());
    std::printf("moment_to_sound_reported_ms %.1f ms\n", heard.ReportedMs);
    std::printf("start_to_sound_ms %.1f ms\n", heard.FirstMs);
    std::printf("warm_start_to_sound_ms %.1f ms\n", heard.WarmFirstMs);
    return 0;
}
