// The player window's desktop conveniences, wired here: the song queue and its
// window, the recent files, songs dropped on the windows, next and previous song,
// and MPRIS. Each lives in a file of its own (SongQueue, RecentFiles, FileDrop,
// QueueWindow, MprisService).
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/FileDrop.h"
#include "windows/InstanceManager.h"
#include "windows/MprisService.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "session/RecentFiles.h"
#include "platform/DesktopRecent.h"
#include "widgets/ScreenPlacement.h"
#include "session/SongQueue.h"
#include "windows/WindowSupport.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"

#include <QChildEvent>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cmath>

using namespace vendrel;

void TMidiForm::SetUpDesktop()
{
    FQueue = std::make_unique<SongQueue>(SongQueue::DefaultPath());
    FRecent = std::make_unique<RecentFiles>(RecentFiles::DefaultPath(), DesktopRecentPath());
    FileDrop::Install(this, [this](std::vector<std::string> Songs) { OpenSongs(std::move(Songs)); });
    OpenButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OpenButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        std::unique_ptr<QMenu> Menu(MakeLoadMenu());
        Menu->exec(OpenButton->mapToGlobal(At));
    });
}

void TMidiForm::childEvent(QChildEvent* Event)
{
    QWidget::childEvent(Event);
    // The mute window, every lyric window (one per song) and the stage take dropped
    // songs too, and are kept on a screen as this window is; the queue window is
    // kept on one.
    if (Event->type() != QEvent::ChildPolished)
        return;
    QObject* Child = Event->child();
    const bool TakesDrops = qobject_cast<TTrackEditSolo*>(Child) || qobject_cast<TShowLyricForm*>(Child) ||
                            qobject_cast<TLyricStageForm*>(Child);
    if (!TakesDrops && !qobject_cast<TQueueForm*>(Child))
        return;
    if (Child->property("vendrelWatched").toBool())
        return;
    Child->setProperty("vendrelWatched", true);
    KeepOnScreenWhenShown(static_cast<QWidget*>(Child));
    if (TakesDrops)
        FileDrop::Install(static_cast<QWidget*>(Child),
                          [this](std::vector<std::string> Songs) { OpenSongs(std::move(Songs)); });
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
    // The first that opens is the song; one that cannot gives way to the next (its
    // error said), and those after the one that opened wait in the queue. A
    // hand-over that comes while an error box is open waits until these are done,
    // so the song asked for last is the one that stays open.
    const BusyScope Busy(*this);
    for (std::size_t I = 0; I < Files.size(); ++I)
        if (OpenSong(Files[I])) {
            FQueue->AddFront(std::vector<std::string>(Files.begin() + std::ptrdiff_t(I) + 1, Files.end()));
            return;
        }
}

void TMidiForm::OpenNext(const std::string& Path, bool Play)
{
    // The song open now goes to the history only when another one takes its place.
    const std::string Current = MidiData1.Active() ? FMidiFileName : std::string();
    if (!OpenSong(Path))
        return;
    if (!Current.empty())
        FHistory.push_back(Current);
    if (Play && !FPlayerRunning)
        PlayButtonClick();
}

bool TMidiForm::NextSong()
{
    auto Next = FQueue->TakeFirst();
    if (!Next)
        return false;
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
    const std::string Previous = FHistory.back();
    FHistory.pop_back();
    const bool Play = PlayButton->Down();
    // The song open now waits at the queue's front, unless the one before could
    // not be opened and it stays open.
    const std::string Current = MidiData1.Active() ? FMidiFileName : std::string();
    if (!OpenSong(Previous))
        return;
    if (!Current.empty())
        FQueue->AddFront({Current});
    if (Play && !FPlayerRunning)
        PlayButtonClick();
}

void TMidiForm::PlayQueued(std::size_t Index)
{
    if (auto Song = FQueue->TakeAt(Index))
        OpenNext(*Song, true);
}

bool TMidiForm::AdvanceQueueAtSongEnd()
{
    if (FQueue->Empty())
        return false;
    // One song after the other: each that fails to open says so and gives way to the next.
    while (auto Next = FQueue->TakeFirst()) {
        const std::string Current = MidiData1.Active() ? FMidiFileName : std::string();
        if (OpenSong(*Next)) {
            if (!Current.empty())
                FHistory.push_back(Current);
            if (!FPlayerRunning)
                PlayButtonClick();
            return true;
        }
    }
    return true;
}

void TMidiForm::QueueButtonClick()
{
    bool First = false;
    if (!QueueForm) {
        QueueForm = new TQueueForm(this, *FQueue, *FRecent);
        QueueForm->OnPlayQueued = [this](std::size_t Index) { PlayQueued(Index); };
        QueueForm->OnOpenRecent = [this](const std::string& Path) { OpenNext(Path, true); };
        QueueForm->OnShowLibrary = [this] { LibraryButtonClick(); };
        const QRect Frame = frameGeometry();
        QueueForm->move(BelowOrAboveOnScreen(Frame, FrameSize(QueueForm), Frame.right() - QueueForm->width()));
        First = true;
    }
    QueueForm->setVisible(!QueueForm->isVisible());
    if (First)
        SettleFrameBelowOrAbove(QueueForm, this);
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
            const std::string Chosen = Path;
            connect(Action, &QAction::triggered, this, [this, Chosen] { OpenSongs({Chosen}); });
        }
    }
    Menu->addSeparator();
    connect(Menu->addAction(QStringLiteral("Song queue\tF12")), &QAction::triggered, this,
            [this] { QueueButtonClick(); });
    return Menu;
}

// ---------------------------------------------------------------------------
// MPRIS: media keys, desktop panels and playerctl

bool TMidiForm::StartMpris()
{
    MprisLinks L;
    L.Status = [this] {
        if (FPlayerRunning)
            return QStringLiteral("Playing");
        return PauseButton->Down() ? QStringLiteral("Paused") : QStringLiteral("Stopped");
    };
    L.HasSong = [this] { return MidiData1.Active(); };
    L.Title = [this] { return TitleLabel->toolTip().isEmpty() ? TitleLabel->text() : TitleLabel->toolTip(); };
    L.Path = [this] { return MidiData1.Active() ? FMidiFileName : std::string(); };
    L.LengthUs = [this] { return int64_t(FSongLengthMs) * 1000; };
    L.PositionUs = [this] { return int64_t(MidiPlayer1.Time()) * 1000; };
    L.CanGoNext = [this] { return !FQueue->Empty(); };
    L.CanGoPrevious = [this] { return MidiData1.Active(); };
    L.Volume = [this] { return VolumeBox->Value() / double(VolumeBox->MaxValue()); };
    L.SetVolume = [this](double Value) { VolumeBox->SetValue(int(std::lround(Value * VolumeBox->MaxValue()))); };
    // The bus's requests wait while a song is being opened, as hand-overs do.
    auto Idle = [this](std::function<void()> Action) {
        return [this, Action = std::move(Action)] {
            if (FBusy == 0)
                Action();
        };
    };
    L.Play = Idle([this] { MprisPlay(); });
    L.Pause = Idle([this] { MprisPause(); });
    L.PlayPause = Idle([this] { FPlayerRunning ? MprisPause() : MprisPlay(); });
    L.Stop = Idle([this] { HaltButtonClick(); });
    L.Next = Idle([this] { NextSong(); });
    L.Previous = Idle([this] { PreviousSong(); });
    L.Raise = [this] { BringToFront(); };
    L.Quit = Idle([this] { QuitButtonClick(); });
    L.SetPositionUs = [this](int64_t Us) {
        if (FBusy == 0 && MidiData1.Active())
            SeekToMs(int32_t(std::min<int64_t>(Us / 1000, FSongLengthMs)));
    };
    L.OpenFile = [this](const std::string& Path) {
        if (FBusy == 0)
            OpenSongs({Path});
    };
    FMpris = MprisService::Start(std::move(L));
    return FMpris != nullptr;
}

void TMidiForm::MprisPlay()
{
    if (FPlayerRunning || !MidiData1.Active())
        return;
    // An ended song plays again from its start.
    if (MidiPlayer1.EndOfSong())
        HaltButtonClick();
    if (PauseButton->Down()) {
        PauseButton->SetDown(false);
        PauseButtonClick();
    } else {
        PlayButtonClick();
    }
}

void TMidiForm::MprisPause()
{
    if (!FPlayerRunning)
        return;
    PauseButton->SetDown(true);
    PauseButtonClick();
}

void TMidiForm::SeekToMs(int32_t Ms)
{
    // The song's own tempo map gives the tick of that moment; the song's events are
    // only read, so this needs no lock against the playing timer.
    TMidiPosition Where;
    Where.SetMidiData(&MidiData1);
    Where.SetTime(std::max(Ms, 0));
    MidiPlayer1.SetPosition(Where.Position());
    DisplayCurrentPosition();
}
