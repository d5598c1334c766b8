#pragma once
// The melody of a karaoke song: the channel whose notes carry the lyric, found from
// the syllables' moments, and that channel's notes as a line a singer can follow. A
// MIDI karaoke file plays the sung melody on one channel, note by note with the
// syllables; the guide mute, the stage's pitch lane and the singer's score use it.
//
//   std::vector<TSongNote> notes = SongNotes(song);               // every note, once per song
//   TMelodyChoice m = FindMelodyChannel(syllableTicks, notes, song.PPQN());
//   if (m.Found()) lane = MelodyLine(notes, m.Channel);           // one note at a time
//
// The rules: a syllable is covered by a channel when one of its note-ons lies within
// a 32nd note of the syllable's tick; the melody is the channel covering the most
// syllables, provided it covers more than half of them and is monophonic enough to
// sing (MaxChordShare of its note-ons at most start together with another) in a
// voice's range (its median key at least MinMelodyMedianKey); the drum channel (10)
// never counts. No channel passing both: none. Ties go to the channel
// with fewer notes (the one closer to the syllables), then the lower channel.
//
// Pure functions of their arguments; no Qt; any thread.

#include <cstdint>
#include <optional>
#include <vector>

namespace vendrel {

class TMidiData;
struct TLyricLayout;

// A channel whose notes lie mostly below this key (its median key lower: C3) plays a
// bass line, which no voice sings however well it meets the syllables.
inline constexpr int MinMelodyMedianKey = 48;
// A channel whose note-ons start in chords this often (share of its note-ons) plays
// an accompaniment, not a line to sing.
inline constexpr double MaxChordShare = 0.2;
// Channels are 0..15 as on the wire; 9 is the General MIDI drum channel.
inline constexpr int DrumChannel = 9;

// One sounding note of the song.
struct TSongNote {
    int32_t Tick = 0;      // its note-on, ticks from the song start
    int32_t EndTick = 0;   // its note-off (or the same key's next note-on, or the song's end)
    int Channel = 0;       // 0..15
    int Track = 0;         // the index of its track
    int Key = 60;          // 0..127, as in the file (no transposition)
    bool operator==(const TSongNote&) const = default;
};

struct TMelodyChoice {
    int Channel = -1;      // 0..15; -1 none
    int Track = -1;        // the track most of its covering note-ons sit on; -1 none
    int Covered = 0;       // syllables it covers (of the best channel even when none is chosen)
    int Syllables = 0;     // syllables looked at

    bool Found() const { return Channel >= 0; }
    // Covered / Syllables; 0 without syllables.
    double Share() const { return Syllables > 0 ? double(Covered) / Syllables : 0.0; }
};

// Every note of Song (active or not: no tracks, no notes), in tick order, then track,
// then file order. A note-on with velocity 0 is a note-off; a note still on at the
// track's end ends there, one struck again before its note-off ends at the new one.
std::vector<TSongNote> SongNotes(const TMidiData& Song);

// The melody channel for syllables at SyllableTicks (any order) among Notes.
// TicksPerQuarter: the song's division (0 or less: 96).
TMelodyChoice FindMelodyChannel(const std::vector<int32_t>& SyllableTicks, const std::vector<TSongNote>& Notes,
                                int TicksPerQuarter);

// The melody channel (0..15) of Song for its lyric scan's shown syllables; none when
// no channel carries them. What the song library stores.
std::optional<int32_t> MelodyChannelOf(const TMidiData& Song, const TLyricLayout& Lyric);

// Channel's notes as a single line, in tick order: a note that starts with another
// (a chord) keeps only its highest key, and a note still sounding when the next one
// starts ends there. Channel out of range: none.
std::vector<TSongNote> MelodyLine(const std::vector<TSongNote>& Notes, int Channel);

} // namespace vendrel
