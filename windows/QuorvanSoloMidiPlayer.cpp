// The player window's creation and first showing, the controller's host (messages,
// the event loop, the lyric window at the sequences' steps) and its view (buttons,
// displays, labels, spins), and the transport buttons, Load and closing.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "session/FileTypes.h"
#include "windows/InstanceManager.h"
#include "windows/MprisService.h"
#include "windows/KeyPreview.h"
#include "windows/LyricFormSettingsFile.h"
#include "windows/MixerWatch.h"
#include "windows/LibraryService.h"
#include "windows/LibraryWindow.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "session/RecentFiles.h"
#include "session/SongQueue.h"
#include "song/GeneralMidi.h"
#include "widgets/ScreenPlacement.h"
#include "session/KaraokeNight.h"
#include "session/SingerMemory.h"
#include "session/SongQueue.h"
#include "windows/Translations.h"
#include "windows/WindowSupport.h"
#include "common/ShortStrings.h"
#include "lyrics/LyricScan.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "platform/DesktopRecent.h"
#include "platform/PlayerVolume.h"
#include "platform/SystemMixer.h"
#include "platform/UserFolders.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpPosDisplay.h"
#include "widgets/cmpTimeDisplay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vendrel;

namespace {

constexpr int ReopenWaitMs = 50;      // between closing a song and reading it again
constexpr int TitleRight = 654;       // TitleLabel's right edge
constexpr int TitleMaxWidth = 250;    // it grows to the left up to here, then elides

bool IsTimedLyric(uint8_t Source)
{
    return Source == 1 || Source == 2;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and first showing

TMidiForm::TMidiForm(std::unique_ptr<IMixer> Mixer, ITimerService* Timer, std::string SettingsPath)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FocusTimer(this), PositionTimer(this), FMixer(std::move(Mixer)),
      FSettingsPath(SettingsPath.empty() ? ProgramSettingsPath() : std::move(SettingsPath))
{
    FController = std::make_unique<PlaybackController>(
        *this, Timer,
        PlaybackController::Files{SongMemory::DefaultPath(), SongQueue::DefaultPath(), RecentFiles::DefaultPath(),
                                  DesktopRecentPath()});
    // A state file that could not be read was set aside: said once, when the window is up.
    for (const std::string& Notice : FController->LoadNotices())
        QTimer::singleShot(0, this, [this, Notice] { ShowMessage(Notice); });
    // The songs' lyric encodings are kept with the rest of the song memory.
    FLyricFormSettings = std::make_unique<TLyricFormSettingsFile>(FSettingsPath, &FController->Memory());
    PositionTimer.SetInterval(10);
    PositionTimer.OnTimer = [this](WindowTimer*) { PositionTimerTick(); };
    StartWait.SetInterval(5);
    StartWait.OnTimer = [this](WindowTimer*) {
        FController->StartWaitTick();
        if (!FController->StartWaiting()) {
            StartWait.SetEnabled(false);
            FitPracticeLabel();
        }
    };
    FocusTimer.SetInterval(1000);
    FocusTimer.OnTimer = [this](WindowTimer*) { FocusTimerTick(); };
    FocusTimer.SetEnabled(true);
    SongOpenDialog.DefaultExt = "*.Mid";
    // Qt's own file dialog matches these without regard to case.
    SongOpenDialog.Filter = tr("Midifiles, Karaokefiles").toStdString() + "|*.mid;*.midi;*.kar;*.rmi;*.riff";

    CreateControls();
    WireControls();
    new KeyPreview(this, [this](QKeyEvent* E) { return FormKeyDown(E->key(), E->modifiers()); });

    // A place kept from a screen that is gone is moved back where it can be seen
    // (this window here, the mute and lyric windows as they come, at every showing).
    KeepOnScreenWhenShown(this);

    // FormCreate. The single-instance unit's hand-over callback is ReceiveHandOver;
    // the main program sets it once the window exists.
    TrackEditSolo = new TTrackEditSolo(*FController, this);
    TrackEditSolo->hide();
    ForwardPlayerKeys(TrackEditSolo);
    // Closed by the window manager, it is hidden as the Mute button would hide it.
    TrackEditSolo->OnClosed = [this] { MuteButton->SetDown(false); };
    SetUpDesktop();
    SetUpKaraoke();
    CreatePracticeTools();
    FController->AddListener(this);
    FController->SetFileName(std::string());
    FLyricFont = std::make_unique<LyricFontSettings>();
    LoadIni();
}

TMidiForm::~TMidiForm()
{
    FocusTimer.SetEnabled(false);
    PositionTimer.SetEnabled(false);
    StartWait.SetEnabled(false);
    TempoEntry->removeEventFilter(this);
    qApp->removeEventFilter(this);   // an entry left open
    FController->SetSingerHooks({});   // the night goes with this window
    // Stop first: once it has returned no timer step runs.
    FController->Player().Stop();
    FController->Outputs().SetActive(false);
    FController->RemoveListener(this);
    FMpris.reset();         // it asks this window
    delete QueueForm;       // it follows the queue and the recent files
    QueueForm = nullptr;
    delete LibraryForm;     // it listens to FLibrary
    LibraryForm = nullptr;
    FLibrary.reset();       // a running scan is cancelled and waited for
    DestroyLyricForm();     // it saves its place through FLyricFormSettings
    delete LyricStageForm;  // it reads the player
    LyricStageForm = nullptr;
    delete TrackEditSolo;   // it works on the controller
    TrackEditSolo = nullptr;
    UnbindMixer();
    // The player's own volume belongs to this window's settings.
    if (FPlayerVolumeOnly)
        SetPlayerVolume(PlayerVolumeMax);
    FController.reset();
}

void TMidiForm::WireControls()
{
    OpenButton->OnClick = [this] { OpenButtonClick(); };
    BackButton->OnClick = [this] { BackButtonClick(); };
    HaltButton->OnClick = [this] { HaltButtonClick(); };
    PauseButton->OnClick = [this] { PauseButtonClick(); };
    PlayButton->OnClick = [this] { PlayButtonClick(); };
    LyricButton->OnClick = [this] { LyricButtonClick(); };
    MuteButton->OnClick = [this] { MuteButtonClick(); };
    SetupButton->OnClick = [this] { SetupButtonClick(); };
    QuitButton->OnClick = [this] { QuitButtonClick(); };
    // The loop acts only while Cycle is down: the controller follows the button,
    // however it moves (a click, F3).
    CycleButton->OnDownChanged = [this](bool Down) { FController->SetCycle(Down); };

    TempoBox->OnChange = [this] { FController->SetTempoBpm(TempoBox->Value()); };
    TempoBox->OnClick = [this] { TempoBoxClick(); };
    TempoBox->OnKeyDown = [this](int Key, Qt::KeyboardModifiers Shift) { TempoBoxKeyDown(Key, Shift); };
    TransposeBox->OnChange = [this] { FController->SetTranspose(TransposeBox->Value()); };
    TransposeBox->OnClick = [this] { TransposeBoxClick(); };
    VolumeBox->OnChange = [this] { VolumeChange(); };
    connect(VolumeSlider, &QSlider::valueChanged, this, [this] { VolumeSliderChange(); });
    TempoEntry->installEventFilter(this);
    PositionDisplay->OnBoxClicked = [this](QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                      int Box) { PositionDisplayBoxClicked(Sender, Button, Shift, Box); };
    BackgroundGradient->OnMouseDown = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        BackgroundGradientMouseDown(Button, Shift, X, Y);
    };
}

void TMidiForm::SetParams(std::vector<std::string> Params)
{
    FParams = std::move(Params);
}

void TMidiForm::PlaceAwayFromFirstCopy()
{
    // Where the first copy's strip is, as far as this copy can know: the place both
    // read from the settings, kept on a screen as every showing keeps it.
    QList<QRect> Screens;
    for (const QScreen* Screen : QGuiApplication::screens())
        Screens << Screen->availableGeometry();
    const QRect First = OntoNearestScreen(QRect(pos(), FrameSize(this)), Screens);
    move(BelowOrAboveOnScreen(First, FrameSize(this), First.left()));
}

void TMidiForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (FShown || Event->spontaneous())
        return;
    FShown = true;
    FormShow();
}

void TMidiForm::FormShow()
{
    try {
        if (FRegisterFileTypes)
            RegisterFileTypes(ProgramFilePath(), UserXdgFolders());
    } catch (const EFileTypes& E) {
        vendrel::ShowMessage(E.Message());
        return;
    }
    BindMixer();
    if (!FParams.empty()) {
        // Kept as absolute paths, so the settings name them from anywhere; the
        // songs after the first wait in the queue.
        OpenSongs(FParams);
        BecomeReady();
        return;
    }
    BarCountLabel->setText(QStringLiteral("0"));
    FController->Halt();
    FController->CloseMidi();
    SleepMs(ReopenWaitMs);
    const std::string Song = FController->FileName();
    if (!Song.empty()) {
        FController->OpenMidi(Song);
        InitShowLyric();
        ShowTitle(Song);
    } else {
        // No song: an empty lyric window stands ready for the Lyric button.
        CreateLyricForm();
        LyricSource = LyricSourceNone;
    }
    BecomeReady();
}

void TMidiForm::BecomeReady()
{
    FReady = true;
    if (!FWaitingRequests.empty())
        QTimer::singleShot(0, this, [this] { RunWaitingRequests(); });
}

bool TMidiForm::RequestsMayRun() const
{
    return FReady && FController->Busy() == 0 && !FRunningRequest;
}

void TMidiForm::RunWhenIdle(std::function<void()> Request)
{
    // Behind a request that waits, a later one waits too: a Play sent after a
    // hand-over must not start the song the hand-over is about to replace.
    FWaitingRequests.push_back(std::move(Request));
    if (!RequestsMayRun())
        return;   // BecomeReady, BecameIdle or the end of the running request sees to it
    if (FWaitingRequests.size() == 1)
        RunNextRequest();
    else
        QTimer::singleShot(0, this, [this] { RunWaitingRequests(); });   // left by one that threw
}

void TMidiForm::RunWaitingRequests()
{
    while (RequestsMayRun() && !FWaitingRequests.empty())
        RunNextRequest();
}

void TMidiForm::RunNextRequest()
{
    const std::function<void()> Request = std::move(FWaitingRequests.front());
    FWaitingRequests.pop_front();
    {
        // One at a time: a request that lets events through (a Start does) leaves
        // those that come meanwhile waiting behind it instead of running inside it.
        struct Running {
            bool& Flag;
            explicit Running(bool& F) : Flag(F) { Flag = true; }
            ~Running() { Flag = false; }
        } Guard(FRunningRequest);
        Request();
    }
    if (!FWaitingRequests.empty())
        QTimer::singleShot(0, this, [this] { RunWaitingRequests(); });
}

IMixer* TMidiForm::VolumeMixer() const
{
    return FPlayerVolumeOnly ? static_cast<IMixer*>(FPlayerMixer.get()) : FMixer.get();
}

void TMidiForm::BindMixer()
{
    if (!FMixer)
        FMixer = std::make_unique<SystemMixer>();
    FMixerBound = true;
    IMixer* const Mixer = VolumeMixer();
    // Without a volume control the spin and the track bar drive nothing.
    if (!Mixer->Available())
        return;
    {
        // The bounds alone must not write to the mixer.
        const QSignalBlocker Quiet(VolumeSlider);
        VolumeSlider->setRange(Mixer->Min(), Mixer->Max());
        VolumeSlider->setValue(Mixer->Min());
    }
    // From the bottom to the left channel's value: a change, which sets both
    // channels and the spin.
    VolumeSlider->setValue(Mixer->Value(0));
    Mixer->OnChange = [this] { MixerControlChange(); };
    FMixerWatch = new MixerWatch(*Mixer, this);
}

void TMidiForm::UnbindMixer()
{
    delete FMixerWatch;   // its notifiers watch the mixer's descriptors
    FMixerWatch = nullptr;
    if (FMixer)
        FMixer->OnChange = nullptr;
    FPlayerMixer->OnChange = nullptr;
}

void TMidiForm::SetVolumeScope(bool PlayerOnly)
{
    if (PlayerOnly == FPlayerVolumeOnly)
        return;
    const bool Bound = FMixerBound;
    if (Bound)
        UnbindMixer();
    // The whole system's mode plays the player at full volume, as before; the
    // player's own level waits for "this player only" again.
    if (PlayerOnly) {
        SetPlayerVolume(FPlayerVolumeLevel);
    } else {
        FPlayerVolumeLevel = PlayerVolume();
        SetPlayerVolume(PlayerVolumeMax);
    }
    FPlayerVolumeOnly = PlayerOnly;
    DescribeVolume();
    if (Bound)
        BindMixer();
}

// ---------------------------------------------------------------------------
// The controller's host

void TMidiForm::ShowMessage(const std::string& Text)
{
    vendrel::ShowMessage(Text);
}

void TMidiForm::ShowError(const Phrase& Lead, const Exception& E)
{
    vendrel::ShowMessage(TranslatedPhrase(Lead).toStdString() + " " + TranslatedMessage(E));
}

void TMidiForm::ProcessPendingEvents()
{
    ProcessPendingMessages();
}

void TMidiForm::PumpEvents(int Ms)
{
    PumpMessages(Ms);
}

void TMidiForm::Sleep(int Ms)
{
    SleepMs(Ms);
}

void TMidiForm::OpenSequenceBegins()
{
    BarCountLabel->setText(QStringLiteral("0"));
}

void TMidiForm::RebuildLyricForOpen()
{
    InitShowLyric();
}

void TMidiForm::RebuildLyricForStop()
{
    FLyricWasVisible = LyricWindowVisible();
    if (IsTimedLyric(LyricSource))
        InitShowLyric();
}

void TMidiForm::RebuildLyricForCycleRestart()
{
    if (LyricWindowVisible())
        FLyricWasVisible = true;
    if (IsTimedLyric(LyricSource))
        InitShowLyric();
}

void TMidiForm::SongStartedOver()
{
    if (ShowLyricForm && IsTimedLyric(LyricSource))
        ShowLyricForm->StartOver();
}

void TMidiForm::LyricTimerForPlay(bool Playing)
{
    if (Playing ? LyricWanted && IsTimedLyric(LyricSource) : LyricWindowExists() && IsTimedLyric(LyricSource))
        SetLyricTimerEnabled(Playing);
}

void TMidiForm::Paused()
{
    if (LyricWindowVisible() && LyricWanted && IsTimedLyric(LyricSource))
        FocusLyricText();
}

void TMidiForm::ShowTitle(const std::string& Path)
{
    const QString Name = PathText(FileNameOnly(Path));
    const QFontMetrics Metrics(TitleLabel->font());
    const int Width = std::clamp(Metrics.horizontalAdvance(Name) + 1, 49, TitleMaxWidth);
    TitleLabel->setText(Metrics.elidedText(Name, Qt::ElideMiddle, Width));
    TitleLabel->setToolTip(Name);
    TitleLabel->setGeometry(TitleRight - Width, TitleLabel->y(), Width, TitleLabel->height());
    FitPracticeLabel();
}

void TMidiForm::ClearSongLabels()
{
    TitleLabel->setText(QString());
    TitleLabel->setToolTip(QString());
    BarCountLabel->setText(QStringLiteral("0"));
    BarCountLabel->adjustSize();
    LengthLabel->setText(QStringLiteral("00:00.00"));
    LengthLabel->adjustSize();
    StartTempoLabel->setText(tr("Org:"));
    StartTempoLabel->adjustSize();
    PositionDisplay->SetPosition(0, 0, 0);
    TimeDisplay->SetTime(0);
}

void TMidiForm::StartWaits()
{
    StartWait.SetEnabled(true);
    FitPracticeLabel();
}

bool TMidiForm::StartWaiting() const
{
    return FController && FController->StartWaiting();
}

void TMidiForm::BecameIdle()
{
    if (!FWaitingRequests.empty())
        QTimer::singleShot(0, this, [this] { RunWaitingRequests(); });
}

// ---------------------------------------------------------------------------
// The view

void TMidiForm::OnStateChanged()
{
    using State = PlaybackController::PlayState;
    const State Now = FController->State();
    PlayButton->SetDown(Now == State::Playing || FController->StartWaiting());
    if (PracticeLabel && PracticeLabel->text().contains(tr("starting...")) != FController->StartWaiting())
        FitPracticeLabel();
    PauseButton->SetDown(Now == State::Paused);
    PositionTimer.SetEnabled(Now == State::Playing);
    DisplayCurrentPosition();
}

void TMidiForm::OnSongChanged()
{
    FTitleFor.clear();   // the song's own title is read again
    const PlaybackController& C = *FController;
    BarCountLabel->setText(QString::number(C.SongEndBar() + 1));
    BarCountLabel->adjustSize();
    const int32_t Length = C.SongLengthMs();
    char Text[32];
    std::snprintf(Text, sizeof Text, "%02d:%02d.%02d", int(Length / 60000 % 60), int(Length / 1000 % 60),
                  int(Length % 1000 / 10));
    LengthLabel->setText(QString::fromLatin1(Text));
    LengthLabel->adjustSize();
    StartTempoLabel->setText(tr("Org:") + QString::number(C.StartBpm()));
    StartTempoLabel->adjustSize();
    TrackEditSolo->SetSongChannels(C.SongOpen() ? FirstPrograms(FController->Song()) : std::vector<TChannelProgram>{});
    FindMelody();
    FitPracticeLabel();
    DisplayCurrentPosition();
}

void TMidiForm::OnValuesChanged()
{
    TempoBox->SetValue(FController->TempoBpm());
    TransposeBox->SetValue(FController->Transpose());
    if (CycleButton->Down() != FController->Cycle())
        CycleButton->SetDown(FController->Cycle());
    FitPracticeLabel();
}

void TMidiForm::DisplayCurrentPosition()
{
    int32_t Bar = 0, Beat = 0, Tick = 0;
    const TMidiPlayer& Player = FController->Player();
    Player.GetBarBeatTick(Bar, Beat, Tick);
    // The display redraws on every SetPosition; an unchanged position (paused,
    // ended, a slow tempo) draws nothing.
    if (Bar != PositionDisplay->Bar() || Beat != PositionDisplay->Beat() || Tick != PositionDisplay->Tick())
        PositionDisplay->SetPosition(Bar, Beat, Tick);
    TimeDisplay->SetTime(Player.Time());
}

// ---------------------------------------------------------------------------
// Songs handed over

void TMidiForm::ReceiveHandOver(std::string FileName)
{
    ReceiveHandOver(std::vector<std::string>{std::move(FileName)});
}

void TMidiForm::ReceiveHandOver(std::vector<std::string> Files)
{
    // A hand-over while the window is still starting, or in the middle of another
    // open, waits until that is done.
    RunWhenIdle([this, Files = std::move(Files)]() mutable {
        std::erase_if(Files, [](const std::string& F) { return F.empty(); });
        if (Files.empty()) {
            // A start without a song whose user said "No" to starting again: the
            // running player comes to the front and nothing else changes.
            BringToFront();
            return;
        }
        FHandedOverFile = Files.front();
        BringToFront();
        OpenSongs(std::move(Files));
    });
}

void TMidiForm::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMidiForm::OpenHandedOverFile()
{
    BringToFront();
    FController->OpenSong(TInstanceManager::AbsolutePath(FHandedOverFile));
}

// ---------------------------------------------------------------------------
// Transport

void TMidiForm::HaltPlayer()
{
    FController->Halt();
}

void TMidiForm::PlayButtonClick()
{
    FController->Play();
}

void TMidiForm::PauseButtonClick()
{
    if (!PauseButton->Down()) {
        FController->Play();
        return;
    }
    FController->Pause();
}

void TMidiForm::HaltButtonClick()
{
    FController->Stop();
}

void TMidiForm::BackButtonClick()
{
    FController->Back();
}

void TMidiForm::OpenButtonClick()
{
    FController->NoteTransportAction();
    SongOpenDialog.InitialDir = FolderOf(FController->FileName());
    if (SongOpenDialog.Execute(this))
        FController->OpenSong(TInstanceManager::AbsolutePath(SongOpenDialog.FileName), 5);
    FController->Stop();
}

void TMidiForm::PositionTimerTick()
{
    DisplayCurrentPosition();
    FController->Tick();
}

// ---------------------------------------------------------------------------
// Closing

void TMidiForm::QuitButtonClick()
{
    try {
        SaveIni();
    } catch (const Exception& E) {
        // Settings that cannot be written must neither be lost silently nor keep
        // the window from ever closing: the user chooses.
        if (AskChoice(TranslatedMessage(E), {tr(QuitWithoutSaving).toStdString(), tr(CancelQuit).toStdString()}) != 0)
            return;
    }
    CloseMidiPlayer();
}

void TMidiForm::QuitForSignal()
{
    // A second signal while closing (the close lets events through) changes nothing.
    if (FQuittingForSignal)
        return;
    FQuittingForSignal = true;
    try {
        SaveIni();
    } catch (const Exception& E) {
        // Nobody may be there to answer a question: a logout is under way.
        std::fprintf(stderr, "vendrel: %s\n", E.Message().c_str());
    }
    CloseMidiPlayer();
}

void TMidiForm::CloseMidiPlayer()
{
    TrackEditSolo->hide();
    if (QueueForm)
        QueueForm->hide();
    FController->CloseForQuit();
    HideLyricWindow();
    FLyricFont.reset();
    close();
}

void TMidiForm::closeEvent(QCloseEvent* Event)
{
    FormClose();
    TrackEditSolo->hide();
    Event->accept();
}

void TMidiForm::FormClose()
{
    PositionTimer.SetEnabled(false);
    FController->Shutdown();
    if (LyricStageForm)
        LyricStageForm->close();
}
