#pragma once
// "POSITIONCURSOR", the pointer the position display shows over its boxes: a
// 32 x 32 two-colour cursor, a small upward arrow whose tip (8, 0) is the hot spot,
// above a miniature of the three-box display, black outlines filled white.

#include <QCursor>

namespace vendrel {

// Needs a running QGuiApplication.
QCursor MakePositionCursor();

} // namespace vendrel
