/*
 * Takes a loaded song's title from the shared rule.
 */
#include "lyrics/StageTitle.h"

#include "lyrics/SongTitle.h"

namespace vendrel {

std::string StageTitleOf(const TMidiData& song, const std::string& fileName, TLyricEncoding encoding)
{
    // The defaults apply here: Automatic pattern, no known artists.
    return SongTitleOf(SongHeadersOf(song), encoding, fileName).Title;
}

} // namespace vendrel
