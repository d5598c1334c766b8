// The stage lyric view's connection to the player window: F11 shows it full screen
// (on the lyric window's screen, or the one the settings name) and closes it; its
// lyric is built once per song from the open song and follows the player's song
// time; its settings live in the settings file's "LyricStage" section.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "session/Settings.h"
#include "windows/Translations.h"
#include "windows/WindowSupport.h"
#include "common/Exceptions.h"
#include "lyrics/LyricTimelineBuilder.h"
#include "lyrics/LyricScan.h"
#include "lyrics/StageTitle.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"

#include <QWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

using namespace vendrel;

namespace {

// Screen N (from 1) of the settings, else the screen of Near.
QScreen* StageScreen(int N, const QWidget* Near)
{
    const QList<QScreen*> Screens = QGuiApplication::screens();
    if (N >= 1 && N <= Screens.size())
        return Screens[N - 1];
    return Near ? Near->screen() : QGuiApplication::primaryScreen();
}

} // namespace

void TMidiForm::LyricStageToggle()
{
    if (LyricStageForm && LyricStageForm->isVisible()) {
        LyricStageForm->close();
        return;
    }
    if (!LyricStageForm) {
        TLyricStageLinks Links;
        // Lock-free and between the timer's steps: the fill moves at every frame.
        // What is heard: the views subtract the sound's fixed latency by themselves.
        Links.SongTimeMs = [this] { return FController->Player().HeardSongTimeUs() / 1000.0; };
        Links.TempoPercent = [this] { return int(FController->Player().TempoPercent()); };
        // The strip's keys with its practice keys first, as its own key preview has them.
        Links.PlayerKey = [this](int Key, Qt::KeyboardModifiers Modifiers) { PlayerKeyDown(Key, Modifiers); };
        Links.ScreenOf = [this](int N) {
            return StageScreen(N, LyricWindowVisible() ? static_cast<const QWidget*>(ShowLyricForm) : this);
        };
        Links.GuideMelody = [this] { return FMelody.Found() ? int(GuideMelodyOn()) : -1; };
        Links.ToggleGuideMelody = [this] { ToggleGuideMelody(); };
        Links.TakeSungPitch = [this](std::vector<SingerPitch::Hop>& Out) {
            if (FSingerPitch)
                FSingerPitch->Take(Out);
        };
        Links.Transpose = [this] {
            const auto& It = FController->Player().Iterator();
            return It.TransposeOn() ? int(It.Transpose()) : 0;
        };
        LyricStageForm = new TLyricStageForm(std::move(Links), this);
        LyricStageForm->OnClosed = [this] {
            KeepStripOnTop(true);
            StopSinger();
        };
        LyricStageForm->OnScore = [this](int Score) { KeepScore(Score); };
        LyricStageForm->OnSettingsChanged = [this](const TLyricStageSettings& S) {
            try {
                SettingsFile(FSettingsPath).SaveLyricStage(S);
            } catch (const Exception& E) {
                ShowMessage(TranslatedMessage(E));
            }
        };
    }
    const TLyricStageSettings Settings = SettingsFile(FSettingsPath).LoadLyricStage();
    LyricStageForm->SetSettings(Settings);
    if (FLyricFont)
        LyricStageForm->SetFontFamily(QString::fromStdString(FLyricFont->Name));
    RefreshLyricStage();
    // The strip gives up staying on top while the stage is shown: the stage, once
    // another window had the keys, no longer lies in the window manager's full-screen
    // layer, and the strip (with the lyric window, which the window manager keeps
    // with it) would stand over the singer's view.
    KeepStripOnTop(false);
    StartSinger();
    LyricStageForm->ShowOn(StageScreen(Settings.Screen, LyricWindowVisible() ? static_cast<const QWidget*>(ShowLyricForm) : this));
}

void TMidiForm::KeepStripOnTop(bool OnTop)
{
    // The native window's flag alone: the window is not made again (it would be
    // hidden and shown), and the widget keeps its own flags for a later showing.
    if (QWindow* Handle = windowHandle())
        Handle->setFlag(Qt::WindowStaysOnTopHint, OnTop);
}

void TMidiForm::LyricStageSongChanged()
{
    FLyricStageStale = true;
    if (LyricStageForm && LyricStageForm->isVisible())
        QTimer::singleShot(0, this, [this] { RefreshLyricStage(); });
}

void TMidiForm::RefreshLyricStage()
{
    if (!LyricStageForm || !FLyricStageStale)
        return;
    if (!FController->SongOpen() || FController->FileName().empty()) {
        LyricStageForm->SetTimeline({});
        FStageSong.clear();
        FStageSinger.clear();
        return;
    }
    FLyricStageStale = false;
    // The lyric window's scan: the same lines, decoded alike (a ".txt" beside the
    // song gives lines without times).
    TLyricTimelineSource Source;
    if (ShowLyricForm)
        Source = TimelineSourceOf(ShowLyricForm->Layout());
    // The song's own name where it carries one (karaoke headers, the first track's
    // name), else the file's.
    const TLyricEncoding Encoding = ShowLyricForm ? ShowLyricForm->Encoding() : TLyricEncoding::Windows1252;
    Source.Title = StageTitleOf(FController->Song(), PathText(FileNameOnly(FController->FileName())).toStdString(),
                                Encoding);
    TLyricTimeline Timeline = BuildLyricTimeline(FController->Song(), std::move(Source));
    // The melody for the pitch lane, from the same scan.
    FindMelody();
    if (FMelody.Found())
        AddMelody(Timeline, FController->Song(), MelodyLine(SongNotes(FController->Song()), FMelody.Channel),
                  FMelody.Channel);
    // The score of the song shown before (sung to its end) goes to its own singer.
    LyricStageForm->SetTimeline(std::move(Timeline));
    FStageSong = FController->FileName();
    FStageSinger = FSingerSong == FStageSong ? FSinger : std::string();
}
