#include "platform/FluidLog.h"

#include <fluidsynth.h>

#include <cstring>
#include <mutex>

namespace vendrel {

namespace {

// Fixed storage: FluidSynth may log from its audio thread, which must not allocate.
thread_local char LastError[256] = "";

void QuietLog(int level, const char* message, void*)
{
    if ((level == FLUID_PANIC || level == FLUID_ERR) && message) {
        std::strncpy(LastError, message, sizeof LastError - 1);
        LastError[sizeof LastError - 1] = '\0';
        // FluidSynth's messages often end in a newline of their own.
        const std::size_t n = std::strlen(LastError);
        if (n > 0 && LastError[n - 1] == '\n')
            LastError[n - 1] = '\0';
    }
}

} // namespace

void InstallFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, &QuietLog, nullptr);
    });
}

std::string LastFluidError()
{
    return LastError[0] ? std::string(": ") + LastError : std::string();
}

void ClearFluidError()
{
    LastError[0] = '\0';
}

} // namespace vendrel
