#pragma once
// The player window's colours, shared by its layout and its focus colouring.
// 24-bit values, red in the low byte.

#include "widgets/Colors.h"

namespace vendrel::MidiFormLook {

inline constexpr Color24 ButtonDown = 888816;      // orange 240,143,13
inline constexpr Color24 DisplayGreen = 27648;     // dark green 0,108,0
inline constexpr Color24 VolumeNormal = 12118270;  // 254,232,184
inline constexpr Color24 TransposerNormal = 13434828;  // 204,255,204
inline constexpr Color24 TempoNormal = 16771797;   // 213,234,255
inline constexpr Color24 FocusRed = 0x0000FF;      // 255,0,0
inline constexpr Color24 Digits = 0x000000;        // a value control's number
inline constexpr Color24 FocusDigits = 0xFFFFFF;   // its number while it has the focus
inline constexpr Color24 GradientStart = 9211020;  // grey 140,140,140
inline constexpr Color24 GradientEnd = 11842740;   // grey 180,180,180

} // namespace vendrel::MidiFormLook
