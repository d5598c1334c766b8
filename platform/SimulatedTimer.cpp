#include "platform/SimulatedTimer.h"

#include <algorithm>
#include <utility>

namespace vendrel {

// The owner's handle on a slot.
class SimulatedTimer::Timer final : public IPeriodicTimer {
public:
    Timer(SimulatedTimer& owner, Slot* slot) : FOwner(owner), FSlot(slot) {}
    ~Timer() override { Stop(); }
    void Stop() noexcept override
    {
        // The slot is freed once stopped and Fire is done with it: only the first
        // stop may reach it.
        if (std::exchange(FStopped, true))
            return;
        FOwner.StopSlot(FSlot);
    }

private:
    SimulatedTimer& FOwner;
    Slot* FSlot;
    bool FStopped = false;
};

SimulatedTimer::~SimulatedTimer() = default;

void SimulatedTimer::Fire()
{
    // Callbacks may stop, destroy or start timers: stopped slots stay until the end
    // (a handle destroyed inside its own callback leaves its slot to us), and those
    // started during this Fire lie beyond count and wait for the next one.
    const bool outer = !FFiring;
    FFiring = true;
    const std::size_t count = FSlots.size();
    for (std::size_t i = 0; i < count; ++i) {
        Slot& slot = *FSlots[i];
        if (!slot.Stopped)
            slot.Callback();
    }
    if (outer) {
        FFiring = false;
        DropStopped();
    }
}

void SimulatedTimer::Tick(int count)
{
    for (int i = 0; i < count && Running(); ++i)
        Step(Period());
}

std::size_t SimulatedTimer::TimerCount() const
{
    return std::size_t(std::count_if(FSlots.begin(), FSlots.end(), [](const auto& s) { return !s->Stopped; }));
}

uint32_t SimulatedTimer::Period() const
{
    auto first = std::find_if(FSlots.begin(), FSlots.end(), [](const auto& s) { return !s->Stopped; });
    return first == FSlots.end() ? 0 : (*first)->PeriodMs;
}

std::unique_ptr<IPeriodicTimer> SimulatedTimer::StartTimer(const TimerRequest& request, std::function<void()> callback)
{
    FLastRequest = request;
    auto inLimits = [this](uint32_t ms) { return ms >= MinPeriod && ms <= MaxPeriod; };
    if (RefuseStart || !callback || !inLimits(request.PeriodMs) ||
        (request.AccuracyMs != 0 && !inLimits(request.AccuracyMs)))
        return nullptr;
    auto slot = std::make_unique<Slot>();
    slot->PeriodMs = request.PeriodMs;
    slot->Callback = std::move(callback);
    auto timer = std::make_unique<Timer>(*this, slot.get());
    FSlots.push_back(std::move(slot));
    ++FStartCount;
    return timer;
}

void SimulatedTimer::StopSlot(Slot* slot)
{
    slot->Stopped = true;
    ++FStopCount;
    if (!FFiring)
        DropStopped();
}

void SimulatedTimer::DropStopped()
{
    std::erase_if(FSlots, [](const auto& s) { return s->Stopped; });
}

} // namespace vendrel
