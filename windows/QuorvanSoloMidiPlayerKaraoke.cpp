// The player window's part of a karaoke night: the singers' rotation over the
// queue, each singer's transposition put back, the countdown before a singer's
// song and the stage's board ("Next: NAME - TITLE", the request page's QR code).
// The night itself is session/KaraokeNight.h; the request server (web/) drives it.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "lyrics/StageTitle.h"
#include "session/KaraokeNight.h"
#include "session/SingerMemory.h"
#include "session/SongQueue.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/QrCode.h"
#include "widgets/SpinEdit.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/WindowSupport.h"

#include <QTimer>

#include <algorithm>

using namespace vendrel;

void TMidiForm::SetUpKaraoke()
{
    FRegulars = std::make_unique<TSingerMemory>(TSingerMemory::DefaultPath());
    FRegulars->Load();
    FNight = std::make_unique<TKaraokeNight>(FController->Queue(), *FRegulars);
    FController->SetSingerHooks({[this] { LeaveSingerSong(); },
                                 [this](const std::string& Singer) { SingerSongOpened(Singer); },
                                 [this](const std::string& Singer) {
                                     // A singer's song waits for them to reach the microphone.
                                     if (Singer.empty() || FCountdownSeconds <= 0)
                                         return false;
                                     FCountdownLeft = FCountdownSeconds;
                                     RefreshStageBoard();
                                     return true;
                                 }});
    FNight->OnChange = [this] {
        if (QueueForm)
            QueueForm->Refresh();
        RefreshStageBoard();
    };
    FKaraokeTimer = new QTimer(this);
    FKaraokeTimer->setInterval(1000);
    connect(FKaraokeTimer, &QTimer::timeout, this, [this] { CountdownTick(); });
    FKaraokeTimer->start();
}

TKaraokeNight& TMidiForm::Night()
{
    return *FNight;
}

void TMidiForm::SetRotation(bool On)
{
    FNight->SetRotation(On);
    if (QueueForm)
        QueueForm->SetRotation(On);
    const SettingsFile File(FSettingsPath);
    TRequestSettings Settings = File.LoadRequests();
    if (Settings.Rotation == On)
        return;
    Settings.Rotation = On;
    try {
        File.SaveRequests(Settings);
    } catch (const Exception&) {
        // on for this run only
    }
}

void TMidiForm::SetCountdownSeconds(int Seconds)
{
    FCountdownSeconds = std::clamp(Seconds, 0, 30);
}

bool TMidiForm::CountingDown() const
{
    return FCountdownLeft >= 0;
}

void TMidiForm::SetRequestPage(const QString& Url, const QString& Room)
{
    FRequestUrl = Url;
    FRequestRoom = Room;
    FRequestQr = Url.isEmpty() ? QImage() : QrCodeImage(Url, 1);
    if (QueueForm)
        QueueForm->SetRequestPage(Url);
    RefreshStageBoard();
}

void TMidiForm::LeaveSingerSong()
{
    if (!FSinger.empty() && !FSingerSong.empty()) {
        FNight->Sung(FSingerSong, FSinger, FController->Transpose());
        try {
            FRegulars->Save();
        } catch (const Exception&) {
            // kept for this run only
        }
    }
    FSinger.clear();
    FSingerSong.clear();
    FCountdownLeft = -1;
}

void TMidiForm::SingerSongOpened(const std::string& Singer)
{
    FCountdownLeft = -1;
    if (Singer.empty() || !FController->SongOpen())
        return;
    FSinger = Singer;
    FSingerSong = FController->FileName();
    if (FStageSong == FSingerSong)
        FStageSinger = FSinger;   // the stage's lyric came first
    if (const std::optional<int> Semitones = FNight->SongStarted(FSingerSong, Singer))
        FController->SetTranspose(*Semitones);
    try {
        FRegulars->Save();   // a new regular is remembered at once
    } catch (const Exception&) {
        // kept for this run only
    }
    RefreshStageBoard();
}

void TMidiForm::CountdownTick()
{
    if (FCountdownLeft >= 0) {
        if (FController->Running()) {
            FCountdownLeft = -1;   // started sooner (Space)
        } else if (--FCountdownLeft < 0) {
            FController->Play();
        }
    }
    RefreshStageBoard();
}

TStageBoard TMidiForm::StageBoard() const
{
    TStageBoard Board;
    // Between songs only: while one plays the room reads its lyric.
    if (FController->Running())
        return Board;
    if (FCountdownLeft >= 0 && !FSinger.empty()) {
        const std::string Title = StageTitleOf(FController->Song(), PathText(FileNameOnly(FController->FileName())).toStdString(),
                                               TLyricEncoding::Windows1252);
        Board.Next = StageNextLine(QString::fromStdString(FSinger), QString::fromStdString(Title),
                                   SingerBest(FSinger, FSingerSong));
        Board.SecondsLeft = FCountdownLeft;
    } else {
        const std::vector<TQueueLine> Lines = FNight->Lines();
        const std::vector<std::string>& Queued = FController->Queue().Songs();
        if (!Lines.empty() && Lines[0].Approved && !Lines[0].Singer.empty())
            Board.Next = StageNextLine(QString::fromStdString(Lines[0].Singer), QString::fromStdString(Lines[0].Title),
                                       Queued.empty() ? std::nullopt : SingerBest(Lines[0].Singer, Queued[0]));
    }
    if (!FRequestUrl.isEmpty()) {
        Board.Qr = FRequestQr;
        Board.Address = FRequestUrl;
        Board.Room = FRequestRoom;
    }
    return Board;
}

void TMidiForm::RefreshStageBoard()
{
    if (LyricStageForm)
        LyricStageForm->SetBoard(StageBoard());
}
