/*
 * Gives ALSA an empty error handler, behind a one-time guard.
 */
#include "platform/AlsaErrors.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace vendrel {

namespace {

void SilentHandler(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void SilenceAlsaErrors()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the handler is set.
    std::call_once(once, [] { snd_lib_error_set_handler(&SilentHandler); });
}

} // namespace vendrel
