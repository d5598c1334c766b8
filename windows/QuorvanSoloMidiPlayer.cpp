// The player window's creation and first showing, and the playback controller:
// opening a song, Start, Pause, Stop, Back, Load, the Cycle restart and closing.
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
#include "widgets/ScreenPlacement.h"
#include "session/SongQueue.h"
#include "windows/WindowSupport.h"
#include "common/ShortStrings.h"
#include "lyrics/LyricScan.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "platform/SystemMixer.h"
#include "platform/UserFolders.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpPosDisplay.h"
#include "widgets/cmpTimeDisplay.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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
constexpr int RetryWaitMs = 20;       // before re-reading a song whose start failed
constexpr int CycleRestartPumpMs = 100;
constexpr int MinCycleMs = 500;       // a song shorter than this restarts no more often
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
      MidiPlayer1(Timer), FocusTimer(this), PositionTimer(this), FMixer(std::move(Mixer)),
      FSettingsPath(SettingsPath.empty() ? ProgramSettingsPath() : std::move(SettingsPath)),
      FLyricFormSettings(std::make_unique<TLyricFormSettingsFile>(FSettingsPath))
{
    // The components as they are wired at design time.
    TrackOutputs1.SetMidiData(&MidiData1);
    TrackOutputs1.DefaultOutputPort = 3;
    MidiPlayer1.SetTrackOutputs(&TrackOutputs1);
    MidiPlayer1.SetTimerPeriod(1);
    MidiPlayer1.SetTimerResolution(4);
    MidiPlayer1.SetBoostPriority(false);
    MidiPlayer1.OnPlay = [this] { MidiPlayer1Play(); };
    MidiPlayer1.OnStop = [this] { MidiPlayer1Stop(); };
    PositionTimer.SetInterval(10);
    PositionTimer.OnTimer = [this](WindowTimer*) { PositionTimerTick(); };
    FocusTimer.SetInterval(1000);
    FocusTimer.OnTimer = [this](WindowTimer*) { FocusTimerTick(); };
    FocusTimer.SetEnabled(true);
    SongOpenDialog.DefaultExt = "*.Mid";
    // Qt's own file dialog matches these without regard to case.
    SongOpenDialog.Filter = "Midifiles, Karaokefiles|*.mid;*.midi;*.kar;*.rmi;*.riff";

    CreateControls();
    WireControls();
    new KeyPreview(this, [this](QKeyEvent* E) { return FormKeyDown(E->key(), E->modifiers()); });

    // A place kept from a screen that is gone is moved back where it can be seen
    // (this window here, the mute and lyric windows as they come, at every showing).
    KeepOnScreenWhenShown(this);

    // FormCreate. The single-instance unit's hand-over callback is ReceiveHandOver;
    // the main program sets it once the window exists.
    TrackEditSolo = new TTrackEditSolo(MidiPlayer1, this);
    TrackEditSolo->hide();
    SetUpDesktop();
    CreatePracticeTools();
    FMidiFileName.clear();
    FLyricFont = std::make_unique<LyricFontSettings>();
    LoadIni();
}

TMidiForm::~TMidiForm()
{
    FocusTimer.SetEnabled(false);
    PositionTimer.SetEnabled(false);
    TempoEntry->removeEventFilter(this);
    // Stop first: once it has returned no timer step runs, so the events can be
    // cleared without racing a song that ends at this moment.
    MidiPlayer1.Stop();
    MidiPlayer1.OnPlay = nullptr;
    MidiPlayer1.OnStop = nullptr;
    TrackOutputs1.SetActive(false);
    FMpris.reset();         // it asks this window
    delete QueueForm;       // it follows FQueue and FRecent
    QueueForm = nullptr;
    delete LibraryForm;     // it listens to FLibrary
    LibraryForm = nullptr;
    FLibrary.reset();       // a running scan is cancelled and waited for
    DestroyLyricForm();     // it saves its place through FLyricFormSettings
    delete LyricStageForm;  // it reads MidiPlayer1
    LyricStageForm = nullptr;
    delete TrackEditSolo;   // it works on MidiPlayer1
    TrackEditSolo = nullptr;
    delete FMixerWatch;     // its notifiers watch FMixer's descriptors
    FMixerWatch = nullptr;
    if (FMixer)
        FMixer->OnChange = nullptr;
}

void TMidiForm::WireControls()
{
    OpenButton->OnClick = [this] { OpenButtonClick(); };
    CycleButton->OnClick = [this] { CycleButtonClick(); };
    BackButton->OnClick = [this] { BackButtonClick(); };
    HaltButton->OnClick = [this] { HaltButtonClick(); };
    PauseButton->OnClick = [this] { PauseButtonClick(); };
    PlayButton->OnClick = [this] { PlayButtonClick(); };
    LyricButton->OnClick = [this] { LyricButtonClick(); };
    MuteButton->OnClick = [this] { MuteButtonClick(); };
    SetupButton->OnClick = [this] { SetupButtonClick(); };
    QuitButton->OnClick = [this] { QuitButtonClick(); };

    TempoBox->OnChange = [this] { TempoBoxChange(); };
    TempoBox->OnClick = [this] { TempoBoxClick(); };
    TempoBox->OnKeyDown = [this](int Key, Qt::KeyboardModifiers Shift) { TempoBoxKeyDown(Key, Shift); };
    TransposeBox->OnChange = [this] { TransposeBoxChange(); };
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
        ShowMessage(E.Message());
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
    HaltPlayer();
    CloseMidi();
    SleepMs(ReopenWaitMs);
    if (!FMidiFileName.empty()) {
        OpenMidi(FMidiFileName);
        InitShowLyric();
        ShowTitle(FMidiFileName);
    } else {
        // No song: an empty lyric window stands ready for the Lyric button.
        CreateLyricForm();
        LyricSource = LyricSourceNone;
    }
    BecomeReady();
}

TMidiForm::BusyScope::~BusyScope()
{
    if (--FForm.FBusy == 0 && !FForm.FPendingHandOvers.empty())
        QTimer::singleShot(0, &FForm, [Form = &FForm] { Form->TakePendingHandOvers(); });
}

std::string TMidiForm::NoOutputMessage(const EMidiOutputPort& E)
{
    std::string Text = E.Message();
    if (!E.Reason().empty())
        Text += ": " + E.Reason();
    return Text + "\nChoose another output device with the \"Midi Set\" button.";
}

void TMidiForm::BecomeReady()
{
    FReady = true;
    if (!FPendingHandOvers.empty())
        QTimer::singleShot(0, this, [this] { TakePendingHandOvers(); });
}

void TMidiForm::TakePendingHandOvers()
{
    while (FReady && FBusy == 0 && !FPendingHandOvers.empty()) {
        std::vector<std::string> Files = std::move(FPendingHandOvers.front());
        FPendingHandOvers.erase(FPendingHandOvers.begin());
        ReceiveHandOver(std::move(Files));
    }
}

void TMidiForm::BindMixer()
{
    if (!FMixer)
        FMixer = std::make_unique<SystemMixer>();
    // Without a volume control the spin and the track bar drive nothing.
    if (!FMixer->Available())
        return;
    {
        // The bounds alone must not write to the mixer.
        const QSignalBlocker Quiet(VolumeSlider);
        VolumeSlider->setRange(FMixer->Min(), FMixer->Max());
    }
    // From 0 to the left channel's value: a change, which sets both channels and the spin.
    VolumeSlider->setValue(FMixer->Value(0));
    FMixer->OnChange = [this] { MixerControlChange(); };
    FMixerWatch = new MixerWatch(*FMixer, this);
}

// ---------------------------------------------------------------------------
// Opening a song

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

void TMidiForm::OpenMidi(const std::string& FileName)
{
    if (!ShortFileExists(FMidiFileName))
        return;
    KeepPractice();
    // Stop, Back and the Cycle restart read the same song again: the tempo the user
    // set (a passage practised slowly) stays. Another song starts at its own.
    const bool SameSong = !FTempoSong.empty() && FTempoSong == FileName;
    const int UserBpm = TempoBox->Value();
    FTempoSong.clear();
    TrackOutputs1.DefaultOutputPort = FOutputPort;
    TrackOutputs1.SetActive(false);
    FMidiFileName = FileName;
    ShowTitle(FileName);
    MidiPlayer1.SetPosition(0);
    DisplayCurrentPosition();

    MidiData1.SetActive(false);
    MidiData1.FileName = FileName;
    MidiData1.SetActive(true);
    DisplayCurrentPosition();

    // The song's end gives its bar count and length.
    MidiPlayer1.SetTempoPercent(100);
    MidiPlayer1.GotoEnd();
    int32_t EndBar = 0, Beat = 0, Tick = 0;
    MidiPlayer1.GetBarBeatTick(EndBar, Beat, Tick);
    SongEndBar = EndBar;
    BarCountLabel->setText(QString::number(EndBar + 1));
    BarCountLabel->adjustSize();
    const int32_t Length = MidiPlayer1.Time();
    FSongLengthMs = Length;
    MidiPlayer1.SetBarBeatTick(0, 0, 0);

    char Text[32];
    std::snprintf(Text, sizeof Text, "%02d:%02d.%02d", int(Length / 60000 % 60), int(Length / 1000 % 60),
                  int(Length % 1000 / 10));
    LengthLabel->setText(QString::fromLatin1(Text));
    LengthLabel->adjustSize();
    DisplayCurrentPosition();

    // The starting tempo; the spin rounds halves to even (the default rounding mode).
    int32_t Tempo = TMidiPosition::DefaultTempo, Denominator = 0;
    MidiPlayer1.GetTempoInfo(Tempo, Denominator);
    FBaseBpm = 60000000.0 / Tempo;
    TempoBox->SetValue(static_cast<int>(std::nearbyint(FBaseBpm)));
    StartTempoLabel->setText(QStringLiteral("Org:") + QString::number(TempoBox->Value()));
    StartTempoLabel->adjustSize();
    FTempoSong = FileName;
    if (SameSong)
        TempoBox->SetValue(UserBpm);
    SongOpened();
}

std::string TMidiForm::SongError(const std::string& Path)
{
    if (!ShortFileExists(Path))
        return "no such file";
    try {
        TMidiData Probe;
        Probe.FileName = Path;
        Probe.SetActive(true);
    } catch (const std::exception& E) {
        return E.what();
    }
    return std::string();
}

void TMidiForm::ClearSongLabels()
{
    TitleLabel->setText(QString());
    TitleLabel->setToolTip(QString());
    BarCountLabel->setText(QStringLiteral("0"));
    BarCountLabel->adjustSize();
    LengthLabel->setText(QStringLiteral("00:00.00"));
    LengthLabel->adjustSize();
    StartTempoLabel->setText(QStringLiteral("Org:"));
    StartTempoLabel->adjustSize();
    PositionDisplay->SetPosition(0, 0, 0);
    TimeDisplay->SetTime(0);
}

bool TMidiForm::OpenSong(const std::string& Path, int LastStep)
{
    ++FTransportSerial;
    const std::string Error = SongError(Path);
    if (!Error.empty()) {
        // The song open before stays open (and playing); without one no label may
        // keep telling of a song that is not there.
        if (!MidiData1.Active())
            ClearSongLabels();
        ShowMessage("Cannot open " + Path + ": " + Error);
        return false;
    }
    const BusyScope Busy(*this);
    FMidiFileName = Path;
    if (LastStep == 5)
        ShowTitle(FMidiFileName);
    FullOpenSequence(LastStep);
    FRecent->Add(Path);
    return true;
}

void TMidiForm::CloseMidi()
{
    MidiData1.SetActive(false);
}

void TMidiForm::TempoBoxChange()
{
    if (!MidiData1.Active())
        return;
    const long double V = TempoBox->Value();
    const long double Percent = (V - FBaseBpm) / FBaseBpm * 100.0L + 100.0L;
    MidiPlayer1.SetTempoPercent(static_cast<int32_t>(std::nearbyint(Percent)));
}

void TMidiForm::DisplayCurrentPosition()
{
    int32_t Bar = 0, Beat = 0, Tick = 0;
    MidiPlayer1.GetBarBeatTick(Bar, Beat, Tick);
    // The display redraws on every SetPosition; an unchanged position (paused,
    // ended, a slow tempo) draws nothing.
    if (Bar != PositionDisplay->Bar() || Beat != PositionDisplay->Beat() || Tick != PositionDisplay->Tick())
        PositionDisplay->SetPosition(Bar, Beat, Tick);
    TimeDisplay->SetTime(MidiPlayer1.Time());
}

void TMidiForm::FullOpenSequence(int LastStep)
{
    BarCountLabel->setText(QStringLiteral("0"));
    HaltPlayer();
    CloseMidi();
    SleepMs(ReopenWaitMs);
    OpenMidi(FMidiFileName);
    InitShowLyric();
    CloseMidi();
    SleepMs(ReopenWaitMs);
    OpenMidi(FMidiFileName);
    if (LastStep >= 5 && FAutoStart)
        PlayButtonClick();
    if (LastStep >= 6)
        ShowTitle(FMidiFileName);
}

void TMidiForm::ReceiveHandOver(std::string FileName)
{
    ReceiveHandOver(std::vector<std::string>{std::move(FileName)});
}

void TMidiForm::ReceiveHandOver(std::vector<std::string> Files)
{
    // A hand-over while the window is still starting, or in the middle of another
    // open, waits until that is done.
    if (!FReady || FBusy > 0) {
        FPendingHandOvers.push_back(std::move(Files));
        return;
    }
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
    OpenSong(TInstanceManager::AbsolutePath(FHandedOverFile));
}

// ---------------------------------------------------------------------------
// Playing

void TMidiForm::MidiPlayerPlay(bool Play)
{
    if (Play) {
        PositionTimer.SetEnabled(true);
        MidiPlayer1.Iterator().SetLyricCapture(true);
        TrackOutputs1.SetActive(true);
        MidiPlayer1.SetPlay(true);
        DisplayCurrentPosition();
        PlayButton->SetDown(true);
        PauseButton->SetDown(false);
    } else {
        PositionTimer.SetEnabled(false);
        MidiPlayer1.Stop();
        TrackOutputs1.SetActive(false);
        DisplayCurrentPosition();
        PlayButton->SetDown(false);
        PauseButton->SetDown(true);
    }
}

void TMidiForm::HaltPlayer()
{
    try {
        MidiPlayerPlay(false);
    } catch (const std::exception&) {
        // Stopping goes on whatever the ports say.
    }
    PauseButton->SetDown(false);
    PlayButton->SetDown(false);
    PositionTimer.SetEnabled(false);
    if (LyricWindowExists() && IsTimedLyric(LyricSource))
        SetLyricTimerEnabled(false);
    MidiPlayer1.SetPosition(0);
    PositionDisplay->SetPosition(0, 0, 0);
    TimeDisplay->SetTime(0);
}

void TMidiForm::PlayButtonClick()
{
    const unsigned Serial = FTransportSerial;
    ProcessPendingMessages();
    // A Stop, Pause, Load or close handled just now wins over this start.
    if (Serial != FTransportSerial)
        return;
    FCycleClock.start();
    PauseButton->SetDown(false);
    PlayButton->SetDown(true);
    PositionTimer.SetEnabled(true);
    try {
        MidiPlayerPlay(true);
    } catch (const std::exception&) {
        // Read the song afresh and try once more.
        TrackOutputs1.SetActive(false);
        MidiData1.SetActive(false);
        SleepMs(RetryWaitMs);
        MidiData1.SetActive(true);
        HaltPlayer();
        MidiPlayer1.SetPosition(0);
        DisplayCurrentPosition();
        try {
            MidiPlayerPlay(true);
        } catch (const EMidiOutputPort& E) {
            // Not playing after all: the buttons and the timer must not say it is.
            // Said once per Start, with the cause and where to choose another device.
            HaltPlayer();
            ShowMessage(NoOutputMessage(E));
            return;
        } catch (...) {
            HaltPlayer();
            throw;
        }
    }
    if (LyricWanted && IsTimedLyric(LyricSource))
        SetLyricTimerEnabled(true);
}

void TMidiForm::PauseButtonClick()
{
    if (!PauseButton->Down()) {
        PlayButtonClick();
        return;
    }
    ++FTransportSerial;
    MidiPlayerPlay(false);
    PauseButton->SetDown(true);
    PlayButton->SetDown(false);
    PositionTimer.SetEnabled(false);
    DisplayCurrentPosition();
    if (LyricWindowVisible() && LyricWanted && IsTimedLyric(LyricSource))
        FocusLyricText();
}

void TMidiForm::HaltButtonClick()
{
    ++FTransportSerial;
    HaltPlayer();
    FLyricWasVisible = LyricWindowVisible();
    if (IsTimedLyric(LyricSource))
        InitShowLyric();
    CloseMidi();
    SleepMs(ReopenWaitMs);
    OpenMidi(FMidiFileName);
}

void TMidiForm::BackButtonClick()
{
    HaltButtonClick();
    DisplayCurrentPosition();
}

void TMidiForm::CycleButtonClick() {}

void TMidiForm::OpenButtonClick()
{
    ++FTransportSerial;
    SongOpenDialog.InitialDir = FolderOf(FMidiFileName);
    if (SongOpenDialog.Execute(this))
        OpenSong(TInstanceManager::AbsolutePath(SongOpenDialog.FileName), 5);
    HaltButtonClick();
}

void TMidiForm::PositionTimerTick()
{
    DisplayCurrentPosition();
    // With Cycle up, the next queued song follows the one that ended.
    if (MidiPlayer1.EndOfSong() && !CycleButton->Down() && !FQueue->Empty()) {
        const BusyScope Busy(*this);
        AdvanceQueueAtSongEnd();
        return;
    }
    if (!(MidiPlayer1.EndOfSong() && CycleButton->Down()))
        return;
    // A very short (or empty) song restarts at most every MinCycleMs.
    if (MidiPlayer1.Time() < MinCycleMs && FCycleClock.isValid() && FCycleClock.elapsed() < MinCycleMs)
        return;
    const BusyScope Busy(*this);
    const unsigned Serial = FTransportSerial;
    HaltPlayer();
    if (LyricWindowVisible())
        FLyricWasVisible = true;
    if (IsTimedLyric(LyricSource))
        InitShowLyric();
    CloseMidi();
    SleepMs(ReopenWaitMs);
    OpenMidi(FMidiFileName);
    PumpMessages(CycleRestartPumpMs);
    // A Stop, Pause, Load or close during the waits is honoured: no restart.
    if (Serial != FTransportSerial)
        return;
    PlayButtonClick();
}

void TMidiForm::MidiPlayer1Play()
{
    FPlayerRunning = true;
}

void TMidiForm::MidiPlayer1Stop()
{
    FPlayerRunning = false;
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
        if (AskChoice(E.Message(), {QuitWithoutSaving, CancelQuit}) != 0)
            return;
    }
    CloseMidiPlayer();
}

void TMidiForm::CloseMidiPlayer()
{
    ++FTransportSerial;
    HaltPlayer();
    TrackEditSolo->hide();
    if (QueueForm)
        QueueForm->hide();
    FMidiFileName.clear();
    SleepMs(ReopenWaitMs);
    CloseMidi();
    HideLyricWindow();
    FLyricFont.reset();
    close();
}

void TMidiForm::closeEvent(QCloseEvent* Event)
{
    RememberPractice();
    FormClose();
    TrackEditSolo->hide();
    Event->accept();
}

void TMidiForm::FormClose()
{
    // However the window closes, the player and its ports stop before the song's
    // tracks go away: the timer step must never walk freed tracks.
    PositionTimer.SetEnabled(false);
    MidiPlayer1.Stop();
    TrackOutputs1.SetActive(false);
    MidiData1.SetActive(false);
    if (LyricStageForm)
        LyricStageForm->close();
}
