/*
 * Puts one filter on the widget, to notice when its native window may have changed, and one on
 * that native window, to offer key presses to the handler.
 */
#include "windows/KeyPreview.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace vendrel {

KeyPreview::KeyPreview(QWidget* Window, THandler Handler)
    : QObject(Window), FWindow(Window), FHandler(std::move(Handler))
{
    Window->installEventFilter(this);
    Attach();
}

void KeyPreview::Attach()
{
    QWindow* Handle = FWindow->windowHandle();
    if (Handle == FHandle)
        return;
    // FHandle is a QPointer, so a native window already destroyed reads as null and is skipped.
    if (FHandle)
        FHandle->removeEventFilter(this);
    FHandle = Handle;
    if (FHandle)
        FHandle->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FWindow) {
        if (Event->type() == QEvent::Show || Event->type() == QEvent::WinIdChange)
            Attach();
        return false;
    }
    if (Watched == FHandle && Event->type() == QEvent::KeyPress && FHandler)
        return FHandler(static_cast<QKeyEvent*>(Event));
    return false;
}

} // namespace vendrel
