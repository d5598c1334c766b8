// The player's A-B loop on the stepped clock: the step that reaches the loop's end
// goes back to its start within the step, with the device in the settled state of
// the start and no note left sounding; nothing at or after the end is sent. Cycle
// goes round the whole song the same way, at the song's own end.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlayRig.h"
#include "engine/cmpMidiPlayer.h"
#include "support/SteppedTimer.h"

using namespace vendrel;

using enginetest::RoutedSong;
using enginetest::UnmatchedNotes;
using testmidi::Smf;
using testmidi::Track;

namespace {

// 600 ticks a quarter at 600 ms a quarter (the conductor's tempo): one tick per ms.
constexpr uint16_t LoopPPQN = 600;
constexpr int32_t Bar = 4 * LoopPPQN;   // 4/4 at one tick per ms: 2400 ticks, 2400 ms
constexpr int32_t LoopFrom = Bar;     // bar 2 for the user
constexpr int32_t LoopTo = 3 * Bar;   // the start of bar 4: bars 2 and 3 loop

// Short notes (key 40 + n) every 600 ms from 100 ms, none sounding at either end;
// one long note (key 80) held over the loop's end; volume 100 from 0, 50 from bar 3;
// the sustain pedal down from 5400 ms in the loop; a note (key 99) right at the
// loop's end, and the song going on for a bar after it.
std::vector<Track> PracticeSong()
{
    Track conductor, tune, held;
    conductor.Tempo(0, 600000).TimeSignature(0, 4, 2).End();
    tune.Control(0, 0, 7, 100);
    int32_t at = 0;
    auto to = [&at](int32_t tick) { const int32_t delta = tick - at; at = tick; return uint32_t(delta); };
    for (int n = 0; n < 12; ++n) {
        const int32_t on = 100 + 600 * n;
        if (on > 2 * Bar && at < 2 * Bar)
            tune.Control(to(2 * Bar), 0, 7, 50);
        if (on > 5400 && at < 5400)
            tune.Control(to(5400), 0, 64, 127);
        tune.NoteOn(to(on), 0, 40 + n, 90).NoteOff(to(on + 400), 0, 40 + n);
    }
    tune.NoteOn(to(LoopTo), 0, 99, 90).NoteOff(to(LoopTo + 200), 0, 99).NoteOff(to(4 * Bar), 0, 98).End();
    held.NoteOn(6900, 1, 80, 90).NoteOff(600, 1, 80).End();
    return {conductor, tune, held};
}

struct LoopRig : RoutedSong {
    LoopRig() : RoutedSong(Smf(1, LoopPPQN, PracticeSong()))
    {
        Player.SetTrackOutputs(&Outputs);
        Sent();
    }
    // Steps of 4 ms until the song time has passed Ms in total (or the player stops).
    int PlayFor(int32_t ms)
    {
        int steps = 0;
        for (int32_t played = 0; played < ms && Timer.Running(); played += 4, ++steps)
            Timer.Tick();
        return steps;
    }
    bool SentKey(int key) const
    {
        for (uint32_t m : Recorder->Messages())
            if ((vendrel::MessageStatus(m) & 0xF0) == 0x90 && vendrel::MessageData1(m) == key
                && vendrel::MessageData2(m) > 0)
                return true;
        return false;
    }
    int32_t Controller(int channel, int controller) const
    {
        return Outputs.Items(0)->OutputPort->Device()->Controllers(channel, controller);
    }

    vendrel::SteppedTimer Timer;
    TMidiPlayer Player{&Timer};
};

} // namespace

TEST(MidiPlayerLoop, ReachingTheEndGoesBackToTheStartWithinTheStep)
{
    LoopRig rig;
    rig.Player.SetLoop(LoopFrom, LoopTo);
    rig.Player.SetPlay(true);
    EXPECT_TRUE(rig.Player.Looping());

    // Up to the last step before the end: the long note and the pedal are on.
    rig.PlayFor(LoopTo - 4);
    ASSERT_EQ(rig.Player.Time(), LoopTo - 4);
    EXPECT_EQ(rig.Player.LoopCount(), 0u);
    EXPECT_EQ(rig.Controller(0, 64), 127);
    EXPECT_EQ(rig.Controller(0, 7), 50);

    // The step from 7196 to 7200 reaches the end: 7200 ms played in all, so the song
    // is back exactly at the start, with 4 ms more at 7204.
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.LoopCount(), 1u);
    EXPECT_EQ(rig.Player.Position(), LoopFrom);
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.Position(), LoopFrom + 4) << "no gap: the step's song time goes on from the start";
    EXPECT_FALSE(rig.SentKey(99)) << "nothing at or after the loop's end is sent";
    EXPECT_EQ(UnmatchedNotes(rig.Recorder->Messages()), 0) << "the long note and the pedal's notes are released";
    // The settled state of the start: volume 100, pedal up.
    EXPECT_EQ(rig.Controller(0, 7), 100);
    EXPECT_EQ(rig.Controller(0, 64), 0);

    // Round and round: the notes of the loop sound again, the song never ends.
    rig.Recorder->Clear();
    rig.PlayFor(3 * (LoopTo - LoopFrom));
    EXPECT_EQ(rig.Player.LoopCount(), 4u);
    EXPECT_TRUE(rig.SentKey(40 + 4)) << "the first note of the loop (2500 ms)";
    EXPECT_FALSE(rig.SentKey(40 + 3)) << "nor anything before it";
    EXPECT_FALSE(rig.SentKey(99));
    EXPECT_TRUE(rig.Timer.Running());
    EXPECT_EQ(rig.Player.Position(), LoopFrom + 4);

    // Cleared: the song plays on over the old end to its own.
    rig.Player.ClearLoop();
    EXPECT_FALSE(rig.Player.Looping());
    rig.PlayFor(3 * Bar);
    EXPECT_TRUE(rig.SentKey(99));
    EXPECT_FALSE(rig.Timer.Running()) << "stopped at the song's end";
    EXPECT_EQ(rig.Player.LoopCount(), 4u);
}

TEST(MidiPlayerLoop, LoopEndsAreClampedAndBadLoopsAreNone)
{
    struct Case {
        int32_t From, To;
        bool Looping;
        int32_t BackAt;   // where the step that reaches the end lands (no overshoot)
        const char* Why;
    } const cases[] = {
        {LoopFrom, LoopTo, true, LoopFrom, "bars 2-3"},
        {-50, Bar, true, 0, "a start before the song is its start"},
        {LoopFrom, 4 * Bar + Bar / 2, true, LoopFrom, "an end past the song's last event: silence up to it"},
        {LoopTo, LoopFrom, false, 0, "backwards"},
        {LoopFrom, LoopFrom, false, 0, "empty"},
        {4 * Bar + 10, 5 * Bar, false, 0, "after the song's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        LoopRig rig;
        rig.Player.SetPlay(true);   // the song is attached: the loop is measured at once
        rig.Player.SetLoop(c.From, c.To);
        EXPECT_EQ(rig.Player.Looping(), c.Looping);
        rig.PlayFor(5 * Bar);
        EXPECT_EQ(rig.Player.LoopCount() > 0, c.Looping);
        if (c.Looping) {
            EXPECT_TRUE(rig.Timer.Running());
            EXPECT_GE(rig.Player.Position(), c.BackAt);
        } else {
            EXPECT_FALSE(rig.Timer.Running()) << "played to the song's end";
        }
    }
}

TEST(MidiPlayerLoop, ALoopPastTheSongsLastEventKeepsItsLength)
{
    // Bars 4 and 5 for the user; the song's last event is at the start of bar 5, so
    // the loop's second bar is silence, played out: the song does not end meanwhile.
    LoopRig rig;
    rig.Player.SetLoop(3 * Bar, 5 * Bar);
    rig.Player.SetPosition(3 * Bar);
    rig.Player.SetPlay(true);
    rig.PlayFor(2 * Bar - 4);
    EXPECT_TRUE(rig.Timer.Running()) << "no stop at the song's last event";
    EXPECT_FALSE(rig.Player.EndOfSong()) << "nor an end the window would restart the song at";
    EXPECT_EQ(rig.Player.LoopCount(), 0u);
    EXPECT_EQ(rig.Player.Position(), 5 * Bar - 4);
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.LoopCount(), 1u);
    EXPECT_EQ(rig.Player.Position(), 3 * Bar);
    EXPECT_TRUE(rig.SentKey(99)) << "the loop's first note";
    EXPECT_EQ(UnmatchedNotes(rig.Recorder->Messages()), 0);

    // Cleared in the silence: the song ends there and then.
    rig.PlayFor(2 * Bar - 100);
    rig.Player.ClearLoop();
    EXPECT_TRUE(rig.Player.EndOfSong());
    rig.Timer.Tick();
    EXPECT_FALSE(rig.Timer.Running());
}

TEST(MidiPlayerLoop, APositionPastTheEndGoesBackAtTheNextStepAndStopKeepsTheLoop)
{
    LoopRig rig;
    rig.Player.SetPlay(true);
    rig.PlayFor(LoopTo + 300);
    rig.Player.SetLoop(LoopFrom, LoopTo);
    rig.Timer.Tick();
    EXPECT_EQ(rig.Player.LoopCount(), 1u);
    EXPECT_EQ(rig.Player.Position(), LoopFrom + 4) << "back at the start, not past it by the distance past the end";
    EXPECT_EQ(UnmatchedNotes(rig.Recorder->Messages()), 0);

    // A stop and a start from the song's beginning keep the loop: measured again.
    rig.Player.Stop();
    rig.Player.SetPosition(0);
    rig.Player.SetPlay(true);
    rig.PlayFor(LoopTo);
    EXPECT_EQ(rig.Player.LoopCount(), 2u);
    EXPECT_EQ(rig.Player.Position(), LoopFrom);
}

TEST(MidiPlayerLoop, AfterTheJumpEveryMessageKeepsItsIdealMoment)
{
    // A modulation message 1 ms into the loop goes out first at 2401 ms of song
    // time; after the jump it belongs 1 ms of song time after the moment the end
    // (7200 ms) was reached, also when it goes out in the very step that jumps, and
    // whatever the tempo percent. The loop's first note (2500 ms) likewise.
    std::vector<Track> tracks = PracticeSong();
    Track modulation;
    modulation.Control(LoopFrom + 1, 2, 1, 5).End();
    tracks.push_back(modulation);
    for (const int32_t percent : {100, 50, 130}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        RoutedSong routed(Smf(1, LoopPPQN, tracks));
        vendrel::SteppedTimer timer;
        TMidiPlayer player(&timer);
        player.SetTrackOutputs(&routed.Outputs);
        player.SetTempoPercent(percent);
        player.SetLoop(LoopFrom, LoopTo);
        const int64_t startNs = player.ClockNs();
        player.SetPlay(true);
        while (player.Time() < LoopTo - 20)
            timer.Step(4);
        while (player.LoopCount() == 0)
            timer.Step(13);   // steps that cross the end with song time to spare
        ASSERT_GT(player.Time(), LoopFrom + 1) << "the jump's step went on past the modulation";
        for (int i = 0; i < 50; ++i)
            timer.Step(4);

        const auto momentsOf = [&](uint32_t message) {
            std::vector<int64_t> moments;
            for (const auto& e : routed.Recorder->Entries())
                if (e.What == vendrel::RecordingDevice::Kind::Message && e.Message == message)
                    moments.push_back(e.MomentNs);
            return moments;
        };
        const auto real = [&](int64_t songMs) { return double(startNs + songMs * 1000000 * 100 / percent); };
        const std::vector<int64_t> modulations = momentsOf(vendrel::PackMessage(0xB2, 1, 5));
        ASSERT_EQ(modulations.size(), 2u);
        EXPECT_NEAR(double(modulations[0]), real(LoopFrom + 1), 1.0);
        EXPECT_NEAR(double(modulations[1]), real(LoopTo + 1), 1.0);
        const std::vector<int64_t> notes = momentsOf(vendrel::PackMessage(0x90, 44, 90));
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_NEAR(double(notes[0]), real(2500), 1.0);
        EXPECT_NEAR(double(notes[1]), real(LoopTo + 100), 1.0);
    }
}

namespace {

// A song of settings everywhere: two tracks (channels 0 and 1) changing volume, pan,
// modulation, bend, pressure, the bend range and the program every 50 ms over 20 s,
// notes between them, and nothing within 20 ms after Quiet (the loop's start), so
// the state there is the state of its tick. PPQN 500 at the default tempo: a tick a ms.
std::vector<Track> SettingsEverywhere(int32_t quiet)
{
    std::vector<Track> tracks;
    for (int ch = 0; ch < 2; ++ch) {
        Track t;
        int32_t at = 0;
        for (int32_t ms = 10 + ch * 5, k = 0; ms < 20000; ms += 50, ++k) {
            if (ms >= quiet && ms < quiet + 20)
                continue;
            const uint32_t delta = uint32_t(ms - at);
            at = ms;
            const uint8_t v = uint8_t((k * 37 + ch * 11) % 128);
            switch (k % 6) {
            case 0: t.Control(delta, ch, 7, v).Control(0, ch, 10, uint8_t(127 - v)); break;
            case 1: t.Event(delta, {uint8_t(0xE0 | ch), uint8_t(v % 128), uint8_t(v / 2)}); break;
            case 2: t.Control(delta, ch, 101, 0).Control(0, ch, 100, 0).Control(0, ch, 6, uint8_t(1 + k % 12)); break;
            case 3: t.Event(delta, {uint8_t(0xD0 | ch), v}).Control(0, ch, 1, uint8_t(v / 3)); break;
            case 4: t.Program(delta, ch, uint8_t(k % 40)).Control(0, ch, 91, v); break;
            default: t.NoteOn(delta, ch, uint8_t(50 + k % 20), 90).NoteOff(20, ch, uint8_t(50 + k % 20)); at += 20; break;
            }
        }
        t.End();
        tracks.push_back(t);
    }
    return tracks;
}

// The device's whole record: each channel's program, setting controllers, bend, pressure.
std::vector<int32_t> DeviceState(const TTrackOutputs& outputs)
{
    const TPhysicalOutputPort* device = outputs.Items(0)->OutputPort->Device();
    std::vector<int32_t> state;
    for (int ch = 0; ch < 16; ++ch) {
        state.push_back(device->Programs(ch));
        for (int c = 0; c < 120; ++c)
            if (IsSettingController(c))
                state.push_back(device->Controllers(ch, c));
        state.push_back(device->PitchBend(ch));
        state.push_back(device->Pressure(ch));
    }
    return state;
}

// The settings among sent messages (programs, controllers, pressure, bend); not the
// registered parameters' data, which every chase sends again (data entry is a
// command, no record tells what the device holds).
std::string Settings(const std::vector<uint32_t>& messages)
{
    std::string text;
    for (uint32_t m : messages) {
        const uint8_t kind = vendrel::MessageStatus(m) & 0xF0;
        const int controller = vendrel::MessageData1(m);
        if (kind == 0xB0 && (controller == 6 || controller == 38 || (controller >= 98 && controller <= 101)))
            continue;
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0)
            text += std::to_string(m) + " ";
    }
    return text;
}

} // namespace

TEST(MidiPlayerLoop, TheLoopBackReplaysTheStartsStateAsAFullChaseWouldSettleIt)
{
    // The state at the loop's start is settled when the loop is set; the loop back
    // replays it. Whether the start lies near the song's start or its end, the
    // device must then hold what a full chase from the song start gives: a chase
    // right after the loop back finds nothing to send. A mute set after the loop
    // was set no longer fits the snapshot: that loop back chases, with the same result.
    struct Case {
        const char* what;
        int32_t from;
        bool muteAfterSet;
    };
    for (const Case c : {Case{"near the start", 120, false}, Case{"near the end", 18020, false},
                         Case{"near the end, a mute since", 18020, true}}) {
        SCOPED_TRACE(c.what);
        RoutedSong routed(Smf(1, enginetest::MsPPQN, SettingsEverywhere(c.from)));
        vendrel::SteppedTimer timer;
        TMidiPlayer player(&timer);
        player.SetTrackOutputs(&routed.Outputs);
        player.SetPosition(std::max(c.from - 200, 0));
        player.SetLoop(c.from, c.from + 600);
        player.SetPlay(true);
        if (c.muteAfterSet) {
            std::array<bool, 16> mutes{};
            mutes[1] = true;
            player.Iterator().SetChannelMuted(mutes);
        }
        while (player.LoopCount() == 0 && timer.Running())
            timer.Tick();
        ASSERT_EQ(player.LoopCount(), 1u);
        EXPECT_EQ(player.LoopReplayCount(), c.muteAfterSet ? 0u : 1u);
        EXPECT_LT(player.Position(), c.from + 20) << "still in the quiet start of the loop";
        const std::vector<int32_t> replayed = DeviceState(routed.Outputs);
        routed.Recorder->Clear();

        player.SetPosition(c.from);   // a full chase from the song start
        EXPECT_EQ(Settings(routed.Recorder->Messages()), "") << "the replay left nothing for the chase to set";
        EXPECT_EQ(DeviceState(routed.Outputs), replayed);
        player.Stop();
    }
}

namespace {

// PPQN 500 at the default tempo, a tick a ms: two notes, the last note-off at 2000 ms
// and the track's end 1200 ms later, the rest the song leaves before it starts again.
std::vector<Track> SongWithARestAtItsEnd()
{
    Track tune;
    tune.NoteOn(100, 0, 60, 90).NoteOff(400, 0, 60).NoteOn(500, 0, 62, 90).NoteOff(1000, 0, 62).End(1200);
    return {tune};
}

constexpr int64_t SongEndNs = 3200 * int64_t(1000000);

} // namespace

TEST(MidiPlayerLoop, CycleGoesBackToTheSongStartAtTheSongsOwnEndOnTheSongClock)
{
    for (const int32_t percent : {100, 50, 130}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        RoutedSong routed(Smf(1, enginetest::MsPPQN, SongWithARestAtItsEnd()));
        vendrel::SteppedTimer timer;
        TMidiPlayer player(&timer);
        player.SetTrackOutputs(&routed.Outputs);
        player.SetTempoPercent(percent);
        player.SetCycle(true);
        const int64_t startNs = player.ClockNs();
        player.SetPlay(true);
        // Steps of odd lengths, so the end falls inside one.
        while (player.CycleCount() < 2 && timer.Running())
            timer.StepNs(4000321);
        while (player.Time() < 150 && timer.Running())   // the third round's first note
            timer.StepNs(4000321);

        EXPECT_TRUE(timer.Running()) << "the song never stops while Cycle is on";
        EXPECT_FALSE(player.EndOfSong());
        EXPECT_EQ(player.LoopCount(), 0u) << "no A-B loop";
        std::vector<int64_t> firstNotes, lastNoteOffs;
        for (const auto& e : routed.Recorder->Entries()) {
            if (e.What != vendrel::RecordingDevice::Kind::Message)
                continue;
            if (e.Message == vendrel::PackMessage(0x90, 60, 90))
                firstNotes.push_back(e.MomentNs);
            if (e.Message == vendrel::PackMessage(0x80, 62, 0))
                lastNoteOffs.push_back(e.MomentNs);
        }
        // Each round starts exactly one song length (its rest included) after the one
        // before: on the song clock, not after a stop and a new start.
        const auto real = [&](int64_t songNs) { return double(startNs + songNs * 100 / percent); };
        ASSERT_EQ(firstNotes.size(), 3u);
        for (std::size_t round = 0; round < 3; ++round)
            EXPECT_NEAR(double(firstNotes[round]), real(int64_t(round) * SongEndNs + 100000000), 1.0) << round;
        // The song's last note-off, at its last channel message, went out at its moment.
        ASSERT_GE(lastNoteOffs.size(), 2u);
        EXPECT_NEAR(double(lastNoteOffs[0]), real(2000000000), 1.0);
        EXPECT_EQ(UnmatchedNotes(routed.Recorder->Messages()), 1) << "only the third round's first note sounds";
        player.Stop();
    }
}

TEST(MidiPlayerLoop, CycleGivesWayToALoopAndEndsTheSongWhenTurnedOff)
{
    RoutedSong routed(Smf(1, enginetest::MsPPQN, SongWithARestAtItsEnd()));
    vendrel::SteppedTimer timer;
    TMidiPlayer player(&timer);
    player.SetTrackOutputs(&routed.Outputs);
    player.SetCycle(true);
    player.SetLoop(0, 1000);   // an A-B loop over the first note wins
    player.SetPlay(true);
    for (int i = 0; i < 600; ++i)
        timer.Tick();
    EXPECT_EQ(player.CycleCount(), 0u);
    EXPECT_EQ(player.LoopCount(), 2u);

    // Cycle off while it plays: at the end the song stops as it always has.
    player.ClearLoop();
    player.SetCycle(false);
    for (int i = 0; i < 1000 && timer.Running(); ++i)
        timer.Tick();
    EXPECT_FALSE(timer.Running());
    EXPECT_TRUE(player.EndOfSong());
    EXPECT_EQ(player.CycleCount(), 0u);

    // Cycle going down after the song ended leaves it ended (the window starts it
    // again); a Start from there goes round at the next step.
    player.SetCycle(true);
    EXPECT_TRUE(player.EndOfSong());
    player.SetPlay(true);
    timer.Tick();
    EXPECT_EQ(player.CycleCount(), 1u);
    EXPECT_LT(player.Time(), 10);

    // A song whose every channel message lies at tick 0 has nothing to go round.
    Track still;
    still.Control(0, 0, 7, 100).End(500);
    RoutedSong empty(Smf(1, enginetest::MsPPQN, {still}));
    TMidiPlayer other(&timer);
    player.Stop();
    other.SetTrackOutputs(&empty.Outputs);
    other.SetCycle(true);
    other.SetPlay(true);
    for (int i = 0; i < 300 && timer.Running(); ++i)
        timer.Tick();
    EXPECT_TRUE(other.EndOfSong());
    EXPECT_EQ(other.CycleCount(), 0u);
}
