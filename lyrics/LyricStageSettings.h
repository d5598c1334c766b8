#pragma once
// What the user sets for the stage lyric view: its colours (a second voice fills in
// a colour of its own), the dark outline around the letters, how many lines it shows,
// which screen it fills, how far the display is moved against the sound and
// whether the pitch lane shows the melody above the lines. The
// settings file keeps them in section "LyricStage" (session/Settings.h); the stage
// window changes the offset by keys and keeps the rest as given.
//
//   TLyricStageSettings s;              // the defaults
//   s.OffsetMs = StepOffset(s.OffsetMs, +1);
//   s = Normalised(s);                  // every field back inside its range
//
// Colours are 24-bit values, red in the low byte (as every colour of the settings
// file). Core code: no Qt.

#include <cstdint>
#include <string>

namespace vendrel {

inline constexpr int StageMinLines = 2;
inline constexpr int StageMaxLines = 4;
inline constexpr int StageMinOffsetMs = -2000;
inline constexpr int StageMaxOffsetMs = 2000;
inline constexpr int StageOffsetStepMs = 10;

struct TLyricStageSettings {
    // Read well from across a room: white words on a very dark blue, filling orange.
    std::uint32_t Background = 0x200808;  // red 8, green 8, blue 32
    std::uint32_t Text = 0xFFFFFF;        // white
    std::uint32_t Sung = 0x0090FF;        // red 255, green 144, blue 0
    int Lines = 2;                        // lines shown at once, StageMinLines..StageMaxLines
    int Screen = 0;                       // 0: the lyric window's screen; n: the n-th screen (from 1)
    int OffsetMs = 0;                     // real ms, positive: the display later than the sound
    std::uint32_t SecondSung = 0xFFC800;  // a second voice's fill: red 0, green 200, blue 255
    bool Outline = true;                  // a thin dark edge keeps the letters readable on any colour
    bool PitchLane = true;                // the melody's notes above the lines, for songs that have one
    // The singer's microphone (a sound server source's name, chosen in the setup
    // dialog) whose pitch the lane traces; "" off.
    std::string Microphone;
    bool operator==(const TLyricStageSettings&) const = default;
};

// Lines and OffsetMs clamped to their ranges, a negative Screen made 0, colours cut
// to 24 bits, a Microphone holding a line break made "".
TLyricStageSettings Normalised(const TLyricStageSettings& Settings);

// OffsetMs moved by Steps steps of StageOffsetStepMs, kept inside the range.
int StepOffset(int OffsetMs, int Steps);

} // namespace vendrel
