/*
 * Builds the windows' fonts through one shared helper, which takes the families in order of
 * preference and a style hint for when none of them is found.
 */
#include "windows/WindowFonts.h"

#include <QStringList>

namespace vendrel {

namespace {

QFont Make(const QStringList& Families, int Pixels, bool Bold, QFont::StyleHint Hint)
{
    QFont Font;
    Font.setFamilies(Families);
    Font.setStyleHint(Hint);
    // Pixels rather than points, so the height doesn't follow the screen's DPI.
    Font.setPixelSize(Pixels);
    Font.setBold(Bold);
    return Font;
}

} // namespace

QFont ArialFont(int Pixels, bool Bold)
{
    return Make({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, Pixels, Bold, QFont::SansSerif);
}

QFont SansSerifFont(int Pixels, bool Bold)
{
    return Make({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                Pixels, Bold, QFont::SansSerif);
}

QFont CourierFont(int Pixels)
{
    QFont Font = Make({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, Pixels, false,
                      QFont::TypeWriter);
    // The shared helper sets no pitch, so it is added here.
    Font.setFixedPitch(true);
    return Font;
}

} // namespace vendrel
