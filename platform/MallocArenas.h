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
//   GiveBackFreedMemory();   // after a song opened
//
// Threads: KeepFewMallocArenas before the process starts its second thread;
// GiveBackFreedMemory from any thread but the timer's and the audio thread.

namespace vendrel {

inline constexpr int PlayerMallocArenas = 2;

// Caps the arenas at PlayerMallocArenas unless MALLOC_ARENA_MAX is set. Never fails.
void KeepFewMallocArenas() noexcept;

// Hands the pages of freed memory back to the system (malloc_trim): opening a song
// reads it twice and lets the song before go, which leaves freed memory inside the
// arenas that they would otherwise keep (about 0.7 MB for a typical song). A few ms
// at most; never on the timer path (it takes every arena's lock in turn).
void GiveBackFreedMemory() noexcept;

} // namespace vendrel
