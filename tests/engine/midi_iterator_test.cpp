// TMidiIterator: what a pass sends while chasing and while playing, in which order,
// through mutes and transposition, and what it captures of lyrics, texts and chords.
// Songs run at one tick per millisecond, so Advance(ms) moves that many ticks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayRig.h"
#include "engine/cmpMidiIterator.h"

using namespace vendrel;

using enginetest::MsPPQN;
using enginetest::RoutedSong;
using testmidi::Bytes;
using testmidi::Smf;
using testmidi::Track;

namespace {

// A routed song with an iterator attached to it, at the song start, nothing recorded.
class IteratorRig : public RoutedSong {
public:
    // The base class is built first, so the song is loaded and its outputs are active on the
    // recorder before the iterator is given pointers to either.
    explicit IteratorRig(const std::vector<Track>& tracks) : RoutedSong(Smf(1, MsPPQN, tracks))
    {
        It.SetMidiData(&Song.Data);
        It.SetTrackOutputs(&Outputs);
        It.ReserveTexts();
        // Activating the outputs already sends things such as the tracks' first programs. Dropping
        // them here lets a test's first Sent() hold only what its own moves caused.
        Sent();
    }
    // As a member of the derived class, the iterator is destroyed before the Outputs and Song it
    // was pointed at.
    TMidiIterator It;
};

// Takes the track by value, so the caller's builder stays without its end event.
Track Ended(Track t)
{
    t.End();
    return t;
}

// Payload of a sequencer-specific meta event (0x7F). The tests below show how it is read: root
// 0x31 is C and 0x35 is G, type 0x00 adds nothing to the name, 0x08 adds "min", and root 0x00
// gives no name at all.
Bytes Chord(uint8_t root, uint8_t type)
{
    return {0x43, 0x7B, 0x01, root, type, 0x00, 0x00};
}

} // namespace

// The deltas put the first volume at tick 10, the bend at 20, the pressure at 30 and the second
// volume at 1040. A move to 500 therefore passes the first three and must leave out volume 50. The
// note from tick 0 to 40 is passed whole and stays silent.
TEST(MidiIterator, ChasingSendsSettingsButNoNotes)
{
    Track t;
    t.Program(0, 0, 5)
        .NoteOn(0, 0, 60, 100)
        .Control(10, 0, 7, 80)
        .Event(10, {0xE0, 0x00, 0x50})   // pitch bend
        .Event(10, {0xD0, 0x40})         // channel pressure
        .NoteOff(10, 0, 60)
        .Control(1000, 0, 7, 50);        // beyond the target
    IteratorRig rig({Ended(t)});

    rig.It.SetPosition(500);
    EXPECT_EQ(rig.Sent(), "B0 07 50, E0 00 50, D0 40") << "program 5 went out with the track outputs";
    EXPECT_FALSE(rig.It.EndOfSong());
}

TEST(MidiIterator, AChaseSendsEachChannelsSettledStateOnce)
{
    // On the way: a bank and two programs, two volumes, 50 presses of the pedal, the
    // bend range set through registered parameter 0, three bends, two pressures, and
    // on channel 1 nothing but notes.
    Track t;
    t.Program(0, 0, 5).Control(5, 0, 0, 1).Program(0, 0, 6).Control(5, 0, 7, 100).Control(10, 0, 7, 110);
    for (int i = 0; i < 50; ++i)
        t.Control(2, 0, 64, 127).Control(2, 0, 64, 0);
    t.Control(2, 0, 64, 127);
    t.Control(10, 0, 101, 0).Control(0, 0, 100, 0).Control(0, 0, 6, 12);
    t.Event(10, {0xE0, 0x00, 0x50}).Event(1, {0xE0, 0x00, 0x40}).Event(1, {0xE0, 0x00, 0x60});
    t.Event(1, {0xD0, 0x40}).Event(1, {0xD0, 0x20}).NoteOn(0, 1, 60, 100).NoteOff(10, 1, 60);
    IteratorRig rig({Ended(t)});

    // The pedal presses run from tick 22 to 222, the bend range follows at 232, and the last event
    // lies at 256, so both 1000 and 1500 are past everything in the track.
    rig.It.SetPosition(1000);
    // Each value is the last one passed: volume 110 is 6E, the 101 pedal messages shrink to a
    // single 7F, the bend ends at 60 and the pressure at 20. Controller 32 (B0 20 00) goes out
    // with the bank although the song sets only controller 0.
    EXPECT_EQ(rig.Sent(), "B0 00 01, B0 20 00, C0 06, B0 07 6E, B0 40 7F, B0 65 00, B0 64 00, B0 06 0C, "
                          "E0 00 60, D0 20")
        << "bank before program, controllers in order, the bend range through its parameter";
    rig.It.SetPosition(1500);
    EXPECT_EQ(rig.Sent(), "") << "nothing passed, nothing sent";

    // Back to tick 15: from the defaults, so the pedal, bend and pressure return to
    // theirs, and only the volume of tick 10 differs from what the device holds.
    rig.It.SetPosition(15);
    // Bank 1 and program 6, both set at tick 5, still hold at tick 15 and the device has them, so
    // neither is repeated.
    EXPECT_EQ(rig.Sent(), "B0 07 64, B0 40 00, E0 00 40, D0 00");
    rig.It.ChaseTo(15);
    EXPECT_EQ(rig.Sent(), "") << "the state of tick 15 again: nothing differs";
}

// The limit is exclusive: an event at tick t goes out in the pass that ends at t + 1 or later.
// That is why so many tests here advance one tick further than the event they wait for.
TEST(MidiIterator, ANoteIsDueOnlyOnceThePositionHasPassedIt)
{
    Track t;
    t.NoteOn(0, 0, 48, 90).NoteOn(100, 0, 60, 100).NoteOff(100, 0, 60);
    IteratorRig rig({Ended(t)});

    EXPECT_EQ(rig.Sent(), "") << "at position 0 nothing is due, not even tick 0";
    rig.It.Advance(1);
    EXPECT_EQ(rig.Sent(), "90 30 5A");
    rig.It.Advance(99);
    EXPECT_EQ(rig.It.Position(), 100);
    EXPECT_EQ(rig.Sent(), "") << "an event at exactly the position waits";
    rig.It.Advance(1);
    EXPECT_EQ(rig.Sent(), "90 3C 64");
}

// A pass finishes one track before it starts the next, so the first track's event of tick 10
// precedes the second track's event of tick 5. Order by time holds within a track, not across
// tracks of the same pass.
TEST(MidiIterator, TracksAreSentOneAfterAnotherWithinAPass)
{
    Track first, second;
    first.Control(10, 0, 7, 10);
    second.Control(5, 1, 7, 5);
    IteratorRig rig({Ended(first), Ended(second)});

    rig.It.Advance(20);
    EXPECT_EQ(rig.Sent(), "B0 07 0A, B1 07 05");
}

// What decides is the second data byte: on a muted channel a message passes when Data2 is 0.
// Program change and channel pressure carry one data byte, so they pass whatever their value,
// while a centred pitch bend (0, 64) is held back.
TEST(MidiIterator, AMutedChannelPassesOnlyWhatSetsSomethingToZero)
{
    struct Case {
        Bytes Event;
        bool Sent;
    };
    const std::vector<Case> cases = {
        {{0x92, 60, 90}, false},  // note on
        {{0x92, 60, 0}, true},    // note on of velocity 0
        {{0x82, 60, 64}, false},  // note off with release velocity
        {{0x82, 60, 0}, true},    // note off of release 0
        {{0xC2, 7}, true},        // program change
        {{0xB2, 7, 100}, false},  // volume
        {{0xB2, 64, 0}, true},    // sustain pedal up
        {{0xD2, 30}, true},       // channel pressure: Data2 is 0
        {{0xE2, 0, 64}, false},   // pitch bend
    };
    for (const Case& c : cases) {
        Track t;
        t.Event(10, c.Event);
        // A new rig for each case keeps the controller and program state left by one message from
        // influencing the next.
        IteratorRig rig({Ended(t)});
        std::array<bool, 16> muted{};
        muted[2] = true;
        rig.It.SetChannelMuted(muted);
        rig.It.Advance(20);
        const std::string text = rig.Sent();
        EXPECT_EQ(!text.empty(), c.Sent) << vendrel::RecordingDevice::Describe(
            vendrel::PackMessage(c.Event[0], c.Event[1], c.Event.size() > 2 ? c.Event[2] : 0));
    }
}

// Keys move by 2, from 3C to 3E, for notes and key pressure on channel nibble 0. Nibble 9, the
// percussion channel, keeps 3C, and so does the volume message, whose data bytes are no keys.
TEST(MidiIterator, TranspositionMovesNotesOutsideChannelTen)
{
    Track t;
    t.NoteOn(10, 0, 60, 100)
        .NoteOn(0, 9, 60, 100)
        .Event(0, {0xA0, 60, 30})   // key pressure follows the key
        .Control(0, 0, 7, 100)
        .NoteOff(10, 0, 60)
        .NoteOff(0, 9, 60);
    IteratorRig rig({Ended(t)});

    rig.It.SetTranspose(2);
    rig.It.SetTransposeOn(true);
    rig.It.Advance(30);
    EXPECT_EQ(rig.Sent(), "90 3E 64, 99 3C 64, A0 3E 1E, B0 07 64, 80 3E 00, 89 3C 00");

    rig.It.SetPosition(0);
    rig.It.SetTranspose(0);
    rig.Sent();
    // Position 11 takes in the events of tick 10 but not the note-offs at 20. Volume 100 goes out
    // again although the device already holds it: playing sends events as they come, and only
    // chasing compares first.
    rig.It.Advance(11);
    EXPECT_EQ(rig.Sent(), "90 3C 64, 99 3C 64, A0 3C 1E, B0 07 64") << "the stored events are unchanged";
}

TEST(MidiIterator, ATransposedKeyOutsideTheRangeIsDroppedWithItsNoteOff)
{
    Track t;
    t.NoteOn(10, 0, 120, 100)
        .NoteOn(0, 1, 5, 100)
        .NoteOff(10, 1, 5)
        .NoteOff(10, 0, 120)
        .NoteOn(10, 0, 120, 100)
        .NoteOff(10, 0, 120)
        .NoteOn(10, 2, 3, 100)
        .NoteOff(10, 2, 3);
    IteratorRig rig({Ended(t)});

    rig.It.SetTransposeOn(true);
    rig.It.SetTranspose(10);
    // Position 21 covers both note-ons at tick 10 and the note-off of key 5 at tick 20. Key 5
    // becomes 15 (0F), whereas 120 becomes 130, past the top key 127.
    rig.It.Advance(21);
    EXPECT_EQ(rig.Sent(), "91 0F 64, 81 0F 00") << "key 120 + 10 is no key";
    // Even when the transposition changes before it, the note-off of a dropped note
    // stays unsent; the next note of that key plays again.
    rig.It.SetTranspose(0);
    // This pass reaches only the note-off of tick 30. With transposition 0 its key 120 would be
    // valid again, so it is held back because its note-on was dropped, not because of its own key.
    rig.It.Advance(10);
    EXPECT_EQ(rig.Sent(), "");
    rig.It.Advance(20);
    EXPECT_EQ(rig.Sent(), "90 78 64, 80 78 00");
    rig.It.SetTranspose(-10);
    rig.It.Advance(20);
    EXPECT_EQ(rig.Sent(), "") << "key 3 - 10 is no key either";
    for (uint32_t m : rig.Recorder->Messages())
        EXPECT_TRUE(vendrel::IsValidChannelMessage(m)) << vendrel::RecordingDevice::Describe(m);
}

TEST(MidiIterator, ADroppedNoteOffPassedWhileChasingIsForgotten)
{
    Track t;
    t.NoteOn(10, 0, 120, 100).NoteOff(10, 0, 120).NoteOn(100, 0, 120, 100).NoteOff(10, 0, 120);
    IteratorRig rig({Ended(t)});
    rig.It.SetTransposeOn(true);
    rig.It.SetTranspose(10);
    rig.It.Advance(11);                  // the first note-on is dropped
    // The position goes from 11 to 100 and so passes the note-off at tick 20 without playing it.
    // The second note, at 120 and 130, must then come out complete.
    rig.It.SetPosition(100);             // its note-off is passed over
    rig.It.SetTranspose(0);
    rig.It.Advance(100);
    EXPECT_EQ(rig.Sent(), "90 78 64, 80 78 00");
}

// After a pass, the text of the next pending event is captured. "Hel" is due at tick 0, so once it
// has passed the text is already that of "lo", 479 ticks early.
TEST(MidiIterator, LyricModeOneShowsEachSyllableOneEventAhead)
{
    Track t;
    t.Lyric(0, "Hel").Lyric(480, "lo");
    IteratorRig rig({Ended(t)});
    rig.It.SetLyricMode(1);
    rig.It.SetLyricCapture(true);

    rig.It.Advance(1);
    EXPECT_EQ(rig.It.LyricText(), "lo");
    EXPECT_EQ(rig.It.LastLyric(), "lo");
}

TEST(MidiIterator, LyricModeOneTakesTheFirstLineBreakOut)
{
    struct Case {
        std::string Text;
        std::string Captured;
    };
    // A CR LF pair goes as one break, but of two separate breaks only the first is removed:
    // "a\rb\rc" keeps its second CR. The last string needs its explicit length, or the literal
    // would already end at the zero byte.
    const std::vector<Case> cases = {
        {"la\r\n", "la"},
        {"a\rb\rc", "ab\rc"},
        {"\n\nx", "\nx"},
        {std::string("ab\0cd", 5), "ab"},   // the text ends at a zero byte
    };
    for (const Case& c : cases) {
        Track t;
        t.Lyric(10, c.Text);
        IteratorRig rig({Ended(t)});
        rig.It.SetLyricMode(1);
        rig.It.SetLyricCapture(true);
        // The lyric lies at tick 10, so at position 1 it is captured while still pending.
        rig.It.Advance(1);
        EXPECT_EQ(rig.It.LyricText(), c.Captured);
    }
}

TEST(MidiIterator, LyricModeOneIgnoresASingleTextByte)
{
    Track t;
    t.Lyric(0, "ab").Lyric(10, "x");
    IteratorRig rig({Ended(t)});
    rig.It.SetLyricMode(1);
    rig.It.SetLyricCapture(true);
    // This one pass looks at "ab" while it is pending and at "x" once "ab" has passed. A single
    // byte leaves the captured text as it was instead of replacing it.
    rig.It.Advance(1);
    EXPECT_EQ(rig.It.LyricText(), "ab");
    rig.It.Advance(20);
    EXPECT_EQ(rig.It.LyricText(), "ab");
}

// Unlike mode one, mode two does not look ahead: at position 960 the text of tick 960 is still
// absent, and it appears one tick later. The lyric at the same tick is ignored.
TEST(MidiIterator, LyricModeTwoCapturesDueTextsWithTheirLineBreaks)
{
    Track t;
    t.TextEvent(960, "\r\nSecond line").Lyric(0, "not a text");
    IteratorRig rig({Ended(t)});
    rig.It.SetLyricMode(2);
    rig.It.SetLyricCapture(true);

    rig.It.Advance(960);
    EXPECT_EQ(rig.It.LyricText(), "");
    rig.It.Advance(1);
    EXPECT_EQ(rig.It.LyricText(), "\r\nSecond line");
}

// SetLyricCapture is never called here, which leaves capture off. Position 100 passes the lyric,
// the text and the chord of tick 0, yet in both modes only the chord leaves a trace.
TEST(MidiIterator, WithoutCaptureOnlyChordsAreNamed)
{
    for (uint8_t mode : {1, 2}) {
        Track t;
        t.Lyric(0, "Hel").TextEvent(0, "Text").Meta(0, 0x7F, Chord(0x31, 0x08)).Lyric(480, "lo");
        IteratorRig rig({Ended(t)});
        rig.It.SetLyricMode(mode);
        rig.It.Advance(100);
        EXPECT_EQ(rig.It.LyricText(), "");
        EXPECT_EQ(rig.It.LastLyric(), "");
        EXPECT_EQ(rig.It.ChordText(), "Cmin");
    }
}

TEST(MidiIterator, ChordsAreNamedAheadAndAnEmptyNameChangesNothing)
{
    Track t;
    t.Meta(0, 0x7F, Chord(0x31, 0x00))
        .Meta(100, 0x7F, Chord(0x00, 0x00))   // no root: no name
        .Meta(100, 0x7F, Chord(0x35, 0x08));
    IteratorRig rig({Ended(t)});

    rig.It.Advance(1);
    EXPECT_EQ(rig.It.ChordText(), "C") << "the nameless chord at 100 is pending";
    // Position 101 passes the nameless chord of tick 100, which makes the chord of tick 200 the
    // pending one. Its name therefore shows 99 ticks early.
    rig.It.Advance(100);
    EXPECT_EQ(rig.It.ChordText(), "Gmin") << "named as soon as the event before it is due";
}

// The first track ends at tick 150 and the second at 20. The song ends only when the last
// end-of-track event has been passed, and the usual exclusive limit puts that at position 151.
TEST(MidiIterator, EndOfSongWhenEveryTrackIsPassedUntilAMoveBack)
{
    Track first, second;
    first.NoteOn(0, 0, 60, 100).NoteOff(100, 0, 60).End(50);
    second.Control(10, 1, 7, 1).End(10);
    IteratorRig rig({first, second});

    rig.It.Advance(150);
    EXPECT_FALSE(rig.It.EndOfSong()) << "the end of track at 150 waits";
    rig.It.Advance(1);
    EXPECT_TRUE(rig.It.EndOfSong());
    rig.It.Advance(10);
    EXPECT_TRUE(rig.It.EndOfSong());
    rig.It.SetPosition(20);
    EXPECT_FALSE(rig.It.EndOfSong());
}

// With neither song nor outputs there is nothing left to play, so the flag is set by a move to the
// start as well, which otherwise clears it.
TEST(MidiIterator, WithoutOutputsEveryPassEndsTheSong)
{
    TMidiIterator it;
    it.Advance(10);
    EXPECT_TRUE(it.EndOfSong());
    it.SetPosition(0);
    EXPECT_TRUE(it.EndOfSong()) << "every pass sets it again";
}

TEST(MidiIterator, ResetRewindsTheTracksAndSettlesTheirPrograms)
{
    Track first, second;
    first.Meta(0, 0x03, std::string("Title"));
    second.Program(0, 0, 24).NoteOn(0, 0, 60, 100).Program(50, 0, 30).NoteOff(50, 0, 60);
    IteratorRig rig({Ended(first), Ended(second)});

    rig.It.Advance(200);
    EXPECT_EQ(rig.Sent(), "C0 18, 90 3C 64, C0 1E, 80 3C 00");
    // The device was left on program 30 (1E), so the return to 24 (18) must be sent. Reset settles
    // that program and the chase passes the same event at tick 0, yet the device gets it once.
    rig.It.SetPosition(20);   // backward: Reset, then chase
    EXPECT_EQ(rig.Sent(), "C0 18") << "the track's first program, once";
    // Item 1 is the second track. Its program and note-on at tick 0 are passed, so index 2 is the
    // program change at tick 50, the next event to play.
    EXPECT_EQ(rig.Outputs.Items(1)->EventIndex, 2);
    rig.It.SetPosition(10);
    EXPECT_EQ(rig.Sent(), "") << "the device has that program already";
}
