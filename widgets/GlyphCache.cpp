/*
 * Draws text as a row of cached character pictures. Width and Draw both call Use first, which
 * empties the cache when the font, colour or pixel ratio changes. They then ask Get for each
 * character, and Get renders a missing one with the settings Use stored.
 */
#include "widgets/GlyphCache.h"

#include <QFontMetrics>
#include <QPainter>

namespace vendrel {

void GlyphCache::Use(const QFont& Font, const QColor& Color, qreal Ratio)
{
    if (Font == FFont && Color == FColor && Ratio == FRatio && FHeight > 0)
        return;
    FFont = Font;
    FColor = Color;
    FRatio = Ratio;
    const QFontMetrics Metrics(Font);
    FAscent = Metrics.ascent();
    FHeight = Metrics.height();
    FGlyphs.clear();
}

const GlyphCache::Glyph& GlyphCache::Get(QChar C)
{
    auto It = FGlyphs.find(C.unicode());
    if (It != FGlyphs.end())
        return *It;
    Glyph G;
    G.Advance = QFontMetricsF(FFont).horizontalAdvance(C);
    // Room on both sides for the parts of a character that reach past its advance.
    const int Margin = FHeight / 2;
    const int W = int(G.Advance) + 1 + 2 * Margin;
    G.Picture = QPixmap((QSizeF(W, FHeight) * FRatio).toSize());
    G.Picture.setDevicePixelRatio(FRatio);
    G.Picture.fill(Qt::transparent);
    QPainter P(&G.Picture);
    P.setFont(FFont);
    P.setPen(FColor);
    P.drawText(Margin, FAscent, QString(C));
    return *FGlyphs.insert(C.unicode(), G);
}

int GlyphCache::Width(const QFont& Font, const QString& Text)
{
    // Measuring reuses the last colour and ratio, so a Width call between two Draw calls in the
    // same font keeps the pictures.
    Use(Font, FColor.isValid() ? FColor : QColor(Qt::black), FRatio > 0 ? FRatio : 1.0);
    qreal Sum = 0;
    for (QChar C : Text)
        Sum += Get(C).Advance;
    return qRound(Sum);
}

void GlyphCache::Draw(QPainter& Painter, int X, int Baseline, const QString& Text, const QFont& Font,
                      const QColor& Color)
{
    const qreal Ratio = Painter.device() ? Painter.device()->devicePixelRatioF() : 1.0;
    Use(Font, Color, Ratio);
    // This must match the margin in Get, or the characters shift sideways.
    const int Margin = FHeight / 2;
    qreal At = X;
    for (QChar C : Text) {
        const Glyph& G = Get(C);
        if (C != QLatin1Char(' '))
            Painter.drawPixmap(QPointF(qRound(At) - Margin, Baseline - FAscent), G.Picture);
        // The sum keeps its fraction and only the drawn position is rounded: advances of 7.2 from
        // 0 land at 0, 7, 14 and 22.
        At += G.Advance;
    }
}

} // namespace vendrel
