#pragma once
// The monotonic clock in nanoseconds: what the timers sleep by, the player steps by
// and the audio devices map their frames onto.
//
//   const int64_t start = MonotonicNs();
//   ...
//   const int64_t elapsedNs = MonotonicNs() - start;
//
// Any thread; no allocation, no lock (a vDSO call, no system call).

#include <cstdint>
#include <ctime>

namespace vendrel {

inline int64_t MonotonicNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace vendrel
