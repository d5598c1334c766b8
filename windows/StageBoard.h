#pragma once
// TStageBoard: what the stage shows of a karaoke night between songs, over the
// lyric: "Next: NAME - TITLE" with the seconds left before it starts, and, with
// requests from phones on, the page's QR code, its address and the room code.
//
//   TStageBoard Board;
//   Board.Next = "Next: Ann - Dancing Queen";  Board.SecondsLeft = 8;
//   Board.Qr = QrCodeImage(Url, 1);  Board.Address = Url;  Board.Room = "K7MX";
//   Stage->SetBoard(Board);            // an empty board shows nothing
//
// Every text is drawn as plain text (a singer's name is never markup). Window thread.

#include <QImage>
#include <QString>

#include <optional>

class QPainter;
class QRect;

namespace vendrel {

struct TStageBoard {
    QString Next;            // "" for none
    int SecondsLeft = -1;    // the countdown, -1 for none
    QImage Qr;               // one pixel a module; null for none
    QString Address;
    QString Room;

    bool Empty() const { return Next.isEmpty() && Qr.isNull(); }
    bool operator==(const TStageBoard& Other) const
    {
        return Next == Other.Next && SecondsLeft == Other.SecondsLeft && Qr == Other.Qr &&
               Address == Other.Address && Room == Other.Room;
    }
};

// Draws Board into Area (the stage's whole window): the next line across the
// lower third, the QR code with its texts in the top right corner.
void PaintStageBoard(QPainter& Painter, const QRect& Area, const TStageBoard& Board);

// "Next: NAME - TITLE" (or "Next: TITLE" without a singer), with " (best 92)" when
// the singer has a best score of the song.
QString StageNextLine(const QString& Singer, const QString& Title, std::optional<int> Best = std::nullopt);

} // namespace vendrel
