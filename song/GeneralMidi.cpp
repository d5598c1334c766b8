#include "song/GeneralMidi.h"

#include "song/cmpMidiData.h"
#include "song/unitMidiGlobals.h"
#include "song/unitMidiTrackStream.h"

#include <array>
#include <limits>

namespace vendrel {

namespace {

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
    constexpr int32_t None = std::numeric_limits<int32_t>::max();
    std::array<bool, 16> plays{};
    std::array<int32_t, 16> programTime;
    std::array<int, 16> program{};
    programTime.fill(None);
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; track != nullptr && i < track->EventCount; ++i) {
            const TTrackEvent& e = *track->GetEvent(i);
            const uint8_t status = e.Data.Status;
            if (status < 0x80 || status >= 0xF0)
                continue;
            const size_t channel = status & 0x0F;
            const uint8_t kind = status & 0xF0;
            if (kind == KindNoteOn && e.Data.Data2 > 0)
                plays[channel] = true;
            // Strictly earlier only: of programs at the same tick the first track's counts.
            else if (kind == KindProgramChange && e.Time < programTime[channel] && e.Data.Data1 < 128) {
                programTime[channel] = e.Time;
                program[channel] = e.Data.Data1;
            }
        }
    }
    std::vector<TChannelProgram> result;
    for (int channel = 0; channel < 16; ++channel) {
        if (plays[size_t(channel)])
            result.push_back({channel, program[size_t(channel)]});
    }
    return result;
}

} // namespace vendrel
