#pragma once
// Maps a mixer control's own steps (hardware often has 32, 64 or 88 of them) onto
// the 0..65535 the volume controls work in, and remembers what was written.
// Reading a channel back after writing it gives the value written as long as the
// control still stands at the step that value became; without that memory a volume
// spin finer than the hardware would snap back to the step below and could never
// get past it.

#include <array>

namespace vendrel {

class VolumeScale {
public:
    static constexpr int Max = 65535;
    static constexpr int ChannelCount = 2;

    VolumeScale() = default;   // no steps: everything is 0
    // The control's raw bounds; a range without two steps maps everything to 0.
    VolumeScale(long rawMin, long rawMax);

    // The nearest raw step for value (limited to 0..Max first).
    long ToRaw(int value) const;
    // raw (limited to the raw bounds first) as 0..Max, rounded to the nearest.
    int FromRaw(long raw) const;

    // What to show for a channel standing at raw: the value last written to it when
    // raw is still the step it became, else FromRaw(raw). Channels outside
    // 0..ChannelCount-1 have no memory.
    int Present(int channel, long raw) const;
    // Notes that value was written to channel and became raw.
    void Remember(int channel, int value, long raw);

private:
    struct Written {
        bool Valid = false;
        long Raw = 0;
        int Value = 0;
    };

    long FRawMin = 0;
    long FRawMax = 0;
    std::array<Written, ChannelCount> FWritten{};
};

} // namespace vendrel
