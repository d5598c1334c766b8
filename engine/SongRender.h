#pragma once
// Renders a song to a sound file through the same engine the player window plays it
// with: the song container, track outputs on device 0 (here the built-in synthesizer
// without an audio driver), the event iterator and the player's timer step with its
// step period and TempoPercent arithmetic. Only the clock differs: a simulated one
// that the render moves step by step, so the result is exactly what the player would
// have sent in real time, produced much faster and the same on every run.
//
//   SongRenderOptions options;
//   options.SongFile = "song.kar";
//   options.OutFile = "song.wav";
//   options.Transpose = -2;
//   RenderSong(options);   // throws ESongRender with a message for the user
//
// Timing: each timer step renders exactly the audio of its span of real time (frame
// positions come from the running total, so no fraction of a sample is lost), and
// every event it sends takes effect at the block FluidSynth's own player would play
// it in (options.Timing FluidSynth, the default), or at the exact frame of its ideal
// moment in the song (Exact: the synthesizer's 64-frame block, 1.45 ms, is the only
// quantisation left; there is no latency). Real time 0, where playing starts, is
// the file's first frame. The render ends where the player stops at the song's end, followed by a
// release tail of TailMs that goes on, up to MaxExtraTailMs more, while it still sounds.
//
// Threads: the calling thread only. It installs the synthesizer as the device list
// for its duration (ScopedMidiDevices), so nothing else may use MIDI devices meanwhile.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/Exceptions.h"
#include "platform/SoundFile.h"

namespace vendrel {

// Why a render could not be made, as one line for the user (no program name):
// "song.mid: Invalid MIDI file ID", "cannot write out.wav: Permission denied".
class ESongRender : public Exception {
public:
    using Exception::Exception;
};

inline constexpr uint32_t DefaultMaxRenderMinutes = 360;

struct SongRenderOptions {
    std::string SongFile;
    // The sound file to write (platform/SoundFile.h: a file, a FIFO, a character
    // device or "-" for standard output) and its format.
    std::string OutFile;
    SoundFormat Format = SoundFormat::Wav;
    // A SoundFont file; empty: the synthesizer's default General MIDI SoundFont.
    std::string SoundFont;
    // Song speed in percent, as the player's TempoPercent (exact: the song lasts
    // 100 / TempoPercent of its length). Must move the song (1 or more).
    int32_t TempoPercent = 100;
    // Semitones added to every note outside channel 10.
    int8_t Transpose = 0;
    // By MIDI channel 0..15 (the user's channel 1 is index 0).
    std::array<bool, 16> Muted{};
    // Where events sound: as FluidSynth's own player and file renderer place them
    // (engine/FluidPlayerGrid.h), so the file matches the fluidsynth program's render
    // of the same song; or Exact, at the sample of each event's moment in the song
    // (to the synthesizer's block), as the player window plays it.
    enum class TTiming { FluidSynth, Exact };
    TTiming Timing = TTiming::FluidSynth;
    // The longest render, minutes of sound, whatever the format (a broken delta
    // time can make a song last days). A format's own limit (WAV: about 6.7 hours)
    // still holds above it.
    uint32_t MaxLengthMinutes = DefaultMaxRenderMinutes;
    // Hears the wait for a FIFO's reader (platform/SoundFile.h); may throw to give up.
    SoundFileWait WaitForReader;
};

struct SongRenderResult {
    uint64_t Frames = 0;        // stereo frames in the file
    uint64_t StopFrame = 0;     // frame where the player stopped (the tail follows)
    int32_t SongMs = 0;         // the song's time where it stopped, ms
    std::string SoundFont;      // the SoundFont that was used
};

inline constexpr uint32_t RenderSampleRate = 44100;
inline constexpr uint32_t TailMs = 2000;
inline constexpr uint32_t MaxExtraTailMs = 8000;

// Called now and then while the song plays (every second of rendered audio) with
// the song time reached and the song's end, both in ms of song time. It may throw
// to abandon the render (the exception passes through; no file is left).
using RenderProgress = std::function<void(int32_t SongMs, int32_t SongEndMs)>;

// Renders options.SongFile into options.OutFile (44.1 kHz stereo, 16 bits where the
// format has samples of a size) in options.Format. A regular file is written beside
// OutFile and renamed over it at the end, so on any failure no partial output is
// left; a stream is written in place. An output that cannot be written is refused
// before the rendering starts. Raises ESongRender: the song's own load error, a SoundFont
// that is missing or does not load, an output that cannot be written, a speed that
// does not move the song, a song too long for the format.
SongRenderResult RenderSong(const SongRenderOptions& Options, const RenderProgress& Progress = {});

} // namespace vendrel
