// The guide melody: the channel that plays what the singer sings, found at every read
// of the song from the lyric window's scan (the syllables' moments against every
// channel's note-ons). G, the practice menu and the stage's menu mute and unmute it
// through the mute window's ticks, so the song memory keeps it as it keeps the
// other mutes, and the practice label says when the guide is off. The singer's
// microphone listens while the stage is shown.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "common/Exceptions.h"
#include "lyrics/LyricScan.h"
#include "platform/AtomicFile.h"
#include "platform/MicrophoneStream.h"
#include "session/PlaybackController.h"
#include "session/Settings.h"
#include "windows/WindowSupport.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"

#include <QActionGroup>
#include <QMenu>

using namespace vendrel;

void TMidiForm::FindMelody()
{
    FMelody = TMelodyChoice{};
    const PlaybackController& C = *FController;
    FFoundMelodyChannel = -1;
    if (!C.SongOpen() || !ShowLyricForm)
        return;
    std::vector<int32_t> Ticks;
    for (const TLyricSyllable& S : ShowLyricForm->Layout().Syllables)
        if (S.Line >= 0)
            Ticks.push_back(S.Tick);
    if (!Ticks.empty())
        FMelody = FindMelodyChannel(Ticks, SongNotes(C.Song()), C.Song().PPQN());
    FFoundMelodyChannel = FMelody.Channel;
    // A channel the user named for this song wins over the one found.
    if (const std::optional<int> Named = FController->Memory().MelodyChannel(C.FileName());
        Named && *Named != FMelody.Channel) {
        FMelody.Channel = *Named;
        FMelody.Track = -1;
        FMelody.Covered = 0;
    }
}

void TMidiForm::NameMelodyChannel(std::optional<int> Channel)
{
    PlaybackController& C = *FController;
    if (C.FileName().empty())
        return;
    C.Memory().RememberMelodyChannel(C.FileName(), Channel == FFoundMelodyChannel ? std::nullopt : Channel);
    try {
        C.Memory().Save();
    } catch (const EReplaceFile& E) {
        ShowMessage(E.Message());
    }
    FindMelody();
    FitPracticeLabel();
    LyricStageSongChanged();
}

void TMidiForm::FillMelodyMenu(QMenu& Menu)
{
    QMenu* Channels = Menu.addMenu(tr("Melody channel"));
    Channels->setEnabled(FController->SongOpen());
    auto* Group = new QActionGroup(Channels);
    QAction* Found = Channels->addAction(FFoundMelodyChannel >= 0 ? tr("As found (channel %1)").arg(FFoundMelodyChannel + 1)
                                                                  : tr("As found (none)"),
                                         this, [this] { NameMelodyChannel(std::nullopt); });
    Found->setCheckable(true);
    Found->setChecked(FMelody.Channel == FFoundMelodyChannel);
    Group->addAction(Found);
    Channels->addSeparator();
    for (int Channel = 0; Channel < 16; ++Channel) {
        QAction* A = Channels->addAction(tr("Channel %1").arg(Channel + 1), this,
                                         [this, Channel] { NameMelodyChannel(Channel); });
        A->setCheckable(true);
        A->setChecked(FMelody.Channel == Channel && FMelody.Channel != FFoundMelodyChannel);
        Group->addAction(A);
    }
}

bool TMidiForm::GuideMelodyOn() const
{
    return FMelody.Found() && !FController->Mutes()[FMelody.Channel];
}

QString TMidiForm::GuideText() const
{
    return tr("Guide melody (channel %1)\tG").arg(FMelody.Channel + 1);
}

void TMidiForm::ToggleGuideMelody()
{
    if (!FMelody.Found())
        return;
    // Through the controller's mutes (a solo ends, the change stays), so the song
    // memory keeps it with the others.
    std::array<bool, 16> Flags = FController->Mutes();
    Flags[FMelody.Channel] = !Flags[FMelody.Channel];
    FController->SetMutes(Flags);
    FitPracticeLabel();
    if (LyricStageForm && LyricStageForm->isVisible())
        LyricStageForm->ShowNoteText(GuideMelodyOn() ? tr("Guide melody on")
                                                     : tr("Guide melody off"));
}

void TMidiForm::StartSinger()
{
    const std::string Source = SettingsFile(FSettingsPath).LoadLyricStage().Microphone;
    FSingerPitch.reset();
    if (Source.empty())
        return;
    try {
        FSingerPitch = std::make_unique<SingerPitch>(Source);
        FSingerFailed.clear();
    } catch (const MicrophoneError& E) {
        if (FSingerFailed != Source)
            ShowMessage(E.what());
        FSingerFailed = Source;
    }
}

void TMidiForm::StopSinger()
{
    FSingerPitch.reset();
}
