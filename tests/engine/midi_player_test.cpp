// TMidiPlayer on the stepped timer: the speed arithmetic of the step, the table of
// state writes with their events, the moves while playing and stopped, the chase at
// start, the stop at the song's end, and a step that allocates nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "PlayRig.h"
#include "engine/cmpMidiPlayer.h"
#include "support/SteppedTimer.h"

using namespace vendrel;

using enginetest::MsPPQN;
using enginetest::RoutedSong;
using testmidi::Smf;
using testmidi::Track;
using State = TMidiPlayer::TState;

// Counts the allocations of one thread while asked to, to show that the timer step
// allocates nothing. Replaces the global allocation functions of this test program.
namespace {
thread_local bool CountAllocations = false;
thread_local int Allocations = 0;
} // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (CountAllocations)
        ++Allocations;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer): its memory comes back through
// the plain delete above, so it must come from malloc as well.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (CountAllocations)
        ++Allocations;
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A routed song, a player on a stepped timer, and a log of the player's events.
class PlayerRig : public RoutedSong {
public:
    explicit PlayerRig(const std::vector<Track>& tracks, uint16_t ppqn = MsPPQN) : RoutedSong(Smf(1, ppqn, tracks))
    {
        Player.OnStop = [this] { Events += "Stop "; };
        Player.OnPlay = [this] { Events += "Play "; };
        Player.OnPause = [this] { Events += "Pause "; };
        Player.OnFastForward = [this] { Events += "FastForward "; };
        Player.SetTrackOutputs(&Outputs);
        Sent();
    }

    // The events since the last call, and forgets them.
    std::string TakeEvents() { return std::exchange(Events, ""); }
    // Steps until the song time reaches ms (or the player stops).
    void PlayTo(int32_t ms)
    {
        while (Timer.Running() && Player.Time() < ms)
            Timer.Tick();
    }

    vendrel::SteppedTimer Timer;
    TMidiPlayer Player{&Timer};
    std::string Events;
};

// One note held over a long song, with a volume change at tick 10.
std::vector<Track> LongSong()
{
    Track t;
    t.Control(10, 0, 7, 80).NoteOn(3990, 0, 60, 100).NoteOff(100000, 0, 60).End();
    return {t};
}

} // namespace

TEST(MidiPlayer, EveryTempoPercentPlaysExactlyItsSpeedOverManySteps)
{
    // The step carries what its division leaves over: after any run of steps the song
    // has moved by exactly elapsed x percent x speed / 100 (whole ms in Time, the rest
    // kept in the snapshot's ns), also for percents a 4 ms step once rounded to 0.
    struct Case {
        int32_t Percent;
        bool FastForward;
    };
    const std::vector<Case> cases = {{100, false}, {99, false}, {101, false}, {110, false}, {75, false},
                                     {1, false},   {150, false}, {99, true},  {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Percent) + "% fast forward " + std::to_string(c.FastForward));
        PlayerRig rig(LongSong());
        rig.Player.SetTempoPercent(c.Percent);
        if (c.FastForward)
            rig.Player.SetFastForward(true);
        else
            rig.Player.SetPlay(true);
        EXPECT_EQ(rig.Timer.Period(), 4u);
        EXPECT_EQ(rig.Timer.LastRequest().AccuracyMs, 1u);
        const int64_t speed = c.FastForward ? 4 : 1;
        int64_t elapsedMs = 0;
        for (int i = 0; i < 1500; ++i) {
            // Mostly 4 ms, now and then a step that woke early or late.
            const uint32_t ms = i % 7 == 3 ? 1 : i % 11 == 5 ? 9 : 4;
            rig.Timer.Step(ms);
            elapsedMs += ms;
            const int64_t songNs = elapsedMs * 1000000 * c.Percent * speed / 100;
            ASSERT_EQ(rig.Player.Snapshot().SongNs, songNs) << "after " << elapsedMs << " ms";
            ASSERT_EQ(rig.Player.Time(), songNs / 1000000) << "after " << elapsedMs << " ms";
        }
    }
}

TEST(MidiPlayer, TheSnapshotCarriesTheSongClockBetweenSteps)
{
    PlayerRig rig(LongSong());
    rig.Player.SetTempoPercent(110);
    rig.Player.SetPlay(true);
    rig.Timer.Tick(5);   // 20 ms real, 22 ms song
    TPlayerSnapshot s = rig.Player.Snapshot();
    EXPECT_EQ(s.Time, 22);
    EXPECT_EQ(s.Position, 22);
    EXPECT_EQ(s.RatePercent, 110);
    EXPECT_EQ(s.StepNs, rig.Player.ClockNs());
    EXPECT_EQ(s.SongNsAt(s.StepNs + 2000000), 22000000 + 2200000) << "2 ms of real time later";
    EXPECT_EQ(s.SongNsAt(s.StepNs - 5), s.SongNs) << "never before the step";
    rig.Timer.Advance(3);
    EXPECT_DOUBLE_EQ(rig.Player.SongTimeUs(), 22000.0 + 3300.0);

    rig.Player.SetPaused(true);
    s = rig.Player.Snapshot();
    EXPECT_EQ(s.RatePercent, 0) << "standing still while paused";
    EXPECT_EQ(s.SongNsAt(s.StepNs + 100000000), s.SongNs);
    rig.Player.SetFastForward(true);
    EXPECT_EQ(rig.Player.Snapshot().RatePercent, 440);
    rig.Player.Stop();
    EXPECT_EQ(rig.Player.Snapshot().RatePercent, 0);
}

TEST(MidiPlayer, TheHeardPositionIsTheTickOfTheSongTimeTheLatencyBehind)
{
    // A tick a ms up to tick 1000, two a ms after it (250,000 us a quarter), three a
    // ms after tick 2000: the latency reaches back over one change and over two.
    Track conductor, tune;
    conductor.Tempo(1000, 250000).Tempo(1000, 166667).End();
    tune.NoteOn(0, 0, 60, 90).NoteOff(8000, 0, 60).End();
    PlayerRig rig({conductor, tune});
    const int64_t latency = rig.Player.SoundLatencyNs();
    ASSERT_GT(latency, 4000000) << "the recorder's scheduling latency";
    // The tick a full tempo map gives for song time t ns.
    const auto tickAt = [](int64_t ns) {
        const double ms = double(ns) / 1e6;
        return int32_t(ms < 1000 ? ms : ms < 1500 ? 1000 + (ms - 1000) * 2 : 2000 + (ms - 1500) * 500 / 166.667);
    };
    EXPECT_EQ(rig.Player.HeardPosition(), 0) << "at rest at the start";
    rig.Player.SetPlay(true);
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.HeardPosition(), 0) << "nothing heard yet";
    for (const int32_t ms : {500, 1004, 1100, 1504, 1508, 2000}) {
        SCOPED_TRACE(ms);
        rig.PlayTo(ms);
        const int64_t heardNs = rig.Player.Snapshot().SongNsAt(rig.Player.ClockNs()) - latency;
        EXPECT_NEAR(rig.Player.HeardPosition(), tickAt(heardNs), 1);
        EXPECT_NEAR(rig.Player.HeardSongTimeUs(), double(heardNs) / 1000.0, 0.01);
    }
    // Paused, the heard position stands at the song position.
    rig.Player.SetPaused(true);
    EXPECT_NEAR(rig.Player.HeardPosition(), rig.Player.Position(), 1);
}

TEST(MidiPlayer, WritesToTheStatesActByTheStateAtTheTime)
{
    enum class Write { PlayTrue, PlayFalse, FastTrue, FastFalse, PausedTrue, PausedFalse };
    struct Case {
        State From;
        Write What;
        State To;
        std::string Events;
    };
    const std::vector<Case> cases = {
        {State::Stopped, Write::PlayTrue, State::Playing, "Play "},
        {State::Stopped, Write::PlayFalse, State::Stopped, ""},
        {State::Stopped, Write::FastTrue, State::FastForward, "FastForward "},
        {State::Stopped, Write::FastFalse, State::Stopped, ""},
        {State::Stopped, Write::PausedTrue, State::Stopped, ""},
        {State::Paused, Write::PlayTrue, State::Playing, "Play "},
        {State::Paused, Write::PlayFalse, State::Playing, "Play "},
        {State::Paused, Write::FastTrue, State::FastForward, "FastForward "},
        {State::Paused, Write::FastFalse, State::FastForward, "FastForward "},
        {State::Paused, Write::PausedTrue, State::Stopped, "Stop "},
        {State::Paused, Write::PausedFalse, State::Stopped, "Stop "},
        {State::Playing, Write::PlayTrue, State::Playing, ""},
        {State::Playing, Write::PlayFalse, State::Stopped, "Stop "},
        {State::Playing, Write::FastTrue, State::FastForward, "FastForward "},
        {State::Playing, Write::FastFalse, State::FastForward, "FastForward "},
        {State::Playing, Write::PausedFalse, State::Paused, "Pause "},
        {State::FastForward, Write::PlayTrue, State::Playing, "Play "},
        {State::FastForward, Write::PlayFalse, State::Playing, "Play "},
        {State::FastForward, Write::FastTrue, State::FastForward, ""},
        {State::FastForward, Write::FastFalse, State::Stopped, "Stop "},
        {State::FastForward, Write::PausedTrue, State::Paused, "Pause "},
    };
    for (const Case& c : cases) {
        const std::string name = "case " + std::to_string(&c - cases.data());
        PlayerRig rig(LongSong());
        TMidiPlayer& p = rig.Player;
        if (c.From == State::FastForward)
            p.SetFastForward(true);
        else if (c.From != State::Stopped)
            p.SetPlay(true);
        if (c.From == State::Paused)
            p.SetPaused(true);
        ASSERT_EQ(p.State(), c.From) << name;
        rig.Timer.Tick();
        rig.TakeEvents();
        const int32_t before = p.Time();
        // A pause lasts long; resuming must not play that time.
        if (c.From == State::Paused)
            rig.Timer.Advance(1000);

        switch (c.What) {
        case Write::PlayTrue: p.SetPlay(true); break;
        case Write::PlayFalse: p.SetPlay(false); break;
        case Write::FastTrue: p.SetFastForward(true); break;
        case Write::FastFalse: p.SetFastForward(false); break;
        case Write::PausedTrue: p.SetPaused(true); break;
        case Write::PausedFalse: p.SetPaused(false); break;
        }
        EXPECT_EQ(p.State(), c.To) << name;
        EXPECT_EQ(rig.TakeEvents(), c.Events) << name;
        EXPECT_EQ(p.Play(), c.To == State::Playing);
        EXPECT_EQ(p.FastForward(), c.To == State::FastForward);
        EXPECT_EQ(p.Paused(), c.To == State::Paused);
        EXPECT_EQ(rig.Timer.Running(), c.To != State::Stopped) << name;
        rig.Timer.Tick();
        const int32_t step = c.To == State::Playing ? 4 : c.To == State::FastForward ? 16 : 0;
        EXPECT_EQ(p.Time() - before, step) << name;
        EXPECT_EQ(rig.TakeEvents(), "") << name << ": a step raises nothing";
    }
}

TEST(MidiPlayer, StartingWithoutOutputsOrATimerEndsStopped)
{
    enum class Refusal { InactiveOutputs, Resolution, Timer };
    for (Refusal refusal : {Refusal::InactiveOutputs, Refusal::Resolution, Refusal::Timer}) {
        PlayerRig rig(LongSong());
        if (refusal == Refusal::InactiveOutputs)
            rig.Outputs.SetActive(false);
        if (refusal == Refusal::Resolution)   // an accuracy the timer cannot keep
            rig.Player.SetTimerPeriod(int32_t(rig.Timer.MaxPeriodMs()) + 1);
        rig.Timer.RefuseStart = refusal == Refusal::Timer;
        rig.Player.SetPlay(true);
        EXPECT_EQ(rig.TakeEvents(), "Stop ");
        EXPECT_EQ(rig.Player.State(), State::Stopped);
        EXPECT_FALSE(rig.Timer.Running());
        EXPECT_EQ(rig.Timer.StartCount(), 0);
    }
}

TEST(MidiPlayer, StopsItselfInTheStepThatPassesTheSongsEnd)
{
    Track t;
    t.NoteOn(0, 0, 60, 100).NoteOff(20, 0, 60).End();
    PlayerRig rig({t});
    int stopsSeen = 0;
    rig.Player.OnStop = [&] { ++stopsSeen; };   // a handler that only records

    rig.Player.SetPlay(true);
    rig.Timer.Tick(5);
    EXPECT_EQ(rig.Player.Time(), 20);
    EXPECT_TRUE(rig.Player.Play()) << "the end of track at 20 is not yet passed";
    EXPECT_FALSE(rig.Player.EndOfSong());
    rig.Timer.Tick();
    EXPECT_EQ(stopsSeen, 1);
    EXPECT_FALSE(rig.Player.Play());
    EXPECT_TRUE(rig.Player.EndOfSong());
    EXPECT_FALSE(rig.Timer.Running());
    EXPECT_EQ(rig.Timer.StopCount(), 1) << "the step stopped its own timer";
    EXPECT_EQ(rig.Sent(), "90 3C 64, 80 3C 00");
    EXPECT_EQ(rig.Player.StopPosition(), 24);

    rig.Player.Stop();
    EXPECT_EQ(stopsSeen, 1) << "Stop while stopped raises nothing";
    EXPECT_TRUE(rig.Player.EndOfSong()) << "until the position moves back";
    rig.Player.SetPosition(0);
    EXPECT_FALSE(rig.Player.EndOfSong());
}

TEST(MidiPlayer, MovingBackWhilePlayingSilencesResetsAndChasesWithoutAnEvent)
{
    PlayerRig rig(LongSong());
    rig.Player.SetPlay(true);
    rig.PlayTo(5000);
    EXPECT_EQ(rig.Sent(), "B0 07 50, 90 3C 64");
    rig.TakeEvents();

    rig.Player.SetPosition(0);
    EXPECT_EQ(rig.Sent(), "80 3C 00, B0 07 64") << "the held note off, the volume back to 100";
    EXPECT_EQ(rig.Player.Position(), 0);
    EXPECT_EQ(rig.Player.State(), State::Playing);
    rig.Timer.Tick(3);
    EXPECT_EQ(rig.Player.Time(), 12) << "playing goes on from 0";
    EXPECT_EQ(rig.Sent(), "B0 07 50");
    EXPECT_EQ(rig.TakeEvents(), "");
}

TEST(MidiPlayer, ABarBeatTickMoveWhilePlayingSettlesTheStateOfItsTarget)
{
    PlayerRig rig(LongSong());
    rig.Player.SetPlay(true);
    rig.PlayTo(5000);
    rig.Sent();
    rig.TakeEvents();

    rig.Player.SetBarBeatTick(0, 1, 0);   // 500 ticks
    EXPECT_EQ(rig.Sent(), "80 3C 00") << "the volume of tick 500 is the one the device holds: not sent again";
    EXPECT_EQ(rig.Player.Position(), 500);
    int32_t bar, beat, tick;
    rig.Player.GetBarBeatTick(bar, beat, tick);
    EXPECT_EQ(bar * 100 + beat * 10 + tick, 10);
    EXPECT_TRUE(rig.Player.Play());
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.Position(), 504);

    rig.Player.SetBarBeatTick(0, 0, 5);   // before the volume change
    EXPECT_EQ(rig.Sent(), "B0 07 64") << "the song-start volume";
    EXPECT_EQ(rig.TakeEvents(), "");
}

TEST(MidiPlayer, AStartAfterAStopResumesInTheStateOfItsPosition)
{
    // A piano part with the pedal held from 3000 on.
    Track t;
    t.NoteOn(0, 0, 60, 100).Control(1000, 0, 7, 80).Control(1000, 0, 10, 30).Control(1000, 0, 64, 127);
    t.NoteOff(3000, 0, 60).NoteOn(1000, 0, 62, 100).NoteOff(1000, 0, 62).End();
    PlayerRig rig({t});
    rig.Player.SetPlay(true);
    rig.PlayTo(5000);
    rig.Player.Stop();
    EXPECT_EQ(rig.Player.StopPosition(), 5000);
    EXPECT_EQ(rig.Sent(), "90 3C 64, B0 07 50, B0 0A 1E, B0 40 7F, 80 3C 00, B0 40 00")
        << "the stop releases the pedal";

    // Started again where it stopped: the pedal is down there, so it goes down again.
    rig.Player.SetPlay(true);
    EXPECT_EQ(rig.Sent(), "B0 40 7F");
    rig.Player.Stop();
    rig.Sent();

    // Moved back to the start while stopped (as Stop in the window does), then
    // started: the first note goes out with the state of a fresh start.
    rig.Player.SetPosition(0);
    rig.Player.SetPlay(true);
    EXPECT_EQ(rig.Sent(), "B0 07 64, B0 0A 40");
    rig.Timer.Tick();
    EXPECT_EQ(rig.Sent(), "90 3C 64") << "with the pedal up";
    const TPhysicalOutputPort* device = rig.Outputs.Items(0)->OutputPort->Device();
    for (int c = 0; c < 120; ++c)
        EXPECT_EQ(device->Controllers(0, c), DefaultControllers[std::size_t(c)]) << "controller " << c;

    rig.Timer.Tick(2);
    rig.Player.Stop();
    rig.Sent();
    rig.Player.SetPlay(true);
    EXPECT_EQ(rig.Sent(), "") << "nothing differs when the position did not change";
}

TEST(MidiPlayer, APauseKeepsThePosition)
{
    PlayerRig rig(LongSong());
    rig.Player.SetPlay(true);
    rig.Timer.Tick(10);
    rig.Player.SetPaused(true);
    for (int i = 0; i < 250; ++i)
        rig.Timer.Tick();
    EXPECT_EQ(rig.Player.Time(), 40);
    rig.Player.SetPlay(true);
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.Time(), 44);
    EXPECT_EQ(rig.TakeEvents(), "Play Pause Play ");
}

TEST(MidiPlayer, TheTimerSettings)
{
    vendrel::SteppedTimer timer;
    timer.MinPeriod = 2;
    TMidiPlayer player(&timer);
    EXPECT_EQ(player.TimerPeriod(), 2);
    EXPECT_EQ(player.TimerResolution(), 4);
    EXPECT_EQ(player.TempoPercent(), 100);
    EXPECT_TRUE(player.AutoStop());
    player.SetTimerPeriod(5);
    EXPECT_EQ(player.TimerPeriod(), 5);
    player.SetTimerPeriod(0);
    EXPECT_EQ(player.TimerPeriod(), 2) << "never below the smallest period";
    player.SetTimerPeriod(1);
    EXPECT_EQ(player.TimerPeriod(), 2);
}

TEST(MidiPlayer, EachStartAsksForATimerOfTheSettingsAndStopLetsItGo)
{
    PlayerRig rig(LongSong());
    rig.Player.SetBoostPriority(true);
    rig.Player.SetTimerPeriod(3);
    rig.Player.SetTimerResolution(10);
    rig.Player.SetPlay(true);
    EXPECT_EQ(rig.Timer.LastRequest().AccuracyMs, 3u);
    EXPECT_EQ(rig.Timer.Period(), 10u);
    EXPECT_EQ(rig.Timer.LastRequest().Priority, vendrel::ThreadPriority::RealTime);
    rig.Player.SetTimerPeriod(7);   // for the next start
    rig.Player.SetBoostPriority(false);
    rig.Player.Stop();
    EXPECT_FALSE(rig.Timer.Running());
    EXPECT_EQ(rig.Timer.StopCount(), 1);

    rig.Player.SetPlay(true);
    EXPECT_EQ(rig.Timer.LastRequest().AccuracyMs, 7u);
    EXPECT_EQ(rig.Timer.LastRequest().Priority, vendrel::ThreadPriority::Normal);
    EXPECT_EQ(rig.Timer.StartCount(), 2);
}

TEST(MidiPlayer, DestructionSilencesWithoutEvents)
{
    RoutedSong routed(Smf(1, MsPPQN, LongSong()));
    vendrel::SteppedTimer timer;
    std::string events;
    auto player = std::make_unique<TMidiPlayer>(&timer);
    player->OnStop = [&] { events += "Stop "; };
    player->SetTrackOutputs(&routed.Outputs);
    player->SetPlay(true);
    timer.Tick(1001);   // past the note-on at 4000
    routed.Sent();
    player.reset();
    EXPECT_EQ(events, "");
    EXPECT_EQ(routed.Sent(), "80 3C 00");
    EXPECT_FALSE(timer.Running());
}

TEST(MidiPlayer, GotoEndMeasuresASongReadAfreshIntoTheSameContainer)
{
    Track fastMap, notes;
    fastMap.Tempo(0, 250000).End();
    notes.NoteOn(0, 0, 60, 100).NoteOff(600, 0, 60).End();
    PlayerRig rig({fastMap, notes});
    rig.Player.GotoEnd();
    EXPECT_EQ(rig.Player.Time(), 300);

    // The window's open sequence: outputs off, to 0, the container re-read, to the end.
    Track slowMap, otherNotes;
    slowMap.Meta(0, 0x03, std::string("Title")).Tempo(0, 1000000).End();
    otherNotes.NoteOn(0, 0, 60, 100).NoteOff(192, 0, 60).End();
    testmidi::TempFile other("other.mid", Smf(1, 96, {slowMap, otherNotes}));
    rig.Outputs.SetActive(false);
    rig.Player.SetBarBeatTick(0, 0, 0);
    rig.Player.SetPosition(0);
    rig.Song.Data.SetActive(false);
    rig.Song.Data.FileName = other.Name();
    rig.Song.Data.SetActive(true);
    rig.Player.GotoEnd();
    EXPECT_EQ(rig.Player.Time(), 2000);
    int32_t tempo, denominator;
    rig.Player.GetTempoInfo(tempo, denominator);
    EXPECT_EQ(tempo, 1000000);
    EXPECT_EQ(denominator, 2);
}

TEST(MidiPlayer, TextsAreHandedOutAsCopies)
{
    Track t;
    t.Lyric(0, "Hel").Meta(0, 0x7F, testmidi::Bytes{0x43, 0x7B, 0x01, 0x34, 0x00}).Lyric(480, "lo").End();
    PlayerRig rig({t});
    rig.Player.Iterator().SetLyricMode(1);
    rig.Player.Iterator().SetLyricCapture(true);
    rig.Player.SetPlay(true);
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.LyricText(), "lo");
    EXPECT_EQ(rig.Player.ChordText(), "F");
}

TEST(MidiPlayer, TheTimerStepAllocatesNothing)
{
    // Texts longer than a string's own buffer, chords, notes, controllers, a dropped
    // transposed key, a muted channel, and the stop at the song's end.
    const std::string longLyric = "A syllable far longer than any small-string buffer";
    std::vector<Track> tracks(3);
    tracks[0].Tempo(0, 500000).TimeSignature(0, 3, 2);
    for (int i = 0; i < 40; ++i) {
        tracks[0].Lyric(i == 0 ? 0 : 60, longLyric.substr(0, 20 + i % 30));
        tracks[0].Meta(0, 0x7F, testmidi::Bytes{0x43, 0x7B, 0x01, uint8_t(0x31 + i % 7), uint8_t(i % 30)});
        tracks[1].NoteOn(i == 0 ? 0 : 30, 0, 100 + i % 28, 90).Control(0, 1, 7, i).NoteOff(30, 0, 100 + i % 28);
        tracks[2].TextEvent(i == 0 ? 0 : 60, longLyric + std::to_string(i)).NoteOn(0, 2, 60, 80).NoteOff(10, 2, 60);
    }
    for (Track& t : tracks)
        t.End();
    for (uint8_t mode : {1, 2}) {
        PlayerRig rig(tracks);
        TMidiIterator& it = rig.Player.Iterator();
        it.SetLyricMode(mode);
        it.SetLyricCapture(true);
        it.SetTranspose(12);   // keys 116 and above leave the range
        it.SetTransposeOn(true);
        std::array<bool, 16> muted{};
        muted[2] = true;
        it.SetChannelMuted(muted);
        bool stopped = false;
        rig.Player.OnStop = [&] { stopped = true; };
        rig.Player.SetPlay(true);
        int steps = 0;
        while (rig.Timer.Running()) {
            rig.Timer.Advance(4);
            CountAllocations = true;
            rig.Player.TimerProc();
            CountAllocations = false;
            ++steps;
        }
        EXPECT_EQ(Allocations, 0) << "lyric mode " << int(mode) << ", " << steps << " steps";
        Allocations = 0;
        EXPECT_GT(steps, 400);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(rig.Player.LyricText().size(), mode == 1 ? 29u : longLyric.size() + 2) << "nothing was cut";
    }
}

TEST(MidiPlayer, TheStepThatLoopsBackAllocatesNothing)
{
    // Bars of 2400 ms with notes, controllers and a held pedal; the loop from bar 2 to
    // the start of bar 3 goes round a few times, each time a chase from the song start.
    Track t;
    t.TimeSignature(0, 4, 2);
    for (int i = 0; i < 60; ++i)
        t.NoteOn(i == 0 ? 0 : 20, 0, 40 + i % 40, 90).Control(0, 0, 64, 127 * (i % 2)).Control(0, 0, 7, i)
            .NoteOff(100, 0, 40 + i % 40);
    t.End();
    PlayerRig rig({t});
    rig.Player.SetLoop(2400, 4800);
    rig.Player.SetPlay(true);
    for (int step = 0; step < 3000; ++step) {
        rig.Timer.Advance(4);
        CountAllocations = true;
        rig.Player.TimerProc();
        CountAllocations = false;
    }
    EXPECT_EQ(Allocations, 0);
    Allocations = 0;
    EXPECT_EQ(rig.Player.LoopCount(), 4u);   // 12000 ms: reached 4800, then every 2400
}

TEST(MidiPlayer, AMessageGoesOutInTheFirstStepThatReachesItsMomentWhateverTheTicks)
{
    // 96 ticks a quarter of 750 ms: a tick lasts 7.8 ms, and the whole-tick position
    // trails the song clock by up to that. Notes at ticks 1, 2, 3, 7 and 13 still go
    // out in the first 4 ms step whose clock has passed their moments, so a device
    // that plays at moment + a fixed latency never gets one late from an on-time step.
    Track t;
    t.Tempo(0, 750000).NoteOn(1, 0, 60, 100).NoteOn(1, 0, 62, 100).NoteOn(1, 0, 64, 100);
    t.NoteOn(4, 0, 65, 100).NoteOn(6, 0, 67, 100).End(96);
    PlayerRig rig({t}, 96);
    const int64_t startNs = rig.Player.ClockNs();
    rig.Player.SetPlay(true);
    int64_t before = startNs;
    std::size_t seen = 0;
    while (rig.Player.Time() < 120) {
        rig.Timer.Tick();
        const int64_t now = rig.Player.ClockNs();
        std::vector<vendrel::RecordingDevice::Entry> sent;
        for (const auto& e : rig.Recorder->Entries())
            if (e.What == vendrel::RecordingDevice::Kind::Message)
                sent.push_back(e);
        for (; seen < sent.size(); ++seen) {
            EXPECT_GE(sent[seen].MomentNs, before) << "message " << seen << " not sent by an earlier step";
            EXPECT_LT(sent[seen].MomentNs, now) << "message " << seen << " never before its moment";
        }
        before = now;
    }
    EXPECT_EQ(seen, 5u);
}

TEST(MidiPlayer, EveryMessageCarriesItsIdealMomentHoweverLateTheStepWoke)
{
    // A tick is a ms up to tick 100, then half a ms: the notes belong at 50, 100.5,
    // 125 and 125.5 ms of song time. The steps wake irregularly, one of them 13 ms
    // after the one before; whatever step sends a note, its moment is where the song
    // clock puts it, scaled back by the tempo percent.
    Track t;
    t.Tempo(0, 500000).NoteOn(50, 0, 60, 100).Tempo(50, 250000).NoteOff(1, 0, 60).NoteOn(49, 0, 62, 100);
    t.NoteOn(1, 0, 64, 100).NoteOff(100, 0, 62).NoteOff(0, 0, 64).End();
    const std::vector<std::pair<uint32_t, int64_t>> expected = {
        {0x643C90, 50000000}, {0x003C80, 100500000}, {0x643E90, 125000000}, {0x644090, 125500000}};
    for (const int32_t percent : {100, 75, 130}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        PlayerRig rig({t});
        rig.Player.SetTempoPercent(percent);
        const int64_t startNs = rig.Player.ClockNs();
        rig.Player.SetPlay(true);
        for (int i = 0; rig.Player.Time() < 140; ++i)
            rig.Timer.Step(i % 5 == 2 ? 13 : i % 5 == 4 ? 1 : 4);
        std::vector<vendrel::RecordingDevice::Entry> sent;
        for (const auto& e : rig.Recorder->Entries())
            if (e.What == vendrel::RecordingDevice::Kind::Message)
                sent.push_back(e);
        ASSERT_EQ(sent.size(), expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].Message, expected[i].first) << i;
            const int64_t ideal = startNs + expected[i].second * 100 / percent;
            EXPECT_NEAR(double(sent[i].MomentNs), double(ideal), 1.0) << "message " << i;
            EXPECT_LE(sent[i].MomentNs, rig.Player.ClockNs()) << "sent after its moment, never before";
        }
    }
}

TEST(MidiPlayer, WhatTheTempoDivisionLeavesOverIsCarriedToTheNextStep)
{
    // Steps of 4 ms and a few ns: rate x elapsed is no multiple of 100, so each step
    // leaves up to 99 hundredths of a ns over. Carried, the song time stays exactly
    // elapsed x percent / 100; dropped, it falls behind by up to a ns a step.
    for (const int32_t percent : {99, 73, 1, 333}) {
        SCOPED_TRACE(percent);
        PlayerRig rig(LongSong());
        rig.Player.SetTempoPercent(percent);
        rig.Player.SetPlay(true);
        int64_t elapsedNs = 0;
        for (int i = 0; i < 2000; ++i) {
            const int64_t ns = 4000000 + 1 + i % 7;
            rig.Timer.StepNs(ns);
            elapsedNs += ns;
            ASSERT_EQ(rig.Player.Snapshot().SongNs, elapsedNs * percent / 100) << "after step " << i;
        }
    }
}
