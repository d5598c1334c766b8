#include "widgets/BevelFrame.h"

#include <QPainter>
#include <QPoint>
#include <algorithm>
#include <initializer_list>

namespace vendrel {

namespace {

// Axis-parallel polyline that sets every pixel of each segment but its end point,
// so the last point of the line stays undrawn. Diagonal segments do not occur here.
void DrawPolyline(QPainter& Painter, std::initializer_list<QPoint> Points, const QColor& Color)
{
    const QPoint* From = nullptr;
    for (const QPoint& To : Points) {
        if (From) {
            const int Dx = (To.x() > From->x()) - (To.x() < From->x());
            const int Dy = (To.y() > From->y()) - (To.y() < From->y());
            const QPoint Last = To - QPoint(Dx, Dy);  // the end point itself stays out
            if (*From != To) {
                const int Left = std::min(From->x(), Last.x());
                const int Top = std::min(From->y(), Last.y());
                const int Right = std::max(From->x(), Last.x());
                const int Bottom = std::max(From->y(), Last.y());
                Painter.fillRect(Left, Top, Right - Left + 1, Bottom - Top + 1, Color);
            }
        }
        From = &To;
    }
}

} // namespace

int BevelWidth(BevelCut Inner, BevelCut Outer)
{
    if (Inner != BevelCut::None)
        return 2;
    return Outer != BevelCut::None ? 1 : 0;
}

void DrawBevelFrame(QPainter& Painter, int X, int Y, int W, int H, BevelCut Style,
                    const QColor& Shadow, const QColor& Highlight)
{
    if (Style != BevelCut::Lowered && Style != BevelCut::Raised)
        return;
    const QColor& A = Style == BevelCut::Lowered ? Shadow : Highlight;
    const QColor& B = Style == BevelCut::Lowered ? Highlight : Shadow;
    DrawPolyline(Painter, {QPoint(X, Y + H), QPoint(X, Y), QPoint(X + W + 1, Y)}, A);
    DrawPolyline(Painter, {QPoint(X + W, Y + 1), QPoint(X + W, Y + H), QPoint(X, Y + H)}, B);
}

} // namespace vendrel
