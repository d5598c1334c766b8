// The song queue, the recent files and dropped songs: the lists themselves, and
// the player window that opens the first song and queues the rest.
#include "support/MidiFormRig.h"

#include "windows/FileDrop.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "session/RecentFiles.h"
#include "session/SongQueue.h"
#include "windows/VendrelApplication.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QtTest>
#include <filesystem>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;
using Paths = std::vector<std::string>;

namespace {

// Drops Files (as file URLs) on Target, as a file manager does.
bool Drop(QWidget& Target, const QStringList& Files)
{
    QMimeData Data;
    QList<QUrl> Urls;
    for (const QString& F : Files)
        Urls << QUrl::fromLocalFile(F);
    Data.setUrls(Urls);
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Target, &Enter);
    if (!Enter.isAccepted())
        return false;
    QDropEvent DropHere(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Target, &DropHere);
    return DropHere.isAccepted();
}

QString Q(const std::string& S) { return QString::fromStdString(S); }

} // namespace

class TestSongQueue : public QObject {
    Q_OBJECT

private slots:
    // --- the lists
    void queueKeepsItsOrderAndItsFile();
    void recentFilesKeepTheLastTenNewestFirst();
    void dropsTakeSongsAndFoldersSongs();

    // --- the player window
    void commandLineSongsQueueTheRest();
    void handOverOfSeveralSongsQueuesTheRest();
    void queueAdvancesAtTheSongsEnd();
    void cycleDownRepeatsInsteadOfAdvancing();
    void dropOfTwoFilesOpensTheFirstAndQueuesTheSecond_data();
    void dropOfTwoFilesOpensTheFirstAndQueuesTheSecond();
    void dropOnTheQueueWindowOnlyAdds();
    void pageDownAndPageUpStepThroughTheSongs();
    void queueWindowReordersRemovesAndPlays();
    void queueWindowDragsEnterPlaysAndAddOpensWhereTheLastCameFrom();
    void recentFilesInTheLoadMenu();
    void queueSurvivesARestart();
};

// ---------------------------------------------------------------------------
// The lists

void TestSongQueue::queueKeepsItsOrderAndItsFile()
{
    TempDir Home;
    const std::string File = Home / "state/vendrel/queue";
    SongQueue Queue(File);
    int Changes = 0;
    Queue.OnChange = [&] { ++Changes; };
    Queue.Add({"/b.mid", "", "/bad\nname.mid", "/c.kar"});
    Queue.AddFront({"/a1.mid", "/a2.mid"});
    QCOMPARE(Queue.Songs(), (Paths{"/a1.mid", "/a2.mid", "/b.mid", "/c.kar"}));
    Queue.Move(3, 0);
    QCOMPARE(Queue.Songs(), (Paths{"/c.kar", "/a1.mid", "/a2.mid", "/b.mid"}));
    Queue.Move(0, 3);
    Queue.Move(0, 9);   // past the end: nothing
    QCOMPARE(Queue.TakeFirst(), std::optional<std::string>("/a1.mid"));
    QCOMPARE(Queue.TakeAt(1), std::optional<std::string>("/b.mid"));
    QCOMPARE(Queue.TakeAt(5), std::optional<std::string>());
    QCOMPARE(Queue.Songs(), (Paths{"/a2.mid", "/c.kar"}));
    QCOMPARE(Changes, 6);   // the changes that changed something
    // The file holds it, one path a line; another queue reads it back.
    QCOMPARE(ReadAll(File), std::string("/a2.mid\n/c.kar\n"));
    QCOMPARE(SongQueue(File).Songs(), (Paths{"/a2.mid", "/c.kar"}));
    Queue.Clear();
    QVERIFY(SongQueue(File).Empty());
    // A queue file that cannot be read is an empty queue; a memory-only queue writes nothing.
    QVERIFY(SongQueue(Home / "missing").Empty());
    SongQueue Memory("");
    Memory.Add({"/x.mid"});
    QCOMPARE(Memory.Songs(), Paths{"/x.mid"});
}

void TestSongQueue::recentFilesKeepTheLastTenNewestFirst()
{
    TempDir Home;
    const std::string File = Home / "recent";
    RecentFiles Recent(File);
    for (int I = 0; I < 12; ++I)
        Recent.Add("/song" + std::to_string(I) + ".mid");
    Recent.Add("/song5.mid");   // opened again: first, and only once
    Recent.Add("");
    QCOMPARE(Recent.Songs().size(), RecentFiles::Capacity);
    QCOMPARE(Recent.Songs().front(), std::string("/song5.mid"));
    QCOMPARE(Recent.Songs()[1], std::string("/song11.mid"));
    QCOMPARE(Recent.Songs().back(), std::string("/song2.mid"));   // 0 and 1 dropped
    QCOMPARE(std::count(Recent.Songs().begin(), Recent.Songs().end(), "/song5.mid"), 1);
    QCOMPARE(RecentFiles(File).Songs(), Recent.Songs());

    // With the desktop's list, each song joins it by its URI and type.
    const std::string Desktop = Home / "data/recently-used.xbel";
    RecentFiles Both(Home / "recent2", Desktop);
    Both.Add("/songs/a b.kar");
    Both.Add("/songs/C.RMI");
    const std::string Xbel = ReadAll(Desktop);
    QVERIFY2(Xbel.find("href=\"file:///songs/a%20b.kar\"") != std::string::npos, Xbel.c_str());
    QVERIFY2(Xbel.find("mime:mime-type type=\"audio/x-rmid\"") != std::string::npos, Xbel.c_str());
    QCOMPARE(ReadAll(Home / "recent2"), std::string("/songs/C.RMI\n/songs/a b.kar\n"));
}

void TestSongQueue::dropsTakeSongsAndFoldersSongs()
{
    TempDir Home;
    std::filesystem::create_directories(Home / "album");
    for (const char* Name : {"b.KAR", "a.mid", "notes.txt", "c.Midi", "d.rmi"})
        WriteAll(Home / ("album/" + std::string(Name)), "x");
    WriteAll(Home / "single.kar", "x");
    WriteAll(Home / "cover.png", "x");
    const Paths Songs = FileDrop::SongsOf({QUrl::fromLocalFile(Q(Home / "single.kar")),
                                            QUrl::fromLocalFile(Q(Home / "cover.png")),
                                            QUrl::fromLocalFile(Q(Home / "album")),
                                            QUrl(QStringLiteral("https://example.org/song.mid"))});
    QCOMPARE(Songs, (Paths{Home / "single.kar", Home / "album/a.mid", Home / "album/b.KAR",
                           Home / "album/c.Midi", Home / "album/d.rmi"}));
    QVERIFY(FileDrop::IsSongName("/x/Y.RIFF"));
    QVERIFY(!FileDrop::IsSongName("/x/mid"));
}

// ---------------------------------------------------------------------------
// The player window

void TestSongQueue::commandLineSongsQueueTheRest()
{
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    TempFile C("c.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Form->SetParams({A.Name(), B.Name(), C.Name()});
    Rig.Show();
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), C.Name()}));
}

void TestSongQueue::handOverOfSeveralSongsQueuesTheRest()
{
    TempFile Playing("playing.mid", ShortSong(4));
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    TempFile C("c.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Playing.Name());
    Rig.Form->Controller().Queue().Add({C.Name()});
    Rig.Form->ReceiveHandOver(Paths{A.Name(), B.Name()});
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    // Behind the song handed over, before what was queued already.
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), C.Name()}));

    // A first song that cannot be opened says so and gives way to the next.
    Rig.Form->Controller().Queue().Clear();
    const std::string Missing = A.Folder().string() + "/gone.mid";
    Rig.Messages.clear();
    Rig.Form->ReceiveHandOver(Paths{Missing, B.Name(), C.Name()});
    QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), Paths{C.Name()});
    QCOMPARE(Rig.Messages.size(), std::size_t(1));
    QVERIFY(Rig.Messages.front().find(Missing) != std::string::npos);

    // Another hand-over while that error box is open opens after the songs before
    // it, so the song asked for last is the one that stays.
    Rig.Form->Controller().Queue().Clear();
    const auto Before = vendrel::SetShowMessageHook([&](const std::string&) {
        Rig.Form->ReceiveHandOver(Paths{Playing.Name()});
    });
    Rig.Form->ReceiveHandOver(Paths{Missing, A.Name()});
    vendrel::SetShowMessageHook(Before);
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    QTRY_COMPARE(Rig.Form->Controller().FileName(), Playing.Name());
    QVERIFY(Rig.Form->Controller().Queue().Empty());
}

void TestSongQueue::queueAdvancesAtTheSongsEnd()
{
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(A.Name());
    Rig.Form->Controller().Queue().Add({B.Name()});
    Rig.Form->PlayButtonClick();
    Rig.PlayToEnd();
    QVERIFY(Rig.Form->Controller().Player().EndOfSong());

    Rig.Recorder->Clear();
    Rig.Form->PositionTimerTick();
    QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
    QCOMPARE(Rig.Form->TitleLabel->text(), QStringLiteral("b.mid"));
    QCOMPARE(Rig.Form->BarCountLabel->text(), QStringLiteral("2"));
    QVERIFY(Rig.Form->Controller().Running());   // it plays, auto-start or not
    QVERIFY(Rig.Form->Controller().Queue().Empty());
    Rig.PlayMs(100);
    QCOMPARE(NoteOns(Rig.Recorder->Messages()).front(), std::make_pair(0x90, 60));

    // At its end, with nothing queued, it stays at its end as before.
    Rig.PlayToEnd();
    Rig.Form->PositionTimerTick();
    QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
    QVERIFY(!Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PlayButton->Down());
}

void TestSongQueue::cycleDownRepeatsInsteadOfAdvancing()
{
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(A.Name());
    Rig.Form->Controller().Queue().Add({B.Name()});
    Rig.Form->CycleButton->SetDown(true);
    Rig.Form->PlayButtonClick();
    Rig.PlayToEnd();
    Rig.Form->PositionTimerTick();
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), Paths{B.Name()});
}

void TestSongQueue::dropOfTwoFilesOpensTheFirstAndQueuesTheSecond_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("player window") << "main";
    QTest::newRow("mute window") << "mute";
    QTest::newRow("lyric window") << "lyric";
    QTest::newRow("stage") << "stage";
}

void TestSongQueue::dropOfTwoFilesOpensTheFirstAndQueuesTheSecond()
{
    QFETCH(QString, window);
    TempFile A("a.kar", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    TempFile Old("old.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Old.Name());
    QWidget* Target = Rig.Form.get();
    if (window == "mute") {
        Rig.Form->MuteButtonClick();
        Target = Rig.Form->TrackEditSolo;
    } else if (window == "lyric") {
        Target = Rig.Form->ShowLyricForm;
    } else if (window == "stage") {
        Rig.Form->LyricStageToggle();
        Target = Rig.Form->LyricStageForm;
    }
    QVERIFY(Target);
    QApplication::processEvents();   // the windows are polished
    QVERIFY(Drop(*Target, {Q(A.Name()), Q(B.Name())}));
    // The drop is answered before the songs open: the file manager never waits for
    // an open (or its error box), and the lyric window may go with the old song.
    QCOMPARE(Rig.Form->Controller().FileName(), Old.Name());
    QTRY_COMPARE(Rig.Form->Controller().FileName(), A.Name());
    QVERIFY(Rig.Form->Controller().Song().Active());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), Paths{B.Name()});
    // Something that is no song is refused.
    WriteAll(A.Folder().string() + "/notes.txt", "la la");
    QVERIFY(!Drop(*Rig.Form, {Q(A.Folder().string() + "/notes.txt")}));
}

void TestSongQueue::dropOnTheQueueWindowOnlyAdds()
{
    TempFile Playing("playing.mid", ShortSong(4));
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Playing.Name());
    QTest::keyClick(Rig.Window(), Qt::Key_F12);
    QVERIFY(Rig.Form->QueueForm && Rig.Form->QueueForm->isVisible());
    QVERIFY(Drop(*Rig.Form->QueueForm, {Q(A.Name()), Q(B.Name())}));
    QTRY_COMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{A.Name(), B.Name()}));
    QCOMPARE(Rig.Form->Controller().FileName(), Playing.Name());
    QCOMPARE(Rig.Form->QueueForm->QueueList->count(), 2);
    QCOMPARE(Rig.Form->QueueForm->QueueList->item(1)->text(), QStringLiteral("b.mid"));
    QTest::keyClick(Rig.Window(), Qt::Key_F12);
    QVERIFY(!Rig.Form->QueueForm->isVisible());
}

void TestSongQueue::pageDownAndPageUpStepThroughTheSongs()
{
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    TempFile C("c.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Form->Controller().OpenSongs({A.Name(), B.Name(), C.Name()});
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(300);
    const int Tempo = Rig.Form->TempoBox->Value();

    QTest::keyClick(Rig.Window(), Qt::Key_PageDown);
    QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
    QVERIFY(Rig.Form->Controller().Running());   // it was playing: the next one plays
    QCOMPARE(Rig.Form->TempoBox->Value(), Tempo);   // the key went to no spin
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), Paths{C.Name()});

    QTest::keyClick(Rig.Window(), Qt::Key_PageUp);
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), C.Name()}));
    QVERIFY(Rig.Form->Controller().Running());

    // Before the first song there is none: Page Up goes back to its start.
    Rig.PlayMs(300);
    QTest::keyClick(Rig.Window(), Qt::Key_PageUp);
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    QVERIFY(Rig.Form->Controller().Player().Position() < 96);

    // Stopped, Page Down opens the next one ready, without playing it.
    Rig.Form->HaltButtonClick();
    QTest::keyClick(Rig.Window(), Qt::Key_PageDown);
    QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
    QVERIFY(!Rig.Form->Controller().Running());
    QTest::keyClick(Rig.Window(), Qt::Key_PageDown);
    QTest::keyClick(Rig.Window(), Qt::Key_PageDown);   // empty queue: nothing
    QCOMPARE(Rig.Form->Controller().FileName(), C.Name());

    // A queued song gone from the disk: Page Down says so, and the song open stays
    // the current one (Page Up does not step back onto it).
    TempFile Gone("gone.mid", ShortSong(4));
    Rig.Form->Controller().Queue().Add({Gone.Name()});
    std::filesystem::remove(Gone.Name());
    Rig.Messages.clear();
    QTest::keyClick(Rig.Window(), Qt::Key_PageDown);
    QCOMPARE(Rig.Form->Controller().FileName(), C.Name());
    QCOMPARE(Rig.Messages.size(), std::size_t(1));
    // The song before gone too: Page Up says so and changes nothing else.
    std::filesystem::remove(B.Name());
    QTest::keyClick(Rig.Window(), Qt::Key_PageUp);
    QCOMPARE(Rig.Form->Controller().FileName(), C.Name());
    QVERIFY(Rig.Form->Controller().Queue().Empty());
    QCOMPARE(Rig.Messages.size(), std::size_t(2));
    // The one before that is still there.
    QTest::keyClick(Rig.Window(), Qt::Key_PageUp);
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), Paths{C.Name()});
}

void TestSongQueue::queueWindowReordersRemovesAndPlays()
{
    TempFile Playing("playing.mid", ShortSong(4));
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    TempFile C("c.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Playing.Name());
    Rig.Form->Controller().Queue().Add({A.Name(), B.Name(), C.Name()});
    Rig.Form->QueueButtonClick();
    TQueueForm& Window = *Rig.Form->QueueForm;
    QCOMPARE(Window.windowTitle(), QStringLiteral("Song Queue"));

    Window.QueueList->setCurrentRow(2);
    Window.UpClick();
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{A.Name(), C.Name(), B.Name()}));
    QCOMPARE(Window.QueueList->currentRow(), 1);
    Window.DownClick();
    Window.DownClick();   // already last: stays
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{A.Name(), B.Name(), C.Name()}));
    Window.QueueList->setCurrentRow(0);
    Window.RemoveClick();
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), C.Name()}));
    // Del in the list does the same.
    Rig.Form->Controller().Queue().AddFront({A.Name()});
    Window.QueueList->setCurrentRow(0);
    QTest::keyClick(Window.QueueList, Qt::Key_Delete);
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), C.Name()}));

    // A double-click plays that song now; it leaves the queue.
    Window.QueueList->setCurrentRow(1);
    emit Window.QueueList->itemDoubleClicked(Window.QueueList->item(1));
    QCOMPARE(Rig.Form->Controller().FileName(), C.Name());
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), Paths{B.Name()});

    // Add takes what the file chooser gives; Clear empties the queue.
    const auto Previous = TQueueForm::SetAddHook([&](QWidget*) { return Paths{A.Name()}; });
    Window.AddClick();
    TQueueForm::SetAddHook(Previous);
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), A.Name()}));
    Window.ClearClick();
    QVERIFY(Rig.Form->Controller().Queue().Empty());
    QCOMPARE(Window.QueueList->count(), 0);
    // The recent files are listed too, newest first.
    QCOMPARE(Window.RecentList->item(0)->text(), QStringLiteral("c.mid"));

    // F12 (or Esc) in the window itself hides it, as F12 in the player does.
    QVERIFY(Window.isVisible());
    QTest::keyClick(Window.QueueList, Qt::Key_F12);
    QVERIFY(!Window.isVisible());
    Rig.Form->QueueButtonClick();
    QTest::keyClick(Window.RecentList, Qt::Key_Escape);
    QVERIFY(!Window.isVisible());
}

void TestSongQueue::queueWindowDragsEnterPlaysAndAddOpensWhereTheLastCameFrom()
{
    TempFile Playing("playing.mid", ShortSong(4));
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    TempFile C("c.mid", ShortSong(8));
    TempFile D("d.mid", ShortSong(4));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Playing.Name());
    Rig.Form->Controller().Queue().Add({A.Name(), B.Name(), C.Name()});
    Rig.Form->QueueButtonClick();
    TQueueForm& Window = *Rig.Form->QueueForm;
    QListWidget& List = *Window.QueueList;

    // A drag inside the list moves the song (the list moves its row as a drop
    // does, then the queue follows), down and up again.
    QCOMPARE(List.dragDropMode(), QAbstractItemView::InternalMove);
    QVERIFY(List.model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));   // a to the end
    QTRY_COMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{B.Name(), C.Name(), A.Name()}));
    QCOMPARE(List.currentRow(), 2);
    QVERIFY(List.model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));   // c to the front
    QTRY_COMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{C.Name(), B.Name(), A.Name()}));
    QCOMPARE(List.item(0)->text(), QStringLiteral("c.mid"));

    // Add... opens where the queue's last song is, then where the song added last came from.
    QCOMPARE(Window.AddFolder(), A.Folder().string());
    const auto Previous = TQueueForm::SetAddHook([&](QWidget*) { return Paths{D.Name()}; });
    Window.AddClick();
    TQueueForm::SetAddHook(Previous);
    QCOMPARE(Window.AddFolder(), D.Folder().string());
    Rig.Form->Controller().Queue().AddFront({Playing.Name()});   // a hand-over, not an add here
    QCOMPARE(Window.AddFolder(), D.Folder().string());

    // Enter in the list plays the selected song now, as a double-click does.
    List.setCurrentRow(2);   // b
    List.setFocus();
    QTest::keyClick(&List, Qt::Key_Return);
    QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{Playing.Name(), C.Name(), A.Name(), D.Name()}));
    Rig.Form->HaltPlayer();
}

void TestSongQueue::recentFilesInTheLoadMenu()
{
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    MidiFormRig Rig;
    Rig.Show();
    {
        std::unique_ptr<QMenu> Empty(Rig.Form->MakeLoadMenu());
        QCOMPARE(Empty->actions().front()->text(), QStringLiteral("No recent files"));
        QVERIFY(!Empty->actions().front()->isEnabled());
    }
    Rig.Form->Controller().OpenSongs({A.Name()});
    Rig.Form->Controller().OpenSongs({B.Name()});
    QCOMPARE(Rig.Form->Controller().Recent().Songs(), (Paths{B.Name(), A.Name()}));
    std::unique_ptr<QMenu> Menu(Rig.Form->MakeLoadMenu());
    const QList<QAction*> Actions = Menu->actions();
    QCOMPARE(Actions[0]->text(), QStringLiteral("b.mid"));
    QCOMPARE(Actions[1]->text(), QStringLiteral("a.mid"));
    QCOMPARE(Actions[1]->toolTip(), Q(A.Name()));
    QVERIFY(Actions.back()->text().startsWith(QStringLiteral("Song queue")));
    Actions[1]->trigger();
    QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
    Actions.back()->trigger();
    QVERIFY(Rig.Form->QueueForm && Rig.Form->QueueForm->isVisible());
    // A damaged file is not remembered.
    WriteAll(A.Folder().string() + "/bad.mid", "MThd broken");
    Rig.Form->Controller().OpenSongs({A.Folder().string() + "/bad.mid"});
    QCOMPARE(Rig.Form->Controller().Recent().Songs().front(), A.Name());
}

void TestSongQueue::queueSurvivesARestart()
{
    TempFile A("a.mid", ShortSong(4));
    TempFile B("b.mid", ShortSong(6));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Form->Controller().Queue().Add({A.Name(), B.Name()});
    Rig.Form->Controller().OpenSongs({B.Name()});
    Rig.Restart();
    QCOMPARE(Rig.Form->Controller().Queue().Songs(), (Paths{A.Name(), B.Name()}));
    QCOMPARE(Rig.Form->Controller().Recent().Songs(), Paths{B.Name()});
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestSongQueue Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_SongQueue.moc"
