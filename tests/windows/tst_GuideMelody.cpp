// The guide melody from the player window: the song's melody channel found from its
// lyric, G (on the strip and on the stage), the practice menu and the stage's menu
// muting and unmuting it, the strip's label saying so, the song memory keeping it.
#include "support/MidiFormRig.h"

#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"

#include <QCheckBox>
#include <QMenu>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::Bytes;
using testmidi::TempFile;
using testmidi::Track;

namespace {

constexpr int MelodyChannel = 3;   // from 0: the fourth channel

// 120 beats per minute, 96 ticks per quarter: a syllable on every quarter for four
// bars, sung by channel 4 (keys 60 + beat % 8) over chords of channel 1.
Bytes KaraokeSong()
{
    Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    Track Words, Tune, Chords;
    for (int I = 0; I < 16; ++I) {
        Words.Lyric(I == 0 ? 0 : 96, I % 4 == 3 ? "la\r" : "la ");
        Tune.NoteOn(I == 0 ? 0 : 6, MelodyChannel, 60 + I % 8, 90).NoteOff(90, MelodyChannel, 60 + I % 8);
        Chords.NoteOn(0, 0, 48, 70).NoteOn(0, 0, 52, 70).NoteOn(0, 0, 55, 70);
        Chords.NoteOff(96, 0, 48).NoteOff(0, 0, 52).NoteOff(0, 0, 55);
    }
    Words.End();
    Tune.End();
    Chords.End();
    return testmidi::Smf(1, 96, {Conductor, Words, Tune, Chords});
}

// Note-ons the recorder saw on Channel.
int NotesOn(const RecordingDevice& Recorder, int Channel)
{
    int Count = 0;
    for (auto [Status, Key] : NoteOns(Recorder.Messages()))
        Count += (Status & 0x0F) == Channel;
    return Count;
}

QAction* MenuEntry(QMenu& Menu, const QString& Starts)
{
    for (QAction* A : Menu.actions())
        if (A->text().startsWith(Starts))
            return A;
    return nullptr;
}

} // namespace

class TestGuideMelody : public QObject {
    Q_OBJECT

private slots:
    void gMutesAndUnmutesTheMelodyWhilePlaying();
    void theSongMemoryKeepsTheGuideOff();
    void theMenusOfferTheGuideOnlyWhenThereIsOne();
    void aChannelNamedByHandIsTheSongsMelody();
};

void TestGuideMelody::gMutesAndUnmutesTheMelodyWhilePlaying()
{
    TempFile Song("sing.kar", KaraokeSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    QCOMPARE(Form.MelodyChannel(), MelodyChannel);
    QCOMPARE(Form.Melody().Track, 2);
    QVERIFY(Form.GuideMelodyOn());

    Form.PlayButtonClick();
    Rig.PlayMs(2100);   // a bar: four melody notes
    QCOMPARE(NotesOn(*Rig.Recorder, MelodyChannel), 5);
    QTest::keyClick(Rig.Window(), Qt::Key_G);
    QVERIFY(!Form.GuideMelodyOn());
    QVERIFY(Form.TrackEditSolo->MuteBox(MelodyChannel + 1)->isChecked());
    QVERIFY(Form.Controller().Player().Iterator().ChannelMuted(MelodyChannel));
    QCOMPARE(Form.PracticeText(), QStringLiteral("guide off"));
    // Muted at once: no melody note is left sounding, none comes; the chords go on.
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
    Rig.Recorder->Clear();
    Rig.PlayMs(2000);
    QCOMPARE(NotesOn(*Rig.Recorder, MelodyChannel), 0);
    QVERIFY(NotesOn(*Rig.Recorder, 0) >= 9);

    // G again (this time while the stage has the keys): the melody is back.
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    TLyricStageForm* Stage = Form.LyricStageForm;
    QVERIFY(Stage && Stage->isVisible());
    QTest::keyClick(Stage, Qt::Key_G);
    QVERIFY(Form.GuideMelodyOn());
    QCOMPARE(Form.PracticeText(), QString());
    Rig.Recorder->Clear();
    Rig.PlayMs(2000);
    QCOMPARE(NotesOn(*Rig.Recorder, MelodyChannel), 4);
}

void TestGuideMelody::theSongMemoryKeepsTheGuideOff()
{
    TempFile Song("sing.kar", KaraokeSong());
    TempFile Other("other.kar", KaraokeSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QTest::keyClick(Rig.Window(), Qt::Key_G);
    QVERIFY(Rig.Form->Controller().CurrentPractice().Mutes[MelodyChannel]);

    // Another song, then the program again: the song opens with its guide off.
    Rig.Open(Other.Name());
    Rig.Form->close();
    Rig.Restart();
    Rig.Show();
    Rig.Open(Song.Name());
    QVERIFY(!Rig.Form->GuideMelodyOn());
    QVERIFY(Rig.Form->Controller().Player().Iterator().ChannelMuted(MelodyChannel));
    QCOMPARE(Rig.Form->PracticeText(), QStringLiteral("guide off  kept"));
    // Backspace gives the song its own channels: the guide sounds again.
    QTest::keyClick(Rig.Window(), Qt::Key_Backspace);
    QVERIFY(Rig.Form->GuideMelodyOn());
}

void TestGuideMelody::theMenusOfferTheGuideOnlyWhenThereIsOne()
{
    TempFile Song("sing.kar", KaraokeSong());
    TempFile Plain("plain.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    {
        QMenu Menu;
        Form.FillPracticeMenu(Menu);
        QAction* Guide = MenuEntry(Menu, QStringLiteral("Guide melody (channel 4)"));
        QVERIFY(Guide);
        QVERIFY(Guide->isChecked());
        Guide->trigger();
        QVERIFY(!Form.GuideMelodyOn());
    }
    // The stage's menu: the same switch, checked as it stands.
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    TLyricStageForm* Stage = Form.LyricStageForm;
    QVERIFY(Stage);
    bool Checked = true;
    QTimer::singleShot(0, [&Checked] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(Menu);
        QAction* Guide = MenuEntry(*Menu, QStringLiteral("Guide melody"));
        QVERIFY(Guide);
        Checked = Guide->isChecked();
        Guide->trigger();
        Menu->close();
    });
    Stage->ShowMenu(Stage->mapToGlobal(QPoint(40, 40)));
    QVERIFY(!Checked);
    QVERIFY(Form.GuideMelodyOn());
    Stage->close();

    // A song without lyric has no melody: G changes no tick, no menu offers it.
    Rig.Open(Plain.Name());
    QCOMPARE(Form.MelodyChannel(), -1);
    const std::array<bool, 16> Before = Form.TrackEditSolo->Mutes();
    QTest::keyClick(Rig.Window(), Qt::Key_G);
    QCOMPARE(Form.TrackEditSolo->Mutes(), Before);
    QMenu Menu;
    Form.FillPracticeMenu(Menu);
    QVERIFY(!MenuEntry(Menu, QStringLiteral("Guide melody")));
}

void TestGuideMelody::aChannelNamedByHandIsTheSongsMelody()
{
    TempFile Song("sing.kar", KaraokeSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    // The practice menu names channel 1 (the chords) instead of the one found.
    {
        QMenu Menu;
        Rig.Form->FillPracticeMenu(Menu);
        QMenu* Channels = MenuEntry(Menu, QStringLiteral("Melody channel"))->menu();
        QVERIFY(Channels);
        QVERIFY(MenuEntry(*Channels, QStringLiteral("As found (channel 4)"))->isChecked());
        MenuEntry(*Channels, QStringLiteral("Channel 1"))->trigger();
    }
    QCOMPARE(Rig.Form->MelodyChannel(), 0);
    QTest::keyClick(Rig.Window(), Qt::Key_G);
    QVERIFY(Rig.Form->TrackEditSolo->MuteBox(1)->isChecked());
    QVERIFY(!Rig.Form->TrackEditSolo->MuteBox(MelodyChannel + 1)->isChecked());
    QTest::keyClick(Rig.Window(), Qt::Key_G);

    // Kept for the song through a restart; "As found" gives the found one back.
    Rig.Form->close();
    Rig.Restart();
    Rig.Show();
    Rig.Open(Song.Name());
    QCOMPARE(Rig.Form->MelodyChannel(), 0);
    Rig.Form->NameMelodyChannel(std::nullopt);
    QCOMPARE(Rig.Form->MelodyChannel(), MelodyChannel);
    QCOMPARE(Rig.Form->Controller().Memory().MelodyChannel(Song.Name()), std::nullopt);
}

QTEST_MAIN(TestGuideMelody)
#include "tst_GuideMelody.moc"
