// Loading one track chunk into a track event store.

#include <gtest/gtest.h>

#include <vector>

#include "SongTestSupport.h"
#include "platform/ReservedMemory.h"

using namespace vendrel;

using namespace testmidi;
using songtest::Block;
using songtest::Chunk;
using songtest::ErrorOf;
using songtest::LoadTrack;

namespace {

// One expected record: time, status, data bytes or block.
struct Rec {
    // Absolute time in ticks, the sum of the deltas up to this event, not the delta itself.
    int32_t Time;
    uint8_t Status;
    Bytes Payload;   // Data1, Data2 for channel messages; the block otherwise
};

// Compares a loaded store with a list, record by record. Records with a data block are compared by
// block and length, the others by their two data bytes and by the zeros behind them.
void ExpectRecords(const TMidiTrackStream& track, const std::vector<Rec>& expected)
{
    // Ends this helper before the loop could ask for records that do not exist. The calling test
    // still goes on to its own checks.
    ASSERT_EQ(track.EventCount, int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const TTrackEvent* e = track.GetEvent(int32_t(i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(int32_t(e->Time), expected[i].Time);
        EXPECT_EQ(e->Data.Status, expected[i].Status);
        if (HasDataBlock(e->Data.Status)) {
            EXPECT_EQ(Block(*e), expected[i].Payload);
            EXPECT_EQ(size_t(e->DataLength), expected[i].Payload.size());
        } else {
            EXPECT_EQ(uint16_t(e->DataLength), 0);
            const Bytes p = expected[i].Payload;
            // A payload shorter than two bytes stands for zeros: {0x05} for a program change
            // expects Data1 = 5 and Data2 = 0.
            EXPECT_EQ(e->Data.Data1, p.size() > 0 ? p[0] : 0);
            EXPECT_EQ(e->Data.Data2, p.size() > 1 ? p[1] : 0);
            // Everything after Data2 is zero: bytes 0..3 are the short message.
            const auto* raw = reinterpret_cast<const uint8_t*>(&e->Data);
            // Index 3 is the first byte after Status, Data1 and Data2. The loop runs to the end of
            // the struct, so padding and the block pointer must be zero as well.
            for (size_t k = 3; k < sizeof(TEventData); ++k)
                EXPECT_EQ(raw[k], 0) << "byte " << k;
        }
    }
}

struct LoadCase {
    const char* Name;
    Bytes Body;
    std::vector<Rec> Expected;
    bool Modified;   // an end-of-track event had to be added
};
// GoogleTest prints a case by its name, not by its bytes (which hold pointers
// and so would change the listed test names' notes from build to build).
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.Name; }

class TrackLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TrackLoad, StoresTheRecords)
{
    const LoadCase& c = GetParam();
    auto track = LoadTrack(Chunk(c.Body));
    ExpectRecords(*track, c.Expected);
    EXPECT_EQ(track->Modified, c.Modified);
    // Loading leaves the store's own position right behind its last record.
    EXPECT_EQ(track->Position(), int64_t(track->EventCount) * TMidiTrackStream::RecordSize);
}

// The block of an end-of-track event is its meta type alone: the status is held in the record, and
// the length byte of the file is not stored.
const Bytes Eot = {0x2F};

// Running status lets an event omit its status byte; meta, SysEx and system bytes in between do
// not cancel it. A SysEx block that does not end in F7 must be followed by an F7 event, which
// becomes a record of its own. Deltas carry seven bits per byte: 81 80 00 is 1 * 16384, and in
// DeltasAddUp 81 00 gives 128 and FF 7F adds 16383, making 16511. An added end takes the last
// event's time but stands before that event. An end-of-track event found anywhere suffices, so the
// last row adds none.
INSTANTIATE_TEST_SUITE_P(Chunks, TrackLoad, ::testing::Values(
    LoadCase{"OnlyEndOfTrack", {0x00, 0xFF, 0x2F, 0x00}, {{0, 0xFF, Eot}}, false},
    LoadCase{"RunningStatusAndAddedEnd", {0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00},
             {{0, 0x90, {0x3C, 0x64}}, {96, 0xFF, Eot}, {96, 0x90, {0x3C, 0x00}}}, true},
    LoadCase{"Empty", {}, {{0, 0xFF, Eot}}, true},
    LoadCase{"SysExContinued", {0x00, 0xF0, 0x03, 0x43, 0x12, 0x00, 0x00, 0xF7, 0x02, 0x00, 0xF7, 0x00, 0xFF, 0x2F, 0x00},
             {{0, 0xF0, {0x43, 0x12, 0x00}}, {0, 0xF7, {0x00, 0xF7}}, {0, 0xFF, Eot}}, false},
    LoadCase{"EmptySysExThenF7", {0x00, 0xF0, 0x00, 0x00, 0xF7, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00},
             {{0, 0xF0, {}}, {0, 0xF7, {0xF7}}, {0, 0xFF, Eot}}, false},
    LoadCase{"RunningStatusSurvivesMeta", {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00},
             {{0, 0x90, {0x3C, 0x64}}, {0, 0xFF, {0x01}}, {0, 0x90, {0x3C, 0x00}}, {0, 0xFF, Eot}}, false},
    LoadCase{"RunningStatusSurvivesSysExAndSystemBytes",
             {0x00, 0xC3, 0x05, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0xF8, 0x00, 0x07, 0x00, 0xFF, 0x2F, 0x00},
             {{0, 0xC3, {0x05}}, {0, 0xF0, {0xF7}}, {0, 0xF8, {}}, {0, 0xC3, {0x07}}, {0, 0xFF, Eot}}, false},
    LoadCase{"OneDataByteMessages", {0x00, 0xC0, 0x05, 0x00, 0xD1, 0x40, 0x00, 0xE2, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00},
             {{0, 0xC0, {0x05}}, {0, 0xD1, {0x40}}, {0, 0xE2, {0x00, 0x40}}, {0, 0xFF, Eot}}, false},
    LoadCase{"DataBytesTakenAsTheyCome", {0x00, 0x90, 0x3C, 0xC8, 0x00, 0xFF, 0x2F, 0x00},
             {{0, 0x90, {0x3C, 0xC8}}, {0, 0xFF, Eot}}, false},
    LoadCase{"LongDelta", {0x81, 0x80, 0x00, 0xFF, 0x2F, 0x00}, {{16384, 0xFF, Eot}}, false},
    LoadCase{"DeltasAddUp", {0x81, 0x00, 0x90, 0x3C, 0x64, 0xFF, 0x7F, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00},
             {{128, 0x90, {0x3C, 0x64}}, {16511, 0x90, {0x3C, 0x00}}, {16511, 0xFF, Eot}}, false},
    LoadCase{"EndOfTrackNotLastIsKept", {0x00, 0xFF, 0x2F, 0x00, 0x10, 0x90, 0x3C, 0x64},
             {{0, 0xFF, Eot}, {16, 0x90, {0x3C, 0x64}}}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TrackLoad, ChannelAndPatchComeFromTheFirstMessages)
{
    Track t;
    // Channel and patch are taken independently. The first channel message is the control change
    // on channel 1; the first program change is patch 5 on channel 2, and it wins over the later
    // patch 9 although that one is on channel 1.
    t.Meta(0, 0x03, "Piano").Control(0, 1, 7, 100).Program(10, 2, 5).Program(10, 1, 9).End();
    auto track = LoadTrack(t.Chunk());
    EXPECT_EQ(track->Channel, 1);
    EXPECT_EQ(track->Patch, 5);
    EXPECT_EQ(track->Bank, 0);

    // Without a channel message both fields stay at 0.
    Track metaOnly;
    metaOnly.Meta(0, 0x03, "Title").End();
    auto empty = LoadTrack(metaOnly.Chunk());
    EXPECT_EQ(empty->Channel, 0);
    EXPECT_EQ(empty->Patch, 0);
}

TEST(TrackLoad, LeavesTheStreamRightAfterTheChunk)
{
    // An empty chunk, then a second one read from right after the 8 header bytes.
    Track second;
    second.NoteOn(5, 0, 60, 100).End();
    // The trailing 0xAA belongs to neither chunk. It shows that the second load stops at its
    // chunk's end, one byte before the end of the stream.
    TMemoryStream stream(Cat({Track().Chunk(), second.Chunk(), {0xAA}}));
    TMidiTrackStream first(100);
    first.LoadFromStream(stream);
    // The empty chunk is only its id and a length of zero. The end-of-track event added for it
    // consumes nothing from the stream.
    EXPECT_EQ(stream.Position(), 8);
    TMidiTrackStream next(100);
    next.LoadFromStream(stream);
    EXPECT_EQ(next.EventCount, 2);
    EXPECT_EQ(int32_t(next.GetEvent(0)->Time), 5);
    EXPECT_EQ(stream.Position(), stream.Size() - 1);
}

TEST(TrackLoad, GetEventOutsideTheRecordsIsNull)
{
    // With a single record, index 1 equals EventCount and is the first one out of range.
    auto track = LoadTrack(Chunk({0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(track->GetEvent(-1), nullptr);
    EXPECT_EQ(track->GetEvent(1), nullptr);
    EXPECT_NE(track->GetEvent(0), nullptr);
}

struct ErrorCase {
    const char* Name;
    Bytes Bytes_;      // the whole stream
    std::string Message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }

class TrackLoadError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TrackLoadError, RaisesItsMessage)
{
    const ErrorCase& c = GetParam();
    // A load that succeeds makes ErrorOf return "", which matches no row, so a missing exception
    // fails the test too.
    EXPECT_EQ(ErrorOf([&] { LoadTrack(c.Bytes_); }), c.Message);
}

// n events of the largest four-byte delta (2^28 - 1 ticks) each: a timing clock byte.
Bytes MaxDeltas(int n)
{
    Bytes b;
    // Each round appends four delta bytes and the one-byte status 0xF8, which has no data bytes.
    // Eight rounds reach 8 * (2^28 - 1) = 2^31 - 8 ticks, seven short of the highest time allowed.
    for (int i = 0; i < n; ++i)
        b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xF8});
    return b;
}

// Builds a chunk whose header states the given length instead of the real size of its body.
Bytes Lied(const Bytes& body, uint32_t length)
{
    Track t;
    t.Raw(body);
    return t.ChunkWithLength(length);
}

INSTANTIATE_TEST_SUITE_P(Chunks, TrackLoadError, ::testing::Values(
    ErrorCase{"LowerCaseId", Cat({Text("mtrk"), Be32(0)}), "Invalid track start ID"},
    ErrorCase{"OtherChunk", Cat({Text("XFIH"), Be32(0)}), "Invalid track start ID"},
    ErrorCase{"NoBytesLeft", {}, "Invalid track start ID"},
    ErrorCase{"ThreeBytesLeft", Text("MTr"), "Invalid track start ID"},
    ErrorCase{"EndsInsideLength", Cat({Text("MTrk"), {0x00, 0x00}}), "Stream read error"},
    ErrorCase{"EndsInsideData", Lied({0x00, 0xFF, 0x2F, 0x00}, 5), "Stream read error"},
    ErrorCase{"HugeLengthBeyondStream", Lied({0x00, 0xFF, 0x2F, 0x00}, 0x7FFFFFFF), "Stream read error"},
    ErrorCase{"LengthWithTopBit", Lied({0x00, 0xFF, 0x2F, 0x00}, 0x80000004), "Invalid track length"},
    ErrorCase{"DataByteFirst", Chunk({0x00, 0x3C, 0x64}), "Error in Running Status"},
    ErrorCase{"DataByteAfterMetaOnly", Chunk({0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x64}), "Error in Running Status"},
    ErrorCase{"SysExNotContinued", Chunk({0x00, 0xF0, 0x03, 0x43, 0x12, 0x00, 0x00, 0x90, 0x3C, 0x64}), "Error in Sysex"},
    ErrorCase{"EmptySysExNotContinued", Chunk({0x00, 0xF0, 0x00, 0x00, 0xFF, 0x2F, 0x00}), "Error in Sysex"},
    ErrorCase{"SysExFollowedByDataByte", Chunk({0x00, 0xF0, 0x01, 0x43, 0x00, 0x3C}), "Error in Sysex"},
    // Events running past the chunk's bytes, even when the stream goes on.
    ErrorCase{"DeltaPastEnd", Cat({Chunk({0x00, 0x90, 0x3C, 0x64, 0x81}), {0x00, 0xFF, 0x2F, 0x00}}), "Unexpected end of track"},
    ErrorCase{"StatusPastEnd", Chunk({0x00}), "Unexpected end of track"},
    ErrorCase{"DataBytePastEnd", Cat({Chunk({0x00, 0x90, 0x3C}), {0x64}}), "Unexpected end of track"},
    ErrorCase{"ProgramDataPastEnd", Chunk({0x00, 0xC0}), "Unexpected end of track"},
    ErrorCase{"RunningStatusPastEnd", Chunk({0x00, 0x90, 0x3C, 0x64, 0x00, 0x3C}), "Unexpected end of track"},
    ErrorCase{"MetaTypePastEnd", Chunk({0x00, 0xFF}), "Unexpected end of track"},
    ErrorCase{"MetaLengthPastEnd", Chunk({0x00, 0xFF, 0x01, 0x85}), "Unexpected end of track"},
    ErrorCase{"MetaDataPastEnd", Cat({Chunk({0x00, 0xFF, 0x01, 0x04, 'a', 'b'}), Text("cd")}), "Unexpected end of track"},
    ErrorCase{"SysExDataPastEnd", Cat({Chunk({0x00, 0xF0, 0x05, 0x43, 0xF7}), Bytes(8, 0xF7)}), "Unexpected end of track"},
    ErrorCase{"SysExLengthHuge", Chunk({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), "Unexpected end of track"},
    // A length of five bytes would wrap around to 3 in 32 bits.
    ErrorCase{"MetaLengthWraps", Chunk({0x00, 0xFF, 0x01, 0x90, 0x80, 0x80, 0x80, 0x03, 'a', 'b', 'c'}),
              "Unexpected end of track"},
    // Times are 31-bit: 2^31 ticks and more are refused, however the deltas get there.
    ErrorCase{"TimeReachesTwoToThe31", Chunk(Cat({MaxDeltas(8), {0x08, 0xFF, 0x2F, 0x00}})), "Track too long"},
    ErrorCase{"OneDeltaOf2To31", Chunk({0x88, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}), "Track too long"},
    ErrorCase{"DeltaOfFiveBytesWraps", Chunk({0x90, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}), "Track too long"},
    ErrorCase{"DeltaOfManyBytes", Chunk(Cat({Bytes(40, 0x81), {0x00, 0xFF, 0x2F, 0x00}})), "Track too long"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TrackLoad, TheLastTickBefore2To31Loads)
{
    // The counterpart of TimeReachesTwoToThe31: a final delta of 7 instead of 8 gives 2^31 - 8 + 7
    // = 2^31 - 1. The nine records are eight clocks and the end.
    auto track = LoadTrack(Chunk(Cat({MaxDeltas(8), {0x07, 0xFF, 0x2F, 0x00}})));
    ASSERT_EQ(track->EventCount, 9);
    EXPECT_EQ(int32_t(track->GetEvent(8)->Time), 0x7FFFFFFF);
}

TEST(TrackLoadError, OversizedDataBlocksAreRefused)
{
    // The largest blocks a 16-bit DataLength can describe load; one byte more is refused.
    Track sysEx;
    // 65534 bytes and the closing F7 make 65535. The F0 status is not part of the block, so the F7
    // sits at index 65534.
    sysEx.SysEx(0, 0xF0, Cat({Bytes(65534, 0x01), {0xF7}})).End();
    auto big = LoadTrack(sysEx.Chunk());
    EXPECT_EQ(uint16_t(big->GetEvent(0)->DataLength), 65535);
    EXPECT_EQ(big->GetEvent(0)->Data.ExtData[65534], 0xF7);

    Track tooBig;
    tooBig.SysEx(0, 0xF0, Cat({Bytes(65535, 0x01), {0xF7}})).End();
    EXPECT_EQ(ErrorOf([&] { LoadTrack(tooBig.Chunk()); }), "Sysex event too long");

    Track meta;
    // The meta type takes the first byte of the block, so 65534 characters already fill it. The
    // same text one character longer would need 65536 bytes, which is refused below.
    meta.Meta(0, 0x01, Bytes(65534, 'x')).End();
    auto text = LoadTrack(meta.Chunk());
    EXPECT_EQ(uint16_t(text->GetEvent(0)->DataLength), 65535);

    Track tooLong;
    tooLong.Meta(0, 0x01, Bytes(65535, 'x')).End();
    EXPECT_EQ(ErrorOf([&] { LoadTrack(tooLong.Chunk()); }), "Meta event too long");
}

// A track of n note events, with or without a final end-of-track event.
Bytes ManyEvents(int n, bool withEnd)
{
    // The first event carries the status 0x90; the later notes rely on running status and take
    // three bytes each. n counts the end-of-track event when there is one.
    Bytes body;
    body.reserve(size_t(n) * 3 + 8);
    body.insert(body.end(), {0x00, 0x90, 0x3C, 0x64});
    // Starts at 1 because the first note is already written, and stops one earlier when the end
    // event is to come. Notes are one tick apart, so the note numbered i is at time i. The mask
    // keeps the last data byte below 0x80.
    for (int i = 1; i < n - (withEnd ? 1 : 0); ++i)
        body.insert(body.end(), {0x01, 0x3C, uint8_t(i & 0x7F)});
    if (withEnd)
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    return Chunk(body);
}

TEST(TrackLoadCapacity, AStoreHoldsEveryEventOfItsChunk)
{
    // The block is sized from the chunk's own count, whatever room the store was
    // made with, and costs little more than its records.
    struct Case {
        int Events;
        bool WithEnd;
        int32_t Capacity;   // what the store was made with
    };
    const int64_t page = int64_t(vendrel::ReservedMemory::PageSize());
    for (const Case& c : std::vector<Case>{{100000, true, 0},
                                           {100001, true, 0},
                                           {250000, false, 100000},   // more than it was made for
                                           {99999, false, 100000},    // the added end just fits
                                           {3, true, 0},
                                           {2, false, 0},
                                           {4000, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.Events) + (c.WithEnd ? " with end" : " without end") + ", capacity " +
                     std::to_string(c.Capacity));
        auto track = LoadTrack(ManyEvents(c.Events, c.WithEnd), c.Capacity);
        // An event list without an end gains one record: 99999 notes become 100000, just the
        // capacity given in that row.
        const int32_t count = c.Events + (c.WithEnd ? 0 : 1);
        // Has to hold before the lines below dereference GetEvent, which gives null outside the
        // records.
        ASSERT_EQ(track->EventCount, count);
        EXPECT_EQ(track->Modified, !c.WithEnd);
        // An added end goes before the last record of the last time.
        const int32_t lastNote = c.WithEnd ? count - 2 : count - 1;
        EXPECT_TRUE(songtest::IsEndOfTrack(*track->GetEvent(c.WithEnd ? count - 1 : count - 2)));
        EXPECT_EQ(int32_t(track->GetEvent(lastNote)->Time), c.Events - (c.WithEnd ? 2 : 1));
        EXPECT_LE(track->Size(), track->Capacity());
        const int64_t records = int64_t(count) * TMidiTrackStream::RecordSize;
        // Checked only for stores made with no room, where the block has to come from the chunk's
        // count. Rounding up to whole pages may cost at most one page beyond the records.
        if (c.Capacity == 0) {
            EXPECT_LE(track->CommittedBytes(), records + page);
        }
    }
}

TEST(TrackLoadCapacity, ReloadingFreesWhatTheStoreHeld)
{
    // Meta blocks of one load, then a bigger chunk into the same store (its block
    // made anew), then a chunk that fails: nothing leaks (the sanitizer build
    // checks) and the failed load leaves the store empty.
    Track t;
    for (int i = 0; i < 20; ++i)
        t.Meta(1, 0x01, "syllable");
    t.End();
    // Made for 10 records but given 21 at once, 20 texts and the end. One object is used
    // throughout, because each load has to replace what the one before left.
    TMidiTrackStream track(10);
    TMemoryStream first(t.Chunk());
    track.LoadFromStream(first);
    EXPECT_EQ(track.EventCount, 21);

    TMemoryStream second(ManyEvents(10000, true));
    track.LoadFromStream(second);
    EXPECT_EQ(track.EventCount, 10000);

    // A data byte with no status before it. The previous load ended with 0x90 in force, so the
    // error also shows that running status is not carried from one load to the next.
    TMemoryStream broken(Chunk({0x00, 0x3C, 0x64}));
    EXPECT_EQ(ErrorOf([&] { track.LoadFromStream(broken); }), "Error in Running Status");
    // The 10000 records of the load before are gone too; a failed load does not bring back the old
    // contents.
    EXPECT_EQ(track.EventCount, 0);
}

} // namespace
