/*
 * Paints one button symbol into a fresh pixmap sized for the screen's pixel ratio. MakeGlyph
 * prepares the pixmap and the painter, then Draw picks the shapes, with coordinates in a fixed 20
 * by 18 grid whatever the ratio. Filled shapes use a brush without a pen; strokes set a pen of
 * their own.
 */
#include "windows/TransportGlyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace vendrel {

namespace {

constexpr int GlyphWidth = 20;
constexpr int GlyphHeight = 18;
const QColor Ink(40, 44, 52);
const QColor CloseInk(170, 30, 30);

void Triangle(QPainter& P, QPointF A, QPointF B, QPointF C)
{
    P.drawPolygon(QPolygonF({A, B, C}));
}

void Draw(QPainter& P, TGlyph Kind)
{
    P.setPen(Qt::NoPen);
    P.setBrush(Ink);
    switch (Kind) {
    case TGlyph::Load:  // eject: a triangle over a bar
        Triangle(P, {10, 2}, {18, 10}, {2, 10});
        P.drawRect(QRectF(2, 12.5, 16, 3));
        break;
    case TGlyph::Cycle: {  // a ring of arrows
        QPen Pen(Ink, 2.2, Qt::SolidLine, Qt::FlatCap);
        P.setPen(Pen);
        P.setBrush(Qt::NoBrush);
        const QRectF Ring(3.5, 3, 13, 12);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The ring
        // runs from 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30 degrees for the
        // arrowheads.
        P.drawArc(Ring, 30 * 16, 150 * 16);
        P.drawArc(Ring, 210 * 16, 150 * 16);
        // Back to fill only, or the wide pen would outline the arrowheads and swell them.
        P.setPen(Qt::NoPen);
        P.setBrush(Ink);
        Triangle(P, {1, 8.5}, {7, 8.5}, {4, 12.5});     // left end, pointing down
        Triangle(P, {13, 9.5}, {19, 9.5}, {16, 5.5});   // right end, pointing up
        break;
    }
    case TGlyph::Back:  // to the start: a bar and two triangles pointing left
        P.drawRect(QRectF(2, 3, 2.5, 12));
        Triangle(P, {4.5, 9}, {11, 3}, {11, 15});
        Triangle(P, {11, 9}, {17.5, 3}, {17.5, 15});
        break;
    case TGlyph::Stop:
        P.drawRect(QRectF(4, 3, 12, 12));
        break;
    case TGlyph::Pause:
        P.drawRect(QRectF(4.5, 3, 4, 12));
        P.drawRect(QRectF(11.5, 3, 4, 12));
        break;
    case TGlyph::Start:
        Triangle(P, {5, 2.5}, {16.5, 9}, {5, 15.5});
        break;
    case TGlyph::Lyric: {  // a note beside lines of text
        P.drawEllipse(QRectF(1.5, 11, 5.5, 4.5));
        // The stem ends at x = 7 (5.6 + 1.4), the right edge of the note's head, where the flag
        // starts.
        P.drawRect(QRectF(5.6, 3, 1.4, 10));
        QPainterPath Flag;
        Flag.moveTo(7, 3);
        Flag.cubicTo(8.5, 5, 10.5, 5.5, 9.5, 9);
        Flag.cubicTo(9.5, 7, 8.5, 6.5, 7, 6.5);
        P.drawPath(Flag);
        P.drawRect(QRectF(11, 4, 7, 1.6));
        P.drawRect(QRectF(11, 8, 7, 1.6));
        P.drawRect(QRectF(11, 12, 7, 1.6));
        break;
    }
    case TGlyph::Mute: {  // a speaker, struck out
        P.drawRect(QRectF(1.5, 6.5, 3.5, 5));
        QPolygonF Cone({QPointF(5, 6.5), QPointF(10, 2.5), QPointF(10, 15.5), QPointF(5, 11.5)});
        P.drawPolygon(Cone);
        QPen Pen(Ink, 1.8, Qt::SolidLine, Qt::RoundCap);
        P.setPen(Pen);
        P.drawLine(QPointF(12.5, 6), QPointF(18, 12));
        P.drawLine(QPointF(18, 6), QPointF(12.5, 12));
        break;
    }
    case TGlyph::Close: {
        QPen Pen(CloseInk, 2.6, Qt::SolidLine, Qt::RoundCap);
        P.setPen(Pen);
        P.drawLine(QPointF(5, 4), QPointF(15, 14));
        P.drawLine(QPointF(15, 4), QPointF(5, 14));
        break;
    }
    }
}

} // namespace

QPixmap MakeGlyph(TGlyph Kind)
{
    const qreal Ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Rounded up so a fractional ratio cuts nothing off: at 1.25 the height of 22.5 becomes 23.
    QPixmap Glyph(int(std::ceil(GlyphWidth * Ratio)), int(std::ceil(GlyphHeight * Ratio)));
    // Set before the painter opens, so that Draw's logical coordinates scale to the real pixels.
    Glyph.setDevicePixelRatio(Ratio);
    // A new pixmap's content is undefined until it is filled.
    Glyph.fill(Qt::transparent);
    QPainter P(&Glyph);
    P.setRenderHint(QPainter::Antialiasing);
    Draw(P, Kind);
    return Glyph;
}

} // namespace vendrel
