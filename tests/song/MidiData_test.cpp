// Opening songs: headers, track chunks, RIFF files, and the files that cannot be read.

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SongTestSupport.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

using namespace testmidi;
using songtest::ErrorOf;

namespace {

// Opens the file as the window does; the error message, or "" on success.
std::string OpenSong(TMidiData& song, const std::string& fileName)
{
    // Closing comes first because SetActive(true) does nothing on a song that is already active;
    // without it a reused object would keep its old tracks and report success.
    song.SetActive(false);
    song.FileName = fileName;
    // ErrorOf gives the error's text without the place in brackets, so the tables can name a
    // message without a byte position. Tests of the place catch the exception themselves and read
    // Message().
    return ErrorOf([&] { song.SetActive(true); });
}

// The times are deltas: note-on at tick 0, note-off at tick 96 and the end of track in the same
// tick, so the track loads as three events and its last one is at 96.
Track SmallTrack(int channel = 0)
{
    Track t;
    t.NoteOn(0, channel, 60, 100).NoteOff(96, channel, 60).End();
    return t;
}

// The values a song has when no header is in force: when new, after closing, and after a failure
// in a track. A failure inside the header itself does not bring them back.
void ExpectHeaderDefaults(const TMidiData& song)
{
    EXPECT_EQ(song.Format(), 1);
    EXPECT_EQ(song.NumTracks(), 0);
    EXPECT_EQ(song.Division(), 180);
    EXPECT_EQ(song.HeaderExtra(), nullptr);
    EXPECT_EQ(song.HeaderExtraSize(), 0);
}

TEST(MidiData, FreshSongIsInactiveWithDefaults)
{
    TMidiData song;
    EXPECT_FALSE(song.Active());
    EXPECT_EQ(song.TrackCount(), 0);
    EXPECT_EQ(song.PPQN(), 180);
    EXPECT_FALSE(song.Modified());
    ExpectHeaderDefaults(song);
}

// The value is kept as 16 bits: 65536 becomes 0, and 0x1E0 + 0x10000 becomes 0x1E0, which is 480.
// Writing the value already there does not mark the song as modified, and Close() restores both
// the 180 and the unmodified state.
TEST(MidiData, PpqnWrites)
{
    TMidiData song;
    song.SetPPQN(180);
    EXPECT_FALSE(song.Modified());
    song.SetPPQN(96);
    EXPECT_TRUE(song.Modified());
    EXPECT_EQ(song.PPQN(), 96);
    song.SetPPQN(65536);
    EXPECT_EQ(song.PPQN(), 0);
    song.SetPPQN(0x1E0 + 0x10000);
    EXPECT_EQ(song.PPQN(), 480);
    song.Close();
    EXPECT_FALSE(song.Modified());
    EXPECT_EQ(song.PPQN(), 180);
}

// With no file name nothing is read: the song becomes active with the default header and no
// tracks, and asking for track 0 gives null instead of failing.
TEST(MidiData, EmptyFileNameMakesANewSong)
{
    TMidiData song;
    song.SetActive(true);
    EXPECT_TRUE(song.Active());
    EXPECT_EQ(song.TrackCount(), 0);
    EXPECT_EQ(song.PPQN(), 180);
    EXPECT_EQ(song.Format(), 1);
    EXPECT_EQ(song.GetTrack(0), nullptr);
}

TEST(MidiData, LoadsEveryTrackInFileOrder)
{
    // Has no End() on purpose. The loader must add the end-of-track event, which makes the two
    // events three, and must still report the track and the song as unmodified.
    Track lacksEnd;
    lacksEnd.Program(0, 3, 7).NoteOn(10, 3, 64, 90);
    TempFile file("song.mid", Smf(1, 0x1E0, {SmallTrack(0), SmallTrack(1), lacksEnd}));
    TMidiData song;
    ASSERT_EQ(OpenSong(song, file.Name()), "");
    EXPECT_TRUE(song.Active());
    EXPECT_FALSE(song.IsRiff());
    EXPECT_EQ(song.FileName, file.Name());
    EXPECT_EQ(song.PPQN(), 480);
    EXPECT_EQ(song.Format(), 1);
    EXPECT_EQ(song.NumTracks(), 3);
    ASSERT_EQ(song.TrackCount(), 3);
    EXPECT_EQ(song.GetTrack(1)->Channel, 1);
    EXPECT_EQ(song.GetTrack(2)->Patch, 7);
    EXPECT_EQ(song.GetTrack(2)->EventCount, 3);   // the added end-of-track event
    EXPECT_FALSE(song.GetTrack(2)->Modified);     // cleared after loading
    EXPECT_FALSE(song.Modified());
    // One past the last index and a negative index both give null, so callers can test the result
    // instead of the range.
    EXPECT_EQ(song.GetTrack(3), nullptr);
    EXPECT_EQ(song.GetTrack(-1), nullptr);

    song.SetActive(false);
    EXPECT_EQ(song.TrackCount(), 0);
    // Closing resets the header but leaves FileName alone, so the same song can be opened again
    // with SetActive(true) only.
    ExpectHeaderDefaults(song);
    EXPECT_EQ(song.FileName, file.Name());
}

TEST(MidiData, FormatsZeroAndTwo)
{
    // Two channels in one format 0 track stay together in that track: two notes and the end of
    // track, three events.
    Track all;
    all.NoteOn(0, 0, 60, 100).NoteOn(0, 9, 36, 100).End(10);
    TempFile zero("zero.mid", Smf(0, 96, {all}));
    TMidiData song;
    ASSERT_EQ(OpenSong(song, zero.Name()), "");
    ASSERT_EQ(song.TrackCount(), 1);
    EXPECT_EQ(song.GetTrack(0)->EventCount, 3);

    TempFile two("two.mid", Smf(2, 96, {SmallTrack(), SmallTrack(), SmallTrack(), SmallTrack()}));
    ASSERT_EQ(OpenSong(song, two.Name()), "");
    EXPECT_EQ(song.Format(), 2);
    EXPECT_EQ(song.TrackCount(), 4);
}

// A division with its top bit set counts SMPTE frames instead of quarter notes. PPQN() hands it
// over unchanged, so its result is not always a number of ticks per quarter note.
TEST(MidiData, SmpteDivisionIsReportedRaw)
{
    TempFile file("smpte.mid", Smf(1, 0xE728, {SmallTrack()}));
    TMidiData song;
    ASSERT_EQ(OpenSong(song, file.Name()), "");
    EXPECT_EQ(song.PPQN(), 0xE728);
}

// Setting FileName alone loads nothing, and a second SetActive(true) is ignored while the song is
// active. The count therefore stays 1 after two.mid is named, and becomes 2 only after closing and
// opening again.
TEST(MidiData, SetActiveTwiceLoadsOnlyTheFirst)
{
    TempFile one("one.mid", Smf(1, 96, {SmallTrack()}));
    TempFile two("two.mid", Smf(1, 96, {SmallTrack(), SmallTrack()}));
    TMidiData song;
    song.FileName = one.Name();
    song.SetActive(true);
    song.FileName = two.Name();
    song.SetActive(true);
    EXPECT_EQ(song.TrackCount(), 1);
    song.SetActive(false);
    song.SetActive(true);
    EXPECT_EQ(song.TrackCount(), 2);
}

struct FileCase {
    const char* Name;
    Bytes File;
    std::string Error;       // "" when it loads
    // Only read when Error is empty; after a failure the test expects 0 tracks whatever stands
    // here.
    int32_t Tracks;          // then: TrackCount
};
// GoogleTest prints a case by its name, not by its bytes (which hold pointers
// and so would change the listed test names' notes from build to build).
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

class MidiDataFile : public ::testing::TestWithParam<FileCase> {};

// One body serves both outcomes: an empty Error means the song must be active with Tracks tracks,
// any other text means it must be inactive with none. Neither outcome may leave the song modified.
TEST_P(MidiDataFile, LoadsOrFailsWithItsMessage)
{
    const FileCase& c = GetParam();
    TempFile file("case.mid", c.File);
    TMidiData song;
    EXPECT_EQ(OpenSong(song, file.Name()), c.Error);
    EXPECT_EQ(song.Active(), c.Error.empty());
    EXPECT_EQ(song.TrackCount(), c.Error.empty() ? c.Tracks : 0);
    EXPECT_FALSE(song.Modified());
}

// Joins the parts without checking them, so the track count in the header may differ from the
// chunks that follow. Many cases below depend on that.
Bytes WithHeader(Bytes header, std::initializer_list<Bytes> chunks)
{
    for (const Bytes& c : chunks)
        header.insert(header.end(), c.begin(), c.end());
    return header;
}

// A whole track chunk with its 8-byte head. Its size also enters the byte positions expected
// further down.
const Bytes T1 = SmallTrack().Chunk();

Bytes Repeat(const Bytes& bytes, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Cuts a file short; n must not exceed the size of bytes, as the end iterator is not checked.
Bytes Prefix(const Bytes& bytes, size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

// The header's track count decides how much is read: with 1 named, a second chunk or garbage after
// the first is never looked at; with 3 named and 2 present, the search for the third fails. A
// header length below 6 is refused, as is one with the top bit set. "EndsInsideAChunk" keeps the
// full length in the chunk head but lacks its last two bytes. The names become test names, so they
// must be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Files, MidiDataFile, ::testing::Values(
    FileCase{"HeaderLength6", WithHeader(Header(1, 1, 96, 6), {T1}), "", 1},
    FileCase{"HeaderLength8", WithHeader(Header(1, 1, 96, 8), {T1}), "", 1},
    FileCase{"HeaderLength5", WithHeader(Header(1, 1, 96, 5), {T1}), "Invalid MIDI header size", 0},
    FileCase{"HeaderLengthTopBit", Cat({Text("MThd"), Be32(0x80000006), Be16(1), Be16(1), Be16(96), T1}), "Invalid MIDI header size", 0},
    FileCase{"LowerCaseId", Cat({Text("mthd"), Be32(6), Be16(1), Be16(1), Be16(96), T1}), "Invalid MIDI file ID", 0},
    FileCase{"RiffContentInPlainFile", Rmid(Smf(1, 96, {SmallTrack()})), "Invalid MIDI file ID", 0},
    FileCase{"ZeroTracks", Header(1, 0, 96), "", 0},
    FileCase{"ExtraChunksNotRead", WithHeader(Header(1, 1, 96), {T1, T1, Text("garbage")}), "", 1},
    FileCase{"FewerChunksThanNamed", WithHeader(Header(1, 3, 96), {T1, T1}), "Invalid track start ID", 0},
    FileCase{"EndsInsideAChunk", WithHeader(Header(1, 2, 96), {T1, Prefix(T1, T1.size() - 2)}), "Stream read error", 0},
    // Chunks of other types are passed over; only "MTrk" chunks are tracks.
    FileCase{"OtherChunkBetweenTracks", WithHeader(Header(1, 2, 96), {T1, Cat({Text("XFIH"), Be32(0)}), T1}), "", 2},
    FileCase{"OtherChunksBeforeTheFirstTrack",
             WithHeader(Header(1, 2, 96), {Cat({Text("XFIH"), Be32(3), Text("abc")}), Cat({Text("RIFF"), Be32(0)}), T1, T1}),
             "", 2},
    FileCase{"OtherChunkAfterTheLastTrackNotRead", WithHeader(Header(1, 1, 96), {T1, Cat({Text("XFKM"), Be32(99)})}), "", 1},
    FileCase{"OtherChunkLongerThanTheFile", WithHeader(Header(1, 2, 96), {T1, Cat({Text("XFIH"), Be32(64)}), T1}),
             "Invalid track start ID", 0},
    FileCase{"NoChunkTypeWhereATrackStarts", WithHeader(Header(1, 2, 96), {T1, Bytes{0x00, 0xFF, 0x2F, 0x00, 0, 0, 0, 0}, T1}),
             "Invalid track start ID", 0},
    FileCase{"OnlyOtherChunksWhereATrackShouldBe", WithHeader(Header(1, 2, 96), {T1, Cat({Text("mTrk"), Be32(0)})}),
             "Invalid track start ID", 0},
    FileCase{"BadEventInLaterTrack", WithHeader(Header(1, 2, 96), {T1, songtest::Chunk({0x00, 0x3C, 0x64})}),
             "Error in Running Status", 0},
    // Eight deltas of 2^28 - 1 ticks, then 8 more: an event at tick 2^31.
    FileCase{"TrackPast2To31Ticks",
             WithHeader(Header(1, 2, 96), {T1, songtest::Chunk(Cat({Repeat({0xFF, 0xFF, 0xFF, 0x7F, 0xF8}, 8),
                                                                    {0x08, 0xFF, 0x2F, 0x00}}))}),
             "Track too long", 0},
    FileCase{"EndsInsideHeader", Prefix(Header(1, 1, 96), 11), "Stream read error", 0},
    FileCase{"ZeroBytes", {}, "Stream read error", 0},
    FileCase{"ThreeBytes", Text("MTh"), "Stream read error", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MidiData, BigSongsLoad)
{
    // The most tracks a header can name, and a track of far more events than a
    // fixed reservation per track used to allow.
    struct Case {
        const char* Name;
        int Tracks;
        int EventsInFirst;   // note events in the first track
    };
    // 65535 is the largest value of the header's 16-bit track count, so the cast to uint16_t below
    // loses nothing.
    for (const Case& c : {Case{"65535 tracks", 65535, 2}, Case{"a track of 300000 events", 2, 300000}}) {
        SCOPED_TRACE(c.Name);
        // Only this first event carries the status byte 0x90. The loop adds delta, key and
        // velocity alone, relying on running status, and masks the velocity with 0x7F because a
        // data byte of 0x80 or more would be read as a new status.
        Bytes first = {0x00, 0x90, 0x3C, 0x64};
        for (int i = 1; i < c.EventsInFirst; ++i)
            first.insert(first.end(), {0x01, 0x3C, uint8_t(i & 0x7F)});
        first.insert(first.end(), {0x00, 0xFF, 0x2F, 0x00});
        Bytes file = WithHeader(Header(1, uint16_t(c.Tracks), 96), {songtest::Chunk(first)});
        for (int t = 1; t < c.Tracks; ++t)
            file.insert(file.end(), T1.begin(), T1.end());
        TempFile song("big.mid", file);
        TMidiData data;
        ASSERT_EQ(OpenSong(data, song.Name()), "");
        ASSERT_EQ(data.TrackCount(), c.Tracks);
        // One more than the notes, for the end of track. The first note is at tick 0 and each
        // later one a tick after the one before, so note number i is at tick i: the last of 300000
        // is at 299999.
        EXPECT_EQ(data.GetTrack(0)->EventCount, c.EventsInFirst + 1);
        EXPECT_EQ(int32_t(data.GetTrack(0)->GetEvent(c.EventsInFirst - 1)->Time), c.EventsInFirst - 1);
        const TMidiTrackStream* last = data.GetTrack(c.Tracks - 1);
        ASSERT_EQ(last->EventCount, 3);
        EXPECT_EQ(int32_t(last->GetEvent(2)->Time), 96);
    }
}

TEST(MidiData, ASummaryCountsEveryEventAndKeepsFew)
{
    // 100,000 notes with a lyric and a tempo change among them, a track name at the
    // end: the summary keeps the first event, the first sounding note, the metas it
    // reads and the last channel message, in file order, and counts all.
    Track t;
    t.Program(0, 3, 7);
    for (int i = 0; i < 50000; ++i) {
        t.NoteOn(1, 3, 60, 90).NoteOff(1, 3, 60);
        if (i == 20000)
            t.Lyric(0, "la").Tempo(0, 400000);
    }
    t.Control(0, 3, 7, 100).Meta(5, 0x03, "name");   // no end-of-track event
    TempFile file("summary.mid", Smf(0, 96, {t}));
    TMidiData whole, summary;
    whole.FileName = summary.FileName = file.Name();
    // Has to be set before SetActive(true), which does the reading.
    summary.LoadKind = TTrackLoad::Summary;
    whole.SetActive(true);
    summary.SetActive(true);
    const TMidiTrackStream* w = whole.GetTrack(0);
    const TMidiTrackStream* s = summary.GetTrack(0);
    // EventCount is what is held in memory, FileEventCount what was read. A full load has them
    // equal; the summary holds 7 events here and still reports the count of the full load, the
    // added end of track included.
    EXPECT_EQ(w->FileEventCount, w->EventCount);
    EXPECT_EQ(s->FileEventCount, w->EventCount);
    EXPECT_EQ(s->Channel, w->Channel);
    EXPECT_EQ(s->Patch, w->Patch);
    std::vector<std::string> kept;
    for (int32_t i = 0; i < s->EventCount; ++i) {
        const TTrackEvent* e = s->GetEvent(i);
        // For a meta event (status 0xFF) the first data byte is its type, which tells the lyric
        // from the tempo change.
        kept.push_back(std::to_string(int32_t(e->Time)) + " " + std::to_string(int(e->Data.Status)) +
                       (e->Data.Status == 0xFF ? " meta " + std::to_string(int(e->Data.ExtData[0])) : ""));
    }
    // Each pass of the loop takes two ticks, so after pass 20000, the 20001st, the lyric and the
    // tempo change fall on tick 40002, and the controller after the last pass on 100000. The
    // status holds the channel in its low four bits: 0xC3 is 195, 0x93 is 147, 0xB3 is 179. The
    // last entry, type 47, is the end of track added by the loader.
    EXPECT_EQ(kept, (std::vector<std::string>{"0 195", "1 147", "40002 255 meta 5", "40002 255 meta 81",
                                              "100000 179", "100005 255 meta 3", "100005 255 meta 47"}));
}

TEST(MidiData, FailedTrackResetsTheHeaderFailedHeaderKeepsIt)
{
    TMidiData song;
    // The header is read well and names format 0, two tracks and division 96; the failure comes at
    // the second track, so these values must all be gone afterwards.
    TempFile badTrack("bad.mid", WithHeader(Header(0, 2, 96), {T1, Text("XFIH")}));
    EXPECT_EQ(OpenSong(song, badTrack.Name()), "Invalid track start ID");
    ExpectHeaderDefaults(song);

    // A header whose extra part runs past the end: the words read stay, no tracks.
    TempFile shortExtra("short.mid", Cat({Text("MThd"), Be32(0x7FFFFFF0), Be16(2), Be16(5), Be16(480), Bytes(10, 0)}));
    // The header claims 0x7FFFFFF0 bytes, but only ten follow its three words. Those words were
    // already stored when the read failed, so they remain.
    EXPECT_EQ(OpenSong(song, shortExtra.Name()), "Stream read error");
    EXPECT_FALSE(song.Active());
    EXPECT_EQ(song.TrackCount(), 0);
    EXPECT_EQ(song.Format(), 2);
    // NumTracks() is what the header said, TrackCount() what was loaded. After such a failure they
    // differ, 5 against 0, so only TrackCount() may bound a loop over tracks.
    EXPECT_EQ(song.NumTracks(), 5);
    EXPECT_EQ(song.PPQN(), 480);
}

TEST(MidiData, ErrorsSayWhereReadingStopped)
{
    // The message keeps the error's own text in front, then the track (from 1) and
    // the byte of the file where reading stopped.
    const std::size_t second = 14 + T1.size();   // where the second chunk starts
    struct Case {
        const char* Name;
        Bytes File;
        std::string Message;
    };
    // The position is the byte after the last one read. A chunk longer than the file is refused
    // right after its 8-byte head. The event without a status stops after its delta and the byte
    // 0x3C, 2 bytes into the data. The cut event stops after all 3 bytes. A passed-over chunk
    // counts with its head and data, 8 + 2 = 10. The track number is the one being looked for, so
    // such a chunk does not raise it.
    const std::vector<Case> cases = {
        {"a chunk longer than the file", WithHeader(Header(1, 2, 96), {T1, Prefix(T1, T1.size() - 2)}),
         "Stream read error (track 2 of 2, byte " + std::to_string(second + 8) + ")"},
        {"no status for a running-status event",
         WithHeader(Header(1, 2, 96), {T1, songtest::Chunk({0x00, 0x3C, 0x64})}),
         "Error in Running Status (track 2 of 2, byte " + std::to_string(second + 8 + 2) + ")"},
        {"a chunk that ends inside an event", WithHeader(Header(1, 2, 96), {T1, songtest::Chunk({0x00, 0x90, 0x3C})}),
         "Unexpected end of track (track 2 of 2, byte " + std::to_string(second + 8 + 3) + ")"},
        {"fewer chunks than the header names", WithHeader(Header(1, 3, 96), {T1, T1}),
         "Invalid track start ID (track 3 of 3, byte " + std::to_string(second + T1.size()) + ")"},
        {"an unknown chunk passed over, then no track",
         WithHeader(Header(1, 2, 96), {T1, Cat({Text("XFIH"), Be32(2), Text("ab")})}),
         "Invalid track start ID (track 2 of 2, byte " + std::to_string(second + 10) + ")"},
        {"a file cut inside the header", Prefix(Header(1, 1, 96), 11), "Stream read error (header, byte 11)"},
        {"no header", Cat({Text("mthd"), Be32(6)}), "Invalid MIDI file ID (header, byte 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFile file("case.mid", c.File);
        TMidiData song;
        // Opened by hand because OpenSong returns the text without the place.
        song.FileName = file.Name();
        std::string message;
        try {
            song.SetActive(true);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.Message);
    }
    // In a RIFF song the bytes count from the file's start too (its data chunk's
    // data begins at 20), and other chunks are passed over there as well.
    TempFile riff("case.rmi", Rmid(WithHeader(Header(1, 2, 96), {Cat({Text("XFIH"), Be32(1), Text("x")}), T1,
                                                                  songtest::Chunk({0x00, 0x3C, 0x64})})));
    // The same object fails twice: first for the bare text, then, closed and opened again, for the
    // whole message.
    TMidiData song;
    EXPECT_EQ(ErrorOf([&] {
                  song.FileName = riff.Name();
                  song.SetActive(true);
              }),
              "Error in Running Status");
    std::string message;
    try {
        song.SetActive(false);
        song.FileName = riff.Name();
        song.SetActive(true);
    } catch (const Exception& e) {
        message = e.Message();
    }
    // 20 bytes of RIFF heads, the header and first track (second), 9 for the passed-over chunk
    // with its single data byte, 8 for the head of the last chunk and 2 bytes of its data. The
    // odd-sized chunk gets no padding byte, as it lies inside the MIDI data and is not a RIFF
    // chunk.
    EXPECT_EQ(message, "Error in Running Status (track 2 of 2, byte " + std::to_string(20 + second + 9 + 8 + 2) + ")");
}

TEST(MidiData, HeaderExtraBytes)
{
    // The length 8 covers the three words and two more bytes. Those two are kept as HeaderExtra,
    // and the track must still be found right after them.
    TempFile file("extra.mid", WithHeader(Cat({Text("MThd"), Be32(8), Be16(1), Be16(1), Be16(96), {0xAB, 0xCD}}), {T1}));
    TMidiData song;
    ASSERT_EQ(OpenSong(song, file.Name()), "");
    ASSERT_EQ(song.HeaderExtraSize(), 2);
    EXPECT_EQ(song.HeaderExtra()[0], 0xAB);
    EXPECT_EQ(song.HeaderExtra()[1], 0xCD);
    EXPECT_EQ(song.TrackCount(), 1);
}

TEST(MidiData, AFailedOpenDropsTheSongBefore)
{
    TempFile good("good.mid", Smf(1, 96, {SmallTrack()}));
    TempFile bad("bad.mid", Text("not a song at all"));
    TMidiData song;
    ASSERT_EQ(OpenSong(song, good.Name()), "");
    // The song opened before is not kept as a fallback: after the failure there are no tracks at
    // all.
    EXPECT_EQ(OpenSong(song, bad.Name()), "Invalid MIDI file ID");
    EXPECT_FALSE(song.Active());
    EXPECT_EQ(song.TrackCount(), 0);
}

// --- RIFF files and the extension rule

struct RiffCase {
    const char* Name;
    std::string FileName;    // inside a fresh folder
    Bytes File;
    std::string Error;
    std::string FileNameAfter;   // relative to the folder; "" = unchanged
    // Follows from the extension alone, so it is true even for a file that turns out not to be
    // RIFF.
    bool IsRiff;
};
void PrintTo(const RiffCase& c, std::ostream* os) { *os << c.Name; }

class MidiDataRiff : public ::testing::TestWithParam<RiffCase> {};

// The content never chooses the reader: a RIFF file named .mid fails as a plain one, and a plain
// file named .rmi fails as a RIFF one. FileName changes only when the load succeeds.
TEST_P(MidiDataRiff, TheExtensionChoosesTheRoute)
{
    const RiffCase& c = GetParam();
    TempFile file(c.FileName, c.File);
    TMidiData song;
    EXPECT_EQ(OpenSong(song, file.Name()), c.Error);
    EXPECT_EQ(song.IsRiff(), c.IsRiff);
    const std::string expected = c.FileNameAfter.empty() ? file.Name() : (file.Folder() / c.FileNameAfter).string();
    EXPECT_EQ(song.FileName, expected);
    // The cases that load all hold the song Plain, which has two tracks.
    if (c.Error.empty()) {
        EXPECT_EQ(song.TrackCount(), 2);
    }
}

const Bytes Plain = Smf(1, 96, {SmallTrack(), SmallTrack(1)});
// The LIST chunk stands before the data chunk, so the loader has to step over it to find the song.
const Bytes Wrapped = RiffForm("RMID", {RiffChunk("LIST", Cat({Text("INFO"), RiffChunk("INAM", Text("Song"))})),
                                        RiffChunk("data", Plain)});

// Case does not matter in .rmi and .riff, .rmid is not among the RIFF extensions, and a dot in a
// folder name does not start one. The two WAVE cases show that the form type is not what refuses a
// file: without a data chunk the search for it fails, and with one its content fails as a MIDI
// header.
INSTANTIATE_TEST_SUITE_P(Files, MidiDataRiff, ::testing::Values(
    RiffCase{"Rmi", "song.rmi", Wrapped, "", "song.MID", true},
    RiffCase{"UpperRmi", "SONG.RMI", Rmid(Plain), "", "SONG.MID", true},
    RiffCase{"Riff", "song.Riff", Wrapped, "", "song.MID", true},
    RiffCase{"DottedFolder", "my.songs/a.b.rmi", Wrapped, "", "my.songs/a.b.MID", true},
    RiffCase{"RiffNamedMid", "song.mid", Wrapped, "Invalid MIDI file ID", "", false},
    RiffCase{"RiffNamedRmid", "song.rmid", Wrapped, "Invalid MIDI file ID", "", false},
    RiffCase{"NoExtensionInDottedFolder", "my.rmi/song", Wrapped, "Invalid MIDI file ID", "", false},
    RiffCase{"PlainNamedRmi", "song.rmi", Plain, "Unable to descend into RMID", "", true},
    RiffCase{"WaveNamedRmi", "song.rmi", RiffForm("WAVE", {RiffChunk("fmt ", Bytes(16, 0))}),
             "Unable to descend into data", "", true},
    RiffCase{"WaveWithDataNamedRmi", "song.rmi", RiffForm("WAVE", {RiffChunk("data", Bytes(64, 0x80))}),
             "Invalid MIDI file ID", "", true},
    RiffCase{"EmptyRmi", "song.rmi", {}, "Unable to descend into RMID", "", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- files that cannot be opened at all

TEST(MidiDataOpen, MissingFileAndFolder)
{
    TempFile file("song.mid", Plain);
    TMidiData song;
    const std::string missing = (file.Folder() / "missing.mid").string();
    EXPECT_EQ(OpenSong(song, missing), "Cannot open file " + missing);
    EXPECT_FALSE(song.Active());

    // A folder can be opened for reading on Linux, so a successful open is not enough to accept a
    // path.
    const std::string folder = file.Folder().string();
    EXPECT_EQ(OpenSong(song, folder), "Cannot open file " + folder);
    const std::string missingRmi = (file.Folder() / "gone.rmi").string();
    // The RIFF route words its failure to open differently from the plain route.
    EXPECT_EQ(OpenSong(song, missingRmi), "Unable to open " + missingRmi);
    EXPECT_FALSE(song.Active());
}

// Opening a pipe for reading normally blocks until a writer appears. There is none here, so a
// loader that waited would hang the test instead of failing it.
TEST(MidiDataOpen, PipeWithoutWriterDoesNotWait)
{
    TempFile file("song.mid", Plain);
    const std::string pipe = (file.Folder() / "pipe.mid").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TMidiData song;
    EXPECT_EQ(OpenSong(song, pipe), "Cannot open file " + pipe);
}

// Runs check in a child process that has lost the right to bypass file permissions
// (a test run as root has it). 0: check passed, 1: failed, 2: the right could not be dropped.
int InChildWithoutFileOverride(const std::function<bool()>& check)
{
    // The child works on a copy of the process, so the dropped rights do not affect later tests.
    // Failures recorded by GoogleTest there would be lost as well, which is why check returns a
    // bool.
    const pid_t pid = ::fork();
    if (pid == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        // Reads the present rights first, so that the call below changes only the two bits cleared
        // in between. Version 3 of the interface fills two 32-bit sets, hence the array of two.
        if (::syscall(SYS_capget, &header, caps) != 0)
            ::_exit(2);
        // Either right alone lets a process read a file whose mode forbids it, so both must go.
        // Both bits lie in the first of the two sets.
        caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header, caps) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and counts as a failed check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

TEST(MidiDataOpen, UnreadableFile)
{
    TempFile file("locked.mid", Plain);
    ::chmod(file.Name().c_str(), 0);
    const std::string expected = "Cannot open file " + file.Name();
    // Returns its result instead of using EXPECT, as it may run in the child process.
    auto check = [&] {
        TMidiData song;
        return OpenSong(song, file.Name()) == expected && !song.Active();
    };
    // For an ordinary user mode 0 is enough, and the check runs right here. If access still
    // succeeds, the process can bypass the mode, and only the child can show the failure.
    if (::access(file.Name().c_str(), R_OK) != 0) {
        EXPECT_TRUE(check());
        return;
    }
    const int result = InChildWithoutFileOverride(check);
    // Here the test could prove nothing, so it is skipped and not failed.
    if (result == 2)
        GTEST_SKIP() << "cannot give up the right to read any file";
    EXPECT_EQ(result, 0);
}

} // namespace
