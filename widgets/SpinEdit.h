#pragma once
// TSpinEdit: an integer value with up and down buttons. Typing into it is disabled;
// the buttons (repeating while held) and the Up and Down keys change the value by 1.
// Equal limits mean no limit. Assistive technology sees a spin box with its value
// and limits (named by accessibleName()) and may set the value. Window thread only.
//
// The number uses the widget's font and its palette's Text colour on Color.

#include "widgets/Colors.h"
#include "widgets/WindowTimer.h"

#include <QRect>
#include <QWidget>
#include <functional>

namespace vendrel {

class TSpinEdit : public QWidget {
    Q_OBJECT

public:
    // 121 x 21 pixels, value 0, no limits, white.
    explicit TSpinEdit(QWidget* Parent = nullptr);

    // Limited to MinValue..MaxValue unless the two are equal (below the minimum
    // gives the minimum, else above the maximum the maximum). Same value: nothing.
    int Value() const { return FValue; }
    void SetValue(int Value);

    // A change of a limit limits the present value again.
    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value);

    vendrel::Color24 Color() const { return FColor; }  // fill of the number box
    void SetColor(vendrel::Color24 Value);

    // Events, called only when set.
    std::function<void()> OnChange;  // the value really changed, by the user or by code
    std::function<void()> OnClick;   // a left click into the number box (not the buttons)
    // Every key pressed while focused, before the spin looks at it; Key is a Qt::Key.
    std::function<void(int Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    int Limited(int Value) const;
    void Step(int Delta);
    QRect NumberBox() const;
    QRect UpButton() const;
    QRect DownButton() const;
    void RepeatTimerTimer();

    int FValue = 0;
    int FMinValue = 0;
    int FMaxValue = 0;
    vendrel::Color24 FColor = vendrel::ColorWhite;
    int FHeldStep = 0;          // +1 or -1 while a button is held, else 0
    bool FNumberPressed = false;  // a left press began in the number box
    vendrel::WindowTimer FRepeatTimer;
};

} // namespace vendrel
