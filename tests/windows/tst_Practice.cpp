// The player window's practice tools: the A-B loop between bars (keys, menu, Cycle,
// the strip's label) and the per-song memory (kept at a change of song and at the
// close, restored when the song opens again, reset by Backspace).
#include "support/MidiFormRig.h"

#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "session/SongMemory.h"
#include "windows/VendrelApplication.h"
#include "windows/QuorvanLyricStage.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"
#include "widgets/WidgetTestSupport.h"
#include "widgets/cmpPosDisplay.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

namespace {

constexpr int BarMs = 2000;   // 4/4 at 120 beats per minute

// Six bars at 120 bpm, 96 ticks per quarter: on every beat a note on channel 1 whose
// key tells its bar and beat (40 + 4 x bar + beat, bars from 0), held 90 ticks; the
// volume 100 at the start and 60 from bar 3 (index 2) on.
testmidi::Bytes Bars(int Tempo = 500000)
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, Tempo).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    Tune.Control(0, 0, 7, 100);
    for (int I = 0; I < 24; ++I) {
        if (I == 8)
            Tune.Control(6, 0, 7, 60);
        Tune.NoteOn(I == 0 ? 0 : I == 8 ? 0 : 6, 0, 40 + I, 90).NoteOff(90, 0, 40 + I);
    }
    Tune.End();
    return testmidi::Smf(1, 96, {Conductor, Tune});
}

int KeyBar(int Key)
{
    return (Key - 40) / 4;
}

// The bars (from 0) of the notes sent, in order, one entry per run of the same bar.
std::vector<int> BarsPlayed(const std::vector<uint32_t>& Messages)
{
    std::vector<int> Played;
    for (auto [Status, Key] : NoteOns(Messages))
        if (Played.empty() || Played.back() != KeyBar(Key))
            Played.push_back(KeyBar(Key));
    return Played;
}

void Key(MidiFormRig& Rig, Qt::Key K)
{
    QTest::keyClick(Rig.Window(), K);
    QCoreApplication::processEvents();
}

void TriggerMenu(TMidiForm& Form, const QString& Starts)
{
    QMenu Menu;
    Form.FillPracticeMenu(Menu);
    for (QAction* Action : Menu.actions())
        if (Action->text().startsWith(Starts)) {
            QVERIFY(Action->isEnabled());
            Action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu entry ") + Starts));
}

} // namespace

class TestPractice : public QObject {
    Q_OBJECT

private slots:
    void abLoopBetweenBarsWithCycle();
    void aLoopOverTheLastBarPlaysItWhole();
    void loopKeysOrderTheirBars_data();
    void loopKeysOrderTheirBars();
    void aSongOpensAgainAsItWasLeft();
    void aKeptSongsValuesStayWithIt();
    void everyWayOfQuittingKeepsWhatWasSet_data();
    void everyWayOfQuittingKeepsWhatWasSet();
    void backspaceGivesTheSongItsOwnValues();
    void aMemoryThatCannotBeWrittenSaysSoOnce();
};

void TestPractice::abLoopBetweenBarsWithCycle()
{
    TempFile Song("bars.mid", Bars());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    QVERIFY(!Form.PracticeLabel->isVisible());
    Key(Rig, Qt::Key_F3);   // Cycle down
    QVERIFY(Form.CycleButton->Down());
    Form.PlayButtonClick();

    Rig.PlayMs(BarMs + 500);   // in bar 2 (index 1)
    Key(Rig, Qt::Key_Home);
    QCOMPARE(Form.PracticeText(), QStringLiteral("A 2-"));
    QVERIFY(!Form.Controller().Player().Looping());
    Rig.PlayMs(BarMs);         // in bar 3
    TriggerMenu(Form, QStringLiteral("Set B at bar 3"));
    QCOMPARE(Form.PracticeText(), QStringLiteral("A-B 2-3"));
    QVERIFY(Form.PracticeLabel->isVisible());
    QVERIFY(Form.Controller().Player().Looping());
    QCOMPARE(Form.Controller().Player().LoopFrom(), 384);
    QCOMPARE(Form.Controller().Player().LoopTo(), 3 * 384);

    // From 4500 ms: over bar 3's end twice (at 6000 ms, then 4000 ms later), never
    // into bar 4, and back in bar 2 with its settled volume each time.
    Rig.Recorder->Clear();
    Rig.PlayMs(6500);
    QCOMPARE(BarsPlayed(Rig.Recorder->Messages()), (std::vector<int>{2, 1, 2, 1}));
    QCOMPARE(Form.Controller().Player().LoopCount(), 2u);
    int32_t Bar = 0, Beat = 0, Tick = 0;
    Form.Controller().Player().GetBarBeatTick(Bar, Beat, Tick);
    QCOMPARE(Bar, 1);
    Form.DisplayCurrentPosition();
    QCOMPARE(Form.PositionDisplay->Bar(), 1);
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
    const auto Device = Form.Controller().Outputs().Items(1)->OutputPort->Device();
    QCOMPARE(Device->Controllers(0, 7), 100);

    // Cycle up: the loop rests (and says so); the song plays over bar 3's end.
    Key(Rig, Qt::Key_F3);
    QVERIFY(!Form.Controller().Player().Looping());
    QCOMPARE(Form.PracticeText(), QStringLiteral("A-B 2-3 (Cycle off)"));
    Rig.Recorder->Clear();
    Rig.PlayMs(2 * BarMs);
    QCOMPARE(BarsPlayed(Rig.Recorder->Messages()).back(), 3);

    // Cycle down again (a click this time), then Del: no loop, and the whole song
    // cycles again.
    widgettest::Click(*Form.CycleButton, QPoint(16, 15));
    QVERIFY(Form.CycleButton->Down());
    QVERIFY(Form.Controller().Player().Looping());
    QCOMPARE(Form.PracticeText(), QStringLiteral("A-B 2-3"));
    Key(Rig, Qt::Key_Delete);
    QVERIFY(!Form.Controller().Player().Looping());
    QVERIFY(!Form.PracticeLabel->isVisible());
    Rig.PlayToEnd();
    Form.PositionTimerTick();   // at the end with Cycle down: the restart from the song's start
    QVERIFY(Form.Controller().Running());
    QCOMPARE(Form.Controller().Player().Position(), 0);
}

void TestPractice::aLoopOverTheLastBarPlaysItWhole()
{
    // The song's last event lies 6 ticks before the end of bar 6: looping bars 5-6
    // keeps bar 6 whole, so the beat goes on over the jump.
    TempFile Song("bars.mid", Bars());
    TempFile Shorter("shorter.mid", Bars());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    Key(Rig, Qt::Key_F3);
    Form.Controller().Player().SetBarBeatTick(4, 0, 0);
    Key(Rig, Qt::Key_Home);
    Form.Controller().Player().SetBarBeatTick(5, 3, 0);
    Key(Rig, Qt::Key_End);
    QCOMPARE(Form.PracticeText(), QStringLiteral("A-B 5-6"));
    QCOMPARE(Form.Controller().Player().LoopTo(), 6 * 384);

    Form.Controller().Player().SetBarBeatTick(4, 0, 0);
    Form.PlayButtonClick();
    Rig.Recorder->Clear();
    // The window looks for the song's end as it does, every 10 ms: past the last
    // note, in the rest of bar 6, no Cycle restart from the song's start comes.
    for (int Ms = 0; Ms < 2 * BarMs + 500; Ms += 8) {
        Rig.PlayMs(8);
        Form.PositionTimerTick();
    }
    QVERIFY(Form.Controller().Running());
    QCOMPARE(BarsPlayed(Rig.Recorder->Messages()), (std::vector<int>{4, 5, 4}));
    QCOMPARE(Form.Controller().Player().Position(), 4 * 384 + 96);
    // Only the note of the beat the position stands on sounds: the song clock has
    // passed its moment, so it went out with this step.
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 1);
    Form.HaltButtonClick();

    // A kept loop that names bars the song does not have ends with its last bar.
    SongPractice Kept;
    Kept.LoopFirstBar = 4;
    Kept.LoopLastBar = 30;
    Form.Controller().Memory().Remember(Shorter.Name(), Kept);
    Rig.Open(Shorter.Name());
    QCOMPARE(Form.Controller().Player().LoopTo(), 6 * 384);
}

void TestPractice::loopKeysOrderTheirBars_data()
{
    // Keys pressed in the bars given (from 0), in order; then the loop shown.
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A then B") << "A1 B3" << "A-B 2-4";
    QTest::newRow("B alone: from the start") << "B2" << "A-B 1-3";
    QTest::newRow("one bar") << "A2 B2" << "A-B 3-3";
    QTest::newRow("A after B moves B") << "B1 A3" << "A-B 4-4";
    QTest::newRow("B before A moves A") << "A3 B1" << "A-B 2-2";
    QTest::newRow("cleared") << "A1 B3 C0" << "";
}

void TestPractice::loopKeysOrderTheirBars()
{
    QFETCH(QString, presses);
    QFETCH(QString, shown);
    TempFile Song("bars.mid", Bars());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Key(Rig, Qt::Key_F3);
    const Qt::Key Keys[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_Delete};
    for (const QString& Press : presses.split(QLatin1Char(' '))) {
        Rig.Form->Controller().Player().SetBarBeatTick(Press.mid(1).toInt(), 1, 0);
        Key(Rig, Keys[Press[0].toLatin1() - 'A']);
    }
    QCOMPARE(Rig.Form->PracticeText(), shown);
}

void TestPractice::aSongOpensAgainAsItWasLeft()
{
    TempFile First("first.mid", Bars());
    TempFile Second("second.mid", Bars(400000));   // 150 beats per minute
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(First.Name());
    TMidiForm& Form = *Rig.Form;
    TTrackEditSolo& Mutes = *Form.TrackEditSolo;
    QCOMPARE(Form.TempoBox->Value(), 120);

    // Practised: 90 beats per minute (75 %), two semitones down, channel 3 muted,
    // bars 2-3 looped; a solo on top is not what the song keeps.
    Form.TempoBox->SetValue(90);
    Form.TransposeBox->SetValue(-2);
    Mutes.MuteBox(3)->click();
    Form.Controller().Player().SetBarBeatTick(1, 0, 0);
    Key(Rig, Qt::Key_Home);
    Form.Controller().Player().SetBarBeatTick(2, 0, 0);
    Key(Rig, Qt::Key_End);
    Mutes.SoloButton(1)->SetDown(true);
    Mutes.SoloButtonClick(1);
    QCOMPARE(Form.Controller().Player().TempoPercent(), 75);
    // Stop re-reads the song: its values stay.
    Form.HaltButtonClick();
    QCOMPARE(Form.Controller().Player().TempoPercent(), 75);
    QCOMPARE(Form.PracticeText(), QStringLiteral("A-B 2-3 (Cycle off)"));

    // Another song: its own tempo and no loop; the transposer and the boxes keep
    // what they show, as they always have.
    Rig.Open(Second.Name());
    QCOMPARE(Form.TempoBox->Value(), 150);
    QCOMPARE(Form.Controller().Player().TempoPercent(), 100);
    QCOMPARE(Form.PracticeText(), QString());
    QCOMPARE(Form.TransposeBox->Value(), -2);
    QVERIFY(Form.Controller().Memory().Find(First.Name()).has_value());

    // Back to the first: as it was left, marked as kept; the solo is over.
    Form.TransposeBox->SetValue(5);
    Rig.Open(First.Name());
    QCOMPARE(Form.TempoBox->Value(), 90);
    QCOMPARE(Form.Controller().Player().TempoPercent(), 75);
    QCOMPARE(Form.TransposeBox->Value(), -2);
    QCOMPARE(Form.Controller().Player().Iterator().Transpose(), int8_t(-2));
    QVERIFY(Form.Controller().Player().Iterator().TransposeOn());
    QVERIFY(Mutes.MuteBox(3)->isChecked());
    QVERIFY(!Mutes.MuteBox(2)->isChecked());
    QCOMPARE(Mutes.SoloChannel(), 0);
    QVERIFY(Form.Controller().Player().Iterator().ChannelMuted(2));
    QCOMPARE(Form.PracticeText(), QStringLiteral("A-B 2-3 (Cycle off)  kept"));
    // The second song was left at +5: that is kept for it.
    QCOMPARE(Form.Controller().Memory().Find(Second.Name())->Transpose, 5);

    // Through the file: the window closes, the program starts again.
    Form.close();
    const std::string File = Rig.Home / "state/vendrel/song-memory.txt";
    QVERIFY(Exists(File));
    Rig.Restart();
    Rig.Show();
    Rig.Open(First.Name());
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 75);
    QCOMPARE(Rig.Form->TransposeBox->Value(), -2);
    QVERIFY(Rig.Form->TrackEditSolo->MuteBox(3)->isChecked());
    QCOMPARE(Rig.Form->Controller().Practice().LoopFirstBar, 1);
    QCOMPARE(Rig.Form->Controller().Practice().LoopLastBar, 2);
    QVERIFY(Rig.Form->Controller().PracticeKept());
    // Cycle down: the loop kept plays.
    Rig.Form->CycleButton->SetDown(true);
    QVERIFY(Rig.Form->Controller().Player().Looping());
}

void TestPractice::aKeptSongsValuesStayWithIt()
{
    TempFile Kept("kept.mid", Bars());
    TempFile Other("other.mid", Bars());
    TempFile Third("third.mid", Bars());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Kept.Name());
    Rig.Form->TransposeBox->SetValue(1);
    Rig.Form->TrackEditSolo->MuteBox(2)->click();
    Rig.Form->close();
    Rig.Restart();
    Rig.Show();
    TMidiForm& Form = *Rig.Form;
    Rig.Open(Kept.Name());
    QVERIFY(Form.Controller().PracticeKept());
    QCOMPARE(Form.TransposeBox->Value(), 1);

    // The next song, never set: neither the kept transposition nor the kept mute
    // follows it, and leaving it untouched keeps nothing for it.
    Rig.Open(Other.Name());
    QVERIFY(!Form.Controller().PracticeKept());
    QCOMPARE(Form.TransposeBox->Value(), 0);
    QCOMPARE(Form.Controller().Player().Iterator().Transpose(), int8_t(0));
    QVERIFY(!Form.TrackEditSolo->MuteBox(2)->isChecked());
    Rig.Open(Third.Name());
    QVERIFY(!Form.Controller().Memory().Find(Other.Name()).has_value());

    // A value set on a song without memory is kept for it and carries on to the
    // next song without memory, as the transposer always has.
    Form.TransposeBox->SetValue(-3);
    Rig.Open(Other.Name());
    QCOMPARE(Form.TransposeBox->Value(), -3);
    QCOMPARE(Form.Controller().Memory().Find(Third.Name())->Transpose, -3);
    Form.close();
    QVERIFY(!Form.Controller().Memory().Find(Other.Name()).has_value());
    QCOMPARE(Form.Controller().Memory().Find(Kept.Name())->Transpose, 1);
}

void TestPractice::everyWayOfQuittingKeepsWhatWasSet_data()
{
    QTest::addColumn<QString>("Way");
    QTest::newRow("F10") << "F10";
    QTest::newRow("the close button") << "close button";
    QTest::newRow("the window closed") << "window";
}

void TestPractice::everyWayOfQuittingKeepsWhatWasSet()
{
    // Set right after the song opened, with no stop or restart that reads it again.
    QFETCH(QString, Way);
    TempFile Song("bars.mid", Bars());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    Form.TempoBox->SetValue(60);
    Form.TransposeBox->SetValue(4);
    Form.TrackEditSolo->MuteBox(2)->click();
    if (Way == "F10")
        Key(Rig, Qt::Key_F10);
    else if (Way == "close button")
        Form.QuitButtonClick();
    else
        Form.close();
    QVERIFY(!Form.isVisible());

    Rig.Restart();
    Rig.Open(Song.Name());
    QVERIFY(Rig.Form->Controller().PracticeKept());
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 50);
    QCOMPARE(Rig.Form->TransposeBox->Value(), 4);
    QVERIFY(Rig.Form->TrackEditSolo->MuteBox(2)->isChecked());
}

void TestPractice::backspaceGivesTheSongItsOwnValues()
{
    TempFile Song("bars.mid", Bars());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    Form.TempoBox->SetValue(60);
    Form.TransposeBox->SetValue(3);
    Form.TrackEditSolo->MuteBox(10)->click();
    Form.Controller().Player().SetBarBeatTick(2, 0, 0);
    Key(Rig, Qt::Key_End);
    Form.CycleButton->SetDown(true);
    Form.close();
    Rig.Restart();
    Rig.Show();
    Rig.Open(Song.Name());
    QVERIFY(Rig.Form->Controller().PracticeKept());
    TMidiForm& Again = *Rig.Form;

    // F11 is the stage lyric view's, and Backspace while typing a tempo is the
    // entry's: neither touches the song's kept values.
    Key(Rig, Qt::Key_F11);
    QVERIFY(Again.LyricStageForm && Again.LyricStageForm->isVisible());
    Key(Rig, Qt::Key_F11);
    QVERIFY(!Again.LyricStageForm->isVisible());
    Again.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Again));
    QVERIFY(Again.Controller().PracticeKept());
    QCOMPARE(Again.TransposeBox->Value(), 3);
    Again.TempoBoxClick();
    QVERIFY(Again.TempoEntry->hasFocus());
    Key(Rig, Qt::Key_Backspace);
    QCOMPARE(Again.TempoEntry->text(), QString());
    QVERIFY(Again.Controller().PracticeKept());
    QCOMPARE(Again.TransposeBox->Value(), 3);
    Again.TempoEntry->setText(QStringLiteral("60"));
    Again.TempoEntryExit();
    QVERIFY(!Again.TempoEntry->isVisible());

    Key(Rig, Qt::Key_Backspace);
    QCOMPARE(Again.TempoBox->Value(), 120);
    QCOMPARE(Again.Controller().Player().TempoPercent(), 100);
    QCOMPARE(Again.TransposeBox->Value(), 0);
    QVERIFY(!Again.Controller().Player().Iterator().TransposeOn());
    QCOMPARE(Pattern(Again.TrackEditSolo->Mutes()), QStringLiteral("................"));
    QVERIFY(!Again.Controller().Player().Looping());
    QVERIFY(!Again.PracticeLabel->isVisible());
    QVERIFY(!Again.Controller().Memory().Find(Song.Name()));

    // Forgotten in the file too.
    Again.close();
    Rig.Restart();
    Rig.Open(Song.Name());
    QVERIFY(!Rig.Form->Controller().PracticeKept());
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 100);
}

void TestPractice::aMemoryThatCannotBeWrittenSaysSoOnce()
{
    TempFile First("first.mid", Bars());
    TempFile Second("second.mid", Bars());
    MidiFormRig Rig;
    WriteAll(Rig.Home / "state", "a file where the folder should be");
    Rig.Open(First.Name());
    Rig.Form->TransposeBox->SetValue(1);
    Rig.Open(Second.Name());
    Rig.Form->TransposeBox->SetValue(2);
    Rig.Open(First.Name());
    QCOMPARE(Rig.Messages.size(), size_t(1));
    QVERIFY2(Rig.Messages[0].find("state") != std::string::npos, Rig.Messages[0].c_str());
    // The player goes on remembering for as long as it runs.
    QCOMPARE(Rig.Form->TransposeBox->Value(), 1);
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestPractice Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_Practice.moc"
