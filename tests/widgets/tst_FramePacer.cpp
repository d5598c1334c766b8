// Repaints handed to Qt once per screen frame: a frame's first request paints at
// once, requests within a painted frame wait for the next one, steps 10 ms apart
// paint every frame of a 60 Hz screen, and the last request always paints.

#include "WidgetTestSupport.h"

#include "widgets/FramePacer.h"

#include <QtTest>
#include <cstdint>

using namespace vendrel;
using namespace widgettest;

namespace {

constexpr int64_t Ms = 1000000;
constexpr int64_t Frame = 1000000000 / 60;

struct Shown {
    QWidget Widget;
    PaintCounter Paints{Widget};
    Shown()
    {
        Widget.resize(100, 20);
        Widget.show();
    }
};

} // namespace

class TestFramePacer : public QObject {
    Q_OBJECT

private slots:
    void paintsOncePerFrame_data();
    void paintsOncePerFrame();
    void gathersTheFramesRequestsOfAllWidgets();
    void theLastRequestPaintsWithoutAFollower();
};

void TestFramePacer::paintsOncePerFrame_data()
{
    QTest::addColumn<QList<int>>("steps");     // ms of each request
    QTest::addColumn<QList<int>>("painting");  // the requests that paint at once (1) or wait (0)
    QTest::newRow("the first request paints") << QList<int>{0} << QList<int>{1};
    QTest::newRow("within the frame waits") << QList<int>{0, 5, 16} << QList<int>{1, 0, 0};
    // Frames keep their own beat: 0, 16.7, 33.3, 50 ms are painted by the steps at
    // 0, 20, 40 and 50 ms, three in 50 ms as the screen shows them.
    QTest::newRow("10 ms steps paint at 60 Hz") << QList<int>{0, 10, 20, 30, 40, 50, 60, 70}
                                                << QList<int>{1, 0, 1, 0, 1, 1, 0, 1};
    QTest::newRow("after a pause the beat starts anew") << QList<int>{0, 500, 510, 517}
                                                        << QList<int>{1, 1, 0, 1};
}

void TestFramePacer::paintsOncePerFrame()
{
    QFETCH(QList<int>, steps);
    QFETCH(QList<int>, painting);
    int64_t Now = 1000 * Ms;
    FramePacer Pacer([&Now] { return Now; }, Frame);
    Shown S;
    QVERIFY(QTest::qWaitForWindowExposed(&S.Widget));
    QApplication::processEvents();
    const QRect Box(10, 2, 20, 16);
    for (int I = 0; I < steps.size(); ++I) {
        Now = 1000 * Ms + steps[I] * Ms;
        S.Paints.Painted = QRegion();
        Pacer.Update(&S.Widget, Box);
        QApplication::processEvents();
        QCOMPARE(S.Paints.Painted, painting[I] ? QRegion(Box) : QRegion());
    }
}

void TestFramePacer::gathersTheFramesRequestsOfAllWidgets()
{
    int64_t Now = 1000 * Ms;
    FramePacer Pacer([&Now] { return Now; }, Frame);
    Shown Time, Position;
    QVERIFY(QTest::qWaitForWindowExposed(&Time.Widget));
    QVERIFY(QTest::qWaitForWindowExposed(&Position.Widget));
    QApplication::processEvents();

    Pacer.Update(&Time.Widget);
    QApplication::processEvents();
    for (Shown* S : {&Time, &Position}) {
        S->Paints.Count = 0;
        S->Paints.Painted = QRegion();
    }
    // Within the frame: a box of one widget, then two boxes of the other.
    Now += 5 * Ms;
    Pacer.Update(&Position.Widget, QRect(0, 0, 10, 10));
    Pacer.Update(&Position.Widget, QRect(50, 0, 10, 10));
    QApplication::processEvents();
    QCOMPARE(Position.Paints.Count, 0);
    // The next frame's first request paints all that waited, each widget once.
    Now += 15 * Ms;
    Pacer.Update(&Time.Widget);
    QApplication::processEvents();
    QCOMPARE(Time.Paints.Painted, QRegion(Time.Widget.rect()));
    QCOMPARE(Position.Paints.Count, 1);
    QCOMPARE(Position.Paints.Painted, QRegion(0, 0, 10, 10) + QRegion(50, 0, 10, 10));
}

void TestFramePacer::theLastRequestPaintsWithoutAFollower()
{
    FramePacer Pacer({}, Frame);   // the real clock: the late paint comes from a timer
    Shown S;
    QVERIFY(QTest::qWaitForWindowExposed(&S.Widget));
    QApplication::processEvents();
    Pacer.Update(&S.Widget);
    Pacer.Update(&S.Widget, QRect(0, 0, 5, 5));   // the same frame: waits
    QApplication::processEvents();
    S.Paints.Count = 0;
    QTRY_COMPARE_WITH_TIMEOUT(S.Paints.Count, 1, 1000);
    // A widget gone while its paint waited is left out.
    auto* Gone = new QWidget;
    Gone->show();
    Pacer.Update(Gone);
    Pacer.Update(Gone);
    delete Gone;
    QTest::qWait(3 * Frame / Ms);
}

QTEST_MAIN(TestFramePacer)
#include "tst_FramePacer.moc"
