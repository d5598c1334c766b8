#pragma once
// The transparent white labels that lie on the windows' gradient backgrounds.
// A press on one goes to the background below, so the window drags from its
// labels too.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vendrel {

// A label at Left, Top, sized to its text (or Width wide, word-wrapped, when
// Width > 0).
QLabel* MakeLabel(QWidget* Parent, const QString& Text, int Left, int Top, const QFont& Font, int Width = 0);

} // namespace vendrel
