#include "platform/SimulatedTimer.h"

#include <algorithm>

namespace vendrel {

void SimulatedTimer::Fire()
{
    // Callbacks may kill or start timers, which reshapes the list: walk it by id
    // (ids ascend in start order) and find the next one afresh after every call.
    // Timers started during this Fire have later ids and wait for the next one.
    if (FTimers.empty())
        return;
    const TimerId last = FTimers.back().Id;
    TimerId done = 0;
    for (;;) {
        auto next = std::find_if(FTimers.begin(), FTimers.end(), [done](const Timer& t) { return t.Id > done; });
        if (next == FTimers.end() || next->Id > last)
            return;
        const Timer timer = *next;   // the callback may erase it
        done = timer.Id;
        timer.Callback(timer.Id, timer.User);
    }
}

void SimulatedTimer::Tick(int count)
{
    for (int i = 0; i < count && Running(); ++i)
        Step(Period());
}

bool SimulatedTimer::BeginPeriod(uint32_t periodMs)
{
    const TimerCaps caps = GetDevCaps();
    if (FailBeginPeriod || periodMs < caps.PeriodMin || periodMs > caps.PeriodMax)
        return false;
    FLastBegunPeriod = periodMs;
    ++FPeriodRequests;
    return true;
}

bool SimulatedTimer::EndPeriod(uint32_t periodMs)
{
    const TimerCaps caps = GetDevCaps();
    if (periodMs < caps.PeriodMin || periodMs > caps.PeriodMax || FPeriodRequests == 0)
        return false;
    --FPeriodRequests;
    return true;
}

TimerId SimulatedTimer::SetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, void* user)
{
    const TimerCaps caps = GetDevCaps();
    if (FailSetEvent || callback == nullptr || delayMs < caps.PeriodMin || delayMs > caps.PeriodMax || FNextId == 0)
        return 0;
    const TimerId id = FNextId++;
    FTimers.push_back({id, delayMs, callback, user});
    FLastResolution = resolutionMs;
    ++FSetEventCount;
    return id;
}

bool SimulatedTimer::KillEvent(TimerId id)
{
    auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const Timer& t) { return t.Id == id; });
    if (id == 0 || it == FTimers.end())
        return false;
    FTimers.erase(it);
    ++FKillEventCount;
    return true;
}

} // namespace vendrel
