#pragma once
// The syllables of a song's lyric as the song in memory holds them: its lyric events
// (source 1) or its text events (source 2) of every track, in tick order, placed in
// view lines. A CR, an LF or a CR LF inside an event ends the line there, and so do
// a "/" or a backslash: anywhere in a text event, at the start of a lyric event
// (elsewhere they are text there); text events that begin with "@" (the karaoke
// file's title and information texts), and every text event before the first one
// that holds a backslash when there is one, are no lyric. The whole
// lyric is decoded with one encoding (lyrics/LyricEncoding.h).
//
//   TLyricTimelineSource source = SongLyricPlaces(song, LyricSourceLyrics);
//
// Window thread, with the song open and not changing.

#include "engine/LyricTimelineBuilder.h"

#include <cstdint>

class TMidiData;

// Lines and syllable places of Song's lyric of kind Source (1 or 2; other kinds:
// none). Title and ShowChords are left empty.
TLyricTimelineSource SongLyricPlaces(const TMidiData& Song, uint8_t Source);
