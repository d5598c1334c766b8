/*
 * Pairs note events into notes, scores each channel but the drums by the syllables its note-ons
 * meet, and reduces one channel to a line without overlaps. SongNotes builds the list;
 * FindMelodyChannel regroups its starts by channel and picks a winner; MelodyLine filters the same
 * list by that channel. MelodyChannelOf runs only the first two steps, over a lyric scan. Nothing
 * is kept between calls, so one list serves both later steps, and each sorts for itself.
 */
#include "lyrics/MelodyChannel.h"

#include "lyrics/LyricScan.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiGlobals.h"
#include "song/unitMidiTrackStream.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

namespace vendrel {

namespace {

constexpr int Channels = 16;
constexpr int DefaultDivision = 96;

// The note-ons of one channel, ascending.
struct TChannelOnsets {
    // Ticks and Tracks run in step, one index per note-on. Keys may be in another order, so it
    // serves the median only.
    std::vector<int32_t> Ticks;
    std::vector<int> Tracks;
    std::vector<int> Keys;
};

// Taken by value because nth_element reorders it. With an even count the upper of the two middle
// keys counts: 40 and 50 give 50.
int MedianKey(std::vector<int> keys)
{
    if (keys.empty())
        return 0;
    std::nth_element(keys.begin(), keys.begin() + long(keys.size() / 2), keys.end());
    return keys[keys.size() / 2];
}

// The onset in Onsets nearest to Tick within Window ticks; -1 none.
int NearestWithin(const TChannelOnsets& onsets, int32_t tick, int32_t window)
{
    const auto& ticks = onsets.Ticks;
    const auto at = std::lower_bound(ticks.begin(), ticks.end(), tick - window);
    int best = -1;
    // One past the window, so an onset exactly Window away still qualifies; the strict comparison
    // below lets the earlier of two equally near onsets win.
    int32_t bestDistance = window + 1;
    for (auto i = at; i != ticks.end() && *i <= tick + window; ++i) {
        const int32_t distance = *i > tick ? *i - tick : tick - *i;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i - ticks.begin());
        }
    }
    return best;
}

// The share of note-ons that start with another one of the channel (a chord):
// within Together ticks of a neighbour.
double ChordShare(const std::vector<int32_t>& ticks, int32_t together)
{
    if (ticks.empty())
        return 0;
    // The ticks must ascend, as only direct neighbours are compared. With Together 6, ticks 0, 3,
    // 100 and 200 put the first two in a chord: a share of 0.5.
    std::size_t inChords = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const bool withPrevious = i > 0 && ticks[i] - ticks[i - 1] <= together;
        const bool withNext = i + 1 < ticks.size() && ticks[i + 1] - ticks[i] <= together;
        if (withPrevious || withNext)
            ++inChords;
    }
    return double(inChords) / double(ticks.size());
}

} // namespace

std::vector<TSongNote> SongNotes(const TMidiData& song)
{
    std::vector<TSongNote> notes;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        if (!track)
            continue;
        // The note of each channel and key still sounding: its index in notes.
        std::array<std::array<int, 128>, Channels> open;
        // Indices rather than pointers, because notes may move its storage as it grows; -1 means
        // the key is silent. The table starts afresh for each track, so a note-off ends no other
        // track's note.
        for (auto& keys : open)
            keys.fill(-1);
        int32_t last = 0;
        for (int32_t i = 0; i < track->EventCount; ++i) {
            const TTrackEvent& e = *track->GetEvent(i);
            const int32_t time = e.Time;   // records are packed: no reference into them
            last = std::max(last, time);
            const uint8_t kind = e.Data.Status & 0xF0;
            if (e.Data.Status >= 0xF0 || (kind != KindNoteOn && kind != KindNoteOff))
                continue;
            const int channel = e.Data.Status & 0x0F;
            const int key = e.Data.Data1 & 0x7F;
            int& sounding = open[channel][key];
            // Either kind of event ends a sounding key first, so a repeated strike gives two
            // notes; a note-off for a silent key does nothing.
            if (sounding >= 0) {
                notes[sounding].EndTick = time;
                sounding = -1;
            }
            if (kind == KindNoteOn && e.Data.Data2 > 0) {
                sounding = int(notes.size());
                notes.push_back({time, time, channel, int(t), key});
            }
        }
        for (auto& keys : open)
            for (int index : keys)
                if (index >= 0)
                    notes[index].EndTick = last;
    }
    std::stable_sort(notes.begin(), notes.end(), [](const TSongNote& a, const TSongNote& b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : a.Track < b.Track;
    });
    return notes;
}

TMelodyChoice FindMelodyChannel(const std::vector<int32_t>& syllableTicks, const std::vector<TSongNote>& notes,
                                int ticksPerQuarter)
{
    const int32_t division = ticksPerQuarter > 0 ? ticksPerQuarter : DefaultDivision;
    // At 480 ticks per quarter the window is 60 and Together 30. The floor of 1 keeps a very
    // coarse division from shrinking either to 0.
    const int32_t window = std::max(1, division / 8);      // a 32nd note
    const int32_t together = std::max(1, division / 16);   // a 64th: struck as one chord

    std::array<TChannelOnsets, Channels> onsets;
    for (const TSongNote& n : notes) {
        if (n.Channel < 0 || n.Channel >= Channels)
            continue;
        onsets[n.Channel].Ticks.push_back(n.Tick);
        onsets[n.Channel].Tracks.push_back(n.Track);
        onsets[n.Channel].Keys.push_back(n.Key);
    }
    // Notes come in tick order, but a caller's list may not.
    for (TChannelOnsets& o : onsets) {
        if (std::is_sorted(o.Ticks.begin(), o.Ticks.end()))
            continue;
        std::vector<std::size_t> order(o.Ticks.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return o.Ticks[a] < o.Ticks[b]; });
        TChannelOnsets sorted;
        for (std::size_t i : order) {
            sorted.Ticks.push_back(o.Ticks[i]);
            sorted.Tracks.push_back(o.Tracks[i]);
        }
        sorted.Keys = std::move(o.Keys);   // the median needs no order
        o = std::move(sorted);
    }

    TMelodyChoice choice;
    choice.Syllables = int(syllableTicks.size());
    int bestChannel = -1;
    std::map<int, int> bestTracks;
    for (int channel = 0; channel < Channels; ++channel) {
        const TChannelOnsets& o = onsets[channel];
        if (channel == DrumChannel || o.Ticks.empty())
            continue;
        int covered = 0;
        std::map<int, int> tracks;
        for (int32_t tick : syllableTicks) {
            const int at = NearestWithin(o, tick, window);
            if (at >= 0) {
                ++covered;
                ++tracks[o.Tracks[at]];
            }
        }
        // Skipping a channel that covers nothing also matters for the comparison below: the first
        // candidate has covered above 0, so it wins before onsets would be indexed with
        // bestChannel still -1.
        if (covered == 0 || ChordShare(o.Ticks, together) > MaxChordShare || MedianKey(o.Keys) < MinMelodyMedianKey)
            continue;
        const bool better = covered > choice.Covered ||
                            (covered == choice.Covered && o.Ticks.size() < onsets[bestChannel].Ticks.size());
        if (better) {
            choice.Covered = covered;
            bestChannel = channel;
            bestTracks = std::move(tracks);
        }
    }
    // A clear majority of the syllables, or no melody at all.
    if (bestChannel >= 0 && 2 * choice.Covered > choice.Syllables) {
        // 5 of 10 syllables are too few, 6 are enough. Otherwise Channel and Track stay -1, while
        // Covered still tells how near the best channel came.
        choice.Channel = bestChannel;
        int most = 0;
        for (const auto& [track, count] : bestTracks)
            if (count > most) {
                most = count;
                choice.Track = track;
            }
    }
    return choice;
}

std::optional<int32_t> MelodyChannelOf(const TMidiData& song, const TLyricLayout& lyric)
{
    std::vector<int32_t> ticks;
    for (const TLyricSyllable& s : lyric.Syllables)
        if (s.Line >= 0)
            ticks.push_back(s.Tick);
    if (ticks.empty())
        return std::nullopt;
    const TMelodyChoice choice = FindMelodyChannel(ticks, SongNotes(song), song.PPQN());
    return choice.Found() ? std::optional<int32_t>(choice.Channel) : std::nullopt;
}

std::vector<TSongNote> MelodyLine(const std::vector<TSongNote>& notes, int channel)
{
    std::vector<TSongNote> line;
    if (channel < 0 || channel >= Channels)
        return line;
    std::vector<TSongNote> own;
    std::copy_if(notes.begin(), notes.end(), std::back_inserter(own), [channel](const TSongNote& n) { return n.Channel == channel; });
    std::stable_sort(own.begin(), own.end(), [](const TSongNote& a, const TSongNote& b) { return a.Tick < b.Tick; });
    for (const TSongNote& n : own) {
        if (!line.empty() && line.back().Tick == n.Tick) {
            // The whole note is replaced, its end included; with equal keys the first one stays.
            if (n.Key > line.back().Key)
                line.back() = n;
            continue;
        }
        line.push_back(n);
    }
    // Ticks in the line now strictly ascend, so the cut itself never shortens a note to nothing: 0
    // to 100 before a note at 60 becomes 0 to 60. A gap before the next note stays.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        line[i].EndTick = std::min(line[i].EndTick, line[i + 1].Tick);
    return line;
}

} // namespace vendrel
