// The player window's desktop conveniences, wired here: the song queue and its
// window, the recent files, songs dropped on the windows, next and previous song.
// The queue, the list of recent files and the drop handling live in files of
// their own (SongQueue, RecentFiles, FileDrop, QueueWindow).
#include "app/QuorvanSoloMidiPlayer.h"

#include "app/FileDrop.h"
#include "app/InstanceManager.h"
#include "app/QueueWindow.h"
#include "app/QuorvanTrackEditSoloPlayer.h"
#include "app/RecentFiles.h"
#include "app/SongQueue.h"
#include "app/WindowSupport.h"
#include "lyrics/QuorvanShowLyricSoloPlayer.h"
#include "widgets/LbSpeedButton.h"

#include <QChildEvent>
#include <QMenu>

using namespace vendrel;

// Must run before Queue(), Recent() or any method that takes songs from the queue, since they
// dereference the objects made here.
void TMidiForm::SetUpDesktop()
{
    FQueue = std::make_unique<SongQueue>(SongQueue::DefaultPath());
    FRecent = std::make_unique<RecentFiles>(RecentFiles::DefaultPath());
    FileDrop::Install(this, [this](std::vector<std::string> Songs) { OpenSongs(std::move(Songs)); });
    OpenButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OpenButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The menu is a child of the window, so without this owner each right-click would leave
        // one more alive until the window closes; exec returns once the menu is closed.
        std::unique_ptr<QMenu> Menu(MakeLoadMenu());
        Menu->exec(OpenButton->mapToGlobal(At));
    });
}

void TMidiForm::childEvent(QChildEvent* Event)
{
    QWidget::childEvent(Event);
    // The mute window and every lyric window (one per song) take dropped songs too.
    if (Event->type() != QEvent::ChildPolished)
        return;
    // Polished rather than added: when a child is added its constructor may still be running, and
    // the casts below would not yet see its final class.
    QObject* Child = Event->child();
    if (!qobject_cast<TTrackEditSolo*>(Child) && !qobject_cast<TShowLyricForm*>(Child))
        return;
    // The mark stays on the child, so a repeated polish event does not install a second handler
    // that would open each drop twice.
    if (Child->property("vendrelTakesDrops").toBool())
        return;
    Child->setProperty("vendrelTakesDrops", true);
    FileDrop::Install(static_cast<QWidget*>(Child), [this](std::vector<std::string> Songs) { OpenSongs(std::move(Songs)); });
}

SongQueue& TMidiForm::Queue()
{
    return *FQueue;
}

RecentFiles& TMidiForm::Recent()
{
    return *FRecent;
}

void TMidiForm::OpenSongs(std::vector<std::string> Files)
{
    for (std::string& F : Files)
        F = TInstanceManager::AbsolutePath(F);
    std::erase_if(Files, [](const std::string& F) { return F.empty(); });
    if (Files.empty())
        return;
    // With a, b and c given, b and c go to the front of the queue and a is opened.
    FQueue->AddFront(std::vector<std::string>(Files.begin() + 1, Files.end()));
    OpenSong(Files.front());
}

void TMidiForm::OpenNext(const std::string& Path, bool Play)
{
    // Noted before OpenSong, which can change FMidiFileName; PreviousSong takes its songs from
    // this list.
    if (!FMidiFileName.empty() && MidiData1.Active())
        FHistory.push_back(FMidiFileName);
    if (OpenSong(Path) && Play && !FPlayerRunning)
        PlayButtonClick();
}

bool TMidiForm::NextSong()
{
    auto Next = FQueue->TakeFirst();
    if (!Next)
        return false;
    // The button is read before the new song opens, so playing carries on only if it was down. The
    // result says that a song was taken, not that it opened.
    OpenNext(*Next, PlayButton->Down());
    return true;
}

void TMidiForm::PreviousSong()
{
    if (FHistory.empty()) {
        // Nothing played before this one: back to its start.
        const bool Play = PlayButton->Down();
        BackButtonClick();
        if (Play)
            PlayButtonClick();
        return;
    }
    // With A and B in the history and C open, C goes to the front of the queue, B opens and A
    // remains. OpenNext is not used here: it would put C into the history, and the next call would
    // return to C instead of going on to A.
    const std::string Previous = FHistory.back();
    FHistory.pop_back();
    const bool Play = PlayButton->Down();
    if (MidiData1.Active() && !FMidiFileName.empty())
        FQueue->AddFront({FMidiFileName});
    if (OpenSong(Previous) && Play && !FPlayerRunning)
        PlayButtonClick();
}

void TMidiForm::PlayQueued(std::size_t Index)
{
    if (auto Song = FQueue->TakeAt(Index))
        OpenNext(*Song, true);
}

// False means the queue was empty from the start; true also covers the case where songs were taken
// and none opened. Each is removed before it is tried, so a failing one is not tried again.
bool TMidiForm::AdvanceQueueAtSongEnd()
{
    if (FQueue->Empty())
        return false;
    // One song after the other: each that fails to open says so and gives way to the next.
    while (auto Next = FQueue->TakeFirst()) {
        if (!FMidiFileName.empty() && MidiData1.Active())
            FHistory.push_back(FMidiFileName);
        if (OpenSong(*Next)) {
            if (!FPlayerRunning)
                PlayButtonClick();
            return true;
        }
    }
    return true;
}

void TMidiForm::QueueButtonClick()
{
    if (!QueueForm) {
        QueueForm = new TQueueForm(this, *FQueue, *FRecent);
        QueueForm->OnPlayQueued = [this](std::size_t Index) { PlayQueued(Index); };
        QueueForm->OnOpenRecent = [this](const std::string& Path) { OpenNext(Path, true); };
        const QRect Frame = frameGeometry();
        QueueForm->move(Frame.right() - QueueForm->width(), Frame.bottom() + 1);
    }
    // A new window is still hidden, so the first click shows it and later clicks toggle it. It is
    // placed only when made, so later clicks leave it where it stands.
    QueueForm->setVisible(!QueueForm->isVisible());
    if (QueueForm->isVisible())
        QueueForm->raise();
}

QMenu* TMidiForm::MakeLoadMenu()
{
    auto* Menu = new QMenu(this);
    Menu->setObjectName(QStringLiteral("LoadMenu"));
    Menu->setToolTipsVisible(true);
    if (FRecent->Songs().empty()) {
        Menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
    } else {
        for (const std::string& Path : FRecent->Songs()) {
            QAction* Action = Menu->addAction(PathText(FileNameOnly(Path)));
            Action->setToolTip(PathText(Path));
            // The handler keeps its own copy, so it does not depend on the list staying unchanged
            // until the click.
            const std::string Chosen = Path;
            connect(Action, &QAction::triggered, this, [this, Chosen] { OpenSongs({Chosen}); });
        }
    }
    Menu->addSeparator();
    // The text after the tab is only displayed in the shortcut column; it binds no key.
    connect(Menu->addAction(QStringLiteral("Song queue\tF12")), &QAction::triggered, this,
            [this] { QueueButtonClick(); });
    return Menu;
}
