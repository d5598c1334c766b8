#pragma once
// Dragging a borderless window by its background, with any mouse button. For the
// left button the window system's own move is asked for (as a press on a title bar
// would start it); for the other buttons, and where the system offers no move, the
// window follows the mouse over Source until that button is released. The system's
// move is never used for the right or middle button: it takes the left button as
// held and would leave the window stuck to the pointer until a left click.
// Window thread only.

#include <Qt>
#include <QPoint>

class QWidget;

namespace vendrel {

// Call from the mouse press of Button on Source (a child of Window, or Window
// itself) at GlobalPos, the press's screen position. Null widgets do nothing.
void BeginWindowDrag(QWidget* Window, QWidget* Source, QPoint GlobalPos, Qt::MouseButton Button = Qt::LeftButton);

// Whether Source has a drag of our own in progress (tests).
bool WindowDragActive(const QWidget* Source);

} // namespace vendrel
