// The render's clock: time moves only when its owner moves it, and callbacks run only
// inside Fire, so a player on it takes exactly the steps asked for.

#include "platform/SimulatedTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

using vendrel::IPeriodicTimer;
using vendrel::SimulatedTimer;
using vendrel::TimerRequest;

TimerRequest Every(uint32_t periodMs)
{
    TimerRequest request;
    request.PeriodMs = periodMs;
    return request;
}

TEST(SimulatedTimer, CallbacksRunOnlyInsideFireAtTheClockTheOwnerSet)
{
    SimulatedTimer timer;
    std::vector<std::string> log;
    std::unique_ptr<IPeriodicTimer> a, b;
    bool startB = true, stopB = false;
    auto note = [&](const std::string& name) { log.push_back(name + "@" + std::to_string(timer.NowMs())); };
    auto callbackB = [&] {
        note("b");
        if (stopB)
            b.reset();   // destroyed from its own callback
    };

    EXPECT_FALSE(timer.Running());
    EXPECT_EQ(timer.StartTimer(Every(0), [] {}), nullptr) << "no period below the smallest";
    a = timer.StartTimer(Every(4), [&] {
        note("a");
        if (std::exchange(startB, false))
            b = timer.StartTimer(Every(4), callbackB);
    });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(timer.Period(), 4u);
    timer.Advance(4);
    EXPECT_TRUE(log.empty()) << "moving the clock fires nothing";
    timer.Fire();   // a starts b, which waits for the next Fire
    timer.Advance(4);
    timer.Fire();
    EXPECT_EQ(log, (std::vector<std::string>{"a@4", "a@8", "b@8"}));

    stopB = true;   // b goes; a goes on
    timer.Advance(4);
    timer.Fire();
    timer.Fire();
    EXPECT_EQ(log, (std::vector<std::string>{"a@4", "a@8", "b@8", "a@12", "b@12", "a@12"}));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(timer.TimerCount(), 1u);
    a->Stop();
    a->Stop();
    EXPECT_FALSE(timer.Running());
    a.reset();
    EXPECT_EQ(timer.StartCount(), 2);
    EXPECT_EQ(timer.StopCount(), 2);

    SimulatedTimer late(1000);
    late.AdvanceNs(1500000);
    EXPECT_EQ(late.NowNs(), 1001500000) << "any number of ns, never wrapping";
}

} // namespace
