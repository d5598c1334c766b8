// Writes the demo karaoke song: Beethoven's "Ode to Joy" melody with the first two
// verses of Schiller's text (both in the public domain), arranged here for melody,
// bass, chords and drums, with one lyric event per syllable and a chord event per
// half bar. The lyric is stored in the Windows Western code page, as karaoke files
// usually are, so the umlauts exercise the lyric window's decoding.
//
// Usage: make_demo_song OUT.kar

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int Ppqn = 480;
constexpr int Bar = 4 * Ppqn;
constexpr int Transpose = 2;   // written in C, sounds in D: easier to sing

// One track's events as (tick, bytes), written out in tick order with delta times.
class TrackWriter {
public:
    void Add(int tick, Bytes bytes) { FEvents.push_back({tick, FEvents.size(), std::move(bytes)}); }
    void Meta(int tick, uint8_t type, const Bytes& data)
    {
        Bytes b{0xFF, type};
        AppendVarLen(b, uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        Add(tick, b);
    }
    void Text(int tick, uint8_t type, const std::string& s) { Meta(tick, type, Bytes(s.begin(), s.end())); }
    void Note(int tick, int length, int channel, int key, int velocity)
    {
        Add(tick, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
        Add(tick + length, {uint8_t(0x80 | channel), uint8_t(key), 0});
    }

    Bytes Chunk(int endTick)
    {
        // Stable by (tick, insertion order), with note-offs before note-ons at one tick.
        std::vector<Event> events = FEvents;
        auto rank = [](const Event& e) { return (e.bytes[0] & 0xF0) == 0x80 ? 0 : 1; };
        for (std::size_t i = 1; i < events.size(); ++i)
            for (std::size_t j = i; j > 0; --j) {
                const Event& a = events[j - 1];
                const Event& b = events[j];
                bool swap = a.tick > b.tick ||
                            (a.tick == b.tick && (rank(a) > rank(b) || (rank(a) == rank(b) && a.order > b.order)));
                if (!swap)
                    break;
                std::swap(events[j - 1], events[j]);
            }
        Bytes body;
        int last = 0;
        for (const Event& e : events) {
            AppendVarLen(body, uint32_t(e.tick - last));
            body.insert(body.end(), e.bytes.begin(), e.bytes.end());
            last = e.tick;
        }
        AppendVarLen(body, uint32_t(endTick > last ? endTick - last : 0));
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        Bytes chunk{'M', 'T', 'r', 'k'};
        AppendBe32(chunk, uint32_t(body.size()));
        chunk.insert(chunk.end(), body.begin(), body.end());
        return chunk;
    }

    static void AppendVarLen(Bytes& out, uint32_t v)
    {
        Bytes tmp{uint8_t(v & 0x7F)};
        while ((v >>= 7) != 0)
            tmp.insert(tmp.begin(), uint8_t(0x80 | (v & 0x7F)));
        out.insert(out.end(), tmp.begin(), tmp.end());
    }
    static void AppendBe32(Bytes& out, uint32_t v)
    {
        // Byte by byte: GCC 12 warns wrongly (-Warray-bounds) on a four-byte insert here.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    }

private:
    struct Event {
        int tick;
        std::size_t order;
        Bytes bytes;
    };
    std::vector<Event> FEvents;
};

struct MelodyNote {
    int key;        // in C; 0 continues the syllable of the note before (a slur)
    int eighths;    // length in eighth notes
};

constexpr int C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, G3 = 55;

// Phrase A ends on the second degree, A' on the tonic; B is the middle phrase.
const std::vector<MelodyNote> PhraseA = {
    {E4, 2}, {E4, 2}, {F4, 2}, {G4, 2}, {G4, 2}, {F4, 2}, {E4, 2}, {D4, 2},
    {C4, 2}, {C4, 2}, {D4, 2}, {E4, 2}, {E4, 3}, {D4, 1}, {D4, 4}};
const std::vector<MelodyNote> PhraseA2 = {
    {E4, 2}, {E4, 2}, {F4, 2}, {G4, 2}, {G4, 2}, {F4, 2}, {E4, 2}, {D4, 2},
    {C4, 2}, {C4, 2}, {D4, 2}, {E4, 2}, {D4, 3}, {C4, 1}, {C4, 4}};
const std::vector<MelodyNote> PhraseB = {
    {D4, 2}, {D4, 2}, {E4, 2}, {C4, 2}, {D4, 2}, {E4, 1}, {-F4, 1}, {E4, 2}, {C4, 2},
    {D4, 2}, {E4, 1}, {-F4, 1}, {E4, 2}, {D4, 2}, {C4, 2}, {D4, 2}, {G3, 4}};

// Chords per half bar for each phrase, as (root byte, type byte) in C.
struct Chord {
    uint8_t root, type;
};
constexpr Chord CC{0x31, 0}, GG{0x35, 0}, D7{0x32, 19};
const std::vector<Chord> ChordsA = {CC, CC, GG, GG, CC, CC, CC, GG};
const std::vector<Chord> ChordsA2 = {CC, CC, GG, GG, CC, CC, GG, CC};
const std::vector<Chord> ChordsB = {GG, CC, GG, CC, GG, GG, D7, GG};

// Chord tones in C for the accompaniment.
std::vector<int> ChordKeys(Chord c)
{
    if (c.root == 0x35) return {55, 59, 62};          // G B D
    if (c.root == 0x32) return {54, 57, 60};          // F# A C (D7 without its root)
    return {52, 55, 60};                              // E G C
}
int BassKey(Chord c) { return c.root == 0x35 ? 43 : c.root == 0x32 ? 38 : 36; }

// Shifts an XF root byte (natural notes only here) up by the song's transposition.
uint8_t TransposedRoot(uint8_t root)
{
    // C->D, G->A, D->E: a whole tone up stays on natural notes for these roots.
    return uint8_t(root + 1);
}

// Syllables of each phrase, one per note that starts a syllable; "\r" ends a line.
// Windows Western code page: \xF6 = o-umlaut, \xFC = u-umlaut, \xDF = sharp s.
const std::vector<std::vector<std::string>> Verses = {
    {"Freu", "de, ", "sch\xF6", "ner ", "G\xF6t", "ter", "fun", "ken,\r",
     "Toch", "ter ", "aus ", "E", "ly", "si", "um,\r"},
    {"Wir ", "be", "tre", "ten ", "feu", "er", "trun", "ken,\r",
     "Himm", "li", "sche, ", "dein ", "Hei", "lig", "tum!\r"},
    {"Dei", "ne ", "Zau", "ber ", "bin", "den ", "wie", "der,\r",
     "Was ", "die ", "Mo", "de ", "streng ", "ge", "teilt;\r"},
    {"Al", "le ", "Men", "schen ", "wer", "den ", "Br\xFC", "der,\r",
     "Wo ", "dein ", "sanf", "ter ", "Fl\xFC", "gel ", "weilt.\r"},
    {"Wem ", "der ", "gro", "\xDF" "e ", "Wurf ", "ge", "lun", "gen,\r",
     "Ei", "nes ", "Freun", "des ", "Freund ", "zu ", "sein,\r"},
    {"Wer ", "ein ", "hol", "des ", "Weib ", "er", "run", "gen,\r",
     "Mi", "sche ", "sei", "nen ", "Ju", "bel ", "ein!\r"},
    {"Ja, ", "wer ", "auch ", "nur ", "ei", "ne ", "See", "le\r",
     "Sein ", "nennt ", "auf ", "dem ", "Er", "den", "rund!\r"},
    {"Und ", "wer's ", "nie ", "ge", "konnt, ", "der ", "steh", "le\r",
     "Wei", "nend ", "sich ", "aus ", "die", "sem ", "Bund!\r"},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_song OUT.kar\n");
        return 2;
    }

    TrackWriter conductor, melody, bass, chords, drums;
    conductor.Text(0, 0x03, "Ode to Joy");
    conductor.Text(0, 0x02, "Public domain: melody L. van Beethoven, text F. Schiller; arrangement Vendrel");
    conductor.Meta(0, 0x58, {4, 2, 24, 8});
    conductor.Meta(0, 0x51, {0x09, 0x27, 0xC0});      // 600000 us per quarter: 100 beats per minute
    conductor.Text(0, 0x07, "$Lyrc:1:270:L1");         // asks the lyric window for its chord line

    melody.Text(0, 0x03, "Melody");
    melody.Add(0, {0xC0, 0});                            // piano
    melody.Add(0, {0xB0, 7, 100});
    bass.Text(0, 0x03, "Bass");
    bass.Add(0, {0xC1, 32});                             // acoustic bass
    bass.Add(0, {0xB1, 7, 96});
    chords.Text(0, 0x03, "Chords");
    chords.Add(0, {0xC2, 48});                           // strings
    chords.Add(0, {0xB2, 7, 64});
    drums.Text(0, 0x03, "Drums");
    drums.Add(0, {0xB9, 7, 80});

    // One bar of count-in on the closed hi-hat.
    for (int beat = 0; beat < 4; ++beat)
        drums.Note(beat * Ppqn, Ppqn / 4, 9, 42, beat == 0 ? 100 : 80);

    const std::vector<const std::vector<MelodyNote>*> form = {&PhraseA, &PhraseA2, &PhraseB, &PhraseA2};
    const std::vector<const std::vector<Chord>*> harmony = {&ChordsA, &ChordsA2, &ChordsB, &ChordsA2};

    int tick = Bar;
    for (std::size_t verse = 0; verse < Verses.size(); ++verse) {
        const std::vector<MelodyNote>& phrase = *form[verse % 4];
        const std::vector<Chord>& phraseChords = *harmony[verse % 4];
        const std::vector<std::string>& syllables = Verses[verse];

        int t = tick;
        std::size_t syllable = 0;
        for (const MelodyNote& n : phrase) {
            const int length = n.eighths * Ppqn / 2;
            const bool slurred = n.key < 0;
            const int key = (slurred ? -n.key : n.key) + Transpose;
            if (!slurred && syllable < syllables.size())
                melody.Text(t, 0x05, syllables[syllable++]);
            melody.Note(t, length - 20, 0, key, 96);
            t += length;
        }

        for (std::size_t half = 0; half < phraseChords.size(); ++half) {
            const Chord c = phraseChords[half];
            const int at = tick + int(half) * Bar / 2;
            conductor.Meta(at, 0x7F, {0x43, 0x7B, 0x01, TransposedRoot(c.root), c.type, TransposedRoot(c.root), c.type});
            bass.Note(at, Ppqn - 40, 1, BassKey(c) + Transpose, 100);
            bass.Note(at + Ppqn, Ppqn - 40, 1, BassKey(c) + Transpose + 7, 84);
            for (int k : ChordKeys(c))
                chords.Note(at, Bar / 2 - 30, 2, k + Transpose, 70);
        }

        for (int b = 0; b < 4; ++b) {
            const int at = tick + b * Bar;
            for (int beat = 0; beat < 4; ++beat) {
                drums.Note(at + beat * Ppqn, 60, 9, beat % 2 == 0 ? 36 : 38, beat % 2 == 0 ? 100 : 84);
                drums.Note(at + beat * Ppqn, 60, 9, 42, 70);
                drums.Note(at + beat * Ppqn + Ppqn / 2, 60, 9, 42, 56);
            }
        }
        tick += 4 * Bar;
    }
    // A closing chord on the tonic.
    drums.Note(tick, Ppqn, 9, 49, 90);
    bass.Note(tick, 2 * Ppqn, 1, 36 + Transpose, 100);
    for (int k : ChordKeys(CC))
        chords.Note(tick, 2 * Ppqn, 2, k + Transpose, 70);
    melody.Note(tick, 2 * Ppqn, 0, C4 + Transpose, 90);
    const int end = tick + 2 * Ppqn;

    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, uint8_t(Ppqn >> 8), uint8_t(Ppqn & 0xFF)};
    for (TrackWriter* t : {&conductor, &melody, &bass, &chords, &drums}) {
        Bytes c = t->Chunk(end);
        file.insert(file.end(), c.begin(), c.end());
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
