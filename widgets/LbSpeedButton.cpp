/*
 * Handles the mouse, keyboard, painting and accessibility of a button that either springs back or
 * latches within a group. Mouse release, key press and the accessible press action meet in
 * Click(), which settles the down state through SetDown() and then calls OnClick. SetDown() is
 * where the down state changes, lifts siblings and is announced, while a press in progress is kept
 * apart in FPressed and FHeld. paintEvent() draws the button sunken when either FDown or FHeld is
 * set.
 */
#include "widgets/LbSpeedButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vendrel {

namespace {

constexpr int CaptionMargin = 2;  // pixels between the caption and the edges
constexpr Color24 FaceColor = ColorSilver;
constexpr Color24 ShadowColor = ColorGray;

// What assistive technology sees of a button: a push button, a toggle button when
// it latches, with the press action.
class TLbSpeedButtonAccessible final : public QAccessibleWidget {
public:
    explicit TLbSpeedButtonAccessible(TLbSpeedButton* Button) : QAccessibleWidget(Button, QAccessible::Button) {}

    QString text(QAccessible::Text Kind) const override
    {
        QString Text = QAccessibleWidget::text(Kind);
        if (Kind == QAccessible::Name && Text.isEmpty())
            Text = Button()->Caption();
        return Text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State State = QAccessibleWidget::state();
        // SetDown() announces the same flag that is chosen here, checked for a latching button and
        // pressed for a momentary one, so the two must change together.
        if (Button()->GroupIndex() != 0) {
            State.checkable = true;
            State.checked = Button()->Down();
        } else {
            State.pressed = Button()->Down();
        }
        return State;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& Action) override
    {
        if (Action == pressAction())
            Button()->Click();
    }

private:
    TLbSpeedButton* Button() const { return static_cast<TLbSpeedButton*>(widget()); }
};

QAccessibleInterface* ButtonAccessible(const QString& ClassName, QObject* Object)
{
    // Null leaves the object to Qt's other factories. The name test is what makes the downcast
    // below valid.
    if (ClassName == QLatin1String(TLbSpeedButton::staticMetaObject.className()) && Object && Object->isWidgetType())
        return new TLbSpeedButtonAccessible(static_cast<TLbSpeedButton*>(Object));
    return nullptr;
}

} // namespace

TLbSpeedButton::TLbSpeedButton(QWidget* Parent) : QWidget(Parent)
{
    static const bool Installed = (QAccessible::installFactory(ButtonAccessible), true);
    (void)Installed;
    resize(32, 30);
    setFocusPolicy(Qt::NoFocus);
}

void TLbSpeedButton::SetTabStop(bool Value)
{
    setFocusPolicy(Value ? Qt::TabFocus : Qt::NoFocus);
}

void TLbSpeedButton::Click()
{
    // A momentary button ends up, even if code had set it down. A latching one that is down with
    // all-up not allowed matches no branch: it stays down, yet OnClick still runs.
    if (FGroupIndex == 0)
        SetDown(false);
    else if (!FDown)
        SetDown(true);
    else if (FAllowAllUp)
        SetDown(false);
    if (OnClick)
        OnClick();
}

void TLbSpeedButton::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    // Keypad Enter arrives with KeypadModifier, so that one is masked out; Ctrl+Space and the like
    // still go to the base class. Skipping auto-repeat makes a held key click once.
    if ((Key == Qt::Key_Space || Key == Qt::Key_Return || Key == Qt::Key_Enter) &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !Event->isAutoRepeat()) {
        Click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TLbSpeedButton::focusInEvent(QFocusEvent* Event)
{
    QWidget::focusInEvent(Event);
    update();
}

void TLbSpeedButton::focusOutEvent(QFocusEvent* Event)
{
    QWidget::focusOutEvent(Event);
    update();
}

void TLbSpeedButton::SetGroupIndex(int Value)
{
    FGroupIndex = Value;
}

void TLbSpeedButton::SetAllowAllUp(bool Value)
{
    FAllowAllUp = Value;
}

void TLbSpeedButton::SetDown(bool Value)
{
    if (Value == FDown)
        return;
    // Stored before anyone is told, so that listeners and the siblings' callbacks read the new
    // state.
    FDown = Value;
    if (QAccessible::isActive()) {
        QAccessible::State Changed;
        Changed.checked = FGroupIndex != 0;
        Changed.pressed = FGroupIndex == 0;
        QAccessibleStateChangeEvent Event(this, Changed);
        QAccessible::updateAccessibility(&Event);
    }
    if (FDown && FGroupIndex != 0 && parentWidget()) {
        const auto Siblings =
            parentWidget()->findChildren<TLbSpeedButton*>(Qt::FindDirectChildrenOnly);
        // The recursion ends after one level, since a button going up lifts nobody, and siblings
        // already up return at once. Lifted siblings report through OnDownChanged before this
        // button does.
        for (TLbSpeedButton* Other : Siblings)
            if (Other != this && Other->FGroupIndex == FGroupIndex)
                Other->SetDown(false);
    }
    update();
    if (OnDownChanged)
        OnDownChanged(FDown);
}

void TLbSpeedButton::SetDownColor(Color24 Value)
{
    if (Value == FDownColor)
        return;
    FDownColor = Value;
    update();
}

void TLbSpeedButton::SetCaption(const QString& Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    update();
}

void TLbSpeedButton::SetGlyph(const QPixmap& Value)
{
    FGlyph = Value;
    update();
}

void TLbSpeedButton::SetHeld(bool Value)
{
    if (Value == FHeld)
        return;
    FHeld = Value;
    update();
}

void TLbSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const bool Sunken = FDown || FHeld;
    Painter.fillRect(rect(), ToQColor(Sunken ? FDownColor : FaceColor));

    // One-pixel frame: light top-left and shadow bottom-right when up, swapped when down.
    const QColor Light = ToQColor(ColorWhite);
    const QColor Shadow = ToQColor(ShadowColor);
    const int Right = width() - 1;
    const int Bottom = height() - 1;
    Painter.fillRect(0, 0, width(), 1, Sunken ? Shadow : Light);
    Painter.fillRect(0, 0, 1, height(), Sunken ? Shadow : Light);
    Painter.fillRect(0, Bottom, width(), 1, Sunken ? Light : Shadow);
    Painter.fillRect(Right, 0, 1, height(), Sunken ? Light : Shadow);

    const int Offset = Sunken ? 1 : 0;  // the contents move with the press
    // Adding Offset on all four sides shifts the area without shrinking it: at 32 x 30 it spans
    // (2, 2) to (29, 27) when up and (3, 3) to (30, 28) when sunken.
    const QRect Inside = rect().adjusted(CaptionMargin + Offset, CaptionMargin + Offset,
                                         -CaptionMargin + Offset, -CaptionMargin + Offset);
    QRect CaptionArea = Inside;
    if (!FGlyph.isNull()) {
        const QSize Size = FGlyph.deviceIndependentSize().toSize();
        const int GlyphTop = FCaption.isEmpty() ? Inside.top() + (Inside.height() - Size.height()) / 2
                                                : Inside.top();
        Painter.drawPixmap(Inside.left() + (Inside.width() - Size.width()) / 2, GlyphTop, FGlyph);
        CaptionArea.setTop(GlyphTop + Size.height());
    }
    if (!FCaption.isEmpty()) {
        Painter.setFont(font());
        Painter.setPen(palette().color(QPalette::ButtonText));
        Painter.drawText(CaptionArea, Qt::AlignCenter | Qt::TextWordWrap, FCaption);
    }
    if (hasFocus()) {
        // The keyboard's place: a dotted frame inside the bevel.
        Painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // drawRect() covers one pixel more than the rectangle's width and height, hence -3 on the
        // far sides for a gap of two pixels all round.
        Painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void TLbSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    FPressed = true;
    SetHeld(true);
}

void TLbSpeedButton::mouseMoveEvent(QMouseEvent* Event)
{
    // Dragging off raises a button that is not down, and dragging back sinks it again, while the
    // press goes on; at 32 pixels wide, x = 31 is inside and x = 32 outside.
    if (FPressed)
        SetHeld(rect().contains(Event->position().toPoint()));
}

void TLbSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !FPressed)
        return;
    FPressed = false;
    const bool Clicked = rect().contains(Event->position().toPoint());
    // The press is over before Click() runs, so OnClick finds the button no longer held.
    SetHeld(false);
    if (Clicked)
        Click();
}

} // namespace vendrel
