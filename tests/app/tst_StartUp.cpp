// The player window's start and end: the settings file read at creation and written
// by F10, the file types registered at the first showing, the kept song opened
// again, a hand-over from a later start, and the "Midi Set" dialog's round trip.
#include "support/MidiFormRig.h"

#include "session/FileTypes.h"
#include "session/IniFile.h"
#include "app/PlayerMain.h"
#include "widgets/ScreenPlacement.h"
#include "windows/QuorvanSoloPlayerIO.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/VendrelApplication.h"
#include "windows/TerminationWatch.h"
#include "session/SongQueue.h"
#include "widgets/SpinEdit.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "platform/SynthDevice.h"
#include "platform/UserFolders.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

using namespace apptest;
using namespace vendrel;
using testmidi::Bytes;
using testmidi::TempFile;
using testmidi::Track;

namespace {

// Six lyric lines (each with its empty line), one syllable every 250 ms.
Bytes KaraokeSong()
{
    // At 500000 microseconds a quarter and 96 ticks to it, 48 ticks last 250 ms. The six syllables
    // fall on ticks 48 to 288, and the note ends at tick 384, which is 2 s at the song's own
    // tempo.
    Track T;
    T.Tempo(0, 500000).NoteOn(0, 0, 60, 90);
    for (const char* Line : {"One\r", "Two\r", "Three\r", "Four\r", "Five\r", "Six\r"})
        T.Lyric(48, Line);
    T.NoteOff(96, 0, 60).End();
    return testmidi::Smf(0, 96, {T});
}

// Stands in for the user of the setup dialog while alive.
struct ModalScript {
    // SetModalHook hands back the hook it replaces, and that one is kept for the destructor. The
    // object must be a named local that outlives the SetupButtonClick call, because a temporary
    // would put the old hook back before the dialog opens.
    explicit ModalScript(TSetupDialog::TModalHook Hook) : FPrevious(TSetupDialog::SetModalHook(std::move(Hook))) {}
    // Puts the earlier hook back even when the test returns early from a failed check or an
    // exception passes through, so one test's script can't answer the dialog of the next.
    ~ModalScript() { TSetupDialog::SetModalHook(std::move(FPrevious)); }
    TSetupDialog::TModalHook FPrevious;
};

// Loads the file afresh on each call, so the checks see what is on disk and not what the window
// holds in memory. The default "<absent>" keeps a key that was not written apart from one written
// with an empty value.
std::string Section(const std::string& Path, const std::string& Name, const std::string& Key)
{
    IniFile Ini;
    Ini.Load(Path);
    return Ini.ReadString(Name, Key, "<absent>");
}

// Every file under Root with its text, Root itself written as "<home>".
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& Root)
{
    // The map sorts by relative path, so the listings of two homes can be compared entry by entry,
    // whatever order the directory iterator delivers.
    std::map<std::string, std::string> Files;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
        if (!Entry.is_regular_file())
            continue;
        // Binary mode keeps the bytes as they are, since the contents are later compared for
        // equality.
        std::ifstream In(Entry.path(), std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        std::string Content = Text.str();
        // Two rigs have different home folders, so a path stored inside a file would differ
        // without this: with the root /tmp/a, "/tmp/a/x" becomes "<home>/x". The search restarts
        // from the beginning after each replacement and ends because "<home>" does not contain the
        // root. Root must not be empty, or find would succeed at 0 for ever.
        for (std::size_t At; (At = Content.find(Root.string())) != std::string::npos;)
            Content.replace(At, Root.string().size(), "<home>");
        Files[std::filesystem::relative(Entry.path(), Root).string()] = Content;
    }
    return Files;
}

// A session of changes since the song opened: its tempo, transposition and a loop
// (the song memory), the window's place and colour (the settings), a queued song.
void ChangeThings(MidiFormRig& Rig, const std::string& Song, const std::string& Queued)
{
    // Both rigs of the signal test go through this same sequence, so differences between their
    // saved files can only come from the way they were closed. The song is opened first because
    // the tempo, transposition and loop are remembered for that song.
    Rig.Show();
    Rig.Open(Song);
    Rig.Form->move(150, 260);
    Rig.Form->BackgroundGradient->SetStartColor(0x204060);
    Rig.Form->TempoBox->SetValue(90);
    Rig.Form->TransposeBox->SetValue(-2);
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(2100);
    // No playing time passes between the two calls, so both ends are set from the same song
    // position. The test relies only on a loop being there afterwards.
    Rig.Form->Controller().SetLoopStart();
    Rig.Form->Controller().SetLoopEnd();
    // The player is not halted here, so the caller closes a window whose playback was started and
    // not stopped by the user.
    Rig.Form->Controller().Queue().Add({Queued});
}

} // namespace

// QTest runs the private slots in the order they are declared, and a slot ending in _data supplies
// the rows for the slot of the same name. The tests build their own MidiFormRig and share no
// members, so they don't depend on each other's settings. A new test has to be declared here to
// run.
class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void firstStartThenF10ThenStartAgain();
    void terminationSignalsSaveWhatF10Saves_data();
    void terminationSignalsSaveWhatF10Saves();
    void keptSongIsNotStartedEvenWithAutoStart();
    void deletedKeptSongShowsItsNameAndOpensNothing();
    void damagedKeptSongDoesNotStopTheStart();
    void failedSettingsWriteStopsTheClose();
    void fileTypesAreRegisteredAtTheFirstShowing();
    void theBuildFolderRegistersOnlyWhenAsked();
    void registrationOffLeavesTheDesktopAlone();
    void soundSettingsReachTheSynthesizerAndAreSaved();
    void theOutputDeviceIsFoundByItsNamesElseByItsNumber();
    void fileTypeErrorSkipsTheRestOfTheShowing();
    void handOverBringsTheWindowToTheFront();
    void placesOffEveryScreen_data();
    void placesOffEveryScreen();
    void aSecondCopysStripCoversNothingOfTheFirst();
    void windowsKeptOffScreenComeBack();
    void aWindowHangsBelowElseAbove_data();
    void aWindowHangsBelowElseAbove();
    void setupDialogKeepsTheLyricWindowsVisibility_data();
    void setupDialogKeepsTheLyricWindowsVisibility();
    void setupDialogValuesAreTakenOverAlsoWhenItFails();
};

// Checks the defaults, changes them, closes with F10 and then creates the window again from the
// written file. The values chosen differ from the defaults, so a setting that was not saved or not
// read back shows up.
void TestStartUp::firstStartThenF10ThenStartAgain()
{
    TempFile Song("karaoke.kar", KaraokeSong());
    MidiFormRig Rig;
    // Creating the window must not write the settings file by itself; otherwise the defaults below
    // could have come from a file.
    QVERIFY(!Exists(Rig.SettingsPath()));
    // The defaults of a first start.
    QCOMPARE(Rig.Form->pos(), QPoint(0, 0));
    QCOMPARE(Rig.Form->Controller().OutputPort(), 0);
    // 9211020 is 0x8C8C8C and the end colour 11842740 is 0xB4B4B4. Both have three equal bytes, so
    // they are greys in either byte order.
    QCOMPARE(Rig.Form->BackgroundGradient->StartColor(), Color24(9211020));
    QCOMPARE(Rig.Form->BackgroundGradient->EndColor(), Color24(11842740));
    QVERIFY(!Rig.Form->Controller().AutoStart());
    QVERIFY(Rig.Form->LyricFont() && *Rig.Form->LyricFont() == LyricFontSettings{});
    QCOMPARE(Rig.Form->FProgramDir, ProgramDir());

    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->move(120, 340);
    Rig.Form->ShowLyricForm->setGeometry(30, 400, 500, 300);   // the lyric window's inner area
    Rig.Form->BackgroundGradient->SetStartColor(0x123456);
    Rig.Form->Controller().SetOutputPort(-1);
    *Rig.Form->LyricFont() = {"Courier New", 20, 0x00FF00};
    // F10 is pressed while the song plays. After the restart the song must stand at position 0 and
    // not be running, so the playing state is not carried over.
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(700);
    QTest::keyClick(Rig.Window(), Qt::Key_F10);
    QVERIFY(!Rig.Form->isVisible());
    QCOMPARE(Section(Rig.SettingsPath(), "Pfad", "Midi"), Song.Name());
    QCOMPARE(Section(Rig.SettingsPath(), "LyricForm", "Top"), std::string("400"));

    Rig.Restart();
    // Checked before Show, so the place, the song, the port, the colour and the font must all come
    // from the window's creation and not from its first showing.
    QCOMPARE(Rig.Form->pos(), QPoint(120, 340));
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());   // opened at creation
    QCOMPARE(Rig.Form->Controller().OutputPort(), -1);
    QCOMPARE(Rig.Form->BackgroundGradient->StartColor(), Color24(0x123456));
    QVERIFY(*Rig.Form->LyricFont() == (LyricFontSettings{"Courier New", 20, 0x00FF00}));
    Rig.Show();
    QCOMPARE(Rig.Form->TitleLabel->text(), QStringLiteral("karaoke.kar"));
    // The song ends at tick 6 * 48 + 96 = 384. Without a time signature a bar is four quarters of
    // 96 ticks, also 384, so the end falls on the start of the second bar.
    QCOMPARE(Rig.Form->BarCountLabel->text(), QStringLiteral("2"));
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QVERIFY(!Rig.Form->Controller().Running());
    // The lyric window is back where it was, in the kept font.
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    // 1 is the value after a song with lyrics has been opened; the test with the deleted song
    // finds 99 when none was.
    QCOMPARE(Rig.Form->LyricSource, uint8_t(1));
    QVERIFY(Lyric->isVisible());
    QCOMPARE(Lyric->geometry().topLeft(), QPoint(30, 400));
    QCOMPARE(Lyric->size(), QSize(500, 300));
    QCOMPARE(Lyric->LyricText->font().pointSize(), 20);
    QVERIFY(Rig.Messages.empty());
}

void TestStartUp::terminationSignalsSaveWhatF10Saves_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (a logout)") << SIGTERM;
    QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
}

// Two rigs make the same changes; one is closed with F10, the other by a real signal. The files in
// their homes must then agree in name and content. Comparing whole folders also covers the song
// memory and the queue, without this test knowing their formats.
void TestStartUp::terminationSignalsSaveWhatF10Saves()
{
    QFETCH(int, signal);
    TempFile Song("karaoke.kar", KaraokeSong());
    TempFile Next("next.kar", KaraokeSong());

    MidiFormRig ByKey;
    ChangeThings(ByKey, Song.Name(), Next.Name());
    QTest::keyClick(ByKey.Window(), Qt::Key_F10);
    QVERIFY(!ByKey.Form->isVisible());

    MidiFormRig BySignal;
    ChangeThings(BySignal, Song.Name(), Next.Name());
    // Taken before the signal, to prove that the settings file found later was written by the
    // signal's handling and not by one of the changes.
    const auto Before = FilesUnder(BySignal.Home.Path());
    QVERIFY(!Before.count(SettingsFileName));   // nothing saved the settings yet
    int Received = 0;
    // The watch must exist before raise is called: the default action of SIGTERM and SIGINT would
    // end the test process.
    TerminationWatch Watch([&](int S) {
        Received = S;
        BySignal.Form->QuitForSignal();
    });
    QCOMPARE(::raise(signal), 0);
    // The macro runs the event loop while it waits, so the callback may arrive after raise has
    // returned. The window is checked only once the callback has set Received.
    QTRY_COMPARE(Received, signal);
    QVERIFY(!BySignal.Form->isVisible());

    const auto Saved = FilesUnder(BySignal.Home.Path());
    QVERIFY(Saved.count(SettingsFileName));
    QCOMPARE(Section(BySignal.SettingsPath(), "Pfad", "Midi"), Song.Name());
    // The same files with the same contents as F10 left.
    const auto ByF10 = FilesUnder(ByKey.Home.Path());
    // The names are compared before the contents, so an extra or missing file is reported by name,
    // and Saved.at below can't throw for a key that isn't there.
    QStringList Names;
    for (const auto& [Name, Content] : ByF10)
        Names << QString::fromStdString(Name);
    QStringList SignalNames;
    for (const auto& [Name, Content] : Saved)
        SignalNames << QString::fromStdString(Name);
    QCOMPARE(SignalNames, Names);
    for (const auto& [Name, Content] : ByF10)
        QVERIFY2(Saved.at(Name) == Content, Name.c_str());

    // The next start finds the song's values and the queue as they were left.
    BySignal.Restart();
    BySignal.Show();
    QCOMPARE(BySignal.Form->Controller().FileName(), Song.Name());
    QCOMPARE(BySignal.Form->TransposeBox->Value(), -2);
    QVERIFY(BySignal.Form->Controller().CurrentPractice().HasLoop());
    QCOMPARE(BySignal.Form->Controller().Queue().Songs(), std::vector<std::string>{Next.Name()});
}

// AutoStart is on in both halves, and the same song is kept in both settings files. Only the
// command line differs, so that alone decides whether the song runs.
void TestStartUp::keptSongIsNotStartedEvenWithAutoStart()
{
    TempFile Song("karaoke.kar", KaraokeSong());
    MidiFormRig Rig;
    SettingsFile File(Rig.SettingsPath());
    PlayerSettings S;
    S.MidiFileName = Song.Name();
    S.AutoStart = true;
    File.SavePlayer(S);
    Rig.Restart();
    QVERIFY(Rig.Form->Controller().AutoStart());
    Rig.Show();
    QVERIFY(Rig.Form->Controller().Song().Active());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(!Rig.Form->PlayButton->Down());

    // A song named on the command line is started.
    MidiFormRig Other;
    File = SettingsFile(Other.SettingsPath());
    File.SavePlayer(S);
    Other.Restart();
    // The parameters must be set before Show, because the command-line song is opened during the
    // showing.
    Other.Form->SetParams({Song.Name()});
    Other.Show();
    QVERIFY(Other.Form->Controller().Running());
}

void TestStartUp::deletedKeptSongShowsItsNameAndOpensNothing()
{
    MidiFormRig Rig;
    PlayerSettings S;
    // A path in the rig's home where no file is created, which to the window looks like a song
    // deleted since the last run.
    S.MidiFileName = Rig.Home / "gone.kar";
    SettingsFile(Rig.SettingsPath()).SavePlayer(S);
    Rig.Restart();
    Rig.Show();
    QVERIFY(!Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Form->TitleLabel->text(), QStringLiteral("gone.kar"));
    QCOMPARE(Rig.Form->BarCountLabel->text(), QStringLiteral("0"));
    QCOMPARE(Rig.Form->LyricSource, uint8_t(99));
    // The showing ran to its end and created the lyric window, but left it hidden. A showing that
    // is cut short leaves the pointer null, as the test of the file type error checks.
    QVERIFY(Rig.Form->ShowLyricForm && !Rig.Form->ShowLyricForm->isVisible());
    QVERIFY(Rig.Messages.empty());
    // Stop and the setup dialog open nothing either.
    Rig.Form->HaltButtonClick();
    // An empty script: the dialog is left without a change. After the dialog an open song is made
    // ready again, so this shows that a missing one is passed over without a message.
    const ModalScript User([](TSetupDialog&) {});
    Rig.Form->SetupButtonClick();
    QVERIFY(!Rig.Form->Controller().Song().Active());
    QVERIFY(Rig.Messages.empty());
}

void TestStartUp::soundSettingsReachTheSynthesizerAndAreSaved()
{
    // The test keeps its own pointer to the device it gives the rig, so it can read the sound
    // settings that arrive there.
    auto Synth = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::Offline));
    MidiFormRig Rig({Synth});
    PlayerSettings S;
    // The fourth value is the reverb switch, which the script below turns on. The driver and the
    // fifth value are not touched by the script and must come through unchanged.
    S.Sound = {"/sf/Piano.sf2", "alsa", 150, false, true};
    SettingsFile(Rig.SettingsPath()).SavePlayer(S);
    Rig.Restart();
    // The settings reach the synthesizer when the window is created, before it is shown.
    QVERIFY(Synth->Sound() == (SynthSound{"/sf/Piano.sf2", "alsa", 150, false, true}));

    const ModalScript User([](TSetupDialog& D) {
        D.DefaultSoundFontButtonClick();
        D.GainSpin->setValue(70);
        D.ReverbCheckBox->setChecked(true);
    });
    Rig.Show();
    Rig.Form->SetupButtonClick();
    // The dialog's values are in force as soon as the click returns; F10 below is needed only to
    // write them to the file.
    QVERIFY(Synth->Sound() == (SynthSound{"", "alsa", 70, true, true}));
    QTest::keyClick(Rig.Window(), Qt::Key_F10);
    QCOMPARE(Section(Rig.SettingsPath(), "Midi", "SoundFont"), std::string());
    QCOMPARE(Section(Rig.SettingsPath(), "Midi", "AudioDriver"), std::string("alsa"));
    QCOMPARE(Section(Rig.SettingsPath(), "Midi", "Gain"), std::string("70"));
    QCOMPARE(Section(Rig.SettingsPath(), "Midi", "Reverb"), std::string("1"));
}

// The device numbers are 0 for the synthesizer, 1 for "USB Keys" and 2 for "Piano". First settings
// files are written and read at a restart, then devices are chosen in the dialog; both times the
// number and the names are checked.
void TestStartUp::theOutputDeviceIsFoundByItsNamesElseByItsNumber()
{
    auto Port = [](const char* Client, const char* Name) {
        auto Device = std::make_shared<RecordingDevice>(Name);
        Device->SetSystemClientName(Client);
        return Device;
    };
    MidiFormRig Rig({std::make_shared<RecordingDevice>("Built-in synthesizer"), Port("USB Keys", "USB Keys MIDI 1"),
                     Port("Piano", "Piano MIDI 1")});
    // Out, Client and PortName are what the settings file holds before the start. Chosen is the
    // device number expected after it, and the last two are the names expected in the file after
    // the next save.
    struct Case {
        int Out;
        std::string Client, PortName;
        int Chosen;
        std::string SavedClient, SavedPort;
    };
    // In the first row number 1 is now "USB Keys", but the names match device 2, so the names win.
    // In the third the client "Piano" exists, but its port is "Piano MIDI 1" and not "Piano MIDI
    // 2"; both names must match, so number 1 is used.
    const Case Cases[] = {
        // plugged in elsewhere since: found by its names
        {1, "Piano", "Piano MIDI 1", 2, "Piano", "Piano MIDI 1"},
        // absent: its number, and its names stay for when it is back
        {2, "Organ", "Organ MIDI 1", 2, "Organ", "Organ MIDI 1"},
        {1, "Piano", "Piano MIDI 2", 1, "Piano", "Piano MIDI 2"},
        // settings without names: the number's device gives its own; the synthesizer none
        {1, "", "", 1, "USB Keys", "USB Keys MIDI 1"},
        {0, "", "", 0, "", ""},
    };
    for (const Case& C : Cases) {
        PlayerSettings S;
        S.OutputPort = C.Out;
        S.OutClient = C.Client;
        S.OutPortName = C.PortName;
        // One rig serves all the rows. Each row writes its own number and names before the
        // restart, so nothing saved by the row before is left to be read.
        SettingsFile(Rig.SettingsPath()).SavePlayer(S);
        Rig.Restart();
        QCOMPARE(Rig.Form->Controller().OutputPort(), C.Chosen);
        // The names stay for the next start, the absent device's too.
        Rig.Form->SaveIni();
        QCOMPARE(Section(Rig.SettingsPath(), "Midi", "OutClient"), C.SavedClient);
        QCOMPARE(Section(Rig.SettingsPath(), "Midi", "OutPort"), C.SavedPort);
    }

    // Chosen in the setup dialog: its names are kept beside its number; the
    // synthesizer has none.
    for (const auto& [Row, Client, PortName] : std::vector<std::tuple<int, std::string, std::string>>{
             {2, "Piano", "Piano MIDI 1"}, {1, "USB Keys", "USB Keys MIDI 1"}, {0, "", ""}}) {
        // The table above leaves device 0 chosen, so the rows 2, 1 and 0 are each a real change
        // from the device before.
        const ModalScript User([Row](TSetupDialog& D) { D.OutputList->setCurrentRow(Row); });
        Rig.Form->SetupButtonClick();
        QCOMPARE(Rig.Form->Controller().OutputPort(), Row);
        Rig.Form->SaveIni();
        QCOMPARE(Section(Rig.SettingsPath(), "Midi", "Out"), std::to_string(Row));
        QCOMPARE(Section(Rig.SettingsPath(), "Midi", "OutClient"), Client);
        QCOMPARE(Section(Rig.SettingsPath(), "Midi", "OutPort"), PortName);
    }
}

void TestStartUp::damagedKeptSongDoesNotStopTheStart()
{
    // A MIDI file must begin with "MThd", so this one fails at its first four bytes.
    TempFile Song("broken.mid", testmidi::Text("MThx not a song"));
    MidiFormRig Rig;
    PlayerSettings S;
    S.MidiFileName = Song.Name();
    SettingsFile(Rig.SettingsPath()).SavePlayer(S);
    Rig.Restart();   // must not throw out of the window's creation
    QCOMPARE(Rig.Messages.size(), std::size_t(1));
    QVERIFY(!Rig.Form->Controller().Song().Active());
    // The name stays although nothing could be loaded, so the controller's file name alone doesn't
    // tell that a song is open; Song().Active() does.
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
}

void TestStartUp::failedSettingsWriteStopsTheClose()
{
    TempFile Song("karaoke.kar", KaraokeSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    // Where the file should go stands a folder: the write fails.
    std::filesystem::create_directory(Rig.SettingsPath());
    // Forgets messages from the showing and the opening, so that the empty list below speaks only
    // of the close.
    Rig.Messages.clear();
    QTest::keyClick(Rig.Window(), Qt::Key_F10);
    // The user is asked (the rig answers "Cancel").
    QCOMPARE(Rig.Choices.size(), std::size_t(1));
    // rfind with position 0 tests for a beginning: the rest of the text is left open. The failure
    // is put as a question, and no separate message may appear beside it.
    QVERIFY2(Rig.Choices.front().rfind("Unable to write to ", 0) == 0, Rig.Choices.front().c_str());
    QVERIFY(Rig.Messages.empty());
    // Nothing was closed: the user can try again or keep playing.
    QVERIFY(Rig.Form->isVisible());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Form->Controller().FileName(), Song.Name());
    // The settings the window holds must still be alive after a refused close, because the second
    // F10 below saves from them.
    QVERIFY(Rig.Form->LyricFont() != nullptr);

    // remove deletes a folder only when it is empty, so this also shows that the failed write left
    // nothing inside it.
    std::filesystem::remove(Rig.SettingsPath());
    QTest::keyClick(Rig.Window(), Qt::Key_F10);
    QVERIFY(!Rig.Form->isVisible());
    QCOMPARE(Section(Rig.SettingsPath(), "Pfad", "Midi"), Song.Name());
}

void TestStartUp::placesOffEveryScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("placed");
    // Two screens side by side: 1920 x 1080 at 0,0 and 1280 x 1024 at 1920,0.
    QTest::newRow("on the first screen") << QRect(100, 200, 665, 62) << QPoint(100, 200);
    QTest::newRow("across both screens") << QRect(1800, 500, 665, 62) << QPoint(1800, 500);
    // The right edge is at -600 + 665 = 65, so 65 columns over the full height still show, and the
    // frame stays where it is.
    QTest::newRow("mostly off, a strip to drag left") << QRect(-600, 10, 665, 62) << QPoint(-600, 10);
    // The screens end at 1920 + 1280 = 3200, so the frame moves left until its right edge meets
    // that: 3200 - 665 = 2535. Its top is already in range and stays.
    QTest::newRow("a third screen that is gone, right") << QRect(3500, 300, 665, 62) << QPoint(2535, 300);
    // The second screen is 1024 high, so the lowest full place is 1024 - 62 = 962, although the
    // first screen reaches down to 1080.
    QTest::newRow("below the smaller screen") << QRect(2000, 1050, 665, 62) << QPoint(2000, 962);
    QTest::newRow("left of everything") << QRect(-2000, -900, 665, 62) << QPoint(0, 0);
    // Rows -52 to 9 leave 10 showing. Of the 665 columns, 10 lie on the first screen and 655 on
    // the second, so it goes to the second screen's corner.
    QTest::newRow("only 10 rows showing: onto the screen holding most of it") << QRect(1910, -52, 665, 62) << QPoint(1920, 0);
    // 3000 columns don't fit into 1280. The left edge is put on the screen's left edge, and the
    // excess runs off to the right, since the size is not changed.
    QTest::newRow("larger than the screen") << QRect(5000, 0, 3000, 62) << QPoint(1920, 0);
}

void TestStartUp::placesOffEveryScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, placed);
    const QList<QRect> Screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect Place = OntoNearestScreen(frame, Screens);
    QCOMPARE(Place.topLeft(), placed);
    QCOMPARE(Place.size(), frame.size());
    // Without a screen to measure against, the frame comes back unchanged.
    QCOMPARE(OntoNearestScreen(frame, {}), frame);

    // A window with a title bar has it on a screen as well: never above the top
    // of the screen under it, whatever shows below.
    const QRect Titled = TitleBarOnScreen(frame, Screens);
    QCOMPARE(Titled.size(), frame.size());
    QCOMPARE(Titled.left(), Place.left());
    // Both screens begin at 0, which is why 0 can stand for the top of either. No row above
    // expects a negative top, so the two checks below cover that case: at -20 a 300 high window
    // still shows 280 rows, yet must move down to 0.
    QCOMPARE(Titled.top(), std::max(Place.top(), 0));
    QCOMPARE(TitleBarOnScreen(QRect(100, -20, 400, 300), Screens).topLeft(), QPoint(100, 0));
    QCOMPARE(TitleBarOnScreen(QRect(2000, -20, 400, 300), Screens).topLeft(), QPoint(2000, 0));
}

void TestStartUp::aSecondCopysStripCoversNothingOfTheFirst()
{
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    MidiFormRig Rig;
    // QRect::bottom() is the last row inside, so bottom() + 1 is the edge and the second value
    // puts a 62 high strip flush with it: on a 1080 high screen at 0, that is 1018. There the
    // second copy has no room below.
    for (const int Top : {200, Screen.bottom() + 1 - 62}) {
        // The first copy stands where the settings put it; the second reads the same.
        WriteAll(Rig.SettingsPath(), "[Position]\nLeft=100\nTop=" + std::to_string(Top) + "\n");
        Rig.Restart();
        // Taken before the window is moved, as this same window then plays the second copy.
        const QRect First(Rig.Form->pos(), Rig.Form->frameGeometry().size());
        QCOMPARE(First.topLeft(), QPoint(100, Top));
        Rig.Form->PlaceAwayFromFirstCopy();
        Rig.Show();
        const QRect Second = Rig.Form->frameGeometry();
        QVERIFY2(!Second.intersects(First), qPrintable(QString("top %1").arg(Top)));
        QVERIFY(Screen.contains(Second));
        // The left edge stays, so the two strips can only be kept apart vertically. At the
        // screen's bottom that leaves just the place above the first.
        QCOMPARE(Second.left(), 100);
    }
}

void TestStartUp::windowsKeptOffScreenComeBack()
{
    MidiFormRig Rig;
    // Settings written on a machine with a screen far to the right.
    WriteAll(Rig.SettingsPath(), "[Position]\nLeft=6000\nTop=4000\n");
    Rig.Restart();
    Rig.Show();
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Waits, because the window system may report the final place and frame only after the
    // showing.
    QTRY_VERIFY(Screen.contains(Rig.Form->frameGeometry()));
    // The mute window hangs below it, on the screen too.
    Rig.Form->move(Rig.Form->x(), Screen.bottom() - 30);
    // The button toggles the mute window: this click opens it, the next closes it and the third
    // opens it at a newly worked out place.
    Rig.Form->MuteButtonClick();
    QTRY_VERIFY(Screen.intersects(Rig.Form->TrackEditSolo->frameGeometry()));
    QTRY_VERIFY(Rig.Form->TrackEditSolo->frameGeometry().bottom() <= Screen.bottom());
    // With the strip at the screen's bottom it goes above it, never over it.
    Rig.Form->MuteButtonClick();
    QVERIFY(!Rig.Form->TrackEditSolo->isVisible());
    Rig.Form->move(Rig.Form->x(), Screen.bottom() + 1 - Rig.Form->height());
    Rig.Form->MuteButtonClick();
    QApplication::processEvents();
    const QRect Mutes = Rig.Form->TrackEditSolo->frameGeometry();
    QVERIFY(!Mutes.intersects(Rig.Form->frameGeometry()));
    // bottom() is the last row inside the frame, so bottom() + 1 equal to the strip's top means
    // that they touch with neither a gap nor an overlap.
    QCOMPARE(Mutes.bottom() + 1, Rig.Form->frameGeometry().top());
}

void TestStartUp::aWindowHangsBelowElseAbove_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("placed");
    // A 665 x 138 window under a strip on a 1280 x 1024 screen at 0,0.
    QTest::newRow("room below") << QRect(100, 200, 665, 62) << QPoint(100, 262);
    // 824 + 62 = 886, and 886 + 138 = 1024 is exactly the screen's height: a window that just fits
    // still goes below.
    QTest::newRow("just room below") << QRect(100, 824, 665, 62) << QPoint(100, 886);
    // Below would begin at 962 + 62 = 1024, off the screen, so it goes above at 962 - 138 = 824.
    QTest::newRow("at the bottom: above") << QRect(100, 962, 665, 62) << QPoint(100, 824);
    // Below would end at 1000 + 138 = 1138, past 1024, and above would begin at 100 - 138 = -38.
    // With neither fitting, below is the choice.
    QTest::newRow("no room either way: below") << QRect(100, 100, 665, 900) << QPoint(100, 1000);
}

void TestStartUp::aWindowHangsBelowElseAbove()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, placed);
    // The anchor's left edge and the third argument are 100 in all rows, so the rows differ only
    // in the vertical choice.
    QCOMPARE(BelowOrAbove(anchor, QSize(665, 138), 100, QRect(0, 0, 1280, 1024)), placed);
}

void TestStartUp::fileTypesAreRegisteredAtTheFirstShowing()
{
    MidiFormRig Rig;
    // The tests run from the build folder, where only a setting asks for it.
    WriteAll(Rig.SettingsPath(), "[Start]\nRegisterFileTypes=1\n");
    // The settings are read when the window is created, so the line written above takes effect
    // only through this restart.
    Rig.Restart();
    Rig.Show();
    const std::string Entry = ReadAll(Rig.Home / "data/applications/io.github.vendrel.Vendrel.desktop");
    // %F is the desktop entry's placeholder for the list of files to open. The program's path goes
    // through ExecArgument, as the window's own entry must have it, so a path with special
    // characters still matches.
    QVERIFY(Entry.find("Exec=" + ExecArgument(ProgramFilePath()) + " %F") != std::string::npos);
    const std::string MimeApps = ReadAll(Rig.Home / "config/mimeapps.list");
    QVERIFY(MimeApps.find("audio/midi=io.github.vendrel.Vendrel.desktop;") != std::string::npos);
    QVERIFY(Rig.Messages.empty());
}

void TestStartUp::theBuildFolderRegistersOnlyWhenAsked()
{
    // The precondition of this test: from an installed place, a missing setting need not mean that
    // nothing is registered.
    QVERIFY(InBuildTree(ProgramDir()));
    MidiFormRig Rig;
    Rig.Show();
    QVERIFY(!std::filesystem::exists(Rig.Home / "data"));
    QVERIFY(!std::filesystem::exists(Rig.Home / "config/mimeapps.list"));
    QVERIFY(Rig.Messages.empty());
}

void TestStartUp::registrationOffLeavesTheDesktopAlone()
{
    MidiFormRig Rig;
    WriteAll(Rig.SettingsPath(), "[Start]\nRegisterFileTypes=0\n");
    Rig.Restart();   // reads the settings anew
    Rig.Show();
    QVERIFY(!std::filesystem::exists(Rig.Home / "data"));
    QVERIFY(!std::filesystem::exists(Rig.Home / "config/mimeapps.list"));
    QVERIFY(Rig.Messages.empty());
    QVERIFY(Rig.Mixer->OnChange != nullptr);   // the rest of the showing ran
}

void TestStartUp::fileTypeErrorSkipsTheRestOfTheShowing()
{
    TempFile Song("karaoke.kar", KaraokeSong());
    MidiFormRig Rig;
    WriteAll(Rig.SettingsPath(), "[Start]\nRegisterFileTypes=1\n");
    Rig.Restart();
    // A file where the data folder should be: no applications folder can be made.
    WriteAll(Rig.Home / "data", "in the way");
    // The song is given so that the checks below can show it was not opened: the registration
    // comes before the command line in the showing, and its failure ends the rest.
    Rig.Form->SetParams({Song.Name()});
    Rig.Show();
    QCOMPARE(Rig.Messages.size(), std::size_t(1));
    QVERIFY2(Rig.Messages.front().rfind("Unable to register the file types: ", 0) == 0,
             Rig.Messages.front().c_str());
    QVERIFY(!Rig.Form->Controller().Song().Active());      // the command-line song was not opened
    QVERIFY(Rig.Form->ShowLyricForm == nullptr);
    QVERIFY(Rig.Mixer->OnChange == nullptr);     // nor the mixer bound
}

void TestStartUp::handOverBringsTheWindowToTheFront()
{
    TempFile First("first.kar", KaraokeSong());
    TempFile Second("second.kar", KaraokeSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(First.Name());
    Rig.Form->LyricButtonClick();   // no lyric window to take the front
    QWidget Elsewhere;
    Elsewhere.show();
    Elsewhere.activateWindow();
    // Activation is granted by the window system and may take a while. The other window must
    // really be in front first, or the later check on the player's window would prove nothing.
    QTRY_VERIFY(Elsewhere.isActiveWindow());
    Rig.Form->showMinimized();
    QTRY_VERIFY(Rig.Form->isMinimized());

    Rig.Form->ReceiveHandOver(Second.Name());
    // The window must be restored by the time the call returns, while becoming active may again
    // need waiting.
    QVERIFY(!Rig.Form->isMinimized());
    QTRY_VERIFY(Rig.Form->isActiveWindow());
    QCOMPARE(Rig.Form->Controller().FileName(), Second.Name());
    QCOMPARE(Rig.Form->TitleLabel->text(), QStringLiteral("second.kar"));
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(1));
}

void TestStartUp::setupDialogKeepsTheLyricWindowsVisibility_data()
{
    QTest::addColumn<bool>("visible");
    QTest::newRow("open before, open after") << true;
    QTest::newRow("closed before, closed after") << false;
}

void TestStartUp::setupDialogKeepsTheLyricWindowsVisibility()
{
    QFETCH(bool, visible);
    TempFile Song("karaoke.kar", KaraokeSong());
    auto Recorder = std::make_shared<RecordingDevice>("Synth");
    MidiFormRig Rig({Recorder, std::make_shared<RecordingDevice>("Port B")});
    Rig.Show();
    Rig.Open(Song.Name());
    // Opening the song shows the lyric window, so one click on its button closes it.
    if (!visible)
        Rig.Form->LyricButtonClick();
    QCOMPARE(Rig.Form->ShowLyricForm->isVisible(), visible);
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(600);

    int Shown = 0;
    // A failed QVERIFY in here leaves only this function, not the test, which then runs on but is
    // still counted as failed. Shown is raised first, so it tells that the dialog came up even if
    // a check fails.
    const ModalScript User([&](TSetupDialog& Dialog) {
        ++Shown;
        QVERIFY(!Rig.Form->Controller().Running());   // halted before the dialog
        QCOMPARE(Dialog.OutputList->currentRow(), 0);
        Dialog.OutputList->setCurrentRow(1);
        Dialog.AutoCheckBox->setChecked(true);
    });
    Rig.Form->SetupButtonClick();
    QCOMPARE(Shown, 1);
    QCOMPARE(Rig.Form->Controller().OutputPort(), 1);
    QVERIFY(Rig.Form->Controller().AutoStart());
    // Taking over the new device makes the song ready again, and that must not open a lyric window
    // the user had closed, nor close an open one.
    QCOMPARE(Rig.Form->ShowLyricForm->isVisible(), visible);
    // Ready at 0:0:0 on the new device.
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(Rig.Form->Controller().Outputs().DefaultOutputPort, 1);
    QVERIFY(!Rig.Form->Controller().Running());
}

void TestStartUp::setupDialogValuesAreTakenOverAlsoWhenItFails()
{
    TempFile Song("karaoke.kar", KaraokeSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    // The script changes two values and then throws, so the click is left by an exception with the
    // dialog already altered.
    const ModalScript User([&](TSetupDialog& Dialog) {
        Dialog.AutoCheckBox->setChecked(true);
        Dialog.BackgroundGradient->SetEndColor(0x00FF00);
        throw Exception("the dialog failed");
    });
    // The exception must reach the caller and not be swallowed by the click; the checks after it
    // show that the values were taken over on the way out.
    QVERIFY_THROWS_EXCEPTION(Exception, Rig.Form->SetupButtonClick());
    QVERIFY(Rig.Form->Controller().AutoStart());
    QCOMPARE(Rig.Form->BackgroundGradient->EndColor(), Color24(0x00FF00));
}

int main(int argc, char** argv)
{
    // The application object must exist before a test creates a widget. qExec returns the number
    // of failed tests, so the process ends with 0 only when they all pass.
    TVendrelApplication App(argc, argv);
    TestStartUp Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_StartUp.moc"
