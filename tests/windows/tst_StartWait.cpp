// A Start on a device that takes its time to open (the built-in synthesizer waiting
// for its sound server) returns to the event loop at once, says so on the strip, and
// plays once the device is ready; a Stop or Pause meanwhile wins.
#include "support/MidiFormRig.h"
#include "support/SlowStartDevice.h"
#include "widgets/LbSpeedButton.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

using FormAction = std::function<void(TMidiForm&)>;
Q_DECLARE_METATYPE(FormAction)

class TestStartWait : public QObject {
    Q_OBJECT

private slots:
    void startReturnsToTheEventLoopBeforeTheStreamPlays();
    void actionDuringTheWaitWins_data();
    void actionDuringTheWaitWins();
};

void TestStartWait::startReturnsToTheEventLoopBeforeTheStreamPlays()
{
    TempFile Song("melody.mid", Melody());
    auto Recorder = std::make_shared<RecordingDevice>();
    auto Slow = std::make_shared<SlowStartDevice>(Recorder, 2000);
    MidiFormRig Rig({Slow});
    Rig.Show();
    Rig.Open(Song.Name());

    Rig.Form->PlayButtonClick();
    // Back in the event loop, with the stream still held back by the "server".
    QVERIFY(!Slow->Playing());
    QCOMPARE(Slow->Starts(), 1);
    QVERIFY(Rig.Form->StartWaiting());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PracticeLabel->isVisible());
    QVERIFY(Rig.Form->PracticeLabel->text().contains(QStringLiteral("starting")));
    bool EventsRan = false;
    QTimer::singleShot(0, [&] { EventsRan = true; });
    QTest::qWait(20);
    QVERIFY(EventsRan);
    QVERIFY(!Slow->Playing());
    QCOMPARE(Recorder->Count(RecordingDevice::Kind::Open), 0);
    // A second Start meanwhile starts nothing more.
    Rig.Form->PlayButtonClick();
    QCOMPARE(Slow->Starts(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(Rig.Form->Controller().Running(), 10000);
    QVERIFY(Slow->Playing());
    QVERIFY(!Rig.Form->StartWaiting());
    QVERIFY(!Rig.Form->PracticeLabel->text().contains(QStringLiteral("starting")));
    Rig.PlayMs(400);
    QVERIFY(!NoteOns(Recorder->Messages()).empty());
    Rig.Form->HaltButtonClick();
}

void TestStartWait::actionDuringTheWaitWins_data()
{
    QTest::addColumn<FormAction>("Action");
    QTest::newRow("Stop") << FormAction([](TMidiForm& F) { F.HaltButtonClick(); });
    QTest::newRow("Space pauses") << FormAction([](TMidiForm& F) { QTest::keyClick(F.windowHandle(), Qt::Key_Space); });
}

void TestStartWait::actionDuringTheWaitWins()
{
    QFETCH(FormAction, Action);
    TempFile Song("melody.mid", Melody());
    auto Recorder = std::make_shared<RecordingDevice>();
    auto Slow = std::make_shared<SlowStartDevice>(Recorder, 300);
    MidiFormRig Rig({Slow});
    Rig.Show();
    Rig.Open(Song.Name());

    Rig.Form->PlayButtonClick();
    QVERIFY(Rig.Form->StartWaiting());
    Action(*Rig.Form);
    QTRY_VERIFY_WITH_TIMEOUT(Slow->Playing(), 10000);
    QTRY_VERIFY(!Rig.Form->StartWaiting());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PlayButton->Down());
    QCOMPARE(Recorder->Count(RecordingDevice::Kind::Open), 0);
    QVERIFY(!Rig.Form->PracticeLabel->text().contains(QStringLiteral("starting")));

    // The device stays ready: the next Start plays at once.
    Rig.Form->PlayButtonClick();
    QVERIFY(Rig.Form->Controller().Running());
    Rig.Form->HaltButtonClick();
}

QTEST_MAIN(TestStartWait)
#include "tst_StartWait.moc"
