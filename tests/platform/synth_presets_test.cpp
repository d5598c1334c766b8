// The samples of the built-in synthesizer's presets: those kept (the song's) are read
// when they are kept and sound from their note's first block; the others are read
// only when a channel selects them, and those no longer kept are let go once nothing
// sounds. A SoundFont copy whose samples are silenced in place after keeping shows
// what was read when: a preset read later reads silence. One removed after the
// synthesizer was made still sounds (the synthesizer keeps it open).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiDevice.h"
#include "platform/SynthDevice.h"
#include "platform/SynthPresets.h"
#include "platform/Synthesizer.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"

namespace vendrel {
namespace {

constexpr float Heard = 1e-3f;
constexpr int Violin = 40, Flute = 73, Organ = 19;
constexpr int Block = Synthesizer::BlockFrames;

class SynthPresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveSoundFont())
            GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
        std::filesystem::copy_file(TestSoundFont(), Copy.Folder() / "copy.sf2");
        Synth = std::make_unique<Synthesizer>(std::vector<std::string>{(Copy.Folder() / "copy.sf2").string()}, 44100.0,
                                              SampleLoading::AsUsed);
    }

    std::string CopyPath(const char* name = "copy.sf2") const { return (Copy.Folder() / name).string(); }

    // Overwrites a copy's sample data (the sdta list's smpl chunk) with zeros.
    void SilenceSoundFont(const char* name = "copy.sf2")
    {
        const std::filesystem::path path = Copy.Folder() / name;
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t at = bytes.find("sdtasmpl");
        ASSERT_NE(at, std::string::npos);
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 8, 4);   // little-endian, as the machine
        ASSERT_LE(at + 12 + size, bytes.size());
        file.seekp(std::streamoff(at + 12));
        const std::vector<char> zeros(size, 0);
        file.write(zeros.data(), std::streamsize(zeros.size()));
        ASSERT_TRUE(file.good());
    }
    void RemoveSoundFont() { std::filesystem::remove(Copy.Folder() / "copy.sf2"); }

    // Program on channel then a note at frame At (a block start): the first frame heard.
    long FirstHeard(int channel, int program, uint64_t at, int key = 60) { return FirstHeardOn(*Synth, channel, program, at, key); }

    static long FirstHeardOn(Synthesizer& synth, int channel, int program, uint64_t at, int key = 60)
    {
        const uint64_t start = synth.RenderedFrames();
        synth.SendAt(PackMessage(uint8_t(0xC0 | channel), uint8_t(program)), start + at);
        synth.SendAt(PackMessage(uint8_t(0x90 | channel), uint8_t(key), 110), start + at);
        synth.SendAt(PackMessage(uint8_t(0x80 | channel), uint8_t(key), 0), start + at + 8000);
        const StereoBuffer audio = RenderFrames(synth, std::size_t(at) + 8000);
        // Let it fade out entirely, so the next case starts from silence.
        RenderFrames(synth, 44100 * 3);
        return FirstAbove(audio.Left, Heard);
    }

    testmidi::TempFile Copy{"placeholder.txt", {}};
    std::unique_ptr<Synthesizer> Synth;
};

TEST_F(SynthPresetsTest, AKeptPresetSoundsFromItsNotesFirstBlockAndAnotherIsReadOnlyWhenSelected)
{
    KeepSynthPresets(*Synth, {{0, Violin}});
    SilenceSoundFont();
    const long violin = FirstHeard(0, Violin, 20 * Block);
    ASSERT_GE(violin, 0) << "the kept violin is silent";
    EXPECT_LT(violin, 22 * Block);   // within its attack of the block it is due in
    EXPECT_GE(violin, 20 * Block);
    // The piano and the standard drum kit are what a reset selects: always kept.
    EXPECT_GE(FirstHeard(1, 0, 0), 0);
    EXPECT_GE(FirstHeard(9, 0, 0, 38), 0);
    // The flute was never kept: its samples are read now, from the silenced file.
    EXPECT_EQ(FirstHeard(2, Flute, 0), -1);
}

TEST_F(SynthPresetsTest, ASoundFontRemovedAfterLoadingStillGivesThePresetsReadLater)
{
    RemoveSoundFont();
    KeepSynthPresets(*Synth, {{0, Violin}});
    EXPECT_GE(FirstHeard(0, Violin, 0), 0);
    EXPECT_GE(FirstHeard(1, Flute, 0), 0);
}

TEST_F(SynthPresetsTest, PresetsNoLongerKeptAreLetGoOnlyOnceNothingSounds)
{
    KeepSynthPresets(*Synth, {{0, Violin}, {0, Organ}});
    // An organ note holds while the list changes: nothing is let go yet.
    Synth->SendAt(PackMessage(0xC3, Organ), Synth->RenderedFrames());
    Synth->SendAt(PackMessage(0x93, 60, 100), Synth->RenderedFrames());
    RenderFrames(*Synth, 4 * Block);
    ASSERT_GT(Synth->ActiveVoices(), 0);
    KeepSynthPresets(*Synth, {});
    SilenceSoundFont();
    EXPECT_GE(FirstHeard(1, Violin, 0), 0) << "let go while a note sounded";
    Synth->SendAt(PackMessage(0x83, 60, 0), Synth->RenderedFrames());
    EXPECT_GE(FirstHeard(1, 0, 0), 0);   // channel 2 leaves the violin for the piano
    ASSERT_EQ(Synth->ActiveVoices(), 0);
    // Nothing sounds now: the violin goes; the organ, the piano and the kit stay.
    KeepSynthPresets(*Synth, {{0, Organ}});
    EXPECT_EQ(FirstHeard(4, Violin, 0), -1) << "still kept";
    EXPECT_GE(FirstHeard(5, Organ, 0), 0);
    EXPECT_GE(FirstHeard(6, 0, 0), 0);
    EXPECT_GE(FirstHeard(9, 0, 0, 38), 0);
}

TEST_F(SynthPresetsTest, TheBuiltInSynthesizerKeepsTheSongsPresetsInEverySynthesizerItLoads)
{
    // Kept before the SoundFont is loaded; then another SoundFont chosen.
    std::filesystem::copy_file(TestSoundFont(), Copy.Folder() / "other.sf2");
    SynthDevice device(SynthDeviceOptions(SynthAudio::External, {CopyPath()}));
    device.KeepPresets({{0, Violin}});
    std::unique_ptr<IMidiOutput> out = device.Open();
    ASSERT_NE(device.Synth(), nullptr);
    SilenceSoundFont();
    EXPECT_GE(FirstHeardOn(*device.Synth(), 0, Violin, 0), 0);
    EXPECT_EQ(FirstHeardOn(*device.Synth(), 1, Flute, 0), -1);
    out.reset();
    SynthSound other;
    other.SoundFont = CopyPath("other.sf2");
    device.SetSound(other);
    out = device.Open();
    ASSERT_NE(device.Synth(), nullptr);
    ASSERT_EQ(device.Synth()->SoundFont(), CopyPath("other.sf2"));
    SilenceSoundFont("other.sf2");
    EXPECT_GE(FirstHeardOn(*device.Synth(), 0, Violin, 0), 0);
    EXPECT_EQ(FirstHeardOn(*device.Synth(), 1, Flute, 0), -1);
}

TEST_F(SynthPresetsTest, AnOfflineRenderReadsTheWholeSoundFont)
{
    // It matches FluidSynth's own renderer, which reads it all.
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, {CopyPath()}));
    std::unique_ptr<IMidiOutput> out = device.Open();
    ASSERT_NE(device.Synth(), nullptr);
    SilenceSoundFont();
    EXPECT_GE(FirstHeardOn(*device.Synth(), 1, Flute, 0), 0);
}

} // namespace
} // namespace vendrel
