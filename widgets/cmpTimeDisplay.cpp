#include "widgets/cmpTimeDisplay.h"

#include "widgets/BevelFrame.h"

#include <QFontMetrics>
#include <QPainter>

using namespace vendrel;

namespace {

constexpr int TextTop = 4;  // pixels from the top of the control

} // namespace

TTimeDisplay::TTimeDisplay(QWidget* Parent) : QWidget(Parent)
{
    resize(100, 20);
    FColor = ToColor24(palette().color(QPalette::Base));
    // Each paint fills the whole control: nothing under it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTimeDisplay::SetTime(int Ms)
{
    if (Ms == FTime)
        return;
    FTime = Ms;
    FHours = Ms / 3600000;
    FMins = (Ms / 60000) % 60;
    FSecs = (Ms / 1000) % 60;
    FCS = (Ms % 1000) / 10;
    update();
}

QString TTimeDisplay::Text() const
{
    return QString::asprintf("%2d:%02d:%02d.%02d", FHours, FMins, FSecs, FCS);
}

void TTimeDisplay::SetLook(auto& Field, auto Value)
{
    if (Field == Value)
        return;
    Field = Value;
    update();
}

void TTimeDisplay::SetBevelInner(BevelCut Value) { SetLook(FBevelInner, Value); }
void TTimeDisplay::SetBevelOuter(BevelCut Value) { SetLook(FBevelOuter, Value); }
void TTimeDisplay::SetBorderStyle(BorderKind Value) { SetLook(FBorderStyle, Value); }
void TTimeDisplay::SetAlignment(TextAlignment Value) { SetLook(FAlignment, Value); }
void TTimeDisplay::SetColor(Color24 Value) { SetLook(FColor, Value); }

void TTimeDisplay::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QColor Fill = ToQColor(FColor);
    Painter.fillRect(rect(), Fill);

    const QColor Shadow = palette().color(QPalette::Dark);
    const QColor Highlight = palette().color(QPalette::Light);
    DrawBevelFrame(Painter, 0, 0, width() - 1, height() - 1, FBevelOuter, Shadow, Highlight);
    DrawBevelFrame(Painter, 1, 1, width() - 3, height() - 3, FBevelInner, Shadow, Highlight);

    // Right and bottom of the text rectangle lie 2 bevel widths in, its left and top one.
    const int B = BevelWidth(FBevelInner, FBevelOuter);
    const QRect TextRect(QPoint(B, B), QPoint(width() - 2 * B - 1, height() - 2 * B - 1));

    const QFontMetrics Metrics(font());
    const QString Shown = Text();
    const int TextWidth = FGlyphs.Width(font(), Shown);
    int Left = TextRect.left() + 1;
    if (FAlignment == TextAlignment::Right)
        Left = TextRect.left() + TextRect.width() - TextWidth - 1;
    else if (FAlignment == TextAlignment::Center)
        Left = TextRect.left() + (TextRect.width() - TextWidth) / 2;

    Painter.fillRect(TextRect, Fill);
    FGlyphs.Draw(Painter, Left, TextTop + Metrics.ascent(), Shown, font(), palette().color(QPalette::WindowText));
}
