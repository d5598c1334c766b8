#pragma once
// The bevel frame of the position and time displays, drawn pixel for pixel as two
// one-pixel polylines, and the frame width the displays leave for it.

#include "widgets/ControlStyles.h"

#include <QColor>

class QPainter;

namespace vendrel {

// 2 with an inner bevel (any value but None), else 1 with an outer one, else 0.
int BevelWidth(BevelCut Inner, BevelCut Outer);

// The frame at left X, top Y, width W, height H (the frame covers X..X+W, Y..Y+H).
// Lowered: top and left in Shadow, bottom and right in Highlight; Raised swaps
// them; None and Space draw nothing.
void DrawBevelFrame(QPainter& Painter, int X, int Y, int W, int H, BevelCut Style,
                    const QColor& Shadow, const QColor& Highlight);

} // namespace vendrel
