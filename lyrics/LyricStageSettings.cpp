/*
 * Brings stage settings back into their ranges and moves the display offset by steps, each as a
 * pure function returning a new value.
 */
#include "lyrics/LyricStageSettings.h"

#include <algorithm>

namespace vendrel {

TLyricStageSettings Normalised(const TLyricStageSettings& settings)
{
    TLyricStageSettings s = settings;
    s.Background &= 0xFFFFFF;
    s.Text &= 0xFFFFFF;
    s.Sung &= 0xFFFFFF;
    s.SecondSung &= 0xFFFFFF;
    s.Lines = std::clamp(s.Lines, StageMinLines, StageMaxLines);
    s.Screen = std::max(s.Screen, 0);
    s.OffsetMs = std::clamp(s.OffsetMs, StageMinOffsetMs, StageMaxOffsetMs);
    if (s.Microphone.find_first_of("\r\n") != std::string::npos)
        s.Microphone.clear();
    return s;
}

int StepOffset(int offsetMs, int steps)
{
    // Widened to 64 bits so a huge step count is clamped instead of overflowing; 1995 plus one
    // step of 10 gives 2005, then 2000.
    const long long moved = static_cast<long long>(offsetMs) + static_cast<long long>(steps) * StageOffsetStepMs;
    return static_cast<int>(std::clamp<long long>(moved, StageMinOffsetMs, StageMaxOffsetMs));
}

} // namespace vendrel
