// The position display: its box layout, numbers, frames, clicks with auto-repeat
// and the position cursor.

#include "WidgetTestSupport.h"

#include "widgets/FramePacer.h"
#include "widgets/PositionCursor.h"
#include "widgets/cmpPosDisplay.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QtTest>
#include <vector>

using namespace vendrel;
using namespace widgettest;

namespace {

constexpr Color24 DarkGreen = 27648;  // red 0, green 108, blue 0

// The player window's position display.
void SetUpAsPlayerWindow(TPosDisplay& D)
{
    // Each box gets a third of the width: 90 / 3 = 30 pixels, of which the spacing takes 2 and the
    // frame the outer pixels of the remaining 28. The coordinates in the tests below rest on this
    // size.
    D.resize(90, 24);
    // The display swaps this cursor for its own over a box, so the hand is what the tests expect
    // back afterwards.
    D.setCursor(Qt::PointingHandCursor);
    D.SetSpacing(2);
    D.SetBevelInner(BevelCut::None);
    D.SetBevelOuter(BevelCut::Lowered);
    D.SetBorderStyle(BorderKind::None);
    D.SetBackgroundColor(DarkGreen);
    D.SetColor(DarkGreen);
    D.SetAlignment(TextAlignment::Center);
    QFont Font("Courier New");
    Font.setPixelSize(12);
    D.setFont(Font);
    QPalette Palette = D.palette();
    Palette.setColor(QPalette::WindowText, Qt::white);
    D.setPalette(Palette);
}

struct BoxClick {
    QObject* Sender;
    Qt::MouseButton Button;
    int Box;
};

// Records every OnBoxClicked call of a display.
struct ClickRecorder {
    // The handler holds this, so the recorder must not be copied or moved once made, and it has to
    // live as long as presses or repeats can reach the display.
    explicit ClickRecorder(TPosDisplay& D)
    {
        D.OnBoxClicked = [this](QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int Box) {
            Clicks.push_back({Sender, Button, Box});
        };
    }
    std::vector<BoxClick> Clicks;
};

// The repeat timer is reached through Qt's object tree, so this works as long as the display keeps
// it as a child object.
WindowTimer& RepeatTimerOf(TPosDisplay& D)
{
    auto* Timer = D.findChild<WindowTimer*>();
    Q_ASSERT(Timer);
    return *Timer;
}

// Qt reports BitmapCursor for a cursor made from a picture; the hot spot tells this one apart, and
// it is the one positionCursorPicture checks.
bool ShowsPositionCursor(const QWidget& W)
{
    return W.cursor().shape() == Qt::BitmapCursor && W.cursor().hotSpot() == QPoint(8, 0);
}

} // namespace

// The tests of boxes and presses call grab() first, so that the display has painted once at its
// final size and bevels before a box is asked for or pressed. Repeats are driven by expiring the
// timer by hand, while the redraw tests show the window and let the event loop run.
class TestPosDisplay : public QObject {
    Q_OBJECT

private slots:
    void boxRectangles_data();
    void boxRectangles();
    void setPositionShowsBarAndBeatPlusOne();
    void paintsFramesBoxesAndNumbers();
    void redrawsOnlyWhenSomethingChanged();
    void aChangedNumberRedrawsOnlyItsBox();
    void pressesFindTheirBox_data();
    void pressesFindTheirBox();
    void holdingRepeatsAtShorteningIntervals();
    void leavingTheBoxesStopsRepeatAndGivesBackCursor();
    void withoutHandlerPressesDoNothingButCursorChanges();
    void positionCursorPicture();
};

void TestPosDisplay::boxRectangles_data()
{
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QList<int>>("boxes");  // left, top, right, bottom of each box
    const int None = int(BevelCut::None);
    const int Lowered = int(BevelCut::Lowered);
    const int Raised = int(BevelCut::Raised);
    // Right and bottom are exclusive. The first frame covers x 0 to 27 and the lowered bevel takes
    // one pixel on each side, which leaves 1 to 27; the next boxes follow 30 pixels on.
    QTest::newRow("player window") << None << Lowered << 2
                                   << QList<int>{1, 1, 27, 23, 31, 1, 57, 23, 61, 1, 87, 23};
    QTest::newRow("no bevel") << None << None << 2
                              << QList<int>{0, 0, 28, 24, 30, 0, 58, 24, 60, 0, 88, 24};
    // Two bevels take two pixels on each side, so the first box shrinks from 0..28 to 2..26.
    QTest::newRow("inner bevel") << Raised << Lowered << 2
                                 << QList<int>{2, 2, 26, 22, 32, 2, 56, 22, 62, 2, 86, 22};
    // A Space inner bevel insets the box by 2 even though the outer bevel is None, the same
    // rectangles as with two drawn bevels.
    QTest::newRow("space counts as inner") << int(BevelCut::Space) << None << 2
                                           << QList<int>{2, 2, 26, 22, 32, 2, 56, 22, 62, 2, 86, 22};
    // Without spacing the frames touch: each is 30 wide, and less one pixel per side the first box
    // is 1 to 29.
    QTest::newRow("no spacing") << None << Lowered << 0
                                << QList<int>{1, 1, 29, 23, 31, 1, 59, 23, 61, 1, 89, 23};
}

void TestPosDisplay::boxRectangles()
{
    QFETCH(int, inner);
    QFETCH(int, outer);
    QFETCH(int, spacing);
    QFETCH(QList<int>, boxes);
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.SetBevelInner(BevelCut(inner));
    D.SetBevelOuter(BevelCut(outer));
    D.SetSpacing(spacing);
    D.grab();
    for (int Box = 0; Box < 3; ++Box) {
        const auto R = Ltrb(D.BoxRect(Box));
        // Four numbers belong to each box: box 1 takes entries 4 to 7, in the player window 31, 1,
        // 57, 23.
        QCOMPARE(QList<int>(R.begin(), R.end()), boxes.mid(4 * Box, 4));
    }
}

void TestPosDisplay::setPositionShowsBarAndBeatPlusOne()
{
    TPosDisplay D;
    D.SetPosition(0, 0, 0);
    QCOMPARE(D.BoxText(0), QString("1"));
    QCOMPARE(D.BoxText(1), QString("1"));
    QCOMPARE(D.BoxText(2), QString("0"));

    // Bar and beat are counted from 0 but shown from 1, so 4 and 2 read "5" and "3"; the tick is
    // shown as it is.
    D.SetPosition(4, 2, 119);
    QCOMPARE(D.BoxText(0), QString("5"));
    QCOMPARE(D.BoxText(1), QString("3"));
    QCOMPARE(D.BoxText(2), QString("119"));

    // SetTick leaves bar and beat alone, and the getters return the stored values counted from 0,
    // not the shown ones.
    D.SetTick(7);
    QCOMPARE(D.Bar(), 4);
    QCOMPARE(D.Beat(), 2);
    QCOMPARE(D.Tick(), 7);
}

void TestPosDisplay::paintsFramesBoxesAndNumbers()
{
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.SetColor(0x404040);  // the gaps, told apart from the boxes
    D.SetPosition(9, 2, 48);
    const QImage Image = D.grab().toImage();
    SaveForViewing(Image, "posdisplay");

    const Color24 Shadow = ToColor24(D.palette().color(QPalette::Dark));
    const Color24 Highlight = ToColor24(D.palette().color(QPalette::Light));
    QVERIFY(Shadow != Highlight);
    // Lowered: top and left in shadow, right and bottom in highlight; each top row
    // runs one pixel past the box's right column.
    QCOMPARE(PixelAt(Image, 0, 0), Shadow);
    // The bottom-left corner belongs to the left column, so it is in shadow; the highlighted
    // bottom row starts at x = 1.
    QCOMPARE(PixelAt(Image, 0, 23), Shadow);
    QCOMPARE(PixelAt(Image, 27, 0), Shadow);
    QCOMPARE(PixelAt(Image, 27, 1), Highlight);
    QCOMPARE(PixelAt(Image, 27, 23), Highlight);
    QCOMPARE(PixelAt(Image, 1, 23), Highlight);
    // The second frame spans x 30 to 57 and the third 60 to 87, so these are their left and right
    // edges.
    QCOMPARE(PixelAt(Image, 30, 12), Shadow);
    QCOMPARE(PixelAt(Image, 57, 12), Highlight);
    QCOMPARE(PixelAt(Image, 60, 0), Shadow);
    QCOMPARE(PixelAt(Image, 87, 12), Highlight);
    // Gaps between and after the frames show Color, the boxes BackgroundColor.
    for (int X : {28, 29, 58, 59, 88, 89})
        QCOMPARE(PixelAt(Image, X, 12), Color24(0x404040));
    QCOMPARE(PixelAt(Image, 1, 1), DarkGreen);
    // The last pixel inside the tick box: its exclusive right and bottom are 87 and 23.
    QCOMPARE(PixelAt(Image, 86, 22), DarkGreen);

    // Each number is drawn, centred in its box, from the text top on.
    const QFontMetrics Metrics(D.font());
    // The box is 22 high, the 24 of the display less the frame's two rows. A font 14 high would
    // give (22 - 14) / 2 + 1 = 5 as the topmost row a digit may touch.
    const int TextTop = (22 - Metrics.height()) / 2 + 1 + 1 - 1;
    for (int Box = 0; Box < 3; ++Box) {
        const QRect R = D.BoxRect(Box);
        QVERIFY2(PixelsLike(Image, R, Qt::white) > 0, qPrintable(QString("box %1").arg(Box)));
        // The bounds start at the opposite edges, so the first white pixel found sets them and
        // later ones only widen them.
        int Left = R.right(), Right = R.left(), Top = R.bottom();
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                if (PixelsLike(Image, QRect(X, Y, 1, 1), Qt::white)) {
                    Left = std::min(Left, X);
                    Right = std::max(Right, X);
                    Top = std::min(Top, Y);
                }
        // The ink of a digit need not be centred in its cell, so the middle of the number may be
        // two pixels off the middle of the box.
        QVERIFY(std::abs((Left + Right) / 2 - R.center().x()) <= 2);
        QVERIFY(Top >= TextTop);
    }

    D.SetBevelOuter(BevelCut::Raised);
    const QImage Raised = D.grab().toImage();
    // A raised bevel swaps the two colours: highlight at the top and left, shadow at the right.
    QCOMPARE(PixelAt(Raised, 0, 0), Highlight);
    QCOMPARE(PixelAt(Raised, 27, 12), Shadow);
}

void TestPosDisplay::redrawsOnlyWhenSomethingChanged()
{
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.show();
    QVERIFY(QTest::qWaitForWindowExposed(&D));
    PaintCounter Paints(D);
    // A paint the pacer put off to a later screen frame lands first.
    QTRY_VERIFY(FramePacer::Shared().Idle());
    QApplication::processEvents();

    // Every setter below gets the value the display already holds, from SetUpAsPlayerWindow or
    // from its zero start position, so no paint may be requested.
    Paints.Count = 0;
    D.SetBar(0);
    D.SetBeat(0);
    D.SetTick(0);
    D.SetSpacing(2);
    D.SetBevelOuter(BevelCut::Lowered);
    D.SetAlignment(TextAlignment::Center);
    D.SetBackgroundColor(DarkGreen);
    QApplication::processEvents();
    QCOMPARE(Paints.Count, 0);

    D.SetPosition(0, 0, 0);  // redraws even though nothing changed
    QApplication::processEvents();
    QVERIFY(Paints.Count > 0);

    Paints.Count = 0;
    // The paint just before may belong to the same screen frame, in which case this one waits; a
    // single processEvents could miss it, so the check keeps the event loop running until it
    // comes.
    D.SetBeat(3);   // painted with the next screen frame
    QTRY_VERIFY(Paints.Count > 0);
}

void TestPosDisplay::aChangedNumberRedrawsOnlyItsBox()
{
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.SetPosition(3, 1, 40);
    D.show();
    QVERIFY(QTest::qWaitForWindowExposed(&D));
    PaintCounter Paints(D);
    // A paint the pacer put off to a later screen frame lands first.
    QTRY_VERIFY(FramePacer::Shared().Idle());
    QApplication::processEvents();

    // Playing, the tick moves at every display update: its box alone is drawn.
    Paints.Painted = QRegion();
    // (Painted with the next screen frame.)
    D.SetPosition(3, 1, 52);
    // Bar and beat are unchanged, so the painted region has to be exactly the tick box, without
    // its frame.
    QTRY_COMPARE(Paints.Painted, QRegion(D.BoxRect(2)));
    Paints.Painted = QRegion();
    // All three numbers change, from "4", "2", "52" to "5", "1", "0", so the three boxes are
    // painted, but not the frames and gaps between them.
    D.SetPosition(4, 0, 0);
    QTRY_COMPARE(Paints.Painted, QRegion(D.BoxRect(0)) + D.BoxRect(1) + D.BoxRect(2));
    // What the screen shows is the whole display drawn afresh.
    const QImage Shown = D.screen()->grabWindow(D.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // After the partial paints the window has to look the same as a complete new drawing; a
    // difference would mean that a changed area was left unpainted. Both pictures are brought to
    // one format so that the comparison is about pixels alone.
    const QImage Fresh = D.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(Shown.size(), Fresh.size());
    QVERIFY(Shown == Fresh);
    // The same position again redraws it all.
    Paints.Painted = QRegion();
    D.SetPosition(4, 0, 0);
    QApplication::processEvents();
    // Unlike the updates above, the region covers the whole display, frames and gaps included.
    QCOMPARE(Paints.Painted, QRegion(D.rect()));
}

void TestPosDisplay::pressesFindTheirBox_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("box");  // -1: none
    QTest::newRow("bar box") << QPoint(1, 1) << 0;
    // Column 26 is the last inside the box; 27 is already the frame's right edge. Of the next
    // columns, 28 and 29 are spacing and 30 is the left edge of the beat frame.
    QTest::newRow("bar box's last column") << QPoint(26, 12) << 0;
    for (int X : {27, 28, 29, 30})
        QTest::newRow(qPrintable(QString("gap bar/beat x=%1").arg(X))) << QPoint(X, 12) << -1;
    QTest::newRow("beat box") << QPoint(31, 12) << 1;
    for (int X : {57, 58, 59, 60})
        QTest::newRow(qPrintable(QString("gap beat/tick x=%1").arg(X))) << QPoint(X, 12) << -1;
    QTest::newRow("tick box") << QPoint(86, 22) << 2;
    QTest::newRow("right of the tick box") << QPoint(87, 12) << -1;
    QTest::newRow("top frame") << QPoint(12, 0) << -1;
    QTest::newRow("bottom frame") << QPoint(12, 23) << -1;
}

void TestPosDisplay::pressesFindTheirBox()
{
    QFETCH(QPoint, at);
    QFETCH(int, box);
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.grab();
    // The handler has to be in place before the press, because without one a press neither clicks
    // nor starts the repeat.
    ClickRecorder Recorder(D);
    Move(D, at);
    Press(D, at);
    if (box < 0) {
        QVERIFY(Recorder.Clicks.empty());
        QVERIFY(!RepeatTimerOf(D).Enabled());
    } else {
        QCOMPARE(int(Recorder.Clicks.size()), 1);
        QCOMPARE(Recorder.Clicks[0].Box, box);
        QVERIFY(RepeatTimerOf(D).Enabled());
    }
}

void TestPosDisplay::holdingRepeatsAtShorteningIntervals()
{
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.grab();
    ClickRecorder Recorder(D);
    WindowTimer& Timer = RepeatTimerOf(D);
    const QPoint OnBeat(40, 12);

    Move(D, OnBeat);
    Press(D, OnBeat, Qt::RightButton);
    QCOMPARE(int(Recorder.Clicks.size()), 1);
    QCOMPARE(Recorder.Clicks[0].Sender, static_cast<QObject*>(&D));
    QCOMPARE(Recorder.Clicks[0].Button, Qt::RightButton);
    QCOMPARE(Recorder.Clicks[0].Box, 1);

    // Fired at once, then at 300, 500, 600, 650 and every 50 ms after the press.
    QList<int> FiredAt;
    int Now = 0;
    for (int Tick = 0; Tick < 6; ++Tick) {
        QVERIFY(Timer.Enabled());
        // The interval is read before each expiry because the expiry sets the next one. The values
        // read are 300, 200, 100 and then 50 three times, which add up to the moments below,
        // without any real waiting.
        Now += Timer.Interval();
        ExpireOnce(Timer);
        FiredAt << Now;
    }
    QCOMPARE(FiredAt, (QList<int>{300, 500, 600, 650, 700, 750}));
    // One click from the press itself and one from each of the six expiries.
    QCOMPARE(int(Recorder.Clicks.size()), 7);
    for (std::size_t I = 1; I < Recorder.Clicks.size(); ++I) {
        // A repeat names the timer as its sender, while the press names the display, so a handler
        // can tell them apart. Button and box stay those of the press.
        QCOMPARE(Recorder.Clicks[I].Sender, static_cast<QObject*>(&Timer));
        QCOMPARE(Recorder.Clicks[I].Button, Qt::RightButton);
        QCOMPARE(Recorder.Clicks[I].Box, 1);
    }

    Release(D, OnBeat, Qt::RightButton);
    QVERIFY(!Timer.Enabled());

    // The next hold starts over at 300 ms.
    Press(D, OnBeat, Qt::LeftButton);
    QVERIFY(Timer.Enabled());
    // The last hold had shortened the interval to 50 ms; a new press must not carry on from there.
    QCOMPARE(Timer.Interval(), 300);
}

void TestPosDisplay::leavingTheBoxesStopsRepeatAndGivesBackCursor()
{
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.grab();
    ClickRecorder Recorder(D);
    WindowTimer& Timer = RepeatTimerOf(D);
    const QPoint OnBeat(40, 12);
    const QPoint InGap(29, 12);

    Move(D, OnBeat);
    QVERIFY(ShowsPositionCursor(D));
    Press(D, OnBeat);
    QVERIFY(Timer.Enabled());

    // x = 29 is spacing between the frames of bar and beat. Leaving the box ends the repeat
    // although the button is still down.
    Move(D, InGap, Qt::LeftButton);
    QVERIFY(!Timer.Enabled());
    QCOMPARE(D.cursor().shape(), Qt::PointingHandCursor);

    // Back over a box with the button still held: the cursor changes, no repeat.
    Move(D, OnBeat, Qt::LeftButton);
    QVERIFY(ShowsPositionCursor(D));
    QVERIFY(!Timer.Enabled());
    // Even an expiry now must add no click, so the count stays at the one from the press.
    ExpireOnce(Timer);
    QCOMPARE(int(Recorder.Clicks.size()), 1);
    Release(D, OnBeat);

    // Leaving the control from a box gives the cursor back as well.
    QEvent Leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the cursor can be checked at once.
    QApplication::sendEvent(&D, &Leave);
    QCOMPARE(D.cursor().shape(), Qt::PointingHandCursor);
}

void TestPosDisplay::withoutHandlerPressesDoNothingButCursorChanges()
{
    TPosDisplay D;
    SetUpAsPlayerWindow(D);
    D.grab();
    Move(D, QPoint(10, 10));
    QVERIFY(ShowsPositionCursor(D));
    Press(D, QPoint(10, 10));
    QVERIFY(!RepeatTimerOf(D).Enabled());
    // x = 88 lies in the gap to the right of the tick frame, which ends at 87.
    Move(D, QPoint(88, 10));
    QCOMPARE(D.cursor().shape(), Qt::PointingHandCursor);
}

void TestPosDisplay::positionCursorPicture()
{
    const QCursor Cursor = MakePositionCursor();
    QCOMPARE(Cursor.hotSpot(), QPoint(8, 0));
    const QImage Bits = Cursor.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage Mask = Cursor.mask().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(Bits.size(), QSize(32, 32));
    // Set bits of a QBitmap turn into black pixels, so a black mask pixel is an opaque one. Bits
    // decides between black and white only where the mask is set; elsewhere the cursor is
    // transparent.
    auto Opaque = [&](int X, int Y) { return Mask.pixelColor(X, Y) == Qt::black; };
    auto Black = [&](int X, int Y) { return Opaque(X, Y) && Bits.pixelColor(X, Y) == Qt::black; };
    auto White = [&](int X, int Y) { return Opaque(X, Y) && Bits.pixelColor(X, Y) == Qt::white; };
    QVERIFY(Black(8, 0));             // the arrow's tip
    QVERIFY(White(8, 3));             // inside the arrow head
    QVERIFY(!Opaque(0, 0));
    QVERIFY(Black(0, 12) && Black(16, 17));  // the miniature's outer corners
    QVERIFY(White(2, 14) && White(8, 14) && White(14, 14));  // its three boxes
    QVERIFY(!Opaque(20, 20) && !Opaque(31, 31));

    // A large picture of it, to look at.
    QImage View(32 * 8, 32 * 8, QImage::Format_RGB32);
    // The teal ground shows through where the cursor is transparent, so those places differ from
    // its white parts. Each cursor pixel becomes an 8 x 8 square.
    View.fill(QColor(0, 128, 128));
    QPainter Painter(&View);
    for (int Y = 0; Y < 32; ++Y)
        for (int X = 0; X < 32; ++X)
            if (Opaque(X, Y))
                Painter.fillRect(X * 8, Y * 8, 8, 8, Black(X, Y) ? Qt::black : Qt::white);
    Painter.end();
    View.save("/tmp/widgets-positioncursor.png");
}

QTEST_MAIN(TestPosDisplay)
#include "tst_PosDisplay.moc"
