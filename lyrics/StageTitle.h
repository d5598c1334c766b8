#pragma once
// The title the stage view shows before singing starts: the song's own name where the
// file carries one, else its file name.
//
//   timeline.Title = StageTitleOf(song, "Song.kar", layout.Encoding);
//
// The rule is every view's (lyrics/SongTitle.h): the first "@T" title line of a
// karaoke file (.kar: a text event, or the track name, beginning "@T"), else the
// first track's name, else the file name read by its pattern ("07_My_Song.mid" is
// "My Song"). Names are decoded in the lyric's encoding and cleaned of blanks. Core
// code; window thread with the song open and not changing.

#include "lyrics/LyricEncoding.h"

#include <string>

namespace vendrel {

class TMidiData;

// FileName: the file's name (its folder may stand before it), UTF-8; its extension
// tells a karaoke file.
std::string StageTitleOf(const TMidiData& Song, const std::string& FileName, TLyricEncoding Encoding);

} // namespace vendrel
