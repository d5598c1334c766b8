#pragma once
// TLbSpeedButton: a picture button that a click never gives the focus. With group
// index 0 it is momentary: down while the left button holds it, up after the click.
// With another group index it latches: a click toggles it, and of the buttons with
// the same parent and group index at most one is down (a click on the down one
// lifts it only when all-up is allowed). The face is silver with a grey shadow.
//
// For the keyboard and screen readers: a tab stop (SetTabStop) takes the focus by
// Tab, shows it with a dotted frame and clicks on Space, Enter and Return. Assistive
// technology sees a push button (a toggle button when it latches) named by its
// accessibleName() (else its caption), described by its accessibleDescription(),
// whose press action clicks it.
//
//   Button->setAccessibleName("Start");
//   Button->setAccessibleDescription("Play the song (Space)");
//   Button->SetTabStop(true);
//
// Window thread only.

#include "widgets/Colors.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

namespace vendrel {

class TLbSpeedButton : public QWidget {
    Q_OBJECT

public:
    // 32 x 30 pixels, group 0, up, silver, down colour silver.
    explicit TLbSpeedButton(QWidget* Parent = nullptr);

    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);

    // Also settable by code for any group (a momentary button's down state is
    // memory for the windows' keys); going down lifts the others of the group.
    // Does not click.
    bool Down() const { return FDown; }
    void SetDown(bool Value);

    // Look. Each setter repaints, and does nothing when the value is unchanged.
    vendrel::Color24 DownColor() const { return FDownColor; }  // face while down or held
    void SetDownColor(vendrel::Color24 Value);
    QString Caption() const { return FCaption; }  // word-wrapped in the widget's font
    void SetCaption(const QString& Value);
    QPixmap Glyph() const { return FGlyph; }      // centred, above the caption
    void SetGlyph(const QPixmap& Value);

    // What a left click does: the down state settled as above, then OnClick.
    void Click();
    // Whether Tab reaches it (a click still never gives it the focus). Default false.
    void SetTabStop(bool Value);

    // A left click released over the button, after its down state is settled.
    std::function<void()> OnClick;
    // After the down state changed, however it changed (a click, SetDown, a group sibling).
    std::function<void(bool Down)> OnDownChanged;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void SetHeld(bool Value);

    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FDown = false;
    bool FHeld = false;     // the left button holds it with the pointer over it
    bool FPressed = false;  // a left press began on it and has not been released
    vendrel::Color24 FDownColor = vendrel::ColorSilver;
    QString FCaption;
    QPixmap FGlyph;
};

} // namespace vendrel
