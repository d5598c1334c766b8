#include "windows/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace vendrel {

namespace {

constexpr const char* FollowerName = "vendrel-window-drag";

TSystemMoveHook& SystemMoveHook()
{
    static TSystemMoveHook Hook;
    return Hook;
}

bool StartSystemMove(QWidget* Window)
{
    if (SystemMoveHook())
        return SystemMoveHook()(Window);
    QWindow* Handle = Window->windowHandle();
    return Handle && Handle->startSystemMove();
}

// Moves the window with the mouse while the press of Button that began on Source
// lasts. Qt keeps delivering the mouse to Source until the release, so no grab is
// needed; the follower ends on the release of its button (or of all buttons).
//
// For the left button the window system's move is asked for, but only once the
// mouse has moved with the button still held: asked at the press, a quick click
// (or a press the window thread reaches late) has been released before the system
// starts its move, which then keeps the window stuck to the pointer until the next
// click. Where the system offers no move, the window follows the mouse itself.
class MouseFollower final : public QObject {
public:
    MouseFollower(QWidget* Window, QWidget* Source, QPoint GlobalPos, Qt::MouseButton Button)
        : QObject(Source), FWindow(Window), FButton(Button), FSystemMove(Button == Qt::LeftButton),
          FStartMouse(GlobalPos), FStartWindow(Window->pos())
    {
        setObjectName(QLatin1String(FollowerName));
        Source->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseMove: {
            auto* Mouse = static_cast<QMouseEvent*>(Event);
            // The release went elsewhere (another window took the mouse): stop here.
            if (!(Mouse->buttons() & FButton)) {
                Finish();
                return false;
            }
            const QPoint Offset = Mouse->globalPosition().toPoint() - FStartMouse;
            if (FSystemMove) {
                if (Offset.manhattanLength() < QApplication::startDragDistance())
                    return true;
                FSystemMove = false;
                // The way so far first, so the window does not lag behind the pointer.
                if (FWindow)
                    FWindow->move(FStartWindow + Offset);
                if (FWindow && StartSystemMove(FWindow)) {
                    // The window system moves it from here on and takes the release.
                    Finish();
                    return true;
                }
            }
            if (FWindow)
                FWindow->move(FStartWindow + Offset);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* Mouse = static_cast<QMouseEvent*>(Event);
            if (Mouse->button() == FButton || Mouse->buttons() == Qt::NoButton)
                Finish();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Ends the drag at once; the object itself goes at the next turn of the loop.
    void Finish()
    {
        setObjectName(QString());
        parent()->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> FWindow;
    Qt::MouseButton FButton;
    bool FSystemMove;   // the system's move is still to be asked for
    QPoint FStartMouse;
    QPoint FStartWindow;
};

} // namespace

void BeginWindowDrag(QWidget* Window, QWidget* Source, QPoint GlobalPos, Qt::MouseButton Button)
{
    if (!Window || !Source)
        return;
    // One drag at a time: a second button pressed during a drag starts none.
    if (WindowDragActive(Source))
        return;
    new MouseFollower(Window, Source, GlobalPos, Button == Qt::NoButton ? Qt::LeftButton : Button);
}

bool WindowDragActive(const QWidget* Source)
{
    if (!Source)
        return false;
    for (const QObject* Child : Source->children())
        if (Child->objectName() == QLatin1String(FollowerName))
            return true;
    return false;
}

TSystemMoveHook SetSystemMoveHook(TSystemMoveHook Hook)
{
    return std::exchange(SystemMoveHook(), std::move(Hook));
}

} // namespace vendrel
