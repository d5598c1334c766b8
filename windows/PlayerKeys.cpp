#include "windows/PlayerKeys.h"

#include "windows/KeyPreview.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

namespace vendrel {

bool IsPlayerKey(int Key)
{
    if (Key >= Qt::Key_F2 && Key <= Qt::Key_F12)
        return true;
    switch (Key) {
    case Qt::Key_Space:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return true;
    default:
        return false;
    }
}

void ForwardPlayerKeys(QWidget* Window, QObject* Receiver, TPlayerKeyDispatch Dispatch,
                       std::function<bool(int Key)> OwnKey)
{
    new KeyPreview(Window, [Receiver, Dispatch = std::move(Dispatch), OwnKey = std::move(OwnKey)](QKeyEvent* Event) {
        const int Key = Event->key();
        // Ctrl, Alt and Meta chords are the window system's and the controls' own.
        const Qt::KeyboardModifiers Chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (!IsPlayerKey(Key) || (Event->modifiers() & Chord) || (OwnKey && OwnKey(Key)))
            return false;
        if (Dispatch)
            QMetaObject::invokeMethod(
                Receiver, [Dispatch, Key, Modifiers = Event->modifiers()] { Dispatch(Key, Modifiers); },
                Qt::QueuedConnection);
        return true;
    });
}

} // namespace vendrel
