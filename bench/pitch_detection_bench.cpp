// The singer's pitch detection: the share of one core it takes at the microphone's
// 10 ms hops (44.1 kHz, a 2048-sample window), over a minute of a sung-like tone
// gliding through a voice's range, and the time one hop takes (p50, p99).

#include "platform/PitchDetector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void Print(const char* name, double value, const char* unit) { std::printf("%s %.3f %s\n", name, value, unit); }

} // namespace

int main()
{
    constexpr int Rate = 44100;
    constexpr double Seconds = 60;
    std::vector<float> samples(std::size_t(Rate * Seconds));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / Rate;
        // From 100 Hz to 800 Hz and back every 20 s, with a vibrato.
        const double hz = 100 * std::exp2(3 * (0.5 - 0.5 * std::cos(2 * 3.14159265 * t / 20))) *
                          std::exp2(0.3 / 12 * std::sin(2 * 3.14159265 * 5.5 * t));
        phase += 2 * 3.14159265 * hz / Rate;
        samples[i] = float(0.3 * (0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
    }
    vendrel::PitchDetector detector(Rate);
    const std::size_t hop = std::size_t(detector.HopSize());
    std::vector<double> hopUs;
    hopUs.reserve(samples.size() / hop);
    int voiced = 0;
    const double cpuStart = CpuSeconds();
    for (std::size_t at = 0; at + hop <= samples.size(); at += hop) {
        const auto start = std::chrono::steady_clock::now();
        voiced += detector.Push(samples.data() + at).Voiced;
        hopUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double cpu = CpuSeconds() - cpuStart;
    std::sort(hopUs.begin(), hopUs.end());
    Print("pitch_detection_core_percent_10ms_hop", 100 * cpu / Seconds, "%");
    Print("pitch_detection_hop_p50_us", hopUs[hopUs.size() / 2], "us");
    Print("pitch_detection_hop_p99_us", hopUs[std::size_t(double(hopUs.size()) * 0.99)], "us");
    Print("pitch_detection_voiced_share", 100.0 * voiced / double(hopUs.size()), "%");
    return 0;
}
