// TMidiPosition: the three forms of a position, the tempo map of the first track,
// and the songs that would divide by zero or leave 32 bits.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "SongFixture.h"
#include "engine/cmpMidiIterator.h"

using namespace vendrel;

using enginetest::LoadedSong;
using testmidi::Bytes;
using testmidi::Smf;
using testmidi::Track;

namespace {

// Counts the calls of the two overridable steps, as the event iterator will see them.
class CountingPosition : public TMidiPosition {
public:
    int Resets = 0;
    int Updates = 0;
    // The base step has to run as well, since it does the actual return to the start; the override
    // only adds the count.
    void Reset() override
    {
        TMidiPosition::Reset();
        ++Resets;
    }
    // Replaces the base step, so a test sees how often a move announces itself and nothing else
    // happens.
    void Update() override { ++Updates; }
};

// Bar, beat and tick as one value, so that a single expectation compares all three. They count
// from zero: the song start is 0:0:0.
struct Bbt {
    int32_t Bar, Beat, Tick;
    bool operator==(const Bbt&) const = default;
};

Bbt At(const TMidiPosition& p) { return {p.Bar(), p.Beat(), p.Tick()}; }

// Lets the test framework print a position as 1:2:30 when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Bbt& b)
{
    return os << b.Bar << ':' << b.Beat << ':' << b.Tick;
}

// A first track holding only the given tempo-map events, and a second track with a
// note from 0 to endTick, so the song has an end of its own.
Bytes TempoMapSong(uint16_t ppqn, Track first, int32_t endTick = 1000)
{
    // These events take the distance from the event before them, not an absolute tick, so the note
    // ends at endTick because it starts at 0.
    Track notes;
    notes.NoteOn(0, 0, 60, 100).NoteOff(uint32_t(endTick), 0, 60).End();
    // End is added here, so callers pass the first track without it. The track is taken by value
    // and the caller's copy stays open.
    return Smf(1, ppqn, {first.End(), notes});
}

} // namespace

TEST(MidiPosition, WithoutASongUsesTheDefaults)
{
    CountingPosition p;
    EXPECT_EQ(p.MidiData(), nullptr);
    EXPECT_EQ(p.PPQN(), 180);
    EXPECT_EQ(p.Tempo(), 500000);   // the Standard MIDI File default: 120 bpm
    EXPECT_EQ(p.Numerator(), 4);
    EXPECT_EQ(p.Denominator(), 2);
    EXPECT_EQ(p.TicksPerBeat(), 180);
    EXPECT_EQ(p.TicksPerBar(), 720);
    EXPECT_EQ(p.GetSongEnd(), 0);

    p.SetPosition(1000);
    EXPECT_EQ(At(p), (Bbt{1, 1, 100}));
    EXPECT_EQ(p.Time(), 2777);

    // Without a song a time move changes only Time.
    p.SetTime(5000);
    EXPECT_EQ(p.Time(), 5000);
    EXPECT_EQ(p.Position(), 1000);
    EXPECT_EQ(At(p), (Bbt{1, 1, 100}));
    EXPECT_EQ(p.Updates, 2);
}

TEST(MidiPosition, BarAndBeatLengthFollowTheSignature)
{
    struct Case {
        uint16_t ppqn;
        // The denominator is given as its exponent, as in the event itself: 3 means eighths.
        int numerator, power;
        int32_t beat, bar;            // expected lengths in ticks
        int32_t numeratorInForce, powerInForce;
    };
    // A beat is PPQN * 4 / 2^power ticks and a bar is numerator times that. For 6/8 at 96 this
    // gives 96 * 4 / 8 = 48 and 6 * 48 = 288.
    const Case cases[] = {
        {96, 6, 3, 48, 288, 6, 3},      // 6/8
        {96, 2, 1, 192, 384, 2, 1},     // 2/2
        {480, 3, 2, 480, 1440, 3, 2},   // 3/4
        {480, 5, 0, 1920, 9600, 5, 0},  // 5/1: shifted left
        {480, 7, 10, 1, 7, 7, 10},      // 480 >> 8 is still one tick
        // Signatures that would leave a zero divisor are passed over: 4/4 stays.
        {480, 0, 2, 480, 1920, 4, 2},   // numerator 0
        {480, 4, 11, 480, 1920, 4, 2},  // 480 >> 9 is 0
        {1, 4, 3, 1, 4, 4, 2},          // PPQN 1 has no eighth notes
        {480, 4, 34, 480, 1920, 4, 2},  // a shift of 32
        {65535, 4, 255, 65535, 262140, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PPQN " << c.ppqn << ", " << c.numerator << "/2^" << c.power);
        Track first;
        first.TimeSignature(0, c.numerator, c.power);
        LoadedSong song(TempoMapSong(c.ppqn, first));
        TMidiPosition p;
        p.SetMidiData(&song.Data);   // events at exactly the target (0) are applied
        EXPECT_EQ(p.TicksPerBeat(), c.beat);
        EXPECT_EQ(p.TicksPerBar(), c.bar);
        EXPECT_EQ(p.Numerator(), c.numeratorInForce);
        EXPECT_EQ(p.Denominator(), c.powerInForce);
        // A zero beat or bar length would show up here as a division by zero.
        p.GotoEnd();   // and the moves still work
        EXPECT_EQ(p.Position(), 1000);
    }
}

TEST(MidiPosition, ASignatureChangeInTheMiddleOfABarStartsANewBar)
{
    Track first;
    first.TimeSignature(0, 3, 2).TimeSignature(1000, 4, 2);
    LoadedSong song(TempoMapSong(480, first, 5000));

    struct Case {
        int32_t ticks;
        Bbt at;
    };
    const Case cases[] = {
        {999, {0, 2, 39}},     // still in the partial first bar of 3/4
        {1000, {1, 0, 0}},     // the partial bar counts as a whole one
        {1480, {1, 1, 0}},
        {2919, {1, 3, 479}},
        {2920, {2, 0, 0}},
        {500, {0, 1, 20}},     // backward
    };
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        p.SetPosition(c.ticks);
        EXPECT_EQ(At(p), c.at);
        EXPECT_EQ(p.Position(), c.ticks);
    }
    // The same positions by bar, beat and tick, and by time (500 ms per quarter,
    // so a time gives back the tick only where 24 ticks divide evenly).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        p.SetBarBeatTick(c.at.Bar, c.at.Beat, c.at.Tick);
        EXPECT_EQ(p.Position(), c.ticks);
        const int32_t ms = c.ticks * 500 / 480;
        EXPECT_EQ(p.Time(), ms);
        p.SetTime(ms);
        EXPECT_EQ(p.Position(), ms * 480 / 500);
        if (p.Position() == c.ticks) {
            EXPECT_EQ(At(p), c.at);
        }
    }
}

TEST(MidiPosition, TempoConvertsBothWaysWithTruncation)
{
    struct Case {
        const char* what;
        uint16_t ppqn;
        Track first;
        int32_t ticks, timeAtTicks;     // SetPosition(ticks) gives Time timeAtTicks
        int32_t ms, positionAtMs;       // SetTime(ms) gives Position positionAtMs
        int32_t tempoAtEnd;
    };
    const Case cases[] = {
        {"07 A1 20 at tick 0", 480, Track().Tempo(0, 500000), 960, 1000, 1000, 960, 500000},
        // The microseconds are kept: 481 ticks last 546.58 ms, 546 ms hold 480.48 ticks.
        {"08 52 AE kept exactly", 480, Track().Tempo(0, 545454), 481, 546, 546, 480, 545454},
        {"no tempo event: 120 bpm", 480, Track(), 960, 1000, 1200, 1152, 500000},
        {"tempo change", 480, Track().Tempo(0, 500000).Tempo(960, 250000), 1920, 1500, 1250, 1440, 250000},
        // Each tempo change is anchored at its exact time: 3 x 71.43 ms, not 3 x 71.
        {"segments stay exact", 7, Track().Tempo(0, 500000).Tempo(1, 500000), 3, 214, 214, 2, 500000},
        // Below 1000 microseconds per quarter (60,000 bpm) no tempo: passed over.
        {"999 us ignored", 480, Track().Tempo(0, 500000).Tempo(480, 999), 960, 1000, 1000, 960, 500000},
        {"0 us ignored", 480, Track().Tempo(0, 0), 960, 1000, 1200, 1152, 500000},
        {"1000 us is 1 ms", 480, Track().Tempo(0, 1000), 960, 2, 2, 960, 1000},
        // 480 ticks last 16,777.215 ms: 16,777 ms hold 479.99 of them.
        {"slowest tempo", 480, Track().Tempo(0, 0xFFFFFF), 480, 16777, 16777, 479, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedSong song(TempoMapSong(c.ppqn, c.first, 5000));
        TMidiPosition p;
        p.SetMidiData(&song.Data);
        p.SetPosition(c.ticks);
        EXPECT_EQ(p.Time(), c.timeAtTicks);
        p.SetTime(c.ms);
        EXPECT_EQ(p.Time(), c.ms);
        EXPECT_EQ(p.Position(), c.positionAtMs);
        p.GotoEnd();
        EXPECT_EQ(p.Tempo(), c.tempoAtEnd);
    }
}

TEST(MidiPosition, BackwardMovesResetAndForwardMovesDoNot)
{
    Track first;
    // The distances add up: the signature changes at tick 960 and the tempo at 960 + 1920 = 2880.
    first.Tempo(0, 500000).TimeSignature(960, 3, 2).Tempo(1920, 250000);
    LoadedSong song(TempoMapSong(480, first, 10000));
    CountingPosition p;
    p.SetMidiData(&song.Data);
    const int resets = p.Resets;

    p.SetPosition(3000);
    const Bbt far = At(p);
    const int32_t farTime = p.Time();
    const int32_t farIndex = p.TempoIndex();
    p.SetPosition(3000);   // the same position is no backward move
    // Tick 3000 is 3000 ms up to the tempo change plus 120 * 250 / 480 = 62 ms. Going back from
    // 3062 ms gives tick 2999, yet this is no backward move, because SetTime compares times. The
    // bar move after it then goes forward by one tick.
    p.SetTime(farTime);
    p.SetBarBeatTick(far.Bar, far.Beat, far.Tick);
    EXPECT_EQ(p.Resets, resets);

    struct Case {
        const char* what;
        void (*move)(TMidiPosition&);
    };
    // One backward target for each way of moving; the last one goes back a single tick inside the
    // same bar. The lambdas capture nothing, which lets them convert to plain function pointers.
    const Case moves[] = {
        {"SetPosition", [](TMidiPosition& q) { q.SetPosition(1000); }},
        {"SetTime", [](TMidiPosition& q) { q.SetTime(1000); }},
        {"SetBarBeatTick", [](TMidiPosition& q) { q.SetBarBeatTick(0, 1, 0); }},
        {"SetBarBeatTick, same bar", [](TMidiPosition& q) { q.SetBarBeatTick(q.Bar(), q.Beat(), q.Tick() - 1); }},
    };
    for (const Case& m : moves) {
        SCOPED_TRACE(m.what);
        p.SetPosition(3000);
        const int before = p.Resets;
        m.move(p);
        // Exactly one reset: a move must not return to the start twice.
        EXPECT_EQ(p.Resets, before + 1);
        // Back where a fresh scan would have put us: the later events are pending again.
        TMidiPosition fresh;
        fresh.SetMidiData(&song.Data);
        fresh.SetPosition(p.Position());
        EXPECT_EQ(p.TempoIndex(), fresh.TempoIndex());
        EXPECT_EQ(p.Tempo(), fresh.Tempo());
        EXPECT_EQ(p.Numerator(), fresh.Numerator());
        // This holds for the time move as well, because 1000 ms at 500 ms per quarter is exactly
        // tick 960 and nothing is lost in truncation.
        EXPECT_EQ(p.Time(), fresh.Time());
        EXPECT_EQ(At(p), At(fresh));
    }
    // Going forward again must apply the same events a second time and end at the same index.
    p.SetPosition(3000);
    EXPECT_EQ(p.TempoIndex(), farIndex);
}

TEST(MidiPosition, TargetsBeforeTheStartLeaveTheSongStart)
{
    LoadedSong song(TempoMapSong(480, Track().Tempo(0, 500000)));
    struct Case {
        const char* what;
        void (*move)(TMidiPosition&);
        // Whether the move ends with Update. SetPosition calls it even for a negative target,
        // while a bar, beat and tick before the start only resets.
        bool updates;
    };
    const Case cases[] = {
        {"SetPosition(-5)", [](TMidiPosition& p) { p.SetPosition(-5); }, true},
        {"SetPosition(INT_MIN)", [](TMidiPosition& p) { p.SetPosition(INT_MIN); }, true},
        {"bar -1", [](TMidiPosition& p) { p.SetBarBeatTick(-1, 0, 0); }, false},
        {"beat -1 of bar 0", [](TMidiPosition& p) { p.SetBarBeatTick(0, -1, 0); }, false},
        {"tick -1", [](TMidiPosition& p) { p.SetBarBeatTick(0, 0, -1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingPosition p;
        p.SetMidiData(&song.Data);
        // Moves away from the start first; otherwise a move that did nothing would pass as well.
        p.SetPosition(2000);
        const int updates = p.Updates;
        c.move(p);
        EXPECT_EQ(p.Position(), 0);
        EXPECT_EQ(p.Time(), 0);
        EXPECT_EQ(At(p), (Bbt{0, 0, 0}));
        EXPECT_EQ(p.Updates, updates + (c.updates ? 1 : 0));
    }
}

TEST(MidiPosition, TargetsBeyondTheSongEndAreReached)
{
    LoadedSong song(TempoMapSong(480, Track().Tempo(0, 500000), 960));
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    // The song ends at tick 960, but no move is held there: the last tempo simply goes on, 100000
    // * 500 / 480 = 104166.
    p.SetPosition(100000);
    EXPECT_EQ(p.Position(), 100000);
    EXPECT_EQ(p.Time(), 104166);
    p.SetTime(INT_MAX);
    EXPECT_EQ(p.Time(), INT_MAX);
    // The expected value is worked out in 64 bits, since INT_MAX * 480 does not fit in 32.
    EXPECT_EQ(p.Position(), int32_t(int64_t(INT_MAX) * 480 / 500));
    p.SetBarBeatTick(100, 0, 0);
    EXPECT_EQ(p.Position(), 192000);
}

TEST(MidiPosition, BeatsAndTicksCarryIntoTheNextBars)
{
    struct Case {
        Bbt target;
        Bbt at;
        int32_t position;
    };
    const Case cases[] = {
        {{0, 4, 0}, {1, 0, 0}, 720},
        {{0, 0, 720}, {1, 0, 0}, 720},
        {{0, 9, 200}, {2, 2, 20}, 1820},
        {{2, -3, 0}, {1, 1, 0}, 900},   // a negative beat that stays after the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target);
        TMidiPosition p;   // without a song: 180 ticks per quarter, 4/4
        p.SetBarBeatTick(c.target.Bar, c.target.Beat, c.target.Tick);
        EXPECT_EQ(At(p), c.at);
        EXPECT_EQ(p.Position(), c.position);
        EXPECT_EQ(p.Time(), c.position * 500 / 180);
    }
}

TEST(MidiPosition, SetBarBeatTickRetargetsAfterASignatureChange)
{
    // 2/4 for bar 0 (until tick 960), then 6/8 bars of 1440 ticks from bar 1 on: the
    // target first worked out in 2/4 must be worked out again in 6/8.
    LoadedSong song(TempoMapSong(480, Track().TimeSignature(0, 2, 2).TimeSignature(960, 6, 3), 10000));
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    // In 2/4 the target would be 3 * 960 + 2 * 480 + 10 = 3850. Passing the change at 960 makes it
    // 960 + 2 * 1440 + 2 * 240 + 10 = 4330, since two of the three bars are now 6/8.
    p.SetBarBeatTick(3, 2, 10);
    EXPECT_EQ(p.Position(), 960 + 2 * 1440 + 2 * 240 + 10);
    EXPECT_EQ(At(p), (Bbt{3, 2, 10}));
    // Bar and tick of the last signature change are the base from which later bars are counted.
    EXPECT_EQ(p.SignatureBar(), 1);
    EXPECT_EQ(p.SignatureTick(), 960);
}

TEST(MidiPosition, SongEndIsTheLastChannelMessage)
{
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        int32_t end;
    };
    // The End event does not lengthen a song, nor do meta events or SysEx after the last note. A
    // track without channel messages still counts with the tick of its first event, which gives
    // 300 in the fourth row.
    const Case cases[] = {
        {"end of track 2000 ticks later",
         {Track().NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End(2000)}, 480},
        {"trailing text and SysEx",
         {Track().NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).TextEvent(100, "x").SysEx(100, 0xF0, {0x7E, 0xF7}).End(10)},
         480},
        {"the latest track wins",
         {Track().Tempo(0, 500000).End(5000), Track().Program(10, 1, 5).End(), Track().NoteOn(0, 2, 60, 1).NoteOff(700, 2, 60).End()},
         700},
        {"a track of meta events counts with its first event",
         {Track().TextEvent(300, "only text").End(9000)}, 300},
        {"no tracks", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedSong song(Smf(1, 480, c.tracks));
        TMidiPosition p;
        p.SetMidiData(&song.Data);
        EXPECT_EQ(p.GetSongEnd(), c.end);
        p.GotoEnd();
        EXPECT_EQ(p.Position(), c.end);
    }
}

TEST(MidiPosition, OnlyTheFirstTrackMakesTheTempoMap)
{
    Track first;
    first.NoteOn(0, 0, 60, 100).NoteOff(1920, 0, 60);
    Track second;
    second.Tempo(0, 250000).TimeSignature(0, 3, 2).NoteOn(0, 1, 60, 100).NoteOff(1920, 1, 60);
    LoadedSong song(Smf(1, 480, {first.End(), second.End()}));
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    p.GotoEnd();
    EXPECT_EQ(p.Tempo(), 500000);
    EXPECT_EQ(p.Time(), 2000);
    EXPECT_EQ(At(p), (Bbt{1, 0, 0}));
}

TEST(MidiPosition, AnEmptyFirstTrackTimesTheSongAtTheDefaults)
{
    Track second;
    second.Program(0, 3, 40).NoteOn(0, 3, 60, 100).NoteOff(1800, 3, 60).End();
    LoadedSong song(Smf(1, 180, {Track().End(), second}));
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    EXPECT_EQ(p.GetSongEnd(), 1800);
    p.GotoEnd();
    EXPECT_EQ(p.Time(), 5000);
    EXPECT_EQ(At(p), (Bbt{2, 2, 0}));
    p.SetTime(2500);
    EXPECT_EQ(p.Position(), 900);
    EXPECT_EQ(p.TempoIndex(), 1);

    // A song with no tracks at all still moves.
    LoadedSong none(Smf(1, 96, {}));
    p.SetMidiData(&none.Data);
    EXPECT_EQ(p.PPQN(), 96);
    p.SetTime(1000);
    EXPECT_EQ(p.Position(), 192);
}

TEST(MidiPosition, ADivisionOfZeroIsTimedAt180TicksPerQuarter)
{
    LoadedSong song(TempoMapSong(0, Track().Tempo(0, 500000).TimeSignature(0, 3, 3), 900));
    // The song data keeps the zero from the file; the replacement by 180 happens in the position.
    ASSERT_EQ(song.Data.PPQN(), 0);
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    EXPECT_EQ(p.PPQN(), 180);
    p.GotoEnd();
    EXPECT_EQ(p.Time(), 2500);
    // Eighths at 180 per quarter last 90 ticks and a 3/8 bar 270, so tick 900 = 3 * 270 + 90 is
    // bar 3, beat 1.
    EXPECT_EQ(p.TicksPerBeat(), 90);
    EXPECT_EQ(At(p), (Bbt{3, 1, 0}));
    p.SetTime(1000);
    EXPECT_EQ(p.Position(), 360);
}

TEST(MidiPosition, ShortTempoMapEventsAreNotRecognised)
{
    // FF 51 with two data bytes, FF 58 with one: neither reads past its block.
    Track first;
    first.Meta(0, 0x51, Bytes{0x07, 0xA1}).Meta(0, 0x58, Bytes{0x03});
    LoadedSong song(TempoMapSong(480, first));
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    p.SetPosition(960);
    EXPECT_EQ(p.Tempo(), 500000);
    EXPECT_EQ(p.Numerator(), 4);
    EXPECT_EQ(p.Time(), 1000);
}

TEST(MidiPosition, LongSongsFormTheirProductsIn64Bits)
{
    // 2^31 - 1 ticks at 65535 ticks per quarter: the tick and tempo product leaves 32
    // bits, the result (about 4.5 hours) does not.
    Track first;
    first.Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(0x7FFFFFFF, 0, 60).End();
    LoadedSong song(Smf(0, 0xFFFF, {first}));
    TMidiPosition p;
    p.SetMidiData(&song.Data);
    EXPECT_EQ(p.GetSongEnd(), INT_MAX);
    p.GotoEnd();
    EXPECT_EQ(p.Position(), INT_MAX);
    EXPECT_EQ(p.Time(), int32_t(int64_t(INT_MAX) * 500 / 65535));
    // A bar has 262140 ticks, so this is bar 8192, with 32767 ticks left over.
    EXPECT_EQ(p.Bar(), INT_MAX / (65535 * 4));
    p.SetTime(p.Time());
    EXPECT_EQ(p.Position(), int32_t(int64_t(p.Time()) * 65535 / 500));
    // The product 8192 * 262140 = 2147450880 still fits in 32 bits, so the start of the last bar
    // can be reached.
    p.SetBarBeatTick(p.Bar(), 0, 0);
    EXPECT_EQ(p.Position(), p.Bar() * (65535 * 4));
}

TEST(MidiPosition, SongsOf2To31TicksKeepTo32Bits)
{
    // The latest time a store holds is 2^31 - 1 ticks (the loader refuses later
    // ones), here with the slowest tempo: every move must still keep to the 32-bit
    // rules and finish (the sanitizers watch for overflow and bad shifts here).
    Track first;
    // The second tempo comes 0x7FFFFFF0 + 0x0F = 0x7FFFFFFF ticks in, so the tempo map changes on
    // the very last tick.
    first.Tempo(0, 16777215).NoteOn(0, 0, 60, 100).NoteOff(0x7FFFFFF0, 0, 60)
        .Tempo(0x0F, 500000).TimeSignature(0, 7, 0).NoteOn(0, 0, 62, 100).End();
    Track second;
    second.NoteOn(0, 1, 60, 100).NoteOff(0x7FFFFFF0, 1, 60).End();
    LoadedSong song(Smf(1, 1, {first, second}));

    TMidiPosition p;
    p.SetMidiData(&song.Data);
    EXPECT_EQ(p.GetSongEnd(), 0x7FFFFFFF);
    p.GotoEnd();
    EXPECT_EQ(p.Position(), 0x7FFFFFFF);
    // The events on the last tick itself have been applied too, so the index stands behind the
    // last event of the track.
    EXPECT_EQ(p.TempoIndex(), song.Data.GetTrack(0)->EventCount);
    // At one tick per quarter and 16777 ms each, the true time leaves 32 bits. No number is
    // pinned; the test only asks that the same value comes back after the extreme moves.
    const int32_t endTime = p.Time();
    p.SetPosition(INT_MAX);
    p.SetTime(INT_MAX);
    p.SetTime(INT_MIN);
    p.SetBarBeatTick(INT_MAX, INT_MAX, INT_MAX);
    p.SetBarBeatTick(INT_MIN, INT_MIN, INT_MIN);
    // A plain move to the start, to bring the position to a known state whatever the extreme
    // targets left behind.
    p.SetBarBeatTick(0, 0, 0);
    EXPECT_EQ(p.Position(), 0);
    EXPECT_EQ(p.Time(), 0);
    p.GotoEnd();
    EXPECT_EQ(p.Time(), endTime);
}

TEST(MidiPosition, AttachingASongKeepsTheTickPosition)
{
    LoadedSong slow(TempoMapSong(480, Track().Tempo(0, 1000000), 10000));
    LoadedSong fast(TempoMapSong(480, Track().Tempo(0, 250000), 10000));
    CountingPosition p;
    p.SetMidiData(&slow.Data);
    p.SetPosition(960);
    EXPECT_EQ(p.Time(), 2000);

    const int resets = p.Resets;
    p.SetMidiData(&slow.Data);   // the same song: nothing
    EXPECT_EQ(p.Resets, resets);

    p.SetMidiData(&fast.Data);
    EXPECT_EQ(p.Resets, resets + 1);
    EXPECT_EQ(p.Position(), 960);
    EXPECT_EQ(p.Time(), 500);

    p.SetMidiData(nullptr);
    EXPECT_EQ(p.Position(), 960);
    EXPECT_EQ(p.PPQN(), 180);
    EXPECT_EQ(p.Time(), 2666);
}

TEST(MidiPosition, AssignCopiesThePositionAndClearsTheMutes)
{
    LoadedSong song(TempoMapSong(96, Track().Tempo(0, 400000).TimeSignature(0, 6, 3), 5000));
    TMidiPosition source;
    source.SetMidiData(&song.Data);
    source.SetPosition(1234);

    CountingPosition copy;
    std::array<bool, 16> mutes{};
    mutes[3] = mutes[15] = true;
    copy.SetChannelMuted(mutes);
    EXPECT_TRUE(copy.ChannelMuted(3));
    EXPECT_TRUE(copy.ChannelMuted(15));
    EXPECT_FALSE(copy.ChannelMuted(4));
    EXPECT_FALSE(copy.ChannelMuted(16));
    EXPECT_FALSE(copy.ChannelMuted(-1));

    copy.Assign(source);
    EXPECT_EQ(copy.MidiData(), &song.Data);
    EXPECT_EQ(copy.Position(), 1234);
    EXPECT_EQ(copy.Time(), source.Time());
    EXPECT_EQ(copy.PPQN(), 96);
    EXPECT_EQ(copy.Tempo(), 400000);
    EXPECT_EQ(copy.TicksPerBar(), 288);
    EXPECT_EQ(At(copy), At(source));
    EXPECT_EQ(copy.TempoIndex(), source.TempoIndex());
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_FALSE(copy.ChannelMuted(ch));
    EXPECT_EQ(copy.Updates, 0);

    // It moves on from there as the source would.
    copy.SetPosition(2000);
    source.SetPosition(2000);
    EXPECT_EQ(copy.Time(), source.Time());
}

TEST(MidiPosition, MovesWithoutUpdateAndEveryMoveWithIt)
{
    LoadedSong song(TempoMapSong(480, Track().Tempo(0, 500000)));
    CountingPosition p;
    p.SetMidiData(&song.Data);
    const int updates = p.Updates;   // SetMidiData ends with SetPosition
    // The Move forms do the same work but leave Update to the caller; 1000 ms is again tick 960.
    p.MoveToPosition(500);
    p.MoveToTime(1000);
    EXPECT_EQ(p.Position(), 960);
    EXPECT_EQ(p.Updates, updates);
    p.SetPosition(100);
    p.SetTime(100);
    p.SetBarBeatTick(1, 0, 0);
    p.GotoEnd();
    EXPECT_EQ(p.Updates, updates + 4);
}

TEST(MidiPosition, RecognisesTempoMapEvents)
{
    uint8_t tempo[] = {0x51, 0x08, 0x52, 0xAE};
    uint8_t signature[] = {0x58, 0x06, 0x03, 0x18, 0x08};
    uint8_t text[] = {0x01, 'a', 'b', 'c'};
    auto meta = [](uint8_t* block, uint16_t length) {
        TTrackEvent e{};
        e.Data.Status = 0xFF;
        e.Data.ExtData = block;
        e.DataLength = length;
        return e;
    };
    int32_t us = -1, num = -1, den = -1;
    EXPECT_TRUE(TMidiPosition::IsTempo(meta(tempo, 4), us));
    EXPECT_EQ(us, 545454);
    EXPECT_FALSE(TMidiPosition::IsTempo(meta(tempo, 3), us));
    EXPECT_FALSE(TMidiPosition::IsTempo(meta(signature, 5), us));
    EXPECT_TRUE(TMidiPosition::IsTimeSignature(meta(signature, 5), num, den));
    EXPECT_EQ(num, 6);
    EXPECT_EQ(den, 3);
    EXPECT_FALSE(TMidiPosition::IsTimeSignature(meta(text, 4), num, den));

    TTrackEvent note{};
    note.Data.Status = 0x90;
    note.Data.Data1 = 0x51;
    EXPECT_FALSE(TMidiPosition::IsTempo(note, us));
}
