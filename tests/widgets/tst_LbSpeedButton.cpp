// The picture button: momentary and latching groups, the down state set by code,
// and its down colour.

#include "WidgetTestSupport.h"

#include "widgets/LbSpeedButton.h"

#include <QtTest>
#include <memory>

using namespace vendrel;
using namespace widgettest;

namespace {

// Color24 keeps red in the lowest byte: 240 + 143 * 256 + 13 * 65536 = 888816.
constexpr Color24 Orange = 888816;  // red 240, green 143, blue 13
const QPoint Inside(16, 15);

// Three buttons of one group on one parent, counting their clicks.
struct Group {
    // The buttons are children of Parent, which deletes them, so the plain pointers need no
    // cleanup. Each OnClick holds this, so a Group has to stay where it was built. Index 0 gives
    // momentary buttons, the other indexes used here latching ones.
    Group(int Index, bool AllowAllUp)
    {
        for (auto& B : Buttons) {
            B = new TLbSpeedButton(&Parent);
            B->SetGroupIndex(Index);
            B->SetAllowAllUp(AllowAllUp);
            B->OnClick = [this] { ++Clicks; };
        }
    }
    QList<bool> DownStates() const
    {
        return {Buttons[0]->Down(), Buttons[1]->Down(), Buttons[2]->Down()};
    }
    QWidget Parent;
    std::array<TLbSpeedButton*, 3> Buttons{};
    int Clicks = 0;
};

} // namespace

class TestLbSpeedButton : public QObject {
    Q_OBJECT

private slots:
    void latchingGroupKeepsAtMostOneDown();
    void withoutAllUpTheDownButtonStaysDown();
    void momentaryButtonIsUpAfterAClick();
    void releaseOutsideIsNoClick();
    void groupsAreSeparateByIndexAndParent();
    void showsDownColourWhileDown();
};

void TestLbSpeedButton::latchingGroupKeepsAtMostOneDown()
{
    Group G(2, true);
    Click(*G.Buttons[0], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{true, false, false}));
    Click(*G.Buttons[1], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{false, true, false}));
    Click(*G.Buttons[1], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{false, false, false}));
    // The click that let the second button up counts like the two that pressed buttons down.
    QCOMPARE(G.Clicks, 3);

    // By code: the others of the group go up, and nothing clicks.
    G.Buttons[0]->SetDown(true);
    G.Buttons[2]->SetDown(true);
    QCOMPARE(G.DownStates(), (QList<bool>{false, false, true}));
    QCOMPARE(G.Clicks, 3);
}

void TestLbSpeedButton::withoutAllUpTheDownButtonStaysDown()
{
    Group G(1, false);
    Click(*G.Buttons[0], Inside);
    // With no all-up allowed, the second click cannot release the button, yet it is still
    // reported, hence two clicks.
    Click(*G.Buttons[0], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{true, false, false}));
    QCOMPARE(G.Clicks, 2);
}

void TestLbSpeedButton::momentaryButtonIsUpAfterAClick()
{
    Group G(0, false);
    TLbSpeedButton& B = *G.Buttons[0];
    Press(B, Inside);
    // The press alone neither latches nor clicks; the click is reported on release.
    QVERIFY(!B.Down());
    QCOMPARE(G.Clicks, 0);
    Release(B, Inside);
    QCOMPARE(G.Clicks, 1);

    // Its down state can be set by code as a memory; a click leaves it up again.
    B.SetDown(true);
    // Index 0 forms no exclusive group: setting the second button down leaves the first one down
    // too.
    G.Buttons[1]->SetDown(true);
    QCOMPARE(G.DownStates(), (QList<bool>{true, true, false}));
    Click(B, Inside);
    QVERIFY(!B.Down());
    QCOMPARE(G.Clicks, 2);
}

void TestLbSpeedButton::releaseOutsideIsNoClick()
{
    Group G(2, true);
    TLbSpeedButton& B = *G.Buttons[0];
    Press(B, Inside);
    // The move carries the held left button, as in a real drag off the button. The release then
    // ends the press with the latch unchanged.
    Move(B, QPoint(50, 50), Qt::LeftButton);
    Release(B, QPoint(50, 50));
    QVERIFY(!B.Down());
    QCOMPARE(G.Clicks, 0);
    Click(B, Inside, Qt::RightButton);  // only the left button clicks
    QCOMPARE(G.Clicks, 0);
}

void TestLbSpeedButton::groupsAreSeparateByIndexAndParent()
{
    Group A(1, true);
    Group B(1, true);
    // Cycle shares its parent with A's buttons but not their index, while B's buttons share the
    // index but not the parent. If either were ignored, a later SetDown would put an earlier
    // button up.
    auto* Cycle = new TLbSpeedButton(&A.Parent);
    Cycle->SetGroupIndex(99);
    Cycle->SetAllowAllUp(true);
    Cycle->SetDown(true);
    A.Buttons[0]->SetDown(true);
    B.Buttons[0]->SetDown(true);
    QVERIFY(Cycle->Down());
    QCOMPARE(A.DownStates(), (QList<bool>{true, false, false}));
    QCOMPARE(B.DownStates(), (QList<bool>{true, false, false}));
}

void TestLbSpeedButton::showsDownColourWhileDown()
{
    TLbSpeedButton B;
    B.SetGroupIndex(1);
    B.SetAllowAllUp(true);
    B.SetDownColor(Orange);
    B.SetCaption("Start Color");
    QFont Font("Arial");
    Font.setPixelSize(11);
    B.setFont(Font);
    // The pixel at (3, 3) lies clear of the caption, so it shows the plain face: silver while up,
    // the down colour while down.
    QCOMPARE(PixelAt(B.grab().toImage(), 3, 3), ColorSilver);
    B.SetDown(true);
    const QImage Down = B.grab().toImage();
    SaveForViewing(Down, "speedbutton");
    QCOMPARE(PixelAt(Down, 3, 3), Orange);
    QVERIFY(PixelsLike(Down, QRect(2, 2, 28, 26), Qt::black) > 0);  // the caption
}

QTEST_MAIN(TestLbSpeedButton)
#include "tst_LbSpeedButton.moc"
