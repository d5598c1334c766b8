#include "app/WindowDrag.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vendrel {

namespace {

constexpr const char* FollowerName = "vendrel-window-drag";

// Moves the window with the mouse while the press of Button that began on Source
// lasts. Qt keeps delivering the mouse to Source until the release, so no grab is
// needed; the follower ends on the release of its button (or of all buttons).
class MouseFollower final : public QObject {
public:
    MouseFollower(QWidget* Window, QWidget* Source, QPoint GlobalPos, Qt::MouseButton Button)
        : QObject(Source), FWindow(Window), FButton(Button), FStartMouse(GlobalPos), FStartWindow(Window->pos())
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
            if (FWindow)
                FWindow->move(FStartWindow + Mouse->globalPosition().toPoint() - FStartMouse);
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
    QPoint FStartMouse;
    QPoint FStartWindow;
};

} // namespace

void BeginWindowDrag(QWidget* Window, QWidget* Source, QPoint GlobalPos, Qt::MouseButton Button)
{
    if (!Window || !Source)
        return;
    if (Button == Qt::LeftButton)
        if (QWindow* Handle = Window->windowHandle(); Handle && Handle->startSystemMove())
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

} // namespace vendrel
