// The lyric window following a real karaoke song: the song plays on the recording
// device under a stepped clock while the lyric timer polls the player every 10 ms of
// that clock. Every captured syllable is marked in order, and the marked line stays
// in view. What each corpus song gives is printed for the record.

#include "lyrics/QuorvanShowLyricSoloPlayer.h"

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "lyrics/midiRead.h"
#include "platform/MidiDevices.h"
#include "song/cmpMidiData.h"
#include "support/MessageBoxRecorder.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"
#include "support/SteppedTimer.h"

#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The lyric (mode 1) or text (mode 2) events of a file in file order, as the reader gives them.
std::vector<std::string> MetaTexts(const std::string& path, uint8_t type)
{
    std::vector<std::string> texts;
    testmidi::MessageBoxRecorder box;
    // A file that does not open gives an empty list, which looks the same as a song without such
    // events.
    if (!midiRead::OpenMidiFile(path))
        return texts;
    // The reader's calls take no file argument: they go on from where the last one stopped. So the
    // order is fixed: open, file header, then for each track its header and all its events. Texts
    // of later tracks follow those of earlier ones, whatever their ticks.
    const midiRead::TMidiFileHeader h = midiRead::ReadFileHeader();
    midiRead::TMidiReadEvent e;
    for (unsigned t = 0; t < h.TrackCount; ++t) {
        midiRead::ReadTrackHeader();
        while (!midiRead::EndOfTrack())
            if (midiRead::ReadEvent(e) && e.Status == 0xFF && e.MetaType == type)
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
        Song.FileName = path;
        Song.SetActive(true);
        Outputs.DefaultOutputPort = 0;
        Outputs.SetMidiData(&Song);
        Player.SetTrackOutputs(&Outputs);

        TLyricFormLinks links;
        links.MidiFileName = [this] { return Path; };
        links.ReadCapture = TShowLyricForm::PlayerCapture(&Player);
        links.Settings = &Place;
        Place.Save({0, 0, 220, 536});
        Form = std::make_unique<TShowLyricForm>(nullptr, links);
        Form->SetLyricFont("Arial", 15, 0xFFA000);

        Source = Form->DetectLyricSource();
        Form->show();
        Form->LoadLyrics();
        Form->LineChanges = 0;
        for (int i = 0; i < 3; ++i)
            if (Form->RichEdit1->LineCount() > 0 && Form->RichEdit1->Line(0).isEmpty())
                Form->RichEdit1->DeleteLine(0);
        Form->RichEdit1->ScrollLines(-Form->RichEdit1->LineCount());
        Player.Iterator().SetLyricCapture(true);
        Player.Iterator().SetLyricMode(Source);
        Form->RichEdit1->SetSelStart(0);
    }
    ~PlaybackRig()
    {
        Form.reset();
        Player.Stop();
        Outputs.SetActive(false);
        vendrel::SetMidiDeviceLogHook(std::move(FPreviousLog));
    }

    struct Result {
        int Captured = 0;   // changes of the captured text the window handled
        int Marked = 0;     // syllables marked
        int Unmatched = 0;  // captured syllables not found after the last mark
        bool InOrder = true;
        bool AlwaysVisible = true;
        QString FirstProblem;
    };

    // Plays the song to its end: a timer step every 4 ms of the stepped clock, a
    // lyric tick every 10 ms.
    Result Play()
    {
        Result r;
        Outputs.SetActive(true);
        Form->Timer1->SetEnabled(true);
        Player.SetPlay(true);
        uint32_t clock = 0;
        uint32_t nextLyricTick = 10;
        int lastStart = Form->RichEdit1->SelStart();
        int lastLength = Form->RichEdit1->SelLength();
        std::string lastShown;
        const auto observe = [&] {
            if (Form->ShownLyric == lastShown)
                return;
            lastShown = Form->ShownLyric;
            ++r.Captured;
            const TLyricView& v = *Form->RichEdit1;
            if (v.SelStart() == lastStart && v.SelLength() == lastLength) {
                ++r.Unmatched;
                return;
            }
            ++r.Marked;
            if (v.SelStart() < lastStart + lastLength && r.InOrder) {
                r.InOrder = false;
                r.FirstProblem = QString("out of order at %1").arg(v.SelStart());
            }
            if ((!v.LineVisible(Form->CurrentLine) || !v.SelectionVisibleAcross()) && r.AlwaysVisible) {
                r.AlwaysVisible = false;
                r.FirstProblem = QString("line %1 out of view, syllable '%2'")
                                     .arg(Form->CurrentLine)
                                     .arg(QString::fromStdString(Form->ShownLyric));
            }
            lastStart = v.SelStart();
            lastLength = v.SelLength();
        };
        while (Timer.Running() && clock < 20 * 60 * 1000) {
            Timer.Tick();
            clock += Timer.Delay() ? Timer.Delay() : 4;
            if (clock < nextLyricTick)
                continue;
            nextLyricTick += 10;
            Form->Timer1Timer();
            observe();
        }
        // The lyric timer runs on after the song has stopped by itself.
        Form->Timer1Timer();
        observe();
        Form->Timer1->SetEnabled(false);
        return r;
    }

    std::string Path;
    uint8_t Source = 0;
    // Declared before FDevices, whose initializer copies this pointer; members are initialized in
    // order of declaration.
    std::shared_ptr<vendrel::RecordingDevice> Recorder =
        std::make_shared<vendrel::RecordingDevice>("Recorder", 1 << 20);

private:
    // Setting the hook returns the one before it, which the destructor puts back. Until then
    // device log lines are dropped.
    vendrel::MidiDeviceLogHook FPreviousLog = vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    vendrel::ScopedMidiDevices FDevices{{Recorder}};

public:
    // Members are destroyed in reverse order, so each one here goes before those it points to:
    // Form before Place and Player, Player before Timer and Outputs, Outputs before Song, and all
    // of them before FDevices.
    TMidiData Song;
    TTrackOutputs Outputs;
    vendrel::SteppedTimer Timer;
    TMidiPlayer Player{&Timer};
    TMemoryLyricFormSettings Place;
    std::unique_ptr<TShowLyricForm> Form;
};

// The syllables the player hands on in mode 1: lyric events of at least two bytes,
// each without its first CR and first LF, counted when they differ from the one before.
int DistinctCapturedSyllables(const std::vector<std::string>& lyrics)
{
    int count = 0;
    std::string last;
    for (std::string text : lyrics) {
        if (text.size() < 2)
            continue;
        if (auto cr = text.find('\r'); cr != std::string::npos)
            text.erase(cr, 1);
        if (auto lf = text.find('\n'); lf != std::string::npos)
            text.erase(lf, 1);
        if (text != last)
            ++count;
        last = text;
    }
    return count;
}

} // namespace

class TestLyricPlayback : public QObject {
    Q_OBJECT

private slots:
    void corpusKaraokeSongs_data();
    void corpusKaraokeSongs();
};

void TestLyricPlayback::corpusKaraokeSongs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("everySyllable");   // the song's text holds every syllable in order
    // Syllables the player never hands on: a first syllable at tick 0 is overtaken by
    // the next one within the first timer step, before any lyric tick.
    QTest::addColumn<int>("overtakenAtStart");
    const std::string corpus = VENDREL_CORPUS_DIR;
    QTest::newRow("twinkle, lyric lines ending in LF")
        << QString::fromStdString(corpus + "/mma__twinkle.mid") << true << 1;
    QTest::newRow("twinkle with XF chords")
        << QString::fromStdString(corpus + "/xf__twinkle_xfchords.mid") << true << 0;
    QTest::newRow("city blues, two voices in one lyric track")
        << QString::fromStdString(corpus + "/openmsx__city_blues_redfarn.mid") << false << 0;
    QTest::newRow("hello karaoke")
        << QString::fromStdString(corpus + "/midifile__MIDIOkFormat1-lyrics.mid") << true << 0;
    QTest::newRow("twinkle, text events") << QString::fromStdString(corpus + "/mma__twinkle-kar.kar") << false << 0;
    QTest::newRow("ode to joy, Windows-1252 and chords")
        << QString::fromStdString(
               (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples/ode-to-joy.kar")
                   .string())
        << true << 0;
}

void TestLyricPlayback::corpusKaraokeSongs()
{
    QFETCH(QString, path);
    QFETCH(bool, everySyllable);
    QFETCH(int, overtakenAtStart);
    if (!std::filesystem::exists(path.toStdString()))
        QSKIP("song not present");
    PlaybackRig rig(path.toStdString());
    QVERIFY(rig.Source == 1 || rig.Source == 2);
    const std::vector<std::string> events = MetaTexts(path.toStdString(), rig.Source == 1 ? 0x05 : 0x01);
    const PlaybackRig::Result r = rig.Play();

    qInfo("%s: source %d, %zu %s events (%d distinct syllables the player hands on), %d captured changes, "
          "%d marked, %d not found",
          qPrintable(QFileInfo(path).fileName()), rig.Source, events.size(), rig.Source == 1 ? "lyric" : "text",
          rig.Source == 1 ? DistinctCapturedSyllables(events) : int(events.size()), r.Captured, r.Marked,
          r.Unmatched);
    QVERIFY2(r.InOrder, qPrintable(r.FirstProblem));
    QVERIFY2(r.AlwaysVisible, qPrintable(r.FirstProblem));
    QVERIFY(r.Marked > 0);
    QVERIFY(rig.Recorder->Count(vendrel::RecordingDevice::Kind::Message) > 0);   // the song did play
    if (everySyllable) {
        QCOMPARE(r.Captured, DistinctCapturedSyllables(events) - overtakenAtStart);
        QCOMPARE(r.Unmatched, 0);
    }
}

// The class has Q_OBJECT in a .cpp file, so the moc output is included after it; without that its
// meta-object would be undefined at link time.
QTEST_MAIN(TestLyricPlayback)
#include "tst_LyricPlayback.moc"
