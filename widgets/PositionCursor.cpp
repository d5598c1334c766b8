/*
 * Builds a mouse cursor from a picture written as text. MakePositionCursor walks its characters
 * and sets points in two bitmaps of equal size, one for colour and one for opacity, which QCursor
 * combines with the hot spot.
 */
#include "widgets/PositionCursor.h"

#include <QBitmap>
#include <QPainter>
#include <array>

namespace vendrel {

namespace {

constexpr int CursorSize = 32;
// Column 8 of row 0 is the arrow's tip in the picture, so the two must change together.
constexpr int HotSpotX = 8;
constexpr int HotSpotY = 0;

// 'X' black, '.' white, ' ' transparent; rows start at the top-left corner.
constexpr std::array<const char*, 18> Picture = {
    "        X        ",
    "       X.X       ",
    "      X...X      ",
    "     X.....X     ",
    "    X.......X    ",
    "   XXXX...XXXX   ",
    "      X...X      ",
    "      X...X      ",
    "      X...X      ",
    "      X...X      ",
    "      XXXXX      ",
    "                 ",
    "XXXXX XXXXX XXXXX",
    "X...X X...X X...X",
    "X...X X...X X...X",
    "X...X X...X X...X",
    "X...X X...X X...X",
    "XXXXX XXXXX XXXXX",
};

} // namespace

QCursor MakePositionCursor()
{
    // In a cursor bitmap colour1 is black; in its mask colour1 is opaque.
    QBitmap Bits(CursorSize, CursorSize);
    QBitmap Mask(CursorSize, CursorSize);
    Bits.fill(Qt::color0);
    Mask.fill(Qt::color0);
    {
        // The inner scope ends both painters before the bitmaps are handed to QCursor.
        QPainter BitsPainter(&Bits);
        QPainter MaskPainter(&Mask);
        BitsPainter.setPen(Qt::color1);
        MaskPainter.setPen(Qt::color1);
        for (int Y = 0; Y < int(Picture.size()); ++Y) {
            for (int X = 0; Picture[Y][X] != '\0'; ++X) {
                if (Picture[Y][X] == ' ')
                    continue;
                // Both 'X' and '.' are opaque; a '.' leaves its colour bit at 0, which shows as
                // white.
                MaskPainter.drawPoint(X, Y);
                if (Picture[Y][X] == 'X')
                    BitsPainter.drawPoint(X, Y);
            }
        }
    }
    return QCursor(Bits, Mask, HotSpotX, HotSpotY);
}

} // namespace vendrel
