/*
 * Converts between raw control steps and 0..65535 in 64-bit integers, and prefers the remembered
 * value while the control has not moved.
 */
#include "platform/VolumeScale.h"

#include <algorithm>
#include <cstdint>

namespace vendrel {

VolumeScale::VolumeScale(long rawMin, long rawMax)
{
    if (rawMax > rawMin) {
        FRawMin = rawMin;
        FRawMax = rawMax;
    }
}

long VolumeScale::ToRaw(int value) const
{
    int64_t span = int64_t(FRawMax) - FRawMin;
    int64_t v = std::clamp(value, 0, Max);
    // Adding half the divisor rounds to nearest: with bounds 0..31, 32768 becomes 1048575 / 65535
    // = 16.
    return long(FRawMin + (v * span + Max / 2) / Max);
}

int VolumeScale::FromRaw(long raw) const
{
    int64_t span = int64_t(FRawMax) - FRawMin;
    if (span <= 0)
        return 0;
    int64_t steps = int64_t(std::clamp(raw, FRawMin, FRawMax)) - FRawMin;
    return int((steps * Max + span / 2) / span);
}

int VolumeScale::Present(int channel, long raw) const
{
    if (channel >= 0 && channel < ChannelCount) {
        const Written& w = FWritten[channel];
        // After that write FromRaw(16) would give 33825; the match returns 32768, until something
        // else moves the control.
        if (w.Valid && w.Raw == raw)
            return w.Value;
    }
    return FromRaw(raw);
}

void VolumeScale::Remember(int channel, int value, long raw)
{
    if (channel >= 0 && channel < ChannelCount)
        FWritten[channel] = {true, raw, std::clamp(value, 0, Max)};
}

} // namespace vendrel
