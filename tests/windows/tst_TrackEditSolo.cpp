// The channel mute window: its tick boxes, the three bulk buttons, and what the
// engine does with the flags while a song plays.
#include "support/MidiFormRig.h"

#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/VendrelApplication.h"
#include "windows/WindowDrag.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/WidgetTestSupport.h"

#include <QCheckBox>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

namespace {

using TTicks = std::array<bool, 16>;

// The point (7, 7) is the middle of a 15 x 15 button, the size layoutAndCaptions checks. Clicking
// with the mouse, and not setting the state, runs the button's own down and up handling, on which
// the bulk tests depend.
void ClickButton(TLbSpeedButton* Button)
{
    widgettest::Click(*Button, QPoint(7, 7));
}

} // namespace

// Each test builds its own MidiFormRig, so ticks, buttons and engine flags start afresh in each
// and the tests can run in any order.
class TestTrackEditSolo : public QObject {
    Q_OBJECT

private slots:
    void layoutAndCaptions();
    // Qt Test calls the slot with the _data suffix first and then runs bulkButtons once for each
    // row. The two names must stay in step, or the QFETCH calls find no table.
    void bulkButtons_data();
    void bulkButtons();
    void everyChangeGoesToTheEngine();
    void mutedChannelIsSilencedWhileOthersPlay();
    void ticksOutliveANewSong();
    void lettersMoveTheFocus();
    void closedByTheWindowManagerItsButtonGoesOut();
    void backgroundDragsTheWindowWithAnyButton_data();
    void backgroundDragsTheWindowWithAnyButton();
    void systemMoveOnlyForALeftButtonThatMoves_data();
    void systemMoveOnlyForALeftButtonThatMoves();
};

void TestTrackEditSolo::layoutAndCaptions()
{
    // The rig is not shown here. The mute window exists as soon as the main form does, hidden, so
    // the tests on ticks can work its boxes without opening it.
    MidiFormRig Rig;
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    QVERIFY(!Mutes.isVisible());
    QVERIFY(Mutes.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(Mutes.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (int N = 1; N <= 16; ++N) {
        QCheckBox* Box = Mutes.MuteBox(N);
        // Box numbers start at 1 and each box stands 30 pixels right of the last: box 1 at x = 10,
        // box 16 at 10 + 30 * 15 = 460. The last one ends before x = 477, clear of the button at
        // 499.
        QCOMPARE(Box->geometry(), QRect(10 + 30 * (N - 1), 18, 17, 17));
        QCOMPARE(Box->text(), QStringLiteral("Ch%1").arg(N));
        QCOMPARE(Box->objectName(), QStringLiteral("MuteBox%1").arg(N));
    }
    // Numbers just outside 1 to 16 give a null pointer, so a caller that computes a number must
    // check the result.
    QCOMPARE(Mutes.MuteBox(0), nullptr);
    QCOMPARE(Mutes.MuteBox(17), nullptr);
    QCOMPARE(Mutes.MuteAllButDrumsButton->geometry(), QRect(499, 26, 15, 15));
    QCOMPARE(Mutes.MuteAllButton->GroupIndex(), 2);
    QVERIFY(Mutes.UnmuteAllButton->AllowAllUp());
}

void TestTrackEditSolo::bulkButtons_data()
{
    QTest::addColumn<QString>("clicks");   // buttons clicked in order: 1, 2, 3
    // One character per channel, x for muted. The first stands for channel 1, so the dot at index
    // 9 is channel 10, the drums.
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QString>("down");     // which of the three buttons is down

    QTest::newRow("mute all") << "1" << "xxxxxxxxxxxxxxxx" << "1";
    QTest::newRow("all but 10") << "2" << "xxxxxxxxx.xxxxxx" << "2";
    // The second click lets the button up again and takes the ticks away with it, so no button is
    // down at the end.
    QTest::newRow("all but 10, pressed again") << "22" << "................" << "";
    // Channel 10 gains its tick here, and button 2 goes up as button 1 goes down: the three act as
    // one group.
    QTest::newRow("mute all after all but 10") << "21" << "xxxxxxxxxxxxxxxx" << "1";
    QTest::newRow("unmute all") << "13" << "................" << "3";
    QTest::newRow("all but 10 after mute all") << "12" << "xxxxxxxxx.xxxxxx" << "2";
}

void TestTrackEditSolo::bulkButtons()
{
    QFETCH(QString, clicks);
    QFETCH(QString, ticks);
    QFETCH(QString, down);

    MidiFormRig Rig;
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    // The order gives the digits in the table their meaning: "2" is index 1, the button for all
    // but the drums.
    TLbSpeedButton* Buttons[] = {Mutes.MuteAllButton, Mutes.MuteAllButDrumsButton, Mutes.UnmuteAllButton};
    for (QChar C : clicks)
        ClickButton(Buttons[C.digitValue() - 1]);

    QCOMPARE(Pattern(Mutes.Mutes()), ticks);
    QString Down;
    for (int I = 0; I < 3; ++I)
        if (Buttons[I]->Down())
            Down += QString::number(I + 1);
    QCOMPARE(Down, down);
    // The boxes and the engine must agree, not just the boxes with the table. The engine counts
    // channels from 0, so index 9 is the box Ch10.
    for (int Channel = 0; Channel < 16; ++Channel)
        QCOMPARE(Rig.Form->Controller().Player().Iterator().ChannelMuted(Channel), ticks[Channel] == QLatin1Char('x'));
}

void TestTrackEditSolo::everyChangeGoesToTheEngine()
{
    MidiFormRig Rig;
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    // Box 3 is the engine's channel 2.
    Mutes.MuteBox(3)->click();
    QVERIFY(Rig.Form->Controller().Player().Iterator().ChannelMuted(2));
    // Set from code and not by a click: Qt sends toggled for this but not clicked, so the flag has
    // to reach the engine by a way that covers both.
    Mutes.MuteBox(16)->setChecked(true);
    QVERIFY(Rig.Form->Controller().Player().Iterator().ChannelMuted(15));
    Mutes.MuteBox(3)->click();
    QVERIFY(!Rig.Form->Controller().Player().Iterator().ChannelMuted(2));
    // Taking one tick away must leave the other channels' flags as they were.
    QVERIFY(Rig.Form->Controller().Player().Iterator().ChannelMuted(15));
}

void TestTrackEditSolo::mutedChannelIsSilencedWhileOthersPlay()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(40);   // key 60 and the first drum sound

    Mutes.MuteBox(10)->click();
    // The drum left sounding was released at once.
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
    // Drops what was sent before the mute, so that the list below holds only notes begun after it.
    Rig.Recorder->Clear();
    Rig.PlayMs(2000);
    std::vector<int> Statuses;
    for (auto [Status, Key] : NoteOns(Rig.Recorder->Messages()))
        Statuses.push_back(Status);
    // The low half of a note-on status is the channel counted from 0: 0x90 is channel 1, and a
    // drum note would appear as 0x99.
    QCOMPARE(Statuses, (std::vector<int>{0x90, 0x90, 0x90, 0x90}));   // keys 61..64, no drums

    Mutes.MuteBox(10)->click();
    // Cleared once more, so the drum found below must have started after the tick was taken away.
    Rig.Recorder->Clear();
    Rig.PlayMs(500);
    const auto Notes = NoteOns(Rig.Recorder->Messages());
    QVERIFY(std::find(Notes.begin(), Notes.end(), std::make_pair(0x99, 36)) != Notes.end());
}

void TestTrackEditSolo::ticksOutliveANewSong()
{
    TempFile First("first.mid", Melody());
    TempFile Second("second.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(First.Name());
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    Mutes.MuteBox(1)->click();

    Rig.Open(Second.Name());
    QVERIFY(Mutes.MuteBox(1)->isChecked());
    // The flag has to survive in the engine as well as in the box; a box still ticked over a
    // channel that sounds would mislead.
    QVERIFY(Rig.Form->Controller().Player().Iterator().ChannelMuted(0));
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1200);
    // Channel 1 is muted, so a melody note with status 0x90 fails here; only drum notes may come
    // through.
    for (auto [Status, Key] : NoteOns(Rig.Recorder->Messages()))
        QCOMPARE(Status, 0x99);
}

void TestTrackEditSolo::closedByTheWindowManagerItsButtonGoesOut()
{
    MidiFormRig Rig;
    Rig.Show();
    // F7 on the main window shows or hides the mute window, and MuteButton has to follow the
    // window's state whichever way it changes.
    QTest::keyClick(Rig.Window(), Qt::Key_F7);
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    QVERIFY(Mutes.isVisible());
    QVERIFY(Rig.Form->MuteButton->Down());
    // Alt+F4 on it: the window manager asks it to close.
    QVERIFY(Mutes.close());
    QVERIFY(!Mutes.isVisible());
    QVERIFY(!Rig.Form->MuteButton->Down());
    // F7 shows it again at once (not first a hide for a button that was left down).
    QTest::keyClick(Rig.Window(), Qt::Key_F7);
    QVERIFY(Mutes.isVisible());
    QVERIFY(Rig.Form->MuteButton->Down());
    // The main window's own hiding of it is no close.
    QTest::keyClick(Rig.Window(), Qt::Key_F7);
    QVERIFY(!Mutes.isVisible());
}

void TestTrackEditSolo::lettersMoveTheFocus()
{
    MidiFormRig Rig;
    Rig.Show();
    Rig.Form->MuteButtonClick();
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    QVERIFY(Mutes.isVisible());

    QTest::keyClick(Rig.Window(), Qt::Key_B);
    // The window system may change the active window some time after the key, hence the waiting
    // compare. The cast gives both sides the type QWidget*, which QCOMPARE needs.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&Mutes));
    QTest::keyClick(Mutes.windowHandle(), Qt::Key_A);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Rig.Form.get()));
    // The player's keys act from here as from the main window (tst_PlayerKeys).
    QTest::keyClick(Mutes.windowHandle(), Qt::Key_F3);
    QTRY_VERIFY(Rig.Form->CycleButton->Down());
}

void TestTrackEditSolo::backgroundDragsTheWindowWithAnyButton_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("muteWindow");
    QTest::newRow("mute window, right button") << int(Qt::RightButton) << true;
    QTest::newRow("mute window, left button") << int(Qt::LeftButton) << true;
    QTest::newRow("main window, left button") << int(Qt::LeftButton) << false;
    // The system's move would take these for the left button and never let go.
    QTest::newRow("main window, right button") << int(Qt::RightButton) << false;
    QTest::newRow("main window, middle button") << int(Qt::MiddleButton) << false;
    QTest::newRow("mute window, middle button") << int(Qt::MiddleButton) << true;
}

void TestTrackEditSolo::backgroundDragsTheWindowWithAnyButton()
{
    QFETCH(int, button);
    QFETCH(bool, muteWindow);
    MidiFormRig Rig;
    Rig.Show();
    Rig.Form->move(100, 200);
    Rig.Form->MuteButtonClick();
    // The mouse events go to the gradient that fills the window, but it is the window around it
    // whose position must change.
    QWidget& Window = muteWindow ? static_cast<QWidget&>(*Rig.Form->TrackEditSolo) : *Rig.Form;
    QWidget& Background = muteWindow ? static_cast<QWidget&>(*Rig.Form->TrackEditSolo->BackgroundGradient)
                                     : static_cast<QWidget&>(*Rig.Form->BackgroundGradient);
    const QPoint Before = Window.pos();
    const auto Button = Qt::MouseButton(button);

    // Where the window system offers no move of its own, the window follows the mouse.
    widgettest::Press(Background, QPoint(150, 30), Button);
    // From (150, 30) to (170, 45) is a move by (20, 15), the offset expected below.
    widgettest::Move(Background, QPoint(170, 45), Button);
    widgettest::Release(Background, QPoint(170, 45), Button);
    QCOMPARE(Window.pos(), Before + QPoint(20, 15));
    // Released: moving the mouse no longer moves it.
    widgettest::Move(Background, QPoint(10, 10));
    QCOMPARE(Window.pos(), Before + QPoint(20, 15));
    QVERIFY(!WindowDragActive(&Background));

    // A second drag starts afresh from where the first one left the window.
    widgettest::Press(Background, QPoint(50, 30), Button);
    QVERIFY(WindowDragActive(&Background));
    widgettest::Move(Background, QPoint(40, 20), Button);
    widgettest::Release(Background, QPoint(40, 20), Button);
    // This drag goes by (-10, -10), so from the first one's (20, 15) the window ends at (10, 5)
    // from where it began.
    QCOMPARE(Window.pos(), Before + QPoint(10, 5));
    QVERIFY(!WindowDragActive(&Background));
}

void TestTrackEditSolo::systemMoveOnlyForALeftButtonThatMoves_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("moveTo");   // from a press at (150, 30)
    QTest::addColumn<bool>("systemMove");
    QTest::addColumn<QPoint>("ownMove");  // what the window itself moved
    // A click (or a twitch within the drag distance) asks nothing of the system:
    // asked at the press, a move released before the system starts it sticks.
    QTest::newRow("left click") << int(Qt::LeftButton) << QPoint(150, 30) << false << QPoint(0, 0);
    // Two pixels right and one down stay below Qt's usual drag distance of 10, so the window does
    // not move by itself either.
    QTest::newRow("left twitch") << int(Qt::LeftButton) << QPoint(152, 31) << false << QPoint(0, 0);
    // The hook only counts and moves nothing, so the (20, 15) is the window's own following of the
    // mouse, which goes on even when the system has accepted the move.
    QTest::newRow("left drag") << int(Qt::LeftButton) << QPoint(170, 45) << true << QPoint(20, 15);
    QTest::newRow("right drag") << int(Qt::RightButton) << QPoint(170, 45) << false << QPoint(20, 15);
    QTest::newRow("middle drag") << int(Qt::MiddleButton) << QPoint(170, 45) << false << QPoint(20, 15);
}

void TestTrackEditSolo::systemMoveOnlyForALeftButtonThatMoves()
{
    QFETCH(int, button);
    QFETCH(QPoint, moveTo);
    QFETCH(bool, systemMove);
    QFETCH(QPoint, ownMove);
    int Asked = 0;
    // The hook stands in for the system's move and returns the one set before. It refers to the
    // local Asked, so it must not outlive this function.
    const TSystemMoveHook Before = SetSystemMoveHook([&](QWidget*) {
        ++Asked;
        return true;   // the system takes the move over
    });
    MidiFormRig Rig;
    Rig.Show();
    Rig.Form->move(100, 200);
    QWidget& Background = *Rig.Form->BackgroundGradient;
    const QPoint Start = Rig.Form->pos();
    const auto Button = Qt::MouseButton(button);

    widgettest::Press(Background, QPoint(150, 30), Button);
    widgettest::Move(Background, moveTo, Button);
    widgettest::Release(Background, moveTo, Button);
    // Put back before the compares: a QCOMPARE that fails returns at once, and the hook would then
    // stay set with a reference to a variable that is gone.
    SetSystemMoveHook(Before);
    QCOMPARE(Asked, systemMove ? 1 : 0);
    QCOMPARE(Rig.Form->pos() - Start, ownMove);
    QVERIFY(!WindowDragActive(&Background));
}

// Written out in place of QTEST_MAIN, which would create a plain QApplication; these tests run
// under the player's own application class. It must exist before a rig creates its widgets.
int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestTrackEditSolo Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_TrackEditSolo.moc"
