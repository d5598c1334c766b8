#pragma once
// The simulated timer as tests drive a player with it: the clock stands still until
// the test advances it, and callbacks run only inside Fire()/Step()/Tick(), on the
// test's thread. It starts far from 0 so a test never mistakes a fresh clock for a
// player that read no time.
//
//   SteppedTimer timer;          // hand &timer to the player under test
//   ...start playing...          // the player starts a 4 ms timer
//   timer.Tick();                // clock + 4 ms, then one timer step
//   timer.Step(10);              // clock + 10 ms, then one timer step
//   timer.StepNs(4000001);       // clock + 4 ms and 1 ns, then one timer step
//
// StepNs moves the clock by any number of nanoseconds, so a step's elapsed time
// need not be a whole multiple of anything: what a division of it leaves over
// (the player's tempo carry) shows. Same threads as SimulatedTimer.

#include "platform/SimulatedTimer.h"

#include <cstdint>

namespace vendrel {

class SteppedTimer final : public SimulatedTimer {
public:
    explicit SteppedTimer(int64_t startMs = 100000) : SimulatedTimer(startMs) {}

    // Advances the clock by ns, then Fire.
    void StepNs(int64_t ns)
    {
        AdvanceNs(ns);
        Fire();
    }
};

} // namespace vendrel
