#pragma once
// Keeps the C library's allocator to a few arenas in the player window's process.
// The player starts and ends threads all the time (a timer thread per Start, the
// sound server's and FluidSynth's, Qt's pool for the stage's pictures); glibc gives
// each new thread an arena of its own while others are busy, and every arena keeps
// what its threads freed for later. A soak of an hour grew 19 arenas and RSS by
// about 25 MB before it levelled off; with two arenas it levels off 10 MB lower.
// The timer step and the audio callback allocate nothing, so they never wait on an
// arena's lock.
//
//   KeepFewMallocArenas();   // once, first thing in main(), before any thread starts
//
// Threads: call before the process starts its second thread.

namespace vendrel {

inline constexpr int PlayerMallocArenas = 2;

// Caps the arenas at PlayerMallocArenas unless MALLOC_ARENA_MAX is set. Never fails.
void KeepFewMallocArenas() noexcept;

} // namespace vendrel
