#include "platform/SynthDevice.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/AlsaErrors.h"
#include "platform/FluidLog.h"
#include "platform/PlayerVolume.h"
#include "platform/PulseStream.h"

namespace vendrel {

namespace {

// A driver that has not called back for this long has stopped (its sound server
// went away); the next open replaces it.
constexpr int64_t StalledAfterNs = 1000000000;

// How long an open waits for a new audio stream to play (AudioClock::Moving): sound
// servers hold a new stream back for up to two seconds after its first buffers, and
// the notes sent meanwhile would all sound at once when it plays.
constexpr int64_t StreamStartWaitNs = 2500000000;

// Before the first callback shows the driver's buffer size: two synthesis blocks.
constexpr uint32_t StartLatencyFrames = 2 * Synthesizer::BlockFrames;

// The drivers worth trying after FluidSynth's default, in order. "file" would
// write a WAV file into the working folder; JACK, SDL and OSS are used only when
// FluidSynth was built to prefer them.
constexpr const char* FallbackDrivers[] = {"pulseaudio", "pipewire", "alsa"};

// FluidSynth's own synth.gain, which a gain of 100 % keeps.
constexpr double BaseGain = 0.2;

void CollectOption(void* data, const char*, const char* option)
{
    static_cast<std::vector<std::string>*>(data)->emplace_back(option);
}

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
using Settings = std::unique_ptr<fluid_settings_t, SettingsDeleter>;

// What the settings a driver is created with ask for.
AudioDriverRequest ReadRequest(fluid_settings_t* settings)
{
    AudioDriverRequest request;
    char* name = nullptr;
    if (fluid_settings_dupstr(settings, "audio.driver", &name) == FLUID_OK && name) {
        request.Driver = name;
        fluid_free(name);
    }
    fluid_settings_getint(settings, "audio.period-size", &request.PeriodFrames);
    fluid_settings_getint(settings, "audio.periods", &request.Periods);
    fluid_settings_getnum(settings, "synth.sample-rate", &request.SampleRate);
    return request;
}

std::string& StreamName()
{
    static std::string name = "Vendrel";
    return name;
}

} // namespace

AudioBuffering AudioBufferingFor(const std::string& driver)
{
    // Periods of 512 frames (11.6 ms at 44.1 kHz). Our own PulseAudio stream asks
    // for a target length of four (46 ms): the server then runs its sink with a
    // latency of two (PulseStream), long enough to wake only a few dozen times a
    // second (with a target of two it cost several times as much). FluidSynth's drivers (ALSA, also through a sound
    // server's ALSA plugin, PipeWire, JACK where the server does not impose its own)
    // get two.
    if (driver == "pulseaudio")
        return {512, 4};
    return {512, 2};
}

std::vector<std::string> AvailableAudioDrivers()
{
    InstallFluidLog();
    std::vector<std::string> offered;
    if (Settings probe{new_fluid_settings()})
        fluid_settings_foreach_option(probe.get(), "audio.driver", &offered, &CollectOption);
    std::vector<std::string> drivers;
    for (const char* name : {"pipewire", "pulseaudio", "jack", "alsa"})
        if (std::find(offered.begin(), offered.end(), name) != offered.end())
            drivers.emplace_back(name);
    return drivers;
}

void NameAudioStream(const std::string& name, const std::string& iconName)
{
    StreamName() = name;
    // FluidSynth names its PulseAudio client "FluidSynth"; the library lets the
    // environment override what the program said.
    const std::string props = "application.name='" + name + "' application.icon_name='" + iconName + "'";
    setenv("PULSE_PROP_OVERRIDE", props.c_str(), 0);
    // The same for FluidSynth's PipeWire driver, whose streams read this at creation.
    const std::string pipewire =
        "{ application.name = \"" + name + "\" application.icon-name = \"" + iconName + "\" }";
    setenv("PIPEWIRE_PROPS", pipewire.c_str(), 0);
}

struct SynthDevice::Driver {
    Settings DriverSettings;
    fluid_audio_driver_t* Handle = nullptr;
    std::unique_ptr<PulseStream> Pulse;   // our own PulseAudio stream, in place of Handle
    std::string Name;
    int64_t StartedNs = 0;

    ~Driver()
    {
        if (Handle)
            delete_fluid_audio_driver(Handle);   // joins the audio thread
    }
};

class SynthDevice::Output final : public IMidiOutput {
public:
    explicit Output(SynthDevice& device) : FDevice(device) {}
    ~Output() override { FDevice.Closed(); }
    void ShortMessage(uint32_t message) noexcept override { FDevice.Send(message); }
    void TimedMessage(uint32_t message, int64_t momentNs) noexcept override { FDevice.SendTimed(message, momentNs); }
    void Reset() noexcept override { FDevice.AllNotesOff(); }
    // The last close resets the channels once the released notes have faded.
    bool ResetsWhenClosed() const noexcept override { return true; }

private:
    SynthDevice& FDevice;
};

SynthDevice::SynthDevice(SynthDeviceOptions options)
    : FOptions(std::move(options)), FClock(std::make_shared<AudioClock>(FOptions.SampleRate, StartLatencyFrames))
{
    for (int ch = 0; ch < 16; ++ch) {
        FChannelMoment[ch].store(NoMoment, std::memory_order_relaxed);
        FChannelFrame[ch].store(0, std::memory_order_relaxed);
    }
}

std::shared_ptr<const IStreamClock> SynthDevice::StreamClock() const
{
    if (FOptions.Audio == SynthAudio::Offline)
        return nullptr;
    return FClock;
}

int64_t SynthDevice::TimedLatencyNs() const noexcept
{
    return ScheduleLatencyNs + int64_t(double(FClock->LatencyFrames()) * 1e9 / FOptions.SampleRate);
}

void SynthDevice::SetOfflineClock(int64_t originNs) noexcept
{
    FOfflineOriginNs.store(originNs, std::memory_order_relaxed);
    FOfflineClock.store(true, std::memory_order_release);
}

SynthDevice::~SynthDevice()
{
    {
        std::lock_guard<std::mutex> lock(FDriverLock);
        FShuttingDown = true;
    }
    FIdleWake.notify_all();
    if (FWarmer.joinable())
        FWarmer.join();
    if (FStarter.joinable())
        FStarter.join();
    if (FIdleThread.joinable())
        FIdleThread.join();
    if (FLoader.joinable())
        FLoader.join();
    FDriver.reset();   // before the synthesizer it plays
}

void SynthDevice::Warm()
{
    if (FOptions.Audio != SynthAudio::Driver)
        return;
    std::lock_guard<std::mutex> lock(FDriverLock);
    if (FWarming || FShuttingDown || FOpenCount.load() > 0)
        return;
    FWarmUntilNs = AudioClock::NowNs() + WarmIdleNs;
    if (FDriver && !DriverStalled()) {
        FIdleWake.notify_all();   // it plays: only stays longer
        return;
    }
    if (FWarmer.joinable())
        FWarmer.join();   // done: it cleared FWarming last
    FWarming = true;
    FWarmer = std::thread([this] { WarmUp(); });
}

void SynthDevice::WarmUp()
{
    std::unique_lock<std::mutex> lock(FDriverLock);
    // An Open meanwhile does it all (and its connection keeps the stream).
    if (!FShuttingDown && FOpenCount.load() == 0 && !ReadyLocked()) {
        try {
            MakeReady(lock);
        } catch (const std::exception&) {
            // The next Open tries again and says why.
        }
    }
    FWarming = false;
    lock.unlock();
    FIdleWake.notify_all();
}

std::vector<std::string> SynthDevice::FontsFor(const std::string& soundFont) const
{
    if (!soundFont.empty())
        return {soundFont};
    return FOptions.SoundFonts.empty() ? DefaultSoundFonts() : FOptions.SoundFonts;
}

void SynthDevice::Preload()
{
    std::lock_guard<std::mutex> lock(FDriverLock);
    FPreloadAsked = true;
    StartLoader();
}

void SynthDevice::StartLoader()
{
    const std::string& wanted = FWanted.SoundFont;
    if (FSynth && FApplied.SoundFont == wanted)
        return;
    if (FLoaderBusy) {
        FLoadFor = wanted;   // the loader loads this one next
        return;
    }
    if (FPreloaded && FPreloadedFont == wanted)
        return;
    if (FLoader.joinable())
        FLoader.join();   // it has finished: it cleared FLoaderBusy last
    FPreloaded.reset();
    FLoadFor = wanted;
    FLoaderBusy = true;
    FLoader = std::thread([this] {
        std::unique_lock<std::mutex> guard(FDriverLock);
        for (;;) {
            const std::string font = FLoadFor;
            const std::vector<std::string> fonts = FontsFor(font);
            guard.unlock();
            std::unique_ptr<Synthesizer> synth;
            try {
                synth = std::make_unique<Synthesizer>(fonts, FOptions.SampleRate, Loading());
            } catch (const std::exception&) {
                // The next Open tries again and says why.
            }
            guard.lock();
            if (font == FLoadFor) {
                if (synth)
                    KeepSynthPresets(*synth, FKeptPresets);
                FPreloaded = std::move(synth);
                FPreloadedFont = font;
                FLoaderBusy = false;
                FLoaderDone.notify_all();
                return;
            }
        }
    });
}

bool SynthDevice::DriverRunning() const
{
    std::lock_guard<std::mutex> lock(FDriverLock);
    return FDriver != nullptr;
}

void SynthDevice::SetSound(SynthSound sound)
{
    std::lock_guard<std::mutex> lock(FDriverLock);
    FWanted = std::move(sound);
    // Another SoundFont loads in the background until the next Start takes it.
    if (FPreloadAsked)
        StartLoader();
}

void SynthDevice::ApplySound()
{
    const bool newFont = FWanted.SoundFont != FApplied.SoundFont;
    const bool newDriver = FWanted.AudioDriver != FApplied.AudioDriver;
    if (newFont || newDriver) {
        // Nothing plays: the stream stops before the synthesizer it reads goes.
        FDriver.reset();
        FClock->Restart();
        if (FSynth && !newFont)
            FSynth->Clear();
    }
    if (newFont && FSynth) {
        // A new synthesizer counts its frames from 0 again.
        FSynth.reset();
        FLastFrame.store(0, std::memory_order_relaxed);
        FLastTimedFrame.store(0, std::memory_order_relaxed);
        for (int ch = 0; ch < 16; ++ch) {
            FChannelMoment[ch].store(NoMoment, std::memory_order_relaxed);
            FChannelFrame[ch].store(0, std::memory_order_relaxed);
        }
    }
    FApplied = FWanted;
}

bool SynthDevice::ReadyLocked() const
{
    if (FOptions.Audio != SynthAudio::Driver)
        return true;   // nothing to wait for but a SoundFont, which Preload loads
    if (FLoaderBusy || !FSynth || (FOpenCount.load() == 0 && !(FWanted == FApplied)))
        return false;
    return FDriver && !DriverStalled() && !StreamStarting();
}

bool SynthDevice::StreamStarting() const noexcept
{
    return FDriver && !FClock->Moving() && AudioClock::NowNs() - FDriver->StartedNs < StreamStartWaitNs;
}

bool SynthDevice::PrepareOpen()
{
    const int state = FPrepare.load(std::memory_order_acquire);
    if (state == PrepareWorking)
        return false;
    if (state == PrepareDone)
        return true;   // Open takes the outcome
    {
        std::lock_guard<std::mutex> lock(FDriverLock);
        if (ReadyLocked())
            return true;
    }
    FPrepare.store(PrepareWorking, std::memory_order_release);
    FStarter = std::thread([this] {
        try {
            std::unique_lock<std::mutex> lock(FDriverLock);
            MakeReady(lock);
        } catch (const std::exception& e) {
            FPrepareError = e.what();
            if (FPrepareError.empty())
                FPrepareError = "the built-in synthesizer did not start";
        }
        FPrepare.store(PrepareDone, std::memory_order_release);
    });
    return false;
}

void SynthDevice::MakeReady(std::unique_lock<std::mutex>& lock)
{
    FLoaderDone.wait(lock, [this] { return !FLoaderBusy; });   // it ends with the font FWanted names
    const bool first = FOpenCount.load() == 0;
    if (first && !(FWanted == FApplied))
        ApplySound();
    if (!FSynth && FPreloaded && FPreloadedFont == FApplied.SoundFont)
        FSynth = std::move(FPreloaded);
    FPreloaded.reset();
    const bool loaded = !FSynth;
    if (loaded)
        LoadSynth();
    if (loaded || first)
        FSynth->SetEffects(BaseGain * FApplied.GainPercent / 100.0, FApplied.Reverb, FApplied.Chorus);
    if (FOptions.Audio == SynthAudio::Driver && (!FDriver || DriverStalled() || StreamStarting())) {
        // A stream started just now (by Warm, or by another wait) may not play yet:
        // it is waited for as a new one.
        if (!FDriver || DriverStalled()) {
            StartDriver();
            FIdleSinceNs = AudioClock::NowNs();
        }
        if (!FIdleThread.joinable())
            FIdleThread = std::thread([this] { IdleLoop(); });
        // The wait needs no lock: the idle thread leaves a new stream IdleStopNs
        // from its start, longer than the wait, and the window thread's calls
        // meanwhile (SetSound, Closed) must not wait for it.
        const int64_t until = (FDriver ? FDriver->StartedNs : AudioClock::NowNs()) + StreamStartWaitNs;
        lock.unlock();
        while (!FClock->Moving() && AudioClock::NowNs() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

std::unique_ptr<IMidiOutput> SynthDevice::Open()
{
    if (FStarter.joinable()) {
        FStarter.join();   // PrepareOpen's thread: Open waits for it as for its own work
        FPrepare.store(PrepareIdle, std::memory_order_relaxed);
        if (!FPrepareError.empty())
            throw MidiDeviceError(std::exchange(FPrepareError, std::string()));
    }
    if (FLoader.joinable())
        FLoader.join();
    std::unique_lock<std::mutex> lock(FDriverLock);
    MakeReady(lock);
    FWarmUntilNs = 0;   // from the next close on, the ordinary idle time
    ++FOpenCount;
    return std::make_unique<Output>(*this);
}

// Stops the audio driver once no connection has been open for IdleStopNs; Open
// starts another.
void SynthDevice::IdleLoop()
{
    std::unique_lock<std::mutex> lock(FDriverLock);
    while (!FShuttingDown) {
        if (!FDriver || FOpenCount.load() > 0) {
            FIdleWake.wait(lock);
            continue;
        }
        const int64_t left = std::max(FIdleSinceNs + IdleStopNs, FWarmUntilNs) - AudioClock::NowNs();
        if (left > 0) {
            FIdleWake.wait_for(lock, std::chrono::nanoseconds(left));
            continue;
        }
        FDriver.reset();   // joins the audio thread, which never takes this lock
        FClock->Restart();
    }
}

void SynthDevice::RenderAsDriver(float* left, float* right, int frames) noexcept
{
    if (!FSynth) {   // never opened: silence
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    FClock->OnCallback(NowNs(), FSynth->RenderedFrames(), uint32_t(frames));
    FSynth->Render(left, right, std::size_t(frames));
    float* const channels[] = {left, right};
    ApplyPlayerVolume(channels, 2, frames);
}

void SynthDevice::ApplyPlayerVolume(float* const* channels, int count, int frames) noexcept
{
    // A change moves in a straight line over one buffer, so it does not click.
    const float target = PlayerVolumeGain(PlayerVolume());
    const float from = FOutputGain;
    if (from == 1.0f && target == 1.0f)
        return;
    const float step = frames > 0 ? (target - from) / float(frames) : 0.0f;
    for (int c = 0; c < count; ++c) {
        float gain = from;
        for (int i = 0; i < frames; ++i) {
            gain += step;
            channels[c][i] *= gain;
        }
    }
    FOutputGain = target;
}

uint64_t SynthDevice::FrameNow() noexcept
{
    if (FOptions.Audio == SynthAudio::Offline || !FClock->Running())
        return FSynth->RenderedFrames();
    // When the clock corrects itself backwards (the stream lost time), a later send
    // must still not come before an earlier one: a note-on would overtake its note-off.
    const uint64_t frame = FClock->FrameAt(NowNs());
    uint64_t last = FLastFrame.load(std::memory_order_relaxed);
    while (frame > last && !FLastFrame.compare_exchange_weak(last, frame, std::memory_order_relaxed)) {
    }
    return std::max(frame, last);
}

uint64_t SynthDevice::UntimedFrame(int channel) noexcept
{
    const uint64_t frame = std::max(FrameNow(), FLastTimedFrame.load(std::memory_order_relaxed));
    for (int ch = channel < 0 ? 0 : channel; ch < (channel < 0 ? 16 : channel + 1); ++ch) {
        FChannelMoment[ch].store(NoMoment, std::memory_order_relaxed);
        FChannelFrame[ch].store(frame, std::memory_order_relaxed);
    }
    return frame;
}

void SynthDevice::Send(uint32_t message) noexcept
{
    FSynth->SendAt(message, UntimedFrame(MessageStatus(message) & 0x0F));
}

void SynthDevice::SendTimed(uint32_t message, int64_t momentNs) noexcept
{
    uint64_t frame;
    if (FOptions.Audio == SynthAudio::Offline) {
        if (!FOfflineClock.load(std::memory_order_acquire)) {
            Send(message);
            return;
        }
        const double offset = double(momentNs - FOfflineOriginNs.load(std::memory_order_relaxed));
        frame = offset <= 0 ? 0 : uint64_t(std::llround(offset * FOptions.SampleRate / 1e9));
    } else {
        if (!FClock->Running()) {
            Send(message);
            return;
        }
        frame = FClock->FrameAtStreamNs(momentNs + ScheduleLatencyNs);
    }
    // A later moment on the same channel never comes before an earlier message
    // there (the clock may have corrected itself between the two, or an untimed
    // message went out meanwhile); an earlier moment (another track's event of the
    // same step) keeps its own frame.
    const int ch = MessageStatus(message) & 0x0F;
    if (momentNs >= FChannelMoment[ch].load(std::memory_order_relaxed)) {
        frame = std::max(frame, FChannelFrame[ch].load(std::memory_order_relaxed));
        FChannelMoment[ch].store(momentNs, std::memory_order_relaxed);
        FChannelFrame[ch].store(frame, std::memory_order_relaxed);
    }
    if (frame > FLastTimedFrame.load(std::memory_order_relaxed))
        FLastTimedFrame.store(frame, std::memory_order_relaxed);
    FSynth->SendAt(message, frame);
}

void SynthDevice::AllNotesOff() noexcept
{
    FSynth->AllNotesOffAt(UntimedFrame(-1));
}

void SynthDevice::Closed() noexcept
{
    // The last connection leaves the synthesizer as it found it; the SoundFont stays
    // for the next open, the audio stream for a while (IdleLoop).
    if (--FOpenCount == 0) {
        FSynth->ResetChannelsAt(UntimedFrame(-1));
        {
            std::lock_guard<std::mutex> lock(FDriverLock);
            FIdleSinceNs = AudioClock::NowNs();
        }
        FIdleWake.notify_all();
    }
}

void SynthDevice::LoadSynth()
{
    FSynth = std::make_unique<Synthesizer>(FontsFor(FApplied.SoundFont), FOptions.SampleRate, Loading());
    KeepSynthPresets(*FSynth, FKeptPresets);
}

void SynthDevice::KeepPresets(std::vector<SynthPreset> presets)
{
    std::lock_guard<std::mutex> lock(FDriverLock);
    FKeptPresets = std::move(presets);
    // One loading now finds the list when it is done.
    if (FSynth)
        KeepSynthPresets(*FSynth, FKeptPresets);
    if (FPreloaded)
        KeepSynthPresets(*FPreloaded, FKeptPresets);
}

bool SynthDevice::DriverStalled() const noexcept
{
    if (FDriver->Pulse && FDriver->Pulse->Failed())
        return true;
    const int64_t last = FClock->Running() ? FClock->LastCallbackNs() : FDriver->StartedNs;
    return AudioClock::NowNs() - last > StalledAfterNs;
}

void SynthDevice::StartDriver()
{
    InstallFluidLog();
    if (FDriver) {
        // The old stream is gone: what it had not played yet must not burst out of
        // the new one.
        FDriver.reset();
        FSynth->Clear();
        FClock->Restart();
    }

    std::vector<std::string> candidates;
    if (!FApplied.AudioDriver.empty()) {
        candidates.push_back(FApplied.AudioDriver);   // the user's choice, and only that
    } else if (Settings probe{new_fluid_settings()}) {
        // A PulseAudio server (PipeWire's too) first, through our own stream, which
        // knows what the card has played; then FluidSynth's drivers.
        candidates.emplace_back("pulseaudio");
        std::vector<std::string> available;
        fluid_settings_foreach_option(probe.get(), "audio.driver", &available, &CollectOption);
        char* preferred = nullptr;
        if (fluid_settings_dupstr(probe.get(), "audio.driver", &preferred) == FLUID_OK && preferred) {
            if (std::strcmp(preferred, "file") != 0)
                candidates.emplace_back(preferred);
            fluid_free(preferred);
        }
        for (const char* name : FallbackDrivers) {
            if (std::find(available.begin(), available.end(), name) != available.end() &&
                std::find(candidates.begin(), candidates.end(), name) == candidates.end())
                candidates.emplace_back(name);
        }
    }

    std::string failures;
    for (const std::string& name : candidates) {
        auto driver = std::make_unique<Driver>();
        driver->DriverSettings.reset(new_fluid_settings());
        if (!driver->DriverSettings)
            break;
        fluid_settings_setstr(driver->DriverSettings.get(), "audio.driver", name.c_str());
        fluid_settings_setnum(driver->DriverSettings.get(), "synth.sample-rate", FSynth->SampleRate());
        fluid_settings_setstr(driver->DriverSettings.get(), "audio.jack.id", StreamName().c_str());
        // JACK leaves new ports unconnected: without this, choosing it plays into nothing.
        fluid_settings_setint(driver->DriverSettings.get(), "audio.jack.autoconnect", 1);
        const AudioBuffering buffering = AudioBufferingFor(name);
        fluid_settings_setint(driver->DriverSettings.get(), "audio.period-size", buffering.PeriodFrames);
        fluid_settings_setint(driver->DriverSettings.get(), "audio.periods", buffering.Periods);
        const bool ours = name == "pulseaudio";
        if (name == "alsa")
            SilenceAlsaErrors();
        ClearFluidError();
        driver->Name = name;
        driver->StartedNs = AudioClock::NowNs();
        if (FOptions.DriverProbe) {
            if (FOptions.DriverProbe(ReadRequest(driver->DriverSettings.get()))) {
                FDriver = std::move(driver);
                return;
            }
            failures += (failures.empty() ? "" : "; ") + name;
            continue;
        }
        // FluidSynth's drivers say nothing of what was played: the audio system holds
        // about their buffer between our rendering and the sound. Our stream's clock
        // follows the sound itself, its latency covering the buffer.
        FClock->SetOutputFrames(ours ? 0 : uint32_t(buffering.PeriodFrames * buffering.Periods));
        if (ours) {
            try {
                driver->Pulse = std::make_unique<PulseStream>(
                    StreamName(), FSynth->SampleRate(),
                    PulseStream::Buffering{buffering.PeriodFrames, buffering.PeriodFrames * buffering.Periods},
                    &PulseRender, this);
                FDriver = std::move(driver);
                return;
            } catch (const MidiDeviceError& e) {
                failures += (failures.empty() ? "" : "; ") + name + " (" + e.what() + ")";
                continue;
            }
        }
        driver->Handle = new_fluid_audio_driver2(driver->DriverSettings.get(), &DriverCallback, this);
        if (driver->Handle) {
            FDriver = std::move(driver);
            return;
        }
        failures += (failures.empty() ? "" : "; ") + name + LastFluidError();
    }
    throw MidiDeviceError("no audio output (" + (failures.empty() ? std::string("no audio driver") : failures) + ")");
}

void SynthDevice::PulseRender(void* user, float* left, float* right, int frames, int64_t nowNs,
                              uint64_t queuedFrames)
{
    auto* self = static_cast<SynthDevice*>(user);
    const uint64_t rendered = self->FSynth->RenderedFrames();
    self->FClock->OnPlayed(nowNs, rendered - std::min(rendered, queuedFrames), rendered, uint32_t(frames));
    self->FSynth->Render(left, right, std::size_t(frames));
    float* const channels[] = {left, right};
    self->ApplyPlayerVolume(channels, 2, frames);
}

int SynthDevice::DriverCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[])
{
    auto* self = static_cast<SynthDevice*>(data);
    self->FClock->OnCallback(self->NowNs(), self->FSynth->RenderedFrames(), uint32_t(std::max(len, 0)));
    for (int i = 0; i < nfx; ++i)
        std::memset(fx[i], 0, sizeof(float) * std::size_t(len));
    self->FSynth->Process(len, nout, out);
    self->ApplyPlayerVolume(out, nout, len);
    return FLUID_OK;
}

} // namespace vendrel
