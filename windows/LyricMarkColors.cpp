/*
 * Picks the marking colours by measured contrast. Channels are made linear and weighted into a
 * luminance, ContrastRatio compares two of these, and LyricMarkColors tests its candidates and the
 * faded text with that ratio.
 */
#include "windows/LyricMarkColors.h"

#include <cmath>

namespace vendrel {

namespace {

double Linear(int Channel)
{
    const double C = Channel / 255.0;
    return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& C)
{
    return 0.2126 * Linear(C.red()) + 0.7152 * Linear(C.green()) + 0.0722 * Linear(C.blue());
}

// Share 0 gives From and 1 gives To; white towards black at 0.45 gives 255 - 114.75, rounded to
// 140.
QColor Mix(const QColor& From, const QColor& To, double Share)
{
    const auto Part = [Share](int A, int B) { return int(std::lround(A + (B - A) * Share)); };
    return QColor(Part(From.red(), To.red()), Part(From.green(), To.green()), Part(From.blue(), To.blue()));
}

constexpr double Readable = 3.0;   // the guidelines' least contrast for large text and marks
constexpr double Fade = 0.45;

} // namespace

double ContrastRatio(const QColor& A, const QColor& B)
{
    double L1 = Luminance(A), L2 = Luminance(B);
    if (L1 < L2)
        std::swap(L1, L2);
    return (L1 + 0.05) / (L2 + 0.05);
}

TLyricMarkColors LyricMarkColors(const QColor& Text, const QColor& Background)
{
    static const QColor Candidates[] = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(255, 64, 64),
                                        QColor(0, 255, 255), QColor(0, 160, 255), QColor(200, 0, 255)};
    TLyricMarkColors Colors;
    double Best = 0;
    // The order is the preference. For white text on black, white (1:1) and yellow (about 1.07:1)
    // are too close to the text, so the light red wins at about 3.5:1.
    for (const QColor& C : Candidates) {
        if (ContrastRatio(C, Background) < Readable)
            continue;
        const double Against = ContrastRatio(C, Text);
        if (Against >= Readable) {
            Colors.Current = C;
            break;
        }
        if (Against > Best) {
            Best = Against;
            Colors.Current = C;
        }
    }
    Colors.Sung = Mix(Text, Background, Fade);
    // Pure blue text on black fades to (0,0,140), about 1.4:1, so it becomes (115,115,255)
    // instead.
    if (ContrastRatio(Colors.Sung, Background) < Readable)
        Colors.Sung = Mix(Text, QColor(255, 255, 255), Fade);
    return Colors;
}

} // namespace vendrel
