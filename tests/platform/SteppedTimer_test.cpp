/*
 * Checks a timer whose clock and callbacks move only on command, so that code driven by a timer
 * can be tested without waiting. Tick, Step and Fire call the running timers in the order they
 * were set, and the callbacks have finished when these return, which is why a plain vector can
 * serve as the log. Probe writes the log and can kill or start timers from inside a call. The
 * expected logs thus fix both the order of calls and the clock value each one sees.
 */
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;

namespace {

// Records every call as "<name>@<clock>" and may act on the timer from inside.
struct Probe {
    SteppedTimer* Timer = nullptr;
    std::string Name;
    std::vector<std::string>* Log = nullptr;
    // Zero kills nothing, as it is never the id of a started timer.
    TimerId KillOnCall = 0;     // kill this id from inside the callback
    bool StartAnother = false;  // start a new timer from inside
    Probe* Another = nullptr;

    static void Callback(TimerId, void* user)
    {
        auto* self = static_cast<Probe*>(user);
        self->Log->push_back(self->Name + "@" + std::to_string(self->Timer->GetTime()));
        if (self->KillOnCall != 0)
            self->Timer->KillEvent(self->KillOnCall);
        if (self->StartAnother) {
            // Cleared first, so only one timer is started however often the callback runs.
            self->StartAnother = false;
            self->Timer->SetEvent(4, 0, &Probe::Callback, self->Another);
        }
    }
};

} // namespace

TEST(SteppedTimer, ClockMovesOnlyWhenTheTestMovesIt)
{
    SteppedTimer timer(1000);
    EXPECT_EQ(timer.GetTime(), 1000u);
    EXPECT_EQ(timer.GetTime(), 1000u);
    timer.Advance(7);
    EXPECT_EQ(timer.GetTime(), 1007u);

    // Two milliseconds before the 32-bit wrap: 0xFFFFFFFE + 4 gives 2, and the unsigned difference
    // is still 4.
    timer.SetTime(0xFFFFFFFE);
    uint32_t before = timer.GetTime();
    timer.Advance(4);
    EXPECT_EQ(timer.GetTime(), 2u);
    EXPECT_EQ(uint32_t(timer.GetTime() - before), 4u) << "wraps like the real clock";
}

TEST(SteppedTimer, CallbacksRunOnlyWhenFired)
{
    SteppedTimer timer(0);
    std::vector<std::string> log;
    Probe a{&timer, "a", &log}, b{&timer, "b", &log};
    TimerId ida = timer.SetEvent(4, 0, &Probe::Callback, &a);
    TimerId idb = timer.SetEvent(10, 1, &Probe::Callback, &b);
    ASSERT_NE(ida, 0u);
    ASSERT_NE(idb, 0u);
    EXPECT_NE(ida, idb);
    EXPECT_EQ(timer.TimerCount(), 2u);
    // The delay comes from the first timer, the resolution from the one set last.
    EXPECT_EQ(timer.Delay(), 4u);
    EXPECT_EQ(timer.LastResolution(), 1u);
    EXPECT_TRUE(log.empty());

    // Moves the clock by 4, then by 3, then not at all. Timer b is called each time although its
    // period is 10: a round calls every running timer and does not check whether it is due.
    timer.Tick();          // + the first timer's period
    timer.Step(3);
    timer.Fire();          // no clock move
    EXPECT_EQ(log, (std::vector<std::string>{"a@4", "b@4", "a@7", "b@7", "a@7", "b@7"}));

    EXPECT_TRUE(timer.KillEvent(ida));
    EXPECT_FALSE(timer.KillEvent(ida));
    EXPECT_FALSE(timer.KillEvent(0));
    log.clear();
    // With a gone, b is the first timer and its period of 10 sets the step: 7, 17, 27.
    timer.Tick(2);
    EXPECT_EQ(log, (std::vector<std::string>{"b@17", "b@27"}));
    EXPECT_EQ(timer.SetEventCount(), 2);
    // Only the successful kill is counted, not the two refused ones.
    EXPECT_EQ(timer.KillEventCount(), 1);

    EXPECT_TRUE(timer.KillEvent(idb));
    EXPECT_FALSE(timer.Running());
    timer.Tick(3);         // nothing to run: the clock stays
    EXPECT_EQ(timer.GetTime(), 27u);
}

TEST(SteppedTimer, CallbacksMayKillAndStartTimersWhileFiring)
{
    SteppedTimer timer(0);
    std::vector<std::string> log;
    Probe late{&timer, "late", &log};
    Probe self{&timer, "self", &log};
    Probe other{&timer, "other", &log};
    Probe starter{&timer, "starter", &log};
    TimerId idSelf = timer.SetEvent(4, 0, &Probe::Callback, &self);
    timer.SetEvent(4, 0, &Probe::Callback, &starter);
    TimerId idOther = timer.SetEvent(4, 0, &Probe::Callback, &other);
    // The ids exist only after SetEvent; filling them in afterwards is fine because nothing fires
    // before Tick.
    self.KillOnCall = idSelf;          // the player's stop at the song's end
    starter.KillOnCall = idOther;      // kills a timer not yet called in this round
    starter.StartAnother = true;
    starter.Another = &late;

    // self logs and kills itself, starter logs, kills other and starts late. The round must
    // survive both changes to its list: other is skipped and late has to wait for the next round.
    timer.Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"self@4", "starter@4"})) << "killed before its turn, new one waits";
    log.clear();
    // starter tries to kill other again, which has no effect, and late now takes its turn after
    // it.
    timer.Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"starter@8", "late@8"}));
}

TEST(SteppedTimer, RecordsPeriodsAndPriorityAndFailsOnRequest)
{
    SteppedTimer timer;
    // The limits can be changed by a test, and the checks of BeginPeriod and SetEvent follow them.
    timer.Caps.PeriodMin = 2;
    EXPECT_EQ(timer.GetDevCaps().PeriodMin, 2u);
    EXPECT_FALSE(timer.BeginPeriod(1));
    EXPECT_TRUE(timer.BeginPeriod(2));
    EXPECT_EQ(timer.PeriodRequests(), 1);
    EXPECT_EQ(timer.LastBegunPeriod(), 2u);
    EXPECT_TRUE(timer.EndPeriod(2));
    EXPECT_FALSE(timer.EndPeriod(2));
    EXPECT_EQ(timer.PeriodRequests(), 0);

    timer.FailBeginPeriod = true;
    // The same period was accepted above, so the refusal comes from the flag alone, and a failed
    // request is not counted.
    EXPECT_FALSE(timer.BeginPeriod(2));
    EXPECT_EQ(timer.PeriodRequests(), 0);

    std::vector<std::string> log;
    Probe p{&timer, "p", &log};
    EXPECT_EQ(timer.SetEvent(1, 0, &Probe::Callback, &p), 0u) << "below PeriodMin";
    timer.FailSetEvent = true;
    // A period of 4 is within the limits, so only FailSetEvent can cause the 0.
    EXPECT_EQ(timer.SetEvent(4, 0, &Probe::Callback, &p), 0u);
    EXPECT_FALSE(timer.Running());

    EXPECT_EQ(timer.GetPriorityClass(), PriorityClass::Normal);
    timer.SetPriorityClass(PriorityClass::RealTime);
    EXPECT_EQ(timer.GetPriorityClass(), PriorityClass::RealTime);
}
