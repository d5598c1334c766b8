// How punctually the player sends: a generated 30-second song (five tracks of dense
// notes, chords, drums and pitch bends, three tempos) played in real time on the
// recording device at 100 percent. For every message, its lateness against the
// moment the tempo map gives its event, counted from the moment playing was asked
// for (median, 99th percentile, maximum), and the process's CPU time per second of
// playing. Once on an idle machine, then while every other core spins, with ordinary
// scheduling (as the player window plays) and with BoostPriority.
//
// What the design itself allows: an event waits for the first step whose position
// lies beyond its tick (one tick, about 1 ms here), and steps come every 4 ms, so
// lateness runs from about 1 ms to about 5 ms before any scheduling delay.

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
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"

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
testmidi::Bytes MakeSong(std::vector<std::pair<int32_t, uint32_t>>& expected)
{
    std::vector<Track> tracks;
    Track map;
    int32_t last = 0;
    for (const TempoSpan& span : TempoMap) {
        map.Tempo(uint32_t(span.FromTick - last), uint32_t(span.MsPerQuarter) * 1000);
        last = span.FromTick;
    }
    map.End(uint32_t(SongTicks - last));
    tracks.push_back(map);

    Builder melody(expected), fast(expected), chords(expected), drums(expected), bends(expected);
    melody.Add(0, {0xC0, 1});
    for (int32_t t = 0; t + 120 <= SongTicks; t += 120)   // sixteenths
        melody.Note(t, 100, 0, 60 + (t / 120) % 24, 100);
    for (int32_t t = 0; t + 60 <= SongTicks; t += 60)     // thirty-seconds
        fast.Note(t, 50, 1, 72 + (t / 60) % 12, 80);
    for (int32_t t = 0; t + 240 <= SongTicks; t += 240)   // three-note chords on the eighths
        for (int k : {48, 52, 55})
            chords.Note(t, 200, 2, k + (t / 1920) % 5, 70);
    for (int32_t t = 0; t + 120 <= SongTicks; t += 120)
        drums.Note(t, 30, 9, (t / 120) % 2 ? 38 : 36, 110);
    for (int32_t t = 0; t < SongTicks; t += 30)           // pitch bends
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
    const int64_t cpuBefore = Ns(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t wallBefore = Ns(CLOCK_MONOTONIC);
    player.SetPlay(true);
    while (!ended.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuS = double(Ns(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / 1e9;
    const double wallS = double(Ns(CLOCK_MONOTONIC) - wallBefore) / 1e9;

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
    outputs.SetActive(false);
}

} // namespace

int main()
{
    std::vector<std::pair<int32_t, uint32_t>> expected;
    const testmidi::Bytes bytes = MakeSong(expected);
    vendrel::SetMidiDeviceLogHook([](const std::string&) {});

    Run("player_idle", bytes, expected, true);

    // Every other core busy.
    const unsigned others = std::max(1u, std::thread::hardware_concurrency()) - 1;
    std::atomic<bool> spin{true};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < others; ++i)
        load.emplace_back([&] {
            volatile uint64_t x = 0;
            while (spin.load(std::memory_order_relaxed))
                x = x + 1;
        });
    Run("player_loaded", bytes, expected, false);
    // The same with the timer thread on real-time scheduling (where the system allows).
    Run("player_loaded_boosted", bytes, expected, false, true);
    spin.store(false);
    for (std::thread& t : load)
        t.join();
    return 0;
}
