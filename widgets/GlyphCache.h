#pragma once
// GlyphCache draws short texts that change many times a second (the position and
// time displays while a song plays) from pictures of their characters, made once
// per font, colour and pixel ratio, instead of laying the text out and rendering
// it anew for every paint. Characters are placed by their own advances (no
// kerning), which is exact for the fixed-pitch digits the displays show.
//
//   GlyphCache Glyphs;
//   const int Width = Glyphs.Width(font(), Text);
//   Glyphs.Draw(Painter, Left, Baseline, Text, font(), palette().color(QPalette::WindowText));
//
// Window thread only.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>

class QPainter;

namespace vendrel {

class GlyphCache {
public:
    // The width of Text in Font, in whole pixels (the sum of its characters' advances).
    int Width(const QFont& Font, const QString& Text);
    // Draws Text with its baseline's left end at (X, Baseline) of Painter's device.
    void Draw(QPainter& Painter, int X, int Baseline, const QString& Text, const QFont& Font, const QColor& Color);

private:
    struct Glyph {
        QPixmap Picture;   // the character with its ascent above row FAscent
        qreal Advance = 0;   // pixels, with their fraction
    };
    // Forgets every picture when the font, colour or ratio differ from the last ones.
    void Use(const QFont& Font, const QColor& Color, qreal Ratio);
    const Glyph& Get(QChar C);

    QFont FFont;
    QColor FColor;
    qreal FRatio = 0;
    int FAscent = 0;
    int FHeight = 0;
    QHash<char16_t, Glyph> FGlyphs;
};

} // namespace vendrel
