#pragma once
// The pictures on the player's buttons: plain transport symbols drawn in code, so
// they stay sharp at any scale and need no image files. Needs a QGuiApplication.

#include <QPixmap>

namespace vendrel {

enum class TGlyph { Load, Cycle, Back, Stop, Pause, Start, Lyric, Mute, Close };

// The symbol, 20 x 18 logical pixels on a transparent ground, for the screen's
// pixel ratio.
QPixmap MakeGlyph(TGlyph Kind);

} // namespace vendrel
