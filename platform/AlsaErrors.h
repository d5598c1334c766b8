#pragma once
// ALSA's library prints its own error messages to stderr ("ALSA lib seq_hw.c:...
// open /dev/snd/seq failed") whenever something is missing, which on a machine
// without sound hardware is every time. We report failures ourselves, once, in
// our own words, so the library's handler is replaced by a silent one.

namespace vendrel {

// Installs the silent handler for the whole process (once; later calls do nothing).
// Call before the first use of ALSA, including FluidSynth's ALSA audio driver.
void SilenceAlsaErrors();

} // namespace vendrel
