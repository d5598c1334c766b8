// Device 0, the built-in synthesizer, without any audio driver.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <vector>

#include "platform/AudioClock.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "support/AudioProbe.h"

namespace vendrel {
namespace {

// Runs SynthDevice without a sound driver: tests open connections, send messages and pull the
// audio out themselves, through RenderFrames on the device's Synthesizer or RenderAsDriver in a
// driver's place, then judge loudness or onset from the samples. The Synthesizer appears with the
// first successful Open and stays when connections close, so much depends on the order of Preload,
// SetSound, Open and the release of the last connection. A sound chosen while a connection is open
// waits for an open that finds none. Tests that need a real SoundFont use the fixture, which skips
// them without one; the rest run anywhere.
constexpr float Silence = 1e-4f;

// A skip in SetUp also keeps the test body from running, so the bodies can take the SoundFont for
// granted.
class SynthDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveSoundFont())
            GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
    }
};

TEST_F(SynthDeviceTest, LoadsOnceAndResetsTheChannelsWhenTheLastConnectionCloses)
{
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, TestSoundFonts()));
    EXPECT_EQ(device.ProductName(), "Built-in synthesizer");
    EXPECT_EQ(device.Synth(), nullptr) << "nothing loads before the first open";

    std::unique_ptr<IMidiOutput> first = device.Open();
    Synthesizer* synth = device.Synth();
    ASSERT_NE(synth, nullptr);
    std::unique_ptr<IMidiOutput> second = device.Open();
    // Both connections share one Synthesizer, which is why a controller set through the first
    // still affects notes sent through the second.
    EXPECT_EQ(device.Synth(), synth);
    EXPECT_EQ(device.OpenCount(), 2);

    first->ShortMessage(PackMessage(0xB0, 7, 0));   // channel 0 silent
    first.reset();                                  // another connection stays: no reset
    second->ShortMessage(PackMessage(0x90, 60, 100));
    // 8820 frames are 0.2 s at 44100 Hz. Silence here means the volume of 0 survived the first
    // close.
    EXPECT_LT(Rms(RenderFrames(*synth, 8820).Left), Silence);
    second->ShortMessage(PackMessage(0x80, 60, 0));
    // Destroying the output is the close; as the last one, it resets the channels.
    second.reset();
    EXPECT_EQ(device.OpenCount(), 0);

    std::unique_ptr<IMidiOutput> again = device.Open();
    EXPECT_EQ(device.Synth(), synth) << "the SoundFont stays loaded";
    again->ShortMessage(PackMessage(0x90, 60, 100));
    EXPECT_GT(Rms(RenderFrames(*synth, 8820).Left), 1e-3) << "the volume was reset at the close";
}

TEST_F(SynthDeviceTest, ResetReleasesEveryNote)
{
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, TestSoundFonts()));
    std::unique_ptr<IMidiOutput> out = device.Open();
    // Controller 64 is the sustain pedal, here held down on channel 3.
    out->ShortMessage(PackMessage(0xB3, 64, 127));
    // An organ tone does not fade while held, so sound long after the note-off shows the pedal at
    // work, and silence after the reset is not mere decay.
    out->ShortMessage(PackMessage(0xC3, 19));   // organ
    out->ShortMessage(PackMessage(0x93, 67, 100));
    out->ShortMessage(PackMessage(0x83, 67, 0));   // held by the pedal
    EXPECT_GT(Rms(RenderFrames(*device.Synth(), 44100).Left, 40000), 1e-3);
    out->Reset();
    // One second is rendered and thrown away so that the release tail is over before the level is
    // measured.
    RenderFrames(*device.Synth(), 44100);
    EXPECT_LT(Rms(RenderFrames(*device.Synth(), 4410).Left), Silence);
}

TEST_F(SynthDeviceTest, ExternalAudioSendsWithTheFixedLatency)
{
    // The piano's own attack: how far after its block a note first sounds.
    Synthesizer reference(TestSoundFonts());
    // Sent at frame 0, so the index of the first audible sample is the delay of the attack itself,
    // to be subtracted from the onset later.
    reference.SendAt(PackMessage(0x90, 60, 100), 0);
    const long attack = FirstAbove(RenderFrames(reference, 4096).Left, 1e-6f);
    ASSERT_GE(attack, 0);

    SynthDevice device(SynthDeviceOptions(SynthAudio::External, TestSoundFonts()));
    std::unique_ptr<IMidiOutput> out = device.Open();
    constexpr int Callback = 512;
    std::vector<float> left(Callback), right(Callback);
    const int64_t before = AudioClock::NowNs();
    // The first callback starts the device's clock and renders frames 0 to 511; the send below is
    // timed against it.
    device.RenderAsDriver(left.data(), right.data(), Callback);
    // One callback of 512 frames plus one block of 64 gives the 576 used below.
    EXPECT_EQ(device.LatencyFrames(), 512u + 64u);

    // Sent after a callback began at frame 0: due a latency after the moment of the
    // send, so no earlier than frame 576, and no later than 576 plus the time this
    // thread took from just before the callback to just after the send, however
    // long a loaded machine held it up there. It sounds from the first block at or
    // after its frame.
    out->ShortMessage(PackMessage(0x90, 60, 100));
    const double elapsedFrames = double(AudioClock::NowNs() - before) * 44100.0 / 1e9;
    const auto latest = std::size_t(576 + elapsedFrames) + 1;
    // Rounds up to a whole block, since notes start on block boundaries: 100.5 elapsed frames give
    // latest 677 and latestBlock 704, while 704 would stay 704.
    const std::size_t latestBlock = (latest + 63) / 64 * 64;
    std::vector<float> heard;   // from frame 512 on
    // Renders 4410 frames, a tenth of a second, past the latest onset allowed, so a late note is
    // still heard and reported with its position.
    while (512 + heard.size() < latestBlock + std::size_t(attack) + 4410) {
        device.RenderAsDriver(left.data(), right.data(), Callback);
        heard.insert(heard.end(), left.begin(), left.end());
    }
    const long onset = FirstAbove(heard, 1e-6f);
    ASSERT_GE(onset, 0) << "never sounded; sent " << elapsedFrames << " frames after the callback began";
    // Turns the onset back into the frame the note started at. With an attack of 30, a start at
    // frame 640 sounds at 670, which is index 158 in heard: 512 + 158 - 30 = 640.
    const std::size_t block = 512 + std::size_t(onset) - std::size_t(attack);
    EXPECT_EQ(block % 64, 0u) << "onset at frame " << 512 + onset;
    EXPECT_GE(block, 576u);
    EXPECT_LE(block, latestBlock) << "sent " << elapsedFrames << " frames after the callback began";
}

TEST_F(SynthDeviceTest, APreloadedSoundFontIsTheOneTheFirstOpenUses)
{
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, TestSoundFonts()));
    device.Preload();
    device.Preload();   // loading already: nothing more
    // Preload does not publish its result; Synth stays null until Open takes it over.
    EXPECT_EQ(device.Synth(), nullptr) << "the window thread sees it only from the first open on";
    std::unique_ptr<IMidiOutput> out = device.Open();
    ASSERT_NE(device.Synth(), nullptr);
    EXPECT_EQ(device.Synth()->SoundFont(), TestSoundFont());
    Synthesizer* loaded = device.Synth();
    device.Preload();   // loaded: nothing
    out.reset();
    out = device.Open();
    // The same pointer after a close and a new open: the third Preload did not replace the loaded
    // synthesizer.
    EXPECT_EQ(device.Synth(), loaded);
    EXPECT_FALSE(device.DriverRunning()) << "offline: no driver";
}

TEST(SynthDeviceLoadTest, APreloadThatFailsLeavesTheReasonToTheOpen)
{
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, {"/nonexistent/gm.sf2"}));
    // Does not throw although the file is missing; the failure surfaces in Open, where the caller
    // can handle it.
    device.Preload();
    EXPECT_THROW(device.Open(), MidiDeviceError);
}

TEST_F(SynthDeviceTest, ASoundFontChosenWhilePreloadingIsTheOneTheNextOpenUses)
{
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, {"/nonexistent/gm.sf2"}));
    device.Preload();
    // Overrides the missing file that Preload was started with, so the open below must not fail on
    // that earlier load.
    device.SetSound({TestSoundFont(), "", 100, true, true});   // the settings, read meanwhile
    std::unique_ptr<IMidiOutput> out = device.Open();
    ASSERT_NE(device.Synth(), nullptr);
    EXPECT_EQ(device.Synth()->SoundFont(), TestSoundFont());

    // Chosen while playing: loaded aside, taken at the next open without a connection.
    device.SetSound({"/nonexistent/other.sf2", "", 100, true, true});
    EXPECT_EQ(device.Synth()->SoundFont(), TestSoundFont());
    out.reset();
    // The first open without a connection takes up the pending choice, and with it the failure to
    // load.
    EXPECT_THROW(device.Open(), MidiDeviceError);
    device.SetSound({});
    // Of several choices made before an open the last one counts, and the failed open above does
    // not block this one.
    device.SetSound({TestSoundFont(), "", 100, true, true});
    EXPECT_NO_THROW(out = device.Open());
}

// The loudness of key 60 on a fresh connection, over 200 ms.
double NoteRms(SynthDevice& device)
{
    // Takes up a pending sound only if the caller holds no connection of its own.
    std::unique_ptr<IMidiOutput> out = device.Open();
    out->ShortMessage(PackMessage(0x90, 60, 100));
    const double rms = Rms(RenderFrames(*device.Synth(), 8820).Left);
    out->ShortMessage(PackMessage(0x80, 60, 0));
    // Without this the tail of the note would leak into the next measurement on the same
    // synthesizer.
    RenderFrames(*device.Synth(), 44100);   // the release dies away
    return rms;
}

TEST_F(SynthDeviceTest, TheChosenSoundTakesEffectAtTheNextOpenWithNoConnection)
{
    SynthDevice device(SynthDeviceOptions(SynthAudio::Offline, TestSoundFonts()));
    // Later levels are compared as ratios to this one, so the test does not depend on how loud the
    // SoundFont is.
    const double usual = NoteRms(device);
    ASSERT_GT(usual, 1e-3);
    Synthesizer* first = device.Synth();

    // Chosen while a connection is open: that one plays on as it was.
    std::unique_ptr<IMidiOutput> playing = device.Open();
    device.SetSound({"", "", 50, false, false});
    // Has to be closed before NoteRms opens its own connection, or the new gain would not be taken
    // up yet.
    playing.reset();
    EXPECT_NEAR(NoteRms(device) / usual, 0.5, 0.05) << "half the gain at the next open";
    EXPECT_EQ(device.Synth(), first) << "no reload for the gain";

    // Another SoundFont loads at the next open; one that does not load fails it.
    device.SetSound({"/nonexistent/other.sf2", "", 100, true, true});
    EXPECT_THROW(device.Open(), MidiDeviceError);
    device.SetSound({TestSoundFont(), "", 100, true, true});
    EXPECT_NEAR(NoteRms(device) / usual, 1.0, 0.05);
    EXPECT_EQ(device.Synth()->SoundFont(), TestSoundFont());

    // An empty list passes too, as on a machine without any of these drivers.
    for (const std::string& driver : AvailableAudioDrivers())
        EXPECT_TRUE(driver == "pipewire" || driver == "pulseaudio" || driver == "jack" || driver == "alsa") << driver;
}

// Every audio system is asked for a period and buffer it serves cheaply (FluidSynth's
// own default is 64 frames, over a thousand wake-ups a second), also PulseAudio
// through our own stream; "automatic" asks each driver it tries.
TEST_F(SynthDeviceTest, EachAudioSystemIsAskedForAPeriodOfHundredsOfFrames)
{
    std::vector<AudioDriverRequest> asked;
    SynthDeviceOptions options(SynthAudio::Driver, TestSoundFonts());
    options.DriverProbe = [&](const AudioDriverRequest& request) {
        asked.push_back(request);
        return false;   // refused, so the next candidate is tried and Open fails at once
    };
    SynthDevice device(options);
    struct Case {
        std::string Chosen;
        int PeriodFrames;
        int Periods;
    };
    for (const Case& c : {Case{"pulseaudio", 512, 4}, Case{"alsa", 512, 2}, Case{"jack", 512, 2},
                          Case{"pipewire", 512, 2}}) {
        asked.clear();
        device.SetSound({"", c.Chosen, 100, true, true});
        EXPECT_THROW(device.Open(), MidiDeviceError) << c.Chosen;
        ASSERT_EQ(asked.size(), 1u) << c.Chosen << ": the user's choice, and only that";
        EXPECT_EQ(asked[0].Driver, c.Chosen);
        EXPECT_EQ(asked[0].PeriodFrames, c.PeriodFrames) << c.Chosen;
        EXPECT_EQ(asked[0].Periods, c.Periods) << c.Chosen;
        EXPECT_EQ(asked[0].SampleRate, 44100.0) << c.Chosen;
        const int buffer = c.PeriodFrames * c.Periods;
        EXPECT_GE(buffer, 256) << c.Chosen;
        EXPECT_LE(buffer, 2048) << c.Chosen;
    }
    asked.clear();
    device.SetSound({"", "", 100, true, true});
    EXPECT_THROW(device.Open(), MidiDeviceError);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].Driver, "pulseaudio") << "a PulseAudio server first, through our own stream";
    for (const AudioDriverRequest& request : asked) {
        const AudioBuffering expected = AudioBufferingFor(request.Driver);
        EXPECT_EQ(request.PeriodFrames, expected.PeriodFrames) << "automatic, " << request.Driver;
        EXPECT_EQ(request.Periods, expected.Periods) << "automatic, " << request.Driver;
        EXPECT_GE(request.PeriodFrames, 256) << "automatic, " << request.Driver;
    }
}

TEST(SynthDeviceNameTest, TheStreamIsNamedForBothSoundServersUnlessTheUserNamedIt)
{
    unsetenv("PULSE_PROP_OVERRIDE");
    // One variable is preset and the other unset, to show that they are judged separately: the
    // preset one is kept while the other is filled in.
    setenv("PIPEWIRE_PROPS", "{ node.name = mine }", 1);
    NameAudioStream("Vendrel", "io.github.vendrel.Vendrel");
    EXPECT_STREQ(getenv("PULSE_PROP_OVERRIDE"),
                 "application.name='Vendrel' application.icon_name='io.github.vendrel.Vendrel'");
    EXPECT_STREQ(getenv("PIPEWIRE_PROPS"), "{ node.name = mine }");
    // With the user's value gone, the second call supplies its own.
    unsetenv("PIPEWIRE_PROPS");
    NameAudioStream("Vendrel", "io.github.vendrel.Vendrel");
    EXPECT_STREQ(getenv("PIPEWIRE_PROPS"),
                 "{ application.name = \"Vendrel\" application.icon-name = \"io.github.vendrel.Vendrel\" }");
    // The environment belongs to the whole process, so both are removed again for the tests that
    // follow.
    unsetenv("PULSE_PROP_OVERRIDE");
    unsetenv("PIPEWIRE_PROPS");
}

TEST(SynthDeviceLoadTest, AMissingSoundFontFailsTheOpenWithItsReason)
{
    auto device = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::Offline, {"/nonexistent/gm.sf2"}));
    EXPECT_THROW(device->Open(), MidiDeviceError);

    ScopedMidiDevices devices({device});
    std::vector<std::string> lines;
    MidiDeviceLogHook previous = SetMidiDeviceLogHook([&](const std::string& l) { lines.push_back(l); });
    EXPECT_THROW(OpenMidiOutput(0), MidiDeviceError);
    SetMidiDeviceLogHook(std::move(previous));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Built-in synthesizer"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("/nonexistent/gm.sf2"), std::string::npos) << lines[0];
}

} // namespace
namespace {

// A sound server that takes its time to start a stream: the probe waits until the
// test lets it go, then says whether the stream started.
struct SlowServer {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Released = false;
    bool Starts = true;
    int Asked = 0;
    bool Start()
    {
        std::unique_lock<std::mutex> guard(Lock);
        ++Asked;
        Wake.wait(guard, [this] { return Released; });
        return Starts;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Released = true;
        }
        Wake.notify_all();
    }
};

bool PreparedWithin(SynthDevice& device, int ms)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (device.PrepareOpen())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

TEST_F(SynthDeviceTest, PrepareOpenStartsTheStreamInTheBackgroundAndOpenTakesItsOutcome)
{
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "the stream starts" : "the server refuses it");
        SlowServer server;
        server.Starts = starts;
        SynthDeviceOptions options(SynthAudio::Driver, TestSoundFonts());
        options.DriverProbe = [&](const AudioDriverRequest&) { return server.Start(); };
        SynthDevice device(options);
        device.SetSound({"", "pulseaudio", 100, true, true});   // one candidate only

        // The server holds the start: PrepareOpen has returned all the same.
        EXPECT_FALSE(device.PrepareOpen());
        EXPECT_FALSE(device.PrepareOpen()) << "still getting ready";
        server.Release();
        ASSERT_TRUE(PreparedWithin(device, 20000));
        EXPECT_EQ(server.Asked, 1) << "one start for all the asking";
        if (starts) {
            // (The probe's stream never calls back, so Open may find it stalled and
            // start another; a real one plays on.)
            EXPECT_NE(device.Open(), nullptr);
        } else {
            EXPECT_THROW(device.Open(), MidiDeviceError) << "the failure is Open's";
        }
    }
}

TEST_F(SynthDeviceTest, OfflineAndExternalDevicesNeverWaitToOpen)
{
    for (const SynthAudio audio : {SynthAudio::Offline, SynthAudio::External}) {
        SynthDevice device(SynthDeviceOptions(audio, TestSoundFonts()));
        EXPECT_TRUE(device.PrepareOpen());
    }
}

} // namespace vendrel

namespace vendrel {

// A song just opened warms the device: its stream starts in the background without a
// connection, so the Start that follows finds it playing; a second warm-up while it
// plays starts nothing, and a device without a driver of its own has nothing to warm.
TEST(SynthDeviceWarmTest, WarmStartsTheStreamInTheBackgroundOnce)
{
    if (!HaveSoundFont())
        GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
    std::atomic<int> started{0};
    SynthDeviceOptions options(SynthAudio::Driver, TestSoundFonts());
    options.DriverProbe = [&](const AudioDriverRequest&) {
        ++started;
        return true;   // a driver that started (and never calls back)
    };
    SynthDevice device(options);
    device.SetSound({"", "alsa", 100, true, true});
    device.Preload();
    device.Warm();
    for (int i = 0; i < 500 && !device.DriverRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(device.DriverRunning());
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(device.OpenCount(), 0) << "no connection is open for it";
    ASSERT_NE(device.Synth(), nullptr) << "the SoundFont preloaded is the synthesizer's";
    device.Warm();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(started.load(), 1) << "it plays already";

    SynthDevice offline(SynthDeviceOptions(SynthAudio::Offline, TestSoundFonts()));
    offline.Warm();
    EXPECT_FALSE(offline.DriverRunning());
    EXPECT_EQ(offline.Synth(), nullptr);
}

} // namespace vendrel
