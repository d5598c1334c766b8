#pragma once
// Keeps the code the player's timer step and the audio thread run in memory. With
// no swap, a busy machine (builds, a browser) still evicts the pages of program
// files from memory, and a step that runs into one waits for the disk: a whole
// window of notes goes out late at once, whatever its priority. So the executable
// and the libraries those threads use (the C and C++ runtimes, FluidSynth and
// GLib, ALSA and the sound servers' clients) are locked in memory: their code and
// read-only data, in that order, each as far as RLIMIT_MEMLOCK allows (a desktop
// user's 8 MB holds most of it). An executable larger than 16 MB (a sanitizer
// build) stays out.
//
//   KeepPlayerCodeResident();            // once, from the first real timer on; returns at once
//   std::size_t bytes = LockPlayerCode();   // the same, done here; the bytes now locked
//
// Threads: any. The locking runs once per process, on a thread of its own.

#include <cstddef>

namespace vendrel {

void KeepPlayerCodeResident() noexcept;
std::size_t LockPlayerCode() noexcept;

} // namespace vendrel
