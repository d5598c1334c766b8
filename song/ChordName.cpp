/*
 * Builds a chord's name from the raw bytes of its event by looking up two tables, one for the root
 * and one for the type. Both ChordName forms end in the same lookup, and ChordNameWithBass adds a
 * bass note to its result. Bytes that are absent or outside the tables add no text, so short or
 * odd data gives a shorter name, not an error.
 */
#include "song/ChordName.h"

#include <array>

namespace vendrel {

namespace {

// Accidental groups by the high nibble of the root byte; the low nibble 1..7 is
// C..B, and 0 (no root) or 8..15 give nothing. Double and triple accidentals
// (high nibbles 0, 1, 5, 6) have no names here.
constexpr std::array<std::string_view, 8> FlatRoots = {"", "Cb", "Db", "Eb", "Fb", "Gb", "Ab", "Bb"};
constexpr std::array<std::string_view, 8> NaturalRoots = {"", "C", "D", "E", "F", "G", "A", "B"};
constexpr std::array<std::string_view, 8> SharpRoots = {"", "C#", "D#", "E#", "F#", "G#", "A#", "B#"};

// The position is the value of the type byte, 8 for "min" and 10 for "min7", so inserting or
// reordering entries would rename chords.
constexpr std::array<std::string_view, 35> ChordTypes = {
    "",         "Maj6",       "Maj7",  "Maj7(#11)", "Maj(9)",   "Maj7(9)", "Maj6(9)",
    "aug",      "min",        "min6",  "min7",      "min7b5",   "min(9)",  "min7(9)",
    "min7(11)", "minMaj7",    "minMaj7(9)", "dim",  "dim7",     "7",       "7sus4",
    "7b5",      "7(9)",       "7(#11)", "7(13)",    "7(b9)",    "7(b13)",  "7(#9)",
    "Maj7aug",  "7aug",       "1+8",   "1+5",       "sus4",     "1+2+5",   "cc",
};

template <std::size_t N>
constexpr std::size_t Longest(const std::array<std::string_view, N>& texts)
{
    std::size_t n = 0;
    for (std::string_view t : texts)
        n = t.size() > n ? t.size() : n;
    return n;
}

// The longest root has 2 characters and "minMaj7(9)" has 10, which makes 12. A longer text in
// either table stops the build until ChordNameMaxLength is changed too.
static_assert(Longest(SharpRoots) + Longest(ChordTypes) == ChordNameMaxLength);
static_assert(ChordNameMaxLength <= 15, "a chord name must fit std::string's short buffer");

std::string_view RootText(uint8_t root)
{
    // For 0x41 the low nibble 1 is the note and the high nibble 4 picks SharpRoots, giving "C#".
    // The check on note also keeps the index inside the eight entries.
    const std::size_t note = root & 0x0F;
    if (note >= 8)
        return {};
    switch (root >> 4) {
    case 0x2: return FlatRoots[note];
    case 0x3: return NaturalRoots[note];
    case 0x4: return SharpRoots[note];
    default: return {};
    }
}

bool TypeBytePresent(std::span<const uint8_t> data, TChordTypeTest test)
{
    // The size is tested first because both tests lead to a read of byte 4.
    if (data.size() < 5)
        return false;
    if (test == TChordTypeTest::Iterator)
        return data[0] != 0 && data[1] != 0 && data[2] != 0 && data[3] != 0;
    return true;
}

} // namespace

std::string ChordName(std::span<const uint8_t> Data, TChordTypeTest Test)
{
    std::string name;
    // Root and type are judged apart: 4 bytes give the root alone, and a root without a name can
    // still be followed by its type.
    if (Data.size() >= 4)
        name = RootText(Data[3]);
    if (TypeBytePresent(Data, Test) && Data[4] < ChordTypes.size())
        name += ChordTypes[Data[4]];
    return name;
}

std::string ChordName(std::string_view Data, TChordTypeTest Test)
{
    return ChordName(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()), Test);
}

std::string ChordNameWithBass(std::span<const uint8_t> Data)
{
    std::string name = ChordName(Data, TChordTypeTest::LyricWindow);
    // A bass equal to the root is not repeated. With root 0x31, type 0 and byte 5 at 0x33 the
    // result is "C/E"; the test for an empty name prevents a bare "/E".
    if (Data.size() >= 6 && Data[5] != Data[3]) {
        const std::string_view bass = RootText(Data[5]);
        if (!bass.empty() && !name.empty()) {
            name += '/';
            name += bass;
        }
    }
    return name;
}

} // namespace vendrel
