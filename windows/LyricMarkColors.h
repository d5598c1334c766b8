#pragma once
// The lyric window's marking colours, chosen from the text's own colour (the
// user's lyric font colour from the setup) so that the syllable being sung stands
// out from the text still to come, and the sung part of the line looks sung.
//
//   const TLyricMarkColors M = LyricMarkColors(TextColor, Qt::black);
//   view.SetSelectionColor(M.Sung); ... view.SetSelectionColor(M.Current);
//
// Pure functions; any thread.

#include <QColor>

namespace vendrel {

// The contrast ratio of two colours as the accessibility guidelines define it
// (relative luminance, (L1 + 0.05) / (L2 + 0.05)): 1 for equal colours, 21 for
// black on white. Alpha is ignored.
double ContrastRatio(const QColor& A, const QColor& B);

struct TLyricMarkColors {
    QColor Sung;      // the syllables sung before the current one
    QColor Current;   // the syllable being sung
};

// Current: the first of a few bright marking colours (white, yellow, a light red,
// cyan, a sky blue, a violet) at 3:1 or more against Text and against Background; when none
// reaches that against Text, the one of them that comes nearest. Sung: Text
// faded half-way towards Background (towards white instead when that would leave
// it under 3:1 against Background), so it differs from the text to come in
// brightness whatever its hue.
TLyricMarkColors LyricMarkColors(const QColor& Text, const QColor& Background);

} // namespace vendrel
