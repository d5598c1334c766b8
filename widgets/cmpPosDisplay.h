#pragma once
// TPosDisplay: the song position as three boxes, bar, beat and tick. It only shows
// the numbers it is given; a press on a box reports the box (0 bar, 1 beat, 2 tick)
// through OnBoxClicked at once, and again while the button is held: after 300 ms,
// then 100 ms sooner each time, but never more often than every 50 ms. Over the
// boxes the pointer becomes the position cursor. Window thread only.
//
// The numbers use the widget's font and its palette's WindowText colour; the gaps
// around the boxes show Color, the boxes BackgroundColor. Tab order, font
// inheritance and placement are the widget's own (setTabOrder, setFont, layouts).

#include "widgets/Colors.h"
#include "widgets/ControlStyles.h"
#include "widgets/GlyphCache.h"
#include "widgets/WindowTimer.h"

#include <QCursor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace vendrel {

// Sender is the display on a press and its repeat timer on a repeat; Box is 0, 1 or 2.
using TBoxClicked = std::function<void(QObject* Sender, Qt::MouseButton Button,
                                       Qt::KeyboardModifiers Shift, int Box)>;

class TPosDisplay : public QWidget {
    Q_OBJECT

public:
    // 100 x 20 pixels, all values 0, no bevels, left-aligned.
    explicit TPosDisplay(QWidget* Parent = nullptr);

    // The position, 0-based bar and beat (shown plus 1) and tick (shown as is).
    // SetPosition redraws even when nothing changed (changed numbers at most once per
    // screen frame); the single setters do nothing then.
    void SetPosition(int Bar, int Beat, int Tick);
    int Bar() const { return FBar; }
    void SetBar(int Value);
    int Beat() const { return FBeat; }
    void SetBeat(int Value);
    int Tick() const { return FTick; }
    void SetTick(int Value);

    // Look. Each setter repaints, and does nothing when the value is unchanged.
    int Spacing() const { return FSpacing; }          // pixels between the boxes
    void SetSpacing(int Value);
    vendrel::BevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(vendrel::BevelCut Value);
    vendrel::BevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(vendrel::BevelCut Value);
    vendrel::BorderKind BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(vendrel::BorderKind Value);
    vendrel::TextAlignment Alignment() const { return FAlignment; }
    void SetAlignment(vendrel::TextAlignment Value);
    vendrel::Color24 BackgroundColor() const { return FBackgroundColor; }  // default 27648
    void SetBackgroundColor(vendrel::Color24 Value);
    vendrel::Color24 Color() const { return FColor; }  // default the window colour
    void SetColor(vendrel::Color24 Value);

    // What the last paint laid out: box Box's rectangle (empty before the first
    // paint or for a Box outside 0..2) and the text shown in it.
    QRect BoxRect(int Box) const;
    QString BoxText(int Box) const;

    // Events, called only when set.
    TBoxClicked OnBoxClicked;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void SetLook(auto& Field, auto Value);
    void LayOutBoxes();
    void PointerAt(QPoint Pos);
    void RepeatTimerTimer(vendrel::WindowTimer* Sender);

    vendrel::GlyphCache FGlyphs;   // the characters of the shown text, drawn once
    int FBar = 0;
    int FBeat = 0;
    int FTick = 0;
    int FSpacing = 0;
    vendrel::BevelCut FBevelInner = vendrel::BevelCut::None;
    vendrel::BevelCut FBevelOuter = vendrel::BevelCut::None;
    vendrel::BorderKind FBorderStyle = vendrel::BorderKind::None;
    vendrel::TextAlignment FAlignment = vendrel::TextAlignment::Left;
    vendrel::Color24 FBackgroundColor = 27648;
    vendrel::Color24 FColor = 0;

    // Laid out by the last paint.
    std::array<QRect, 3> FBoxes{};
    int FBoxWidth = 0;   // interior width W'
    int FBoxHeight = 0;  // interior height H'
    int FTextTop = 0;

    int FBoxUnderPointer = -1;
    QCursor FPositionCursor;
    std::optional<QCursor> FSavedCursor;  // the control's own cursor while over a box
    Qt::MouseButton FPressedButton = Qt::NoButton;
    Qt::KeyboardModifiers FPressedShift;
    vendrel::WindowTimer FRepeatTimer;
};

} // namespace vendrel
