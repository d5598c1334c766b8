/*
 * Paints and runs a whole-number spin box: the number on the left, an up and a down button on the
 * right. Clicks, held buttons and arrow keys go through Step(), and Step(), the limit setters and
 * assistive technology all end in SetValue(), which limits the value, repaints and reports the
 * change. FHeldStep ties the mouse to the rest: it is the step the timer repeats, and it tells
 * paintEvent() which button to sink.
 */
#include "widgets/SpinEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <limits>

namespace vendrel {

namespace {

constexpr int ButtonWidth = 15;
constexpr int TextIndent = 3;       // pixels from the frame to the number
constexpr int FirstRepeatMs = 400;  // a held button waits this long before it repeats
constexpr int RepeatMs = 100;

void DrawArrow(QPainter& Painter, const QRect& Button, bool Up, const QColor& Color)
{
    // Dy points from the base to the tip: for an up arrow the base lies one row below the centre
    // and the tip two rows above.
    const QPoint C = Button.center();
    const int Dy = Up ? -1 : 1;
    const QPolygon Arrow({QPoint(C.x() - 3, C.y() - Dy), QPoint(C.x() + 3, C.y() - Dy),
                          QPoint(C.x(), C.y() + 2 * Dy)});
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Color);
    Painter.drawPolygon(Arrow);
}

void DrawButtonFace(QPainter& Painter, const QRect& R, bool Sunken, const QPalette& Palette)
{
    Painter.fillRect(R, Palette.color(QPalette::Button));
    const QColor TopLeft = Palette.color(Sunken ? QPalette::Dark : QPalette::Light);
    const QColor BottomRight = Palette.color(Sunken ? QPalette::Light : QPalette::Dark);
    Painter.fillRect(R.left(), R.top(), R.width(), 1, TopLeft);
    Painter.fillRect(R.left(), R.top(), 1, R.height(), TopLeft);
    Painter.fillRect(R.left(), R.bottom(), R.width(), 1, BottomRight);
    Painter.fillRect(R.right(), R.top(), 1, R.height(), BottomRight);
}

// What assistive technology sees of a spin: a spin box with its value and limits,
// which it can read and set.
class TSpinEditAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TSpinEditAccessible(TSpinEdit* Spin) : QAccessibleWidget(Spin, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType Type) override
    {
        // The cast picks the QAccessibleValueInterface part of the object before the pointer
        // becomes void*; with two bases, a plain this could point at the wrong one.
        if (Type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QString text(QAccessible::Text Kind) const override
    {
        if (Kind == QAccessible::Value)
            return QString::number(Spin()->Value());
        return QAccessibleWidget::text(Kind);
    }
    QVariant currentValue() const override { return Spin()->Value(); }
    // Goes through SetValue(), so limits and OnChange apply as for a click; a value that cannot be
    // converted counts as 0.
    void setCurrentValue(const QVariant& Value) override { Spin()->SetValue(Value.toInt()); }
    QVariant maximumValue() const override { return Spin()->MaxValue(); }
    QVariant minimumValue() const override { return Spin()->MinValue(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    TSpinEdit* Spin() const { return static_cast<TSpinEdit*>(widget()); }
};

QAccessibleInterface* SpinAccessible(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String(TSpinEdit::staticMetaObject.className()) && Object && Object->isWidgetType())
        return new TSpinEditAccessible(static_cast<TSpinEdit*>(Object));
    return nullptr;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* Parent) : QWidget(Parent), FRepeatTimer(this)
{
    static const bool Installed = (QAccessible::installFactory(SpinAccessible), true);
    (void)Installed;
    resize(121, 21);
    setFocusPolicy(Qt::StrongFocus);
    FRepeatTimer.OnTimer = [this](WindowTimer*) { RepeatTimerTimer(); };
}

int TSpinEdit::Limited(int Value) const
{
    // Equal limits mean no limits: with 0 and 0 a value of 500 stands, with 1 and 16 it becomes
    // 16.
    if (FMinValue == FMaxValue)
        return Value;
    if (Value < FMinValue)
        return FMinValue;
    if (Value > FMaxValue)
        return FMaxValue;
    return Value;
}

void TSpinEdit::SetValue(int Value)
{
    Value = Limited(Value);
    if (Value == FValue)
        return;
    // Stored before the listeners run, so they read the new value. An unchanged value has already
    // returned, which keeps a button held at a limit from calling OnChange again and again.
    FValue = Value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent Event(this, FValue);
        QAccessible::updateAccessibility(&Event);
    }
    if (OnChange)
        OnChange();
}

void TSpinEdit::SetMinValue(int Value)
{
    // The value is limited at once against both limits as they stand, so set both before the
    // value: with limits 0 and 0 and value 5, SetMinValue(1) gives 0, as 5 exceeds the maximum of
    // 0.
    FMinValue = Value;
    SetValue(FValue);
}

void TSpinEdit::SetMaxValue(int Value)
{
    FMaxValue = Value;
    SetValue(FValue);
}

void TSpinEdit::SetColor(Color24 Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    update();
}

void TSpinEdit::Step(int Delta)
{
    // Without limits the value stops at the ends of int instead of wrapping.
    const long long Next = static_cast<long long>(FValue) + Delta;
    if (Next < std::numeric_limits<int>::min() || Next > std::numeric_limits<int>::max())
        return;
    SetValue(static_cast<int>(Next));
}

QRect TSpinEdit::NumberBox() const
{
    return QRect(0, 0, width() - ButtonWidth, height());
}

QRect TSpinEdit::UpButton() const
{
    return QRect(width() - ButtonWidth, 0, ButtonWidth, height() / 2);
}

QRect TSpinEdit::DownButton() const
{
    // The lower button takes the odd row: at height 21 the upper gets 10 rows and the lower 11,
    // with no gap.
    const int Top = height() / 2;
    return QRect(width() - ButtonWidth, Top, ButtonWidth, height() - Top);
}

void TSpinEdit::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QRect Box = NumberBox();
    Painter.fillRect(Box, ToQColor(FColor));
    const QColor Frame = palette().color(QPalette::Dark);
    Painter.fillRect(Box.left(), Box.top(), Box.width(), 1, Frame);
    Painter.fillRect(Box.left(), Box.top(), 1, Box.height(), Frame);
    Painter.fillRect(Box.left(), Box.bottom(), Box.width(), 1, Frame);

    Painter.setFont(font());
    Painter.setPen(palette().color(QPalette::Text));
    Painter.drawText(Box.adjusted(TextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(FValue));

    const QColor ArrowColor = palette().color(QPalette::ButtonText);
    DrawButtonFace(Painter, UpButton(), FHeldStep > 0, palette());
    DrawButtonFace(Painter, DownButton(), FHeldStep < 0, palette());
    DrawArrow(Painter, UpButton(), true, ArrowColor);
    DrawArrow(Painter, DownButton(), false, ArrowColor);
}

void TSpinEdit::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint Pos = Event->position().toPoint();
    if (UpButton().contains(Pos) || DownButton().contains(Pos)) {
        FHeldStep = UpButton().contains(Pos) ? 1 : -1;
        FRepeatTimer.SetInterval(FirstRepeatMs);
        FRepeatTimer.SetEnabled(true);
        update();
        // Last, because OnChange can run inside it and then finds the repeat and the sunken look
        // already set up.
        Step(FHeldStep);
    } else {
        FNumberPressed = true;
    }
}

void TSpinEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    // Ends the repeat wherever the pointer is by now; a zero FHeldStep also draws both buttons
    // raised again.
    if (FHeldStep != 0) {
        FHeldStep = 0;
        FRepeatTimer.SetEnabled(false);
        update();
    }
    // Both ends of the click must lie in the number box: a press on a button released here does
    // not count.
    const bool Clicked = FNumberPressed && NumberBox().contains(Event->position().toPoint());
    FNumberPressed = false;
    if (Clicked && OnClick)
        OnClick();
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event)
{
    // Told of each key first, without a say in whether the arrows step. A held arrow key keeps
    // stepping with the keyboard's auto-repeat, which is not filtered out.
    if (OnKeyDown)
        OnKeyDown(Event->key(), Event->modifiers());
    switch (Event->key()) {
    case Qt::Key_Up: Step(1); break;
    case Qt::Key_Down: Step(-1); break;
    default: Event->ignore(); break;  // typing is disabled; others go on to the window
    }
}

void TSpinEdit::RepeatTimerTimer()
{
    // Shortens the first wait: a held button steps at the press, after about 400 ms, and then
    // about every 100 ms.
    FRepeatTimer.SetInterval(RepeatMs);
    Step(FHeldStep);
}

} // namespace vendrel
