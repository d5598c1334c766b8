#pragma once
// Keeps the player's windows on a screen: a place kept in the settings from a
// monitor that is no longer there (or a screen that got smaller) would otherwise
// open a window where no one can see it or reach it.
//
//   QRect Place = vendrel::OntoNearestScreen(Frame, ScreenAreas);   // pure
//   vendrel::KeepOnScreenWhenShown(Window);   // at each of its showings
//
// Window thread only.

#include <QList>
#include <QRect>

class QWidget;

namespace vendrel {

// Frame when enough of it lies on one of Screens to be seen and dragged (a piece
// at least 40 x 20 pixels, or the whole frame when it is smaller); otherwise Frame
// moved, not resized, onto the screen nearest to it, as far inside as it fits (its
// top-left corner on the screen when it is larger). Frame unchanged without screens.
QRect OntoNearestScreen(const QRect& Frame, const QList<QRect>& Screens);

// OntoNearestScreen, and then the frame's top edge (its title bar) no higher than
// the top of the screen under it (or nearest to it), so the window can be taken and
// moved by its title bar; moved down, never resized.
QRect TitleBarOnScreen(const QRect& Frame, const QList<QRect>& Screens);

// Where a window of Size that hangs below Anchor (another window's frame) goes, its
// left edge at Left: right below Anchor when it fits above Screen's bottom, else
// right above Anchor when it fits below Screen's top (a strip at the bottom of the
// screen would otherwise push it over the strip it belongs to), else below.
QPoint BelowOrAbove(const QRect& Anchor, const QSize& Size, int Left, const QRect& Screen);

// BelowOrAbove on the available area of the system's screen that holds the middle
// of Anchor (the nearest one when none does).
QPoint BelowOrAboveOnScreen(const QRect& Anchor, const QSize& Size, int Left);

// Window's size with its window-manager frame: the real one once it has been shown,
// else its size plus a title bar's height when it is a decorated window.
QSize FrameSize(const QWidget* Window);

// Once the window system has drawn the frame of Window, just shown for the first
// time, moves Window up or down so that its frame, not its inner area, stands right
// below or above Anchor's frame (before a first showing no frame is known, and a
// place given is taken for the inner area's, which hangs the title bar over Anchor).
void SettleFrameBelowOrAbove(QWidget* Window, const QWidget* Anchor);

// Moves Window (a top-level widget) by OntoNearestScreen over the available areas
// of the system's screens.
void KeepOnScreen(QWidget* Window);

// After each showing of Window, moves it back onto a screen when it is off every
// one (a filter on that window alone, so other windows' events pay nothing).
// Watching a window again does nothing; the watch ends with the window.
void KeepOnScreenWhenShown(QWidget* Window);

} // namespace vendrel
