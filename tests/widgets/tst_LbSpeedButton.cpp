// The picture button: momentary and latching groups, the down state set by code,
// its down colour, and what the keyboard and assistive technology can do with it.

#include "WidgetTestSupport.h"

#include "widgets/LbSpeedButton.h"

#include <QAccessible>
#include <QtTest>
#include <memory>

using namespace vendrel;
using namespace widgettest;

namespace {

// Red sits in the low byte and blue in the high one: 240 + 143 * 256 + 13 * 65536 = 888816.
constexpr Color24 Orange = 888816;  // red 240, green 143, blue 13
// The tests that use this point never resize the buttons, so it relies on their default size;
// releaseOutsideIsNoClick takes (50, 50) as a point beyond that size.
const QPoint Inside(16, 15);

// Three buttons of one group on one parent, counting their clicks.
struct Group {
    // Each button is a child of Parent, which deletes it, so the array holds plain pointers.
    // Nothing here places the buttons, and the tests don't depend on it: events go straight to one
    // widget, so overlap doesn't decide which button is clicked.
    Group(int Index, bool AllowAllUp)
    {
        for (auto& B : Buttons) {
            B = new TLbSpeedButton(&Parent);
            B->SetGroupIndex(Index);
            B->SetAllowAllUp(AllowAllUp);
            // The lambda keeps a pointer to this Group. The QWidget member makes a Group
            // impossible to copy, so the pointer can't end up counting for another one.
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
    void aTabStopClicksOnSpaceAndEnter_data();
    void aTabStopClicksOnSpaceAndEnter();
    void assistiveTechnologySeesAButtonAndPressesIt();
};

void TestLbSpeedButton::aTabStopClicksOnSpaceAndEnter_data()
{
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<bool>("Clicks");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    // Keypad Enter arrives with KeypadModifier set, so a button that insisted on no modifiers at
    // all would fail this row, while Ctrl+Space in the next row must be refused.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << false;
    QTest::newRow("a letter") << int(Qt::Key_S) << int(Qt::NoModifier) << false;
}

void TestLbSpeedButton::aTabStopClicksOnSpaceAndEnter()
{
    QFETCH(int, Key);
    QFETCH(int, Modifiers);
    QFETCH(bool, Clicks);
    Group G(3, true);
    QVERIFY(G.Buttons[0]->focusPolicy() == Qt::NoFocus);   // only when asked
    for (auto* B : G.Buttons)
        B->SetTabStop(true);
    QVERIFY(G.Buttons[0]->focusPolicy() == Qt::TabFocus);   // a click still takes no focus
    G.Parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&G.Parent));
    // The middle button gets the key, so the expected {false, Clicks, false} shows a latch that
    // landed on a neighbour as well as one that is missing.
    G.Buttons[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(G.Buttons[1], Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
    QCOMPARE(G.Clicks, Clicks ? 1 : 0);
    QCOMPARE(G.DownStates(), (QList<bool>{false, Clicks, false}));   // latched as by a click
}

void TestLbSpeedButton::assistiveTechnologySeesAButtonAndPressesIt()
{
    Group Latching(4, true);
    TLbSpeedButton* Button = Latching.Buttons[0];
    Button->setAccessibleName(QStringLiteral("Start"));
    Button->setAccessibleDescription(QStringLiteral("Start, Space"));
    // Qt owns the interface it returns, so the test must not delete it.
    QAccessibleInterface* Seen = QAccessible::queryAccessibleInterface(Button);
    QVERIFY(Seen != nullptr);
    QCOMPARE(Seen->role(), QAccessible::Button);
    QCOMPARE(Seen->text(QAccessible::Name), QStringLiteral("Start"));
    QCOMPARE(Seen->text(QAccessible::Description), QStringLiteral("Start, Space"));
    QVERIFY(Seen->state().checkable);
    QVERIFY(!Seen->state().checked);
    QAccessibleActionInterface* Actions = Seen->actionInterface();
    QVERIFY(Actions != nullptr);
    QVERIFY(Actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press action has to do all that a mouse click does: call OnClick once and latch the
    // button. The state is asked for again afterwards because state() returns a copy, not a live
    // view.
    Actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(Latching.Clicks, 1);
    QVERIFY(Seen->state().checked);

    // Without a name of its own, its caption names it; a momentary one is no toggle.
    Group Momentary(0, false);
    // Group index 0 is what makes this button momentary, and so not checkable; the latching one
    // above has index 4.
    Momentary.Buttons[0]->SetCaption(QStringLiteral("Midi Set"));
    QAccessibleInterface* Plain = QAccessible::queryAccessibleInterface(Momentary.Buttons[0]);
    QCOMPARE(Plain->text(QAccessible::Name), QStringLiteral("Midi Set"));
    QVERIFY(!Plain->state().checkable);
}

void TestLbSpeedButton::latchingGroupKeepsAtMostOneDown()
{
    Group G(2, true);
    Click(*G.Buttons[0], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{true, false, false}));
    Click(*G.Buttons[1], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{false, true, false}));
    // With all-up allowed, a click on the button that is down raises it. That click counts too,
    // which gives three clicks for three presses.
    Click(*G.Buttons[1], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{false, false, false}));
    QCOMPARE(G.Clicks, 3);

    // By code: the others of the group go up, and nothing clicks.
    G.Buttons[0]->SetDown(true);
    G.Buttons[2]->SetDown(true);
    QCOMPARE(G.DownStates(), (QList<bool>{false, false, true}));
    QCOMPARE(G.Clicks, 3);
}

// The second click finds the button down and may not raise it, since the group would then have
// none down. OnClick is still called, so Clicks reaches 2 although the state doesn't change: a
// handler can't take a click as proof of a change.
void TestLbSpeedButton::withoutAllUpTheDownButtonStaysDown()
{
    Group G(1, false);
    Click(*G.Buttons[0], Inside);
    Click(*G.Buttons[0], Inside);
    QCOMPARE(G.DownStates(), (QList<bool>{true, false, false}));
    QCOMPARE(G.Clicks, 2);
}

void TestLbSpeedButton::momentaryButtonIsUpAfterAClick()
{
    Group G(0, false);
    TLbSpeedButton& B = *G.Buttons[0];
    Press(B, Inside);
    // A momentary button held by the mouse doesn't report Down(), and the click comes with the
    // release, not with the press.
    QVERIFY(!B.Down());
    QCOMPARE(G.Clicks, 0);
    Release(B, Inside);
    QCOMPARE(G.Clicks, 1);

    // Its down state can be set by code as a memory; a click leaves it up again.
    B.SetDown(true);
    // Index 0 is no group: setting the second button down leaves the first one down, where buttons
    // sharing a nonzero index would have swapped.
    G.Buttons[1]->SetDown(true);
    QCOMPARE(G.DownStates(), (QList<bool>{true, true, false}));
    Click(B, Inside);
    QVERIFY(!B.Down());
    QCOMPARE(G.Clicks, 2);
}

// The button latches, so a release wrongly taken as a click would show twice, in Down() and in
// Clicks. The move with the left button held comes first, as it would from a real mouse leaving
// the button.
void TestLbSpeedButton::releaseOutsideIsNoClick()
{
    Group G(2, true);
    TLbSpeedButton& B = *G.Buttons[0];
    Press(B, Inside);
    Move(B, QPoint(50, 50), Qt::LeftButton);
    Release(B, QPoint(50, 50));
    QVERIFY(!B.Down());
    QCOMPARE(G.Clicks, 0);
    Click(B, Inside, Qt::RightButton);  // only the left button clicks
    QCOMPARE(G.Clicks, 0);
}

// A and B share index 1 but not a parent, while Cycle shares A's parent but not its index. Cycle
// goes down first and B's button last, so a group drawn too wide would raise a button set earlier
// and fail one of the checks.
void TestLbSpeedButton::groupsAreSeparateByIndexAndParent()
{
    Group A(1, true);
    Group B(1, true);
    // A.Parent owns and deletes this button; it is not in A.Buttons, so DownStates() leaves it
    // out.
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
    // The pixel at (3, 3) is taken as plain face, clear of the caption. Checking it while the
    // button is up proves that the down colour doesn't show too early.
    QCOMPARE(PixelAt(B.grab().toImage(), 3, 3), ColorSilver);
    B.SetDown(true);
    const QImage Down = B.grab().toImage();
    SaveForViewing(Down, "speedbutton");
    QCOMPARE(PixelAt(Down, 3, 3), Orange);
    // The orange face can't be counted as caption: its red of 240 and green of 143 are both 64 or
    // more away from black.
    QVERIFY(PixelsLike(Down, QRect(2, 2, 28, 26), Qt::black) > 0);  // the caption
}

QTEST_MAIN(TestLbSpeedButton)
#include "tst_LbSpeedButton.moc"
