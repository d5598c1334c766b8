/*
 * Takes the player's keys out of a window's key events and hands them to one dispatch function.
 * ForwardPlayerKeys puts a KeyPreview on the window; its callback asks IsPlayerKey, the modifiers,
 * OwnKey and TypingIn in turn, then either lets the key pass or queues the dispatch on Receiver.
 */
#include "windows/PlayerKeys.h"

#include "windows/KeyPreview.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QTextEdit>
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

namespace {

bool IsEditingKey(int Key)
{
    // Page Up, Page Down and F2 to F12 are not here, so they reach the player even from a text
    // box.
    return Key == Qt::Key_Space || Key == Qt::Key_Home || Key == Qt::Key_End || Key == Qt::Key_Delete ||
           Key == Qt::Key_Backspace;
}

// A text box being typed in, within Window.
bool TypingIn(const QWidget* Window)
{
    const QWidget* Focused = Window->focusWidget();
    if (!Focused)
        return false;
    // A read-only box edits nothing, so its keys still go to the player.
    if (const auto* Line = qobject_cast<const QLineEdit*>(Focused))
        return !Line->isReadOnly();
    if (const auto* Text = qobject_cast<const QTextEdit*>(Focused))
        return !Text->isReadOnly();
    return false;
}

} // namespace

void ForwardPlayerKeys(QWidget* Window, QObject* Receiver, TPlayerKeyDispatch Dispatch,
                       std::function<bool(int Key)> OwnKey)
{
    new KeyPreview(Window, [Window, Receiver, Dispatch = std::move(Dispatch), OwnKey = std::move(OwnKey)](QKeyEvent* Event) {
        const int Key = Event->key();
        // Ctrl, Alt and Meta chords are the window system's and the controls' own,
        // and a text box keeps the keys that edit its text.
        const Qt::KeyboardModifiers Chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (!IsPlayerKey(Key) || (Event->modifiers() & Chord) || (OwnKey && OwnKey(Key)) ||
            (IsEditingKey(Key) && TypingIn(Window)))
            return false;
        if (Dispatch)
            QMetaObject::invokeMethod(
                Receiver, [Dispatch, Key, Modifiers = Event->modifiers()] { Dispatch(Key, Modifiers); },
                Qt::QueuedConnection);
        // Without a Dispatch the key is still taken, so the focused control does not see it.
        return true;
    });
}

} // namespace vendrel
