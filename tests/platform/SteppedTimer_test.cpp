/*
 * Exercises a periodic timer whose clock moves only by hand, so the order and time of callbacks
 * come out the same on each run. Probes append their name and the clock's reading to a shared log,
 * and the tests compare that log after moving the clock or firing. Starting a timer yields an
 * owning handle; stopping or destroying it ends the callbacks. A callback keeps a pointer to its
 * probe, so the probes are declared before the handles and outlive them.
 */
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vendrel;

namespace {

// Sets the timing only; the other fields keep their defaults, so a test that needs a priority sets
// it on the result.
TimerRequest Every(uint32_t periodMs, uint32_t accuracyMs = 0)
{
    TimerRequest request;
    request.PeriodMs = periodMs;
    request.AccuracyMs = accuracyMs;
    return request;
}

// Records every call as "<name>@<clock in ms>" and may act on timers from inside.
struct Probe {
    SteppedTimer* Timer = nullptr;
    std::string Name;
    std::vector<std::string>* Log = nullptr;
    std::unique_ptr<IPeriodicTimer>* StopOnCall = nullptr;   // stop this timer from inside
    std::unique_ptr<IPeriodicTimer>* StartInto = nullptr;    // start Another into it, once
    Probe* Another = nullptr;

    std::function<void()> Callback()
    {
        return [this] {
            // Logged before any stop below, so a timer that stops itself still shows up in the
            // round that ended it.
            Log->push_back(Name + "@" + std::to_string(Timer->NowMs()));
            if (StopOnCall != nullptr && *StopOnCall)
                (*StopOnCall)->Stop();
            if (StartInto != nullptr) {
                *StartInto = Timer->StartTimer(Every(4), Another->Callback());
                // Cleared after the first start; otherwise the next round would start another
                // timer and overwrite, and so end, the one just stored.
                StartInto = nullptr;
            }
        };
    }
};

} // namespace

TEST(SteppedTimer, ClockMovesOnlyWhenTheTestMovesItToTheNanosecond)
{
    SteppedTimer timer(1000);
    EXPECT_EQ(timer.NowNs(), 1000000000);
    EXPECT_EQ(timer.NowNs(), 1000000000);
    timer.Advance(7);
    EXPECT_EQ(timer.NowMs(), 1007);
    timer.StepNs(1);   // fires nothing without a timer, moves the clock all the same
    EXPECT_EQ(timer.NowNs(), 1007000001);
    EXPECT_EQ(timer.NowMs(), 1007);
}

TEST(SteppedTimer, CallbacksRunOnlyWhenFired)
{
    SteppedTimer timer(0);
    std::vector<std::string> log;
    Probe a{&timer, "a", &log}, b{&timer, "b", &log};
    std::unique_ptr<IPeriodicTimer> ta = timer.StartTimer(Every(4), a.Callback());
    std::unique_ptr<IPeriodicTimer> tb = timer.StartTimer(Every(10, 1), b.Callback());
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(timer.TimerCount(), 2u);
    // With two timers running, the period is that of the first started: 4, not 10.
    EXPECT_EQ(timer.Period(), 4u);
    EXPECT_EQ(timer.LastRequest().AccuracyMs, 1u);
    EXPECT_TRUE(log.empty());

    timer.Tick();          // + the first timer's period
    timer.Step(3);
    timer.Fire();          // no clock move
    // Tick moves the clock from 0 to 4, Step to 7, and Fire leaves it there. Each firing runs both
    // timers in the order they were started, whatever their own periods: b asks for 10 ms yet runs
    // at 4 and 7.
    EXPECT_EQ(log, (std::vector<std::string>{"a@4", "b@4", "a@7", "b@7", "a@7", "b@7"}));

    ta.reset();
    log.clear();
    timer.Tick(2);
    // With a gone, b is the first timer and sets the tick: 7 + 10 = 17, then 27.
    EXPECT_EQ(log, (std::vector<std::string>{"b@17", "b@27"}));
    EXPECT_EQ(timer.StartCount(), 2);
    EXPECT_EQ(timer.StopCount(), 1);

    tb->Stop();
    EXPECT_FALSE(timer.Running());
    timer.Tick(3);         // nothing to run: the clock stays
    EXPECT_EQ(timer.NowMs(), 27);
}

TEST(SteppedTimer, CallbacksMayStopAndStartTimersWhileFiring)
{
    SteppedTimer timer(0);
    std::vector<std::string> log;
    Probe late{&timer, "late", &log};
    Probe self{&timer, "self", &log};
    Probe other{&timer, "other", &log};
    Probe starter{&timer, "starter", &log};
    // The order of these starts is the order of the calls: self, starter, other.
    std::unique_ptr<IPeriodicTimer> tSelf = timer.StartTimer(Every(4), self.Callback());
    std::unique_ptr<IPeriodicTimer> tStarter = timer.StartTimer(Every(4), starter.Callback());
    std::unique_ptr<IPeriodicTimer> tOther = timer.StartTimer(Every(4), other.Callback());
    std::unique_ptr<IPeriodicTimer> tLate;
    self.StopOnCall = &tSelf;        // the player's stop at the song's end
    starter.StopOnCall = &tOther;    // stops a timer not yet called in this round
    starter.StartInto = &tLate;
    starter.Another = &late;

    timer.Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"self@4", "starter@4"})) << "stopped before its turn, new one waits";
    log.clear();
    timer.Tick();
    // starter still calls Stop on tOther, stopped a round earlier, so a repeated Stop must change
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"starter@8", "late@8"}));
    EXPECT_EQ(timer.TimerCount(), 2u);
}

TEST(SteppedTimer, RecordsRequestsAndRefusesOnRequest)
{
    SteppedTimer timer;
    timer.MinPeriod = 2;
    EXPECT_EQ(timer.MinPeriodMs(), 2u);
    std::vector<std::string> log;
    Probe p{&timer, "p", &log};
    struct Case {
        TimerRequest Request;
        bool Refuse;
        bool Starts;
    };
    // With the smallest period at 2, an accuracy of 2 ms is accepted while 1 ms is refused below.
    TimerRequest boosted = Every(4, 2);
    boosted.Priority = ThreadPriority::RealTime;
    const Case cases[] = {
        {Every(1), false, false},      // below the smallest period
        {Every(4, 1), false, false},   // an accuracy it cannot keep
        {Every(4), true, false},       // refused as a system may
        {boosted, false, true},
    };
    for (const Case& c : cases) {
        // Set anew on each pass, so the refusal in the third case does not carry over to the
        // fourth.
        timer.RefuseStart = c.Refuse;
        std::unique_ptr<IPeriodicTimer> t = timer.StartTimer(c.Request, p.Callback());
        EXPECT_EQ(t != nullptr, c.Starts) << c.Request.PeriodMs << "/" << c.Request.AccuracyMs;
        EXPECT_EQ(timer.LastRequest().PeriodMs, c.Request.PeriodMs) << "refused requests are kept too";
        EXPECT_EQ(timer.LastRequest().Priority, c.Request.Priority);
    }
    EXPECT_FALSE(timer.Running()) << "the one started went with its handle";
    // The three refused requests count neither as starts nor as stops.
    EXPECT_EQ(timer.StartCount(), 1);
    EXPECT_EQ(timer.StopCount(), 1);
}
