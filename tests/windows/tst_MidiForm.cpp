// The player window and its playback controller, on the recording device, the
// stepped timer and a fake mixer.
#include "support/MidiFormRig.h"

#include "windows/LyricMarkColors.h"

#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/Translations.h"
#include "windows/VendrelApplication.h"
#include "cli/SongReport.h"
#include "support/FailOnceDevice.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpPosDisplay.h"
#include "widgets/cmpTimeDisplay.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;
using testmidi::Track;

namespace {

// One note from tick 0 to EndTick; a tempo event at 0 when TempoUs is not 0.
testmidi::Bytes SongOfLength(uint32_t TempoUs, uint16_t Ppqn, uint32_t EndTick)
{
    // Ticks are given as distances from the event before, so the note-off lies EndTick ticks after
    // the note-on and marks the end of the song. With EndTick 0 both events fall on tick 0, which
    // gives the song without length that anEmptySongWithCycleDoesNotSpin needs.
    Track Conductor;
    // Zero can stand for "no tempo event" because a tempo of 0 microseconds per quarter has no
    // meaning. The conductor track is still written then, holding nothing but its end event, so
    // the file keeps the same two-track layout in either case.
    if (TempoUs != 0)
        Conductor.Tempo(0, TempoUs);
    Conductor.End();
    Track Tune;
    Tune.NoteOn(0, 0, 60, 100).NoteOff(EndTick, 0, 60).End();
    return testmidi::Smf(1, Ppqn, {Conductor, Tune});
}

QString Text(const QLabel* Label)
{
    return Label->text();
}

// Bytes this process has read from files and pipes so far (/proc/self/io).
long long BytesRead()
{
    // The rchar counter adds up what read calls delivered, including data that came from the page
    // cache. A second read of the same file therefore shows up even though the disk is not touched
    // again. Reading this proc file adds a little to the counter itself, so callers must allow
    // some slack.
    std::ifstream Io("/proc/self/io");
    // The prefix "rchar:" is six characters long, and stoll skips the blank that follows it before
    // the digits.
    for (std::string Line; std::getline(Io, Line);)
        if (Line.rfind("rchar:", 0) == 0)
            return std::stoll(Line.substr(6));
    // Reached when the proc file cannot be opened, in which case the first getline fails at once,
    // or when it has no such line. The caller takes a negative result as a reason to skip its
    // test.
    return -1;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a test with the slot
// of the same name plus "_data", which supplies its rows; the two need not stand next to each
// other. The tests build their own rig and temporary files, so they share no window, but dialog
// hooks, the message language and the current folder belong to the whole process and have to be
// put back by the test that changes them.
class TestMidiForm : public QObject {
    Q_OBJECT

private slots:
    // --- opening
    void openShowsTheSongsFacts_data();
    void openShowsTheSongsFacts();
    void tempoRuleScalesThePlayer();
    void missingFileOpensNothing();
    void anOpenReadsTheSongFileOnce();
    void corpusSongsOpenPlayAndStop();
    void firstShowingOpensTheCommandLineSong();
    void firstShowingWithoutSongLeavesNone();
    void handOverOpensAndAutoStarts();

    // --- transport
    void startSendsTheSongToTheDevice();
    void pauseKeepsThePositionAndResumesThere();
    void stopRewindsAndReopens();
    void backRewindsToo();
    void songEndWithCycleUpStaysAtTheEnd();
    void songEndWithCycleDownRestartsInOneTick();
    void failedFirstOpenRereadsAndStarts();
    void noAudioOutputSaysSoOnceAndStaysUsable();

    // --- keys
    void spaceTogglesStartAndPause();
    void f3TogglesCycle();
    void f4MutesAllButTheDrumsThenUnmutes();
    void f8TwiceMutesThenUnmutesAll();
    void f9LoadsThroughTheDialog();
    void loadCancelledReopensTheCurrentSong();
    void loadDialogListsSongsInAnyCase();
    void f10ClosesTheProgram();

    // --- value controls
    void typedTempo_data();
    void typedTempo();
    void typedTempoLeftByEscapeOrAClickElsewhere_data();
    void typedTempoLeftByEscapeOrAClickElsewhere();
    void transposerClickResetsAndSilences();
    void volumeSpinDrivesBothChannels();
    void outsideVolumeChangeIsFollowed();
    void mixerBindingAtFirstShowing_data();
    void mixerBindingAtFirstShowing();
    void withoutMixerControlTheVolumeIsHarmless();
    void positionSteppingStopsAtTheLastBar();
    void positionSteppingDoesNothingWhilePaused();
    void muteWindowHangsBelowTheMainWindow();
    void focusedValueControlTurnsRed();

    // --- mends
    void noToStartAgainKeepsTheSong();
    void aSongThatFailsToOpenKeepsTheOldOne_data();
    void aSongThatFailsToOpenIsToldInTheDesktopsLanguage_data();
    void aSongThatFailsToOpenIsToldInTheDesktopsLanguage();
    void aSongThatFailsToOpenKeepsTheOldOne();
    void aSongThatFailsToOpenWithoutAnOldOneClearsTheLabels();
    void handOverWhileStartingIsOpenedOnceReady();
    void stopDuringACycleRestartWins_data();
    void stopDuringACycleRestartWins();
    void anEmptySongWithCycleDoesNotSpin();
    void tempoIsKeptAcrossRestartsOfTheSameSong();
    void relativeCommandLinePathIsMadeAbsolute();
    void settingsThatCannotBeWrittenLetTheUserChoose();
    void settingsThatCannotBeReadAreToldOnceAndKept();
};

// ---------------------------------------------------------------------------
// Opening

void TestMidiForm::openShowsTheSongsFacts_data()
{
    // The column types must match the QFETCH types in the test exactly, which is why the numbers
    // of the rows carry their u suffixes or a uint cast. The tempo is in microseconds per quarter,
    // and the last column is the number of bars, one more than the index of the bar in which the
    // song ends.
    QTest::addColumn<uint>("tempoUs");
    QTest::addColumn<int>("ppqn");
    QTest::addColumn<uint>("endTick");
    QTest::addColumn<QString>("org");
    QTest::addColumn<int>("spin");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("bars");

    // 41080 ticks at 100 per quarter and 500 ms per quarter: 205400 ms.
    QTest::newRow("500 ms tempo, 3:25.4 long") << 500000u << 100 << 41080u << "Org:120" << 120 << "03:25.40"
                                              << "103";
    // Without a tempo event the song plays at the standard's 120 bpm: 24202 ticks at
    // 96 per quarter, 126052 ms.
    QTest::newRow("no tempo event, end in bar index 63")
        << 0u << 96 << uint(63 * 384 + 10) << "Org:120" << 120 << "02:06.05" << "64";
    // Microseconds kept: 70 quarters of 652.173 ms are 45652 ms (45640 in whole ms).
    QTest::newRow("652173 us tempo") << 652173u << 96 << 6720u << "Org:92" << 92 << "00:45.65" << "18";
    // 60000000 / 510000 is 117.65, which rounds up to 118. One quarter of 96 ticks lasts 510 ms,
    // shown as 51 hundredths, and tick 96 still lies in the first bar of 384 ticks.
    QTest::newRow("510 ms tempo rounds to 118") << 510000u << 96 << 96u << "Org:118" << 118 << "00:00.51" << "1";
    // 900000 ticks at 100 per quarter are 9000 quarters of half a second, so 4500 s or 75 minutes,
    // and the minutes field shows 75 modulo 60. The end tick lies exactly on a bar line: 900000 /
    // 400 is index 2250, so the bar that begins there is counted too and the label reads 2251.
    QTest::newRow("75 minutes wrap at the hour") << 500000u << 100 << 900000u << "Org:120" << 120 << "15:00.00"
                                                << "2251";
}

// Checks what a freshly opened song puts into the labels, the tempo spin and the controller. The
// rig's Open goes to the song directly, without showing the window, so these facts do not depend
// on the first showing.
void TestMidiForm::openShowsTheSongsFacts()
{
    QFETCH(uint, tempoUs);
    QFETCH(int, ppqn);
    QFETCH(uint, endTick);
    QFETCH(QString, org);
    QFETCH(int, spin);
    QFETCH(QString, length);
    QFETCH(QString, bars);

    TempFile Song("song.mid", SongOfLength(tempoUs, uint16_t(ppqn), endTick));
    MidiFormRig Rig;
    Rig.Open(Song.Name());

    QCOMPARE(Text(Rig.Form->StartTempoLabel), org);
    QCOMPARE(Rig.Form->TempoBox->Value(), spin);
    QCOMPARE(Text(Rig.Form->LengthLabel), length);
    QCOMPARE(Text(Rig.Form->BarCountLabel), bars);
    // The controller counts bars from 0 and the label from 1, so a song with "103" on its label
    // ends in bar 102.
    QCOMPARE(Rig.Form->Controller().SongEndBar(), bars.toInt() - 1);
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("song.mid"));
    // Whether or not the spin moved, the song plays at its own speed.
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 100);
    // Ready at 0:0:0.
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(Rig.Form->PositionDisplay->Bar(), 0);
    QCOMPARE(Rig.Form->TimeDisplay->Time(), 0);
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(!Rig.Form->PlayButton->Down());
}

// The percentage is the spin's value over the song's own tempo: 150 / 120 gives 125. The player
// takes whole percents, so 400 / 120 is cut to 333.
void TestMidiForm::tempoRuleScalesThePlayer()
{
    TempFile Song("song.mid", SongOfLength(500000, 96, 960));
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    QCOMPARE(Rig.Form->Controller().BaseBpm(), 120.0);
    Rig.Form->TempoBox->SetValue(150);
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 125);
    Rig.Form->TempoBox->SetValue(400);
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 333);   // 333.33
    // Without a song the spin changes nothing.
    Rig.Form->Controller().CloseMidi();
    // With a song of 120 bpm this value would give 50 percent. The old 333 staying in place shows
    // that the spin's handler leaves the player alone while no song is open.
    Rig.Form->TempoBox->SetValue(60);
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 333);
}

void TestMidiForm::anOpenReadsTheSongFileOnce()
{
    // A song of about 2 MB: the check before the open keeps what it read, the open
    // sequence's second round takes the song it has, and the lyric window reads the
    // loaded song: the file is read once.
    Track Tune;
    // A pair of events takes eight bytes, a one-byte delta time and three message bytes each, so
    // 250000 pairs make about 2 MB. The file has to be large enough for the reads that have
    // nothing to do with the song to disappear beside it.
    for (int I = 0; I < 250000; ++I)
        Tune.NoteOn(1, 0, 60, 90).NoteOff(1, 0, 60);
    Tune.End();
    TempFile Song("big.mid", testmidi::Smf(0, 96, {Tune}));
    const long long Size = static_cast<long long>(std::filesystem::file_size(Song.Path()));
    MidiFormRig Rig;
    // Taken after the rig is built, so that whatever the window reads while it is being set up
    // does not count against the open.
    const long long Before = BytesRead();
    if (Before < 0)
        QSKIP("no /proc/self/io here");
    QVERIFY(Rig.Form->Controller().OpenSong(Song.Name()));
    const long long Read = BytesRead() - Before;
    // One reading costs about Size bytes and two cost 2 * Size, so a limit of one and a half times
    // the size tells them apart and leaves about 1 MB for other reads.
    QVERIFY2(Read < Size * 3 / 2, qPrintable(QStringLiteral("%1 bytes read for a song of %2").arg(Read).arg(Size)));
    QVERIFY(Rig.Form->Controller().Song().Active());
    // 250000 pairs are 500000 events, and the end-of-track event makes one more. A full count
    // shows that the low number of bytes does not come from a song loaded in part.
    QCOMPARE(Rig.Form->Controller().Song().GetTrack(0)->EventCount, 500001);
}

void TestMidiForm::missingFileOpensNothing()
{
    MidiFormRig Rig;
    const std::string Missing = "/nonexistent/folder/gone.mid";
    // This open neither throws nor shows a message for a file that is not there, unlike a
    // hand-over of a missing file, which does tell the user. The caller has to look at
    // Song().Active() to learn that nothing was opened.
    Rig.Open(Missing);
    QVERIFY(!Rig.Form->Controller().Song().Active());
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("gone.mid"));   // the title still names it
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("0"));
    QVERIFY(Rig.Messages.empty());
    // Stop with the file gone leaves the song inactive too.
    Rig.Form->HaltButtonClick();
    QVERIFY(!Rig.Form->Controller().Song().Active());
}

// Runs over real songs and takes the expected values from ReadSongInfo, the reader of the command
// line report, so the window and the report have to agree on bars, tempo and length. A failed
// check returns from the function, so the songs after the first failing one are not tried in that
// run.
void TestMidiForm::corpusSongsOpenPlayAndStop()
{
    const auto Files = testmidi::CorpusFiles();
    if (Files.empty())
        QSKIP("no song corpus beside the repository");
    for (const auto& File : Files) {
        const std::string Name = File.string();
        const SongInfo Info = ReadSongInfo(Name);
        // A new window for each file keeps the messages, recorded MIDI and tempo setting of one
        // song out of the checks of the next.
        MidiFormRig Rig;
        if (!Info.Loaded) {
            // A damaged file: its error leaves the open, the song stays inactive.
            try {
                Rig.Open(Name);
                // QFAIL returns from the test, so it is reached only if the open above did not
                // throw. The catch takes the program's own exception type and leaves other types
                // to fail the test.
                QFAIL(qPrintable(QStringLiteral("no error for ") + QString::fromStdString(Name)));
            } catch (const Exception& E) {
                QCOMPARE(E.ScriptMessage(), Info.ErrorDetail);
            }
            QVERIFY(!Rig.Form->Controller().Song().Active());
            continue;
        }
        if (!Info.LyricError.empty()) {
            // The lyric scan's reading error (a RIFF song) is shown and abandons the open.
            QVERIFY_THROWS_EXCEPTION(EAbort, Rig.Open(Name));
            QCOMPARE(Rig.Messages, std::vector<std::string>{Info.LyricError});
            continue;
        }
        Rig.Open(Name);
        const QString Song = QString::fromStdString(File.filename().string());
        QVERIFY2(Rig.Form->Controller().Song().Active(), qPrintable(Song));
        QCOMPARE(Text(Rig.Form->BarCountLabel), QString::number(Info.Bars));
        // The spin holds 1 to 400, while the report gives the song's tempo as it is, so a very
        // slow or very fast song shows the nearest limit.
        QCOMPARE(Rig.Form->TempoBox->Value(), std::clamp(Info.Bpm, 1, 400));
        char Length[32];
        // The same form as the label: minutes wrapped at 60, seconds, and hundredths cut rather
        // than rounded. For example 205400 ms give 3, 25 and 40.
        std::snprintf(Length, sizeof Length, "%02d:%02d.%02d", Info.LengthMs / 60000 % 60,
                      Info.LengthMs / 1000 % 60, Info.LengthMs % 1000 / 10);
        QCOMPARE(Text(Rig.Form->LengthLabel), QString::fromLatin1(Length));

        Rig.Form->PlayButtonClick();
        Rig.PlayMs(3000);
        Rig.Form->HaltButtonClick();
        // Stop after three seconds usually falls in the middle of notes, so this checks that each
        // sounding note got its note-off before the connection was closed.
        QVERIFY2(SoundingNotes(Rig.Recorder->Messages()) == 0, qPrintable(Song));
        QCOMPARE(Rig.Recorder->OpenConnections(), 0);
        QVERIFY(Rig.Form->Controller().Song().Active());
        QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    }
}

// The parameters and the auto-start flag have to be set before Show, because the first showing is
// what reads them. Of the parameters the first is taken as the song; the second has no effect
// here.
void TestMidiForm::firstShowingOpensTheCommandLineSong()
{
    TempFile Song("melody.kar", Melody());
    MidiFormRig Rig;
    Rig.Form->Controller().SetAutoStart(true);
    Rig.Form->SetParams({Song.Name(), "ignored"});
    Rig.Show();
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("melody.kar"));
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("2"));
    QVERIFY(Rig.Form->Controller().Running());   // auto-start
    // The first showing sets this value whether or not a song is opened;
    // firstShowingWithoutSongLeavesNone sees it go from 0 to 99 as well.
    QCOMPARE(Rig.Form->LyricSource, uint8_t(99));
}

// A start without a song is not an error, so no message may appear, and the window has to come up
// with its fixed size and its frameless, stay-on-top flags.
void TestMidiForm::firstShowingWithoutSongLeavesNone()
{
    MidiFormRig Rig;
    QCOMPARE(Rig.Form->LyricSource, uint8_t(0));
    Rig.Show();
    QVERIFY(!Rig.Form->Controller().Song().Active());
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("0"));
    QCOMPARE(Rig.Form->LyricSource, uint8_t(99));
    QVERIFY(Rig.Messages.empty());
    QCOMPARE(Rig.Form->windowTitle(), QStringLiteral("Midi Player"));
    QCOMPARE(Rig.Form->size(), QSize(665, 62));
    QVERIFY(Rig.Form->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(Rig.Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A hand-over while another song is playing has to stop that song, open the new one and, with
// auto-start on, play it from its beginning.
void TestMidiForm::handOverOpensAndAutoStarts()
{
    TempFile First("first.mid", Melody());
    // The song ends on tick 384 * 5, exactly on the line at which bar index 5 begins, so the bar
    // label has to read 6.
    TempFile Second("second.mid", SongOfLength(500000, 96, 384 * 5));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(First.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);

    Rig.Form->Controller().SetAutoStart(true);
    Rig.Form->ReceiveHandOver(Second.Name());
    QCOMPARE(Rig.Form->Controller().FileName(), Second.Name());
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("second.mid"));
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("6"));
    QVERIFY(Rig.Form->Controller().Running());
    // The player moves only when its stepped timer is driven, so directly after the start it is
    // running and still exactly at 0. Any other value would be left over from the 600 ms of the
    // first song.
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
}

// ---------------------------------------------------------------------------
// Transport

void TestMidiForm::startSendsTheSongToTheDevice()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PlayButton->Down());
    QVERIFY(!Rig.Form->PauseButton->Down());
    QVERIFY(Rig.Form->PositionTimer.Enabled());

    // At 120 bpm a quarter lasts 500 ms, so 1200 ms cover the notes at 0, 500 and 1000 ms. The
    // recorded pairs hold status and key: 0x90 is a note-on on channel 0, the melody, and 0x99 one
    // on channel 9, the drums.
    Rig.PlayMs(1200);
    const auto Notes = NoteOns(Rig.Recorder->Messages());
    const std::vector<std::pair<int, int>> Expected = {{0x90, 60}, {0x99, 36}, {0x90, 61}, {0x99, 36},
                                                       {0x90, 62}, {0x99, 36}};
    QCOMPARE(Notes, Expected);
    QVERIFY(Rig.Recorder->Text().find("C0 05") != std::string::npos);   // the track's program
    // Ticked by hand, so that the display is refreshed at the very moment at which it is compared
    // with the player.
    Rig.Form->PositionTimerTick();
    QCOMPARE(Rig.Form->TimeDisplay->Time(), Rig.Form->Controller().Player().Time());
    QVERIFY(Rig.Form->TimeDisplay->Time() >= 1000);
}

// Pause closes the MIDI connection but keeps the song and the position, which makes it different
// from Stop and Back, both of which rewind.
void TestMidiForm::pauseKeepsThePositionAndResumesThere()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1200);   // keys 60, 61, 62 have sounded

    Rig.Form->PauseButton->SetDown(true);   // as a click leaves it
    // The test calls the handler directly instead of clicking, so it has to put the toggle button
    // into its new state first. The same handler serves both directions: it pauses with the button
    // down and resumes with it up.
    Rig.Form->PauseButtonClick();
    QVERIFY(Rig.Form->PauseButton->Down());
    QVERIFY(!Rig.Form->PlayButton->Down());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PositionTimer.Enabled());
    QCOMPARE(Rig.Recorder->OpenConnections(), 0);   // the ports are closed
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
    const int32_t Paused = Rig.Form->Controller().Player().Position();
    // 1200 ms are 2.4 quarters, so with 96 ticks to a quarter the pause lies past tick 192,
    // between the notes of keys 62 and 63.
    QVERIFY(Paused > 2 * 96);
    QCOMPARE(Rig.Form->TimeDisplay->Time(), Rig.Form->Controller().Player().Time());

    // Drops what was recorded before the pause, so that the first note found below is the first
    // one after resuming.
    Rig.Recorder->Clear();
    Rig.Form->PauseButton->SetDown(false);   // a second click releases it
    Rig.Form->PauseButtonClick();
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PlayButton->Down());
    QCOMPARE(Rig.Form->Controller().Player().Position(), Paused);
    // Playback goes on from 1200 ms to 1800 ms and so crosses the note at 1500 ms, key 63. A
    // resume from the start would deliver key 60 first.
    Rig.PlayMs(600);
    // On from where it stopped: the next note is key 63, nothing earlier again.
    const auto Notes = NoteOns(Rig.Recorder->Messages());
    QVERIFY(!Notes.empty());
    QCOMPARE(Notes.front(), std::make_pair(0x90, 63));
}

// Stop closes the song, reads its file again and leaves it ready at the beginning. The song being
// active afterwards therefore depends on the file still being there; missingFileOpensNothing shows
// the other outcome.
void TestMidiForm::stopRewindsAndReopens()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1200);
    Rig.Form->DisplayCurrentPosition();
    // Makes sure the displays have left zero, since otherwise the zeros checked after Stop would
    // prove nothing.
    QVERIFY(Rig.Form->PositionDisplay->Beat() > 0);

    Rig.Form->HaltButtonClick();
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(Rig.Form->PositionDisplay->Bar(), 0);
    QCOMPARE(Rig.Form->PositionDisplay->Beat(), 0);
    QCOMPARE(Rig.Form->PositionDisplay->Tick(), 0);
    QCOMPARE(Rig.Form->TimeDisplay->Time(), 0);
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(!Rig.Form->PlayButton->Down());
    QVERIFY(!Rig.Form->PauseButton->Down());
    QVERIFY(!Rig.Form->PositionTimer.Enabled());
    QVERIFY(!Rig.Form->Controller().Running());
    QCOMPARE(Rig.Recorder->OpenConnections(), 0);
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("2"));

    // Start again begins at the first note.
    Rig.Recorder->Clear();
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(100);
    QCOMPARE(NoteOns(Rig.Recorder->Messages()).front(), std::make_pair(0x90, 60));
}

// Back ends in the same state as Stop: the song open, the position at 0 and the Start button up.
void TestMidiForm::backRewindsToo()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1200);
    Rig.Form->BackButtonClick();
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(Rig.Form->PositionDisplay->Beat(), 0);
    QCOMPARE(Rig.Form->TimeDisplay->Time(), 0);
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(!Rig.Form->PlayButton->Down());
}

// At the end of the song the player stops by itself, but the window stays in its playing state,
// with the Start button down and the position timer on. That timer has to go on, because its tick
// is what notices a Cycle button pressed later.
void TestMidiForm::songEndWithCycleUpStaysAtTheEnd()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayToEnd();
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->Controller().Player().EndOfSong());

    Rig.Form->PositionTimerTick();
    QVERIFY(Rig.Form->PlayButton->Down());
    QVERIFY(Rig.Form->PositionTimer.Enabled());
    QCOMPARE(Rig.Form->PositionDisplay->Bar(), Rig.Form->Controller().SongEndBar());
    QCOMPARE(Rig.Form->TimeDisplay->Time(), Rig.Form->Controller().Player().Time());
    // 3500 ms are seven quarters of 500 ms, well inside the second and last bar, so the display
    // has to show the end of the song and not a position from earlier on.
    QVERIFY(Rig.Form->TimeDisplay->Time() >= 3500);
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
}

// The restart is done by the position timer's tick. One tick has to do all of it, re-opening,
// rewinding and starting, so that the loop has no tick in between with the song stopped.
void TestMidiForm::songEndWithCycleDownRestartsInOneTick()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayToEnd();
    QVERIFY(!Rig.Form->Controller().Running());

    // Cycle pressed after the end: the next tick re-opens the song and starts it.
    Rig.Form->CycleButton->SetDown(true);
    Rig.Recorder->Clear();
    Rig.Form->PositionTimerTick();
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PlayButton->Down());
    QVERIFY(Rig.Form->PositionTimer.Enabled());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(Rig.Form->TimeDisplay->Time(), 0);
    Rig.PlayMs(100);
    QCOMPARE(NoteOns(Rig.Recorder->Messages()).front(), std::make_pair(0x90, 60));

    // And round it goes: at the end again, one tick restarts it.
    Rig.PlayToEnd();
    Rig.Form->PositionTimerTick();
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
}

// When the device refuses the first time, the start reads the song again and tries once more. The
// user is told nothing if the second attempt works.
void TestMidiForm::failedFirstOpenRereadsAndStarts()
{
    TempFile Song("melody.mid", Melody());
    auto Recorder = std::make_shared<RecordingDevice>();
    auto Flaky = std::make_shared<FailOnceDevice>(Recorder);
    // Devices passed to the rig are the ones the player gets, so the notes are found in the local
    // Recorder behind the flaky device and not in the one of the rig.
    MidiFormRig Rig({Flaky});
    Rig.Open(Song.Name());

    Rig.Form->PlayButtonClick();
    // One failed opening and one that worked. A higher count would mean that the port was opened
    // again after it was already in use.
    QCOMPARE(Flaky->Opens(), 2);
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PlayButton->Down());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QVERIFY(Rig.Messages.empty());
    Rig.PlayMs(100);
    QCOMPARE(NoteOns(Recorder->Messages()).front(), std::make_pair(0x90, 60));
}

// A device that refuses each time defeats the second attempt as well. The user gets one message
// for the whole start, and the window falls back to its stopped state with the song still open.
void TestMidiForm::noAudioOutputSaysSoOnceAndStaysUsable()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig({std::make_shared<FailingDevice>()});
    Rig.Show();
    Rig.Open(Song.Name());

    QTest::keyClick(Rig.Window(), Qt::Key_Space);
    // Once, with the device's own reason and where to choose another one.
    QCOMPARE(Rig.Messages.size(), size_t(1));
    QCOMPARE(Rig.Messages.front(),
             std::string("Unable to open port: cannot open MIDI output device 0 (Failing device): the test says no\n"
                         "Choose another output device with the \"Midi Set\" button."));
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PlayButton->Down());
    QVERIFY(!Rig.Form->PositionTimer.Enabled());
    QVERIFY(Rig.Form->Controller().Song().Active());

    // Still a working window.
    QTest::keyClick(Rig.Window(), Qt::Key_F3);
    QVERIFY(Rig.Form->CycleButton->Down());
    // Stop re-opens the song but not the device, so it must not bring the message up again; the
    // count below stays at 1.
    Rig.Form->HaltButtonClick();
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Messages.size(), size_t(1));
    // The next Start says it again, once.
    Rig.Form->PlayButtonClick();
    QCOMPARE(Rig.Messages.size(), size_t(2));
}

// ---------------------------------------------------------------------------
// Keys

void TestMidiForm::spaceTogglesStartAndPause()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());

    QTest::keyClick(Rig.Window(), Qt::Key_Space);   // stopped: starts
    QVERIFY(Rig.Form->Controller().Running());
    Rig.PlayMs(700);
    QTest::keyClick(Rig.Window(), Qt::Key_Space);   // playing: pauses
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PauseButton->Down());
    const int32_t Paused = Rig.Form->Controller().Player().Position();
    QVERIFY(Paused > 0);
    QTest::keyClick(Rig.Window(), Qt::Key_Space);   // paused: starts from there
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PauseButton->Down());
    // Equal to the tick, because no timer step lies between the two key presses. A restart from
    // the beginning would give 0 here.
    QCOMPARE(Rig.Form->Controller().Player().Position(), Paused);
}

void TestMidiForm::f3TogglesCycle()
{
    MidiFormRig Rig;
    Rig.Show();
    QTest::keyClick(Rig.Window(), Qt::Key_F3);
    QVERIFY(Rig.Form->CycleButton->Down());
    QTest::keyClick(Rig.Window(), Qt::Key_F3);
    QVERIFY(!Rig.Form->CycleButton->Down());
}

// The key works on the check boxes of the mute window while that window stays hidden, and the
// boxes carry the change on to the player. The test therefore looks at both ends for each channel.
void TestMidiForm::f4MutesAllButTheDrumsThenUnmutes()
{
    MidiFormRig Rig;
    Rig.Show();
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    QVERIFY(!Mutes.isVisible());

    QTest::keyClick(Rig.Window(), Qt::Key_F4);
    for (int Channel = 0; Channel < 16; ++Channel) {
        // The boxes are numbered from 1 and the iterator's channels from 0. Channel index 9, box
        // 10, is the drum channel of General MIDI and is the one left sounding.
        QCOMPARE(Mutes.MuteBox(Channel + 1)->isChecked(), Channel != 9);
        QCOMPARE(Rig.Form->Controller().Player().Iterator().ChannelMuted(Channel), Channel != 9);
    }
    QVERIFY(Rig.Form->MuteButton->Down());
    QVERIFY(Mutes.MuteAllButDrumsButton->Down());

    QTest::keyClick(Rig.Window(), Qt::Key_F4);
    for (int Channel = 0; Channel < 16; ++Channel)
        QVERIFY(!Rig.Form->Controller().Player().Iterator().ChannelMuted(Channel));
    QVERIFY(!Rig.Form->MuteButton->Down());
    QVERIFY(!Mutes.MuteAllButDrumsButton->Down());
    QVERIFY(!Mutes.isVisible());
}

// Unlike F4, this key mutes the drums too, and the Mute button of the main window goes down as
// long as channels are muted.
void TestMidiForm::f8TwiceMutesThenUnmutesAll()
{
    MidiFormRig Rig;
    Rig.Show();
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;

    QTest::keyClick(Rig.Window(), Qt::Key_F8);
    QCOMPARE(Mutes.Mutes(), (std::array<bool, 16>{true, true, true, true, true, true, true, true, true, true,
                                                 true, true, true, true, true, true}));
    for (int Channel = 0; Channel < 16; ++Channel)
        QVERIFY(Rig.Form->Controller().Player().Iterator().ChannelMuted(Channel));
    QVERIFY(Rig.Form->MuteButton->Down());

    QTest::keyClick(Rig.Window(), Qt::Key_F8);
    QCOMPARE(Mutes.Mutes(), (std::array<bool, 16>{}));
    for (int Channel = 0; Channel < 16; ++Channel)
        QVERIFY(!Rig.Form->Controller().Player().Iterator().ChannelMuted(Channel));
    QVERIFY(!Rig.Form->MuteButton->Down());
}

// Follows Load through its whole path: the dialog is prepared from the current song, its answer is
// opened, and a Stop at the end leaves the new song ready even though auto-start is on.
void TestMidiForm::f9LoadsThroughTheDialog()
{
    TempFile First("first.mid", Melody());
    // The end tick is 384 * 3 - 10 = 1142, ten ticks short of the third bar line. It lies in bar
    // index 2, so the label has to read 3.
    TempFile Second("second.kar", SongOfLength(500000, 96, 384 * 3 - 10));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(First.Name());
    Rig.Form->Controller().SetAutoStart(true);

    TOpenDialog Seen;
    // The hook stands in for the modal dialog, which would otherwise block the test. It copies the
    // settings the form made before it changes the file name, and returning true counts as the
    // user's OK.
    const auto Previous = TOpenDialog::SetExecuteHook([&](TOpenDialog& Dialog) {
        Seen = Dialog;
        Dialog.FileName = Second.Name();
        return true;
    });
    QTest::keyClick(Rig.Window(), Qt::Key_F9);
    // The hook belongs to the class and not to one dialog, so it is put back before the checks: a
    // failed check returns at once and would leave this lambda, with its references to dead
    // locals, for the next test.
    TOpenDialog::SetExecuteHook(Previous);

    QCOMPARE(Seen.InitialDir, First.Folder().string() + "/");
    QCOMPARE(Seen.DefaultExt, std::string("*.Mid"));
    QCOMPARE(Seen.Filter, std::string("Midifiles, Karaokefiles|*.mid;*.midi;*.kar;*.rmi;*.riff"));
    // The filter is converted from the form with a bar and semicolons to the one Qt's dialog
    // expects, with the patterns in brackets and parted by blanks.
    QCOMPARE(Seen.QtFilter(), std::string("Midifiles, Karaokefiles (*.mid *.midi *.kar *.rmi *.riff)"));
    QCOMPARE(Rig.Form->Controller().FileName(), Second.Name());
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("second.kar"));
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("3"));
    // Auto-start started it, the closing Stop halted it: ready at 0:0:0.
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PlayButton->Down());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QVERIFY(!Rig.Form->OpenButton->Down());   // the momentary Load button is up again
}

// File names on Linux differ by case, so lower-case patterns alone would hide "UPPER.MID". The
// check looks at what the dialog really lists, since the text of the filter does not show how it
// is matched.
void TestMidiForm::loadDialogListsSongsInAnyCase()
{
    // The real dialog, as the Load button runs it.
    TempDir Songs;
    for (const char* Name : {"UPPER.MID", "Mixed.Kar", "lower.rmi", "notes.txt"})
        WriteAll(Songs.Path() + "/" + Name, "MThd");
    TOpenDialog Open;
    Open.InitialDir = Songs.Path() + "/";
    Open.Filter = "Midifiles, Karaokefiles|*.mid;*.midi;*.kar;*.rmi;*.riff";
    QStringList Listed;
    bool SawDialog = false;
    QObject Scope;   // ends the timers with the test
    // A timer with zero delay fires as soon as an event loop runs, and the next one to run is the
    // dialog's own, inside Execute below. That is how this code gets to act while Execute is still
    // blocking the test.
    QTimer::singleShot(0, &Scope, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* Model = Dialog ? Dialog->findChild<QFileSystemModel*>() : nullptr;
        if (Model) {
            SawDialog = true;
            // The model reads the folder in the background.
            const QModelIndex Folder = Model->index(QString::fromStdString(Songs.Path()));
            QElapsedTimer Clock;
            Clock.start();
            // Three of the four files are songs, so three rows are enough to go on. Events have to
            // be processed for the model to take in what its background thread has read, and the
            // time limit lets the test fail instead of hang.
            while (Model->rowCount(Folder) < 3 && Clock.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (int Row = 0; Row < Model->rowCount(Folder); ++Row) {
                const QModelIndex Entry = Model->index(Row, 0, Folder);
                // Entries the filter leaves out are hidden, or kept but disabled.
                if (Model->flags(Entry).testFlag(Qt::ItemIsEnabled))
                    Listed << Model->fileName(Entry);
            }
        }
        // Stands outside the check for the model, because Execute would not return without it if
        // the dialog had no such model. Closing counts as Cancel, so Execute gives false.
        if (QWidget* Modal = QApplication::activeModalWidget())
            Modal->close();
    });
    QVERIFY(!Open.Execute());
    QVERIFY(SawDialog);
    // The order of the rows depends on the model, so the names are sorted first. The comparison
    // goes by character code, which puts capitals before small letters and "lower.rmi" last.
    Listed.sort();
    QCOMPARE(Listed, (QStringList{QStringLiteral("Mixed.Kar"), QStringLiteral("UPPER.MID"), QStringLiteral("lower.rmi")}));
}

// Cancel leaves the file name as it was, but Load still ends in its Stop, so a song that was
// playing is afterwards open, halted and back at the beginning.
void TestMidiForm::loadCancelledReopensTheCurrentSong()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1200);

    const auto Previous = TOpenDialog::SetExecuteHook([](TOpenDialog&) { return false; });
    Rig.Form->OpenButtonClick();
    TOpenDialog::SetExecuteHook(Previous);

    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(!Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(Rig.Form->TimeDisplay->Time(), 0);
}

// Closing during playback with the mute window open has to take everything along: the second
// window, the sounding notes, the connection, the song with its name, and the lyric font.
void TestMidiForm::f10ClosesTheProgram()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);
    Rig.Form->MuteButtonClick();
    QVERIFY(Rig.Form->TrackEditSolo->isVisible());

    QTest::keyClick(Rig.Window(), Qt::Key_F10);
    QVERIFY(!Rig.Form->isVisible());
    QVERIFY(!Rig.Form->TrackEditSolo->isVisible());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->Controller().Song().Active());
    QVERIFY(Rig.Form->Controller().FileName().empty());
    QVERIFY(Rig.Form->LyricFont() == nullptr);
    QCOMPARE(Rig.Recorder->OpenConnections(), 0);
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);
}

// ---------------------------------------------------------------------------
// Value controls

void TestMidiForm::typedTempo_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("percent");

    // Digits on the focused spin open the overlay with the first digit.
    QTest::newRow("1 4 0") << false << "140" << 140 << 117;   // 116.67
    QTest::newRow("999 is limited to 400") << false << "999" << 400 << 333;
    // A click opens it with the value selected; what is typed replaces it.
    QTest::newRow("x gives 1") << true << "x" << 1 << 1;   // 0.83
    QTest::newRow("75 after a click") << true << "75" << 75 << 62;   // 62.5, halves to even
}

// A text field laid over the spin takes the typed tempo. Nothing reaches the spin or the player
// until Enter; then the value is limited, applied and the focus goes back to the spin.
void TestMidiForm::typedTempo()
{
    QFETCH(bool, byClick);
    QFETCH(QString, typed);
    QFETCH(int, spin);
    QFETCH(int, percent);

    TempFile Song("song.mid", SongOfLength(500000, 96, 960));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;

    if (byClick) {
        Form.TempoBoxClick();
        QVERIFY(Form.TempoEntry->isVisible());
        QCOMPARE(Form.TempoEntry->selectedText(), QStringLiteral("120"));
    } else {
        QTest::keyClick(Rig.Window(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form.TempoBox));
    }
    for (QChar C : typed)
        QTest::keyClick(Rig.Window(), C.toLatin1());
    QVERIFY(Form.TempoEntry->isVisible());
    QCOMPARE(Form.TempoEntry->text(), typed);
    // The timer that colours the focused control is stopped while the text field is open and has
    // to run again once it is closed, which the last check of this test looks at.
    QVERIFY(!Form.FocusTimer.Enabled());

    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QVERIFY(!Form.TempoEntry->isVisible());
    QCOMPARE(Form.TempoBox->Value(), spin);
    QCOMPARE(Form.Controller().Player().TempoPercent(), percent);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form.TempoBox));
    QVERIFY(Form.FocusTimer.Enabled());
}

void TestMidiForm::typedTempoLeftByEscapeOrAClickElsewhere_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("a click on the strip's background") << "background";
    QTest::newRow("a click on another control") << "control";
    QTest::newRow("a click in the mute window") << "mute window";
}

void TestMidiForm::typedTempoLeftByEscapeOrAClickElsewhere()
{
    QFETCH(QString, leave);
    TempFile Song("song.mid", SongOfLength(500000, 96, 960));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    Form.MuteButtonClick();
    // Showing the mute window may make it the active one. The main window has to be active again
    // for the text field to get the focus and the key that follows.
    QApplication::setActiveWindow(&Form);
    Form.TempoBoxClick();
    QTest::keyClick(Rig.Window(), Qt::Key_7);
    QCOMPARE(Form.TempoEntry->text(), QStringLiteral("7"));

    if (leave == "escape") {
        QTest::keyClick(Rig.Window(), Qt::Key_Escape);
    } else if (leave == "background") {
        QTest::mouseClick(Form.BackgroundGradient, Qt::LeftButton, {}, QPoint(3, 3));
    } else if (leave == "control") {
        QTest::mouseClick(Form.VolumeBox, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        QTest::mouseClick(Form.TrackEditSolo, Qt::LeftButton, {}, QPoint(3, 3));
    }
    // The entry is gone and the tempo is what it was: nothing typed is taken, by
    // the click or by any later one.
    QVERIFY(!Form.TempoEntry->isVisible());
    QCOMPARE(Form.TempoBox->Value(), 120);
    QCOMPARE(Form.Controller().Player().TempoPercent(), 100);
    QVERIFY(Form.FocusTimer.Enabled());
    // A second click elsewhere checks that the abandoned "7" is not applied late. The practice
    // setting is checked along with the spin, because it is what a restart of the song would bring
    // back.
    QTest::mouseClick(Form.VolumeBox, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(Form.TempoBox->Value(), 120);
    QCOMPARE(Form.Controller().CurrentPractice().TempoPercent, 100);

    // Typed again and taken with Enter, it holds.
    Form.TempoBoxClick();
    QTest::keyClick(Rig.Window(), Qt::Key_6);
    QTest::keyClick(Rig.Window(), Qt::Key_0);
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QCOMPARE(Form.TempoBox->Value(), 60);
}

// A change of the transposition silences what is sounding. Key 60 went out unshifted, so a
// note-off shifted by 5 would name key 65 and leave key 60 hanging.
void TestMidiForm::transposerClickResetsAndSilences()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    Form.PlayButtonClick();
    Rig.PlayMs(40);   // key 60 sounds

    Form.TransposeBox->SetValue(5);
    QVERIFY(Form.Controller().Player().Iterator().TransposeOn());
    QCOMPARE(Form.Controller().Player().Iterator().Transpose(), int8_t(5));
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);   // the change silenced key 60
    // 40 ms and 500 ms together pass the second note at 500 ms. Its key 61 goes out as 66, and the
    // filter on status 0x90 keeps the drum notes of channel 9 out of the list.
    Rig.PlayMs(500);
    std::vector<int> Keys;
    for (auto [Status, Key] : NoteOns(Rig.Recorder->Messages()))
        if (Status == 0x90)
            Keys.push_back(Key);
    QCOMPARE(Keys, (std::vector<int>{60, 66}));   // key 61 + 5; the drums stay as they are
    QVERIFY(SoundingNotes(Rig.Recorder->Messages()) > 0);

    Form.TransposeBoxClick();
    QCOMPARE(Form.TransposeBox->Value(), 0);
    QVERIFY(!Form.Controller().Player().Iterator().TransposeOn());
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);

    // Negative values go to the iterator as a signed byte; the spin has no limits.
    Form.TransposeBox->SetValue(-300);
    QCOMPARE(Form.TransposeBox->Value(), -300);
    // The signed byte keeps the low eight bits: -300 + 256 is -44. The spin itself still shows
    // -300, so from here on the two differ.
    QCOMPARE(Form.Controller().Player().Iterator().Transpose(), int8_t(-44));
}

// One step of the spin is 516 units of the mixer, so 10 gives 5160. The exact list of writes shows
// that slider and spin, which follow each other, do not send the value round a second time.
void TestMidiForm::volumeSpinDrivesBothChannels()
{
    MidiFormRig Rig;
    Rig.Show();
    // The first showing may write to the mixer while it binds to it, so those writes are dropped
    // before the list is compared.
    Rig.Mixer->ClearWrites();
    Rig.Form->VolumeBox->SetValue(10);
    QCOMPARE(Rig.Form->VolumeSlider->value(), 5160);
    QCOMPARE(Rig.Mixer->Writes(), (std::vector<FakeMixer::Write>{{0, 5160}, {1, 5160}}));
    QCOMPARE(Rig.Form->VolumeBox->Value(), 10);

    // 128 steps are more than the control holds: the track bar stops at its end
    // and the spin falls back to 127.
    Rig.Form->VolumeBox->SetValue(128);
    QCOMPARE(Rig.Form->VolumeBox->Value(), 127);
    QCOMPARE(Rig.Form->VolumeSlider->value(), 65535);
    QCOMPARE(Rig.Mixer->Value(0), 65535);
    QCOMPARE(Rig.Mixer->Value(1), 65535);
}

void TestMidiForm::outsideVolumeChangeIsFollowed()
{
    MidiFormRig Rig;
    Rig.Show();
    // 32768 / 516 is 63.5 and is cut to 63. Written back, 63 steps would be 32508, so the
    // unchanged mixer values at the end show that following an outside change does not alter it.
    Rig.Mixer->ChangeFromOutside(32768);
    // The notification arrives through the mixer's descriptor, on the window thread.
    QTRY_COMPARE(Rig.Form->VolumeSlider->value(), 32768);
    QCOMPARE(Rig.Form->VolumeBox->Value(), 63);
    QCOMPARE(Rig.Mixer->Value(0), 32768);
    QCOMPARE(Rig.Mixer->Value(1), 32768);
}

void TestMidiForm::mixerBindingAtFirstShowing_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("rightAfter");

    // With the mixer at 0 the slider goes to 0 but the spin stays at its starting value, and
    // nothing is raised in the mixer: the window must not make silent speakers loud merely by
    // being shown.
    QTest::newRow("silent speakers keep the spin's 20") << 0 << 0 << 0 << 20 << 0;
    // The left channel sets the volume and the right one is brought up to it. 774 / 516 is 1.5,
    // cut to 1 for the spin, while the slider keeps the exact 774.
    QTest::newRow("left 774, right 258: both 774") << 774 << 258 << 774 << 1 << 774;
}

void TestMidiForm::mixerBindingAtFirstShowing()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, position);
    QFETCH(int, spin);
    QFETCH(int, rightAfter);

    auto Mixer = std::make_unique<FakeMixer>();
    // The levels have to be in place before the rig takes the mixer over, since the window reads
    // them at its first showing. After the move the local pointer is empty, so the checks go
    // through Rig.Mixer.
    Mixer->ChangeFromOutside(0, left);
    Mixer->ChangeFromOutside(1, right);
    MidiFormRig Rig({}, std::move(Mixer));
    Rig.Show();
    QCOMPARE(Rig.Form->VolumeSlider->minimum(), 0);
    QCOMPARE(Rig.Form->VolumeSlider->maximum(), 65535);
    QCOMPARE(Rig.Form->VolumeSlider->value(), position);
    QCOMPARE(Rig.Form->VolumeBox->Value(), spin);
    QCOMPARE(Rig.Mixer->Value(0), left);
    QCOMPARE(Rig.Mixer->Value(1), rightAfter);
}

// Spin and slider keep working together when the mixer offers no volume control. Nothing is
// written to it, and a change notice that arrives all the same leaves the spin at its value.
void TestMidiForm::withoutMixerControlTheVolumeIsHarmless()
{
    MidiFormRig Rig({}, std::make_unique<FakeMixer>(FakeMixer::NoControl));
    Rig.Show();
    Rig.Form->VolumeBox->SetValue(50);
    QCOMPARE(Rig.Form->VolumeSlider->value(), 50 * 516);
    QCOMPARE(Rig.Form->VolumeBox->Value(), 50);
    QVERIFY(Rig.Mixer->Writes().empty());
    Rig.Form->MixerControlChange();
    QCOMPARE(Rig.Form->VolumeBox->Value(), 50);
}

// A click on the position display steps the running song: the right button goes forward, the left
// one back, and the box number picks bar, beat or tick as 0, 1 or 2.
void TestMidiForm::positionSteppingStopsAtTheLastBar()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    QCOMPARE(Form.Controller().SongEndBar(), 1);
    // Stepping needs a running song, so playback is started first. The timer is not driven
    // afterwards, which keeps the position still between the clicks and allows exact comparisons.
    Form.PlayButtonClick();
    Form.Controller().Player().SetBarBeatTick(1, 1, 10);

    auto Position = [&Form] {
        int32_t Bar = 0, Beat = 0, Tick = 0;
        Form.Controller().Player().GetBarBeatTick(Bar, Beat, Tick);
        return std::array<int32_t, 3>{Bar, Beat, Tick};
    };
    // In the last bar every forward step is refused, whichever box.
    for (int Box = 0; Box < 3; ++Box) {
        // Even a step of one tick is refused in bar 1, though there is room left in the bar: the
        // limit goes by the bar index alone, compared with the last bar.
        Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::RightButton, Qt::NoModifier, Box);
        QCOMPARE(Position(), (std::array<int32_t, 3>{1, 1, 10}));
    }
    // Backward works: the tick, the beat, then the bar, keeping the rest.
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::LeftButton, Qt::NoModifier, 2);
    QCOMPARE(Position(), (std::array<int32_t, 3>{1, 1, 9}));
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::LeftButton, Qt::NoModifier, 1);
    QCOMPARE(Position(), (std::array<int32_t, 3>{1, 0, 9}));
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::LeftButton, Qt::NoModifier, 0);
    QCOMPARE(Position(), (std::array<int32_t, 3>{0, 0, 9}));
    QCOMPARE(Form.PositionDisplay->Bar(), 0);
    QCOMPARE(Form.PositionDisplay->Tick(), 9);
    // Now forward is allowed again.
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::RightButton, Qt::NoModifier, 0);
    QCOMPARE(Position(), (std::array<int32_t, 3>{1, 0, 9}));
    QVERIFY(Form.Controller().Running());
}

// Both states without playback are tried, stopped and paused. The position has to stay the same to
// the tick, so that resuming goes on exactly where the pause was made.
void TestMidiForm::positionSteppingDoesNothingWhilePaused()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    // Stopped: nothing.
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::RightButton, Qt::NoModifier, 0);
    QCOMPARE(Form.Controller().Player().Position(), 0);

    Form.PlayButtonClick();
    Rig.PlayMs(600);
    Form.PauseButton->SetDown(true);
    Form.PauseButtonClick();
    const int32_t Paused = Form.Controller().Player().Position();
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::LeftButton, Qt::NoModifier, 1);
    Form.PositionDisplayBoxClicked(Form.PositionDisplay, Qt::RightButton, Qt::NoModifier, 0);
    QCOMPARE(Form.Controller().Player().Position(), Paused);
}

void TestMidiForm::muteWindowHangsBelowTheMainWindow()
{
    MidiFormRig Rig;
    Rig.Show();
    TMidiForm& Form = *Rig.Form;
    // The main window is 62 high, so the mute window belongs at y = 200 + 62 = 262, with the same
    // left edge and the same width of 665. The colours are set apart from each other so that a
    // swapped start and end would be noticed.
    Form.move(100, 200);
    Form.BackgroundGradient->SetStartColor(0x102030);
    Form.BackgroundGradient->SetEndColor(0x405060);

    Form.MuteButtonClick();
    TTrackEditSolo& Mutes = *Form.TrackEditSolo;
    QVERIFY(Mutes.isVisible());
    QCOMPARE(Mutes.x(), 100);
    QCOMPARE(Mutes.y(), 262);
    QCOMPARE(Mutes.width(), 665);
    QCOMPARE(Mutes.BackgroundGradient->StartColor(), Color24(0x102030));
    QCOMPARE(Mutes.BackgroundGradient->EndColor(), Color24(0x405060));

    Form.MuteButtonClick();
    QVERIFY(!Mutes.isVisible());
    QTest::keyClick(Rig.Window(), Qt::Key_F7);   // F7 too, and the Mute button shows it
    QVERIFY(Mutes.isVisible());
    QVERIFY(Form.MuteButton->Down());
}

// The colouring is done by the focus timer's tick and not by the focus change itself, so the test
// ticks by hand after each key that moves the focus.
void TestMidiForm::focusedValueControlTurnsRed()
{
    MidiFormRig Rig;
    Rig.Show();
    TMidiForm& Form = *Rig.Form;
    QTest::keyClick(Rig.Window(), Qt::Key_F1);
    Form.FocusTimerTick();
    // These colour numbers keep red in the lowest byte, so 0x0000FF is pure red. The other two
    // values are the resting colours of their boxes and have to come back when the focus leaves.
    QCOMPARE(Form.TransposeBox->Color(), Color24(0x0000FF));
    QCOMPARE(Form.VolumeBox->Color(), Color24(12118270));
    QCOMPARE(Form.TempoBox->Color(), Color24(16771797));
    QTest::keyClick(Rig.Window(), Qt::Key_F5);
    Form.FocusTimerTick();
    QCOMPARE(Form.TransposeBox->Color(), Color24(13434828));
    QCOMPARE(Form.VolumeBox->Color(), Color24(0x0000FF));
    // The focused number stays readable on the red: its digits are light (in the
    // pixels drawn, strokes with green in them, which neither the red fill nor dark
    // digits have) and stand out about 4:1; the others keep their dark digits.
    Form.VolumeBox->SetValue(127);
    const QImage Box = Form.VolumeBox->grab().toImage();
    int Light = 0;
    for (int Y = 0; Y < Box.height(); ++Y)
        for (int X = 0; X < Box.width() / 2; ++X)
            if (Box.pixelColor(X, Y).green() > 120)
                ++Light;
    QVERIFY2(Light >= 10, qPrintable(QString::number(Light)));
    // White has a luminance of 1 and pure red one of 0.2126, so the ratio is 1.05 / 0.2626, just
    // under 4. The limit of 3.9 leaves room for that and fails for text that is clearly darker
    // than white.
    QVERIFY(vendrel::ContrastRatio(Form.VolumeBox->palette().color(QPalette::Text), QColor(255, 0, 0)) >= 3.9);   // white on red: 4:1
    QCOMPARE(Form.TempoBox->palette().color(QPalette::Text), QColor(Qt::black));
    // Enter moves on in tab order: volume, transposer, tempo.
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form.TransposeBox));
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form.TempoBox));
}

// ---------------------------------------------------------------------------
// Mends

namespace {

// A file that is not a song.
testmidi::Bytes Damaged()
{
    // The first four letters are neither "MThd" nor "RIFF", so reading stops right after the ID.
    // That is where the "header, byte 4" in the expected messages comes from.
    const std::string Text = "RIFX this is not a song at all";
    return testmidi::Bytes(Text.begin(), Text.end());
}

// Answers the choice boxes with Answer and keeps what they asked.
struct ChoiceRecorder {
    explicit ChoiceRecorder(int Answer)
        : Previous(SetAskChoiceHook([this, Answer](const std::string& Text, const std::vector<std::string>& Buttons) {
              Asked.push_back(Text);
              Offered = Buttons;
              // The answer is the index of the button in the offered list, so with "Quit without
              // saving" and "Cancel" 0 quits and 1 cancels.
              return Answer;
          }))
    {
    }
    ~ChoiceRecorder() { SetAskChoiceHook(std::move(Previous)); }
    TAskChoiceHook Previous;
    std::vector<std::string> Asked;
    std::vector<std::string> Offered;
};

} // namespace

// An empty hand-over must leave a playing song entirely alone. Both forms are tried, an empty list
// of parameters and an empty name, and the position has to match to the tick because the player's
// timer is not driven in between.
void TestMidiForm::noToStartAgainKeepsTheSong()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);
    const int32_t Position = Rig.Form->Controller().Player().Position();

    // What a start without a song delivers when its user says No: no song at all.
    Rig.Form->ReceiveHandOver(std::vector<std::string>{});
    Rig.Form->ReceiveHandOver(std::string());
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Player().Position(), Position);
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("2"));
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("melody.mid"));
    QVERIFY(Rig.Messages.empty());
}

void TestMidiForm::aSongThatFailsToOpenIsToldInTheDesktopsLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("shown");   // after the file's path
    QTest::newRow("English, damaged") << "en_US" << false << ": Invalid MIDI file ID (header, byte 4)";
    QTest::newRow("English, missing") << "C" << true << ": no such file";
    // The German sentence begins with the path and has its verb behind it, so the row holds the
    // whole rest of the message. In English "Cannot open " comes before the path, which the test
    // adds itself.
    QTest::newRow("German, damaged") << "de_DE" << false
                                     << " kann nicht ge\u00f6ffnet werden: Ung\u00fcltige MIDI-Datei-Kennung (Kopf, Byte 4)";
    QTest::newRow("German, missing") << "de_DE" << true << " kann nicht ge\u00f6ffnet werden: Datei nicht vorhanden";
}

void TestMidiForm::aSongThatFailsToOpenIsToldInTheDesktopsLanguage()
{
    QFETCH(QString, locale);
    QFETCH(bool, missing);
    QFETCH(QString, shown);
    TempFile Bad("bad.kar", Damaged());
    // The missing file is looked for in the folder of the damaged one, so the folder exists and
    // the error concerns the file alone.
    const std::string BadPath = missing ? Bad.Folder().string() + "/gone.kar" : Bad.Name();
    // The language is set for the whole process and has to be in place before the message is made.
    // It is set back before the comparison, because a failed check returns at once and would leave
    // the later tests in German.
    UseLanguage(QLocale(locale));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Form->ReceiveHandOver(BadPath);
    UseLanguage(QLocale::c());
    const QString Lead = locale.startsWith("de") ? QString() : QStringLiteral("Cannot open ");
    QCOMPARE(Rig.Messages, std::vector<std::string>{(Lead + QString::fromStdString(BadPath) + shown).toStdString()});
}

void TestMidiForm::aSongThatFailsToOpenKeepsTheOldOne_data()
{
    QTest::addColumn<bool>("byLoad");
    QTest::addColumn<bool>("missing");
    QTest::newRow("damaged file handed over") << false << false;
    QTest::newRow("missing file handed over") << false << true;
    QTest::newRow("damaged file chosen with Load") << true << false;
}

// The new file has to be found readable before the old song is given up. A hand-over and Load
// share that rule but differ in what follows: after the one the old song plays on, after the other
// it is halted.
void TestMidiForm::aSongThatFailsToOpenKeepsTheOldOne()
{
    QFETCH(bool, byLoad);
    QFETCH(bool, missing);
    TempFile Song("melody.mid", Melody());
    TempFile Bad("bad.kar", Damaged());
    const std::string BadPath = missing ? Bad.Folder().string() + "/gone.kar" : Bad.Name();
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    // A tempo other than the song's own 120 shows whether the failed open has touched the practice
    // setting. Had the old song been opened afresh with its defaults, the spin would read 120.
    Rig.Form->TempoBox->SetValue(90);
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);

    if (byLoad) {
        const auto Previous = TOpenDialog::SetExecuteHook([&](TOpenDialog& Dialog) {
            Dialog.FileName = BadPath;
            return true;
        });
        Rig.Form->OpenButtonClick();
        TOpenDialog::SetExecuteHook(Previous);
    } else {
        Rig.Form->ReceiveHandOver(BadPath);
    }
    // The error names the file.
    QCOMPARE(Rig.Messages.size(), size_t(1));
    // Finding the text at position 0 means that the message begins with it. The reason that
    // follows is left to the language test.
    QVERIFY2(Rig.Messages.front().find("Cannot open " + BadPath + ": ") == 0, Rig.Messages.front().c_str());
    // The old song stays open and playable, with its own labels.
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Text(Rig.Form->TitleLabel), QStringLiteral("melody.mid"));
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("2"));
    QCOMPARE(Text(Rig.Form->StartTempoLabel), QStringLiteral("Org:120"));
    QCOMPARE(Rig.Form->TempoBox->Value(), 90);
    // A hand-over leaves it playing; Load ends in a Stop, as it always does.
    QCOMPARE(bool(Rig.Form->Controller().Running()), !byLoad);
    // Stop, with its re-reading of the file, and a new start show that the old song is usable and
    // not merely still named in the labels.
    Rig.Form->HaltButtonClick();
    Rig.Recorder->Clear();
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(100);
    QCOMPARE(NoteOns(Rig.Recorder->Messages()).front(), std::make_pair(0x90, 60));
}

void TestMidiForm::aSongThatFailsToOpenWithoutAnOldOneClearsTheLabels()
{
    TempFile Song("melody.mid", Melody());
    TempFile Bad("bad.mid", Damaged());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    // The song file goes away; Stop leaves the window without a song but with its labels.
    std::filesystem::remove(Song.Name());
    Rig.Form->HaltButtonClick();
    QVERIFY(!Rig.Form->Controller().Song().Active());

    Rig.Form->ReceiveHandOver(Bad.Name());
    QCOMPARE(Rig.Messages.size(), size_t(1));
    QVERIFY(!Rig.Form->Controller().Song().Active());
    // With no song to fall back on, the labels go to their empty forms. They must name neither the
    // song that went away nor the one that could not be opened.
    QCOMPARE(Text(Rig.Form->TitleLabel), QString());
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("0"));
    QCOMPARE(Text(Rig.Form->LengthLabel), QStringLiteral("00:00.00"));
    QCOMPARE(Text(Rig.Form->StartTempoLabel), QStringLiteral("Org:"));
    QCOMPARE(Rig.Form->TimeDisplay->Time(), 0);
}

// A second start of the program can hand its song over while this window is still coming up. The
// name is kept and opened after the first showing, so it ends up replacing the song from the
// command line.
void TestMidiForm::handOverWhileStartingIsOpenedOnceReady()
{
    TempFile Song("melody.mid", Melody());
    TempFile Second("second.mid", SongOfLength(500000, 96, 384 * 5));
    MidiFormRig Rig;
    // Before the first showing has finished, the hand-over waits.
    Rig.Form->ReceiveHandOver(Second.Name());
    QVERIFY(!Rig.Form->Controller().Song().Active());
    Rig.Form->SetParams({Song.Name()});
    Rig.Show();
    // The waiting song is opened from the event loop and may not be there yet when Show returns,
    // so the check is repeated while events are processed.
    QTRY_COMPARE(Rig.Form->Controller().FileName(), Second.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Text(Rig.Form->BarCountLabel), QStringLiteral("6"));
}

void TestMidiForm::stopDuringACycleRestartWins_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("Pause") << "pause";
    QTest::newRow("Load, cancelled") << "load";
    QTest::newRow("F10") << "close";
}

// The tick that restarts the song processes events while it waits, so a handler can run in the
// middle of it. Once such a handler has stopped the song, the interrupted restart must not go on
// and start it.
void TestMidiForm::stopDuringACycleRestartWins()
{
    QFETCH(QString, action);
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayToEnd();
    // Cycle pressed once the song has ended: the next tick reads it again and
    // starts it, waiting with the events flowing.
    Rig.Form->CycleButton->SetDown(true);

    const auto Previous = TOpenDialog::SetExecuteHook([](TOpenDialog&) { return false; });
    // The user acts while the restart waits with the events flowing.
    QTimer::singleShot(20, Rig.Form.get(), [&] {
        if (action == "stop") {
            Rig.Form->HaltButtonClick();
        } else if (action == "pause") {
            Rig.Form->PauseButton->SetDown(true);
            Rig.Form->PauseButtonClick();
        } else if (action == "load") {
            Rig.Form->OpenButtonClick();
        } else {
            Rig.Form->QuitButtonClick();
        }
    });
    Rig.Form->PositionTimerTick();
    TOpenDialog::SetExecuteHook(Previous);
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PlayButton->Down());
    QVERIFY(!Rig.Form->PositionTimer.Enabled());
    // No connection may be left over, neither one opened before the user acted nor one opened by
    // the rest of the restart after the handler returned.
    QCOMPARE(Rig.Recorder->OpenConnections(), 0);
    if (action == "close") {
        QVERIFY(!Rig.Form->isVisible());
        QVERIFY(!Rig.Form->Controller().Song().Active());
    } else {
        QVERIFY(Rig.Form->Controller().Song().Active());
        // Holds for Pause too, because the restart had already taken the song back to its
        // beginning when the pause came.
        QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    }
}

// A song without length is at its end as soon as it starts, so with Cycle down each tick would
// find a reason to restart it. The restarts have to be held back to a bearable rate.
void TestMidiForm::anEmptySongWithCycleDoesNotSpin()
{
    TempFile Song("empty.mid", SongOfLength(500000, 96, 0));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->CycleButton->SetDown(true);
    Rig.Form->PlayButtonClick();
    // One start may open the device more than once, so the number is measured on the first start
    // and used as the divisor for turning openings into starts below.
    const int OpensPerStart = Rig.Recorder->Count(RecordingDevice::Kind::Open);
    QVERIFY(OpensPerStart > 0);

    // 1.2 s with the window's timer running and the player's timer stepping, and on
    // a loaded machine, whose window thread may get its turns late, on until the
    // first restart (the limit only keeps a broken cycle from hanging the run).
    QElapsedTimer Clock;
    Clock.start();
    int Starts = 0;
    while (Clock.elapsed() < 1200 || (Starts < 2 && Clock.elapsed() < 20000)) {
        Rig.Timer.Tick();
        QTest::qWait(5);
        Starts = Rig.Recorder->Count(RecordingDevice::Kind::Open) / OpensPerStart;
    }
    // The first start and one restart per half second, not one every tick.
    const qint64 Ms = Clock.elapsed();
    // For 1200 ms the limit is 2 + 2 = 4 starts: the first one, one restart per half second, and
    // one to spare for timing. Restarting at each tick would go far beyond it.
    QVERIFY2(Starts >= 2 && Starts <= 2 + Ms / 500, qPrintable(QString("%1 starts in %2 ms").arg(Starts).arg(Ms)));
}

// Stop, Back and a Cycle restart all read the file again, which by itself would set the spin to
// the song's own tempo. The practised tempo therefore has to be kept for the same song and dropped
// for another one.
void TestMidiForm::tempoIsKeptAcrossRestartsOfTheSameSong()
{
    TempFile Song("melody.mid", Melody());
    TempFile Other("other.mid", SongOfLength(600000, 96, 960));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QCOMPARE(Rig.Form->TempoBox->Value(), 120);
    Rig.Form->TempoBox->SetValue(60);   // practised at half speed
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 50);

    // The song's own tempo in the label has to stay 120 while spin and player stay slow. A failed
    // check leaves just this lambda, so the test goes on and After tells which step it was.
    auto KeptSlow = [&](const char* After) {
        QVERIFY2(Rig.Form->TempoBox->Value() == 60, After);
        QVERIFY2(Rig.Form->Controller().Player().TempoPercent() == 50, After);
        QVERIFY2(Text(Rig.Form->StartTempoLabel) == QStringLiteral("Org:120"), After);
    };
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);
    Rig.Form->HaltButtonClick();
    KeptSlow("Stop");
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);
    Rig.Form->BackButtonClick();
    KeptSlow("Back");
    Rig.Form->CycleButton->SetDown(true);
    Rig.Form->PlayButtonClick();
    // At half speed a quarter lasts 1000 ms instead of 500, so the two bars need about twice their
    // usual time to reach the end.
    Rig.PlayToEnd(20000);
    Rig.Form->PositionTimerTick();
    QVERIFY(Rig.Form->Controller().Running());
    KeptSlow("Cycle restart");

    // Another song starts at its own tempo.
    Rig.Form->ReceiveHandOver(Other.Name());
    // 600000 microseconds per quarter are 100 bpm. The spin's 100 is that tempo, and the player's
    // 100 is a percentage; a leftover of the old setting would give 60 or 50.
    QCOMPARE(Rig.Form->TempoBox->Value(), 100);
    QCOMPARE(Rig.Form->Controller().Player().TempoPercent(), 100);
}

// The name on a command line is relative to the folder the program was started in. It has to be
// resolved while that folder is current, because the name is used later for re-reading the file
// and is saved in the settings.
void TestMidiForm::relativeCommandLinePathIsMadeAbsolute()
{
    TempFile Song("melody.kar", Melody());
    const QString Before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(Song.Folder().string()));
    MidiFormRig Rig;
    Rig.Form->SetParams({"melody.kar"});
    Rig.Show();
    // The folder is shared by the whole process, so it is put back before the first check can
    // leave the function.
    QDir::setCurrent(Before);
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());
    Rig.Form->SaveIni();
    // The saved entry has to hold the full path, so that a later start from some other folder can
    // still find the song.
    QVERIFY(ReadAll(Rig.SettingsPath()).find("Midi=" + Song.Name()) != std::string::npos);
}

// When saving fails at closing, the user decides. Cancel has to come before anything is torn down,
// since the window must then go on with its song as if nothing had been pressed.
void TestMidiForm::settingsThatCannotBeWrittenLetTheUserChoose()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    // A folder where the settings file should be: it cannot be replaced.
    std::filesystem::remove(Rig.SettingsPath());
    std::filesystem::create_directory(Rig.SettingsPath());
    {
        ChoiceRecorder Cancel(1);
        QTest::keyClick(Rig.Window(), Qt::Key_F10);
        QCOMPARE(Cancel.Asked.size(), size_t(1));
        QVERIFY2(Cancel.Asked.front().find(Rig.SettingsPath()) != std::string::npos, Cancel.Asked.front().c_str());
        QCOMPARE(Cancel.Offered, (std::vector<std::string>{"Quit without saving", "Cancel"}));
        QVERIFY(Rig.Form->isVisible());
        QVERIFY(Rig.Form->Controller().Song().Active());
    }
    ChoiceRecorder Quit(0);
    Rig.Form->QuitButtonClick();
    QCOMPARE(Quit.Asked.size(), size_t(1));
    QVERIFY(!Rig.Form->isVisible());
}

// The message comes while the program starts, before the window is shown. A file that could not be
// read must not be replaced on closing, as that would destroy settings the user may still recover.
void TestMidiForm::settingsThatCannotBeReadAreToldOnceAndKept()
{
    // A settings file too long to be one: the start says so once, the window uses
    // the defaults, and closing it saves nothing over the file.
    MidiFormRig Rig;
    // Begins like a proper settings file and then runs on for 5 MiB of semicolons, so it is the
    // size and not the first lines that makes it unreadable.
    const std::string Big = "[Position]\r\nTop=9\r\n" + std::string(5u << 20, ';');
    WriteAll(Rig.SettingsPath(), Big);
    // The rig has read its settings once while it was built, so the program's start has to be run
    // again for the oversized file to be seen.
    Rig.Restart();
    const std::string Told = "The settings file " + Rig.SettingsPath() +
                             " cannot be read (File too large). The program starts with its default settings and "
                             "saves none.";
    QCOMPARE(Rig.Messages, std::vector<std::string>{Told});
    Rig.Show();
    QTest::keyClick(Rig.Window(), Qt::Key_F10);
    QVERIFY(!Rig.Form->isVisible());
    QCOMPARE(Rig.Messages, std::vector<std::string>{Told});
    QVERIFY(ReadAll(Rig.SettingsPath()) == Big);
}

int main(int argc, char** argv)
{
    // The application object has to exist before the first widget is made, and the rigs make
    // theirs inside the tests. It is built first and so outlives the test object as well.
    TVendrelApplication App(argc, argv);
    TestMidiForm Test;
    // The arguments are passed on to Qt Test, so a single test can be run by giving its name. The
    // result is 0 when all went well and otherwise tells of failed tests, which the build can use
    // as the exit code.
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_MidiForm.moc"
