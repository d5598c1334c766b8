#pragma once
// A General MIDI synthesizer: FluidSynth playing one SoundFont, with a schedule of
// our own in front of it (FrameQueue). Its clock is the number of stereo frames rendered so
// far. A message is scheduled for a frame and takes effect at the start of the
// first synthesis block (64 frames) that begins at or after that frame; a frame
// already rendered means the next block. Messages for the same block take effect
// in frame order, and those for the same frame in the order they were scheduled.
//
//   Synthesizer synth(DefaultSoundFonts());
//   synth.SendAt(0x00643C90, 0);                  // note on at frame 0
//   std::vector<float> left(4410), right(4410);
//   synth.Render(left.data(), right.data(), 4410);   // 100 ms at 44.1 kHz
//
// Nothing here starts an audio driver: SynthDevice feeds one through Process; tests
// and offline rendering call Render.
//
// Threads: scheduling (SendAt, AllNotesOffAt, ResetChannelsAt) from any thread; it
// allocates nothing and holds a short lock for one queue insertion, which rendering
// takes only while it takes the messages of one block off the queue (a full queue,
// 32768 messages not yet due, drops the message). Rendering (Render or Process)
// from one thread at a time; it allocates nothing and never waits for a scheduler
// for longer than one queue insertion.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;

namespace vendrel {

// How much of the SoundFont's sample data is read into memory.
enum class SampleLoading {
    // All of it when the SoundFont loads. Offline renders: they match FluidSynth's own
    // renderer to the sample.
    Whole,
    // Only what the presets in use need: those the channels select, read when they
    // select them, and those kept loaded (SynthPresets.h). The player (a few hundred
    // kB to 2 MB of TimGM6mb's 5.8 MB). FluidSynth then keeps a loop that ends on a
    // sample's last point inside the sample (TimGM6mb: 5 of 520 samples, trumpet, alto
    // saxophone, ensemble strings), where the whole data gives each cycle one point of
    // the silence after it.
    AsUsed,
};

class Synthesizer {
public:
    static constexpr int BlockFrames = 64;   // FluidSynth's synthesis block

    // Loads the first of soundFonts that exists and loads; raises MidiDeviceError
    // naming what was tried when none does, or when FluidSynth cannot start.
    explicit Synthesizer(const std::vector<std::string>& soundFonts, double sampleRate = 44100.0,
                         SampleLoading loading = SampleLoading::Whole);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    // --- scheduling (frame: frames from the first rendered one)
    // A packed channel message (status, data 1 << 8, data 2 << 16). Other messages,
    // and data bytes of 128 or more, are dropped.
    void SendAt(uint32_t message, uint64_t frame) noexcept;
    // Releases the sustain pedal and every note on all 16 channels.
    void AllNotesOffAt(uint64_t frame) noexcept;
    // Back to the state after loading: notes released at frame, then, once their
    // release has faded (no voice sounds), every controller, pitch bend, bank and
    // program at its default, so a fading note keeps its pitch and level. A message
    // for any channel that comes before then applies the reset first.
    void ResetChannelsAt(uint64_t frame) noexcept;

    // Drops every message not yet carried out and silences all channels at once.
    // Only while nothing renders (between two audio streams).
    void Clear() noexcept;

    // --- rendering
    // Overwrites frames stereo frames of left and right with the next audio.
    void Render(float* left, float* right, std::size_t frames) noexcept;
    // The audio driver's form: fills frames frames of each of the channelCount
    // buffers (1: mono mix of the left side; 2 or more: left, right, then silence).
    void Process(int frames, int channelCount, float* buffers[]) noexcept;

    // --- what was carried out (tests and benchmarks)
    struct TApplied {
        uint32_t Message;   // as scheduled (commands have status 0xFD)
        uint64_t Frame;     // first frame of the block it took effect in
    };
    // From now on keeps the first Capacity messages carried out. Call while nothing
    // renders; rendering then only fills the room given here.
    void RecordApplied(std::size_t Capacity);
    // What was kept so far, in the order carried out (any thread).
    std::vector<TApplied> Applied() const;
    // Voices sounding now, releases included (while nothing renders).
    int ActiveVoices() const noexcept;
    // What Channel (0..15) holds now: a controller's value, the pitch bend (14 bits,
    // 8192 the centre); -1 for a bad channel or controller (while nothing renders).
    int ControllerValue(int Channel, int Controller) const noexcept;
    int PitchBendValue(int Channel) const noexcept;

    // --- queries
    uint64_t RenderedFrames() const noexcept;   // any thread
    double SampleRate() const noexcept;
    const std::string& SoundFont() const noexcept;   // the file that was loaded

    // The FluidSynth synthesizer inside, for the rest of platform/ (SynthPresets.h).
    fluid_synth_t* Fluid() const noexcept;

    // --- sound
    // The output gain (FluidSynth's synth.gain: 0.2 unless set; clamped to 0..10)
    // and whether reverb and chorus sound. Any thread; takes FluidSynth's own lock.
    void SetEffects(double gain, bool reverb, bool chorus) noexcept;

private:
    struct State;
    std::unique_ptr<State> F;
};

// Where a General MIDI SoundFont is looked for, in order: FluidSynth's own default
// (synth.default-soundfont), then the Debian locations.
std::vector<std::string> DefaultSoundFonts();

} // namespace vendrel
