// The player window's lyric window: a fresh one for every song, where the song's
// lyric comes from (lyric events, text events, the ".txt" file beside it), what the
// player's iterator captures, the Lyric button, and the rebuilds on Stop and Cycle.
#include "support/MidiFormRig.h"

#include "windows/VendrelApplication.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "windows/LyricMarkColors.h"
#include "widgets/LbSpeedButton.h"

#include <QPointer>
#include <QtTest>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;
using namespace vendrel;
using testmidi::Bytes;
using testmidi::TempFile;
using testmidi::Track;

namespace {

constexpr uint8_t LyricEvent = 0x05;
constexpr uint8_t TextEvent = 0x01;

// One track singing Texts as meta events of Type, one every 48 ticks (250 ms at
// 96 ticks per quarter and 120 beats per minute), over one long note.
Bytes SungSong(const std::vector<std::string>& Texts, uint8_t Type = LyricEvent)
{
    Track T;
    T.Tempo(0, 500000).NoteOn(0, 0, 60, 90);
    for (const std::string& Text : Texts)
        T.Meta(48, Type, Text);
    T.NoteOff(96, 0, 60).End();
    return testmidi::Smf(0, 96, {T});
}

// Two empty lines, then "Twinkle", "little", "star", "how", "I".
Bytes Twinkle()
{
    return SungSong({"\r", "\r", "Twin", "kle\r", "lit", "tle\r", "star\r", "how\r", "I\r"});
}

// No lyric or text events: one note.
Bytes Instrumental()
{
    Track T;
    T.NoteOn(0, 0, 60, 90).NoteOff(384, 0, 60).End();
    return testmidi::Smf(0, 96, {T});
}

QStringList ViewLines(const TShowLyricForm& Lyric)
{
    QStringList Lines;
    for (int I = 0; I < Lyric.LyricText->LineCount(); ++I)
        Lines << Lyric.LyricText->Line(I);
    return Lines;
}

std::string Lines(int Count, const char* Stem = "line")
{
    std::string Text;
    for (int I = 1; I <= Count; ++I)
        Text += std::string(Stem) + " " + std::to_string(I) + "\n";
    return Text;
}

} // namespace

class TestMidiFormLyric : public QObject {
    Q_OBJECT

private slots:
    void lyricEventsFillAndShowTheWindow();
    void iteratorCapturesTheSongsKindOfLyric_data();
    void iteratorCapturesTheSongsKindOfLyric();
    void fewerThanFiveViewLinesHideTheWindow_data();
    void fewerThanFiveViewLinesHideTheWindow();
    void textFileBesideTheSong_data();
    void textFileBesideTheSong();
    void unreadableTextFileLeavesTheViewEmpty();
    void lyricButtonTwiceHidesAndShowsAgain();
    void stopAndCycleRebuildTheLyricWindow();
    void playingMarksTheSungSyllable();
    void riffSongShowsItsLyric();
};

void TestMidiFormLyric::lyricEventsFillAndShowTheWindow()
{
    TempFile Song("twinkle.kar", Twinkle());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());

    QCOMPARE(Rig.Form->LyricSource, uint8_t(1));
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QVERIFY(Lyric);
    QVERIFY(Lyric->isVisible());
    QVERIFY(Lyric->parentWidget() == Rig.Form.get());
    // The empty lines at the top are dropped.
    QCOMPARE(ViewLines(*Lyric), (QStringList{"Twinkle", "little", "star", "how", "I"}));
    QCOMPARE(Lyric->LyricText->TopLine(), 0);
    QCOMPARE(Lyric->LyricText->SelStart(), 0);
    QCOMPARE(Lyric->LineChanges, 0);
    QVERIFY(!Lyric->SyllableTimer->Enabled());   // until Start
    // The lyric font of the settings.
    QCOMPARE(Lyric->LyricText->font().pointSize(), 15);
    QVERIFY(Rig.Messages.empty());
}

void TestMidiFormLyric::iteratorCapturesTheSongsKindOfLyric_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("source");
    QTest::newRow("lyric events") << int(LyricEvent) << 1;
    QTest::newRow("text events") << int(TextEvent) << 2;
}

void TestMidiFormLyric::iteratorCapturesTheSongsKindOfLyric()
{
    QFETCH(int, type);
    QFETCH(int, source);
    const std::vector<std::string> Texts =
        type == LyricEvent ? std::vector<std::string>{"One\r", "Two\r", "Three\r", "Four\r", "Five\r"}
                           : std::vector<std::string>{"@T title", "\\One", "/Two", "/Three", "/Four", "/Five", "/Six"};
    TempFile Song("sung.mid", SungSong(Texts, uint8_t(type)));
    TempFile Plain("plain.mid", Instrumental());
    MidiFormRig Rig;
    TMidiIterator& Iterator = Rig.Form->Controller().Player().Iterator();
    Iterator.SetLyricCapture(false);
    Iterator.SetLyricMode(0);

    Rig.Open(Song.Name());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(source));
    QVERIFY(Iterator.LyricCapture());
    QCOMPARE(Iterator.LyricMode(), uint8_t(source));

    // A song without lyric leaves the iterator as the last song set it.
    Iterator.SetLyricCapture(false);
    Rig.Open(Plain.Name());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(99));
    QVERIFY(!Iterator.LyricCapture());
    QCOMPARE(Iterator.LyricMode(), uint8_t(source));
}

void TestMidiFormLyric::fewerThanFiveViewLinesHideTheWindow_data()
{
    QTest::addColumn<std::vector<std::string>>("texts");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("visible");
    QTest::newRow("four view lines") << std::vector<std::string>{"One\r", "Two\r", "Three\r", "Four"} << 99 << false;
    QTest::newRow("five view lines") << std::vector<std::string>{"One\r", "Two\r", "Three\r", "Four\r", "Five"} << 1
                                     << true;
}

void TestMidiFormLyric::fewerThanFiveViewLinesHideTheWindow()
{
    QFETCH(std::vector<std::string>, texts);
    QFETCH(int, source);
    QFETCH(bool, visible);
    TempFile Song("short.kar", SungSong(texts));
    // Not looked at until the Lyric button is pressed.
    apptest::WriteAll((Song.Folder() / "short.txt").string(), Lines(6));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(source));
    QCOMPARE(Rig.Form->ShowLyricForm->isVisible(), visible);
    if (visible)
        return;

    Rig.Form->LyricButtonClick();
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QVERIFY(Lyric->isVisible());
    QCOMPARE(ViewLines(*Lyric).size(), 6);
    QCOMPARE(ViewLines(*Lyric).front(), QStringLiteral("line 1"));
    QVERIFY(!Lyric->SyllableTimer->Enabled());   // a text file is shown without timing
}

void TestMidiFormLyric::textFileBesideTheSong_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("textFile");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("visible");
    QTest::newRow("5 lines shown") << "ballad.mid" << "ballad.txt" << 5 << true;
    // The five-line rule is for events in a song; a text file is shown however short.
    QTest::newRow("4 lines shown") << "ballad.mid" << "ballad.txt" << 4 << true;
    QTest::newRow("1 line shown") << "ballad.mid" << "ballad.txt" << 1 << true;
    QTest::newRow("an empty file hidden") << "ballad.mid" << "ballad.txt" << 0 << false;
    // Only the file name's extension is replaced, not one in a folder's name.
    QTest::newRow("folder named like a song") << "a.mid/b.mid" << "a.mid/b.txt" << 5 << true;
    QTest::newRow("song without extension") << "a.mid/b" << "a.mid/b.txt" << 5 << true;
}

void TestMidiFormLyric::textFileBesideTheSong()
{
    QFETCH(QString, song);
    QFETCH(QString, textFile);
    QFETCH(int, lines);
    QFETCH(bool, visible);
    TempFile Song(song.toStdString(), Instrumental());
    const std::filesystem::path Root = Song.Folder();
    // Decoys where a wrong extension rule would look.
    apptest::WriteAll((Root / "a.txt").string(), Lines(7, "decoy"));
    apptest::WriteAll(Song.Name() + ".txt", Lines(7, "decoy"));
    apptest::WriteAll((Root / textFile.toStdString()).string(), Lines(lines));

    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(99));
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QCOMPARE(Lyric->isVisible(), visible);
    if (visible) {
        QCOMPARE(ViewLines(*Lyric).size(), lines);
        QCOMPARE(ViewLines(*Lyric).front(), QStringLiteral("line 1"));
    }
    QVERIFY(!Lyric->SyllableTimer->Enabled());
}

void TestMidiFormLyric::unreadableTextFileLeavesTheViewEmpty()
{
    TempFile Song("song.mid", Instrumental());
    const std::string TextFile = (Song.Folder() / "song.txt").string();
    // Too big to be read as a lyric (a sparse file), and without read rights.
    apptest::WriteAll(TextFile, "");
    QVERIFY(::truncate(TextFile.c_str(), 17 << 20) == 0);
    ::chmod(TextFile.c_str(), 0);

    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QVERIFY(!Rig.Form->ShowLyricForm->isVisible());
    Rig.Form->LyricButtonClick();
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QVERIFY(Lyric->isVisible());
    QCOMPARE(Lyric->LyricText->LineCount(), 0);
    QVERIFY(Rig.Messages.empty());
    // Still usable: it hides, and the song plays and stops.
    Rig.Form->LyricButtonClick();
    QVERIFY(!Lyric->isVisible());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(200);
    Rig.Form->HaltButtonClick();
    QVERIFY(Rig.Form->Controller().Song().Active());
}

void TestMidiFormLyric::lyricButtonTwiceHidesAndShowsAgain()
{
    TempFile Song("twinkle.kar", Twinkle());
    TempFile Next("next.kar", Twinkle());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QVERIFY(Lyric->SyllableTimer->Enabled());

    Rig.Form->LyricButtonClick();
    QVERIFY(!Lyric->isVisible());
    QVERIFY(!Lyric->SyllableTimer->Enabled());
    QVERIFY(!Rig.Form->LyricWanted);
    QVERIFY(!Rig.Form->FLyricWasVisible);

    Rig.Form->LyricButtonClick();
    QVERIFY(Lyric->isVisible());
    QVERIFY(Lyric->SyllableTimer->Enabled());
    QVERIFY(Rig.Form->LyricWanted);
    QVERIFY(Rig.Form->FLyricWasVisible);
    QCOMPARE(ViewLines(*Lyric).size(), 5);   // the song's lines stay

    // Hidden by the user, the next song opens without it; F6 brings it back.
    Rig.Form->LyricButtonClick();
    Rig.Open(Next.Name());
    QVERIFY(!Rig.Form->ShowLyricForm->isVisible());
    QTest::keyClick(Rig.Window(), Qt::Key_F6);
    QVERIFY(Rig.Form->ShowLyricForm->isVisible());
}

void TestMidiFormLyric::stopAndCycleRebuildTheLyricWindow()
{
    TempFile Song("twinkle.kar", Twinkle());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QPointer<TShowLyricForm> First = Rig.Form->ShowLyricForm;
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(800);

    Rig.Form->HaltButtonClick();
    QVERIFY(First.isNull());   // freed, a new one made
    QPointer<TShowLyricForm> Second = Rig.Form->ShowLyricForm;
    QVERIFY(Second);
    QVERIFY(Second->isVisible());
    QCOMPARE(ViewLines(*Second).size(), 5);
    QVERIFY(!Second->SyllableTimer->Enabled());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);

    // Cycle: at the song's end the player goes round without stopping; the window
    // stays, its text unmarked again from the top, and marks the first line anew.
    Rig.Form->CycleButton->SetDown(true);
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1200);
    Second->FocusTimerTick();
    QVERIFY(Second->LyricText->SelLength() > 0);
    Rig.PlayToEnd();
    Rig.Form->PositionTimerTick();
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->ShowLyricForm, Second.data());
    QVERIFY(Second->isVisible());
    QVERIFY(Second->SyllableTimer->Enabled());
    QCOMPARE(Second->LyricText->SelLength(), 0);
    QCOMPARE(Second->LyricText->TopLine(), 0);
    QCOMPARE(Rig.Form->LyricSource, uint8_t(1));
    Rig.PlayMs(800);   // "Twin" sung at 750 ms
    Second->FocusTimerTick();
    QCOMPARE(Second->LyricText->Text().mid(Second->LyricText->SelStart(), Second->LyricText->SelLength()),
             QStringLiteral("Twin"));
    QCOMPARE(Second->CurrentLine, 0);

    // Cycle pressed after the song has ended: the song is read again and the
    // window rebuilt, as a Stop and a Start do.
    Rig.Form->CycleButton->SetDown(false);
    Rig.PlayToEnd();
    QVERIFY(!Rig.Form->Controller().Running());
    Rig.Form->CycleButton->SetDown(true);
    Rig.Form->PositionTimerTick();
    QVERIFY(Second.isNull());
    TShowLyricForm* Third = Rig.Form->ShowLyricForm;
    QVERIFY(Third->isVisible());
    QVERIFY(Third->SyllableTimer->Enabled());
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(1));
}

void TestMidiFormLyric::playingMarksTheSungSyllable()
{
    TempFile Song("twinkle.kar", Twinkle());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    TShowLyricForm& Lyric = *Rig.Form->ShowLyricForm;
    TLyricView& View = *Lyric.LyricText;
    auto Marked = [&View] { return View.Text().mid(View.SelStart(), View.SelLength()); };

    // Each syllable is marked once it is due: the empty lines at 250 and 500 ms,
    // then "Twin" at 750 ms.
    Rig.PlayMs(800);
    Lyric.FocusTimerTick();
    QCOMPARE(Marked(), QStringLiteral("Twin"));
    QCOMPARE(Lyric.CurrentLine, 0);
    Rig.PlayMs(500);   // "kle" at 1000 ms, "lit" at 1250 ms, on the next line
    Lyric.FocusTimerTick();
    QCOMPARE(Marked(), QStringLiteral("lit"));
    // In the default yellow: the current syllable stands out 3:1 or more from the
    // text to come, the sung text is faded.
    const QColor Unsung = View.ColorAt(View.Text().indexOf("star"));
    QCOMPARE(Unsung, QColor(255, 255, 0));
    const QColor Current = View.ColorAt(View.SelStart());
    const QColor Sung = View.ColorAt(View.Text().indexOf("Twinkle"));
    QVERIFY(vendrel::ContrastRatio(Current, Unsung) >= 3.0);
    QVERIFY(Sung != Unsung && Sung != Current);
    QVERIFY(vendrel::ContrastRatio(Sung, Unsung) >= 1.5);
}

void TestMidiFormLyric::riffSongShowsItsLyric()
{
    TempFile Song("wrapped.rmi", testmidi::Rmid(Twinkle()));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QVERIFY(Rig.Messages.empty());
    QCOMPARE(Rig.Form->LyricSource, uint8_t(1));
    QVERIFY(Rig.Form->ShowLyricForm->isVisible());
    QCOMPARE(ViewLines(*Rig.Form->ShowLyricForm), (QStringList{"Twinkle", "little", "star", "how", "I"}));
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestMidiFormLyric Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_MidiFormLyric.moc"
