// The stage view's painter at 1920 x 1080: a frame that only moves a fill repaints a
// narrow strip of its row, a page change repaints everything, the next page comes
// ready from the worker and looks exactly as one drawn in the frame, and the
// count-in, the chord and a lyric without times show as they should.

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
    void aFillFrameRepaintsAStripAndAPageChangeEverything();
    void theNextPageComesReadyAndLooksAsOneDrawnNow();
    void countInChordAndUntimedLyric();
};

void TestStagePainter::aFillFrameRepaintsAStripAndAPageChangeEverything()
{
    const TLyricTimeline Song = ::Song();
    TStagePainter P;
    P.SetTimeline(&Song);
    P.SetSize(Screen, 1.0);
    QCOMPARE(P.Advance(4100), QRegion(QRect(QPoint(0, 0), Screen)));   // the first frame: everything
    QCOMPARE(P.RowCount(), 2);
    const double Before = P.RowFill(0);
    QVERIFY(Before > 0);

    const QRegion Strip = P.Advance(4117);   // one frame later
    QVERIFY(P.RowFill(0) > Before);
    QCOMPARE(Strip.rectCount(), 1);
    const QRect R = Strip.boundingRect();
    QVERIFY2(R.width() <= int(P.RowFill(0) - Before) + 4, "only the strip the fill moved over");
    QVERIFY(R.height() < Screen.height() / 4);
    QVERIFY(P.Advance(4117).isEmpty());   // the same moment again: nothing changed

    QCOMPARE(P.Advance(6000), QRegion(QRect(QPoint(0, 0), Screen)));   // the second line's first syllable
    QCOMPARE(P.PageFirstLine(), 1);
}

void TestStagePainter::theNextPageComesReadyAndLooksAsOneDrawnNow()
{
    const TLyricTimeline Song = ::Song();
    TStagePainter Playing;
    Playing.SetTimeline(&Song);
    Playing.SetSize(Screen, 1.0);
    Playing.Advance(5000);
    QCOMPARE(Playing.PagesDrawnInFrame(), 1);
    Playing.Advance(6100);
    QCOMPARE(Playing.PagesPrepared(), 1);
    QCOMPARE(Playing.PagesDrawnInFrame(), 1);

    TStagePainter Fresh;   // jumps straight there: draws the page in the frame
    Fresh.SetTimeline(&Song);
    Fresh.SetSize(Screen, 1.0);
    Fresh.Advance(6100);
    QCOMPARE(Fresh.PagesDrawnInFrame(), 1);
    QCOMPARE(Playing.FontPx(), Fresh.FontPx());
    QCOMPARE(Picture(Playing), Picture(Fresh));

    // A change of colours makes the prepared page useless: it is drawn anew.
    TLyricStageSettings S = Playing.Settings();
    S.Sung = 0x00FF00;
    Playing.SetSettings(S);
    Playing.Advance(8100);
    QCOMPARE(Playing.PagesDrawnInFrame(), 2);
    QVERIFY(PixelsOf(Picture(Playing), QColor(0, 255, 0), QRect(QPoint(0, 0), Screen)) > 0);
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
    const QRect Dots(0, int(Screen.height() * 0.12), Screen.width(), int(Screen.height() * 0.1));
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
