// The stage view's painter at 1920 x 1080: a frame that only moves a fill repaints a
// narrow strip of its row, a line change repaints its own slot and leaves the other
// line where and as it was, the next line comes ready from the worker and looks
// exactly as one drawn in the frame, a second voice fills in its own colour under
// the first, chords stand over their syllables, a long break shows its progress,
// and the count-in, the title and a lyric without times show as they should.

#include "windows/QuorvanStagePainter.h"
#include "widgets/Colors.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>


using namespace vendrel;

namespace {

const QSize Screen(1920, 1080);

// Three lines of four syllables, 500 ms each, the first from 4 s on; chords.
TLyricTimeline Song()
{
    TLyricTimeline t;
    t.Title = "stage.kar";
    const char* Words[] = {"Twin", "kle ", "lit", "tle"};
    double Ms = 4000;
    for (int Line = 0; Line < 3; ++Line) {
        std::string Text;
        for (const char* W : Words) {
            TTimedSyllable S;
            S.StartMs = Ms;
            S.Line = Line;
            S.Begin = Text.size();
            Text += W;
            S.End = Text.size();
            t.Syllables.push_back(S);
            Ms += 500;
        }
        t.Lines.push_back(Text + (Line == 1 ? " star" : ""));
    }
    for (double B = 0; B <= Ms; B += 500)
        t.BeatMs.push_back(B);
    t.Chords = {{0, "C"}, {6000, "G7"}};
    t.ShowChords = true;
    return t;
}

QImage Picture(const TStagePainter& P)
{
    QImage Image(Screen, QImage::Format_RGB32);
    QPainter Painter(&Image);
    P.Paint(Painter, QRect(QPoint(0, 0), Screen));
    return Image;
}

int PixelsOf(const QImage& Image, QColor Color, QRect Within)
{
    int Count = 0;
    for (int Y = Within.top(); Y <= Within.bottom(); ++Y)
        for (int X = Within.left(); X <= Within.right(); ++X)
            Count += Image.pixel(X, Y) == Color.rgb();
    return Count;
}

} // namespace

class TestStagePainter : public QObject {
    Q_OBJECT

private slots:
    void aFillFrameRepaintsAStripAndALineChangeItsSlot();
    void theLineThatStaysKeepsItsSizeAndPlaceAcrossALineChange();
    void theNextLineComesReadyAndLooksAsOneDrawnNow();
    void aSecondVoiceFillsInItsOwnColourUnderTheFirst();
    void chordsStandOverTheirSyllablesAndTheNextIsShown();
    void aLongBreakShowsItsProgressThenTheCountIn();
    void countInChordAndUntimedLyric();
};

void TestStagePainter::aFillFrameRepaintsAStripAndALineChangeItsSlot()
{
    const TLyricTimeline Song = ::Song();
    TStagePainter P;
    P.SetTimeline(&Song);
    P.SetSize(Screen, 1.0);
    QCOMPARE(P.Advance(4100), QRegion(QRect(QPoint(0, 0), Screen)));   // the first frame: everything
    QCOMPARE(P.RowCount(), 2);
    QCOMPARE(P.SlotLines(), (std::vector<int>{0, 1}));
    const double Before = P.RowFill(0);
    QVERIFY(Before > 0);

    const QRegion Strip = P.Advance(4117);   // one frame later
    QVERIFY(P.RowFill(0) > Before);
    QCOMPARE(Strip.rectCount(), 1);
    const QRect R = Strip.boundingRect();
    QVERIFY2(R.width() <= int(P.RowFill(0) - Before) + 4, "only the strip the fill moved over");
    QVERIFY(R.height() < Screen.height() / 4);
    QVERIFY(P.Advance(4117).isEmpty());   // the same moment again: nothing changed

    // The first line is sung at 6 s: the third takes its slot, the second stays.
    P.Advance(5999);
    QCOMPARE(P.SlotLines(), (std::vector<int>{0, 1}));
    const QRectF Second = P.RowBox(1);
    const QRegion Change = P.Advance(6000);
    QCOMPARE(P.SlotLines(), (std::vector<int>{2, 1}));
    QCOMPARE(P.RowBox(1), Second);
    QVERIFY2(!Change.intersects(Second.toAlignedRect().adjusted(0, 0, 0, -1)) ||
                 Change.intersected(Second.toAlignedRect()).boundingRect().width() < 10,
             "the line sung on is not repainted but for its fill");
    QVERIFY2(Change.contains(P.RowBox(0).toAlignedRect().center()), "the new line is painted");
}

void TestStagePainter::theLineThatStaysKeepsItsSizeAndPlaceAcrossALineChange()
{
    // The widest line stays while a short one is replaced by another short one:
    // in the frames before and after the change it keeps its size, its box and its
    // pixels beyond the fill.
    TLyricTimeline T;
    T.Title = "still.kar";
    T.Lines = {"so", "a much much longer line than the rest", "go", "no"};
    double Ms = 2000;
    for (int Line = 0; Line < 4; ++Line) {
        TTimedSyllable S;
        S.StartMs = Ms;
        S.Line = Line;
        S.End = T.Lines[std::size_t(Line)].size();
        T.Syllables.push_back(S);
        Ms += 3000;
    }
    TStagePainter P;
    P.SetTimeline(&T);
    P.SetSize(Screen, 1.0);
    P.Advance(4000);
    double Change = 0;   // the first frame (60 per second) that shows line 2
    for (double At = 4000; At < 8000; At += 1000.0 / 60) {
        P.Advance(At);
        if (P.SlotLines()[0] == 2) {
            Change = At;
            break;
        }
    }
    QVERIFY(Change > 0);
    QVERIFY2(Change <= 8000 - 1000, "the next line shows a second before its first syllable");
    P.Advance(Change - 1000.0 / 60);
    QCOMPARE(P.SlotLines(), (std::vector<int>{0, 1}));
    const QRectF Box = P.RowBox(1);
    const int Px = P.RowFontPx(1);
    const QImage Before = Picture(P).copy(Box.toAlignedRect());
    P.Advance(Change);
    QCOMPARE(P.SlotLines(), (std::vector<int>{2, 1}));
    QCOMPARE(P.RowLine(1), 1);
    QCOMPARE(P.RowBox(1), Box);
    QCOMPARE(P.RowFontPx(1), Px);
    const QImage After = Picture(P).copy(Box.toAlignedRect());
    // The fill moved on a little between the two frames; beyond it nothing changed.
    const int From = int(P.RowFill(1) + Px * 0.15) + 2;
    QVERIFY(From < Box.width());
    QCOMPARE(Before.copy(From, 0, Before.width() - From, Before.height()),
             After.copy(From, 0, After.width() - From, After.height()));
}

void TestStagePainter::theNextLineComesReadyAndLooksAsOneDrawnNow()
{
    const TLyricTimeline Song = ::Song();
    TStagePainter Playing;
    Playing.SetTimeline(&Song);
    Playing.SetSize(Screen, 1.0);
    Playing.Advance(5000);
    QCOMPARE(Playing.PagesDrawnInFrame(), 2);   // the first two lines, in the first frame
    Playing.Advance(6100);
    QCOMPARE(Playing.PagesPrepared(), 1);
    QCOMPARE(Playing.PagesDrawnInFrame(), 2);

    TStagePainter Fresh;   // jumps straight there: draws its lines in the frame
    Fresh.SetTimeline(&Song);
    Fresh.SetSize(Screen, 1.0);
    Fresh.Advance(6100);
    QCOMPARE(Fresh.PagesDrawnInFrame(), 2);
    QCOMPARE(Playing.FontPx(), Fresh.FontPx());
    QCOMPARE(Picture(Playing), Picture(Fresh));

    // A change of colours makes the prepared line useless: all are drawn anew.
    TLyricStageSettings S = Playing.Settings();
    S.Sung = 0x00FF00;
    Playing.SetSettings(S);
    Playing.Advance(8100);
    QCOMPARE(Playing.PagesDrawnInFrame(), 4);
    QVERIFY(PixelsOf(Picture(Playing), QColor(0, 255, 0), QRect(QPoint(0, 0), Screen)) > 0);

    // A change while a line is being prepared: that line is prepared again, in the
    // new colour, and still comes ready.
    TStagePainter Changing;
    Changing.SetTimeline(&Song);
    Changing.SetSize(Screen, 1.0);
    Changing.Advance(5000);
    Changing.SetSettings(S);
    Changing.Advance(5100);
    QCOMPARE(Changing.PagesDrawnInFrame(), 4);
    Changing.Advance(6100);
    QCOMPARE(Changing.PagesPrepared(), 1);
    QCOMPARE(Changing.PagesDrawnInFrame(), 4);
    QCOMPARE(Picture(Changing), [&] {
        TStagePainter Again;
        Again.SetTimeline(&Song);
        Again.SetSettings(S);
        Again.SetSize(Screen, 1.0);
        Again.Advance(6100);
        return Picture(Again);
    }());

    // The outline is a setting: off, no dark edge around the letters (the edge's
    // pixels are darker than the background).
    const auto darkPixels = [&](const QImage& Image) {
        int Count = 0;
        const QRect Row = Playing.RowBox(0).toAlignedRect();
        for (int Y = Row.top(); Y <= Row.bottom(); ++Y)
            for (int X = Row.left(); X <= Row.right(); ++X)
                Count += qGray(Image.pixel(X, Y)) < 5;
        return Count;
    };
    QVERIFY(darkPixels(Picture(Playing)) > 100);
    S.Outline = false;
    Playing.SetSettings(S);
    Playing.Advance(8100);
    QCOMPARE(darkPixels(Picture(Playing)), 0);

    // Closing gives the images back; the next frame draws them again.
    QVERIFY(Playing.ImageBytes() > 0);
    Playing.Release();
    QCOMPARE(Playing.ImageBytes(), std::size_t(0));
    Playing.Advance(8100);
    QVERIFY(Playing.ImageBytes() > 0);
    QCOMPARE(Picture(Playing), [&] {
        TStagePainter Again;
        Again.SetTimeline(&Song);
        Again.SetSettings(S);
        Again.SetSize(Screen, 1.0);
        Again.Advance(8100);
        return Picture(Again);
    }());
}

void TestStagePainter::aSecondVoiceFillsInItsOwnColourUnderTheFirst()
{
    TLyricTimeline T;
    T.Title = "duet.mid";
    T.Lines = {"take some cash", "lock your door"};
    T.LineVoices = {0, 1};
    const std::size_t Words[][2] = {{0, 4}, {5, 9}, {10, 14}};
    for (int I = 0; I < 3; ++I)
        for (int Voice = 0; Voice < 2; ++Voice) {
            TTimedSyllable S;
            S.StartMs = 2000 + 500 * I;
            S.Line = Voice;
            S.Voice = Voice;
            S.Begin = Words[I][0];
            S.End = Words[I][1];
            T.Syllables.push_back(S);
        }
    TStagePainter P;
    P.SetTimeline(&T);
    P.SetSize(Screen, 1.0);
    P.Advance(2750);
    QCOMPARE(P.RowCount(), 2);
    QCOMPARE(P.RowLine(0), 0);
    QCOMPARE(P.RowLine(1), 1);
    QVERIFY2(P.RowBox(1).top() > P.RowBox(0).bottom() - 1, "the second voice under the first");
    QVERIFY2(std::abs(P.RowFill(0) - P.RowFill(1)) < P.RowBox(0).width() / 4, "both fill together");
    QVERIFY(P.RowFill(1) > 0);
    const QImage Image = Picture(P);
    const QColor First = ToQColor(P.Settings().Sung), Second = ToQColor(P.Settings().SecondSung);
    QVERIFY(PixelsOf(Image, First, P.RowBox(0).toAlignedRect()) > 0);
    QCOMPARE(PixelsOf(Image, Second, P.RowBox(0).toAlignedRect()), 0);
    QVERIFY(PixelsOf(Image, Second, P.RowBox(1).toAlignedRect()) > 0);
    QCOMPARE(PixelsOf(Image, First, P.RowBox(1).toAlignedRect()), 0);
}

void TestStagePainter::chordsStandOverTheirSyllablesAndTheNextIsShown()
{
    TLyricTimeline T = ::Song();
    T.Chords = {{0, "F"}, {4000, "C/E"}, {5000, "G7"}, {5250, "Amin"}};
    TStagePainter P;
    P.SetTimeline(&T);
    P.SetSize(Screen, 1.0);
    P.Advance(3000);
    QCOMPARE(P.Chord(), QStringLiteral("F"));   // before the lines: by itself
    const std::vector<TStagePainter::TChordShown> Shown = P.ChordsShown();
    QCOMPARE(Shown.size(), std::size_t(3));   // over the first line, coming ones too
    QCOMPARE(Shown[0].Name, QStringLiteral("C/E"));
    QCOMPARE(Shown[1].Name, QStringLiteral("G7"));
    QCOMPARE(Shown[2].Name, QStringLiteral("Amin"));
    for (const auto& C : Shown)
        QCOMPARE(C.Row, 0);
    // "Twin" at 4 s, "lit" at 5 s (byte 7): C/E at the line's start, G7 over "lit",
    // Amin after it (it comes while "lit" sounds).
    QVERIFY(std::abs(Shown[0].X - P.RowBox(0).left()) < P.FontPx() * 0.3);
    QVERIFY(Shown[1].X > Shown[0].X + P.RowBox(0).width() / 3);
    QVERIFY(Shown[2].X > Shown[1].X);
    P.Advance(5100);
    QCOMPARE(P.Chord(), QStringLiteral("G7"));
}

void TestStagePainter::aLongBreakShowsItsProgressThenTheCountIn()
{
    TLyricTimeline T = ::Song();
    for (TTimedSyllable& S : T.Syllables)
        S.StartMs += 10000;   // a 14 s intro
    for (double B = 0; B <= 30000; B += 500)
        T.BeatMs.push_back(B);
    TStagePainter P;
    P.SetTimeline(&T);
    P.SetSize(Screen, 1.0);
    P.Advance(1000);
    QVERIFY(P.BreakShown());
    const double Early = P.BreakFraction();
    P.Advance(7000);
    QVERIFY(P.BreakShown());
    QVERIFY(P.BreakFraction() > Early);
    QCOMPARE(P.CountInDots(), 0);
    P.Advance(12100);   // the last bar: the dots
    QVERIFY(!P.BreakShown());
    QCOMPARE(P.CountInDots(), 4);
}

void TestStagePainter::countInChordAndUntimedLyric()
{
    const TLyricTimeline Song = ::Song();
    TStagePainter P;
    P.SetTimeline(&Song);
    P.SetSize(Screen, 1.0);
    const QColor Sung = ToQColor(P.Settings().Sung);

    P.Advance(1000);
    QVERIFY(P.TitleShown());
    QCOMPARE(P.CountInDots(), 0);
    QCOMPARE(P.Chord(), QStringLiteral("C"));
    // The dots' middle (a chord between lines stands at the right).
    const QRect Dots(Screen.width() / 10, int(Screen.height() * 0.12), Screen.width() * 6 / 10, int(Screen.height() * 0.1));
    QCOMPARE(PixelsOf(Picture(P), Sung, Dots), 0);
    P.Advance(2600);   // the beats at 3000 and 3500 are still to come
    QCOMPARE(P.CountInDots(), 3);
    const int ThreeDots = PixelsOf(Picture(P), Sung, Dots);
    QVERIFY(ThreeDots > 0);
    P.Advance(3600);
    QCOMPARE(P.CountInDots(), 1);
    QVERIFY(PixelsOf(Picture(P), Sung, Dots) * 2 < ThreeDots);
    P.Advance(6100);
    QVERIFY(!P.TitleShown());
    QCOMPARE(P.Chord(), QStringLiteral("G7"));

    // Without times: no fill, the title over the first lines, Up and Down move a line.
    TLyricTimeline Text;
    Text.Title = "song.txt";
    Text.Lines = {"one", "two", "three"};
    P.SetTimeline(&Text);
    P.Advance(50000);
    QVERIFY(P.TitleShown());
    QCOMPARE(P.PageFirstLine(), 0);
    QCOMPARE(P.RowFill(0), 0.0);
    P.SetUntimedTop(1);
    P.Advance(50000);
    QCOMPARE(P.PageFirstLine(), 1);
    QVERIFY(!P.TitleShown());
    P.SetUntimedTop(9);
    P.Advance(50000);
    QCOMPARE(P.PageFirstLine(), 2);
}

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    TestStagePainter Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_StagePainter.moc"
