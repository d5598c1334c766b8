// `vendrel --render`: songs built in code, rendered through the engine into WAV files,
// read back and measured. Songs here use 500 ticks per quarter note at 500 ms per
// quarter note, so one tick is one millisecond. The tests of where notes sound
// render with --timing exact (the engine's own placement, as the window plays);
// the default placement is held against the fluidsynth program's own render.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RenderedWav.h"
#include "cli/RenderCommand.h"
#include "engine/cmpMidiIterator.h"
#include "platform/MidiDevice.h"
#include "song/cmpMidiData.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

namespace {

namespace fs = std::filesystem;
using enginetest::ReadWav;
using enginetest::RenderedWav;
using testmidi::Bytes;
using testmidi::TempFile;
using testmidi::Track;

constexpr uint16_t MsPPQN = 500;
constexpr uint32_t HalfSecondQuarter = 500000;   // microseconds per quarter note
constexpr uint32_t StepMs = 4;                   // the player's timer step
constexpr double BlockMs = 64 * 1000.0 / 44100 + 0.05;   // a synthesis block, and a little
constexpr float FirstSound = 0.5f / 32767;       // a sample that is not 0 in 16 bits

// A song holding one note: program, then the note on channel (0-based) from onMs
// to offMs, the end of track at endMs.
Bytes OneNote(int channel, int program, int key, uint32_t onMs, uint32_t offMs, uint32_t endMs)
{
    Track t;
    t.Tempo(0, HalfSecondQuarter).Program(0, channel, program);
    t.NoteOn(onMs, channel, key, 100).NoteOff(offMs - onMs, channel, key).End(endMs - offMs);
    return testmidi::Smf(0, MsPPQN, {t});
}

struct RenderRun {
    int ExitCode = -1;
    std::string Errors;   // what the command wrote to its error stream
};

RenderRun RunCommand(const vendrel::RenderArguments& args)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* errors = open_memstream(&buffer, &size);
    RenderRun run;
    run.ExitCode = vendrel::RunRenderCommand(args, errors);
    std::fclose(errors);
    run.Errors.assign(buffer, size);
    std::free(buffer);
    return run;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "wav, flac, ogg, mp3" as this system writes them, and ".wav, .flac, ...".
std::string FormatList(const char* prefix = "")
{
    std::string list;
    for (const std::string& name : vendrel::WritableSoundFormats())
        list += (list.empty() ? "" : ", ") + std::string(prefix) + name;
    return list;
}
std::string Extensions()
{
    return FormatList(".");
}

class SongRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vendrel::HaveSoundFont())
            GTEST_SKIP() << "no test SoundFont " << vendrel::TestSoundFont();
    }

    // Renders bytes with the extra options into out.wav beside the song and reads it back.
    RenderedWav Render(const Bytes& bytes, vendrel::RenderArguments args = {})
    {
        TempFile song("song.mid", bytes);
        const std::string out = (song.Folder() / "out.wav").string();
        args.Song = song.Name();
        args.Out = out;
        args.SoundFont = vendrel::TestSoundFont();
        const RenderRun run = RunCommand(args);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        EXPECT_EQ(run.Errors, "") << "nothing but errors goes to a stream that is no terminal";
        EXPECT_EQ(FolderEntries(song.Folder()), (std::vector<std::string>{"out.wav", "song.mid"}));
        RenderedWav wav = ReadWav(out);
        EXPECT_TRUE(wav.Valid);
        EXPECT_EQ(wav.SampleRate, vendrel::RenderSampleRate);
        return wav;
    }

    // Ms from the file's start to its first sound; -1 for a silent file.
    static double OnsetMs(const RenderedWav& wav)
    {
        const long frame = vendrel::FirstAbove(wav.Left, FirstSound);
        return frame < 0 ? -1.0 : wav.Ms(frame);
    }

    // Ms from a note's start to its first sound, for the SoundFont's piano key 60 (its
    // sample may begin with a little silence): the note started at frame 0 of a fresh
    // synthesizer.
    static double PianoLeadInMs()
    {
        vendrel::Synthesizer synth(vendrel::TestSoundFonts(), vendrel::RenderSampleRate);
        synth.SendAt(vendrel::PackMessage(0x90, 60, 100), 0);
        const vendrel::StereoBuffer audio = vendrel::RenderFrames(synth, vendrel::RenderSampleRate / 10);
        return vendrel::FirstAbove(audio.Left, FirstSound) * 1000.0 / vendrel::RenderSampleRate;
    }
};

TEST_F(SongRenderTest, ANoteSoundsWithinAStepOfItsTimeAndTheFileEndsWithTheTail)
{
    // The note is due at 1001 ms; the player's first step past it comes at 1004 ms
    // (events at exactly the position wait), and the synthesizer starts it at the
    // frame of its own moment, to the block.
    const RenderedWav wav = Render(OneNote(0, 0, 60, 1001, 2001, 2501), {.Timing = "exact"});
    const double onset = OnsetMs(wav) - PianoLeadInMs();
    EXPECT_GE(onset, 1001.0);
    EXPECT_LT(onset, 1001.0 + BlockMs);
    EXPECT_EQ(vendrel::FirstAbove(wav.Left, 0.0f), vendrel::FirstAbove(wav.Left, FirstSound))
        << "nothing sounds before the note";

    // The player stops at its first step past the end of track (2504 ms); then 2 s of tail.
    const uint64_t stopFrame = uint64_t(2504) * vendrel::RenderSampleRate / 1000;
    EXPECT_EQ(wav.Frames(), stopFrame + uint64_t(vendrel::TailMs) * vendrel::RenderSampleRate / 1000);
    const std::size_t lastTenth = wav.Frames() - wav.SampleRate / 10;
    EXPECT_EQ(vendrel::Rms(wav.Left, lastTenth), 0.0) << "the tail ends in silence";
}

TEST_F(SongRenderTest, ANoteWhoseStepSendsItLateStillStartsAtItsOwnBlock)
{
    // At 480 ticks a quarter of 500 ms a tick lasts 1.04 ms, and a note at tick 1032
    // (1075 ms) waits for the step at 1080 ms: the step at 1076 ms finds the
    // position at tick 1032 itself. Its block (frame 47407.5, block 47424) lies
    // before that second step, and still it starts there, as at tick 936 (975 ms).
    const double leadIn = PianoLeadInMs();
    for (const uint32_t tick : {936u, 1032u}) {
        SCOPED_TRACE(tick);
        Track t;
        t.Tempo(0, HalfSecondQuarter).Program(0, 0, 0);
        t.NoteOn(tick, 0, 60, 100).NoteOff(480, 0, 60).End(240);
        const double idealMs = tick * 500.0 / 480;
        const double onset = OnsetMs(Render(testmidi::Smf(0, 480, {t}), {.Timing = "exact"})) - leadIn;
        EXPECT_GE(onset, idealMs);
        EXPECT_LT(onset, idealMs + BlockMs) << "in the first block at or after its frame";
    }
}

TEST_F(SongRenderTest, ATempoOfAnyMicrosecondsPutsTheNoteAtItsExactSample)
{
    // 40 quarters of 652,173 us are 26,086.92 ms: whole ms per quarter would sound the
    // note 6.92 ms early. Without a tempo event the standard's 500,000 us hold.
    struct Case {
        uint32_t TempoUs;   // 0: no tempo event
        double IdealMs;
    };
    const double leadIn = PianoLeadInMs();
    for (const Case c : {Case{652173, 40 * 652.173}, Case{666666, 40 * 666.666}, Case{0, 40 * 500.0}}) {
        SCOPED_TRACE(c.TempoUs);
        Track t;
        if (c.TempoUs != 0)
            t.Tempo(0, c.TempoUs);
        t.Program(0, 0, 0).NoteOn(96 * 40, 0, 60, 100).NoteOff(48, 0, 60).End(24);
        const double onset = OnsetMs(Render(testmidi::Smf(0, 96, {t}), {.Timing = "exact"})) - leadIn;
        EXPECT_GE(onset, c.IdealMs);
        EXPECT_LT(onset, c.IdealMs + BlockMs) << "in the first block at or after its exact frame";
    }
}

TEST_F(SongRenderTest, TransposingByTwelveRaisesTheNoteByAnOctave)
{
    // A flute's A4 held for a second: nearly a pure tone at 440 Hz.
    const Bytes song = OneNote(0, 73, 69, 100, 1100, 1200);
    const RenderedWav plain = Render(song);
    const RenderedWav octave = Render(song, {.Transpose = "12"});

    const auto pitch = [](const RenderedWav& wav) {
        // 16384 frames from 0.4 s on, well inside the held note.
        return enginetest::DominantFrequency(wav.Left, wav.SampleRate * 4 / 10, 16384, wav.SampleRate, 100, 1500);
    };
    const double a4 = pitch(plain);
    EXPECT_NEAR(a4, 440.0, 8.0);
    EXPECT_NEAR(pitch(octave) / a4, 2.0, 0.03);
}

TEST_F(SongRenderTest, MutingTheNotesChannelSilencesIt)
{
    // The note plays on the user's channel 3 (MIDI channel 2).
    const Bytes song = OneNote(2, 0, 60, 100, 600, 700);
    struct Case {
        const char* Mute;
        bool Silent;
    };
    for (const Case c : {Case{"3", true}, Case{"1,3,10", true}, Case{" 2 , 4", false}, Case{"16", false}}) {
        SCOPED_TRACE(c.Mute);
        const RenderedWav wav = Render(song, {.Mute = c.Mute});
        ASSERT_TRUE(wav.Valid);
        if (c.Silent)
            EXPECT_EQ(vendrel::FirstAbove(wav.Left, 0.0f), -1);
        else
            EXPECT_GT(vendrel::Rms(wav.Left), 1e-3);
    }
}

TEST_F(SongRenderTest, DoubleTempoHalvesTheTimeToTheNote)
{
    // At 200 % a step plays 8 song ms, at 50 % 2: the note sounds at the moment the
    // new speed puts it at, whichever step sends it.
    struct Case {
        const char* Percent;
        uint32_t NoteMs;
        double ExpectedMs;
    };
    const double leadIn = PianoLeadInMs();
    const auto onsetAt = [&](uint32_t noteMs, vendrel::RenderArguments args) {
        args.Timing = "exact";
        return OnsetMs(Render(OneNote(0, 0, 60, noteMs, noteMs + 200, noteMs + 300), args)) - leadIn;
    };
    const double normal = onsetAt(2002, {});
    for (const Case c : {Case{"200", 2002, 1001.0}, Case{"50", 2001, 4002.0}}) {
        SCOPED_TRACE(c.Percent);
        const double onset = onsetAt(c.NoteMs, {.TempoPercent = c.Percent});
        EXPECT_GE(onset, c.ExpectedMs);
        EXPECT_LT(onset, c.ExpectedMs + BlockMs);
        if (c.NoteMs == 2002) {
            EXPECT_NEAR(onset, normal / 2, BlockMs) << "halves the time to the note";
        }
    }
}

TEST_F(SongRenderTest, AtATenthFasterTheSongLastsTenElevenths)
{
    // 110 % once played 4 song ms a step, as 100 % does. Now the note of 1100 ms
    // sounds at exactly 1000 ms (to the synthesizer's block), and the player stops at
    // its first step past the end of track's 2200 ms (after 2001 ms): at 2004 ms.
    const RenderedWav wav = Render(OneNote(0, 0, 60, 1100, 2000, 2200), {.TempoPercent = "110", .Timing = "exact"});
    const double onset = OnsetMs(wav) - PianoLeadInMs();
    EXPECT_GE(onset, 1000.0);
    EXPECT_LT(onset, 1000.0 + BlockMs) << "within one synthesis block";
    const uint64_t stopFrame = uint64_t(2004) * vendrel::RenderSampleRate / 1000;
    EXPECT_EQ(wav.Frames(), stopFrame + uint64_t(vendrel::TailMs) * vendrel::RenderSampleRate / 1000);
}

TEST_F(SongRenderTest, ACorpusSongRendersAsLongAsItPlays)
{
    const std::vector<fs::path> corpus = testmidi::CorpusFiles();
    const auto twinkle = std::find_if(corpus.begin(), corpus.end(),
                                      [](const fs::path& p) { return p.filename() == "mma__twinkle.mid"; });
    if (twinkle == corpus.end())
        GTEST_SKIP() << "corpus not present";
    std::ifstream in(*twinkle, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    TMidiData data;
    data.FileName = twinkle->string();
    data.SetActive(true);
    TMidiPosition position;
    position.SetMidiData(&data);
    position.GotoEnd();
    const double lengthMs = position.Time();

    const RenderedWav wav = Render(bytes);
    const double seconds = wav.Frames() / double(wav.SampleRate);
    EXPECT_GT(seconds, (lengthMs + vendrel::TailMs) / 1000.0 - 0.01);
    EXPECT_LT(seconds, (lengthMs + vendrel::TailMs + vendrel::MaxExtraTailMs) / 1000.0 + 1.0);
    EXPECT_GT(vendrel::Rms(wav.Left), 1e-3);
    EXPECT_GT(vendrel::Rms(wav.Right), 1e-3);
}

// Loudness envelopes in 1 ms RMS frames of the mono mix.
std::vector<double> Envelope(const RenderedWav& wav, std::size_t ms)
{
    std::vector<double> envelope;
    for (std::size_t k = 0; k < ms; ++k) {
        const std::size_t from = k * wav.SampleRate / 1000, to = (k + 1) * wav.SampleRate / 1000;
        if (to > wav.Frames())
            break;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double v = 0.5 * (double(wav.Left[i]) + double(wav.Right[i]));
            sum += v * v;
        }
        envelope.push_back(std::sqrt(sum / double(to - from)));
    }
    return envelope;
}

double Pearson(const double* a, const double* b, std::size_t n)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : (aa == bb ? 1.0 : 0.0);
}

TEST_F(SongRenderTest, TheDefaultRenderSoundsAsTheFluidsynthProgramsOwn)
{
    // The same song, SoundFont and settings through `fluidsynth -F`: in every 3 s
    // window of the first 30 s the loudness envelopes (1 ms RMS frames, the best lag
    // within 60 ms) correlate to 0.99 or better. Piano songs with a tempo of no whole
    // ms (666,666 us), hundreds of tempo changes, and the standard's default tempo.
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no fluidsynth program";
    const std::vector<fs::path> corpus = testmidi::CorpusFiles();
    for (const char* name : {"pianobooster__04-FrereJacques.mid", "aijam__fur-elise.mid", "csound__midiChords.mid"}) {
        SCOPED_TRACE(name);
        const auto file = std::find_if(corpus.begin(), corpus.end(), [&](const fs::path& p) { return p.filename() == name; });
        if (file == corpus.end())
            GTEST_SKIP() << "corpus not present";
        std::ifstream in(*file, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const RenderedWav ours = Render(bytes);
        TempFile peerFile("peer.wav", Bytes{});
        const std::string command = "fluidsynth -F '" + peerFile.Name() + "' -ni '" + vendrel::TestSoundFont() +
                                    "' '" + file->string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const RenderedWav peer = ReadWav(peerFile.Name());
        ASSERT_TRUE(peer.Valid);

        const std::vector<double> a = Envelope(ours, 30000), b = Envelope(peer, 30000);
        constexpr std::size_t Window = 3000;
        constexpr int MaxLag = 60;
        for (std::size_t start = 0; start + Window <= std::min(a.size(), b.size()); start += Window) {
            double best = -1;
            for (int lag = -MaxLag; lag <= MaxLag; ++lag) {
                const long from = long(start) + lag;
                if (from < 0 || std::size_t(from) + Window > b.size())
                    continue;
                best = std::max(best, Pearson(&a[start], &b[std::size_t(from)], Window));
            }
            EXPECT_GE(best, 0.99) << "window from " << start / 1000 << " s";
        }
    }
}

// Every bad input: its message, a non-zero exit, and no file written (an output of
// the same name that existed stays as it was).
TEST_F(SongRenderTest, BadInputsSayWhyAndLeaveNoFile)
{
    const Bytes good = OneNote(0, 0, 60, 10, 20, 30);
    const Bytes broken = testmidi::Cat({testmidi::Text("MThx"), testmidi::Be32(6), testmidi::Be16(0),
                                        testmidi::Be16(1), testmidi::Be16(96)});
    TempFile song("song.mid", good);
    TempFile bad("bad.mid", broken);
    const std::string missing = (song.Folder() / "missing.mid").string();

    // The exact load errors, as the song container words them.
    const auto loadError = [](const std::string& file) {
        TMidiData data;
        data.FileName = file;
        try {
            data.SetActive(true);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(loads)");
    };

    struct Case {
        vendrel::RenderArguments Args;   // Out "OUT" stands for the output path
        int ExitCode;
        std::string Message;             // the whole line
    };
    const std::string s = song.Name();
    const std::vector<Case> cases = {
        {{.Song = s}, 2, "vendrel: --render needs --out OUT.wav, the file to write\n"},
        {{.Song = s, .Out = "OUT", .TempoPercent = "0"}, 2,
         "vendrel: --tempo-percent takes a whole percentage from 1 to 1000, not \"0\"\n"},
        {{.Song = s, .Out = "OUT", .TempoPercent = "1.5"}, 2,
         "vendrel: --tempo-percent takes a whole percentage from 1 to 1000, not \"1.5\"\n"},
        {{.Song = s, .Out = "OUT", .Transpose = "128"}, 2,
         "vendrel: --transpose takes a whole number of semitones from -127 to 127, not \"128\"\n"},
        {{.Song = s, .Out = "OUT", .Transpose = "up"}, 2,
         "vendrel: --transpose takes a whole number of semitones from -127 to 127, not \"up\"\n"},
        {{.Song = s, .Out = "OUT", .Mute = "0"}, 2,
         "vendrel: --mute takes channel numbers from 1 to 16 separated by commas (as in 1,2,10), not \"0\"\n"},
        {{.Song = s, .Out = "OUT", .Mute = "1,,2"}, 2,
         "vendrel: --mute takes channel numbers from 1 to 16 separated by commas (as in 1,2,10), not \"1,,2\"\n"},
        {{.Song = s, .Out = "OUT", .Mute = "17"}, 2,
         "vendrel: --mute takes channel numbers from 1 to 16 separated by commas (as in 1,2,10), not \"17\"\n"},
        {{.Song = missing, .Out = "OUT"}, 1,
         "vendrel: cannot open \"" + missing + "\": No such file or directory\n"},
        {{.Song = song.Folder().string(), .Out = "OUT"}, 1,
         "vendrel: cannot open \"" + song.Folder().string() + "\": Is a directory\n"},
        {{.Song = bad.Name(), .Out = "OUT"}, 1,
         "vendrel: cannot load " + bad.Name() + ": Invalid MIDI file ID (header, byte 4)\n"},
        {{.Song = s, .Out = "OUT", .SoundFont = missing}, 1,
         "vendrel: cannot open SoundFont \"" + missing + "\": No such file or directory\n"},
        {{.Song = s, .Out = "OUT", .SoundFont = s}, 1,
         "vendrel: no SoundFont could be loaded (" + s + ": not a SoundFont)\n"},
        {{.Song = s, .Out = (song.Folder() / "none" / "out.wav").string()}, 1,
         "vendrel: cannot write " + (song.Folder() / "none" / "out.wav").string() + ": No such file or directory\n"},
        {{.Song = s, .Out = song.Folder().string(), .Format = "wav"}, 1,
         "vendrel: cannot write " + song.Folder().string() + ": Is a directory\n"},
        {{.Song = s, .Out = s, .Format = "wav"}, 1, "vendrel: cannot write " + s + ": it is the song itself\n"},
        // The format: from the extension, or named.
        {{.Song = s, .Out = (song.Folder() / "out.xyz").string()}, 2,
         "vendrel: cannot tell the format of " + (song.Folder() / "out.xyz").string() +
             " from its extension; name a file ending in " + Extensions() + ", or give --format\n"},
        {{.Song = s, .Out = (song.Folder() / "out").string()}, 2,
         "vendrel: cannot tell the format of " + (song.Folder() / "out").string() +
             " from its extension; name a file ending in " + Extensions() + ", or give --format\n"},
        {{.Song = s, .Out = "OUT", .Timing = "late"}, 2, "vendrel: --timing takes fluidsynth or exact, not \"late\"\n"},
        {{.Song = s, .Out = "OUT", .Format = "aiff"}, 2,
         "vendrel: --format takes one of " + FormatList() + ", not \"aiff\"\n"},
    };
    EXPECT_EQ(loadError(bad.Name()), "Invalid MIDI file ID (header, byte 4)");

    const fs::path out = song.Folder() / "out.wav";
    for (const Case& c : cases) {
        vendrel::RenderArguments args = c.Args;
        if (args.Out == "OUT")
            args.Out = out.string();
        SCOPED_TRACE(c.Message);
        {
            std::ofstream old(out, std::ios::binary);
            old << "old";
        }
        const RenderRun run = RunCommand(args);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Errors, c.Message);
        EXPECT_EQ(FolderEntries(song.Folder()), (std::vector<std::string>{"out.wav", "song.mid"}))
            << "no file beside the output";
        std::ifstream old(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()), "old");
        EXPECT_EQ(loadError(s), "(loads)") << "the song is untouched";
    }
}

} // namespace
