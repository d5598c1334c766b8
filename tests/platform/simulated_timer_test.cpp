// The render's clock: time moves only when its owner moves it, and callbacks run only
// inside Fire, so a player on it takes exactly the steps asked for.

#include "platform/SimulatedTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vendrel::SimulatedTimer;
using vendrel::TimerId;

struct Call {
    SimulatedTimer* Timer;
    std::vector<std::string>* Log;
    std::string Name;
    bool KillSelf = false;
    Call* Start = nullptr;   // a timer to start from inside, once

    static void Callback(TimerId id, void* user)
    {
        auto* self = static_cast<Call*>(user);
        self->Log->push_back(self->Name + "@" + std::to_string(self->Timer->GetTime()));
        if (self->KillSelf) {
            EXPECT_TRUE(self->Timer->KillEvent(id));
        }
        if (self->Start != nullptr) {
            self->Timer->SetEvent(4, 0, &Call::Callback, self->Start);
            self->Start = nullptr;
        }
    }
};

TEST(SimulatedTimer, CallbacksRunOnlyInsideFireAtTheClockTheOwnerSet)
{
    SimulatedTimer timer;
    std::vector<std::string> log;
    Call a{&timer, &log, "a"};
    Call b{&timer, &log, "b"};
    a.Start = &b;

    EXPECT_FALSE(timer.Running());
    EXPECT_EQ(timer.SetEvent(0, 0, &Call::Callback, &a), 0u) << "no period below the smallest";
    const TimerId id = timer.SetEvent(4, 0, &Call::Callback, &a);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(timer.Period(), 4u);
    timer.Advance(4);
    EXPECT_TRUE(log.empty()) << "moving the clock fires nothing";
    timer.Fire();                 // a starts b, which waits for the next Fire
    timer.Advance(4);
    timer.Fire();
    EXPECT_EQ(log, (std::vector<std::string>{"a@4", "a@8", "b@8"}));

    b.KillSelf = true;            // b stops itself; a goes on
    timer.Advance(4);
    timer.Fire();
    timer.Fire();
    EXPECT_EQ(log, (std::vector<std::string>{"a@4", "a@8", "b@8", "a@12", "b@12", "a@12"}));
    EXPECT_TRUE(timer.KillEvent(id));
    EXPECT_FALSE(timer.KillEvent(id));
    EXPECT_FALSE(timer.Running());

    SimulatedTimer late(0xFFFFFFFEu);
    late.Advance(4);
    EXPECT_EQ(late.GetTime(), 2u) << "the 32-bit clock wraps like the real one";
}

} // namespace
