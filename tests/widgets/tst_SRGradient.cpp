// The gradient background: where its colours lie, its bands, and the mouse-down
// event the windows drag themselves by.

#include "WidgetTestSupport.h"

#include "widgets/SRGradient.h"

#include <QtTest>

using namespace vendrel;
using namespace widgettest;

namespace {

constexpr Color24 Grey140 = 9211020;
constexpr Color24 Grey180 = 11842740;

// The main window's background.
void SetUpAsPlayerWindow(TSRGradient& G)
{
    G.resize(676, 56);
    G.SetStartColor(Grey140);
    G.SetEndColor(Grey180);
    G.SetStyle(TSRGradient::gsCornerBottomLeft);
    G.SetDirection(TSRGradient::gdUpLeft);
    G.SetStepWidth(1);
}

} // namespace

class TestSRGradient : public QObject {
    Q_OBJECT

private slots:
    void runsFromStartToEndColour_data();
    void runsFromStartToEndColour();
    void cornerStyleHasBandsAroundTheCorner();
    void stepWidthMakesBands();
    void reportsMouseDown();
    void partialPaintsMatchAWholePaintAndFollowChanges();
};

void TestSRGradient::runsFromStartToEndColour_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QPoint>("startAt");
    QTest::addColumn<QPoint>("endAt");
    QTest::newRow("corner, up-left") << int(TSRGradient::gsCornerBottomLeft) << int(TSRGradient::gdUpLeft)
                                     << QPoint(675, 0) << QPoint(0, 55);
    QTest::newRow("corner, down-right") << int(TSRGradient::gsCornerBottomLeft) << int(TSRGradient::gdDownRight)
                                        << QPoint(0, 55) << QPoint(675, 0);
    QTest::newRow("horizontal") << int(TSRGradient::gsHorizontal) << int(TSRGradient::gdDownRight)
                                << QPoint(0, 20) << QPoint(675, 20);
    QTest::newRow("vertical, up-left") << int(TSRGradient::gsVertical) << int(TSRGradient::gdUpLeft)
                                       << QPoint(300, 55) << QPoint(300, 0);
}

void TestSRGradient::runsFromStartToEndColour()
{
    QFETCH(int, style);
    QFETCH(int, direction);
    QFETCH(QPoint, startAt);
    QFETCH(QPoint, endAt);
    TSRGradient G;
    SetUpAsPlayerWindow(G);
    G.SetStyle(TSRGradient::TGradientStyle(style));
    G.SetDirection(TSRGradient::TGradientDirection(direction));
    const QImage Image = G.grab().toImage();
    if (QTest::currentDataTag() == QByteArray("corner, up-left"))
        SaveForViewing(Image, "gradient");
    QCOMPARE(PixelAt(Image, startAt.x(), startAt.y()), Grey140);
    QCOMPARE(PixelAt(Image, endAt.x(), endAt.y()), Grey180);
}

void TestSRGradient::cornerStyleHasBandsAroundTheCorner()
{
    TSRGradient G;
    SetUpAsPlayerWindow(G);
    const QImage Image = G.grab().toImage();
    // Lighter towards the bottom-left corner along the bottom row and the left column.
    QVERIFY(Image.pixelColor(100, 55).red() > Image.pixelColor(400, 55).red());
    QVERIFY(Image.pixelColor(0, 20).red() > Image.pixelColor(0, 0).red());
    // Halfway along the bottom row has the colour of halfway up the left column.
    QVERIFY(std::abs(Image.pixelColor(338, 55).red() - Image.pixelColor(0, 27).red()) <= 1);
    QVERIFY(std::abs(Image.pixelColor(338, 55).red() - Image.pixelColor(0, 0).red()) > 10);
}

void TestSRGradient::stepWidthMakesBands()
{
    TSRGradient G;
    SetUpAsPlayerWindow(G);
    G.SetStyle(TSRGradient::gsHorizontal);
    G.SetDirection(TSRGradient::gdDownRight);
    G.SetStepWidth(10);
    const QImage Image = G.grab().toImage();
    QCOMPARE(PixelAt(Image, 0, 5), PixelAt(Image, 9, 5));
    QVERIFY(PixelAt(Image, 9, 5) != PixelAt(Image, 10, 5));
    QCOMPARE(PixelAt(Image, 0, 5), Grey140);
    QCOMPARE(PixelAt(Image, 675, 5), Grey180);
}

void TestSRGradient::reportsMouseDown()
{
    TSRGradient G;
    SetUpAsPlayerWindow(G);
    Press(G, QPoint(5, 5));  // no handler: nothing happens

    QList<QList<int>> Downs;
    G.OnMouseDown = [&](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        Downs << QList<int>{int(Button), int(Shift), X, Y};
    };
    SendMouse(G, QEvent::MouseButtonPress, QPoint(120, 30), Qt::RightButton, Qt::RightButton,
              Qt::ShiftModifier);
    Press(G, QPoint(3, 4), Qt::LeftButton);
    QCOMPARE(Downs, (QList<QList<int>>{{int(Qt::RightButton), int(Qt::ShiftModifier), 120, 30},
                                        {int(Qt::LeftButton), int(Qt::NoModifier), 3, 4}}));
}

void TestSRGradient::partialPaintsMatchAWholePaintAndFollowChanges()
{
    // The window's gradient is painted from a picture made once; a paint of a small
    // area (the one under a display) must give exactly the pixels of a whole paint.
    TSRGradient G;
    SetUpAsPlayerWindow(G);
    const QImage Whole = G.grab().toImage();
    const QRect Under(407, 14, 90, 24);
    QCOMPARE(G.grab(Under).toImage(), Whole.copy(Under));
    QCOMPARE(G.grab().toImage(), Whole);

    // A new look or size is painted anew, never from the old picture.
    G.SetEndColor(Grey140);
    QCOMPARE(PixelAt(G.grab(Under).toImage(), 0, 0), Grey140);
    G.SetEndColor(Grey180);
    QCOMPARE(G.grab().toImage(), Whole);
    G.resize(338, 56);
    const QImage Half = G.grab().toImage();
    QCOMPARE(Half.size(), QSize(338, 56));
    // Up-left: the end colour at the corner, the start colour at the far edges.
    QCOMPARE(PixelAt(Half, 0, 55), Grey180);
    QCOMPARE(PixelAt(Half, 337, 0), Grey140);
}

QTEST_MAIN(TestSRGradient)
#include "tst_SRGradient.moc"
