#include "widgets/SRGradient.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace vendrel;

TSRGradient::TSRGradient(QWidget* Parent) : QWidget(Parent) {}

void TSRGradient::SetLook(auto& Field, auto Value)
{
    if (Field == Value)
        return;
    Field = Value;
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

void TSRGradient::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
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
