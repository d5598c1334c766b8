#pragma once
// What assistive technology sees of a display that paints its value itself (the
// position and time displays, a channel's activity light): a read-only text, named by its accessibleName(),
// whose value is the text ValueOf gives, asked for only when a reader asks.
//
//   RegisterReadout(TTimeDisplay::staticMetaObject.className(), [](const QWidget* W) { return ...; });
//
// ClassName is the meta-object's name, namespace included (what Qt hands the
// accessibility factories). Window thread only; registering a class again replaces
// its function.

#include <QString>

class QWidget;

namespace vendrel {

using TReadoutValue = QString (*)(const QWidget* Display);

void RegisterReadout(const char* ClassName, TReadoutValue ValueOf);

} // namespace vendrel
