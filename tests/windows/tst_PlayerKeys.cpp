// The player's keys from every one of its windows: the same key press in the
// strip, the lyric window, the mute window, the queue window and the library
// window (each focused in its turn) does the same to the player.
#include "support/MidiFormRig.h"

#include "windows/LibraryWindow.h"
#include "windows/PlayerKeys.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/VendrelApplication.h"
#include "session/SongQueue.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include <functional>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

namespace {

// Six bars of quarter notes at 120 bpm, a syllable on each, four to a line.
testmidi::Bytes KaraokeSong()
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    for (int I = 0; I < 24; ++I)
        Tune.Lyric(I == 0 ? 0 : 6, I % 4 == 3 ? "la\r" : "la ").NoteOn(0, 0, 60 + I % 12, 100).NoteOff(90, 0, 60 + I % 12);
    Tune.End();
    return testmidi::Smf(1, 96, {Conductor, Tune});
}

// The player with every window up: a karaoke song open (its lyric window shown),
// a second song queued, the mute window and the queue window shown.
struct AllWindows {
    AllWindows()
    {
        Rig.Show();
        Rig.Open(First.Name());
        Rig.Form->Controller().Queue().Add({Second.Name()});
        Rig.Form->MuteButtonClick();
        Rig.Form->QueueButtonClick();
        Rig.Form->LibraryButtonClick();
    }

    QWidget* Window(const QString& Name) const
    {
        if (Name == "strip")
            return Rig.Form.get();
        if (Name == "lyric")
            return Rig.Form->ShowLyricForm;
        if (Name == "mute")
            return Rig.Form->TrackEditSolo;
        if (Name == "library")
            return Rig.Form->LibraryForm;
        return Rig.Form->QueueForm;
    }

    TempFile First{"first.kar", KaraokeSong()};
    TempFile Second{"second.kar", KaraokeSong()};
    MidiFormRig Rig;
};

// What a key must have done, checked on the player after the press; Before runs
// first (what the key needs to act on).
struct KeyCase {
    std::function<void(AllWindows&)> Before;
    std::function<bool(AllWindows&)> Done;
};

} // namespace

Q_DECLARE_METATYPE(KeyCase)

class TestPlayerKeys : public QObject {
    Q_OBJECT

private slots:
    void everyWindowPassesThePlayersKeys_data();
    void everyWindowPassesThePlayersKeys();
    void windowsKeepTheirOwnKeys();
    void theStripsControlsNameTheirKeysInTheirTooltips();
};

void TestPlayerKeys::everyWindowPassesThePlayersKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<KeyCase>("expect");
    const auto nothing = [](AllWindows&) {};
    const struct {
        const char* Name;
        int Key;
        KeyCase Case;
    } keys[] = {
        {"Space starts", Qt::Key_Space, {nothing, [](AllWindows& W) { return W.Rig.Form->Controller().Running(); }}},
        {"Space pauses", Qt::Key_Space,
         {[](AllWindows& W) { W.Rig.Form->PlayButtonClick(); },
          [](AllWindows& W) { return !W.Rig.Form->Controller().Running() && W.Rig.Form->PauseButton->Down(); }}},
        {"F2 takes the tempo", Qt::Key_F2,
         {nothing, [](AllWindows& W) { return W.Rig.Form->focusWidget() == W.Rig.Form->TempoBox; }}},
        {"F3 turns Cycle", Qt::Key_F3, {nothing, [](AllWindows& W) { return W.Rig.Form->CycleButton->Down(); }}},
        {"F4 mutes all but the drums", Qt::Key_F4,
         {nothing, [](AllWindows& W) { return W.Rig.Form->Controller().CurrentPractice().Mutes[0]; }}},
        {"F5 takes the volume", Qt::Key_F5,
         {[](AllWindows& W) { W.Rig.Form->TransposeBox->setFocus(); }, [](AllWindows& W) { return W.Rig.Form->focusWidget() == W.Rig.Form->VolumeBox; }}},
        {"F6 hides the lyric window", Qt::Key_F6,
         {nothing, [](AllWindows& W) { return !W.Rig.Form->ShowLyricForm->isVisible(); }}},
        {"F7 hides the mute window", Qt::Key_F7,
         {nothing, [](AllWindows& W) { return !W.Rig.Form->TrackEditSolo->isVisible(); }}},
        {"F8 mutes all", Qt::Key_F8,
         {nothing, [](AllWindows& W) { return W.Rig.Form->Controller().CurrentPractice().Mutes == std::array<bool, 16>{
                                                  true, true, true, true, true, true, true, true, true, true, true,
                                                  true, true, true, true, true}; }}},
        {"F11 shows the stage", Qt::Key_F11,
         {nothing, [](AllWindows& W) { return W.Rig.Form->LyricStageForm && W.Rig.Form->LyricStageForm->isVisible(); }}},
        {"F12 hides the queue", Qt::Key_F12,
         {nothing, [](AllWindows& W) { return !W.Rig.Form->QueueForm->isVisible(); }}},
        {"Page Down opens the queued song", Qt::Key_PageDown,
         {nothing, [](AllWindows& W) { return W.Rig.Form->Controller().FileName() == W.Second.Name(); }}},
        {"Page Up opens the song before", Qt::Key_PageUp,
         {[](AllWindows& W) { W.Rig.Form->Controller().NextSong(); },
          [](AllWindows& W) { return W.Rig.Form->Controller().FileName() == W.First.Name(); }}},
        {"Home sets A", Qt::Key_Home,
         {[](AllWindows& W) {
              W.Rig.Form->PlayButtonClick();
              W.Rig.PlayMs(2100);   // into the second bar
          },
          [](AllWindows& W) { return W.Rig.Form->Controller().CurrentPractice().LoopFirstBar == 1; }}},
        {"End sets B", Qt::Key_End,
         {[](AllWindows& W) {
              W.Rig.Form->PlayButtonClick();
              W.Rig.PlayMs(4100);   // into the third bar
          },
          [](AllWindows& W) { return W.Rig.Form->Controller().CurrentPractice().LoopLastBar == 2; }}},
        {"Del clears the loop", Qt::Key_Delete,
         {[](AllWindows& W) {
              W.Rig.Form->Controller().SetLoopStart();
              W.Rig.Form->Controller().SetLoopEnd();
          },
          [](AllWindows& W) { return !W.Rig.Form->Controller().CurrentPractice().HasLoop(); }}},
        {"Backspace gives the song its own values", Qt::Key_Backspace,
         {[](AllWindows& W) { W.Rig.Form->TransposeBox->SetValue(3); },
          [](AllWindows& W) { return W.Rig.Form->TransposeBox->Value() == 0; }}},
    };
    for (const char* window : {"strip", "lyric", "mute", "queue", "library"})
        for (const auto& k : keys) {
            // The queue window's Del is its own (it removes the selected song), and
            // the library's Page Up and Down walk its list.
            if (k.Key == Qt::Key_Delete && QString(window) == "queue")
                continue;
            if ((k.Key == Qt::Key_PageUp || k.Key == Qt::Key_PageDown) && QString(window) == "library")
                continue;
            QTest::addRow("%s: %s", window, k.Name) << k.Key << k.Case;
        }
}

void TestPlayerKeys::everyWindowPassesThePlayersKeys()
{
    QFETCH(int, key);
    QFETCH(KeyCase, expect);
    const QString window = QString(QTest::currentDataTag()).section(':', 0, 0);
    AllWindows W;
    expect.Before(W);
    QWidget* target = W.Window(window);   // a new song has a lyric window of its own
    QVERIFY(target && target->isVisible());
    QVERIFY(!expect.Done(W));   // not so before the key
    QApplication::setActiveWindow(target);
    if (window == "library")
        W.Rig.Form->LibraryForm->SearchBox->clearFocus();   // not typing a search
    QTest::keyClick(target->windowHandle(), Qt::Key(key));
    QCoreApplication::processEvents();   // the key acts right after its delivery
    QVERIFY(expect.Done(W));
    if (W.Rig.Form->LyricStageForm)
        W.Rig.Form->LyricStageForm->close();
    W.Rig.Form->HaltPlayer();
}

void TestPlayerKeys::windowsKeepTheirOwnKeys()
{
    AllWindows W;
    TQueueForm& Queue = *W.Rig.Form->QueueForm;
    QCOMPARE(Queue.QueueList->count(), 1);
    W.Rig.Form->Controller().SetLoopStart();
    W.Rig.Form->Controller().SetLoopEnd();
    Queue.QueueList->setCurrentRow(0);
    QApplication::setActiveWindow(&Queue);
    QTest::keyClick(Queue.windowHandle(), Qt::Key_Delete);
    QCoreApplication::processEvents();
    QCOMPARE(Queue.QueueList->count(), 0);                 // removed from the queue
    QVERIFY(W.Rig.Form->Controller().CurrentPractice().HasLoop());      // the loop stays

    // Keys that are no player key stay with the window (Up and Down scroll the
    // lyric, A, B and C move between the windows), and so does Ctrl with a player key.
    QVERIFY(!IsPlayerKey(Qt::Key_Down) && !IsPlayerKey(Qt::Key_A) && !IsPlayerKey(Qt::Key_F1));
    TShowLyricForm& Lyric = *W.Rig.Form->ShowLyricForm;
    QApplication::setActiveWindow(&Lyric);
    QTest::keyClick(Lyric.windowHandle(), Qt::Key_Space, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QVERIFY(!W.Rig.Form->Controller().Running());

    // Typing a search in the library: Space, Home, End, Del and Backspace edit it.
    TLibraryForm& Library = *W.Rig.Form->LibraryForm;
    QApplication::setActiveWindow(&Library);
    Library.SearchBox->setFocus();
    QTest::keyClicks(Library.SearchBox, "ab");
    for (Qt::Key K : {Qt::Key_Home, Qt::Key_Space, Qt::Key_End, Qt::Key_Backspace})
        QTest::keyClick(Library.windowHandle(), K);
    QCoreApplication::processEvents();
    QCOMPARE(Library.SearchBox->text(), QStringLiteral(" a"));
    QVERIFY(!W.Rig.Form->Controller().Running());
    QVERIFY(W.Rig.Form->Controller().CurrentPractice().HasLoop());   // neither Del nor Backspace took it
    // F-keys still reach the player from there.
    QTest::keyClick(Library.windowHandle(), Qt::Key_F3);
    QCoreApplication::processEvents();
    QVERIFY(W.Rig.Form->CycleButton->Down());
}

void TestPlayerKeys::theStripsControlsNameTheirKeysInTheirTooltips()
{
    MidiFormRig Rig;
    TMidiForm& F = *Rig.Form;
    const std::pair<QWidget*, const char*> Controls[] = {
        {F.OpenButton, "F9"}, {F.CycleButton, "F3"},  {F.PauseButton, "Space"}, {F.PlayButton, "Space"},
        {F.LyricButton, "F6"}, {F.MuteButton, "F7"},  {F.QuitButton, "F10"},    {F.TempoBox, "F2"},
        {F.VolumeBox, "F5"},  {F.TransposeBox, "F1"},
    };
    for (const auto& [Control, Key] : Controls)
        QVERIFY2(Control->toolTip().contains(QString::fromLatin1(Key)), qPrintable(Control->toolTip()));
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestPlayerKeys Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_PlayerKeys.moc"
