// The synthesizer rendered offline, without any audio driver.

#include <gtest/gtest.h>

#include <memory>

#include "platform/MidiDevice.h"
#include "platform/Synthesizer.h"
#include "support/AudioProbe.h"

namespace vendrel {
namespace {

// An RMS below this counts as silent, while most sounding passages must exceed 1e-3. A level
// between the two satisfies neither check.
constexpr float Silence = 1e-4f;
constexpr uint32_t ChurchOrgan = 19;   // a sound that holds while the key is down

class SynthesizerTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests can use Synth without
    // a null check.
    void SetUp() override
    {
        if (!HaveSoundFont())
            GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
        Synth = std::make_unique<Synthesizer>(TestSoundFonts());
    }

    std::unique_ptr<Synthesizer> Synth;
};

TEST_F(SynthesizerTest, AMessageTakesEffectAtTheFirstBlockAtOrAfterItsFrame)
{
    // Where a note starts sounding from: the onset of a note due at frame 0 is the
    // synthesizer's own attack; any other frame moves it by whole blocks.
    struct Case {
        uint64_t Frame;
        long BlockStart;
    };
    // The due frame is rounded up to a multiple of 64: 65 gives 128, and 1000 gives 16 * 64 =
    // 1024.
    const Case cases[] = {{0, 0}, {1, 64}, {64, 64}, {65, 128}, {1000, 1024}};
    long attack = -1;
    for (const Case& c : cases) {
        // Each case needs its own synthesizer, so that frames count from 0 and no earlier note is
        // sounding.
        Synthesizer synth(TestSoundFonts());
        synth.SendAt(PackMessage(0x90, 60, 100), c.Frame);
        StereoBuffer audio = RenderFrames(synth, 4096);
        const long onset = FirstAbove(audio.Left, 1e-6f);
        ASSERT_GE(onset, c.BlockStart) << "frame " << c.Frame;
        // The first case starts at block 0, so its onset is the attack itself. The later cases
        // must show the same delay after their own block start.
        if (attack < 0)
            attack = onset;
        EXPECT_EQ(onset - c.BlockStart, attack) << "frame " << c.Frame;
    }
}

TEST_F(SynthesizerTest, AFramePassedAlreadyMeansTheNextBlock)
{
    // 15 blocks make 960 frames, and 40 more leave 24 frames of the current block to be handed
    // out. The late message must not alter those.
    RenderFrames(*Synth, 1000);   // now inside the block 960..1023
    Synth->SendAt(PackMessage(0x90, 60, 100), 10);
    StereoBuffer audio = RenderFrames(*Synth, 3000);
    EXPECT_LT(Rms(audio.Left, 0, 24), Silence);   // frames 1000..1023 still silent
    EXPECT_GT(Rms(audio.Left, 24), 1e-3);
}

TEST_F(SynthesizerTest, MessagesForOneFrameKeepTheirOrder)
{
    // A heap ordered by time alone would put the note-on last.
    Synth->SendAt(PackMessage(0xC0, ChurchOrgan), 0);
    Synth->SendAt(PackMessage(0x90, 60, 100), 0);
    Synth->SendAt(PackMessage(0x80, 60, 0), 0);
    Synth->SendAt(PackMessage(0x90, 64, 100), 0);   // this one stays down
    Synth->SendAt(PackMessage(0x80, 64, 0), 0);
    Synth->SendAt(PackMessage(0x90, 64, 100), 0);
    // Long enough for key 60 to die away, so that the next stretch measures key 64 alone.
    RenderFrames(*Synth, 44100);
    StereoBuffer later = RenderFrames(*Synth, 4410);
    EXPECT_GT(Rms(later.Left), 1e-3);

    // RenderedFrames() serves as "now". Here it is 48510, so the note-off acts at the next block,
    // 758 * 64 = 48512.
    Synth->SendAt(PackMessage(0x80, 64, 0), Synth->RenderedFrames());
    RenderFrames(*Synth, 44100);
    EXPECT_LT(Rms(RenderFrames(*Synth, 4410).Left), Silence);
}

TEST_F(SynthesizerTest, AllNotesOffReleasesSustainedNotes)
{
    Synth->SendAt(PackMessage(0xB0, 64, 127), 0);   // sustain pedal down
    Synth->SendAt(PackMessage(0xC0, ChurchOrgan), 0);
    Synth->SendAt(PackMessage(0x90, 60, 100), 0);
    // The key goes up while the pedal is down, so from here on only the pedal keeps the note
    // sounding.
    Synth->SendAt(PackMessage(0x80, 60, 0), 4410);
    RenderFrames(*Synth, 44100);
    EXPECT_GT(Rms(RenderFrames(*Synth, 4410).Left), 1e-3) << "the pedal holds the note";

    Synth->AllNotesOffAt(Synth->RenderedFrames());
    RenderFrames(*Synth, 44100);
    EXPECT_LT(Rms(RenderFrames(*Synth, 4410).Left), Silence);
}

TEST_F(SynthesizerTest, ResetChannelsRestoresVolumeAndProgram)
{
    Synth->SendAt(PackMessage(0xB0, 7, 0), 0);   // channel 0 silent
    Synth->SendAt(PackMessage(0xC0, ChurchOrgan), 0);
    Synth->SendAt(PackMessage(0x90, 60, 100), 0);
    EXPECT_LT(Rms(RenderFrames(*Synth, 4410).Left), Silence);

    Synth->ResetChannelsAt(Synth->RenderedFrames());
    // If the reset restored the volume but left the organ note held, the note would be heard in
    // the stretch measured next.
    RenderFrames(*Synth, 88200);   // the organ is released, not held
    EXPECT_LT(Rms(RenderFrames(*Synth, 4410).Left), Silence);

    Synth->SendAt(PackMessage(0x90, 60, 100), Synth->RenderedFrames());
    StereoBuffer piano = RenderFrames(*Synth, 22050);
    EXPECT_GT(Rms(piano.Left), 1e-3) << "volume back to its default";
    // Key 60 is never released here. An organ would still sound at full level after this wait,
    // which is how the test tells the programs apart.
    RenderFrames(*Synth, 88200);
    EXPECT_LT(Rms(RenderFrames(*Synth, 4410).Left), 1e-3) << "program 0 again: a piano fades while held";
}

TEST_F(SynthesizerTest, InvalidMessagesAreDropped)
{
    Synth->SendAt(PackMessage(0x90, 200, 100), 0);   // key out of range
    Synth->SendAt(PackMessage(0xF0, 60, 100), 0);
    // No byte of this value has its top bit set, so it holds no status byte.
    Synth->SendAt(0x3C, 0);
    EXPECT_LT(Rms(RenderFrames(*Synth, 8820).Left), Silence);
}

TEST_F(SynthesizerTest, ProcessFillsDriverBuffersLikeRender)
{
    Synthesizer twin(TestSoundFonts());
    for (Synthesizer* s : {Synth.get(), &twin})
        s->SendAt(PackMessage(0x90, 60, 100), 100);

    StereoBuffer rendered = RenderFrames(*Synth, 1000);
    // The buffers start at 1.0 so that any sample Process leaves unwritten shows up in the
    // comparisons.
    std::vector<float> left(1000, 1.0f), right(1000, 1.0f), extra(1000, 1.0f);
    float* buffers[] = {left.data(), right.data(), extra.data()};
    // 300 is 4 * 64 + 44, so the second call has to carry on in the middle of a block.
    twin.Process(300, 3, buffers);   // in two odd pieces, as a driver may ask
    float* rest[] = {left.data() + 300, right.data() + 300, extra.data() + 300};
    twin.Process(700, 3, rest);

    EXPECT_EQ(left, rendered.Left);
    EXPECT_EQ(right, rendered.Right);
    // Output channels beyond the stereo pair must be filled with zeros.
    EXPECT_EQ(extra, std::vector<float>(1000, 0.0f));
    EXPECT_EQ(twin.RenderedFrames(), 1000u);
}

TEST(SynthesizerLoadTest, AMissingSoundFontNamesWhatWasTried)
{
    try {
        // The constructor has to throw. FAIL returns from the test without throwing, so the
        // handler below cannot mistake it for the expected error.
        Synthesizer synth({"/nonexistent/none.sf2"});
        FAIL() << "loaded without a SoundFont";
    } catch (const MidiDeviceError& e) {
        EXPECT_NE(e.Message().find("/nonexistent/none.sf2"), std::string::npos) << e.Message();
    }
}

TEST(SynthesizerLoadTest, AFileThatIsNoSoundFontIsPassedOver)
{
    if (!HaveSoundFont())
        GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
    // The wrong file comes first, so the constructor has to get past it to reach a usable
    // SoundFont.
    std::vector<std::string> fonts{"/etc/hostname"};
    for (const std::string& f : TestSoundFonts())
        fonts.push_back(f);
    Synthesizer synth(fonts);
    EXPECT_NE(synth.SoundFont(), "/etc/hostname");
}

} // namespace
} // namespace vendrel
