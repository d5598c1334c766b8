// The cost of sending through output ports, of opening the built-in synthesizer,
// and the synthesizer's timing: how evenly notes sent at irregular moments sound.
// Where this machine has audio (a sound server), also what device 0 costs once the
// player has stopped (its audio stream pauses after SynthDevice::IdleStopNs), how
// soon it sounds again at the next start, and how soon the first start sounds once
// the SoundFont was preloaded at start-up.
//
// The synthesizer runs without any audio driver; a thread of this program plays the
// sound card, rendering a period at a time at the pace of the clock (waking late by
// up to 2 ms, as a driver does). Device 0 itself is opened too when this machine
// has audio, and its open times printed as well.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "engine/cmpMidiOutput.h"
#include "platform/AudioClock.h"
#include "platform/SynthDevice.h"
#include "support/RecordingDevice.h"

using namespace vendrel;

// Every allocation of the program is counted, to show what the send path allocates.
namespace {
std::atomic<long> GAllocations{0};
}
void* operator new(std::size_t size)
{
    GAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using vendrel::AudioClock;
using vendrel::SynthAudio;
using vendrel::SynthDevice;
using vendrel::SynthDeviceOptions;

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

TEventData Message(uint8_t status, uint8_t data1, uint8_t data2)
{
    TEventData e{};
    e.Status = status;
    e.Data1 = data1;
    e.Data2 = data2;
    return e;
}

// A mix like a song's: notes on and off, now and then a controller.
TEventData SongMessage(int i)
{
    const auto key = uint8_t(48 + i % 24);
    switch (i % 4) {
    case 0: return Message(0x90, key, 90);
    case 1: return Message(0xB0, 11, uint8_t(i % 128));
    case 2: return Message(0x80, key, 0);
    default: return Message(0x91, key, 0);
    }
}

void BenchRecordingDevice()
{
    constexpr int Batch = 10000;
    constexpr int Batches = 200;
    auto recorder = std::make_shared<vendrel::RecordingDevice>("Recorder", Batch + 16);
    vendrel::ScopedMidiDevices devices({recorder});
    TMidiOutputPort port;
    port.SetActive(true);

    Clock::duration spent{};
    long allocations = 0;
    for (int b = 0; b < Batches; ++b) {
        recorder->Clear();
        const long before = GAllocations.load();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < Batch; ++i)
            port.OutputEvent(SongMessage(i));
        spent += Clock::now() - start;
        allocations += GAllocations.load() - before;
    }
    Print("outputevent_recording", Seconds(spent) * 1e9 / (double(Batch) * Batches), "ns");
    Print("outputevent_recording_allocations", double(allocations) / (double(Batch) * Batches), "per_message");
    port.SetActive(false);
}

void BenchSynthSends()
{
    auto synth = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::External));
    vendrel::ScopedMidiDevices devices({synth});
    TMidiOutputPort port;
    port.SetActive(true);
    std::vector<float> left(512), right(512);
    synth->RenderAsDriver(left.data(), right.data(), 512);   // the clock runs

    constexpr int Batch = 200;   // about what a busy passage sends in one 20 ms buffer
    constexpr int Batches = 500;
    Clock::duration spent{};
    long allocations = 0;
    for (int b = 0; b < Batches; ++b) {
        const long before = GAllocations.load();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < Batch; ++i)
            port.OutputEvent(SongMessage(i));
        spent += Clock::now() - start;
        allocations += GAllocations.load() - before;
        synth->RenderAsDriver(left.data(), right.data(), 512);   // carries them out
        synth->RenderAsDriver(left.data(), right.data(), 512);
    }
    Print("outputevent_synth", Seconds(spent) * 1e9 / (double(Batch) * Batches), "ns");
    Print("outputevent_synth_allocations", double(allocations) / (double(Batch) * Batches), "per_message");
    port.SetActive(false);
}

// Activating a port opens the device, deactivating closes it: first with the
// SoundFont to load, then as Start and Pause do it again and again.
void BenchOpenClose(const char* name, const std::shared_ptr<vendrel::IMidiOutDevice>& device)
{
    vendrel::ScopedMidiDevices devices({device});
    vendrel::MidiDeviceLogHook quiet = vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    TMidiOutputPort port;
    const Clock::time_point start = Clock::now();
    try {
        port.SetActive(true);
    } catch (const EMidiOutputPort&) {
        std::fprintf(stderr, "%s: cannot be opened here, not measured\n", name);
        vendrel::SetMidiDeviceLogHook(std::move(quiet));
        return;
    }
    port.SetActive(false);
    const double first = Seconds(Clock::now() - start);

    constexpr int Cycles = 200;
    const Clock::time_point again = Clock::now();
    for (int i = 0; i < Cycles; ++i) {
        port.SetActive(true);
        port.SetActive(false);
    }
    const double reopen = Seconds(Clock::now() - again) / Cycles;
    vendrel::SetMidiDeviceLogHook(std::move(quiet));

    char label[96];
    std::snprintf(label, sizeof label, "%s_first_open_close", name);
    Print(label, first * 1e3, "ms");
    std::snprintf(label, sizeof label, "%s_reopen_close", name);
    Print(label, reopen * 1e3, "ms");
}

// Notes sent from a thread at irregular moments while another thread plays the
// sound card; then every onset is found in the audio and set against its send time.
void BenchSynthTiming()
{
    constexpr double Rate = 44100.0;
    constexpr int Period = 512;
    constexpr int Notes = 40;
    auto synth = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::External));
    vendrel::ScopedMidiDevices devices({synth});
    TMidiOutputPort port;
    port.SetActive(true);
    port.OutputEvent(Message(0xC0, 115, 0));   // woodblock: a sharp attack that dies away fast

    std::vector<float> audio;
    audio.reserve(std::size_t(Rate * (Notes * 0.5 + 3)));
    std::atomic<bool> stop{false};
    int64_t cardStartNs = 0;
    std::thread card([&] {
        std::mt19937 random(3);
        std::vector<float> left(Period), right(Period);
        cardStartNs = AudioClock::NowNs();
        for (int64_t k = 0; !stop.load(); ++k) {
            // Frame k * Period plays at cardStart + k * Period / Rate; the driver
            // wakes for it up to 2 ms late and renders it at once.
            const int64_t due = cardStartNs + int64_t(double(k) * Period / Rate * 1e9);
            const int64_t wake = due + std::uniform_int_distribution<int64_t>(0, 2000000)(random);
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(0, wake - AudioClock::NowNs())));
            synth->RenderAsDriver(left.data(), right.data(), Period);
            audio.insert(audio.end(), left.begin(), left.end());
        }
    });

    std::vector<int64_t> sentNs;
    std::mt19937 random(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int n = 0; n < Notes; ++n) {
        sentNs.push_back(AudioClock::NowNs());
        port.OutputEvent(Message(0x90, 76, 110));
        std::this_thread::sleep_for(std::chrono::microseconds(30000));
        port.OutputEvent(Message(0x80, 76, 0));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(300000, 600000)(random)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    card.join();
    port.SetActive(false);

    // Onsets: the first sample above the threshold after 100 ms below it.
    const float threshold = 1e-3f;
    const auto quiet = std::size_t(0.1 * Rate);
    std::vector<double> deviation;   // onset frame minus send time in frames
    std::size_t silent = quiet;
    for (std::size_t i = 0; i < audio.size() && deviation.size() < sentNs.size(); ++i) {
        if (std::fabs(audio[i]) <= threshold) {
            ++silent;
            continue;
        }
        if (silent >= quiet) {
            const double sentFrame = double(sentNs[deviation.size()] - cardStartNs) * Rate / 1e9;
            deviation.push_back(double(i) - sentFrame);
        }
        silent = 0;
    }
    if (deviation.size() != sentNs.size()) {
        std::fprintf(stderr, "synth timing: found %zu onsets for %zu notes\n", deviation.size(), sentNs.size());
        return;
    }
    std::vector<double> sorted = deviation;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double worst = 0;
    for (double d : deviation)
        worst = std::max(worst, std::fabs(d - median));
    Print("synth_onset_spread", sorted.back() - sorted.front(), "samples");
    Print("synth_onset_max_from_median", worst, "samples");
    Print("synth_onset_max_from_median_ms", worst / Rate * 1e3, "ms");
    Print("synth_latency_beyond_rendered", double(synth->LatencyFrames()) / Rate * 1e3, "ms");
    Print("synth_delay_send_to_sound", median / Rate * 1e3, "ms");
}

int64_t CpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Waits (up to a second) for the driver's first callback after an open; ms, or -1.
double MsToFirstCallback(const SynthDevice& device, uint64_t renderedBefore, Clock::time_point from)
{
    while (Seconds(Clock::now() - from) < 1.0) {
        if (device.Synth()->RenderedFrames() > renderedBefore)
            return Seconds(Clock::now() - from) * 1e3;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return -1;
}

// Device 0 with its real audio driver: a second of notes, then Stop (the port
// closes, as the player window's Stop does), and what the stopped player costs.
void BenchStoppedDevice0()
{
    auto device = std::make_shared<SynthDevice>();
    vendrel::ScopedMidiDevices devices({device});
    vendrel::MidiDeviceLogHook quiet = vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    TMidiOutputPort port;

    const Clock::time_point preloadAt = Clock::now();
    device->Preload();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // start-up: the window is being made
    const Clock::time_point startAt = Clock::now();
    try {
        port.SetActive(true);
    } catch (const EMidiOutputPort&) {
        std::fprintf(stderr, "device0: cannot be opened here (no sound server?), idle cost not measured\n");
        vendrel::SetMidiDeviceLogHook(std::move(quiet));
        return;
    }
    Print("device0_first_start_after_preload", Seconds(Clock::now() - startAt) * 1e3, "ms");
    const double firstSound = MsToFirstCallback(*device, 0, startAt);
    Print("device0_first_start_to_audio", firstSound, "ms");
    (void)preloadAt;

    for (int i = 0; i < 8; ++i) {
        port.OutputEvent(Message(0x90, uint8_t(60 + i), 90));
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        port.OutputEvent(Message(0x80, uint8_t(60 + i), 0));
    }
    port.SetActive(false);   // Stop
    const int64_t playingCpu = CpuNs();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int64_t cpuFrom = CpuNs();
    const Clock::time_point wallFrom = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double cpu = double(CpuNs() - cpuFrom) / 1e9 / Seconds(Clock::now() - wallFrom) * 100.0;
    Print("player_cpu_stopped", cpu, "%_of_one_core");
    Print("player_cpu_first_10s_after_stop", double(cpuFrom - playingCpu) / 1e9 / 10.0 * 100.0, "%_of_one_core");
    Print("device0_audio_stream_running_when_stopped", device->DriverRunning() ? 1.0 : 0.0, "bool");

    // The next Start after the stream paused: open, and time to its first callback.
    const uint64_t rendered = device->Synth()->RenderedFrames();
    const Clock::time_point again = Clock::now();
    port.SetActive(true);
    Print("device0_restart_open", Seconds(Clock::now() - again) * 1e3, "ms");
    Print("device0_restart_to_audio", MsToFirstCallback(*device, rendered, again), "ms");
    port.SetActive(false);
    vendrel::SetMidiDeviceLogHook(std::move(quiet));
}

} // namespace

int main()
{
    BenchRecordingDevice();
    BenchSynthSends();
    BenchOpenClose("synth_noaudio", std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::External)));
    BenchOpenClose("device0", std::make_shared<SynthDevice>());
    BenchSynthTiming();
    BenchStoppedDevice0();
    return 0;
}
