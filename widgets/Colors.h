#pragma once
// Colours as the windows and the settings file hold them: 24-bit values with red
// in the low byte, green in the middle byte and blue in the high byte (9211020 is
// grey 140,140,140). Controls keep them this way and convert only to paint.

#include <QColor>
#include <cstdint>

namespace vendrel {

using Color24 = std::uint32_t;

inline constexpr Color24 ColorBlack = 0x000000;
inline constexpr Color24 ColorWhite = 0xFFFFFF;
inline constexpr Color24 ColorSilver = 0xC0C0C0;
inline constexpr Color24 ColorGray = 0x808080;

// Bits above the low 24 are ignored.
inline QColor ToQColor(Color24 C)
{
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// Alpha is dropped.
inline Color24 ToColor24(const QColor& C)
{
    return Color24(C.red()) | (Color24(C.green()) << 8) | (Color24(C.blue()) << 16);
}

} // namespace vendrel
