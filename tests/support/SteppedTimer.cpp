#include "support/SteppedTimer.h"

#include <algorithm>

namespace vendrel {

void SteppedTimer::Fire()
{
    // A callback may kill its own or another timer, or start one: work from a copy
    // of the ids and look each up again before calling it. New timers wait for the
    // next Fire.
    std::vector<TimerId> ids;
    for (const Timer& t : FTimers)
        ids.push_back(t.Id);
    for (TimerId id : ids) {
        const Timer* t = Find(id);
        if (t != nullptr) {
            Timer copy = *t;   // the callback may change FTimers
            copy.Callback(copy.Id, copy.User);
        }
    }
}

void SteppedTimer::Tick(int count)
{
    for (int i = 0; i < count && Running(); ++i)
        Step(Delay());
}

uint32_t SteppedTimer::Delay() const
{
    return FTimers.empty() ? 0 : FTimers.front().DelayMs;
}

bool SteppedTimer::BeginPeriod(uint32_t periodMs)
{
    if (FailBeginPeriod || periodMs < Caps.PeriodMin || periodMs > Caps.PeriodMax)
        return false;
    FLastBegunPeriod = periodMs;
    ++FPeriodRequests;
    return true;
}

bool SteppedTimer::EndPeriod(uint32_t periodMs)
{
    if (periodMs < Caps.PeriodMin || periodMs > Caps.PeriodMax || FPeriodRequests == 0)
        return false;
    --FPeriodRequests;
    return true;
}

TimerId SteppedTimer::SetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, void* user)
{
    if (FailSetEvent || callback == nullptr || delayMs < Caps.PeriodMin || delayMs > Caps.PeriodMax)
        return 0;
    TimerId id = FNextId++;
    FTimers.push_back({id, delayMs, callback, user});
    FLastResolution = resolutionMs;
    ++FSetEventCount;
    return id;
}

bool SteppedTimer::KillEvent(TimerId id)
{
    auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const Timer& t) { return t.Id == id; });
    if (id == 0 || it == FTimers.end())
        return false;
    FTimers.erase(it);
    ++FKillEventCount;
    return true;
}

const SteppedTimer::Timer* SteppedTimer::Find(TimerId id) const
{
    auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const Timer& t) { return t.Id == id; });
    return it == FTimers.end() ? nullptr : &*it;
}

} // namespace vendrel
