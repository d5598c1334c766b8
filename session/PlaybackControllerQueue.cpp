// The playback controller's song queue: the next song, the one before, a queued
// song played now, and the next one at a song's end.
#include "session/PlaybackController.h"

#include "session/SongQueue.h"

namespace vendrel {

// ---------------------------------------------------------------------------
// The queue

void PlaybackController::OpenNext(const std::string& Path, bool Play)
{
    // The song open now goes to the history only when another one takes its place.
    const std::string Current = FSong.Active() ? FFileName : std::string();
    const SongChangeScope Change(*this, Play);
    if (!OpenSong(Path))
        return;
    if (!Current.empty())
        FHistory.push_back(Current);
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    if (Play && !FRunning)
        this->Play();
}

bool PlaybackController::NextSong()
{
    const std::string Singer = FQueue->Singer(0);
    auto Next = FQueue->TakeFirst();
    if (!Next)
        return false;
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    if (FSingerHooks.Leaving)
        FSingerHooks.Leaving();
    OpenNext(*Next, FState == PlayState::Playing);
    if (FSingerHooks.Opened)
        FSingerHooks.Opened(Singer);
    return true;
}

void PlaybackController::PreviousSong()
{
    if (FHistory.empty()) {
        // Nothing played before this one: back to its start.
        const bool WasPlaying = FState == PlayState::Playing;
        Back();
        if (WasPlaying)
            Play();
        return;
    }
    const std::string Previous = FHistory.back();
    FHistory.pop_back();
    const bool WasPlaying = FState == PlayState::Playing;
    // The song open now waits at the queue's front, unless the one before could
    // not be opened and it stays open.
    const std::string Current = FSong.Active() ? FFileName : std::string();
    const SongChangeScope Change(*this, WasPlaying);
    const bool Opened = OpenSong(Previous);
    if (Opened && !Current.empty())
        FQueue->AddFront({Current});
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    if (Opened && WasPlaying && !FRunning)
        Play();
}

void PlaybackController::PlayQueued(std::size_t Index)
{
    const std::string Singer = FQueue->Singer(Index);
    if (auto Song = FQueue->TakeAt(Index)) {
        if (FSingerHooks.Leaving)
            FSingerHooks.Leaving();
        OpenNext(*Song, true);
        if (FSingerHooks.Opened)
            FSingerHooks.Opened(Singer);
    }
}

bool PlaybackController::AdvanceQueueAtSongEnd()
{
    if (FQueue->Empty())
        return false;
    // One song after the other: each that fails to open says so and gives way to the next.
    const SongChangeScope Change(*this, true);
    if (FSingerHooks.Leaving)
        FSingerHooks.Leaving();
    for (std::string Singer = FQueue->Singer(0); auto Next = FQueue->TakeFirst(); Singer = FQueue->Singer(0)) {
        const std::string Current = FSong.Active() ? FFileName : std::string();
        if (OpenSong(*Next)) {
            if (!Current.empty())
                FHistory.push_back(Current);
            Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
            if (FSingerHooks.Opened)
                FSingerHooks.Opened(Singer);
            // A singer's song may wait for them to reach the microphone.
            const bool Wait = FSingerHooks.WaitAtSongEnd && FSingerHooks.WaitAtSongEnd(Singer);
            if (!Wait && !FRunning)
                Play();
            return true;
        }
    }
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    return true;
}

} // namespace vendrel
