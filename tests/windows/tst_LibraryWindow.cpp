// The song library window: typing filters the list, Enter plays, Insert queues, rows
// drag as files, an empty library says what to do, scans show their progress, a
// watched folder's new song appears by itself, 100,000 rows scroll from pages, and the
// player strip opens it with Ctrl+F8 and hands its songs to the queue.
#include "support/MidiFormRig.h"

#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"
#include "session/SongQueue.h"
#include "windows/LibraryModel.h"
#include "windows/LibraryService.h"
#include "windows/LibraryWindow.h"
#include "windows/QueueWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <fstream>

using namespace apptest;
using namespace vendrel;
using namespace testmidi;
namespace fs = std::filesystem;

namespace {

// Makes the missing folders on the way and replaces a file that is already there, so the same call
// adds a new song, brings a new sub-folder into being, or writes over a song in place.
void Write(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds a one-track MIDI file with 96 ticks to the quarter. The first "@T" text is the title and
// the second the artist, so the title must be written first and an empty artist is left out. One
// note held for all the quarters sets the length: there is no tempo event, so MIDI's default of
// half a second a quarter holds, and 10 quarters last 5 seconds.
Bytes Song(const std::string& title, const std::string& artist, const std::string& word, int quarters)
{
    Track t;
    t.TextEvent(0, "@T" + title);
    if (!artist.empty())
        t.TextEvent(0, "@T" + artist);
    t.Lyric(0, word).NoteOn(0, 0, 60, 90).NoteOff(uint32_t(96 * quarters), 0, 60).End();
    return Smf(0, 96, {t});
}

// A temporary home with 34 files to index: three named songs, 30 fillers in the sub-folder "more"
// and one broken file. The tests' counts rest on these numbers, so a file added here changes them.
// Construct it before asking for TLibraryDatabase::DefaultPath(), so that XDG_DATA_HOME already
// points into the temporary folder.
struct Library {
    Library() : DataHome("XDG_DATA_HOME", Home / "data")
    {
        Write(fs::path(Home.Path()) / "songs" / "a.kar", Song("Bohemian Rhapsody", "Queen", "mama", 10));
        // The accented letter is written as its two UTF-8 bytes, so the title does not depend on
        // the encoding of the source file.
        Write(fs::path(Home.Path()) / "songs" / "b.kar", Song("Caf\xc3\xa9 Noir", "Luc", "nuit", 4));
        Write(fs::path(Home.Path()) / "songs" / "c.kar", Song("Another Day", "Queen", "sun", 6));
        // Filler i lasts 2 + i quarters, so each has its own length, and the last, with 31
        // quarters, is the longest song of all.
        for (int i = 0; i < 30; ++i)
            Write(fs::path(Home.Path()) / "songs" / "more" / ("m" + std::to_string(i) + ".kar"),
                  Song("Filler " + std::to_string(i), "", "la", 2 + i));
        // A MIDI file starts with "MThd"; this wrong fourth letter makes reading fail at the
        // header, which gives the library its one failing song.
        Write(fs::path(Home.Path()) / "songs" / "broken.mid", Text("MThx"));
    }
    std::string Folder() const { return (fs::path(Home.Path()) / "songs").string(); }
    // Must stay declared before DataHome: members are initialised in the order of declaration, and
    // DataHome's value is made from Home.
    TempDir Home;
    ScopedEnv DataHome;
};

// Waits for the service's scan to end; its summary line.
QString WaitForScan(TLibraryService& service)
{
    // The spy records only what is emitted after it is made, so call this straight after starting
    // a scan. After 20 seconds without the signal the result is an empty string.
    QSignalSpy done(&service, &TLibraryService::ScanFinished);
    if (!done.wait(20000))
        return {};
    return done.takeFirst().at(0).toString();
}

} // namespace

// Each test sets up its own temporary home and database, so they share no state and can run alone
// or in another order.
class TestLibraryWindow : public QObject {
    Q_OBJECT

private slots:
    void emptyLibrarySaysHowToAddAFolder();
    void typingFiltersAndEnterPlaysInsertQueues();
    void sortsByColumnsAndDragsFiles();
    void watchedFolderIndexesNewSongs();
    void hundredThousandRowsScrollFromPages();
    void stripOpensItAndQueuesItsSongs();
};

void TestLibraryWindow::emptyLibrarySaysHowToAddAFolder()
{
    Library lib;
    TLibraryService service(TLibraryDatabase::DefaultPath());
    TLibraryForm form(nullptr, service);
    form.show();
    QVERIFY(form.EmptyLabel->isVisible());
    QVERIFY(form.EmptyLabel->text().contains("Add Folder"));
    QVERIFY(form.EmptyLabel->text().contains("--library-add"));
    QCOMPARE(form.FoundLabel->text(), QString("0 songs"));

    // Add Folder: a scan with its progress bar, then the list.
    const auto previous = TLibraryForm::SetAddFolderHook([&](QWidget*, const std::vector<std::string>&) {
        // The folder comes back with a trailing slash, and the summary must still count one folder
        // and 34 songs.
        return lib.Folder() + "/";
    });
    // Made before the click, so that progress reported early in the scan is counted too.
    QSignalSpy progress(&service, &TLibraryService::ScanProgress);
    form.AddFolderClick();
    // This can hold because AddFolderClick returns while the scan is still under way; its end is
    // waited for in WaitForScan.
    QVERIFY(form.Progress->isVisible());
    QVERIFY(form.CancelButton->isVisible());
    const QString line = WaitForScan(service);
    // The hook is static and outlives the form, while its lambda refers to this test's lib, so the
    // former hook goes back in.
    TLibraryForm::SetAddFolderHook(previous);
    // 3 named songs + 30 fillers + 1 broken file = 34: a file that can't be read is still counted
    // as a song and as added, and is reported as failing besides.
    QVERIFY2(line.startsWith("library: 34 songs (1 failing) in 1 folder; 34 added"), qPrintable(line));
    QVERIFY(progress.count() > 0);
    QVERIFY(!form.Progress->isVisible());
    QCOMPARE(form.StatusLabel->text(), line);
    QVERIFY(form.List->isVisible());
    QCOMPARE(form.FoundLabel->text(), QString("34 songs"));

    // Remove Folder: back to empty.
    const auto previousRemove = TLibraryForm::SetRemoveFolderHook(
        [&](QWidget*, const std::vector<std::string>& folders) { return folders.at(0); });
    form.RemoveFolderClick();
    TLibraryForm::SetRemoveFolderHook(previousRemove);
    QVERIFY(form.EmptyLabel->isVisible());
}

void TestLibraryWindow::typingFiltersAndEnterPlaysInsertQueues()
{
    Library lib;
    {
        // Only the folder is registered here, and the block closes this connection before the
        // service opens the database; the songs come from the service's own scan.
        TLibraryDatabase db(TLibraryDatabase::DefaultPath());
        db.AddFolder(lib.Folder());
    }
    TLibraryService service(TLibraryDatabase::DefaultPath());
    service.Scan();
    WaitForScan(service);
    TLibraryForm form(nullptr, service);
    std::vector<std::string> played;
    std::vector<std::vector<std::string>> queued;
    form.OnPlay = [&](const std::string& p) { played.push_back(p); };
    form.OnQueue = [&](const std::vector<std::string>& p) { queued.push_back(p); };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Model()->rowCount(), 34);

    // The beginnings of words are enough, and in any order: "rhap boh" finds "Bohemian Rhapsody".
    // The list follows the typing with a delay, so the row count is polled.
    QTest::keyClicks(form.SearchBox, "rhap boh");
    QTRY_COMPARE(form.Model()->rowCount(), 1);
    QCOMPARE(form.FoundLabel->text(), QString("1 of 34 songs found"));
    QCOMPARE(form.Model()->data(form.Model()->index(0, TLibraryModel::ColumnTitle), Qt::DisplayRole).toString(),
             QString("Bohemian Rhapsody"));
    QTest::keyClick(form.SearchBox, Qt::Key_Return);
    QCOMPARE(played, std::vector<std::string>{lib.Folder() + "/a.kar"});

    // Accents and case; lyric words; Enter right after typing takes the latest text.
    form.SearchBox->clear();
    QTest::keyClicks(form.SearchBox, "CAFE");
    // There is no wait for the row count before this key, so Enter itself has to bring the search
    // up to date; a list left from the search before would play a.kar again.
    QTest::keyClick(form.SearchBox, Qt::Key_Return);
    QCOMPARE(played.back(), lib.Folder() + "/b.kar");
    form.SearchBox->clear();
    QTest::keyClicks(form.SearchBox, "queen");
    QTRY_COMPARE(form.Model()->rowCount(), 2);
    form.List->selectAll();
    QTest::keyClick(form.List, Qt::Key_Insert);
    // Insert hands the whole selection over in one call: one entry in queued, holding both Queen
    // songs.
    QCOMPARE(queued.size(), 1u);
    QCOMPARE(queued[0].size(), 2u);
    form.SearchBox->clear();
    // "nuit" stands only in the lyric of b.kar, not in its title or artist.
    QTest::keyClicks(form.SearchBox, "nuit");
    QTRY_COMPARE(form.Model()->rowCount(), 1);
    form.QueueButton->click();
    QCOMPARE(queued.back(), std::vector<std::string>{lib.Folder() + "/b.kar"});

    // Nothing found: nothing to play.
    form.SearchBox->clear();
    QTest::keyClicks(form.SearchBox, "zzzz");
    QTRY_COMPARE(form.Model()->rowCount(), 0);
    QCOMPARE(form.FoundLabel->text(), QString("0 of 34 songs found"));
    QVERIFY(!form.PlayButton->isEnabled());
    // The count is taken first because played already holds the earlier songs; Enter on an empty
    // list must leave it as it is.
    const std::size_t before = played.size();
    QTest::keyClick(form.SearchBox, Qt::Key_Return);
    QCOMPARE(played.size(), before);

    // The broken song is listed, in grey, its error in the tooltip.
    form.SearchBox->clear();
    QTest::keyClicks(form.SearchBox, "broken");
    QTRY_COMPARE(form.Model()->rowCount(), 1);
    QVERIFY(form.Model()->data(form.Model()->index(0, 0), Qt::ToolTipRole).toString().contains("Invalid MIDI file ID"));
    QVERIFY(form.Model()->data(form.Model()->index(0, 0), Qt::ForegroundRole).isValid());
}

void TestLibraryWindow::sortsByColumnsAndDragsFiles()
{
    Library lib;
    {
        TLibraryDatabase db(TLibraryDatabase::DefaultPath());
        db.AddFolder(lib.Folder());
        // Runs in the test's own thread and returns when done, so the form below finds all the
        // songs without waiting for a signal.
        RunLibraryScan(db);
    }
    TLibraryService service(TLibraryDatabase::DefaultPath());
    TLibraryForm form(nullptr, service);
    TLibraryModel& model = *form.Model();
    form.List->sortByColumn(TLibraryModel::ColumnLength, Qt::DescendingOrder);
    QCOMPARE(model.data(model.index(0, TLibraryModel::ColumnTitle), Qt::DisplayRole).toString(), QString("Filler 29"));
    // Filler 29 has 2 + 29 = 31 quarters of half a second, 15.5 seconds, which is shown rounded
    // up.
    QCOMPARE(model.data(model.index(0, TLibraryModel::ColumnLength), Qt::DisplayRole).toString(), QString("0:16"));
    form.List->sortByColumn(TLibraryModel::ColumnArtist, Qt::DescendingOrder);
    QCOMPARE(model.data(model.index(0, TLibraryModel::ColumnArtist), Qt::DisplayRole).toString(), QString("Queen"));
    form.List->sortByColumn(TLibraryModel::ColumnFolder, Qt::AscendingOrder);
    QCOMPARE(model.data(model.index(0, TLibraryModel::ColumnFolder), Qt::DisplayRole).toString(),
             QString::fromStdString(lib.Folder()));
    // Four files lie directly in the folder and 30 in "more", so in ascending order the
    // sub-folder's rows are 4 to 33.
    QCOMPARE(model.data(model.index(33, TLibraryModel::ColumnFolder), Qt::DisplayRole).toString(),
             QString::fromStdString(lib.Folder() + "/more"));

    // Three cells from two rows, the lower row first: each row must give one URL however many of
    // its cells are dragged, and the URLs must come in row order. The caller owns the returned
    // data, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1, 0), model.index(0, 0), model.index(0, 1)}));
    QCOMPARE(mime->urls().size(), 2);
    QCOMPARE(mime->urls()[0].toLocalFile().toStdString(), model.PathAt(0));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
}

void TestLibraryWindow::watchedFolderIndexesNewSongs()
{
    Library lib;
    {
        TLibraryDatabase db(TLibraryDatabase::DefaultPath());
        db.AddFolder(lib.Folder());
        RunLibraryScan(db);
    }
    TLibraryService service(TLibraryDatabase::DefaultPath());
    service.SetSettleMs(200);
    service.Rewatch();
    // The sub-folder must be in the watch list itself; naming its parent is not enough.
    QVERIFY(service.WatchedFolders().contains(QString::fromStdString(lib.Folder() + "/more")));
    TLibraryForm form(nullptr, service);
    QCOMPARE(form.Model()->Total(), 34);

    // The user's place in the list survives the rescans.
    form.List->sortByColumn(TLibraryModel::ColumnTitle, Qt::AscendingOrder);
    const int onRow = 20;
    form.List->setCurrentIndex(form.Model()->index(onRow, 0));
    const std::string onSong = form.Model()->PathAt(onRow);

    Write(fs::path(lib.Home.Path()) / "songs" / "more" / "New Arrival.kar", Song("Freshly Copied", "", "new", 3));
    QTRY_VERIFY_WITH_TIMEOUT(form.Model()->Total() == 35, 10000);
    // Compared by path and not by row number, since after a rescan the same row could hold another
    // song.
    QCOMPARE(form.Model()->PathAt(form.List->currentIndex().row()), onSong);
    form.SearchBox->setText("freshly");
    // Applies the text at once instead of after the typing delay, so the count can be checked
    // without polling.
    form.ApplySearch();
    QCOMPARE(form.Model()->rowCount(), 1);

    // A song written over in place: read again.
    Write(fs::path(lib.Home.Path()) / "songs" / "more" / "m3.kar", Song("Rewritten In Place", "", "new", 3));
    // The number of songs stays at 35 here, so the count can't show the change. The stored title
    // is polled instead, each time through a fresh connection.
    QTRY_VERIFY_WITH_TIMEOUT(TLibraryDatabase(TLibraryDatabase::DefaultPath())
                                     .SongByPath(lib.Folder() + "/more/m3.kar")
                                     ->Title == "Rewritten In Place",
                             10000);

    // A new sub-folder with a song in it: watched after the scan that found it.
    Write(fs::path(lib.Home.Path()) / "songs" / "later" / "x.kar", Song("Later Song", "", "x", 3));
    QTRY_VERIFY_WITH_TIMEOUT(form.Model()->Total() == 36, 10000);
    // Polled apart from the count, because the new folder joins the watch list only after the
    // scan; the removal below must not come before it is watched.
    QTRY_VERIFY_WITH_TIMEOUT(service.WatchedFolders().contains(QString::fromStdString(lib.Folder() + "/later")), 5000);
    fs::remove(fs::path(lib.Home.Path()) / "songs" / "later" / "x.kar");
    QTRY_VERIFY_WITH_TIMEOUT(form.Model()->Total() == 35, 10000);
}

void TestLibraryWindow::hundredThousandRowsScrollFromPages()
{
    Library lib;
    {
        TLibraryDatabase db(TLibraryDatabase::DefaultPath());
        // This folder need not exist on disk: the rows are put straight into the database and no
        // scan is run.
        db.AddFolder("/big");
        const int64_t folder = db.Folders()[0].Id;
        // One transaction round all the inserts, instead of one for each of the 100,000 songs.
        db.Begin();
        for (int i = 0; i < 100000; ++i) {
            TLibraryEntry e;
            e.Song.FolderId = folder;
            e.Song.Path = "/big/song" + std::to_string(i) + ".kar";
            // Starting at 100000 gives every number six digits, so order by text is also order by
            // number. With plain numbers "Song 10" would come before "Song 2", and the checks of
            // the first and last rows would fail.
            e.Song.Title = "Song " + std::to_string(100000 + i);
            e.Song.LengthMs = i;
            db.PutSong(e);
        }
        db.Commit();
    }
    TLibraryService service(TLibraryDatabase::DefaultPath());
    TLibraryForm form(nullptr, service);
    form.resize(700, 500);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TLibraryModel& model = *form.Model();
    QCOMPARE(model.rowCount(), 100000);
    QCOMPARE(form.FoundLabel->text(), QString("100,000 songs"));
    // Scrolling through reads only the pages shown.
    QScrollBar* bar = form.List->verticalScrollBar();
    for (int step = 0; step <= 20; ++step) {
        // Multiplies before dividing: step / 20 alone would be 0 in integer arithmetic until the
        // last step. The 21 stops run from the top to the very end.
        bar->setValue(bar->maximum() * step / 20);
        // Lets the view repaint at each stop, which is what makes it ask the model for the rows
        // shown there.
        QApplication::processEvents();
    }
    // The cache must stay bounded after the whole list has been passed through, not grow with the
    // number of rows.
    QVERIFY2(model.PagesCached() <= 64, qPrintable(QString::number(model.PagesCached())));
    QCOMPARE(model.data(model.index(99999, 0), Qt::DisplayRole).toString(), QString("Song 199999"));
    QCOMPARE(model.PathAt(0), std::string("/big/song0.kar"));
}

void TestLibraryWindow::stripOpensItAndQueuesItsSongs()
{
    MidiFormRig rig;
    rig.Show();
    Write(fs::path(rig.Home.Path()) / "songs" / "Tune - One.kar", Song("One", "Tune", "la", 4));
    Write(fs::path(rig.Home.Path()) / "songs" / "Tune - Two.kar", Song("Two", "Tune", "li", 4));
    {
        TLibraryDatabase db(TLibraryDatabase::DefaultPath());
        db.AddFolder((fs::path(rig.Home.Path()) / "songs").string());
        // Done before the window is first opened, so its list has both songs from the start.
        RunLibraryScan(db);
    }
    // F8 keeps muting all channels; Ctrl+F8 shows the library.
    QTest::keyClick(rig.Window(), Qt::Key_F8, Qt::ControlModifier);
    QVERIFY(rig.Form->LibraryForm);
    QVERIFY(rig.Form->LibraryForm->isVisible());
    // The reference is used to the end of the test: the second Ctrl+F8 hides the window without
    // destroying it, and the queue window's button shows the same one again.
    TLibraryForm& form = *rig.Form->LibraryForm;
    form.SearchBox->setText("two");
    form.ApplySearch();
    // No row is selected by hand here; the single song found is the one that goes into the
    // player's queue.
    form.QueueClick();
    QCOMPARE(rig.Form->Controller().Queue().Songs().size(), 1u);
    QCOMPARE(rig.Form->Controller().Queue().Songs()[0], (fs::path(rig.Home.Path()) / "songs" / "Tune - Two.kar").string());
    form.SearchBox->setText("one");
    form.ApplySearch();
    form.PlayClick();
    QCOMPARE(rig.Form->Controller().FileName(), (fs::path(rig.Home.Path()) / "songs" / "Tune - One.kar").string());
    QTest::keyClick(rig.Window(), Qt::Key_F8, Qt::ControlModifier);
    QVERIFY(!form.isVisible());

    // The queue window's button shows it too.
    rig.Form->QueueButtonClick();
    QVERIFY(rig.Form->QueueForm->LibraryButton);
    rig.Form->QueueForm->LibraryButton->click();
    QVERIFY(form.isVisible());
}

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLibraryWindow)
#include "tst_LibraryWindow.moc"
