#include "widgets/cmpTimeDisplay.h"

#include "widgets/BevelFrame.h"
#include "widgets/FramePacer.h"
#include "widgets/ReadoutAccessible.h"

#include <QFontMetrics>
#include <QPainter>

namespace vendrel {

namespace {

constexpr int TextTop = 4;  // pixels from the top of the control

} // namespace

TTimeDisplay::TTimeDisplay(QWidget* Parent) : QWidget(Parent)
{
    RegisterReadout(staticMetaObject.className(), [](const QWidget* W) { return static_cast<const TTimeDisplay*>(W)->Text().trimmed(); });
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
    const int Hours = Ms / 3600000;
    const int Mins = (Ms / 60000) % 60;
    const int Secs = (Ms / 1000) % 60;
    const int CS = (Ms % 1000) / 10;
    // A time that shows the same text draws nothing.
    if (Hours == FHours && Mins == FMins && Secs == FSecs && CS == FCS)
        return;
    FHours = Hours;
    FMins = Mins;
    FSecs = Secs;
    FCS = CS;
    // While playing the time changes every 10 ms: painted once per screen frame.
    FramePacer::Shared().Update(this);
}

QString TTimeDisplay::Text() const
{
    QString Shown;
    FormatInto(Shown);
    return Shown;
}

void TTimeDisplay::FormatInto(QString& Shown) const
{
    // As "%2d:%02d:%02d.%02d" would write it, into the string's own buffer: painted
    // up to 60 times a second, the text costs no allocation once it exists.
    const auto Digits = [](QChar* At, int Value, QChar Pad) {
        At[0] = Value >= 10 ? QChar(u'0' + (Value / 10) % 10) : Pad;
        At[1] = QChar(u'0' + Value % 10);
    };
    if (FTime < 0 || FHours >= 100) {
        Shown = QString::asprintf("%2d:%02d:%02d.%02d", FHours, FMins, FSecs, FCS);
        return;
    }
    Shown.resize(11);
    QChar* At = Shown.data();
    Digits(At, FHours, QLatin1Char(' '));
    At[2] = QLatin1Char(':');
    Digits(At + 3, FMins, QLatin1Char('0'));
    At[5] = QLatin1Char(':');
    Digits(At + 6, FSecs, QLatin1Char('0'));
    At[8] = QLatin1Char('.');
    Digits(At + 9, FCS, QLatin1Char('0'));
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
    FormatInto(FShown);
    const QString& Shown = FShown;
    const int TextWidth = FGlyphs.Width(font(), Shown);
    int Left = TextRect.left() + 1;
    if (FAlignment == TextAlignment::Right)
        Left = TextRect.left() + TextRect.width() - TextWidth - 1;
    else if (FAlignment == TextAlignment::Center)
        Left = TextRect.left() + (TextRect.width() - TextWidth) / 2;

    Painter.fillRect(TextRect, Fill);
    FGlyphs.Draw(Painter, Left, TextTop + Metrics.ascent(), Shown, font(), palette().color(QPalette::WindowText));
}

} // namespace vendrel
