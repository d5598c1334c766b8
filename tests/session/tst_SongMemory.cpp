// The per-song memory: what it keeps of a song, the file it keeps it in, and how
// it forgets (default values, the oldest beyond its capacity, lines it cannot read).
#include "support/AppTestSupport.h"

#include "session/SongMemory.h"
#include "platform/AtomicFile.h"

#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace apptest;
using namespace vendrel;

namespace {

// Every value away from its default.
SongPractice Practised()
{
    SongPractice P;
    P.TempoPercent = 75;
    P.Transpose = -3;
    P.Mutes[0] = P.Mutes[9] = P.Mutes[15] = true;
    P.LoopFirstBar = 4;
    P.LoopLastBar = 7;
    return P;
}

SongPractice Tempo(int Percent)
{
    SongPractice P;
    P.TempoPercent = Percent;
    return P;
}

} // namespace

class TestSongMemory : public QObject {
    Q_OBJECT

private slots:
    void aSongRoundTripsThroughTheFile();
    void theFileReadsAsText();
    void valuesAreClampedAndDefaultsForgotten_data();
    void valuesAreClampedAndDefaultsForgotten();
    void theMostRecentComeFirstAndTheOldestGo();
    void damagedLinesAndForeignFilesAreSkipped();
    void aFailedSaveLeavesTheOldFile();
    void theFileLivesInTheStateFolder();
    void aSongsLyricEncodingIsKeptApartFromItsValues();
};

void TestSongMemory::aSongRoundTripsThroughTheFile()
{
    TempDir Dir;
    const std::string Path = Dir / "state/vendrel/song-memory.txt";   // folders made on save
    // A path with blanks, a tab, a quote and a Windows-1252 umlaut byte.
    const std::string Song = "/home/anna/My Songs/\t\"Best\" of M\xFCller.kar ";
    {
        SongMemory Memory(Path);
        Memory.Remember(Song, Practised());
        Memory.Remember("/songs/b.mid", Tempo(120));
        Memory.Save();
    }
    SongMemory Memory(Path);
    Memory.Load();
    QCOMPARE(Memory.Count(), size_t(2));
    QVERIFY(Memory.Find(Song) == Practised());
    QVERIFY(Memory.Find("/songs/b.mid") == Tempo(120));
    QVERIFY(!Memory.Find("/songs/B.mid"));   // paths are bytes: no case folding
}

void TestSongMemory::theFileReadsAsText()
{
    SongMemory Memory("unused");
    Memory.Remember("/a.kar", Practised());
    Memory.Remember("/b.mid", Tempo(50));
    QCOMPARE(Memory.Text(), std::string("vendrel song memory 1\n"
                                        "50\t0\t0000\t-1\t-1\t/b.mid\n"
                                        "75\t-3\t8201\t4\t7\t/a.kar\n"));
}

void TestSongMemory::valuesAreClampedAndDefaultsForgotten_data()
{
    QTest::addColumn<int>("tempo");
    QTest::addColumn<int>("transpose");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("text");   // the line kept, without the path

    QTest::newRow("all its own") << 100 << 0 << -1 << -1 << false << "";
    QTest::newRow("a loop without B is no loop") << 100 << 0 << 3 << -1 << false << "";
    QTest::newRow("B before A is no loop") << 90 << 0 << 5 << 2 << true << "90\t0\t0000\t-1\t-1\t";
    QTest::newRow("one bar") << 100 << 0 << 2 << 2 << true << "100\t0\t0000\t2\t2\t";
    QTest::newRow("tempo over 1000") << 5000 << 0 << -1 << -1 << true << "1000\t0\t0000\t-1\t-1\t";
    QTest::newRow("tempo 0") << 0 << 0 << -1 << -1 << true << "1\t0\t0000\t-1\t-1\t";
    QTest::newRow("transposition") << 100 << -300 << -1 << -1 << true << "100\t-127\t0000\t-1\t-1\t";
}

void TestSongMemory::valuesAreClampedAndDefaultsForgotten()
{
    QFETCH(int, tempo);
    QFETCH(int, transpose);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, kept);
    QFETCH(QString, text);

    SongMemory Memory("unused");
    Memory.Remember("/s.mid", Practised());
    SongPractice P;
    P.TempoPercent = tempo;
    P.Transpose = transpose;
    P.LoopFirstBar = first;
    P.LoopLastBar = last;
    Memory.Remember("/s.mid", P);   // replaces what was kept
    QCOMPARE(Memory.Find("/s.mid").has_value(), kept);
    const std::string Header = "vendrel song memory 1\n";
    QCOMPARE(Memory.Text(), Header + (kept ? text.toStdString() + "/s.mid\n" : ""));
}

void TestSongMemory::theMostRecentComeFirstAndTheOldestGo()
{
    SongMemory Memory("unused", 3);
    for (int I = 1; I <= 4; ++I)
        Memory.Remember("/" + std::to_string(I) + ".mid", Tempo(100 + I));
    QCOMPARE(Memory.Count(), size_t(3));
    QVERIFY(!Memory.Find("/1.mid"));
    Memory.Remember("/2.mid", Tempo(90));   // used again: the most recent, and 3 the oldest
    Memory.Remember("/5.mid", Tempo(80));
    QVERIFY(!Memory.Find("/3.mid"));
    QVERIFY(Memory.Find("/2.mid") == Tempo(90));
    QCOMPARE(Memory.Text().substr(0, 37), std::string("vendrel song memory 1\n80\t0\t0000\t-1\t-1"));

    // Paths that cannot be a line are not kept; nor is an empty one.
    Memory.Remember("/a\nb.mid", Tempo(70));
    Memory.Remember("/a\rb.mid", Tempo(70));
    Memory.Remember("", Tempo(70));
    QCOMPARE(Memory.Count(), size_t(3));

    // The default capacity is the last 500 songs.
    SongMemory Big("unused");
    for (int I = 0; I < 600; ++I)
        Big.Remember("/" + std::to_string(I) + ".mid", Tempo(50));
    QCOMPARE(Big.Count(), size_t(500));
    QVERIFY(Big.Find("/599.mid") && Big.Find("/100.mid") && !Big.Find("/99.mid"));
}

void TestSongMemory::damagedLinesAndForeignFilesAreSkipped()
{
    SongMemory Memory("unused");
    Memory.SetText("vendrel song memory 1\r\n"   // line ends of another system
                   "75\t0\t0000\t-1\t-1\t/a.mid\r\n");
    QCOMPARE(Memory.Count(), size_t(1));
    Memory.SetText("[Pfad]\nMidi=/a.mid\n");
    QCOMPARE(Memory.Count(), size_t(0));

    Memory.SetText("vendrel song memory 1\n"
                   "75\t0\t0000\t-1\t-1\t/ok.mid\n"
                   "75\t0\t0000\t-1\t/too-few-fields.mid\n"
                   "fast\t0\t0000\t-1\t-1\t/not-a-number.mid\n"
                   "75\t0\tzz\t-1\t-1\t/bad-mutes.mid\n"
                   "75\t0\t0000\t-1\t-1\t\n"
                   "100\t0\t0000\t-1\t-1\t/all-own.mid\n"
                   "60\t0\t0000\t-1\t-1\t/ok.mid\n"     // a second line for a song: the first counts
                   "\n"
                   "80\t2\tffff\t0\t3\t/last.mid");      // no final line break
    QCOMPARE(Memory.Count(), size_t(2));
    QVERIFY(Memory.Find("/ok.mid") == Tempo(75));
    SongPractice Last;
    Last.TempoPercent = 80;
    Last.Transpose = 2;
    Last.Mutes.fill(true);
    Last.LoopFirstBar = 0;
    Last.LoopLastBar = 3;
    QVERIFY(Memory.Find("/last.mid") == Last);

    // A missing file, or a folder in its place: empty, no error.
    TempDir Dir;
    SongMemory Missing(Dir / "none.txt");
    Missing.Remember("/x.mid", Tempo(70));
    Missing.Load();
    QCOMPARE(Missing.Count(), size_t(0));
    SongMemory Folder(Dir.Path());
    Folder.Load();
    QCOMPARE(Folder.Count(), size_t(0));
}

void TestSongMemory::aFailedSaveLeavesTheOldFile()
{
    TempDir Dir;
    const std::string Path = Dir / "song-memory.txt";
    SongMemory Memory(Path);
    Memory.Remember("/a.mid", Tempo(70));
    Memory.Save();
    const std::string Before = ReadAll(Path);

    // The file size limit lets the new text be only partly written: the save fails
    // with the file's name, and the old file is whole and alone in its folder.
    const int Result = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{60, 60};
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        for (int I = 0; I < 5; ++I)
            Memory.Remember("/songs/" + std::to_string(I) + ".mid", Tempo(60));
        try {
            Memory.Save();
        } catch (const EReplaceFile& E) {
            return E.Message().rfind("Unable to write to " + Path + ": ", 0) == 0 ? 0 : 2;
        }
        return 1;
    });
    QCOMPARE(Result, 0);
    QCOMPARE(ReadAll(Path), Before);
    QCOMPARE(Names(Dir.Path()), std::vector<std::string>{"song-memory.txt"});
}

void TestSongMemory::theFileLivesInTheStateFolder()
{
    {
        ScopedEnv State("XDG_STATE_HOME", std::string("/tmp/state-here"));
        QCOMPARE(SongMemory::DefaultPath(), std::string("/tmp/state-here/vendrel/song-memory.txt"));
    }
    ScopedEnv State("XDG_STATE_HOME", std::nullopt);
    ScopedEnv Home("HOME", std::string("/home/anna"));
    QCOMPARE(SongMemory::DefaultPath(), std::string("/home/anna/.local/state/vendrel/song-memory.txt"));
}

void TestSongMemory::aSongsLyricEncodingIsKeptApartFromItsValues()
{
    TempDir Dir;
    SongMemory Memory(Dir / "memory.txt");
    Memory.RememberLyricEncoding("/a.kar", "windows-1251");
    Memory.RememberLyricEncoding("/b.kar", "shift_jis");
    Memory.RememberLyricEncoding("/a.kar", "koi8-r");      // the latest choice counts
    Memory.RememberLyricEncoding("/c.kar", "utf-8");
    Memory.RememberLyricEncoding("/c.kar", "");            // forgets it
    Memory.RememberLyricEncoding("/d\n.kar", "utf-8");      // cannot be kept
    Memory.RememberLyricEncoding("/e.kar", "bad\tname");
    Memory.Remember("/b.kar", Tempo(80));
    // An encoding alone keeps no practice values: the song is not "kept".
    QVERIFY(!Memory.Find("/a.kar").has_value());
    QCOMPARE(Memory.Count(), size_t(1));
    QCOMPARE(Memory.Text(), std::string("vendrel song memory 1\n"
                                        "80\t0\t0000\t-1\t-1\t/b.kar\n"
                                        "encoding\tkoi8-r\t/a.kar\n"
                                        "encoding\tshift_jis\t/b.kar\n"));
    Memory.Save();
    SongMemory Again(Memory.Path());
    Again.Load();
    QCOMPARE(Again.LyricEncoding("/a.kar"), std::string("koi8-r"));
    QCOMPARE(Again.LyricEncoding("/b.kar"), std::string("shift_jis"));
    QCOMPARE(Again.LyricEncoding("/c.kar"), std::string());
    QVERIFY(Again.Find("/b.kar") == Tempo(80));

    // Damaged encoding lines are skipped; the first line for a song counts; only
    // the most recent EncodingCapacity are kept.
    Again.SetText("vendrel song memory 1\n"
                  "encoding\t\t/no-name.kar\n"
                  "encoding\tutf-8\n"
                  "encoding\tutf-8\t/x.kar\n"
                  "encoding\tkoi8-r\t/x.kar\n");
    QCOMPARE(Again.LyricEncoding("/no-name.kar"), std::string());
    QCOMPARE(Again.LyricEncoding("/x.kar"), std::string("utf-8"));
    for (std::size_t I = 0; I <= SongMemory::EncodingCapacity; ++I)
        Again.RememberLyricEncoding("/song" + std::to_string(I) + ".kar", "utf-8");
    QCOMPARE(Again.LyricEncoding("/x.kar"), std::string());
    QCOMPARE(Again.LyricEncoding("/song0.kar"), std::string());
    QCOMPARE(Again.LyricEncoding("/song1.kar"), std::string("utf-8"));
}

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    TestSongMemory Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_SongMemory.moc"
