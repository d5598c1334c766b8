#pragma once
// Small helpers for the widget tests: mouse events delivered straight to a widget,
// a timer tick without waiting, a paint counter and pixel queries on a grab.

#include "widgets/Colors.h"
#include "widgets/WindowTimer.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimerEvent>
#include <QWidget>
#include <array>

namespace widgettest {

inline void SendMouse(QWidget& Target, QEvent::Type Type, QPoint Pos,
                      Qt::MouseButton Button = Qt::NoButton, Qt::MouseButtons Held = Qt::NoButton,
                      Qt::KeyboardModifiers Shift = Qt::NoModifier)
{
    QMouseEvent Event(Type, QPointF(Pos), Target.mapToGlobal(QPointF(Pos)), Button, Held, Shift);
    QApplication::sendEvent(&Target, &Event);
}

inline void Move(QWidget& Target, QPoint Pos, Qt::MouseButtons Held = Qt::NoButton)
{
    SendMouse(Target, QEvent::MouseMove, Pos, Qt::NoButton, Held);
}

inline void Press(QWidget& Target, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton)
{
    SendMouse(Target, QEvent::MouseButtonPress, Pos, Button, Button);
}

inline void Release(QWidget& Target, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton)
{
    SendMouse(Target, QEvent::MouseButtonRelease, Pos, Button, Qt::NoButton);
}

inline void Click(QWidget& Target, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton)
{
    Press(Target, Pos, Button);
    Release(Target, Pos, Button);
}

// One expiry of the timer, as if its interval had passed.
inline void ExpireOnce(vendrel::WindowTimer& Timer)
{
    QTimerEvent Tick(0);
    QApplication::sendEvent(&Timer, &Tick);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& Target) { Target.installEventFilter(this); }
    int Count = 0;
    QRegion Painted;   // what the paints since the last clear asked for

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) {
            ++Count;
            Painted += static_cast<QPaintEvent*>(Event)->region();
        }
        return false;
    }
};

// Left, top, right, bottom with right and bottom exclusive.
inline std::array<int, 4> Ltrb(const QRect& R)
{
    return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

inline vendrel::Color24 PixelAt(const QImage& Image, int X, int Y)
{
    return vendrel::ToColor24(Image.pixelColor(X, Y));
}

// Pixels of Area close to Color (each channel within 64 of it).
inline int PixelsLike(const QImage& Image, const QRect& Area, const QColor& Color)
{
    int Count = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X) {
            const QColor P = Image.pixelColor(X, Y);
            if (std::abs(P.red() - Color.red()) < 64 && std::abs(P.green() - Color.green()) < 64 &&
                std::abs(P.blue() - Color.blue()) < 64)
                ++Count;
        }
    return Count;
}

// Saves a rendering to /tmp/widgets-<Name>.png, and eight times enlarged to
// /tmp/widgets-<Name>-large.png, for a person to look at.
inline void SaveForViewing(const QImage& Image, const QString& Name)
{
    Image.save("/tmp/widgets-" + Name + ".png");
    Image.scaled(Image.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save("/tmp/widgets-" + Name + "-large.png");
}

} // namespace widgettest
