#pragma once
// The scheduling of the calling thread: ordinary, or real time where the system
// grants it. The timer thread asks for it for itself when it starts.
//
//   SetThreadPriority(ThreadPriority::RealTime);   // SCHED_FIFO if allowed, else unchanged
//
// Any thread, for itself only; no allocation (a system call or two).

#include <cstdint>

namespace vendrel {

enum class ThreadPriority : uint8_t { Normal, RealTime };

// RealTime: SCHED_FIFO at a priority above ordinary threads and below the sound
// servers' own real-time threads, so the timer never pre-empts the audio it feeds;
// without the right to it nothing changes. Normal: ordinary scheduling with the
// shortest time slice the scheduler grants, so a waking thread gets in ahead of
// programs that keep every core busy. False when the system refused the request.
bool SetThreadPriority(ThreadPriority priority) noexcept;

} // namespace vendrel
