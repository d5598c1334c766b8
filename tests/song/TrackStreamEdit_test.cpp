// Finding records by time and inserting records in a track event store.

#include <gtest/gtest.h>

#include "SongTestSupport.h"

using namespace vendrel;

using namespace testmidi;
using songtest::ErrorOf;
using songtest::IsEndOfTrack;

namespace {

TEventData Note(uint8_t key)
{
    TEventData d{};
    d.Status = 0x90;
    d.Data1 = key;
    d.Data2 = 100;
    return d;
}

// Marks an end-of-track event at time t in the list given to StoreWithTimes.
constexpr int32_t EndAt(int32_t t) { return -1 - t; }

// A store loaded from a chunk of note records at these times, in order, and
// end-of-track events where EndAt says (a chunk that has none gets one).
std::unique_ptr<TMidiTrackStream> StoreWithTimes(std::initializer_list<int32_t> times, int32_t capacity = 1000)
{
    Track t;
    int32_t now = 0;
    uint8_t key = 0;
    for (int32_t time : times) {
        const int32_t at = time < 0 ? -1 - time : time;
        if (time < 0)
            t.End(uint32_t(at - now));
        else
            t.Event(uint32_t(at - now), {0x90, key++, 100});
        now = at;
    }
    return songtest::LoadTrack(t.Chunk(), capacity);
}

std::vector<int32_t> Times(const TMidiTrackStream& track)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < track.EventCount; ++i)
        out.push_back(int32_t(track.GetEvent(i)->Time));
    return out;
}

struct FindCase {
    int32_t Time;
    uint8_t Mode;
    int32_t Expected;
};

TEST(TrackFindEvent, ByTimeAndMode)
{
    auto track = StoreWithTimes({0, 10, 10, EndAt(20)});
    for (const FindCase& c : std::vector<FindCase>{
             {10, 0, 1}, {10, 1, 2}, {15, 1, 3}, {15, 0, 3}, {25, 1, -1}, {0, 0, 0}, {20, 1, 3},
             {-5, 0, 0}, {20, 0, 3}}) {
        EXPECT_EQ(track->FindEvent(c.Time, c.Mode), c.Expected) << "time " << c.Time << " mode " << int(c.Mode);
    }
    // Any other mode gives one of the records of that time.
    const int32_t any = track->FindEvent(10, 7);
    EXPECT_TRUE(any == 1 || any == 2);

    TMidiTrackStream empty(10);
    EXPECT_EQ(empty.FindEvent(0, 0), -1);
    EXPECT_EQ(empty.FindEvent(0, 1), -1);
}

TEST(TrackFindEvent, LongRunsOfEqualTimes)
{
    Track t;
    for (int i = 0; i < 300; ++i)
        t.NoteOn(i == 100 ? 50 : i == 250 ? 40 : 0, 0, 60, 100);
    auto track = songtest::LoadTrack(t.Chunk());
    ASSERT_EQ(track->EventCount, 301);   // with the end-of-track event before the last note
    EXPECT_EQ(track->FindEvent(50, 0), 100);
    EXPECT_EQ(track->FindEvent(50, 1), 249);
    EXPECT_EQ(track->FindEvent(0, 1), 99);
    EXPECT_EQ(track->FindEvent(60, 0), 250);
    EXPECT_EQ(track->FindEvent(90, 0), 250);
}

TEST(TrackInsertEvent, GoesAfterTheRecordsOfItsTime)
{
    auto track = StoreWithTimes({0, 10, 10, EndAt(20)});
    const TTrackEvent* e = track->InsertEvent(10, Note(99), 0);
    EXPECT_EQ(e, track->GetEvent(3));
    EXPECT_EQ(e->Data.Data1, 99);
    EXPECT_EQ(Times(*track), (std::vector<int32_t>{0, 10, 10, 10, 20}));
    EXPECT_TRUE(track->Modified);

    // Equal to the final record's time: just before it, never behind it.
    track->InsertEvent(20, Note(98), 0);
    EXPECT_EQ(track->GetEvent(4)->Data.Data1, 98);
    EXPECT_TRUE(IsEndOfTrack(*track->GetEvent(5)));
    // Earlier than everything: first.
    track->InsertEvent(-3, Note(97), 0);
    EXPECT_EQ(track->GetEvent(0)->Data.Data1, 97);
}

TEST(TrackInsertEvent, LaterThanEverythingMovesTheEndOfTrack)
{
    auto track = StoreWithTimes({0, 10, EndAt(20)});
    const TTrackEvent* e = track->InsertEvent(30, Note(50), 0);
    EXPECT_EQ(Times(*track), (std::vector<int32_t>{0, 10, 30, 30}));
    EXPECT_EQ(e, track->GetEvent(2));
    EXPECT_TRUE(IsEndOfTrack(*track->GetEvent(3)));
}

TEST(TrackInsertEvent, LaterThanAFinalNoteFails)
{
    auto track = StoreWithTimes({0, 10, EndAt(10), 20});
    EXPECT_EQ(ErrorOf([&] { track->InsertEvent(30, Note(1), 0); }), "System error inserting event");
    EXPECT_EQ(Times(*track), (std::vector<int32_t>{0, 10, 10, 20}));
}

TEST(TrackInsertEvent, IntoTheEmptyStoreAndUpToCapacity)
{
    TMidiTrackStream track(3);
    track.InsertEvent(5, Note(1), 0);
    track.InsertEvent(5, Note(2), 0);
    track.InsertEvent(5, Note(3), 0);
    EXPECT_EQ(track.EventCount, 3);
    EXPECT_EQ(ErrorOf([&] { track.InsertEvent(0, Note(4), 0); }), "Size exceeds capacity");
    EXPECT_EQ(track.EventCount, 3);
}

TEST(TrackInsertEvent, RecordsStayAtTheirAddressWhileTheStoreGrows)
{
    auto track = StoreWithTimes({EndAt(0)}, 5000);   // only the end-of-track event
    const TTrackEvent* first = track->InsertEvent(0, Note(1), 0);
    for (int i = 1; i < 4999; ++i)
        track->InsertEvent(i, Note(2), 0);
    EXPECT_EQ(track->EventCount, 5000);
    EXPECT_EQ(track->GetEvent(0), first);
    EXPECT_EQ(first->Data.Data1, 1);
    EXPECT_EQ(int32_t(track->GetEvent(4999)->Time), 4998);
    EXPECT_TRUE(IsEndOfTrack(*track->GetEvent(4999)));
    EXPECT_GE(track->Size(), int64_t(5000) * TMidiTrackStream::RecordSize);
}

TEST(TrackInsertEvent, ChannelMessagesKeepTheirShortMessageForm)
{
    // Whatever the caller left in the bytes after Data2, the record's short message is clean.
    TEventData d;
    std::memset(&d, 0xEE, sizeof d);
    d.Status = 0x91;
    d.Data1 = 0x40;
    d.Data2 = 0x7F;
    TMidiTrackStream track(10);
    const TTrackEvent* e = track.InsertEvent(0, d, 0);
    EXPECT_EQ(ShortMessage(e->Data), 0x007F4091u);
}

TEST(TrackAddMetaEvent, BuildsTheBlock)
{
    TMidiTrackStream track(10);
    const uint8_t text[] = {'L', 'a', 'l', 'a'};
    const TTrackEvent* e = track.AddMetaEvent(7, 0x05, 4, text);
    EXPECT_EQ(e->Data.Status, 0xFF);
    EXPECT_EQ(uint16_t(e->DataLength), 5);
    EXPECT_EQ(songtest::Block(*e), (Bytes{0x05, 'L', 'a', 'l', 'a'}));
    EXPECT_EQ(ErrorOf([&] { track.AddMetaEvent(8, 0x01, 65535, std::vector<uint8_t>(65535).data()); }),
              "Meta event too long");
    EXPECT_EQ(track.EventCount, 1);
}

} // namespace
