// The lyric window following a real karaoke song: the song plays on the recording
// device under a stepped clock while the lyric timer polls the player every 10 ms of
// that clock. Every captured syllable is marked in order, and the marked line stays
// in view. What each corpus song gives is printed for the record.

#include "windows/QuorvanShowLyricSoloPlayer.h"

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "lyrics/midiRead.h"
#include "platform/MidiDevices.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"
#include "support/SteppedTimer.h"

#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace vendrel;

namespace {

// The lyric (mode 1) or text (mode 2) events of a file in file order, as the reader gives them.
std::vector<std::string> MetaTexts(const std::string& path, uint8_t type)
{
    std::vector<std::string> texts;
    midiRead::TMidiReader reader;
    // A file that can't be opened gives an empty list, the same answer as a file without such
    // events.
    if (!reader.OpenMidiFile(path))
        return texts;
    const midiRead::TMidiFileHeader h = reader.ReadFileHeader();
    midiRead::TMidiReadEvent e;
    // Each track is read through to its end even when nothing in it matches, so that the next
    // ReadTrackHeader starts at the next track. The texts of a later track therefore follow all
    // those of an earlier one, whatever their ticks.
    for (unsigned t = 0; t < h.TrackCount; ++t) {
        reader.ReadTrackHeader();
        while (!reader.EndOfTrack())
            if (reader.ReadEvent(e) && e.Status == 0xFF && e.MetaType == type)
                texts.push_back(e.Text);
    }
    return texts;
}

// A song file played on the recorder with the lyric window beside it, set up as the
// main window sets it up after opening a song.
class PlaybackRig {
public:
    explicit PlaybackRig(const std::string& path) : Path(path)
    {
        // The chain is built from the bottom up: the song gets its file name before it is made
        // active, the outputs get the song, and the player gets the outputs. The form comes last
        // because its links reach into the player.
        Song.FileName = path;
        Song.SetActive(true);
        Outputs.DefaultOutputPort = 0;
        Outputs.SetMidiData(&Song);
        Player.SetTrackOutputs(&Outputs);

        TLyricFormLinks links;
        // This link captures the rig itself and the others hold addresses of its members, so the
        // rig has to stay where it was built for as long as the form exists.
        links.MidiFileName = [this] { return Path; };
        links.ReadCapture = TShowLyricForm::PlayerCapture(&Player);
        links.Position = TShowLyricForm::PlayerPosition(&Player);
        links.Settings = &Place;
        // The window's place is stored before the form is built, so the settings the form is given
        // already hold it.
        Place.Save({0, 0, 220, 536});
        Form = std::make_unique<TShowLyricForm>(nullptr, links);
        Form->SetLyricFont("Arial", 15, 0xFFA000);

        Source = Form->DetectLyricSource();
        Form->show();
        Form->LoadLyrics();
        Form->LineChanges = 0;
        // Takes up to three blank lines off the top. The count is tested on each pass because a
        // deletion may leave no line to look at, and once the first line has text the remaining
        // passes do nothing.
        for (int i = 0; i < 3; ++i)
            if (Form->LyricText->LineCount() > 0 && Form->LyricText->Line(0).isEmpty())
                Form->LyricText->DeleteLine(0);
        // Scrolling back by as many lines as the text has is enough to reach the top from any
        // position.
        Form->LyricText->ScrollLines(-Form->LyricText->LineCount());
        // The player must capture the same kind of event the window was loaded from. With another
        // mode the captured text would not belong to the lines shown.
        Player.Iterator().SetLyricCapture(true);
        Player.Iterator().SetLyricMode(Source);
        Form->LyricText->SetSelStart(0);
    }
    ~PlaybackRig()
    {
        // The form goes first because its links use the player, the settings and Path. Then
        // playback stops and the outputs close while the recording device is still registered,
        // since FDevices is destroyed only after this body has run.
        Form.reset();
        Player.Stop();
        Outputs.SetActive(false);
        vendrel::SetMidiDeviceLogHook(std::move(FPreviousLog));
    }

    // What one run of Play saw, gathered by comparing the window after each lyric tick with its
    // state at the previous change. MarkedTexts and MarkedAtMs grow together, so the same index in
    // both means the same mark.
    struct Result {
        int Captured = 0;   // changes of the captured text
        int Marked = 0;     // syllables marked (changes of the marked range)
        bool InOrder = true;
        bool AlwaysVisible = true;
        QString FirstProblem;
        QStringList MarkedTexts;   // what each mark covered, in order
        std::vector<uint32_t> MarkedAtMs;   // the stepped clock at each mark, in order
    };

    // Plays the song to its end: a timer step every 4 ms of the stepped clock, a
    // lyric tick every 10 ms.
    Result Play()
    {
        Result r;
        // The outputs are opened before the player starts, so that the first events of the song
        // already have a device to go to.
        Outputs.SetActive(true);
        Form->SyllableTimer->SetEnabled(true);
        Player.SetPlay(true);
        uint32_t clock = 0;
        uint32_t nextLyricTick = 10;
        // The selection before the first tick is the baseline: a mark counts only when the range
        // differs from it. A window that never moves its mark therefore gives Marked = 0, not 1.
        int lastStart = Form->LyricText->SelStart();
        int lastLength = Form->LyricText->SelLength();
        std::size_t lastSyllable = Form->NextSyllable();
        // With the song's scan, order is the order of singing (a later track's
        // syllables stand after the first track's lines); without it, the text's.
        const bool bySyllable = !Form->Layout().Syllables.empty();
        std::string lastShown;
        const auto observe = [&] {
            // Captured text is compared before the early return below, so a change is counted even
            // on a tick that leaves the mark where it was.
            if (Form->ShownLyric != lastShown) {
                lastShown = Form->ShownLyric;
                ++r.Captured;
            }
            const TLyricView& v = *Form->LyricText;
            // Start and length are compared, not the text, so a word that is repeated further on
            // still counts as a new mark.
            if (v.SelStart() == lastStart && v.SelLength() == lastLength)
                return;
            ++r.Marked;
            r.MarkedTexts << v.Text().mid(v.SelStart(), v.SelLength());
            r.MarkedAtMs.push_back(clock);
            // By syllable, the index must grow with each mark; staying equal counts as backwards
            // too. By text, the new mark may begin exactly where the last one ended but not
            // before: after a mark at 4 of length 3, a start of 7 is in order and 6 is not.
            const bool backwards = bySyllable ? Form->NextSyllable() <= lastSyllable
                                              : v.SelStart() < lastStart + lastLength;
            lastSyllable = Form->NextSyllable();
            if (backwards && r.InOrder) {
                r.InOrder = false;
                r.FirstProblem = QString("out of order at %1").arg(v.SelStart());
            }
            // Both directions are checked: the current line must be in view vertically and the
            // marked range horizontally. Only the first failure is described, since later ones
            // usually follow from it.
            if ((!v.LineVisible(Form->CurrentLine) || !v.SelectionVisibleAcross()) && r.AlwaysVisible) {
                r.AlwaysVisible = false;
                r.FirstProblem = QString("line %1 out of view, syllable '%2'")
                                     .arg(Form->CurrentLine)
                                     .arg(v.Text().mid(v.SelStart(), v.SelLength()));
            }
            lastStart = v.SelStart();
            lastLength = v.SelLength();
        };
        // The bound is 1,200,000 ms of stepped clock, twenty minutes, so a song that never stops
        // ends the loop instead of hanging the test.
        while (Timer.Running() && clock < 20 * 60 * 1000) {
            Timer.Tick();
            // The clock advances by the period in force after the tick, because the tick may have
            // changed it. The fallback of 4 keeps the clock moving when the period is zero;
            // otherwise the time limit could never be reached.
            clock += Timer.Period() ? Timer.Period() : 4;
            if (clock < nextLyricTick)
                continue;
            // The next tick is counted from the planned time, not from the clock, so lateness does
            // not add up. With 4 ms steps the lyric ticks fall at 12, 20, 32, 40 and so on, and
            // average 10 ms.
            nextLyricTick += 10;
            Form->FocusTimerTick();
            observe();
        }
        // The lyric timer runs on after the song has stopped by itself.
        Form->FocusTimerTick();
        // A last syllable marked only by this extra tick is still counted, with the clock value at
        // which the loop ended.
        observe();
        Form->SyllableTimer->SetEnabled(false);
        return r;
    }

    std::string Path;
    // The kind of event the form chose: 1 for lyric events, 2 for text events.
    uint8_t Source = 0;
    // Shared with the device list below, so the tests can still ask it after playback what was
    // sent.
    std::shared_ptr<vendrel::RecordingDevice> Recorder =
        std::make_shared<vendrel::RecordingDevice>("Recorder", 1 << 20);

private:
    // Members are initialised in the order they are declared, so the silent hook is in place
    // before the devices are registered and before the constructor body runs. The hook it replaced
    // is kept here and put back by the destructor.
    vendrel::MidiDeviceLogHook FPreviousLog = vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    vendrel::ScopedMidiDevices FDevices{{Recorder}};

public:
    // The order of these members matters. The player takes the timer's address and the form's
    // links point to the player and the settings, so each is declared after what it uses and
    // destroyed before it.
    TMidiData Song;
    TTrackOutputs Outputs;
    vendrel::SteppedTimer Timer;
    TMidiPlayer Player{&Timer};
    TMemoryLyricFormSettings Place;
    std::unique_ptr<TShowLyricForm> Form;
};

} // namespace

// Qt Test runs each slot once for every row its _data partner adds. Each run builds its own
// PlaybackRig, so no playback state passes from one row to the next.
class TestLyricPlayback : public QObject {
    Q_OBJECT

private slots:
    void corpusKaraokeSongs_data();
    void corpusKaraokeSongs();
    void everySyllableMarkedOnceInOrder_data();
    void everySyllableMarkedOnceInOrder();
    void theMarkMovesAtEachSyllablesOwnMoment_data();
    void theMarkMovesAtEachSyllablesOwnMoment();
};

void TestLyricPlayback::corpusKaraokeSongs_data()
{
    QTest::addColumn<QString>("path");
    const std::string corpus = VENDREL_CORPUS_DIR;
    QTest::newRow("twinkle, lyric lines ending in LF")
        << QString::fromStdString(corpus + "/mma__twinkle.mid");
    QTest::newRow("twinkle with XF chords")
        << QString::fromStdString(corpus + "/xf__twinkle_xfchords.mid");
    QTest::newRow("city blues, two voices in one lyric track")
        << QString::fromStdString(corpus + "/openmsx__city_blues_redfarn.mid");
    QTest::newRow("hello karaoke")
        << QString::fromStdString(corpus + "/midifile__MIDIOkFormat1-lyrics.mid");
    QTest::newRow("twinkle, text events") << QString::fromStdString(corpus + "/mma__twinkle-kar.kar");
    // This song is found from the source file's own path: three parents up from
    // tests/windows/tst_LyricPlayback.cpp is the project root, and examples lies below it.
    QTest::newRow("ode to joy, Windows-1252 and chords")
        << QString::fromStdString(
               (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples/ode-to-joy.kar")
                   .string());
}

void TestLyricPlayback::corpusKaraokeSongs()
{
    QFETCH(QString, path);
    // Skips only this row; the other songs are still tested.
    if (!std::filesystem::exists(path.toStdString()))
        QSKIP("song not present");
    PlaybackRig rig(path.toStdString());
    QVERIFY(rig.Source == 1 || rig.Source == 2);
    // Read straight from the file, without the window, and used only in the printed record. The
    // checks below rest on the layout's syllables.
    const std::vector<std::string> events = MetaTexts(path.toStdString(), rig.Source == 1 ? 0x05 : 0x01);
    const PlaybackRig::Result r = rig.Play();

    // The syllables the window can mark: one per tick of its voice track among
    // those shown (two voices singing at once are marked as one).
    int markable = 0;
    // Below any real tick, so that a syllable at tick 0 is counted.
    int32_t lastTick = -1;
    const vendrel::TLyricLayout& layout = rig.Form->Layout();
    for (const vendrel::TLyricSyllable& s : layout.Syllables) {
        if (s.Line < 0 || s.Length == 0 || s.Track != rig.Form->VoiceTrack())
            continue;
        // Only neighbours are compared, so this relies on syllables of one tick standing next to
        // each other in the layout. Ticks 0, 96, 96, 192 give 3.
        if (s.Tick != lastTick)
            ++markable;
        lastTick = s.Tick;
    }
    // Printed before the checks, so that a song that fails them still leaves its numbers in the
    // log.
    qInfo("%s: source %d, %zu %s events, %d markable syllables, %d captured changes, %d marked",
          qPrintable(QFileInfo(path).fileName()), rig.Source, events.size(), rig.Source == 1 ? "lyric" : "text",
          markable, r.Captured, r.Marked);
    QVERIFY2(r.InOrder, qPrintable(r.FirstProblem));
    QVERIFY2(r.AlwaysVisible, qPrintable(r.FirstProblem));
    QVERIFY(r.Marked > 0);
    QVERIFY(rig.Recorder->Count(vendrel::RecordingDevice::Kind::Message) > 0);   // the song did play
    // Every syllable once: none skipped, none twice.
    QCOMPARE(r.Marked, markable);
}

namespace {

// A song of Texts as meta events of Type, one every 48 ticks over one long note.
testmidi::Bytes Sung(const std::vector<std::string>& texts, uint8_t type = 0x05)
{
    // The first text comes at tick 48, not 0. Three texts stand at 48, 96 and 144, and the note
    // ends at 240, which keeps the song running for a while after the last syllable.
    testmidi::Track t;
    t.NoteOn(0, 0, 60, 90);
    for (const std::string& text : texts)
        t.Meta(48, type, text);
    t.NoteOff(96, 0, 60).End();
    return testmidi::Smf(0, 96, {t});
}

std::vector<std::string> Numbered(int count, const char* stem)
{
    // Numbered(3, "word") gives "word0 ", "word1 " and "word2 ". The trailing space keeps the
    // words apart when they are joined into a line.
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::string(stem) + std::to_string(i) + " ");
    return out;
}

} // namespace

void TestLyricPlayback::everySyllableMarkedOnceInOrder_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("marked");
    auto bytes = [](const testmidi::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), b.size()); };
    const QStringList five = {"one two", "three four", "five six", "seven eight", "nine ten"};
    const QStringList words = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};

    // The line end comes with the following word, so the last word of a line keeps its space: the
    // line is "one two " while the mark covers only "two".
    QTest::newRow("leading CR") << bytes(Sung({"one ", "two ", "\rthree ", "four ", "\rfive ", "six ", "\rseven ",
                                               "eight ", "\rnine ", "ten "}))
                                << "a.kar" << QStringList{"one two ", "three four ", "five six ", "seven eight ", "nine ten "}
                                << words;
    QTest::newRow("trailing CR") << bytes(Sung({"one ", "two\r", "three ", "four\r", "five ", "six\r", "seven ",
                                                "eight\r", "nine ", "ten\r"}))
                                 << "a.kar" << QStringList{"one two", "three four", "five six", "seven eight", "nine ten"}
                                 << words;
    // The CR ends one event and the LF begins the next. Taken as two line ends they would put an
    // empty line between the verses and the comparison of lines would fail.
    QTest::newRow("CR LF split over two events")
        << bytes(Sung({"one ", "two\r", "\nthree ", "four\r", "\nfive ", "six\r", "\nseven ", "eight\r", "\nnine ",
                       "ten"}))
        << "a.kar" << five << words;
    // The "@T" event appears neither in the lines nor among the marks. "two/three " is a single
    // event, so "two" is marked and "three" is not; the same holds for "six/seven ", which leaves
    // eight marks for ten words.
    QTest::newRow("slash in the middle and at the end of text events")
        << bytes(Sung({"@Ttitle", "\\one ", "two/three ", "four/", "five ", "six/seven ", "eight/", "nine ", "ten"},
                      0x01))
        << "t.kar" << QStringList{"one two", "three four", "five six", "seven eight", "nine ten"}
        // An event with a line end inside is marked where it begins.
        << QStringList{"one", "two", "four", "five", "six", "eight", "nine", "ten"};
    QTest::newRow("leading slash in lyric events")
        << bytes(Sung({"one ", "two ", "/three ", "four ", "/five ", "six ", "/seven ", "eight ", "/nine ", "ten "}))
        << "a.kar" << QStringList{"one two ", "three four ", "five six ", "seven eight ", "nine ten "} << words;
    // Without line ends the window has to break the text itself, between words only. The longest
    // expected line is the last: seven words of six characters and six spaces, 48 when trimmed,
    // which must still fit MaxLyricLineChars.
    const std::vector<std::string> plain = Numbered(40, "word");
    QStringList plainMarked;
    for (const std::string& w : plain)
        plainMarked << QString::fromStdString(w).trimmed();
    QTest::newRow("no line ends at all") << bytes(Sung(plain)) << "a.kar"
                                         << QStringList{"word0 word1 word2 word3 word4 word5 word6 word7 ",
                                                        "word8 word9 word10 word11 word12 word13 word14 ",
                                                        "word15 word16 word17 word18 word19 word20 ",
                                                        "word21 word22 word23 word24 word25 word26 ",
                                                        "word27 word28 word29 word30 word31 word32 ",
                                                        "word33 word34 word35 word36 word37 word38 word39 "}
                                         << plainMarked;
    // The song and marks of the trailing CR row, wrapped in a RIFF container, so a difference here
    // points to the unwrapping.
    QTest::newRow("RIFF song") << bytes(testmidi::Rmid(Sung({"one ", "two\r", "three ", "four\r", "five ", "six\r",
                                                              "seven ", "eight\r", "nine ", "ten\r"})))
                               << "a.rmi" << five << words;
    // The rig chooses no encoding, so the window has to arrive at it by itself. Events with no
    // space between them join into one word but are marked one by one, and a mark keeps the comma
    // while dropping the space after it.
    QTest::newRow("Windows-1251")
        << bytes(Sung({"\xCC\xE5\xF0", "\xF6\xE0\xE9, \r", "\xEC\xE5\xF0", "\xF6\xE0\xE9 \r", "\xE7\xE2\xB8\xE7",
                       "\xE4\xEE\xF7\xEA\xE0\r", "\xEC\xE0", "\xEB\xE5\xED\xFC\xEA\xE0\xFF\r", "\xCA\xE0\xEA ",
                       "\xFF\r"}))
        << "a.kar"
        << QStringList{QString::fromUtf8("\u041C\u0435\u0440\u0446\u0430\u0439, "),
                       QString::fromUtf8("\u043C\u0435\u0440\u0446\u0430\u0439 "),
                       QString::fromUtf8("\u0437\u0432\u0451\u0437\u0434\u043E\u0447\u043A\u0430"),
                       QString::fromUtf8("\u043C\u0430\u043B\u0435\u043D\u044C\u043A\u0430\u044F"),
                       QString::fromUtf8("\u041A\u0430\u043A \u044F")}
        << QStringList{QString::fromUtf8("\u041C\u0435\u0440"), QString::fromUtf8("\u0446\u0430\u0439,"),
                       QString::fromUtf8("\u043C\u0435\u0440"), QString::fromUtf8("\u0446\u0430\u0439"),
                       QString::fromUtf8("\u0437\u0432\u0451\u0437"), QString::fromUtf8("\u0434\u043E\u0447\u043A\u0430"),
                       QString::fromUtf8("\u043C\u0430"), QString::fromUtf8("\u043B\u0435\u043D\u044C\u043A\u0430\u044F"),
                       QString::fromUtf8("\u041A\u0430\u043A"), QString::fromUtf8("\u044F")};
    // Each event holds one two-byte character, so fourteen events give fourteen marks. Several
    // characters occur more than once; their marks differ by position alone.
    QTest::newRow("Shift-JIS")
        << bytes(Sung({"\x82\xAB", "\x82\xE7", "\x82\xAB", "\x82\xE7\r", "\x82\xD0", "\x82\xA9", "\x82\xE9\r",
                       "\x82\xA8", "\x82\xBB", "\x82\xE7", "\x82\xCC\r", "\x82\xD9", "\x82\xB5\r", "\x82\xE6\r"}))
        << "a.kar"
        << QStringList{QString::fromUtf8("\u304D\u3089\u304D\u3089"), QString::fromUtf8("\u3072\u304B\u308B"),
                       QString::fromUtf8("\u304A\u305D\u3089\u306E"), QString::fromUtf8("\u307B\u3057"),
                       QString::fromUtf8("\u3088")}
        << QStringList{QString::fromUtf8("\u304D"), QString::fromUtf8("\u3089"), QString::fromUtf8("\u304D"),
                       QString::fromUtf8("\u3089"), QString::fromUtf8("\u3072"), QString::fromUtf8("\u304B"),
                       QString::fromUtf8("\u308B"), QString::fromUtf8("\u304A"), QString::fromUtf8("\u305D"),
                       QString::fromUtf8("\u3089"), QString::fromUtf8("\u306E"), QString::fromUtf8("\u307B"),
                       QString::fromUtf8("\u3057"), QString::fromUtf8("\u3088")};
}

void TestLyricPlayback::everySyllableMarkedOnceInOrder()
{
    QFETCH(QByteArray, song);
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, marked);
    // Declared before the rig, so the file is still there until the rig has been destroyed. The
    // name matters too, since the rows differ in extension.
    testmidi::TempFile file(name.toStdString(), testmidi::Bytes(song.begin(), song.end()));
    PlaybackRig rig(file.Name());
    QStringList shown;
    for (int i = 0; i < rig.Form->LyricText->LineCount(); ++i)
        shown << rig.Form->LyricText->Line(i);
    // The whole list is logged because QCOMPARE reports only the first difference between two
    // lists.
    if (shown != lines)
        qInfo() << shown;
    QCOMPARE(shown, lines);
    // The limit applies to the trimmed line; a trailing space does not count.
    for (const QString& line : shown)
        QVERIFY(line.trimmed().size() <= vendrel::MaxLyricLineChars);
    const PlaybackRig::Result r = rig.Play();
    QVERIFY2(r.InOrder, qPrintable(r.FirstProblem));
    QVERIFY2(r.AlwaysVisible, qPrintable(r.FirstProblem));
    // One comparison covers number, order and extent: a skipped, doubled or wrongly cut syllable
    // makes the lists differ.
    QCOMPARE(r.MarkedTexts, marked);
}

void TestLyricPlayback::theMarkMovesAtEachSyllablesOwnMoment_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("markNext");
    QTest::newRow("lyric events") << 0x05 << false;
    QTest::newRow("text events") << 0x01 << false;
    QTest::newRow("lyric events, the next syllable asked for") << 0x05 << true;
    QTest::newRow("text events, the next syllable asked for") << 0x01 << true;
}

void TestLyricPlayback::theMarkMovesAtEachSyllablesOwnMoment()
{
    QFETCH(int, type);
    QFETCH(bool, markNext);
    // One syllable every 48 ticks at 96 per quarter and 120 bpm: every 250 ms,
    // the first at 250 ms; the same words as lyric or as text events, each with
    // its own line marks.
    const std::vector<std::string> words =
        type == 0x05 ? std::vector<std::string>{"one ", "two ", "\rthree ", "four ", "five ", "\rsix ", "seven ", "eight "}
                     : std::vector<std::string>{"\\one ", "two ", "/three ", "four ", "five ", "/six ", "seven ", "eight "};
    testmidi::Track t;
    // 500000 microseconds per quarter of 96 ticks makes 48 ticks 250 ms, so the eighth syllable
    // falls at 2000 ms and the note ends at 2500 ms.
    t.Tempo(0, 500000).NoteOn(0, 0, 60, 90);
    for (const std::string& w : words)
        t.Meta(48, uint8_t(type), w);
    t.NoteOff(96, 0, 60).End();
    testmidi::TempFile file("timed.kar", testmidi::Smf(0, 96, {t}));
    PlaybackRig rig(file.Name());
    rig.Form->SetMarksNextSyllable(markNext);
    const PlaybackRig::Result r = rig.Play();
    QStringList expected;
    // The slashes are removed by hand; trimmed() takes the CR along with the spaces, so "\rthree "
    // becomes "three".
    for (const std::string& w : words)
        expected << QString::fromStdString(w).remove('\\').remove('/').trimmed();
    // Must come before the loop below: equal lists mean there is one time for each word, so
    // MarkedAtMs[i] stays within range.
    QCOMPARE(r.MarkedTexts, expected);
    // A syllable is sung once the song has passed its moment and its sound, the
    // device's fixed delay later, is heard: it is marked at the first lyric tick
    // after that (10 ms apart, the player stepping every 4 ms). The cue marks each
    // from the moment of the one before (the first at the start).
    const auto latency = uint32_t(rig.Player.SoundLatencyNs() / 1000000);
    QVERIFY(latency > 0);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Normally the third syllable (i = 2) is due at 750 ms plus the latency. With the cue it
        // is due at 500 ms plus the latency, when the second is heard, and the first at 0 with no
        // latency, since no sound comes before it.
        const uint32_t moment = (markNext ? uint32_t(250 * i) : uint32_t(250 * (i + 1))) + (i == 0 && markNext ? 0 : latency);
        // The 14 ms allowed are one lyric interval of 10 and one player step of 4. A mark that
        // comes early fails as well as one that comes late.
        QVERIFY2(r.MarkedAtMs[i] >= moment && r.MarkedAtMs[i] <= moment + 14,
                 qPrintable(QString("'%1' marked at %2 ms, sung at %3 ms")
                                .arg(expected[int(i)]).arg(r.MarkedAtMs[i]).arg(moment)));
    }
}

// Creates the application object before any test runs, which the widgets in the rig need. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestLyricPlayback)
#include "tst_LyricPlayback.moc"
