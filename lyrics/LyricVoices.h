#pragma once
// Which voice sings each lyric event of a song: most songs have one, a duet has a
// second that sings other words at the same moments. The lyric scan (LyricScan.h)
// lays the first voice out in the view lines and gives the second its own line under
// the first voice's line of the same moments, so nothing a voice sings is lost.
//
//   std::vector<uint8_t> voices = SplitVoices(syllables);   // file order, lyric events
//   if (voices[i] == SecondVoice) ...                        // its own line
//
// Two patterns make a second voice:
// - one track in which two voices sing at once (at a fifth or more of its ticks with
//   words, two different syllables with letters; converted scores put the second
//   voice's syllable right after the first's at the same tick): there, a syllable
//   with letters after one with letters at its tick is the second voice's, the same
//   words too (both voices sing them); a syllable alone at its tick is the first
//   voice's, unless it goes on the second voice's word (that one's last syllable
//   ended inside a word while the first voice's ended a word). A verse number or a
//   line mark beside the first word is no second voice.
// - a later lyric track of two words or more, at least half of which stand at a
//   tick where a track before it has words: all of its syllables (a track that
//   goes on where the one before it stops is the same voice going on).
// Core code: no Qt; any thread.

#include "lyrics/LyricScan.h"

#include <cstdint>
#include <vector>

namespace vendrel {

inline constexpr uint8_t FirstVoice = 0;
inline constexpr uint8_t SecondVoice = 1;

// The voice of each of Syllables (lyric events in file order: by track, then as the
// track holds them; the ticks of one track never decrease).
std::vector<uint8_t> SplitVoices(const std::vector<TLyricSyllable>& Syllables);

// Whether an event's text holds a letter (any byte beyond ASCII may be one): more
// than line marks, blanks and a verse's number.
bool HasWords(const std::string& Bytes);

} // namespace vendrel
