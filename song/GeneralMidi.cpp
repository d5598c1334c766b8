/*
 * Looks up instrument names in fixed tables and works out the program each channel starts with.
 * FirstPrograms walks the song twice through one shared visitor: the first walk finds each
 * channel's earliest sounding note, the second sorts the program changes into those before and
 * those after it. Both compare events by their place in the sending order, because the walk goes
 * track by track and so does not meet them in that order. Channels without a sounding note are
 * left out of the result.
 */
#include "song/GeneralMidi.h"

#include "song/cmpMidiData.h"
#include "song/unitMidiGlobals.h"
#include "song/unitMidiTrackStream.h"

#include <algorithm>
#include <array>
#include <compare>
#include <limits>

namespace vendrel {

namespace {

// The position is the program number, so entries must keep their order. Dropping one would still
// compile: the names after it would shift and the last element would be a null pointer.
constexpr std::array<const char*, 128> ProgramNames = {
    // Piano
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    // Chromatic percussion
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    // Organ
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica",
    "Tango Accordion",
    // Guitar
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    // Bass
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1",
    "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    // Strings
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp",
    "Timpani",
    // Ensemble
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2", "Choir Aahs", "Voice Oohs",
    "Synth Voice", "Orchestra Hit",
    // Brass
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "Synth Brass 1",
    "Synth Brass 2",
    // Reed
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
    // Pipe
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    // Synth lead
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)",
    "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    // Synth pad
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    // Synth effects
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    // Ethnic
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    // Percussive
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom", "Synth Drum",
    "Reverse Cymbal",
    // Sound effects
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter", "Applause",
    "Gunshot",
};

// Kit numbers have gaps, so each entry carries its program and the table is searched instead of
// indexed.
struct DrumKit {
    int Program;
    const char* Name;
};

constexpr DrumKit DrumKits[] = {
    {0, "Standard Kit"}, {8, "Room Kit"},  {16, "Power Kit"},  {24, "Electronic Kit"},    {25, "TR-808 Kit"},
    {32, "Jazz Kit"},    {40, "Brush Kit"}, {48, "Orchestra Kit"}, {56, "Sound FX Kit"},
};

} // namespace

const char* GmProgramName(int program)
{
    if (program < 0 || program >= int(ProgramNames.size()))
        return "";
    return ProgramNames[size_t(program)];
}

const char* GmDrumKitName(int program)
{
    if (program < 0 || program > 127)
        return "";
    for (const DrumKit& kit : DrumKits) {
        if (kit.Program == program)
            return kit.Name;
    }
    // A valid program without a kit of its own still gets a name, so an empty text always means
    // out of range.
    return "Drum Kit";
}

const char* GmInstrumentName(int channel, int program)
{
    if (channel < 0 || channel > 15)
        return "";
    return channel == GmDrumChannel ? GmDrumKitName(program) : GmProgramName(program);
}

std::vector<TChannelProgram> FirstPrograms(const TMidiData& song)
{
    // Where an event goes out: by tick, then (at the same tick) by track, then in
    // its track's order, as the iterator sends them.
    struct Place {
        int32_t Time, Track, Index;
        // The defaulted comparison goes through the members in the order they are declared, so
        // Time, Track, Index must stay in this order. {480, 1, 7} comes before {480, 2, 0}: the
        // ticks are equal and the lower track decides.
        auto operator<=>(const Place&) const = default;
    };
    constexpr int32_t Never = std::numeric_limits<int32_t>::max();
    // The two markers lie at the ends of the order: a minimum search starts from Nowhere and a
    // maximum search from Before, so the first real event replaces either. They also serve as the
    // test for nothing found.
    constexpr Place Nowhere{Never, Never, Never};
    constexpr Place Before{-1, -1, -1};
    std::array<Place, 16> firstNote;
    firstNote.fill(Nowhere);
    auto forEachChannelEvent = [&song](auto&& visit) {
        for (int32_t t = 0; t < song.TrackCount(); ++t) {
            const TMidiTrackStream* track = song.GetTrack(t);
            for (int32_t i = 0; track != nullptr && i < track->EventCount; ++i) {
                const TTrackEvent& e = *track->GetEvent(i);
                // Only channel messages carry a channel in the low four bits of the status; system
                // and meta events from 0xF0 up would be mistaken for one.
                if (e.Data.Status >= 0x80 && e.Data.Status < 0xF0)
                    visit(e, Place{e.Time, t, i});
            }
        }
    };
    // This walk must be complete before the next begins, since a note on a later track may have an
    // earlier tick.
    forEachChannelEvent([&](const TTrackEvent& e, Place at) {
        const size_t channel = e.Data.Status & 0x0F;
        // A note-on with velocity 0 is a note-off in MIDI and does not make the channel sound.
        if ((e.Data.Status & 0xF0) == KindNoteOn && e.Data.Data2 > 0)
            firstNote[channel] = std::min(firstNote[channel], at);
    });
    // The last program before the first note is the one it sounds with; without
    // one, the first after it.
    std::array<Place, 16> lastBefore, firstAfter;
    lastBefore.fill(Before);
    firstAfter.fill(Nowhere);
    std::array<int, 16> before{}, after{};
    forEachChannelEvent([&](const TTrackEvent& e, Place at) {
        const size_t channel = e.Data.Status & 0x0F;
        // Data bytes of 128 and more are no valid program and would lie outside the name table.
        // Channels that never sound are skipped, as they give no result.
        if ((e.Data.Status & 0xF0) != KindProgramChange || e.Data.Data1 >= 128 || firstNote[channel] == Nowhere)
            return;
        if (at < firstNote[channel]) {
            // Keeps the latest change before the note. With the first note at tick 480 on track 2,
            // program 40 at tick 0 and program 48 at tick 480 on track 1 both come before it, and
            // 48 wins.
            if (lastBefore[channel] < at) {
                lastBefore[channel] = at;
                before[channel] = e.Data.Data1;
            }
        } else if (at < firstAfter[channel]) {
            // Here the earliest change wins, so later instrument switches in the song do not
            // count.
            firstAfter[channel] = at;
            after[channel] = e.Data.Data1;
        }
    });
    std::vector<TChannelProgram> result;
    for (size_t channel = 0; channel < 16; ++channel) {
        if (firstNote[channel] == Nowhere)
            continue;
        // The places are tested, not the programs, because 0 is a real program and cannot stand
        // for none.
        const int program = lastBefore[channel] != Before ? before[channel]
                            : firstAfter[channel] != Nowhere ? after[channel]
                                                             : 0;
        result.push_back({int(channel), program});
    }
    return result;
}

} // namespace vendrel
