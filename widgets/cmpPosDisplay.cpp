/*
 * Draws three numbers in framed boxes and turns presses on them into callbacks that repeat faster
 * while the button is held. Painting computes the box rectangles, and the rest relies on them:
 * SetPosition redraws just the boxes whose numbers changed, and PointerAt finds the box under the
 * mouse, so before the first paint no box can be hit. Press, move and leave events all pass
 * through PointerAt, which keeps the current box and the cursor and stops the repeat off the
 * boxes. A press stores its button and modifiers, which the timer's ticks then report again.
 */
#include "widgets/cmpPosDisplay.h"

#include "widgets/BevelFrame.h"
#include "widgets/FramePacer.h"
#include "widgets/PositionCursor.h"
#include "widgets/ReadoutAccessible.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace vendrel {

namespace {

constexpr int FirstRepeatMs = 300;
constexpr int RepeatStepMs = 100;
constexpr int FastestRepeatMs = 50;

} // namespace

// The repeat timer is both a child and a member: as a member it is destroyed before the QWidget
// base, so the base doesn't try to delete it.
TPosDisplay::TPosDisplay(QWidget* Parent)
    : QWidget(Parent), FPositionCursor(MakePositionCursor()), FRepeatTimer(this)
{
    // Read aloud as bar, beat and tick.
    RegisterReadout(staticMetaObject.className(), [](const QWidget* W) {
        const auto* D = static_cast<const TPosDisplay*>(W);
        return QStringLiteral("bar %1, beat %2, tick %3").arg(D->Bar()).arg(D->Beat()).arg(D->Tick());
    });
    resize(100, 20);
    // Read from the palette once, so a later palette change leaves the gaps as they are; the bevel
    // and text colours are read anew on each paint.
    FColor = ToColor24(palette().color(QPalette::Window));
    setMouseTracking(true);  // the cursor changes over the boxes without a button held
    // Each paint fills the whole control: nothing under it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FRepeatTimer.OnTimer = [this](WindowTimer* Sender) { RepeatTimerTimer(Sender); };
}

void TPosDisplay::SetPosition(int Bar, int Beat, int Tick)
{
    // Compared before the fields are overwritten, or every flag would be false.
    const bool Changed[3] = {Bar != FBar, Beat != FBeat, Tick != FTick};
    FBar = Bar;
    FBeat = Beat;
    FTick = Tick;
    // While playing mostly the tick changes: only the boxes whose numbers changed
    // are drawn again (once laid out), at most once per screen frame; nothing
    // changed redraws it all.
    if (FBoxes[0].isEmpty() || !(Changed[0] || Changed[1] || Changed[2])) {
        update();
        return;
    }
    for (int Box = 0; Box < 3; ++Box)
        if (Changed[Box])
            FramePacer::Shared().Update(this, FBoxes[std::size_t(Box)]);
}

void TPosDisplay::SetBar(int Value)
{
    // The check is needed here because SetPosition with nothing changed redraws the whole control.
    if (Value != FBar)
        SetPosition(Value, FBeat, FTick);
}

void TPosDisplay::SetBeat(int Value)
{
    if (Value != FBeat)
        SetPosition(FBar, Value, FTick);
}

void TPosDisplay::SetTick(int Value)
{
    if (Value != FTick)
        SetPosition(FBar, FBeat, Value);
}

void TPosDisplay::SetLook(auto& Field, auto Value)
{
    if (Field == Value)
        return;
    Field = Value;
    // The box rectangles stay as they were until the paint requested here lays them out again.
    update();
}

void TPosDisplay::SetSpacing(int Value) { SetLook(FSpacing, Value); }
void TPosDisplay::SetBevelInner(BevelCut Value) { SetLook(FBevelInner, Value); }
void TPosDisplay::SetBevelOuter(BevelCut Value) { SetLook(FBevelOuter, Value); }
void TPosDisplay::SetBorderStyle(BorderKind Value) { SetLook(FBorderStyle, Value); }
void TPosDisplay::SetAlignment(TextAlignment Value) { SetLook(FAlignment, Value); }
void TPosDisplay::SetBackgroundColor(Color24 Value) { SetLook(FBackgroundColor, Value); }
void TPosDisplay::SetColor(Color24 Value) { SetLook(FColor, Value); }

QRect TPosDisplay::BoxRect(int Box) const
{
    return Box >= 0 && Box < 3 ? FBoxes[Box] : QRect();
}

QString TPosDisplay::BoxText(int Box) const
{
    switch (Box) {
    case 0: return QString::number(FBar + 1);
    case 1: return QString::number(FBeat + 1);
    case 2: return QString::number(FTick);
    default: return QString();
    }
}

// W and H are one less than a box's outer size, so the interior adds the 1 back after taking off
// the bevel on both sides. At 100 x 20 with spacing 2 and bevel width 1, W is 31, the interior 30
// x 18, and the boxes start at x 1, 35 and 69.
void TPosDisplay::LayOutBoxes()
{
    const int B = BevelWidth(FBevelInner, FBevelOuter);
    const int W = (width() - 2 * FSpacing) / 3 - 1;
    const int H = height() - 1;
    FBoxWidth = W - 2 * B + 1;
    FBoxHeight = H - 2 * B + 1;
    int Left = B;
    for (QRect& Box : FBoxes) {
        Box = QRect(Left, B, FBoxWidth, FBoxHeight);
        Left += FBoxWidth + FSpacing + 2 * B;
    }
    FTextTop = (FBoxHeight - QFontMetrics(font()).height()) / 2 + B + 1;
}

void TPosDisplay::paintEvent(QPaintEvent* Event)
{
    QPainter Painter(this);
    LayOutBoxes();
    // This is the bounding rectangle of all pending damage: when bar and tick change together it
    // spans several boxes, no single box contains it, and the frames are drawn again too.
    const QRect Damaged = Event->rect();
    // Within the boxes alone (a changed number) the frames and gaps stay as drawn.
    bool InBoxes = false;
    for (const QRect& R : FBoxes)
        InBoxes = InBoxes || R.contains(Damaged);
    if (!InBoxes) {
        Painter.fillRect(rect(), ToQColor(FColor));
        const QColor Shadow = palette().color(QPalette::Dark);
        const QColor Highlight = palette().color(QPalette::Light);
        // Must match the sizes in LayOutBoxes, or the frames drift away from the boxes.
        const int W = (width() - 2 * FSpacing) / 3 - 1;
        const int H = height() - 1;
        for (int Box = 0; Box < 3; ++Box) {
            const int X = Box * (W + FSpacing + 1);
            DrawBevelFrame(Painter, X, 0, W, H, FBevelOuter, Shadow, Highlight);
            DrawBevelFrame(Painter, X + 1, 1, W - 2, H - 2, FBevelInner, Shadow, Highlight);
        }
    }

    const QFontMetrics Metrics(font());
    const QColor TextColor = palette().color(QPalette::WindowText);
    for (int Box = 0; Box < 3; ++Box) {
        const QRect& R = FBoxes[Box];
        if (!R.intersects(Damaged))
            continue;
        const QString Text = BoxText(Box);
        const int TextWidth = FGlyphs.Width(font(), Text);
        // In a box 33 wide starting at 0, a text 15 wide begins at 1 left-aligned, 17
        // right-aligned and 9 centred.
        int Left = R.left() + 1;
        if (FAlignment == TextAlignment::Right)
            Left = R.left() + R.width() - TextWidth - 1;
        else if (FAlignment == TextAlignment::Center)
            Left = R.left() + (FBoxWidth - TextWidth) / 2;
        Painter.fillRect(R, ToQColor(FBackgroundColor));
        // A number too wide for its box stays inside it instead of covering the frames.
        Painter.setClipRect(R);
        // The 1 taken off cancels the 1 that LayOutBoxes added to FTextTop.
        FGlyphs.Draw(Painter, Left, FTextTop - 1 + Metrics.ascent(), Text, font(), TextColor);
        Painter.setClipping(false);
    }
}

void TPosDisplay::PointerAt(QPoint Pos)
{
    FBoxUnderPointer = -1;
    for (int Box = 0; Box < 3; ++Box) {
        if (!FBoxes[Box].contains(Pos))
            continue;
        FBoxUnderPointer = Box;
        // Saved on entering the first box only; moving straight on to another box would otherwise
        // save the position cursor as the control's own.
        if (!FSavedCursor) {
            FSavedCursor = cursor();
            setCursor(FPositionCursor);
        }
    }
    if (FBoxUnderPointer < 0) {
        if (FSavedCursor) {
            setCursor(*FSavedCursor);
            FSavedCursor.reset();
        }
        // Sliding back onto a box with the button still down doesn't resume the repeat; that takes
        // a new press.
        FRepeatTimer.SetEnabled(false);
    }
}

void TPosDisplay::mouseMoveEvent(QMouseEvent* Event)
{
    PointerAt(Event->position().toPoint());
}

void TPosDisplay::mousePressEvent(QMouseEvent* Event)
{
    // A press counts where it happens, also when no move was seen there before.
    PointerAt(Event->position().toPoint());
    // Without a handler the timer isn't started either.
    if (FBoxUnderPointer < 0 || !OnBoxClicked)
        return;
    FPressedButton = Event->button();
    FPressedShift = Event->modifiers();
    FRepeatTimer.SetInterval(FirstRepeatMs);
    FRepeatTimer.SetEnabled(true);
    OnBoxClicked(this, FPressedButton, FPressedShift, FBoxUnderPointer);
}

void TPosDisplay::mouseReleaseEvent(QMouseEvent*)
{
    FRepeatTimer.SetEnabled(false);
}

// OnDblClick runs before the OnBoxClicked of the second press, and that press can repeat like the
// first.
void TPosDisplay::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The second press of a double click is a press as well.
    if (OnDblClick)
        OnDblClick();
    mousePressEvent(Event);
}

void TPosDisplay::leaveEvent(QEvent*)
{
    // Outside the control the pointer is over no box.
    PointerAt(QPoint(-1, -1));
}

// Reports the box now under the pointer, which may differ from the one pressed, but with the
// button and modifiers of the press.
void TPosDisplay::RepeatTimerTimer(WindowTimer* Sender)
{
    if (FBoxUnderPointer >= 0 && OnBoxClicked)
        OnBoxClicked(Sender, FPressedButton, FPressedShift, FBoxUnderPointer);
    // The waits run 300, 200, 100, then 50 ms. Each change starts a new period; at 50 the value
    // stays the same and the timer simply keeps ticking. If the handler has ended the repeat, a
    // new interval doesn't switch it on again.
    FRepeatTimer.SetInterval(std::max(FRepeatTimer.Interval() - RepeatStepMs, FastestRepeatMs));
}

} // namespace vendrel
