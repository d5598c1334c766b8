// The playback controller's practice values: what the open song plays with (tempo
// percent, transposition, mutes, A-B loop), the song memory that keeps them for the
// next time, and the A-B loop between bars.
#include "session/PlaybackController.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

// ---------------------------------------------------------------------------
// Practice values

SongPractice PlaybackController::CurrentPractice() const
{
    SongPractice P = FPractice;
    P.TempoPercent = FPlayer.TempoPercent();
    P.Transpose = FTranspose;
    P.Mutes = FUserMutes;
    return P;
}

void PlaybackController::KeepPractice()
{
    if (!FPracticeSong.empty() && FPracticeLive)
        FPractice = CurrentPractice();
    FPracticeLive = false;
}

void PlaybackController::SongOpened()
{
    if (FFileName != FPracticeSong) {
        const bool LeftKept = FPracticeKept;
        if (!FPracticeSong.empty()) {
            if (FPracticeKept || FPractice != FPracticeOpened) {
                FSongMemory->Remember(FPracticeSong, FPractice);
                SaveSongMemory();
            }
            if (!FPracticeKept) {
                FCarriedTranspose = FPractice.Transpose;
                FCarriedMutes = FPractice.Mutes;
            }
        }
        FPracticeSong = FFileName;
        const std::optional<SongPractice> Kept = FSongMemory->Find(FPracticeSong);
        FPracticeKept = Kept.has_value();
        if (Kept) {
            FPractice = *Kept;
            ApplyPractice(FPractice);
        } else {
            // A song without memory starts at its own tempo with no loop; the
            // transposer and the mutes keep what they had before the last kept
            // song, as they always have.
            FPractice = CurrentPractice();
            FPractice.TempoPercent = 100;
            FPractice.LoopFirstBar = FPractice.LoopLastBar = -1;
            FPractice.Transpose = FCarriedTranspose;
            FPractice.Mutes = FCarriedMutes;
            if (LeftKept)
                ApplyPractice(FPractice);
        }
        FPracticeOpened = FPractice;
    } else {
        // The same song read again (Stop, Back, a Cycle restart): OpenMidi kept the
        // tempo's value; the exact percent comes back with it.
        FPlayer.SetTempoPercent(FPractice.TempoPercent);
    }
    FPracticeLive = true;
    SyncLoop();
}

void PlaybackController::ApplyPractice(const SongPractice& P)
{
    SetTempoBpm(static_cast<int>(std::nearbyint(FBaseBpm * P.TempoPercent / 100.0)));
    FPlayer.SetTempoPercent(P.TempoPercent);   // exact, whatever the spin rounded to
    SetTranspose(P.Transpose);
    ApplyTranspose();
    SetMutes(P.Mutes);
}

void PlaybackController::ResetSongPractice()
{
    FPractice = SongPractice{};
    FPracticeKept = false;
    ApplyPractice(FPractice);
    if (!FPracticeSong.empty()) {
        FSongMemory->Forget(FPracticeSong);
        SaveSongMemory();
    }
    SyncLoop();
}

void PlaybackController::RememberPractice()
{
    if (FPracticeSong.empty())
        return;
    if (FPracticeLive)
        FPractice = CurrentPractice();
    if (!FPracticeKept && FPractice == FPracticeOpened)
        return;
    FSongMemory->Remember(FPracticeSong, FPractice);
    SaveSongMemory();
}

void PlaybackController::SaveSongMemory()
{
    try {
        FSongMemory->Save();
    } catch (const EReplaceFile& E) {
        // Once per run: the player goes on without remembering.
        if (!FSongMemoryFailed)
            FHost.ShowMessage(E.Message());
        FSongMemoryFailed = true;
    }
}

// ---------------------------------------------------------------------------
// The A-B loop

int32_t PlaybackController::CurrentBar() const
{
    int32_t Bar = 0, Beat = 0, Tick = 0;
    FPlayer.GetBarBeatTick(Bar, Beat, Tick);
    return std::max(Bar, 0);
}

void PlaybackController::SetLoopStart()
{
    if (!FSong.Active())
        return;
    const int32_t Bar = CurrentBar();
    FPractice.LoopFirstBar = Bar;
    if (FPractice.LoopLastBar >= 0 && FPractice.LoopLastBar < Bar)
        FPractice.LoopLastBar = Bar;
    SyncLoop();
}

void PlaybackController::SetLoopEnd()
{
    if (!FSong.Active())
        return;
    const int32_t Bar = CurrentBar();
    FPractice.LoopLastBar = Bar;
    if (FPractice.LoopFirstBar < 0)
        FPractice.LoopFirstBar = 0;
    if (FPractice.LoopFirstBar > Bar)
        FPractice.LoopFirstBar = Bar;
    SyncLoop();
}

void PlaybackController::ClearLoop()
{
    FPractice.LoopFirstBar = FPractice.LoopLastBar = -1;
    SyncLoop();
}

int32_t PlaybackController::BarStartTick(int32_t Bar) const
{
    TMidiPosition Position;
    Position.SetMidiData(const_cast<TMidiData*>(&FSong));
    Position.SetBarBeatTick(Bar, 0, 0);
    return Position.Position();
}

int32_t PlaybackController::LoopEndTick(int32_t LastBar) const
{
    // The song's last bar is the last a loop ends with, whole even when the song
    // leaves it early (a kept loop may name bars the song no longer has).
    TMidiPosition Position;
    Position.SetMidiData(const_cast<TMidiData*>(&FSong));
    Position.SetPosition(Position.GetSongEnd());
    const int32_t EndBar = Position.Bar();
    const int32_t SongBarsEnd =
        Position.Position() == BarStartTick(EndBar) ? Position.Position() : BarStartTick(EndBar + 1);
    return std::min(BarStartTick(LastBar + 1), SongBarsEnd);
}

void PlaybackController::SyncLoop()
{
    FPlayer.SetCycle(FCycle);
    if (FCycle && FPractice.HasLoop() && FSong.Active())
        FPlayer.SetLoop(BarStartTick(FPractice.LoopFirstBar), LoopEndTick(FPractice.LoopLastBar));
    else
        FPlayer.ClearLoop();
    Tell([](PlaybackListener& L) { L.OnValuesChanged(); });
}

} // namespace vendrel
