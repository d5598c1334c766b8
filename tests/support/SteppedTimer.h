#pragma once
// The simulated timer as tests drive a player with it: the clock stands still until
// the test advances it, and callbacks run only inside Fire()/Step()/Tick(), on the
// test's thread. It starts far from 0 so a test never mistakes a fresh clock for a
// player that read no time.
//
//   SteppedTimer timer;          // hand &timer to the player under test
//   ...start playing...          // the player calls SetEvent(4, 0, ...)
//   timer.Tick();                // clock + 4 ms, then one timer step
//   timer.Step(10);              // clock + 10 ms, then one timer step

#include "platform/SimulatedTimer.h"

namespace vendrel {

class SteppedTimer final : public SimulatedTimer {
public:
    explicit SteppedTimer(uint32_t startTime = 100000) : SimulatedTimer(startTime) {}
};

} // namespace vendrel
