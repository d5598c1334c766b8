#pragma once
// The song report of `vendrel --info`: what the player window would show about a
// song (length, bars, starting tempo) plus the header and per-track facts, as one
// JSON object per file. Reading and formatting are apart so each can be tested and
// new fields added in both places.
//
//   vendrel::SongInfo info = vendrel::ReadSongInfo("song.mid");
//   std::puts(vendrel::SongInfoJson(info).c_str());

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "song/GeneralMidi.h"

namespace vendrel {

struct SongInfo {
    std::string File;           // the name as given
    bool Loaded = false;        // false: only File and Error are meaningful
    // The load error's text as scripts have always read it (the stream framework's
    // German wording, whatever the language), and its stable id ("stream.read";
    // "other" for an error of no core message).
    std::string Error;
    std::string ErrorId;
    // The same message with where reading stopped, when the loader said so
    // ("Stream-Read-Fehler (track 3 of 5, byte 1234)"); else the same as Error.
    std::string ErrorDetail;

    int Format = 0;             // header format word (0, 1, 2, or whatever the file says)
    int PPQN = 0;               // the header's division as the song reports it
    std::vector<int32_t> Events;    // each track's EventCount
    std::vector<int> Channels;      // each track's Channel
    std::vector<int> Patches;       // each track's Patch
    int32_t EndTick = 0;        // GetSongEnd, ticks
    int32_t LengthMs = 0;       // Time at GotoEnd, ms
    int32_t Bars = 0;           // bar at GotoEnd + 1, as the title bar counts them
    int32_t TempoUs = 0;        // Tempo in force at 0:0:0, us per quarter note
    int32_t TempoMs = 0;        // TempoUs div 1000, as the window shows it
    int32_t Bpm = 0;            // 60,000,000 / TempoUs, rounded halves to even
    // Every channel that plays, with its first program (song/GeneralMidi.h).
    std::vector<TChannelProgram> Instruments;

    // What the lyric window would learn from the file (lyrics/LyricScan.h).
    // A lyric reading error; empty: the fields below hold. The scan is made from
    // the loaded song, which has none; the field keeps the JSON's form for readers.
    std::string LyricError;
    int LyricSource = 99;       // 1 lyric events, 2 text events, 99 neither
    bool ShowChords = false;    // the "$LYRC" cue point
    std::optional<std::string> FirstChord;   // the chord line's name (bytes); none without chord events
    // The lines the lyric window shows, UTF-8: the song's own for source 1 or 2,
    // else those of the ".txt" file beside it when there is one.
    std::vector<std::string> LyricLines;
    std::string LyricEncoding;  // the encoding chosen ("utf-8", "shift_jis", ...); empty: no lyric text
    int LyricVoices = 1;        // 2 when a second voice sings other words at the same moments
    // The channel carrying the sung melody (lyrics/MelodyChannel.h), from 0; -1 none.
    int MelodyChannel = -1;
    int MelodyTrack = -1;       // the track its notes sit on; -1 none
    double MelodyShare = 0;     // the share of the syllables its note-ons meet, 0..1

    // The song's own title and artist (lyrics/SongTitle.h, the automatic file-name
    // pattern); Artist "" where unknown. From the file name alone after a LyricError.
    std::string Title;
    std::string Artist;
};

// Loads the song (plain or RIFF by its extension) and measures it the way the player
// window does when it opens a song, then scans its lyric as the lyric window does,
// all from one read of the file into a summary of each track (no event store: a
// few records per track, far less memory than the file). Never throws for a bad
// file: the error's text lands in Error (with where reading stopped in
// ErrorDetail) and Loaded is false.
SongInfo ReadSongInfo(const std::string& FileName);

// One line of JSON (no trailing newline): the fields in a fixed order, or only
// "file", "error", "error_id" and "error_detail" for a song that did not load. "instruments" lists
// {"channel","program","name"} per playing channel, channel and program from 0 as
// on the wire (like "channels" and "patches"), the name the General MIDI one.
// "lyric_lines" are the lines the lyric window shows (a second voice's line under
// the first's); "lyric_encoding" is null when the song has no lyric text at all;
// "lyric_voices" is 1, or 2 for a duet; "melody_channel" the melody's channel
// from 1 to 16 (null: none), "melody_track" its track from 0 and "melody_share" the
// share of the syllables it meets, to 3 decimals (both null without a melody).
// "title" follows "instruments", then "artist" where it is known.
std::string SongInfoJson(const SongInfo& Info);

// 60,000,000 / UsPerQuarter rounded to the nearest integer, halves to even; 0 for
// a tempo of 0 or less.
int32_t BeatsPerMinute(int32_t UsPerQuarter);

// The bytes as a quoted JSON string. Valid UTF-8 sequences are kept; every other
// byte is read as Windows-1252 (the code page of the songs' texts), so the result
// is always valid UTF-8. Quotes, backslashes and control characters (C0, DEL and
// C1) are escaped.
std::string JsonQuote(const std::string& Bytes);

} // namespace vendrel
