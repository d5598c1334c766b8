#pragma once
// Reads one song file for the library: the song loader for its length and tempo (as
// the player window measures a song it opens), then the lyric scan of the loaded
// song for the lyric's text, encoding, voices and the headers of its title (one read
// of the file). A file that does not load is
// no exception: its entry carries the error's message and a title from its name.
//
//   TLibraryRead r = ReadLibrarySong("/k/a.kar", stamp);
//   ... r.Entry.Song.LengthMs, r.Entry.LyricText, r.Headers ...
//
// Threads: any thread, several at once (each loads and scans its own song; nothing
// is shared). Reads the file (and a ".txt" beside a song without
// lyric events), writes nothing.

#include "lyrics/SongTitle.h"
#include "session/LibraryDatabase.h"

#include <functional>
#include <optional>
#include <string>

namespace vendrel {

class TMidiData;

struct TLyricLayout;

// The melody channel of a loaded song and its lyric, when a detector is installed
// (none yet: the column stays empty). Called on the scan's worker threads.
using TMelodyChannelFinder = std::function<std::optional<int32_t>(const TMidiData& Song, const TLyricLayout& Lyric)>;

struct TLibraryRead {
    TLibraryEntry Entry;        // every field but FolderId, Title and Artist
    TSongHeaders Headers;       // for the title rule, which the writer applies
    TLyricEncoding Encoding = TLyricEncoding::Utf8;
};

// Size and MtimeNs are stored as given (the scan's stat of the file).
TLibraryRead ReadLibrarySong(const std::string& Path, int64_t Size, int64_t MtimeNs,
                             const TMelodyChannelFinder& Melody = {});

// Whether a file name ends in .mid, .midi, .kar, .rmi or .riff (any case).
bool IsLibrarySongFile(const std::string& FileName);

} // namespace vendrel
