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
#include "widgets/ScreenPlacement.h"
#include "session/KaraokeNight.h"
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

void TMidiForm::OpenSongs(std::vector<std::string> Files)
{
    for (std::string& F : Files)
        F = TInstanceManager::AbsolutePath(F);
    FController->OpenSongs(std::move(Files));
}

void TMidiForm::QueueButtonClick()
{
    bool First = false;
    if (!QueueForm) {
        QueueForm = new TQueueForm(this, FController->Queue(), FController->Recent());
        QueueForm->OnPlayQueued = [this](std::size_t Index) { FController->PlayQueued(Index); };
        QueueForm->OnOpenRecent = [this](const std::string& Path) { FController->OpenNext(Path, true); };
        // Del removes the selected song there; the other player keys act as anywhere.
        ForwardPlayerKeys(QueueForm, [](int Key) { return Key == Qt::Key_Delete; });
        QueueForm->OnShowLibrary = [this] { LibraryButtonClick(); };
        QueueForm->OnRotationChanged = [this](bool On) { SetRotation(On); };
        QueueForm->SetRotation(Night().Rotation());
        QueueForm->SetRequestPage(FRequestUrl);
        QueueForm->SetNight(&Night());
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
    const RecentFiles& Recent = FController->Recent();
    if (Recent.Songs().empty()) {
        Menu->addAction(tr("No recent files"))->setEnabled(false);
    } else {
        for (const std::string& Path : Recent.Songs()) {
            QAction* Action = Menu->addAction(PathText(FileNameOnly(Path)));
            Action->setToolTip(PathText(Path));
            const std::string Chosen = Path;
            connect(Action, &QAction::triggered, this, [this, Chosen] { OpenSongs({Chosen}); });
        }
    }
    Menu->addSeparator();
    connect(Menu->addAction(tr("Song queue\tF12")), &QAction::triggered, this,
            [this] { QueueButtonClick(); });
    return Menu;
}

// ---------------------------------------------------------------------------
// MPRIS: media keys, desktop panels and playerctl

bool TMidiForm::StartMpris()
{
    PlaybackController& C = *FController;
    MprisLinks L;
    L.Status = [&C] {
        if (C.PlayingOn())
            return QStringLiteral("Playing");
        return C.State() == PlaybackController::PlayState::Paused ? QStringLiteral("Paused")
                                                                  : QStringLiteral("Stopped");
    };
    L.HasSong = [&C] { return C.SongOpen(); };
    L.Title = [this] { return QString::fromStdString(SongTitle().Title); };
    L.Artist = [this] { return QString::fromStdString(SongTitle().Artist); };
    // The tempo as a rate of the song's own; setting it sets the tempo as the
    // tempo box does (1..400 beats per minute).
    L.Rate = [&C] { return C.TempoPercent() / 100.0; };
    L.MinimumRate = [&C] { return C.BaseBpm() > 0 ? 1.0 / C.BaseBpm() : 1.0; };
    L.MaximumRate = [&C] { return C.BaseBpm() > 0 ? 400.0 / C.BaseBpm() : 1.0; };
    L.SetRate = [this, &C](double Rate) {
        RunWhenIdle([&C, Rate] {
            if (C.SongOpen() && C.BaseBpm() > 0)
                C.SetTempoBpm(int(std::lround(C.BaseBpm() * Rate)));
        });
    };
    L.Path = [&C] { return C.SongOpen() ? C.FileName() : std::string(); };
    L.LengthUs = [&C] { return int64_t(C.SongLengthMs()) * 1000; };
    L.PositionUs = [&C] { return int64_t(C.Player().Time()) * 1000; };
    L.CanGoNext = [&C] { return !C.Queue().Empty(); };
    L.CanGoPrevious = [&C] { return C.SongOpen(); };
    L.Volume = [this] { return VolumeBox->Value() / double(VolumeBox->MaxValue()); };
    L.SetVolume = [this](double Value) { VolumeBox->SetValue(int(std::lround(Value * VolumeBox->MaxValue()))); };
    // The bus's requests wait while a song is being opened, in one line with the
    // hand-overs: a Play sent right after a hand-over plays the song handed over.
    auto Idle = [this](std::function<void()> Action) {
        return [this, Action = std::move(Action)] { RunWhenIdle(Action); };
    };
    L.Play = Idle([this] { MprisPlay(); });
    L.Pause = Idle([this] { MprisPause(); });
    L.PlayPause = Idle([this, &C] { C.Running() ? MprisPause() : MprisPlay(); });
    L.Stop = Idle([&C] { C.Stop(); });
    L.Next = Idle([&C] { C.NextSong(); });
    L.Previous = Idle([&C] { C.PreviousSong(); });
    L.Raise = [this] { BringToFront(); };
    L.Quit = Idle([this] { QuitButtonClick(); });
    L.SetPositionUs = [this, &C](int64_t Us) {
        RunWhenIdle([&C, Us] {
            if (C.SongOpen())
                C.SeekToMs(int32_t(std::min<int64_t>(Us / 1000, C.SongLengthMs())));
        });
    };
    L.OpenFile = [this](const std::string& Path) {
        RunWhenIdle([this, Path] { OpenSongs({Path}); });
    };
    FMpris = MprisService::Start(std::move(L));
    return FMpris != nullptr;
}

const TSongTitle& TMidiForm::SongTitle() const
{
    const PlaybackController& C = *FController;
    const TLyricEncoding Encoding = ShowLyricForm ? ShowLyricForm->Encoding() : TLyricEncoding::Windows1252;
    if (FTitleFor != C.FileName() || FTitleEncoding != Encoding) {
        FTitle = C.SongOpen() ? SongTitleOf(SongHeadersOf(C.Song()), Encoding, C.FileName()) : TSongTitle();
        FTitleFor = C.SongOpen() ? C.FileName() : std::string();
        FTitleEncoding = Encoding;
    }
    return FTitle;
}

void TMidiForm::MprisPlay()
{
    PlaybackController& C = *FController;
    if (C.Running() || !C.SongOpen())
        return;
    // An ended song plays again from its start.
    if (C.Player().EndOfSong())
        C.Stop();
    C.Play();
}

void TMidiForm::MprisPause()
{
    if (FController->Running())
        FController->Pause();
}
