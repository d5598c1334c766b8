// The time display: the split of the time, its text, its frame and text placement,
// and that an unchanged value draws nothing.

#include "WidgetTestSupport.h"

#include "widgets/FramePacer.h"
#include "widgets/cmpTimeDisplay.h"

#include <QFontMetrics>
#include <QtTest>

using namespace vendrel;
using namespace widgettest;

namespace {

// 27648 is 0x006C00, which is red 0, green 108 and blue 0 with red in the low byte.
constexpr Color24 DarkGreen = 27648;

// The player window's time display.
void SetUpAsPlayerWindow(TTimeDisplay& D)
{
    // At 90 x 24 the outermost column is 89 and the outermost row 23. The frame test probes those
    // coordinates directly, so a new size here means new numbers there.
    D.resize(90, 24);
    D.SetBevelInner(BevelCut::None);
    D.SetBevelOuter(BevelCut::Lowered);
    D.SetBorderStyle(BorderKind::None);
    D.SetAlignment(TextAlignment::Left);
    D.SetColor(DarkGreen);
    QFont Font("Courier New");
    // A size in pixels rather than points keeps the text height independent of the screen's
    // resolution.
    Font.setPixelSize(12);
    D.setFont(Font);
    QPalette Palette = D.palette();
    Palette.setColor(QPalette::WindowText, Qt::white);
    D.setPalette(Palette);
}

// The first and last column holding white text pixels inside the one-pixel frame.
QPair<int, int> InkedColumns(const QImage& Image)
{
    // These starting values mark an image without ink: First stays at the image width and Last at
    // -1, so the caller's upper limit on First fails instead of passing by chance.
    int First = Image.width(), Last = -1;
    // The outermost columns and rows are left out because the highlight side of the frame comes
    // from the palette and may be white too.
    for (int X = 1; X < Image.width() - 1; ++X)
        if (PixelsLike(Image, QRect(X, 1, 1, Image.height() - 2), Qt::white) > 0) {
            First = std::min(First, X);
            Last = X;
        }
    return {First, Last};
}

} // namespace

class TestTimeDisplay : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a data slot with its test by the _data suffix, so the two must be renamed
    // together.
    void splitsAndFormatsTheTime_data();
    void splitsAndFormatsTheTime();
    void redrawsOnlyWhenSomethingChanged();
    void paintsFrameFillAndText();
    void placesTheTextByAlignment_data();
    void placesTheTextByAlignment();
};

void TestTimeDisplay::splitsAndFormatsTheTime_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("split");  // hours, minutes, seconds, hundredths
    // The hours are padded to two places with a blank, not a zero.
    QTest::newRow("zero") << 0 << " 0:00:00.00" << QList<int>{0, 0, 0, 0};
    // 59999 ms leaves 999 ms after 59 seconds, and 999 / 10 truncates to 99 hundredths, so nothing
    // carries into the minutes.
    QTest::newRow("just short of a minute") << 59999 << " 0:00:59.99" << QList<int>{0, 0, 59, 99};
    QTest::newRow("ten hours") << 36000000 << "10:00:00.00" << QList<int>{10, 0, 0, 0};
    // 3723450 is 3600000 + 2 * 60000 + 3 * 1000 + 450, which gives 45 hundredths.
    QTest::newRow("1:02:03.45") << 3723450 << " 1:02:03.45" << QList<int>{1, 2, 3, 45};
    QTest::newRow("hundredths truncate") << 3723459 << " 1:02:03.45" << QList<int>{1, 2, 3, 45};
    // Hours neither wrap nor get cut at two digits: 360000000 / 3600000 is 100, and the text grows
    // by one character.
    QTest::newRow("past a hundred hours") << 360000000 << "100:00:00.00" << QList<int>{100, 0, 0, 0};
}

void TestTimeDisplay::splitsAndFormatsTheTime()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QFETCH(QList<int>, split);
    TTimeDisplay D;
    D.SetTime(12345);  // every row changes the value
    D.SetTime(ms);
    QCOMPARE(D.Time(), ms);
    QCOMPARE(D.Text(), text);
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    QCOMPARE((QList<int>{D.Hours(), D.Mins(), D.Secs(), D.CS()}), split);
}

void TestTimeDisplay::redrawsOnlyWhenSomethingChanged()
{
    TTimeDisplay D;
    SetUpAsPlayerWindow(D);
    D.SetTime(59999);
    D.show();
    QVERIFY(QTest::qWaitForWindowExposed(&D));
    PaintCounter Paints(D);
    // A paint the pacer put off to a later screen frame lands first.
    QTRY_VERIFY(FramePacer::Shared().Idle());
    // An idle pacer has only called update() on its widgets. The paint events may still be queued,
    // and must be delivered before the count is reset.
    QApplication::processEvents();

    Paints.Count = 0;
    // Each of these calls repeats a value the display already holds, so none of them may lead to a
    // paint.
    D.SetTime(59999);
    D.SetBevelOuter(BevelCut::Lowered);
    D.SetAlignment(TextAlignment::Left);
    D.SetColor(DarkGreen);
    QApplication::processEvents();
    QCOMPARE(Paints.Count, 0);

    D.SetTime(60000);   // painted with the next screen frame
    // The wait keeps events running, because the pacer may hold the request back until its timer
    // fires.
    QTRY_VERIFY(Paints.Count > 0);
    QCOMPARE(D.Text(), QString(" 0:01:00.00"));
}

void TestTimeDisplay::paintsFrameFillAndText()
{
    TTimeDisplay D;
    SetUpAsPlayerWindow(D);
    D.SetTime(3723450);
    const QImage Image = D.grab().toImage();
    SaveForViewing(Image, "timedisplay");

    const Color24 Shadow = ToColor24(D.palette().color(QPalette::Dark));
    const Color24 Highlight = ToColor24(D.palette().color(QPalette::Light));
    // The lowered frame goes round the whole control.
    QCOMPARE(PixelAt(Image, 0, 0), Shadow);
    // The corners show which line owns them. With X and Y 0, width 89 and height 23,
    // DrawBevelFrame's first line covers (0,23) up to (0,0) and on to (89,0). The second starts at
    // (89,1) and ends at (1,23), so (89,0) and (0,23) are still Shadow.
    QCOMPARE(PixelAt(Image, 89, 0), Shadow);
    QCOMPARE(PixelAt(Image, 0, 23), Shadow);
    QCOMPARE(PixelAt(Image, 0, 12), Shadow);
    QCOMPARE(PixelAt(Image, 89, 1), Highlight);
    QCOMPARE(PixelAt(Image, 89, 23), Highlight);
    QCOMPARE(PixelAt(Image, 1, 23), Highlight);
    QCOMPARE(PixelAt(Image, 1, 1), DarkGreen);
    QCOMPARE(PixelAt(Image, 88, 22), DarkGreen);

    // The text starts 4 pixels from the top and is drawn in white.
    QVERIFY(PixelsLike(Image, QRect(1, 1, 88, 3), Qt::white) == 0);
    QVERIFY(PixelsLike(Image, QRect(1, 4, 88, 16), Qt::white) > 20);

    // With both bevels set the inner frame lies one pixel further in, on columns 1 to 88. Its cut
    // is the opposite of the outer one, so the colours swap between the two rings, and (88,1)
    // still belongs to the inner top line.
    D.SetBevelOuter(BevelCut::Raised);
    D.SetBevelInner(BevelCut::Lowered);
    const QImage Both = D.grab().toImage();
    QCOMPARE(PixelAt(Both, 0, 0), Highlight);
    QCOMPARE(PixelAt(Both, 89, 12), Shadow);
    QCOMPARE(PixelAt(Both, 1, 1), Shadow);
    QCOMPARE(PixelAt(Both, 88, 12), Highlight);
    QCOMPARE(PixelAt(Both, 88, 1), Shadow);
}

void TestTimeDisplay::placesTheTextByAlignment_data()
{
    QTest::addColumn<int>("alignment");
    QTest::newRow("left") << int(TextAlignment::Left);
    QTest::newRow("right") << int(TextAlignment::Right);
    QTest::newRow("centre") << int(TextAlignment::Center);
}

void TestTimeDisplay::placesTheTextByAlignment()
{
    QFETCH(int, alignment);
    TTimeDisplay D;
    SetUpAsPlayerWindow(D);
    // The control is wider than the player's 90 pixels to leave more spare room, so that the three
    // alignments put the text in clearly different places.
    D.resize(120, 24);
    D.SetAlignment(TextAlignment(alignment));
    D.SetTime(36000000);  // "10:00:00.00": ink starts with the first character
    const QFontMetrics Metrics(D.font());
    // The expected start follows from this width. If it were 77, the text would start at 2 for
    // left, at 118 - 77 - 1 = 40 for right and at 1 + 40 / 2 = 21 for centre.
    const int TextWidth = Metrics.horizontalAdvance(D.Text());
    // Text rectangle: left 1, right 120 - 2.
    const int Left = alignment == int(TextAlignment::Left)    ? 1 + 1
                     : alignment == int(TextAlignment::Right) ? 118 - TextWidth - 1
                                                              : 1 + (117 - TextWidth) / 2;
    const auto [First, Last] = InkedColumns(D.grab().toImage());
    // The two pixels of tolerance allow for the blank space a character may have before its first
    // ink.
    QVERIFY2(First >= Left && First <= Left + 2, qPrintable(QString("first ink at %1, text at %2").arg(First).arg(Left)));
    QVERIFY(Last < Left + TextWidth);
}

QTEST_MAIN(TestTimeDisplay)
#include "tst_TimeDisplay.moc"
