// The lyric window's connection to the player window: a fresh lyric window for
// every song, where the song's lyric comes from (its lyric events, its text events,
// or a ".txt" file beside it), what the player's iterator captures, and the Lyric
// button that shows and hides the window.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/LyricFormSettingsFile.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/WindowSupport.h"
#include "common/ShortStrings.h"
#include "lyrics/LyricScan.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"

using namespace vendrel;

namespace {

constexpr int RebuildWaitMs = 100;   // after the old lyric window is gone
constexpr int HideWaitMs = 200;      // between stopping the lyric timer and hiding
constexpr int MinLyricLines = 5;     // fewer lines of lyric or text events: no lyric window

bool IsTimedLyric(uint8_t Source)
{
    return Source == LyricSourceLyrics || Source == LyricSourceText;
}

} // namespace

void TMidiForm::InitShowLyric()
{
    LyricStageSongChanged();
    if (ShowLyricForm) {
        // No timer step may change the captured texts while the window is replaced.
        FController->Halt();
        DestroyLyricForm();
        SleepMs(RebuildWaitMs);
    }
    CreateLyricForm();
    TLyricView& View = *ShowLyricForm->LyricText;

    // A song file that is gone is no song: the scan would report it as a reading
    // error and abandon the whole open, which for a missing file shows nothing.
    if (ShortFileExists(FController->FileName()))
        LyricSource = ShowLyricForm->DetectLyricSource();
    else
        LyricSource = LyricSourceNone;
    // The window is shown once it is filled and known to stay, so a song without
    // lyric does not flash an empty window (and take the keyboard from the player).
    bool Show = LyricWanted || FLyricWasVisible;

    if (IsTimedLyric(LyricSource)) {
        ShowLyricForm->LoadLyrics();
        ShowLyricForm->LineChanges = 0;
        // The scan has dropped the empty lines at the top already.
        View.ScrollLines(-View.LineCount());
        FController->Player().Iterator().SetLyricCapture(true);
        FController->Player().Iterator().SetLyricMode(ShowLyricForm->DetectLyricSource());
    }
    // A ".txt" lyric is the user's own choice: shown however short it is. A few
    // stray lyric or text events in a song (a title, a copyright) make no lyric.
    bool FromTextFile = false;
    if (LyricSource == LyricSourceNone) {
        View.Clear();
        FromTextFile = LoadLyricTextFile() && View.LineCount() > 0;
        if (!FromTextFile)
            Show = false;
    }
    if (!FromTextFile && View.LineCount() < MinLyricLines) {
        Show = false;
        LyricSource = LyricSourceNone;
    }
    if (!Show)
        return;
    ShowLyricForm->show();
    KeepSmallWindowsAbove();
    if (LyricWanted && IsTimedLyric(LyricSource)) {
        View.setFocus();
        View.SetSelStart(0);
    }
}

void TMidiForm::LyricButtonClick()
{
    if (!ShowLyricForm)
        return;
    if (ShowLyricForm->isVisible()) {
        ShowLyricForm->SyllableTimer->SetEnabled(false);
        SleepMs(HideWaitMs);
        FLyricWasVisible = false;
        LyricWanted = false;
        HideLyricWindow();
        return;
    }
    ShowLyricForm->show();
    KeepSmallWindowsAbove();
    FLyricWasVisible = true;
    LyricWanted = true;
    if (IsTimedLyric(LyricSource))
        SetLyricTimerEnabled(true);
    if (LyricSource == LyricSourceNone) {
        // Shown on request, the window stays up even when there is nothing to show.
        ShowLyricForm->LyricText->Clear();
        LoadLyricTextFile();
    }
}

void TMidiForm::KeepSmallWindowsAbove()
{
    // A lyric window shown anew (every song has its own) comes last in the
    // stacking order: the mute and queue windows, open over it before, stay over it.
    if (TrackEditSolo->isVisible())
        TrackEditSolo->raise();
    if (QueueForm && QueueForm->isVisible())
        QueueForm->raise();
}

bool TMidiForm::LoadLyricTextFile()
{
    if (FController->FileName().empty())
        return false;
    const std::string TextFile = LyricTextFileName(FController->FileName());
    if (!ShortFileExists(TextFile))
        return false;
    // A file that cannot be read leaves the view empty.
    const bool Read = ShowLyricForm->LoadTextFile(TextFile);
    // The stage shows the same lines (the Lyric button brings them in later too).
    LyricStageSongChanged();
    return Read;
}

void TMidiForm::CreateLyricForm()
{
    DestroyLyricForm();
    TLyricFormLinks Links;
    Links.MidiFileName = [this] { return FController->FileName(); };
    Links.LoadedSong = [this]() -> const TMidiData* {
        return FController->SongOpen() ? &FController->Song() : nullptr;
    };
    Links.ReadCapture = TShowLyricForm::PlayerCapture(&FController->Player());
    Links.Position = TShowLyricForm::PlayerPosition(&FController->Player());
    Links.Settings = FLyricFormSettings.get();
    Links.ToggleStage = [this] { LyricStageToggle(); };
    Links.LyricChanged = [this] { LyricStageSongChanged(); };
    ShowLyricForm = new TShowLyricForm(this, std::move(Links));
    // The player window keeps the keyboard (Space, the function keys); C moves it
    // to the lyric window, which passes the player's keys on all the same.
    ShowLyricForm->setAttribute(Qt::WA_ShowWithoutActivating);
    ForwardPlayerKeys(ShowLyricForm);
    ApplyLyricFont();
    ShowLyricForm->LyricText->Clear();
}

void TMidiForm::DestroyLyricForm()
{
    if (!ShowLyricForm)
        return;
    TShowLyricForm* Old = ShowLyricForm;
    ShowLyricForm = nullptr;
    Old->SyllableTimer->SetEnabled(false);
    Old->close();   // hiding saves its place
    delete Old;
}

void TMidiForm::ApplyLyricFont()
{
    if (ShowLyricForm && FLyricFont)
        ShowLyricForm->SetLyricFont(FLyricFont->Name, FLyricFont->Size, FLyricFont->Color);
}

bool TMidiForm::LyricWindowExists() const
{
    return ShowLyricForm != nullptr;
}

bool TMidiForm::LyricWindowVisible() const
{
    return ShowLyricForm && ShowLyricForm->isVisible();
}

void TMidiForm::SetLyricTimerEnabled(bool Enabled)
{
    if (!ShowLyricForm)
        return;
    ShowLyricForm->SyllableTimer->SetEnabled(Enabled);
    // The lyric window's steps and the displays' come in one wake-up of the thread.
    if (Enabled)
        PositionTimer.RestartInStepWith(*ShowLyricForm->SyllableTimer);
}

void TMidiForm::FocusLyricText()
{
    // The focus within the lyric window: the player window keeps the keyboard, so
    // Space still resumes (the lyric window's own timer does the same every tick).
    if (ShowLyricForm)
        ShowLyricForm->LyricText->setFocus();
}

void TMidiForm::FocusLyricWindow()
{
    if (!LyricWindowVisible())
        return;
    ShowLyricForm->raise();
    ShowLyricForm->activateWindow();
    ShowLyricForm->LyricText->setFocus();
}

void TMidiForm::HideLyricWindow()
{
    if (!ShowLyricForm)
        return;
    ShowLyricForm->hide();
    ShowLyricForm->close();
}
