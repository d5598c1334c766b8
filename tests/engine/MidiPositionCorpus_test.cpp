// Real songs: the length that GotoEnd gives equals a sum worked out here from the
// first track's raw tempo events, segment by segment, truncating as the engine does.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/cmpMidiIterator.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

namespace {

// The tick of the last channel message over all tracks.
int64_t LastChannelMessage(const TMidiData& song)
{
    int64_t end = 0;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        int64_t last = track->EventCount > 0 ? track->GetEvent(0)->Time : 0;
        for (int32_t i = 0; i < track->EventCount; ++i) {
            const TTrackEvent* e = track->GetEvent(i);
            if (e->Data.Status < 0xF0)
                last = e->Time;
        }
        if (track->EventCount > 0 && (t == 0 || last > end))
            end = last;
    }
    return end;
}

// Milliseconds at the tick end from the tempo events (FF 51 tt tt tt) of track 0.
int64_t LengthFromTempoEvents(const TMidiData& song, int64_t end)
{
    const int64_t ppqn = song.PPQN() > 0 ? song.PPQN() : 180;
    // Microseconds per quarter note, 120 bpm before the first tempo event; each
    // segment's ns exact to the ns, the sum truncated to whole ms once.
    int64_t tempo = 500000, tempoTick = 0, tempoNs = 0;
    if (const TMidiTrackStream* first = song.GetTrack(0)) {
        for (int32_t i = 0; i < first->EventCount; ++i) {
            const TTrackEvent* e = first->GetEvent(i);
            if (e->Time > end)
                break;
            const uint8_t* block = e->Data.Status == 0xFF ? e->Data.ExtData : nullptr;
            if (block == nullptr || e->DataLength < 4 || block[0] != 0x51)
                continue;
            const int64_t us = (int64_t(block[1]) << 16) | (block[2] << 8) | block[3];
            if (us < 1000)
                continue;
            tempoNs += (e->Time - tempoTick) * tempo * 1000 / ppqn;
            tempoTick = e->Time;
            tempo = us;
        }
    }
    return (tempoNs + (end - tempoTick) * tempo * 1000 / ppqn) / 1000000;
}

} // namespace

TEST(MidiPositionCorpus, LengthIsTheSumOfTheTempoSegments)
{
    const auto files = testmidi::CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    int loaded = 0;
    for (const auto& path : files) {
        TMidiData song;
        song.FileName = path.string();
        try {
            song.SetActive(true);
        } catch (const Exception&) {
            continue;   // the damaged files; their errors are the song data's concern
        }
        SCOPED_TRACE(path.filename().string());
        ++loaded;
        const int64_t end = LastChannelMessage(song);
        TMidiPosition p;
        p.SetMidiData(&song);
        EXPECT_EQ(p.GetSongEnd(), end);
        p.GotoEnd();
        EXPECT_EQ(p.Position(), end);
        EXPECT_EQ(p.Time(), LengthFromTempoEvents(song, end));
        // Times of real songs stay far inside 32 bits.
        EXPECT_GT(p.Time(), 0);
        // And time moves land where the tick moves came from, to within a tick.
        const int32_t half = p.Time() / 2;
        p.SetTime(half);
        TMidiPosition byTicks;
        byTicks.SetMidiData(&song);
        byTicks.SetPosition(p.Position());
        EXPECT_LE(byTicks.Time(), half);
        byTicks.SetPosition(p.Position() + 1);
        EXPECT_GE(byTicks.Time(), half);
    }
    EXPECT_GT(loaded, 0);
}
