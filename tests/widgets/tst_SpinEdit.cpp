// The spin editor: limits (equal ones mean none), stepping by buttons and arrow
// keys, disabled typing, and its change, click and key events.

#include "WidgetTestSupport.h"

#include "widgets/SpinEdit.h"

#include <QAccessible>
#include <QtTest>
#include <climits>

using namespace vendrel;
using namespace widgettest;

namespace {

// The number box ends where the buttons begin, at x = 43 - 15 = 28, so x = 10 lies in the box and
// x = 35 on a button.
const QPoint InNumberBox(10, 10);
const QPoint OnUpButton(35, 4);     // 43 x 21: the buttons take the right 15 pixels
const QPoint OnDownButton(35, 16);

// The value goes in last, so it is held against the final limits and not against those the editor
// was created with. Tests that count changes set OnChange after this call, which keeps the setup
// out of their counts.
void SetUp(TSpinEdit& S, int Min, int Max, int Value)
{
    // The click points above hold for this size only.
    S.resize(43, 21);
    S.SetMinValue(Min);
    S.SetMaxValue(Max);
    S.SetValue(Value);
}

} // namespace

class TestSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void limitsTheValue_data();
    void limitsTheValue();
    void stepsByOneWithKeysAndButtons();
    void changeEventOnlyOnRealChange();
    void typingIsDisabled();
    void clickIntoNumberBoxIsReported();
    void heldButtonRepeats();
    void assistiveTechnologyReadsAndSetsTheValue();
};

void TestSpinEdit::assistiveTechnologyReadsAndSetsTheValue()
{
    TSpinEdit Spin;
    Spin.SetMinValue(1);
    Spin.SetMaxValue(400);
    Spin.SetValue(100);
    Spin.setAccessibleName(QStringLiteral("Tempo"));
    QAccessibleInterface* Seen = QAccessible::queryAccessibleInterface(&Spin);
    QVERIFY(Seen != nullptr);
    QCOMPARE(Seen->role(), QAccessible::SpinBox);
    QCOMPARE(Seen->text(QAccessible::Name), QStringLiteral("Tempo"));
    QCOMPARE(Seen->text(QAccessible::Value), QStringLiteral("100"));
    QAccessibleValueInterface* Value = Seen->valueInterface();
    QVERIFY(Value != nullptr);
    QCOMPARE(Value->minimumValue().toInt(), 1);
    QCOMPARE(Value->maximumValue().toInt(), 400);
    int Changes = 0;
    Spin.OnChange = [&] { ++Changes; };
    // The value interface goes through the same limits and the same event as SetValue: 900 becomes
    // 400, and OnChange is called once.
    Value->setCurrentValue(900);   // limited as any other setting
    QCOMPARE(Spin.Value(), 400);
    QCOMPARE(Value->currentValue().toInt(), 400);
    QCOMPARE(Changes, 1);
}

void TestSpinEdit::limitsTheValue_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("value");
    QTest::newRow("tempo, typed 999") << 1 << 400 << 999 << 400;
    QTest::newRow("tempo, typed x") << 1 << 400 << 0 << 1;
    QTest::newRow("volume in range") << 0 << 128 << 127 << 127;
    QTest::newRow("transposer: no limits") << 0 << 0 << -300 << -300;
    // Equal limits switch limiting off whatever their value, so 5 and 5 let 1000000 through
    // instead of pinning the value to 5.
    QTest::newRow("equal limits elsewhere") << 5 << 5 << 1000000 << 1000000;
    QTest::newRow("int's end") << 0 << 0 << INT_MIN << INT_MIN;
}

void TestSpinEdit::limitsTheValue()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, set);
    QFETCH(int, value);
    TSpinEdit S;
    // No row expects the starting value of 3, so a SetValue that did nothing would fail in each of
    // them.
    SetUp(S, min, max, 3);
    S.SetValue(set);
    QCOMPARE(S.Value(), value);
}

void TestSpinEdit::stepsByOneWithKeysAndButtons()
{
    TSpinEdit S;
    SetUp(S, 1, 400, 399);
    QTest::keyClick(&S, Qt::Key_Up);
    QCOMPARE(S.Value(), 400);
    // Already at the maximum of 400, so this step changes nothing; the next one down therefore
    // gives 399.
    QTest::keyClick(&S, Qt::Key_Up);
    QCOMPARE(S.Value(), 400);
    QTest::keyClick(&S, Qt::Key_Down);
    QCOMPARE(S.Value(), 399);
    Click(S, OnDownButton);
    QCOMPARE(S.Value(), 398);
    Click(S, OnUpButton);
    QCOMPARE(S.Value(), 399);

    TSpinEdit Unlimited;
    // With equal limits nothing caps the value but int itself, and adding 1 to INT_MAX would be
    // signed overflow, which is undefined in C++.
    SetUp(Unlimited, 0, 0, INT_MAX);
    QTest::keyClick(&Unlimited, Qt::Key_Up);
    QCOMPARE(Unlimited.Value(), INT_MAX);  // stops instead of wrapping
}

void TestSpinEdit::changeEventOnlyOnRealChange()
{
    TSpinEdit S;
    SetUp(S, 0, 128, 20);
    int Changes = 0;
    S.OnChange = [&] { ++Changes; };
    S.SetValue(20);
    S.SetValue(500);  // limited to 128: a change
    S.SetValue(128);
    // The value is at its maximum of 128, so this key is no change either; of the four steps so
    // far only 500, limited to 128, counts.
    QTest::keyClick(&S, Qt::Key_Up);
    QCOMPARE(Changes, 1);
    // Lowering the maximum pulls the value from 128 to 100, and OnChange reports that like a
    // change made by SetValue.
    S.SetMaxValue(100);  // limits the value again
    QCOMPARE(S.Value(), 100);
    QCOMPARE(Changes, 2);
}

void TestSpinEdit::typingIsDisabled()
{
    TSpinEdit S;
    SetUp(S, 1, 400, 100);
    QList<int> Keys;
    S.OnKeyDown = [&](int Key, Qt::KeyboardModifiers) { Keys << Key; };
    // 1 and 14 both lie within 1 to 400, so it is not the limits that keep the value at 100. The
    // keys still reach OnKeyDown, in order.
    QTest::keyClicks(&S, "14");
    QTest::keyClick(&S, Qt::Key_Backspace);
    QCOMPARE(S.Value(), 100);
    QCOMPARE(Keys, (QList<int>{Qt::Key_1, Qt::Key_4, Qt::Key_Backspace}));
}

void TestSpinEdit::clickIntoNumberBoxIsReported()
{
    TSpinEdit S;
    SetUp(S, 1, 400, 100);
    int Clicks = 0;
    S.OnClick = [&] { ++Clicks; };
    Click(S, InNumberBox);
    QCOMPARE(Clicks, 1);
    // A click on a button steps the value, here to 101, but is not reported as a click into the
    // number box.
    Click(S, OnUpButton);
    Click(S, InNumberBox, Qt::RightButton);
    QCOMPARE(Clicks, 1);
    QCOMPARE(S.Value(), 101);
}

void TestSpinEdit::heldButtonRepeats()
{
    TSpinEdit S;
    SetUp(S, 1, 400, 100);
    // The repeat timer is found as a child of the editor, so the test needs no access to its
    // members.
    auto* Timer = S.findChild<WindowTimer*>();
    QVERIFY(Timer);
    // The press itself makes the first step, to 101, and starts the timer; the two expiries sent
    // by hand make it 103. No event loop runs in between, so the real timer can't add steps of its
    // own.
    Press(S, OnUpButton);
    QCOMPARE(S.Value(), 101);
    QVERIFY(Timer->Enabled());
    ExpireOnce(*Timer);
    ExpireOnce(*Timer);
    QCOMPARE(S.Value(), 103);
    Release(S, OnUpButton);
    QVERIFY(!Timer->Enabled());
    SaveForViewing(S.grab().toImage(), "spinedit");
}

QTEST_MAIN(TestSpinEdit)
#include "tst_SpinEdit.moc"
