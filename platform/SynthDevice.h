#pragma once
// Device 0: the built-in synthesizer (FluidSynth with a General MIDI SoundFont).
//
// Its SoundFont loads at the first open (or in the background from Preload, which the
// program calls at start-up so the first Start sounds at once) and stays loaded
// until the device object goes (for the system's device: the end of the process).
// Closing the last connection resets the channels instead (notes released,
// controllers, banks and programs back to their defaults), so that starting and
// pausing, which open and close ports, are instant after the first time. The audio
// stream (Driver mode) stops IdleStopNs after the last connection closed, so a
// stopped player costs no CPU, and starts again with the next open, which returns
// once the new stream plays (sound servers may hold it back for a second or two), so
// a song's first notes keep their spacing instead of sounding all at once.
//
// Timing: a message sent straight into a synthesizer would take effect at its next
// audio buffer and so wobble by up to a buffer's length. Here the audio stream is the
// clock (StreamClock, an AudioClock that follows the sound card's own pace): a song
// timed on it gives each timed message (one that carries its ideal moment, as the
// player's notes do) a moment on that clock, and the message is scheduled for the
// frame that plays ScheduleLatencyNs plus the audio buffer after it, exactly, so
// every note sounds with the same delay, whenever the timer step that sent it woke
// up, over a song of any length and on a card whose clock runs fast or slow; only
// the 64-frame synthesis block quantises it. A moment whose frame is rendered
// already plays at once.
// Untimed messages (chases, silencing) are scheduled a buffer latency after the
// moment they are sent, never before a timed message sent earlier, and a timed
// message on a channel never before an untimed one sent there earlier: a note-off
// never overtakes its note-on, and silencing overtakes nothing queued.
//
// Audio, chosen at creation:
//   Driver    a PulseAudio server through our own stream (PulseStream: its buffer
//             asked for, the frame being heard read back, so the clock follows the
//             sound itself), else FluidSynth's default audio driver (then PipeWire,
//             ALSA), asked for the period and buffer of AudioBufferingFor.
//   Offline   no driver: the owner renders with Synth()->Render; a message sent
//             through a connection takes effect at the next rendered block, a
//             timed one at the exact frame of its moment once SetOfflineClock has
//             said which moment frame 0 is (no latency: rendering waits for it).
//   External  no driver: the owner plays the sound card, calling RenderAsDriver
//             from its own audio thread; sends are timed as with a driver.
// Driver and External modes play at the player's own volume (PlayerVolume.h: full
// unless "this player only" set it); Offline renders are never scaled.
//
//   auto synth = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::Offline));
//   ScopedMidiDevices devices({synth});
//   ... open device 0, send ...
//   synth->Synth()->Render(left, right, frames);
//
// Threads: Open and closing on the window thread; sends as IMidiOutput says.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/AudioClock.h"
#include "platform/MidiDevice.h"
#include "platform/SynthPresets.h"
#include "platform/Synthesizer.h"

namespace vendrel {

enum class SynthAudio { Driver, Offline, External };

// The sound the user chose for the built-in synthesizer (SynthDevice::SetSound).
struct SynthSound {
    std::string SoundFont;     // a SoundFont file; "": the device's own list
    std::string AudioDriver;   // FluidSynth's driver name ("pulseaudio", "jack", ...); "": automatic
    int GainPercent = 100;     // of FluidSynth's usual gain (0.2)
    bool Reverb = true;
    bool Chorus = true;
    bool operator==(const SynthSound&) const = default;
};

// Of pipewire, pulseaudio, jack and alsa, those this FluidSynth can play through.
std::vector<std::string> AvailableAudioDrivers();

// The period and buffer an audio system is asked for (frames): long enough that the
// sound server wakes for it a few dozen times a second instead of a thousand (the
// cost of playing is mostly the server's and the program's wake-ups), short enough
// that Space sounds at once. Onsets stay exact whatever the period: notes are placed
// at their frames, so the buffer only adds its fixed latency.
struct AudioBuffering {
    int PeriodFrames;   // frames rendered per callback (FluidSynth's audio.period-size)
    int Periods;        // periods in the buffer (audio.periods; our PulseAudio stream's
                        // target length is PeriodFrames x Periods)
};
AudioBuffering AudioBufferingFor(const std::string& driver);

// What a new audio driver was asked for, read back from the FluidSynth settings it
// is created with (SynthDeviceOptions::DriverProbe).
struct AudioDriverRequest {
    std::string Driver;   // audio.driver
    int PeriodFrames = 0;
    int Periods = 0;
    double SampleRate = 0;
};

// The name (and icon name) the sound server's mixer shows for our audio stream.
// Call once at start, before any thread runs: it sets the environment that the
// PulseAudio and PipeWire client libraries read (PULSE_PROP_OVERRIDE and
// PIPEWIRE_PROPS, each unless the user set it).
void NameAudioStream(const std::string& name, const std::string& iconName);

struct SynthDeviceOptions {
    explicit SynthDeviceOptions(SynthAudio audio = SynthAudio::Driver, std::vector<std::string> soundFonts = {},
                                double sampleRate = 44100.0)
        : Audio(audio), SoundFonts(std::move(soundFonts)), SampleRate(sampleRate)
    {
    }

    SynthAudio Audio;
    std::vector<std::string> SoundFonts;   // tried in order; empty: DefaultSoundFonts()
    double SampleRate;                     // frames per second
    // Tests: the monotonic clock the device reads (empty: AudioClock::NowNs), so a
    // simulated sound card and a simulated timer can share one simulated time.
    std::function<int64_t()> MonotonicNs;
    // Tests: called in place of starting each audio driver tried, with what it was
    // asked for; true stands for a driver that started (it never calls back).
    std::function<bool(const AudioDriverRequest&)> DriverProbe;
};

class SynthDevice final : public IMidiOutDevice {
public:
    static constexpr const char* Name = "Built-in synthesizer";

    explicit SynthDevice(SynthDeviceOptions options = SynthDeviceOptions());
    ~SynthDevice() override;
    SynthDevice(const SynthDevice&) = delete;
    SynthDevice& operator=(const SynthDevice&) = delete;

    // How long the audio driver keeps running without a connection (ns): long
    // enough for the release and reverb of the last notes to die away.
    static constexpr int64_t IdleStopNs = 3000000000;

    std::string ProductName() const override { return Name; }
    // Starts loading the SoundFont on a thread of its own, unless it is loaded or
    // loading; the next Open waits for it (and reports its failure). Window thread.
    void Preload();
    // How long a stream started by Warm keeps running without a connection (ns):
    // a song just opened is usually started within that time.
    static constexpr int64_t WarmIdleNs = 15000000000;
    // Driver mode: starts the audio stream on a thread of its own (after the
    // SoundFont, which Preload loads), unless it plays or a connection is open, so
    // that the next Open finds it playing and returns at once; it stops again
    // WarmIdleNs from now unless a connection opens. Window thread; returns at once.
    void Warm();
    // Whether an audio driver is running now (Driver mode).
    bool DriverRunning() const;
    // Loads the SoundFont (first time) and starts the audio driver (Driver mode, when
    // none runs or the running one has stopped calling back), waiting up to 2.5 s
    // for its stream to play; MidiDeviceError when either fails. Any number of
    // connections may be open at once.
    std::unique_ptr<IMidiOutput> Open() override;
    // Whether Open would return at once (Driver mode: the SoundFont loaded, the
    // sound chosen applied and the audio stream playing; other modes: always).
    // When not, does that waiting on a thread of its own and returns false; ask
    // again until true. Open then returns at once, or raises that thread's failure.
    // Window thread; it never waits for the thread.
    bool PrepareOpen() override;

    // Driver and External modes: the audio stream's clock (see Timing); Offline:
    // none (the owner's clock is the render's).
    std::shared_ptr<const IStreamClock> StreamClock() const override;

    // The synthesizer once loaded, else nullptr.
    Synthesizer* Synth() const noexcept { return FSynth.get(); }
    // External mode: renders the next frames as the audio driver's callback would
    // (silence before the first successful Open). One audio thread.
    void RenderAsDriver(float* left, float* right, int frames) noexcept;

    // The fixed delay of a send, in frames beyond what was rendered when it was sent
    // plus the audio buffer (Driver and External modes).
    uint32_t LatencyFrames() const noexcept { return FClock->LatencyFrames(); }
    // The whole fixed delay of a timed message from its ideal moment to its frame,
    // ns (Driver and External modes): ScheduleLatencyNs plus LatencyFrames.
    int64_t TimedLatencyNs() const noexcept;
    // Offline mode: a timed message of moment m (ns) is due at frame
    // (m - originNs) x SampleRate / 1e9, rounded to the nearest frame. Before the
    // first call timed messages are untimed. Call before sending.
    void SetOfflineClock(int64_t originNs) noexcept;
    // Open connections.
    int OpenCount() const noexcept { return FOpenCount.load(); }

    // The sound to play with from the next Open that finds no connection open (the
    // player's next Start): another SoundFont is taken then (loaded in the background
    // from now on once Preload was called, else by that Open; a failure makes that
    // Open fail), another audio driver starts, gain and effects are set. Window thread.
    void SetSound(SynthSound sound);
    const SynthSound& Sound() const noexcept { return FWanted; }

    // The presets the song about to play can select (SynthPresets.h): their samples
    // are read now, into the loaded synthesizer, and into every one loaded later
    // (another SoundFont), so that no program change reads the disk on the audio
    // thread. Window thread; reads the SoundFont file meanwhile (a few ms).
    void KeepPresets(std::vector<SynthPreset> presets);

private:
    class Output;
    struct Driver;   // a running FluidSynth audio driver and its settings

    int64_t NowNs() const noexcept { return FOptions.MonotonicNs ? FOptions.MonotonicNs() : AudioClock::NowNs(); }
    uint64_t FrameNow() noexcept;   // the frame a message sent now is due at
    void Send(uint32_t message) noexcept;
    void SendTimed(uint32_t message, int64_t momentNs) noexcept;
    // The frame for an untimed message (or command) on channel (-1: all channels),
    // recorded so that later timed messages there do not overtake it.
    uint64_t UntimedFrame(int channel) noexcept;
    void AllNotesOff() noexcept;
    void Closed() noexcept;
    void LoadSynth();
    void StartDriver();
    // Open's waiting: the SoundFont, the sound, the stream. Called with FDriverLock
    // held (by lock), which it lets go while the stream starts to play.
    void MakeReady(std::unique_lock<std::mutex>& lock);
    bool ReadyLocked() const;   // FDriverLock held
    // A stream started less than the start wait ago that does not play yet (FDriverLock held).
    bool StreamStarting() const noexcept;
    void IdleLoop();
    // Warm's thread: what Open does before its first connection, without one.
    void WarmUp();
    bool DriverStalled() const noexcept;
    static int DriverCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
    // Scales what the audio thread renders by the player's volume (PlayerVolume.h).
    void ApplyPlayerVolume(float* const* channels, int count, int frames) noexcept;
    static void PulseRender(void* user, float* left, float* right, int frames, int64_t nowNs, uint64_t queuedFrames);

    // Window thread, FDriverLock held.
    void ApplySound();
    void StartLoader();
    std::vector<std::string> FontsFor(const std::string& soundFont) const;
    // What the player plays live reads only the samples of the presets in use; an
    // offline render reads them all (it matches FluidSynth's renderer to the sample).
    SampleLoading Loading() const noexcept
    {
        return FOptions.Audio == SynthAudio::Offline ? SampleLoading::Whole : SampleLoading::AsUsed;
    }

    const SynthDeviceOptions FOptions;
    SynthSound FWanted;            // the window thread's choice (FDriverLock)
    SynthSound FApplied;           // what the synthesizer and driver were made with
    std::unique_ptr<Synthesizer> FSynth;
    std::shared_ptr<AudioClock> FClock;   // shared with the players timed on it
    std::atomic<uint64_t> FLastFrame{0};   // latest frame a real-time send was given
    // The ordering of timed sends (see Timing): the latest frame any timed message
    // was given, and per channel the moment and frame of the last timed message
    // (moment NoMoment after an untimed one). The senders' own: one at a time.
    std::atomic<uint64_t> FLastTimedFrame{0};
    std::atomic<int64_t> FChannelMoment[16];
    std::atomic<uint64_t> FChannelFrame[16];
    std::atomic<bool> FOfflineClock{false};
    std::atomic<int64_t> FOfflineOriginNs{0};
    std::unique_ptr<Driver> FDriver;       // declared after FSynth and FClock, so it stops first
    std::atomic<int> FOpenCount{0};
    float FOutputGain = 1.0f;   // the audio thread's: the player volume's factor at the last buffer end

    // FDriverLock guards FDriver's replacement, the idle bookkeeping and the
    // preloaded synthesizer. Taken on the window thread (Open, Closed, Preload) and
    // by the idle thread, never by the audio thread or by senders.
    mutable std::mutex FDriverLock;
    std::condition_variable FIdleWake;
    int64_t FIdleSinceNs = 0;        // when the last connection closed
    int64_t FWarmUntilNs = 0;        // a stream Warm started runs at least until then
    bool FWarming = false;           // FWarmer is at work
    std::thread FWarmer;             // Warm's, one at a time
    bool FShuttingDown = false;
    std::thread FIdleThread;         // Driver mode, from the first driver on
    // The background loader (Preload, then SetSound): it loads FLoadFor, again while
    // that changed meanwhile; Open takes FPreloaded when it is FApplied's SoundFont.
    std::thread FLoader;
    std::condition_variable FLoaderDone;   // FLoaderBusy went false
    bool FPreloadAsked = false;
    bool FLoaderBusy = false;
    std::string FLoadFor;
    std::unique_ptr<Synthesizer> FPreloaded;
    std::string FPreloadedFont;
    std::vector<SynthPreset> FKeptPresets;   // KeepPresets' last list (FDriverLock)
    // PrepareOpen's thread (FStarter, started and joined on the window thread) and
    // its state: the window thread reads FPrepare without a lock; FPrepareError is
    // written by the thread and read after it was joined.
    static constexpr int PrepareIdle = 0, PrepareWorking = 1, PrepareDone = 2;
    std::atomic<int> FPrepare{PrepareIdle};
    std::string FPrepareError;
    std::thread FStarter;
};

} // namespace vendrel
