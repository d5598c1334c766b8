#pragma once
// TActivityLight: a small round lamp that shows whether something is going on, such
// as a channel that has just started a note. It only paints the state it is given;
// whoever owns it decides when it goes on and off. Mouse presses pass through to
// what lies below. Window thread only.
//
//   auto* Light = new TActivityLight(Parent);
//   Light->setGeometry(10, 70, 9, 9);
//   Light->SetLit(true);    // repaints only when the state changes

#include "widgets/Colors.h"

#include <QWidget>

namespace vendrel {

class TActivityLight : public QWidget {
    Q_OBJECT

public:
    // 9 x 9 pixels, off, green when lit, dark grey when off.
    explicit TActivityLight(QWidget* Parent = nullptr);

    bool Lit() const { return FLit; }
    void SetLit(bool Value);
    vendrel::Color24 LitColor() const { return FLitColor; }
    void SetLitColor(vendrel::Color24 Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FLit = false;
    vendrel::Color24 FLitColor = 0x40FF40;    // bright green (red in the low byte)
    vendrel::Color24 FOffColor = 0x404040;
};

} // namespace vendrel
