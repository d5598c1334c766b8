#include "widgets/SRGradient.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vendrel {

TSRGradient::TSRGradient(QWidget* Parent) : QWidget(Parent) {}

void TSRGradient::SetLook(auto& Field, auto Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FCache = QPixmap();
    update();
}

void TSRGradient::SetStartColor(Color24 Value) { SetLook(FStartColor, Value); }
void TSRGradient::SetEndColor(Color24 Value) { SetLook(FEndColor, Value); }
void TSRGradient::SetStyle(TGradientStyle Value) { SetLook(FStyle, Value); }
void TSRGradient::SetDirection(TGradientDirection Value) { SetLook(FDirection, Value); }
void TSRGradient::SetStepWidth(int Value) { SetLook(FStepWidth, Value); }

QColor TSRGradient::ColorAt(double Fraction) const
{
    if (FDirection == gdUpLeft)
        Fraction = 1.0 - Fraction;
    const QColor From = ToQColor(FStartColor);
    const QColor To = ToQColor(FEndColor);
    auto Mix = [Fraction](int A, int B) { return A + int(std::lround((B - A) * Fraction)); };
    return QColor(Mix(From.red(), To.red()), Mix(From.green(), To.green()), Mix(From.blue(), To.blue()));
}

void TSRGradient::resizeEvent(QResizeEvent* Event)
{
    FCache = QPixmap();
    QWidget::resizeEvent(Event);
}

void TSRGradient::paintEvent(QPaintEvent* Event)
{
    // The bands are drawn once into a picture of the whole control; a paint (most
    // are the small areas under the displays, every 10 ms while a song plays)
    // copies only its damaged part from there.
    const qreal Ratio = devicePixelRatioF();
    const QSize Pixels = (QSizeF(size()) * Ratio).toSize();
    if (FCache.isNull() || FCache.size() != Pixels) {
        FCache = QPixmap(Pixels);
        FCache.setDevicePixelRatio(Ratio);
        FCache.fill(Qt::transparent);
        QPainter Bands(&FCache);
        PaintBands(Bands);
    }
    QPainter Painter(this);
    for (const QRect& Part : Event->region()) {
        const QRectF Source(QPointF(Part.topLeft()) * Ratio, QSizeF(Part.size()) * Ratio);
        Painter.drawPixmap(QRectF(Part), FCache, Source);
    }
}

void TSRGradient::PaintBands(QPainter& Painter) const
{
    const int Step = std::max(FStepWidth, 1);
    const int W = width();
    const int H = height();
    const int Run = FStyle == gsHorizontal ? W : FStyle == gsVertical ? H : std::max(W, H);
    if (Run <= 0)
        return;
    const int Bands = (Run + Step - 1) / Step;
    // Outermost band first: in the corner style each band's rectangle, anchored at
    // the bottom-left corner, covers the inner part of the one before.
    for (int Band = Bands - 1; Band >= 0; --Band) {
        const QColor Color = ColorAt(Bands > 1 ? double(Band) / (Bands - 1) : 0.0);
        const int From = Band * Step;
        switch (FStyle) {
        case gsHorizontal:
            Painter.fillRect(From, 0, Step, H, Color);
            break;
        case gsVertical:
            Painter.fillRect(0, From, W, Step, Color);
            break;
        case gsCornerBottomLeft: {
            const int Reach = std::min(Run, From + Step);
            // Rounded up, so the innermost band still reaches the corner pixel.
            const int Width = (Reach * W + Run - 1) / Run;
            const int Height = (Reach * H + Run - 1) / Run;
            Painter.fillRect(0, H - Height, Width, Height, Color);
            break;
        }
        }
    }
}

void TSRGradient::mousePressEvent(QMouseEvent* Event)
{
    if (!OnMouseDown) {
        QWidget::mousePressEvent(Event);  // lets the press go on to the parent
        return;
    }
    const QPoint Pos = Event->position().toPoint();
    OnMouseDown(Event->button(), Event->modifiers(), Pos.x(), Pos.y());
}

} // namespace vendrel
