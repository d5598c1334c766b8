#include "app/WindowDrag.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vendrel {

namespace {

// Moves the window with the mouse while the press that began on Source lasts.
// Qt keeps delivering the mouse to Source until the release, so no grab is needed.
class MouseFollower final : public QObject {
public:
    MouseFollower(QWidget* Window, QWidget* Source, QPoint GlobalPos)
        : QObject(Source), FWindow(Window), FStartMouse(GlobalPos), FStartWindow(Window->pos())
    {
        Source->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseMove:
            if (FWindow)
                FWindow->move(FStartWindow + static_cast<QMouseEvent*>(Event)->globalPosition().toPoint() -
                              FStartMouse);
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(Event)->buttons() == Qt::NoButton)
                deleteLater();
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> FWindow;
    QPoint FStartMouse;
    QPoint FStartWindow;
};

} // namespace

void BeginWindowDrag(QWidget* Window, QWidget* Source, QPoint GlobalPos)
{
    if (!Window || !Source)
        return;
    if (QWindow* Handle = Window->windowHandle(); Handle && Handle->startSystemMove())
        return;
    new MouseFollower(Window, Source, GlobalPos);
}

} // namespace vendrel
