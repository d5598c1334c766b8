// How punctually the periodic timer calls back at the player's step period of 4 ms,
// and what the timer costs while it runs: lateness of every call against the
// deadline it served (median, 99th percentile, maximum), the deadlines skipped
// because a call came a whole period late, and the CPU time per second of running.
// With ordinary scheduling, then with the real-time class (where allowed).

#include "platform/MultimediaTimer.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace vendrel;

namespace {

constexpr int PeriodMs = 4;
constexpr int Seconds = 5;
constexpr int Calls = Seconds * 1000 / PeriodMs;

int64_t Ns(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Recorder {
    std::vector<int64_t> CallNs = std::vector<int64_t>(Calls);
    std::atomic<int> Count{0};

    void Call()
    {
        int n = Count.load(std::memory_order_relaxed);
        if (n < Calls) {
            CallNs[size_t(n)] = Ns(CLOCK_MONOTONIC);
            Count.store(n + 1, std::memory_order_release);
        }
    }
};

void Run(const char* name, ThreadPriority priority)
{
    MultimediaTimer service;
    Recorder recorder;
    TimerRequest request;
    request.PeriodMs = PeriodMs;
    request.Priority = priority;
    int64_t cpuStart = Ns(CLOCK_PROCESS_CPUTIME_ID);
    int64_t start = Ns(CLOCK_MONOTONIC);
    std::unique_ptr<IPeriodicTimer> timer = service.StartTimer(request, [&recorder] { recorder.Call(); });
    if (!timer) {
        std::printf("%s_failed 1 flag\n", name);
        return;
    }
    while (recorder.Count.load(std::memory_order_acquire) < Calls)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timer.reset();
    int64_t wall = Ns(CLOCK_MONOTONIC) - start;
    int64_t cpu = Ns(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;

    // Each call serves one deadline start + m periods. After a call the timer aims at
    // the next deadline, or, when that has already passed, at the first one still
    // ahead: follow that rule to know which deadline every call served.
    constexpr int64_t PeriodNs = int64_t(PeriodMs) * 1000000;
    std::vector<double> lateMs;
    lateMs.reserve(Calls);
    int64_t served = 0;
    int64_t skipped = 0;
    int64_t previousCall = start;
    for (int k = 0; k < Calls; ++k) {
        int64_t target = std::max(served + 1, (previousCall - start) / PeriodNs + 1);
        if (k > 0)
            skipped += target - served - 1;
        served = target;
        previousCall = recorder.CallNs[size_t(k)];
        lateMs.push_back(double(previousCall - (start + served * PeriodNs)) / 1e6);
    }
    std::sort(lateMs.begin(), lateMs.end());
    std::printf("%s_lateness_median %.3f ms\n", name, lateMs[lateMs.size() / 2]);
    std::printf("%s_lateness_p99 %.3f ms\n", name, lateMs[lateMs.size() * 99 / 100]);
    std::printf("%s_lateness_max %.3f ms\n", name, lateMs.back());
    std::printf("%s_skipped_steps %lld steps\n", name, (long long)skipped);
    std::printf("%s_cpu_per_second %.3f ms\n", name, double(cpu) / 1e6 / (double(wall) / 1e9));
}

} // namespace

int main()
{
    Run("timer_4ms_normal", ThreadPriority::Normal);
    Run("timer_4ms_realtime", ThreadPriority::RealTime);
    return 0;
}
