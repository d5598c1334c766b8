#pragma once
// TSRGradient: the gradient background the borderless windows lie on, running from
// StartColor to EndColor in bands of StepWidth pixels. A mouse press on it is
// reported through OnMouseDown, which the windows use to drag themselves.
//
// Styles: gsHorizontal runs from the left edge to the right, gsVertical from the
// top edge to the bottom, gsCornerBottomLeft in L-shaped bands around the
// bottom-left corner (nested rectangles scaled to the control), from that corner
// out to the top and right edges. Direction gdDownRight puts StartColor at the
// start of that run, gdUpLeft at its end.

#include "widgets/Colors.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class QPainter;

namespace vendrel {

class TSRGradient : public QWidget {
    Q_OBJECT

public:
    enum TGradientStyle { gsHorizontal, gsVertical, gsCornerBottomLeft };
    enum TGradientDirection { gdDownRight, gdUpLeft };

    // Black to white, horizontal, down-right, step width 1.
    explicit TSRGradient(QWidget* Parent = nullptr);

    // Each setter repaints, and does nothing when the value is unchanged.
    vendrel::Color24 StartColor() const { return FStartColor; }
    void SetStartColor(vendrel::Color24 Value);
    vendrel::Color24 EndColor() const { return FEndColor; }
    void SetEndColor(vendrel::Color24 Value);
    TGradientStyle Style() const { return FStyle; }
    void SetStyle(TGradientStyle Value);
    TGradientDirection Direction() const { return FDirection; }
    void SetDirection(TGradientDirection Value);
    int StepWidth() const { return FStepWidth; }  // pixels per colour band; below 1 counts as 1
    void SetStepWidth(int Value);

    // Any mouse button pressed on the gradient; X and Y in its own pixels. Called only when set.
    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDown;

protected:
    // Paints only the damaged area, from a picture of the bands made once per size
    // and look.
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void SetLook(auto& Field, auto Value);
    // The colour at Fraction (0 at the start of the run, 1 at its end).
    QColor ColorAt(double Fraction) const;
    // Every band of the whole control.
    void PaintBands(QPainter& Painter) const;

    vendrel::Color24 FStartColor = vendrel::ColorBlack;
    vendrel::Color24 FEndColor = vendrel::ColorWhite;
    TGradientStyle FStyle = gsHorizontal;
    TGradientDirection FDirection = gdDownRight;
    int FStepWidth = 1;
    QPixmap FCache;   // the bands at the current size; null when they must be drawn again
};

} // namespace vendrel
