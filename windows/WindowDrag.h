#pragma once
// Dragging a borderless window by its background, with any mouse button. For the
// left button the window system's own move is asked for (as a drag on a title bar
// would start it) once the mouse has moved past the drag distance with the button
// held; for the other buttons, and where the system offers no move, the window
// follows the mouse over Source until that button is released. The system's move is
// never used for the right or middle button: it takes the left button as held and
// would leave the window stuck to the pointer until a left click. Nor is it asked
// for at the press: a click released before the system starts its move would leave
// the window stuck the same way.
// Window thread only.

#include <Qt>
#include <QPoint>

#include <functional>

class QWidget;

namespace vendrel {

// Call from the mouse press of Button on Source (a child of Window, or Window
// itself) at GlobalPos, the press's screen position. Null widgets do nothing.
void BeginWindowDrag(QWidget* Window, QWidget* Source, QPoint GlobalPos, Qt::MouseButton Button = Qt::LeftButton);

// Whether Source has a drag of our own in progress (tests).
bool WindowDragActive(const QWidget* Source);

// Stands in for the window system's move while set (tests): gets the window and
// answers whether the system took the move over. Returns the previous hook.
using TSystemMoveHook = std::function<bool(QWidget* Window)>;
TSystemMoveHook SetSystemMoveHook(TSystemMoveHook Hook);

} // namespace vendrel
