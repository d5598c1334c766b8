#pragma once
// The player's keys in every one of its windows: Space, F2-F12, Page Up/Down, Home,
// End, Del and Backspace act on the player whichever of its windows has the keys,
// so clicking the lyric window to move it, or ticking a channel in the mute window,
// takes nothing away from the singer. One dispatch, the strip's, answers them all.
//
//   vendrel::ForwardPlayerKeys(LyricWindow, Strip, [Strip](int K, Qt::KeyboardModifiers M) {
//       Strip->PlayerKeyDown(K, M);
//   });
//   vendrel::ForwardPlayerKeys(QueueWindow, Strip, Dispatch, [](int K) { return K == Qt::Key_Delete; });
//
// The keys are taken before the focused control sees them (a key preview on the
// window), so a focused list or button never acts on them as well. A window's own
// use of one of these keys (the queue's Del removes a song) is named by OwnKey and
// left to the window; a text box being typed in keeps the keys that edit text
// (Space, Home, End, Del, Backspace). Dispatch runs from Receiver's event queue right after the
// key's delivery, never inside it: a key may replace the very window it was
// pressed in (Page Down opens the next song with a lyric window of its own).
// Window thread only.

#include <Qt>

#include <functional>

class QObject;
class QWidget;

namespace vendrel {

// Whether Key is one of the player's keys that every window passes on.
bool IsPlayerKey(int Key);

using TPlayerKeyDispatch = std::function<void(int Key, Qt::KeyboardModifiers Modifiers)>;

// Window's player keys go to Dispatch on Receiver's thread (nothing when Receiver
// is gone by then), except those OwnKey claims; the watch ends with the window.
void ForwardPlayerKeys(QWidget* Window, QObject* Receiver, TPlayerKeyDispatch Dispatch,
                       std::function<bool(int Key)> OwnKey = {});

} // namespace vendrel
