#pragma once
// FluidSynth's log, kept off stderr. FluidSynth reports through one process-wide
// log function; ours drops every message but remembers the last error of the
// calling thread, so an open that fails can say why in its own words.

#include <string>

namespace vendrel {

// Installs the quiet log function (once per process; later calls do nothing).
void InstallFluidLog();

// ": <last FluidSynth error on this thread>", or "" when there was none since the
// last ClearFluidError.
std::string LastFluidError();
void ClearFluidError();

} // namespace vendrel
