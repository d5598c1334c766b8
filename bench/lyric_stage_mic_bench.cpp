// From sound into the microphone to the singer's trace on the stage: tones played
// into a null sink of the sound server whose monitor is the microphone (the server's
// capture path, our MicrophoneStream and pitch detector, SingerPitch), the stage view
// on the offscreen platform taking the hops at its frames (the screen's rate) as the
// player's stage does:
//   mic_to_trace_frame_p50_ms, _p99_ms   from a tone reaching the microphone (the
//        sink playing its first sample, timed by the playback stream's own latency
//        figure) to the stage frame that puts its first hop at the tone's pitch into
//        the trace (the frame then repaints what changed; the pixel on a real screen
//        follows at the compositor's next refresh, not measured here)
//   mic_input_latency_ms                 the input latency the server reported (median)
//   mic_to_trace_frame_beyond_input_latency_p99_ms   the p99 minus that latency (the
//        goal: under 80 ms)
//   mic_trace_placement_error_ms         where the trace puts each tone's start minus
//        where it was sung (median), against the same tone through a capture without
//        latency: about 0 when the input latency is taken off right
// A null sink's monitor reports almost no input latency (the server hands each hop
// on as the sink renders it); a real microphone adds its card's. scripts/bench starts the private server (VENDREL_BENCH_SERVER_PID);
// without it, or without pactl, each figure prints "name skipped reason".

#include "session/SingerPitch.h"
#include "support/FakeMicrophone.h"
#include "windows/QuorvanLyricStage.h"

#include <pulse/simple.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace vendrel;

namespace {

using Clock = SingerPitch::Clock;
constexpr int Rate = SingerPitch::SampleRate;
constexpr int Hop = 441;
constexpr double ToneHz = 440;      // key 69
constexpr int Tones = 30;
constexpr int ToneHops = 30;        // 300 ms
constexpr int GapHops = 43;         // 430 ms of silence between: tones off the frame grid
constexpr const char* SinkName = "vendrel_bench_mic";

const char* const Figures[] = {"mic_to_trace_frame_p50_ms", "mic_to_trace_frame_p99_ms", "mic_input_latency_ms",
                               "mic_to_trace_frame_beyond_input_latency_p99_ms", "mic_trace_placement_error_ms"};

void Skip(const std::string& reason)
{
    for (const char* name : Figures)
        std::printf("%s skipped %s\n", name, reason.c_str());
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

bool OnTone(const PitchEstimate& p) { return p.Voiced && std::abs(p.Key - 69.0) < 0.5; }

// How far after a tone's start the detector's first hop on it stands, with no
// latency at all: what the placement is measured against.
double DetectorLagMs()
{
    FakeMicrophone* mic = nullptr;
    SingerPitch singer(FakeMicrophone::Maker(&mic, 0));
    const auto start = Clock::now();
    mic->Sing(0, 0.5, start);
    mic->Sing(ToneHz, 0.3, start + std::chrono::milliseconds(500));
    std::vector<SingerPitch::Hop> hops;
    singer.Take(hops);
    for (const SingerPitch::Hop& h : hops)
        if (OnTone(h.Pitch))
            return Ms(h.SungAt - (start + std::chrono::milliseconds(500)));
    return 0;
}

struct Taken {
    Clock::time_point FrameAt;   // the stage frame that took it
    SingerPitch::Hop Hop;
};

struct Outcome {
    std::vector<double> DelayMs;
    std::vector<double> PlacementMs;
    std::vector<double> LatencyMs;
    std::string Error;
};

// A melody of key 69 under the whole run, so the stage follows the singer.
TLyricTimeline Melody()
{
    TLyricTimeline t;
    t.Title = "mic.kar";
    for (int l = 0; l < 15; ++l) {
        std::string text;
        for (int i = 0; i < 8; ++i) {
            const int n = int(t.Syllables.size());
            TTimedSyllable s;
            s.StartMs = 500.0 * n;
            s.Line = l;
            s.Begin = text.size();
            text += "la ";
            s.End = text.size();
            t.Syllables.push_back(s);
            t.Melody.push_back({500.0 * n, 500.0 * n + 500, 69, n});
        }
        t.Lines.push_back(text);
        t.LineVoices.push_back(0);
    }
    return t;
}

Outcome Measure()
{
    Outcome out;
    std::unique_ptr<SingerPitch> singer;
    try {
        singer = std::make_unique<SingerPitch>(std::string(SinkName) + ".monitor");
    } catch (const std::exception& e) {
        out.Error = e.what();
        return out;
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = Rate;
    spec.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(4 * Hop * sizeof(float));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(Hop * sizeof(float));
    attr.fragsize = uint32_t(-1);
    int error = 0;
    std::unique_ptr<pa_simple, void (*)(pa_simple*)> play(
        pa_simple_new(nullptr, "vendrel-bench", PA_STREAM_PLAYBACK, SinkName, "tones", &spec, nullptr, &attr, &error),
        pa_simple_free);
    if (!play) {
        out.Error = "no playback stream into the microphone's sink";
        return out;
    }

    std::mutex lock;   // guards taken and latencies (frame thread, this thread after the run)
    std::vector<Taken> taken;
    const auto zero = Clock::now();
    TLyricStageLinks links;
    links.SongTimeMs = [&] { return Ms(Clock::now() - zero); };
    links.TakeSungPitch = [&](std::vector<SingerPitch::Hop>& hops) {
        const std::size_t from = hops.size();
        singer->Take(hops);
        const auto now = Clock::now();
        std::lock_guard hold(lock);
        for (std::size_t i = from; i < hops.size(); ++i)
            taken.push_back({now, hops[i]});
        out.LatencyMs.push_back(singer->InputLatencyMs());
    };
    TLyricStageForm stage(links);
    stage.SetTimeline(Melody());
    stage.resize(1920, 1080);
    stage.show();

    std::vector<Clock::time_point> onsets;
    std::atomic<bool> done{false};
    std::thread player([&] {
        std::vector<float> chunk(Hop);
        double phase = 0;
        const auto write = [&](bool tone) {
            for (float& s : chunk) {
                phase = tone ? phase + 2 * std::numbers::pi * ToneHz / Rate : 0;
                s = tone ? float(0.5 * std::sin(phase)) : 0.0f;
            }
            return pa_simple_write(play.get(), chunk.data(), chunk.size() * sizeof(float), &error) >= 0;
        };
        bool ok = true;
        for (int i = 0; i < 200 && ok; ++i)   // two seconds for the capture's timing to settle
            ok = write(false);
        for (int t = 0; t < Tones && ok; ++t) {
            ok = write(true);
            // The chunk just written plays the playback latency from now; the tone's
            // first sample one hop before its end.
            const pa_usec_t latency = pa_simple_get_latency(play.get(), &error);
            onsets.push_back(Clock::now() + std::chrono::microseconds(latency == pa_usec_t(-1) ? 0 : latency) -
                             std::chrono::microseconds(1000000LL * Hop / Rate));
            for (int i = 1; i < ToneHops && ok; ++i)
                ok = write(true);
            for (int i = 0; i < GapHops && ok; ++i)
                ok = write(false);
        }
        pa_simple_drain(play.get(), &error);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) {
            poll.stop();
            QTimer::singleShot(300, &loop, &QEventLoop::quit);   // the last hops still come
        }
    });
    poll.start(100);
    loop.exec();
    player.join();
    stage.hide();

    std::lock_guard hold(lock);
    for (std::size_t t = 0; t < onsets.size(); ++t) {
        const Clock::time_point onset = onsets[t];
        const Clock::time_point next = t + 1 < onsets.size() ? onsets[t + 1] : Clock::time_point::max();
        for (const Taken& k : taken) {
            if (k.Hop.SungAt < onset - std::chrono::milliseconds(150) || k.Hop.SungAt >= next)
                continue;
            if (OnTone(k.Hop.Pitch)) {
                out.DelayMs.push_back(Ms(k.FrameAt - onset));
                out.PlacementMs.push_back(Ms(k.Hop.SungAt - onset));
                break;
            }
        }
    }
    if (out.DelayMs.size() < Tones / 2)
        out.Error = "the trace showed " + std::to_string(out.DelayMs.size()) + " of " + std::to_string(Tones) + " tones";
    return out;
}

void Report(const Outcome& o, double lagMs)
{
    if (!o.Error.empty()) {
        Skip(o.Error);
        return;
    }
    const double latency = Percentile(o.LatencyMs, 0.5);
    for (double d : o.DelayMs)
        std::fprintf(stderr, " %.1f", d);
    std::fprintf(stderr, " (tone to trace frame, ms)\n");
    std::printf("mic_to_trace_frame_p50_ms %.1f ms\n", Percentile(o.DelayMs, 0.5));
    std::printf("mic_to_trace_frame_p99_ms %.1f ms\n", Percentile(o.DelayMs, 0.99));
    std::printf("mic_input_latency_ms %.1f ms\n", latency);
    std::printf("mic_to_trace_frame_beyond_input_latency_p99_ms %.1f ms\n", Percentile(o.DelayMs, 0.99) - latency);
    std::printf("mic_trace_placement_error_ms %.1f ms\n", Percentile(o.PlacementMs, 0.5) - lagMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* server = std::getenv("VENDREL_BENCH_SERVER_PID");
    if (!server || !*server) {
        Skip("no private sound server (scripts/bench starts one where pulseaudio is installed)");
        return 0;
    }
    // The microphone: a null sink of its own, its monitor the source.
    const std::string load = std::string("pactl load-module module-null-sink sink_name=") + SinkName + " 2>/dev/null";
    char module[32] = {};
    if (FILE* pipe = popen(load.c_str(), "r")) {
        if (!std::fgets(module, sizeof module, pipe))
            module[0] = 0;
        if (pclose(pipe) != 0)
            module[0] = 0;
    }
    if (!module[0]) {
        Skip("pactl could not make the microphone's null sink");
        return 0;
    }
    QApplication app(argc, argv);
    const double lag = DetectorLagMs();
    Report(Measure(), lag);
    std::string id(module);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    const std::string unload = "pactl unload-module " + id + " >/dev/null 2>&1";
    if (std::system(unload.c_str()) != 0)
        std::fprintf(stderr, "could not unload module %s\n", id.c_str());
    return 0;
}
