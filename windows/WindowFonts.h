#pragma once
// The fonts the windows name, at character heights in pixels. "Arial" and
// "Courier New" come from their metric-compatible Liberation faces where the
// originals are missing; "MS Sans Serif" maps to the same sans face as Arial, so
// the fixed layouts keep their proportions.

#include <QFont>

namespace vendrel {

QFont ArialFont(int Pixels, bool Bold = false);
QFont SansSerifFont(int Pixels, bool Bold = false);   // "MS Sans Serif"
QFont CourierFont(int Pixels);                        // "Courier New"

} // namespace vendrel
