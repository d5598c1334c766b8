#pragma once
// Dragging a borderless window by its background. The window system's own move
// is asked for first (as a press on a title bar would start it); where it offers
// none, the window follows the mouse over Source until the button is released.
// Window thread only.

#include <QPoint>

class QWidget;

namespace vendrel {

// Call from the mouse press on Source (a child of Window, or Window itself) at
// GlobalPos, the press's screen position. Any mouse button drags.
void BeginWindowDrag(QWidget* Window, QWidget* Source, QPoint GlobalPos);

} // namespace vendrel
