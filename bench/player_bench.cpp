// How punctually the player plays a generated 30-second song (five tracks of dense
// notes, chords, drums and pitch bends, three tempos) in real time at 100 percent.
//
// 1. Sending, on the recording device: for every message, its lateness against the
//    moment the tempo map gives its event, counted from the moment playing was asked
//    for (median, 99th percentile, maximum), and the process's CPU time per second
//    of playing. An event waits for the first step whose position lies beyond its
//    tick (one tick, about 1 ms here), and steps come every 4 ms, so lateness runs
//    from about 1 ms to about 5 ms before any scheduling delay; on stderr a timeline
//    of the worst lateness in every second shows when a stall happened.
// 2. Sounding, on the built-in synthesizer: where it actually starts each note
//    against the note's ideal moment plus its fixed latency (ScheduleLatencyNs and
//    the audio buffer). The synthesizer runs without an audio driver; a thread of
//    this program plays the sound card, rendering 512 frames at a time at the pace
//    of the clock and waking up to 2 ms late, as a driver does. A note starts at
//    the first 64-frame block at or after its frame, so 0 to 1.45 ms is the design's
//    own error. The CPU figure counts the sound card thread (the synthesizer) too.
//
// Each runs on an idle machine, then while every other core spins (busy processes),
// then with busy processes on every core and three more ("crowded"), with
// ordinary scheduling (as the player window plays) and with BoostPriority. The busy
// phases play the song's first 12 s, except for the loaded onsets (the whole song).

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "platform/MultimediaTimer.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"
#include "platform/AudioClock.h"
#include "platform/SynthDevice.h"
#include "support/AudioProbe.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel;

using testmidi::Track;

namespace {

constexpr int PPQN = 480;

// The tempo map: whole milliseconds per quarter note from a tick on.
struct TempoSpan {
    int32_t FromTick;
    int32_t MsPerQuarter;
};
const std::vector<TempoSpan> TempoMap = {{0, 500}, {9600, 400}, {21600, 600}};   // 10 s, 10 s, 10 s
constexpr int32_t SongTicks = 21600 + 8000;
// The short song of the busy phases, so they hold every core for seconds, not
// minutes: its first 12 s (the first tempo change included).
constexpr int32_t ShortSongTicks = 12000;

// Song time of a tick in microseconds, exact.
double IdealUs(int32_t tick)
{
    double us = 0;
    for (size_t i = 0; i < TempoMap.size(); ++i) {
        const int32_t from = TempoMap[i].FromTick;
        const int32_t to = i + 1 < TempoMap.size() ? TempoMap[i + 1].FromTick : INT32_MAX;
        if (tick <= from)
            break;
        us += double(std::min(tick, to) - from) * TempoMap[i].MsPerQuarter * 1000.0 / PPQN;
    }
    return us;
}

// A track built from absolute ticks, remembering each channel message with its tick.
struct Builder {
    explicit Builder(std::vector<std::pair<int32_t, uint32_t>>& expected) : Expected(&expected) {}

    Track T;
    int32_t Last = 0;
    std::vector<std::pair<int32_t, uint32_t>>* Expected;

    void Add(int32_t tick, std::initializer_list<uint8_t> bytes)
    {
        T.Event(uint32_t(tick - Last), testmidi::Bytes(bytes));
        Last = tick;
        const uint8_t* b = bytes.begin();
        const bool two = (b[0] & 0xF0) != 0xC0 && (b[0] & 0xF0) != 0xD0;
        Expected->push_back({tick, vendrel::PackMessage(b[0], b[1], two ? b[2] : 0)});
    }
    void Note(int32_t tick, int32_t length, int channel, int key, int velocity)
    {
        Notes.push_back({tick, channel, key, velocity, length});
    }
    // Notes are written in time order, note-offs included.
    void Flush()
    {
        struct Ev {
            int32_t Tick;
            uint8_t S, D1, D2;
        };
        std::vector<Ev> evs;
        for (const auto& n : Notes) {
            evs.push_back({n.Tick, uint8_t(0x90 | n.Channel), uint8_t(n.Key), uint8_t(n.Velocity)});
            evs.push_back({n.Tick + n.Length, uint8_t(0x80 | n.Channel), uint8_t(n.Key), 0});
        }
        std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.Tick < b.Tick; });
        for (const Ev& e : evs)
            Add(e.Tick, {e.S, e.D1, e.D2});
        Notes.clear();
    }
    struct N {
        int32_t Tick;
        int Channel, Key, Velocity, Length;
    };
    std::vector<N> Notes;
};

// The song, and every channel message with the tick of its event.
testmidi::Bytes MakeSong(std::vector<std::pair<int32_t, uint32_t>>& expected, int32_t endTick = SongTicks)
{
    std::vector<Track> tracks;
    Track map;
    int32_t last = 0;
    for (const TempoSpan& span : TempoMap) {
        if (span.FromTick >= endTick)
            break;
        map.Tempo(uint32_t(span.FromTick - last), uint32_t(span.MsPerQuarter) * 1000);
        last = span.FromTick;
    }
    map.End(uint32_t(endTick - last));
    tracks.push_back(map);

    Builder melody(expected), fast(expected), chords(expected), drums(expected), bends(expected);
    melody.Add(0, {0xC0, 1});
    for (int32_t t = 0; t + 120 <= endTick; t += 120)   // sixteenths
        melody.Note(t, 100, 0, 60 + (t / 120) % 24, 100);
    for (int32_t t = 0; t + 60 <= endTick; t += 60)     // thirty-seconds
        fast.Note(t, 50, 1, 72 + (t / 60) % 12, 80);
    for (int32_t t = 0; t + 240 <= endTick; t += 240)   // three-note chords on the eighths
        for (int k : {48, 52, 55})
            chords.Note(t, 200, 2, k + (t / 1920) % 5, 70);
    for (int32_t t = 0; t + 120 <= endTick; t += 120)
        drums.Note(t, 30, 9, (t / 120) % 2 ? 38 : 36, 110);
    for (int32_t t = 0; t < endTick; t += 30)           // pitch bends
        bends.Add(t, {0xE3, 0x00, uint8_t(64 + (t / 30) % 32)});
    for (Builder* b : {&melody, &fast, &chords, &drums, &bends}) {
        b->Flush();
        b->T.End();
        tracks.push_back(b->T);
    }
    return testmidi::Smf(1, PPQN, tracks);
}

int64_t Ns(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Report(const char* name, const char* what, double value, const char* unit)
{
    std::printf("%s_%s %.3f %s\n", name, what, value, unit);
    std::fflush(stdout);
}

void Run(const char* name, const testmidi::Bytes& bytes, const std::vector<std::pair<int32_t, uint32_t>>& expected,
         bool reportCpu, bool boost = false)
{
    auto recorder = std::make_shared<vendrel::RecordingDevice>("Recorder", 1 << 20);
    vendrel::ScopedMidiDevices devices({recorder});
    testmidi::TempFile file("bench.mid", bytes);
    TMidiData song;
    song.FileName = file.Name();
    song.SetActive(true);
    TTrackOutputs outputs;
    outputs.DefaultOutputPort = 0;
    outputs.SetMidiData(&song);
    outputs.SetActive(true);

    std::atomic<bool> ended{false};
    TMidiPlayer player;
    player.SetTimerPeriod(1);
    player.SetTimerResolution(4);
    player.SetBoostPriority(boost);
    player.OnStop = [&] { ended.store(true); };
    player.SetTrackOutputs(&outputs);
    recorder->Clear();

    // Song time 0 is the moment playing is asked for.
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    const int64_t cpuBefore = Ns(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t wallBefore = Ns(CLOCK_MONOTONIC);
    player.SetPlay(true);
    while (!ended.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuS = double(Ns(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / 1e9;
    const double wallS = double(Ns(CLOCK_MONOTONIC) - wallBefore) / 1e9;
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);

    // Pair the i-th arrival of a message with the i-th event of that message: each
    // track has a channel of its own, so one message's events arrive in time order.
    std::map<uint32_t, std::vector<int32_t>> ticksOf;
    for (const auto& [tick, message] : expected)
        ticksOf[message].push_back(tick);
    std::map<uint32_t, size_t> seen;
    std::vector<double> lateMs;
    const double startUs = double(wallBefore) / 1000.0;
    for (const vendrel::RecordingDevice::Entry& e : recorder->Entries()) {
        if (e.What != vendrel::RecordingDevice::Kind::Message)
            continue;
        const auto it = ticksOf.find(e.Message);
        size_t& n = seen[e.Message];
        if (it == ticksOf.end() || n >= it->second.size())
            continue;   // not one of the song's (none expected: every note ends in the song)
        const double ideal = startUs + IdealUs(it->second[n++]);
        lateMs.push_back((double(e.TimeUs) - ideal) / 1000.0);   // the recorder stamps on the same clock
    }
    // The worst lateness of every second, to see when a stall struck.
    std::vector<double> worst(size_t(wallS) + 2, 0.0);
    for (const vendrel::RecordingDevice::Entry& e : recorder->Entries()) {
        if (e.What != vendrel::RecordingDevice::Kind::Message || e.MomentNs == vendrel::NoMoment)
            continue;
        const double since = (double(e.TimeUs) - startUs) / 1e6;
        const double late = (double(e.TimeUs) * 1000.0 - double(e.MomentNs)) / 1e6;
        const size_t second = std::min(worst.size() - 1, size_t(std::max(since, 0.0)));
        worst[second] = std::max(worst[second], late);
    }
    std::fprintf(stderr, "%s: worst send lateness per second (ms):", name);
    for (double w : worst)
        std::fprintf(stderr, " %.1f", w);
    std::fprintf(stderr, "\n");
    std::sort(lateMs.begin(), lateMs.end());
    auto at = [&](double q) { return lateMs[std::min(lateMs.size() - 1, size_t(q * double(lateMs.size())))]; };
    Report(name, "messages", double(lateMs.size()), "count");
    Report(name, "missing", double(expected.size() - lateMs.size()), "count");
    Report(name, "lateness_median", at(0.5), "ms");
    Report(name, "lateness_p99", at(0.99), "ms");
    Report(name, "lateness_max", lateMs.back(), "ms");
    Report(name, "lateness_min", lateMs.front(), "ms");
    if (reportCpu)
        Report(name, "cpu", cpuS / wallS * 100.0, "%_of_one_core");
    // Page faults of the whole process while it played (a major one waits for the
    // disk): with the timer's stack touched and the code locked, none should fall
    // on the step.
    Report(name, "page_faults_major", double(usageAfter.ru_majflt - usageBefore.ru_majflt), "count");
    Report(name, "page_faults_minor", double(usageAfter.ru_minflt - usageBefore.ru_minflt), "count");
    outputs.SetActive(false);
}

// Plays the song on the synthesizer with a simulated sound card and measures where
// each note starts against its ideal moment + the fixed latency.
// Phase "" (idle) names its figures player_onset_error_p99, ...; another phase goes
// in after the figure's first word: player_onset_error_loaded_p99, player_onset_cpu_loaded.
void RunOnsets(const std::string& phase, const testmidi::Bytes& bytes,
               const std::vector<std::pair<int32_t, uint32_t>>& expected, bool boost)
{
    const std::string label = "player_onset" + (phase.empty() ? std::string() : "_" + phase);
    const char* name = label.c_str();
    auto figure = [&](const std::string& what, double value, const char* unit) {
        std::string full = "player_onset_" + what;
        if (!phase.empty()) {
            const size_t cut = what.find('_');
            full = cut == std::string::npos ? full + "_" + phase
                                            : "player_onset_" + what.substr(0, cut) + "_" + phase + what.substr(cut);
        }
        std::printf("%s %.3f %s\n", full.c_str(), value, unit);
        std::fflush(stdout);
    };
    constexpr double Rate = 44100.0;
    constexpr int Period = 512;
    auto synth = std::make_shared<vendrel::SynthDevice>(
        vendrel::SynthDeviceOptions(vendrel::SynthAudio::External, vendrel::TestSoundFonts(), Rate));
    vendrel::ScopedMidiDevices devices({synth});
    testmidi::TempFile file("bench.mid", bytes);
    TMidiData song;
    song.FileName = file.Name();
    song.SetActive(true);
    TTrackOutputs outputs;
    outputs.DefaultOutputPort = 0;
    outputs.SetMidiData(&song);
    try {
        outputs.SetActive(true);
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s: no synthesizer here (SoundFont %s), not measured\n", name,
                     vendrel::TestSoundFont().c_str());
        return;
    }
    synth->Synth()->RecordApplied(expected.size() + 1024);

    // The sound card: frame k * Period plays at cardStart + k * Period / Rate; the
    // driver wakes for it up to 2 ms late and renders it at once.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> cardStartNs{0};
    std::thread card([&] {
        std::mt19937 random(3);
        std::vector<float> left(Period), right(Period);
        const int64_t start = vendrel::AudioClock::NowNs();
        cardStartNs.store(start);
        for (int64_t k = 0; !stop.load(); ++k) {
            const int64_t due = start + int64_t(double(k) * Period / Rate * 1e9);
            const int64_t wake = due + std::uniform_int_distribution<int64_t>(0, 2000000)(random);
            std::this_thread::sleep_for(
                std::chrono::nanoseconds(std::max<int64_t>(0, wake - vendrel::AudioClock::NowNs())));
            synth->RenderAsDriver(left.data(), right.data(), Period);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));   // the clock settles on the card

    std::atomic<bool> ended{false};
    TMidiPlayer player;
    player.SetTimerPeriod(1);
    player.SetTimerResolution(4);
    player.SetBoostPriority(boost);
    player.OnStop = [&] { ended.store(true); };
    player.SetTrackOutputs(&outputs);
    const int64_t cpuBefore = Ns(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t wallBefore = Ns(CLOCK_MONOTONIC);
    player.SetPlay(true);
    const TPlayerSnapshot first = player.Snapshot();
    const int64_t songStartNs = first.StepNs - first.SongNs;   // 100 %: the moment of song time 0
    while (!ended.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuS = double(Ns(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / 1e9;
    const double wallS = double(Ns(CLOCK_MONOTONIC) - wallBefore) / 1e9;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the last notes are rendered
    stop = true;
    card.join();
    const double latencyNs = double(synth->TimedLatencyNs());

    std::map<uint32_t, std::vector<int32_t>> ticksOf;
    for (const auto& [tick, message] : expected)
        if ((message & 0xF0) == 0x90 && (message >> 16) > 0)
            ticksOf[message].push_back(tick);
    std::map<uint32_t, size_t> seen;
    std::vector<double> errorMs;
    std::vector<double> worst(size_t(wallS) + 2, 0.0);
    for (const vendrel::Synthesizer::TApplied& a : synth->Synth()->Applied()) {
        const auto it = ticksOf.find(a.Message);
        if (it == ticksOf.end())
            continue;
        size_t& n = seen[a.Message];
        if (n >= it->second.size())
            continue;
        const double ideal = double(songStartNs) + IdealUs(it->second[n++]) * 1000.0;
        const double sounds = double(cardStartNs.load()) + double(a.Frame) / Rate * 1e9;
        const double error = (sounds - (ideal + latencyNs)) / 1e6;
        errorMs.push_back(error);
        const size_t second = std::min(worst.size() - 1, size_t(std::max(0.0, (ideal - double(songStartNs)) / 1e9)));
        worst[second] = std::max(worst[second], std::fabs(error));
    }
    outputs.SetActive(false);
    if (errorMs.empty()) {
        std::fprintf(stderr, "%s: no note started\n", name);
        return;
    }
    std::fprintf(stderr, "%s: worst onset error per second (ms):", name);
    for (double w : worst)
        std::fprintf(stderr, " %.2f", w);
    std::fprintf(stderr, "\n");
    std::vector<double> magnitude;
    for (double e : errorMs)
        magnitude.push_back(std::fabs(e));
    std::sort(magnitude.begin(), magnitude.end());
    std::sort(errorMs.begin(), errorMs.end());
    auto at = [&](double q) {
        return magnitude[std::min(magnitude.size() - 1, size_t(q * double(magnitude.size())))];
    };
    size_t notes = 0;
    for (const auto& entry : ticksOf)
        notes += entry.second.size();
    figure("notes", double(errorMs.size()), "count");
    figure("missing", double(notes - errorMs.size()), "count");
    figure("error_median", at(0.5), "ms");
    figure("error_p99", at(0.99), "ms");
    figure("error_max", magnitude.back(), "ms");
    figure("error_min_signed", errorMs.front(), "ms");
    figure("latency", latencyNs / 1e6, "ms");
    figure("cpu", cpuS / wallS * 100.0, "%_of_one_core");
}

// Busy processes for the length of a scope: by default one per core and three more.
// Processes, not threads, so the CPU figures count this program's threads alone.
class Crowd {
public:
    explicit Crowd(unsigned count = std::max(1u, std::thread::hardware_concurrency()) + 3)
    {
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile uint64_t x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                FChildren.push_back(pid);
        }
    }
    ~Crowd()
    {
        for (pid_t pid : FChildren)
            kill(pid, SIGKILL);
        for (pid_t pid : FChildren)
            waitpid(pid, nullptr, 0);
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

private:
    std::vector<pid_t> FChildren;
};

// A chase to the end of every corpus song on the recording device: the messages it
// sends, against the messages a replay of every passed setting would have sent
// (every non-note channel message before the end). The densest song is the one
// with the most such messages.
void BenchChaseBurst()
{
    namespace fs = std::filesystem;
    const fs::path folder(VENDREL_CORPUS_DIR);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "chase burst: no corpus at %s, not measured\n", folder.c_str());
        return;
    }
    std::string densest;
    long densestReplay = -1;
    long densestBurst = 0;
    long largestBurst = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        auto recorder = std::make_shared<vendrel::RecordingDevice>("Recorder", 1 << 18);
        vendrel::ScopedMidiDevices devices({recorder});
        TMidiData song;
        song.FileName = entry.path().string();
        try {
            song.SetActive(true);
        } catch (const std::exception&) {
            continue;   // a damaged file of the corpus
        }
        TTrackOutputs outputs;
        outputs.DefaultOutputPort = 0;
        outputs.SetMidiData(&song);
        outputs.SetActive(true);
        TMidiPlayer player;
        player.SetTrackOutputs(&outputs);
        const int32_t end = player.Iterator().GetSongEnd();
        long replay = 0;
        for (int32_t t = 0; t < song.TrackCount(); ++t) {
            const TMidiTrackStream* track = song.GetTrack(t);
            for (int32_t i = 0; track != nullptr && i < track->EventCount; ++i) {
                const TTrackEvent* e = track->GetEvent(i);
                const uint8_t kind = e->Data.Status & 0xF0;
                const int32_t tick = e->Time;
                if (e->Data.Status >= 0x80 && e->Data.Status < 0xF0 && kind != 0x80 && kind != 0x90 && kind != 0xA0 &&
                    tick < end)
                    ++replay;
            }
        }
        recorder->Clear();
        player.SetPosition(end);
        const long burst = recorder->Count(vendrel::RecordingDevice::Kind::Message);
        largestBurst = std::max(largestBurst, burst);
        if (replay > densestReplay) {
            densestReplay = replay;
            densestBurst = burst;
            densest = entry.path().filename().string();
        }
        outputs.SetActive(false);
    }
    std::fprintf(stderr, "chase burst: densest song %s\n", densest.c_str());
    Report("chase_burst", "densest_song", double(densestBurst), "messages_per_port");
    Report("chase_burst", "densest_song_replayed", double(densestReplay), "messages_per_port");
    Report("chase_burst", "largest", double(largestBurst), "messages_per_port");
}

} // namespace

int main()
{
    std::vector<std::pair<int32_t, uint32_t>> expected, shortExpected;
    const testmidi::Bytes bytes = MakeSong(expected);
    const testmidi::Bytes shortBytes = MakeSong(shortExpected, ShortSongTicks);
    vendrel::SetMidiDeviceLogHook([](const std::string&) {});

    BenchChaseBurst();
    Run("player_idle", bytes, expected, true);
    RunOnsets("", bytes, expected, false);

    {
        // Every other core busy.
        Crowd others(std::max(2u, std::thread::hardware_concurrency()) - 1);
        RunOnsets("loaded", bytes, expected, false);
        Run("player_loaded", shortBytes, shortExpected, false);
        // The same with the timer thread on real-time scheduling (where the system allows).
        Run("player_loaded_boosted", shortBytes, shortExpected, false, true);
    }

    {
        Crowd crowd;
        Run("player_crowded", shortBytes, shortExpected, false);
        RunOnsets("crowded", shortBytes, shortExpected, false);
        Run("player_crowded_boosted", shortBytes, shortExpected, false, true);
        RunOnsets("crowded_boosted", shortBytes, shortExpected, true);
    }
    return 0;
}
