#include "engine/SongRender.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "engine/FluidPlayerGrid.h"
#include "engine/cmpMidiIterator.h"
#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "platform/SimulatedTimer.h"
#include "platform/SynthDevice.h"
#include "platform/SoundFile.h"
#include "song/cmpMidiData.h"

namespace vendrel {

namespace {

constexpr uint32_t PieceMs = 100;   // the tail is rendered and judged in pieces of this length
constexpr uint32_t PieceFrames = RenderSampleRate * PieceMs / 1000;
constexpr uint32_t ProgressEveryMs = 1000;

// The frame that plays at ms of real time from the start.
constexpr uint64_t FrameAt(uint64_t ms)
{
    return ms * RenderSampleRate / 1000;
}

// The frame that plays at ns of real time from the start (the one holding it).
constexpr uint64_t FrameAtNs(int64_t ns)
{
    return ns <= 0 ? 0 : uint64_t(ns) / 1000 * RenderSampleRate / 1000000;
}

// The earliest moment (ns of real time) an event not sent yet can belong at, after
// the last step: that of the position's tick, the first one still waiting.
int64_t NextEventMomentNs(TMidiPlayer& player)
{
    const int64_t nowNs = player.ClockNs();
    const TPlayerSnapshot s = player.Snapshot();
    if (s.RatePercent <= 0 || s.StepNs > nowNs)
        return nowNs;
    if (const TFluidPlayerGrid* grid = player.Iterator().MomentGrid())
        return std::min(nowNs, grid->MomentNsOfTick(s.Position));   // later ticks never come before it
    const int64_t ahead = s.SongNs - player.Iterator().SongNsAt(s.Position);   // song ns since that tick
    return ahead <= 0 ? s.StepNs : s.StepNs - ahead * 100 / s.RatePercent;
}

// Whether every sample would be written as 0.
bool Silent(const std::vector<float>& samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::fabs(samples[i]) * 32767.0f >= 0.5f)
            return false;
    }
    return true;
}

std::unique_ptr<TMidiData> LoadSong(const std::string& file)
{
    auto song = std::make_unique<TMidiData>();
    try {
        // The container takes an empty name for "a new song"; here it names no file.
        if (file.empty())
            throw EFOpenError::ForFile(file);
        song->FileName = file;
        song->SetActive(true);
    } catch (const std::exception& e) {
        throw ESongRender("cannot load " + file + ": " + e.what());
    }
    return song;
}

// The song time just past its last event of any track, where the player's timer step
// finds the song at its end (ms).
int32_t SongStopMs(TMidiData& song)
{
    int32_t lastTick = 0;
    for (int32_t i = 0; i < song.TrackCount(); ++i) {
        const TMidiTrackStream* track = song.GetTrack(i);
        if (track->EventCount > 0) {
            const int32_t tick = track->GetEvent(track->EventCount - 1)->Time;   // a packed field: copy it
            lastTick = std::max(lastTick, tick);
        }
    }
    TMidiPosition position;
    position.SetMidiData(&song);
    position.SetPosition(lastTick);
    return position.Time();
}

// The synthesizer with its SoundFont loaded, and a connection that keeps it open.
struct LoadedSynth {
    std::shared_ptr<SynthDevice> Device;
    std::unique_ptr<IMidiOutput> Hold;
};

LoadedSynth LoadSynth(const std::string& soundFont)
{
    std::vector<std::string> fonts;
    if (!soundFont.empty()) {
        const int file = open(soundFont.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            throw ESongRender("cannot open SoundFont " + soundFont + ": " + std::generic_category().message(errno));
        close(file);
        fonts.push_back(soundFont);
    }
    LoadedSynth synth;
    synth.Device = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::Offline, fonts, RenderSampleRate));
    try {
        // Loaded here rather than by the first port, so a failure says why.
        synth.Hold = synth.Device->Open();
    } catch (const MidiDeviceError& e) {
        throw ESongRender(e.what());
    }
    return synth;
}

void RefuseToReplaceSong(const std::string& song, const std::string& out)
{
    std::error_code error;
    if (std::filesystem::equivalent(song, out, error))
        throw ESongRender("cannot write " + out + ": it is the song itself");
}

// Renders the synthesizer's next frames into the file.
class Renderer {
public:
    Renderer(Synthesizer& synth, SoundFileWriter& out)
        : FSynth(synth), FOut(out), FLeft(PieceFrames), FRight(PieceFrames)
    {
    }

    // Renders up to frame (from the first); nothing when it has been rendered.
    void RenderTo(uint64_t frame)
    {
        while (FRendered < frame)
            RenderPiece(std::size_t(std::min<uint64_t>(frame - FRendered, PieceFrames)));
    }
    // Renders count frames (at most PieceFrames); true when all of them are silent.
    bool RenderPiece(std::size_t count)
    {
        FSynth.Render(FLeft.data(), FRight.data(), count);
        FOut.Write(FLeft.data(), FRight.data(), count);
        FRendered += count;
        return Silent(FLeft, count) && Silent(FRight, count);
    }
    uint64_t Rendered() const { return FRendered; }

private:
    Synthesizer& FSynth;
    SoundFileWriter& FOut;
    std::vector<float> FLeft;
    std::vector<float> FRight;
    uint64_t FRendered = 0;
};

} // namespace

SongRenderResult RenderSong(const SongRenderOptions& options, const RenderProgress& progress)
{
    std::unique_ptr<TMidiData> song = LoadSong(options.SongFile);
    LoadedSynth synth = LoadSynth(options.SoundFont);
    ScopedMidiDevices devices({synth.Device});

    TTrackOutputs outputs;
    outputs.DefaultOutputPort = 0;
    outputs.SetMidiData(song.get());
    // Made before the player, so it outlives the player's last step.
    std::unique_ptr<TFluidPlayerGrid> grid;
    if (options.Timing == SongRenderOptions::TTiming::FluidSynth && options.TempoPercent > 0)
        grid = std::make_unique<TFluidPlayerGrid>(*song, double(RenderSampleRate), options.TempoPercent);
    SimulatedTimer timer;
    TMidiPlayer player(&timer);
    player.SetTrackOutputs(&outputs);
    player.SetTempoPercent(options.TempoPercent);
    player.Iterator().SetChannelMuted(options.Muted);
    player.Iterator().SetTranspose(options.Transpose);
    player.Iterator().SetTransposeOn(options.Transpose != 0);
    if (grid)
        player.Iterator().SetMomentGrid(grid.get());

    if (options.TempoPercent <= 0 || player.TimerResolution() <= 0)
        throw ESongRender("a tempo of " + std::to_string(options.TempoPercent) + " percent never moves the song");
    // Refused before any work when it would pass the longest render asked for, or
    // what the format can hold (WAV: about 6.7 hours), the same for every format.
    // The song plays exactly stopMs x 100 / TempoPercent ms, ended by the next step.
    const int32_t stopMs = SongStopMs(*song);
    const uint64_t expectedMs = uint64_t(std::max(stopMs, 0)) * 100 / uint64_t(options.TempoPercent) +
                                2 * uint64_t(player.TimerResolution());
    const uint64_t lastMs = expectedMs + TailMs + MaxExtraTailMs;
    const std::string lasts = "cannot render " + options.SongFile + ": it would last " +
                              std::to_string(expectedMs / 60000) + " minutes, ";
    if (FrameAt(lastMs) > MaxSoundFileFrames(options.Format))
        throw ESongRender(lasts + "longer than a " + SoundFormatName(options.Format) + " file can hold");
    if (lastMs > uint64_t(options.MaxLengthMinutes) * 60000)
        throw ESongRender(lasts + "longer than the longest render of " + std::to_string(options.MaxLengthMinutes) +
                          " minutes (--max-length MINUTES allows more)");

    RefuseToReplaceSong(options.SongFile, options.OutFile);
    SoundFileWriter out(options.OutFile, RenderSampleRate, options.Format, options.WaitForReader);
    Renderer renderer(*synth.Device->Synth(), out);

    // As the player window starts playing: ports opened, then Play.
    outputs.SetActive(true);
    player.SetPlay(true);
    if (!player.Play())
        throw ESongRender("cannot render " + options.SongFile + ": the player did not start");

    // Real time 0 (the simulated clock's 0) is the file's first frame. A step sends
    // the events before the song's position, each timed to its exact frame; an event
    // at or after the position waits for a later step, though its moment may lie
    // before this step's (up to a tick). So the audio is rendered after each step up
    // to the moment of the position's tick only: no frame an event still to come
    // belongs at is rendered before the event arrives.
    synth.Device->SetOfflineClock(0);
    uint64_t realMs = 0;
    uint64_t nextProgressMs = 0;
    while (timer.Running()) {
        const uint32_t step = timer.Period();
        realMs += step;
        timer.Advance(step);
        timer.Fire();
        renderer.RenderTo(FrameAtNs(NextEventMomentNs(player)));
        if (progress && realMs >= nextProgressMs) {
            progress(player.Time(), stopMs);
            nextProgressMs = realMs + ProgressEveryMs;
        }
    }
    renderer.RenderTo(FrameAt(realMs));
    SongRenderResult result;
    result.StopFrame = renderer.Rendered();
    result.SongMs = player.Time();
    result.SoundFont = synth.Device->Synth()->SoundFont();
    if (progress)
        progress(result.SongMs, stopMs);

    // The notes the stop released die away; a sound still ringing gets more time.
    bool silent = false;
    for (uint32_t ms = 0; ms < TailMs; ms += PieceMs)
        silent = renderer.RenderPiece(PieceFrames);
    for (uint32_t ms = 0; !silent && ms < MaxExtraTailMs; ms += PieceMs)
        silent = renderer.RenderPiece(PieceFrames);

    out.Commit();
    result.Frames = out.Frames();
    return result;
}

} // namespace vendrel
