#include "platform/MultimediaTimer.h"

#include "platform/ResidentCode.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace vendrel {

namespace {

constexpr TimerCaps Caps{1, 1000000};
constexpr int64_t NsPerMs = 1000000;
constexpr int64_t NsPerSecond = 1000000000;

// A sleeping timer looks at its kill flag at least this often, so killing a timer
// with a long period from outside returns soon.
constexpr int64_t SleepSliceNs = 20 * NsPerMs;

// SCHED_FIFO priority of a boosted timer thread: above ordinary threads, below the
// sound servers' own real-time threads, so the timer never pre-empts the audio it feeds.
constexpr int RealTimePriority = 20;

// The time slice a timer thread asks for under ordinary scheduling: a step takes
// far less, and the smallest slice the scheduler grants wakes up soonest.
constexpr uint64_t ShortSliceNs = 100000;

// The kernel's struct sched_attr, first version (its header clashes with glibc's).
struct SchedAttr {
    uint32_t Size;
    uint32_t Policy;
    uint64_t Flags;
    int32_t Nice;
    uint32_t Priority;
    uint64_t Runtime;
    uint64_t Deadline;
    uint64_t Period;
};
static_assert(sizeof(SchedAttr) == 48, "SCHED_ATTR_SIZE_VER0");

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

void SleepUntil(int64_t deadlineNs)
{
    timespec ts{};
    ts.tv_sec = time_t(deadlineNs / NsPerSecond);
    ts.tv_nsec = long(deadlineNs % NsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Applies the priority class to the calling thread. Failing (no right to real-time
// scheduling) leaves the thread as it is.
void ApplyPriority(PriorityClass priority)
{
    sched_param param{};
    if (priority == PriorityClass::RealTime) {
        param.sched_priority = std::clamp(RealTimePriority, sched_get_priority_min(SCHED_FIFO),
                                          sched_get_priority_max(SCHED_FIFO));
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    } else {
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
        // Ordinary scheduling, with a short time slice asked for: the scheduler
        // (EEVDF, Linux 6.12 on) then lets a waking timer thread in ahead of
        // programs that keep every core busy, where it would otherwise wait for
        // their slices to end. No privilege needed; older kernels take no notice.
        SchedAttr attr{};
        attr.Size = sizeof attr;
        attr.Policy = SCHED_OTHER;
        attr.Runtime = ShortSliceNs;
        syscall(SYS_sched_setattr, 0, &attr, 0);
    }
}

// The stack a callback may use, touched and locked in memory before the first
// deadline: a fresh thread's stack pages are not there yet, and a page fault on
// the step (or one to bring a page back) can hold it up far longer than a period.
constexpr std::size_t PrefaultedStackBytes = 128 * 1024;

[[gnu::noinline]] void PrefaultStack()
{
    volatile unsigned char stack[PrefaultedStackBytes];
    for (std::size_t i = 0; i < PrefaultedStackBytes; i += 4096)
        stack[i] = 0;
    stack[PrefaultedStackBytes - 1] = 0;
    // Locking needs room under RLIMIT_MEMLOCK; without it the pages are at least there.
    mlock(const_cast<unsigned char*>(stack), PrefaultedStackBytes);
}

} // namespace

struct MultimediaTimer::Timer {
    MultimediaTimer* Owner = nullptr;
    TimerId Id = 0;
    int64_t PeriodNs = 0;
    int64_t FirstDeadlineNs = 0;
    TimerCallback Callback = nullptr;
    void* User = nullptr;
    std::atomic<bool> Killed{false};
    std::atomic<bool> Ended{false};   // the thread has left its loop and touches nothing more
    std::thread Thread;
};

thread_local MultimediaTimer::Timer* MultimediaTimer::FCurrent = nullptr;

MultimediaTimer::MultimediaTimer() = default;

MultimediaTimer::~MultimediaTimer()
{
    std::vector<std::unique_ptr<Timer>> all;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        all.swap(FTimers);
    }
    for (auto& timer : all)
        timer->Killed.store(true);
    for (auto& timer : all)
        if (timer->Thread.joinable())
            timer->Thread.join();
}

TimerCaps MultimediaTimer::GetDevCaps() const
{
    return Caps;
}

bool MultimediaTimer::BeginPeriod(uint32_t periodMs)
{
    if (periodMs < Caps.PeriodMin || periodMs > Caps.PeriodMax)
        return false;
    FPeriodRequests.fetch_add(1);
    return true;
}

bool MultimediaTimer::EndPeriod(uint32_t periodMs)
{
    if (periodMs < Caps.PeriodMin || periodMs > Caps.PeriodMax)
        return false;
    int requests = FPeriodRequests.load();
    while (requests > 0) {
        if (FPeriodRequests.compare_exchange_weak(requests, requests - 1))
            return true;
    }
    return false;
}

TimerId MultimediaTimer::SetEvent(uint32_t delayMs, uint32_t /*resolutionMs*/, TimerCallback callback, void* user)
{
    if (callback == nullptr || delayMs < Caps.PeriodMin || delayMs > Caps.PeriodMax)
        return 0;
    ReapEnded();
    KeepPlayerCodeResident();

    auto timer = std::make_unique<Timer>();
    timer->Owner = this;
    timer->PeriodNs = int64_t(delayMs) * NsPerMs;
    timer->Callback = callback;
    timer->User = user;

    std::lock_guard<std::mutex> lock(FMutex);
    auto inUse = [this](TimerId id) {
        return std::any_of(FTimers.begin(), FTimers.end(), [id](const auto& t) { return t->Id == id; });
    };
    TimerId id = 0;
    while (id == 0 || inUse(id))
        id = FNextId++;
    timer->Id = id;
    FTimers.reserve(FTimers.size() + 1);   // so nothing can throw once the thread runs

    timer->FirstDeadlineNs = MonotonicNs() + timer->PeriodNs;
    FRunning.fetch_add(1);
    try {
        timer->Thread = std::thread(&MultimediaTimer::Run, timer.get());
    } catch (const std::system_error&) {
        FRunning.fetch_sub(1);
        return 0;
    }
    FTimers.push_back(std::move(timer));
    return id;
}

bool MultimediaTimer::KillEvent(TimerId id)
{
    if (id == 0)
        return false;
    // From its own callback: mark only. The loop ends after the callback returns.
    if (FCurrent != nullptr && FCurrent->Owner == this && FCurrent->Id == id)
        return !FCurrent->Killed.exchange(true);

    std::unique_ptr<Timer> victim;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const auto& t) { return t->Id == id; });
        if (it != FTimers.end()) {
            victim = std::move(*it);
            FTimers.erase(it);
        }
    }
    ReapEnded();
    if (!victim)
        return false;
    // A timer that killed itself may still be finishing its callback: wait for that
    // too, so the caller may free what the callback uses once this returns.
    bool wasRunning = !victim->Killed.exchange(true);
    victim->Thread.join();
    return wasRunning;
}

void MultimediaTimer::ReapEnded()
{
    std::vector<std::unique_ptr<Timer>> ended;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        auto firstEnded = std::stable_partition(FTimers.begin(), FTimers.end(),
                                                [](const auto& t) { return !t->Ended.load(); });
        std::move(firstEnded, FTimers.end(), std::back_inserter(ended));
        FTimers.erase(firstEnded, FTimers.end());
    }
    for (auto& timer : ended)
        timer->Thread.join();
}

uint32_t MultimediaTimer::GetTime() const
{
    return uint32_t(MonotonicNs() / NsPerMs);
}

int64_t MultimediaTimer::GetTimeNs() const
{
    return MonotonicNs();
}

PriorityClass MultimediaTimer::GetPriorityClass() const
{
    return FPriority.load();
}

void MultimediaTimer::SetPriorityClass(PriorityClass priority)
{
    FPriority.store(priority);
}

void MultimediaTimer::Run(Timer* timer)
{
    FCurrent = timer;
    MultimediaTimer& owner = *timer->Owner;
    pthread_setname_np(pthread_self(), "vendrel-timer");
    PriorityClass applied = owner.FPriority.load();
    ApplyPriority(applied);
    PrefaultStack();

    int64_t deadline = timer->FirstDeadlineNs;
    while (!timer->Killed.load()) {
        int64_t now = MonotonicNs();
        if (now < deadline) {
            SleepUntil(std::min(deadline, now + SleepSliceNs));
            continue;
        }
        PriorityClass wanted = owner.FPriority.load(std::memory_order_relaxed);
        if (wanted != applied) {
            ApplyPriority(wanted);
            applied = wanted;
        }
        timer->Callback(timer->Id, timer->User);

        deadline += timer->PeriodNs;
        now = MonotonicNs();
        if (deadline <= now)   // fell behind by a period or more: skip, never burst
            deadline += ((now - deadline) / timer->PeriodNs + 1) * timer->PeriodNs;
    }
    FCurrent = nullptr;
    owner.FRunning.fetch_sub(1);
    timer->Ended.store(true);   // last touch of the record: a reaper may free it now
}

ITimerService& SystemTimerService()
{
    static MultimediaTimer service;
    return service;
}

} // namespace vendrel
