#include "platform/Synthesizer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "platform/FileDescriptor.h"
#include "platform/FluidLog.h"
#include "platform/FrameQueue.h"
#include "platform/MidiDevice.h"

namespace vendrel {

namespace {

// Internal commands travel like messages, under a status byte that is no channel
// message (devices never pass such statuses on).
constexpr uint32_t CommandStatus = 0xFD;
constexpr uint32_t CommandAllNotesOff = CommandStatus | 1u << 8;
constexpr uint32_t CommandResetChannels = CommandStatus | 2u << 8;

constexpr int Channels = 16;
constexpr int DrumChannel = 9;

// Room for the messages scheduled and not yet due: far more than the densest song
// sends in the latency, or a settled chase to any position.
constexpr std::size_t QueueCapacity = 1 << 15;

// Messages taken from the queue for one block under the lock, then carried out.
constexpr std::size_t StagedMax = 1024;

bool FileExists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

} // namespace

struct Synthesizer::State {
    // Torn down in reverse order: synth, settings, the SoundFont file.
    FileDescriptor FontFile;   // read again for the presets loaded later
    std::unique_ptr<fluid_settings_t, SettingsDeleter> Settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> Synth;
    std::string SoundFont;
    double SampleRate = 44100.0;

    // Schedulers and the render thread take SendLock, each only for queue work.
    std::mutex SendLock;
    FrameQueue Queue{QueueCapacity};     // guarded by SendLock
    std::atomic<uint64_t> Rendered{0};   // written by the render thread

    // Render thread only.
    std::array<uint32_t, StagedMax> Staging{};
    uint64_t BlockFrame = 0;   // first frame of the block being started
    // A reset waiting for the released notes to fade (ResetChannelsAt).
    bool ResetPending = false;

    // RecordApplied's room, sized before rendering; the count is published to readers.
    std::vector<TApplied> AppliedLog;
    std::atomic<std::size_t> AppliedCount{0};

    void Schedule(uint32_t message, uint64_t frame) noexcept;
    void RenderChunks(float* left, float* right, std::size_t frames) noexcept;
    void StartBlock() noexcept;
    void Apply(uint32_t message) noexcept;
    void ReleaseAll() noexcept;
    void ResetChannels() noexcept;
};

std::vector<std::string> DefaultSoundFonts()
{
    std::vector<std::string> paths;
    InstallFluidLog();
    if (fluid_settings_t* settings = new_fluid_settings()) {
        char* value = nullptr;
        if (fluid_settings_dupstr(settings, "synth.default-soundfont", &value) == FLUID_OK && value) {
            paths.emplace_back(value);
            fluid_free(value);
        }
        delete_fluid_settings(settings);
    }
    for (const char* p : {"/usr/share/sounds/sf3/default-GM.sf3", "/usr/share/sounds/sf2/default-GM.sf2",
                          "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        if (std::find(paths.begin(), paths.end(), p) == paths.end())
            paths.emplace_back(p);
    }
    return paths;
}

Synthesizer::Synthesizer(const std::vector<std::string>& soundFonts, double sampleRate, SampleLoading loading)
    : F(std::make_unique<State>())
{
    InstallFluidLog();
    F->SampleRate = sampleRate;
    F->Settings.reset(new_fluid_settings());
    if (!F->Settings)
        throw MidiDeviceError("FluidSynth cannot create its settings");
    fluid_settings_setnum(F->Settings.get(), "synth.sample-rate", sampleRate);
    // The SoundFont's samples stay in ordinary memory; locking them needs privileges
    // a desktop user rarely has, and FluidSynth would only complain.
    fluid_settings_setint(F->Settings.get(), "synth.lock-memory", 0);
    fluid_settings_setint(F->Settings.get(), "synth.dynamic-sample-loading", loading == SampleLoading::AsUsed);
    F->Synth.reset(new_fluid_synth(F->Settings.get()));
    if (!F->Synth)
        throw MidiDeviceError("FluidSynth cannot create a synthesizer" + LastFluidError());

    std::string tried;
    for (const std::string& path : soundFonts) {
        if (!FileExists(path))
            continue;
        if (!fluid_is_soundfont(path.c_str())) {
            // Checked first: FluidSynth would hand any other file to its DLS loader,
            // which complains on stderr.
            tried += (tried.empty() ? "" : ", ") + path + ": not a SoundFont";
            continue;
        }
        ClearFluidError();
        // Samples are read when their presets are first used, through a descriptor
        // kept open: the file the synthesizer was made with, even after it was
        // removed or replaced (FluidSynth crashes on samples it cannot read).
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const std::string opened = file ? "/proc/self/fd/" + std::to_string(file.Get()) : path;
        if (fluid_synth_sfload(F->Synth.get(), opened.c_str(), 1) != FLUID_FAILED) {
            F->FontFile = std::move(file);
            F->SoundFont = path;
            break;
        }
        tried += (tried.empty() ? "" : ", ") + path + LastFluidError();
    }
    if (F->SoundFont.empty()) {
        std::string list;
        for (const std::string& path : soundFonts)
            list += (list.empty() ? "" : ", ") + path;
        if (!tried.empty())
            throw MidiDeviceError("no SoundFont could be loaded (" + tried + ")");
        throw MidiDeviceError("no General MIDI SoundFont found (looked for " + list + ")");
    }

}

Synthesizer::~Synthesizer() = default;

void Synthesizer::SetEffects(double gain, bool reverb, bool chorus) noexcept
{
    fluid_synth_set_gain(F->Synth.get(), float(std::clamp(gain, 0.0, 10.0)));
    fluid_synth_reverb_on(F->Synth.get(), -1, reverb ? 1 : 0);
    fluid_synth_chorus_on(F->Synth.get(), -1, chorus ? 1 : 0);
}

void Synthesizer::SendAt(uint32_t message, uint64_t frame) noexcept
{
    if (IsValidChannelMessage(message))
        F->Schedule(message & 0xFFFFFF, frame);
}

void Synthesizer::AllNotesOffAt(uint64_t frame) noexcept
{
    F->Schedule(CommandAllNotesOff, frame);
}

void Synthesizer::ResetChannelsAt(uint64_t frame) noexcept
{
    F->Schedule(CommandResetChannels, frame);
}

void Synthesizer::Clear() noexcept
{
    std::lock_guard<std::mutex> lock(F->SendLock);
    F->Queue.Clear();
    F->ResetPending = false;
    fluid_synth_system_reset(F->Synth.get());
}

void Synthesizer::Render(float* left, float* right, std::size_t frames) noexcept
{
    F->RenderChunks(left, right, frames);
}

void Synthesizer::Process(int frames, int channelCount, float* buffers[]) noexcept
{
    float left[BlockFrames];
    float right[BlockFrames];
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, BlockFrames);
        F->RenderChunks(left, right, std::size_t(n));
        if (channelCount == 1) {
            for (int i = 0; i < n; ++i)
                buffers[0][done + i] = 0.5f * (left[i] + right[i]);
        } else if (channelCount >= 2) {
            std::memcpy(buffers[0] + done, left, sizeof(float) * std::size_t(n));
            std::memcpy(buffers[1] + done, right, sizeof(float) * std::size_t(n));
            for (int c = 2; c < channelCount; ++c)
                std::memset(buffers[c] + done, 0, sizeof(float) * std::size_t(n));
        }
        done += n;
    }
}

void Synthesizer::RecordApplied(std::size_t capacity)
{
    F->AppliedCount.store(0, std::memory_order_relaxed);
    F->AppliedLog.assign(capacity, TApplied{0, 0});
}

std::vector<Synthesizer::TApplied> Synthesizer::Applied() const
{
    const std::size_t count = F->AppliedCount.load(std::memory_order_acquire);
    return std::vector<TApplied>(F->AppliedLog.begin(), F->AppliedLog.begin() + std::ptrdiff_t(count));
}

int Synthesizer::ActiveVoices() const noexcept
{
    return fluid_synth_get_active_voice_count(F->Synth.get());
}

int Synthesizer::ControllerValue(int channel, int controller) const noexcept
{
    int value = -1;
    if (channel < 0 || channel >= Channels || controller < 0 || controller > 127 ||
        fluid_synth_get_cc(F->Synth.get(), channel, controller, &value) != FLUID_OK)
        return -1;
    return value;
}

int Synthesizer::PitchBendValue(int channel) const noexcept
{
    int value = -1;
    if (channel < 0 || channel >= Channels || fluid_synth_get_pitch_bend(F->Synth.get(), channel, &value) != FLUID_OK)
        return -1;
    return value;
}

uint64_t Synthesizer::RenderedFrames() const noexcept
{
    return F->Rendered.load(std::memory_order_acquire);
}

double Synthesizer::SampleRate() const noexcept
{
    return F->SampleRate;
}

const std::string& Synthesizer::SoundFont() const noexcept
{
    return F->SoundFont;
}

fluid_synth_t* Synthesizer::Fluid() const noexcept
{
    return F->Synth.get();
}

// --- scheduling

void Synthesizer::State::Schedule(uint32_t message, uint64_t frame) noexcept
{
    std::lock_guard<std::mutex> lock(SendLock);
    // A frame already rendered takes effect with the next block.
    Queue.Push(message, std::max(frame, Rendered.load(std::memory_order_acquire)));   // full: dropped
}

// --- rendering

void Synthesizer::State::RenderChunks(float* left, float* right, std::size_t frames) noexcept
{
    std::size_t done = 0;
    while (done < frames) {
        const uint64_t now = Rendered.load(std::memory_order_relaxed);
        const auto inBlock = std::size_t(now % BlockFrames);
        if (inBlock == 0)
            StartBlock();
        const std::size_t n = std::min(frames - done, std::size_t(BlockFrames) - inBlock);
        fluid_synth_write_float(Synth.get(), int(n), left, int(done), 1, right, int(done), 1);
        done += n;
        Rendered.store(now + n, std::memory_order_release);
    }
}

// At a block boundary: carry out what fell due, in order. Our blocks line up with
// FluidSynth's own, so the messages applied here shape the very block rendered next.
void Synthesizer::State::StartBlock() noexcept
{
    const uint64_t now = Rendered.load(std::memory_order_relaxed);
    BlockFrame = now;
    if (ResetPending && fluid_synth_get_active_voice_count(Synth.get()) == 0)
        ResetChannels();   // the released notes have faded
    for (;;) {
        std::size_t count = 0;
        {
            std::lock_guard<std::mutex> lock(SendLock);
            while (count < StagedMax && !Queue.Empty() && Queue.Top().Frame <= now) {
                Staging[count++] = Queue.Top().Message;
                Queue.Pop();
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            Apply(Staging[i]);
            const std::size_t kept = AppliedCount.load(std::memory_order_relaxed);
            if (kept < AppliedLog.size()) {
                AppliedLog[kept] = {Staging[i], BlockFrame};
                AppliedCount.store(kept + 1, std::memory_order_release);
            }
        }
        if (count < StagedMax)
            return;
    }
}

void Synthesizer::State::Apply(uint32_t message) noexcept
{
    fluid_synth_t* synth = Synth.get();
    if (message == CommandAllNotesOff) {
        ReleaseAll();
        return;
    }
    if (message == CommandResetChannels) {
        // Released now; the reset itself waits until nothing sounds any more, so the
        // tails keep the pitch and level they had.
        ReleaseAll();
        ResetPending = true;
        return;
    }
    if (ResetPending)
        ResetChannels();   // what follows a reset finds the reset done
    const uint8_t status = MessageStatus(message);
    const int ch = status & 0x0F;
    const int d1 = MessageData1(message);
    const int d2 = MessageData2(message);
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, ch, d1); break;
    case 0x90:
        if (d2 == 0)
            fluid_synth_noteoff(synth, ch, d1);
        else
            fluid_synth_noteon(synth, ch, d1, d2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, ch, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, ch, d1 | d2 << 7); break;
    default: break;
    }
}

void Synthesizer::State::ReleaseAll() noexcept
{
    for (int ch = 0; ch < Channels; ++ch) {
        fluid_synth_cc(Synth.get(), ch, ControllerSustain, 0);
        fluid_synth_cc(Synth.get(), ch, 66, 0);   // sostenuto
        fluid_synth_all_notes_off(Synth.get(), ch);
    }
}

// A gentle reset: notes are released rather than cut (no click), then each channel
// gets the values a freshly loaded synthesizer has.
void Synthesizer::State::ResetChannels() noexcept
{
    ResetPending = false;
    fluid_synth_t* synth = Synth.get();
    for (int ch = 0; ch < Channels; ++ch) {
        fluid_synth_cc(synth, ch, ControllerSustain, 0);
        fluid_synth_all_notes_off(synth, ch);
        fluid_synth_cc(synth, ch, ControllerResetAll, 0);   // pitch bend, modulation, expression, pedals, RPN
        fluid_synth_cc(synth, ch, ControllerVolume, 100);
        fluid_synth_cc(synth, ch, ControllerPan, 64);
        fluid_synth_cc(synth, ch, 8, 64);    // balance
        fluid_synth_cc(synth, ch, 91, 0);    // reverb send
        fluid_synth_cc(synth, ch, 93, 0);    // chorus send
        for (int sound = 70; sound <= 79; ++sound)
            fluid_synth_cc(synth, ch, sound, 64);
        fluid_synth_pitch_wheel_sens(synth, ch, 2);
        if (ch != DrumChannel) {
            fluid_synth_cc(synth, ch, ControllerBankSelect, 0);
            fluid_synth_cc(synth, ch, ControllerBankSelectLsb, 0);
        }
        fluid_synth_program_change(synth, ch, 0);
    }
}

} // namespace vendrel
