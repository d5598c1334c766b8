/*
 * Words and paints the board shown between songs. The caller fills a TStageBoard, its Next text in
 * the form StageNextLine gives, and PaintStageBoard draws the next-song band and the QR block,
 * each only when its part is set. Sizes follow the height and width of the area, so the layout
 * grows with the window.
 */
#include "windows/StageBoard.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QRect>

namespace vendrel {

QString StageNextLine(const QString& Singer, const QString& Title, std::optional<int> Best)
{
    // The board's words are translated in a context of their own, as a window's are.
    if (Singer.isEmpty())
        return QCoreApplication::translate("vendrel::TStageBoard", "Next: %1").arg(Title);
    // Tests whether there is a score, not its value, so a best of 0 is shown too.
    if (Best)
        return QCoreApplication::translate("vendrel::TStageBoard", "Next: %1 - %2 (best %3)")
            .arg(Singer, Title)
            .arg(*Best);
    // Both texts go in with one arg call, so a "%2" inside a singer's name stays as it is.
    return QCoreApplication::translate("vendrel::TStageBoard", "Next: %1 - %2").arg(Singer, Title);
}

void PaintStageBoard(QPainter& Painter, const QRect& Area, const TStageBoard& Board)
{
    if (Board.Empty() || Area.isEmpty())
        return;
    Painter.save();
    // A twentieth of the height: 900 px gives 45, while 120 px would give 6 and is raised to 8 to
    // stay readable.
    const int Unit = std::max(8, Area.height() / 20);
    QFont Font = Painter.font();

    if (!Board.Next.isEmpty()) {
        Font.setPixelSize(Unit * 3 / 2);
        Font.setBold(true);
        Painter.setFont(Font);
        // Four units high, centred on the two-thirds line: at a height of 900 it runs from 510 to
        // 690.
        const QRect Band(Area.left(), Area.top() + Area.height() * 2 / 3 - Unit * 2, Area.width(), Unit * 4);
        Painter.fillRect(Band, QColor(0, 0, 0, 190));
        Painter.setPen(QColor(255, 204, 102));
        QString Line = Painter.fontMetrics().elidedText(Board.Next, Qt::ElideRight, Area.width() - 2 * Unit);
        // The lowest unit is left out, which lifts this line to make room for the countdown in the
        // lower half.
        Painter.drawText(Band.adjusted(Unit, 0, -Unit, -Unit), Qt::AlignCenter | Qt::TextSingleLine, Line);
        // -1 draws no second line, while 0 still says "starting".
        if (Board.SecondsLeft >= 0) {
            Font.setPixelSize(Unit);
            Font.setBold(false);
            Painter.setFont(Font);
            Painter.setPen(Qt::white);
            const QString Left =
                Board.SecondsLeft > 0
                    ? QCoreApplication::translate("vendrel::TStageBoard", "starts in %1 s (Space: now)").arg(Board.SecondsLeft)
                    : QCoreApplication::translate("vendrel::TStageBoard", "starting");
            Painter.drawText(Band.adjusted(Unit, Unit * 2, -Unit, 0), Qt::AlignCenter | Qt::TextSingleLine, Left);
        }
    }

    if (!Board.Qr.isNull()) {
        const int Side = std::min(Area.height() / 3, Area.width() / 4);
        // The top right corner: clear of the next line across the lower third.
        const QRect Code(Area.right() - Side - Unit, Area.top() + Unit, Side, Side);
        // The image has one pixel a module; smoothing would blur the module edges when it is
        // enlarged.
        Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        Painter.drawImage(Code, Board.Qr);
        Font.setPixelSize(std::max(8, Unit * 2 / 3));
        Font.setBold(true);
        Painter.setFont(Font);
        Painter.setPen(Qt::white);
        // Twice the code's width, reaching out to the left, as there is only one unit of room on
        // the right.
        const QRect Texts(Code.left() - Side, Code.bottom() + Unit / 4, Side * 2, Unit * 3);
        Painter.drawText(Texts, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         QCoreApplication::translate("vendrel::TStageBoard", "Room %1\n%2").arg(Board.Room, Board.Address));
    }
    Painter.restore();
}

} // namespace vendrel
