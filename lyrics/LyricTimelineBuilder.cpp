/*
 * Builds the stage's timeline from a song and its scanned lyric. Syllable places are checked,
 * sorted by tick and timed by walking the song clock forward; their times decide which waits need
 * beats, while chords and the song end come from the track events. BuildLyricTimeline has to time
 * the syllables before it looks for waits, and it measures these while SongEndMs is still 0.
 * SongTimesMs turns ticks into milliseconds for beats, chords and song end alike, in whatever
 * order they are given.
 */
#include "lyrics/LyricTimelineBuilder.h"

#include "engine/cmpMidiIterator.h"
#include "song/ChordName.h"
#include "lyrics/LyricScan.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

#include <algorithm>
#include <numeric>
#include <span>

namespace vendrel {

namespace {

// The song clock at one tick, read from a position standing there.
struct TClockAt {
    double Ms = 0;
    int32_t Beat = 0;           // tick within the beat
    int32_t TicksPerBeat = 0;
    int32_t SignatureTick = 0;
    int32_t Numerator = 4;
};

// Walks the song clock forward through ascending ticks (a position moves backward
// only by starting over).
class TClockWalk {
public:
    explicit TClockWalk(TMidiData& song) { FPosition.SetMidiData(&song); }

    TClockAt At(int32_t tick)
    {
        // Ticks below 0 count as the song start; BuildLyricTimeline clamps a syllable's Tick the
        // same way, so tick and time agree.
        tick = std::max(tick, 0);
        FPosition.MoveToPosition(tick);
        TClockAt c;
        // Time() truncates; the position's exact time of the tick it stands on keeps
        // the fraction, as the player's song time does.
        c.Ms = double(FPosition.SongNsAt(tick)) / 1e6;
        c.Beat = FPosition.Tick();
        c.TicksPerBeat = FPosition.TicksPerBeat();
        c.SignatureTick = FPosition.SignatureTick();
        c.Numerator = FPosition.Numerator();
        return c;
    }

private:
    TMidiPosition FPosition;
};

// Indexes of Ticks in ascending tick order, ties in the order given.
std::vector<std::size_t> AscendingOrder(const std::vector<int32_t>& ticks)
{
    // Indexes are sorted instead of ticks so that results can go back to the caller's places:
    // ticks 960, 0, 480 give the order 1, 2, 0.
    std::vector<std::size_t> order(ticks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ticks[a] < ticks[b]; });
    return order;
}

std::vector<TTimedChord> ChordsOf(TMidiData& song)
{
    struct TChordAt {
        int32_t Tick;
        std::string Name;
    };
    std::vector<TChordAt> found;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; track && i < track->EventCount; ++i) {
            const TTrackEvent* e = track->GetEvent(i);
            // Byte 0 tells the kind of meta event and is read only once data is known to be there.
            if (e->Data.Status != StatusMeta || !e->Data.ExtData || e->DataLength < 1 || e->Data.ExtData[0] != MetaChord)
                continue;
            const std::span<const uint8_t> data(e->Data.ExtData + 1, e->DataLength - 1u);
            found.push_back({e->Time, ChordNameWithBass(data)});
        }
    }
    // Tracks were read one after another, so their chords have to be merged by tick; at equal
    // ticks the lower track stays first.
    std::stable_sort(found.begin(), found.end(), [](const TChordAt& a, const TChordAt& b) { return a.Tick < b.Tick; });
    std::vector<int32_t> ticks;
    for (const TChordAt& c : found)
        ticks.push_back(c.Tick);
    const std::vector<double> ms = SongTimesMs(song, ticks);
    std::vector<TTimedChord> chords;
    for (std::size_t i = 0; i < found.size(); ++i)
        chords.push_back({ms[i], std::move(found[i].Name)});
    return chords;
}

} // namespace

TLyricTimelineSource TimelineSourceOf(const vendrel::TLyricLayout& layout)
{
    TLyricTimelineSource source;
    source.Lines = layout.Lines;
    source.ShowChords = layout.Source.ShowChords;
    source.LineVoices.assign(layout.LineVoices.begin(), layout.LineVoices.end());
    for (const vendrel::TLyricSyllable& s : layout.Syllables) {
        // Negative values are dropped before the casts below, which would turn them into huge
        // offsets.
        if (s.Line < 0 || s.ByteStart < 0 || s.ByteLength < 0)
            continue;
        const std::size_t begin = static_cast<std::size_t>(s.ByteStart);
        source.Syllables.push_back(
            {s.Tick, s.Line, begin, begin + static_cast<std::size_t>(s.ByteLength), int(s.Voice)});
    }
    return source;
}

std::vector<double> SongTimesMs(TMidiData& song, const std::vector<int32_t>& ticks)
{
    std::vector<double> ms(ticks.size());
    TClockWalk clock(song);
    for (std::size_t i : AscendingOrder(ticks))
        ms[i] = clock.At(ticks[i]).Ms;
    return ms;
}

TLyricTimeline BuildLyricTimeline(TMidiData& song, TLyricTimelineSource source)
{
    TLyricTimeline timeline;
    timeline.Title = std::move(source.Title);
    timeline.Lines = std::move(source.Lines);
    timeline.ShowChords = source.ShowChords;
    timeline.LineVoices = std::move(source.LineVoices);

    std::vector<TSyllablePlace> places;
    for (const TSyllablePlace& p : source.Syllables) {
        // Syllables outside the lines or their text are dropped here, so the timeline's byte
        // ranges can be used to cut its lines.
        if (p.Line < 0 || static_cast<std::size_t>(p.Line) >= timeline.Lines.size())
            continue;
        if (p.Begin > p.End || p.End > timeline.Lines[p.Line].size())
            continue;
        places.push_back(p);
    }
    // Gives the ascending StartMs on which the timeline's binary searches rest.
    std::stable_sort(places.begin(), places.end(),
                     [](const TSyllablePlace& a, const TSyllablePlace& b) { return a.Tick < b.Tick; });

    // The syllables' moments and bars, and where each one's beat grid lies.
    std::vector<TClockAt> clocks;
    {
        TClockWalk clock(song);
        for (const TSyllablePlace& p : places) {
            // clocks and Syllables grow together, so one index serves both in the beat search
            // below.
            clocks.push_back(clock.At(p.Tick));
            TTimedSyllable s;
            s.Tick = std::max(p.Tick, 0);
            s.StartMs = clocks.back().Ms;
            s.Line = p.Line;
            s.Begin = p.Begin;
            s.End = p.End;
            s.BeatsPerBar = clocks.back().Numerator;
            s.Voice = p.Voice;
            timeline.Syllables.push_back(s);
        }
    }

    // Beats only where a count-in will show: before every syllable after a long wait.
    std::vector<int32_t> beatTicks;
    for (std::size_t i = 0; i < timeline.Syllables.size(); ++i) {
        const TTimedSyllable& s = timeline.Syllables[i];
        const double waitFrom = i > 0 ? vendrel::SyllableEndMs(timeline, static_cast<int>(i) - 1) : 0.0;
        const TClockAt& c = clocks[i];
        if (s.StartMs - waitFrom <= vendrel::CountInGapMs || c.TicksPerBeat <= 0)
            continue;
        const int beats = std::clamp(s.BeatsPerBar, 1, vendrel::MaxCountInBeats);
        // With 480 ticks to the beat, a syllable at 2000 lies 80 into its beat and counts back
        // from 1920; one at 1920 starts from 1440.
        int64_t beat = int64_t(s.Tick) - c.Beat;   // the beat the syllable falls in
        if (beat == s.Tick)
            beat -= c.TicksPerBeat;                 // a syllable on the beat: that beat is its "one"
        // The beat length is the one read at the syllable, so counting stops at SignatureTick,
        // even with fewer beats than the bar has.
        for (int k = 0; k < beats && beat >= c.SignatureTick && beat >= 0; ++k, beat -= c.TicksPerBeat)
            beatTicks.push_back(static_cast<int32_t>(beat));
    }
    std::sort(beatTicks.begin(), beatTicks.end());
    // Counting back can pass the previous syllable and meet beats already gathered; a beat kept
    // twice would show as an extra dot.
    beatTicks.erase(std::unique(beatTicks.begin(), beatTicks.end()), beatTicks.end());
    timeline.BeatMs = SongTimesMs(song, beatTicks);

    timeline.Chords = ChordsOf(song);
    int32_t lastTick = 0;
    for (int32_t t = 0; t < song.TrackCount(); ++t)
        if (const TMidiTrackStream* track = song.GetTrack(t); track && track->EventCount > 0) {
            // Copied out first, since std::max takes references, which cannot bind to a packed
            // field.
            const int32_t time = track->GetEvent(track->EventCount - 1)->Time;   // a packed record
            lastTick = std::max(lastTick, time);
        }
    // Without a last event after tick 0 the end stays 0, meaning not known.
    if (lastTick > 0)
        timeline.SongEndMs = SongTimesMs(song, {lastTick}).front();
    return timeline;
}

} // namespace vendrel
