#pragma once
// Chord names for the chord events of karaoke and arranger songs: a meta event of
// type 0x7F laid out as a Yamaha XF chord (43 7B 01 root type bass bass-type).
// Every meta event of type 0x7F is taken as a chord event; bytes 0 to 2 are not
// compared with anything, and the bass note and bass type are never used, so a
// slash chord is named by its upper chord alone ("F#min7", "Bb7(b9)") except by
// ChordNameWithBass, which the stage view's chords over the syllables use.
//
// Two callers decide differently whether the chord-type byte (byte 4) is there:
// the event iterator reads it only when none of bytes 0 to 3 is zero, the lyric
// window whenever the data holds 5 bytes. For a well-formed chord event the two agree.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vendrel {

// Which test decides that the chord-type byte is present.
enum class TChordTypeTest {
    Iterator,     // at least 5 bytes and none of bytes 0 to 3 is zero
    LyricWindow,  // at least 5 bytes
};

// The longest name: a two-letter root and the longest type text ("minMaj7(9)").
// It fits the short-string buffer of std::string, so naming a chord allocates
// nothing (the player's timer step names the pending chord event on every pass).
inline constexpr std::size_t ChordNameMaxLength = 12;

// The name of the chord in Data, the bytes after the meta type and length of a
// 0x7F meta event: root text (byte 3, "" unless 0x21..0x27, 0x31..0x37,
// 0x41..0x47) followed directly by the type text (byte 4 when present; type 0 and
// types above 34 add nothing). Empty for 3 bytes or fewer. No state; any thread.
std::string ChordName(std::span<const uint8_t> Data, TChordTypeTest Test);

// The same for data held as a byte string (the lyric reader's event Text).
std::string ChordName(std::string_view Data, TChordTypeTest Test);

// ChordName as the lyric window names it, then "/" and the bass note when byte 5
// names one that differs from the root ("C/E", "Amin7/G"); 0x7F or a byte of no
// note there gives no bass. At most ChordNameMaxLength + 3 characters.
std::string ChordNameWithBass(std::span<const uint8_t> Data);

} // namespace vendrel
