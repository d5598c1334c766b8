#pragma once
// The `vendrel --render` command: checks the values its options were given, renders
// the song with RenderSong and reports on the error stream. The program's command
// line is read in app/ (QCommandLineParser); this gets the values as written.
//
//   vendrel --render FILE --out OUT.wav [--format F] [--tempo-percent P] [--transpose N]
//           [--mute 1,2,10] [--soundfont SF2] [--timing fluidsynth|exact]
//           [--max-length MINUTES]
//
//   RenderArguments a;  a.Song = "ode.kar";  a.Out = "ode.flac";  a.TempoPercent = "80";
//   const int exitCode = RunRenderCommand(a, stderr);
//
// The output's extension chooses the format (.wav, .flac, .ogg, .mp3 where this
// system's libsndfile writes it); --format names it instead. "-" is standard output;
// "-", a FIFO or a character device without an extension gets WAV.
//
// Channels for --mute are the user's 1..16 (10 is the drum channel). A song that
// would play longer than --max-length minutes (default DefaultMaxRenderMinutes, 6
// hours) is refused at once in every format. A FIFO without a reader is waited for,
// with "vendrel: waiting for a reader on OUT" after a second.
//
// Exit codes: 0 written; 1 the render failed (song, SoundFont, output), with one
// line "vendrel: <reason>"; 2 bad arguments, with one line saying which and how;
// 130 interrupted (SIGINT, SIGTERM or SIGHUP; no partial file is left, a stream
// just ends). While rendering, a
// progress line updates in place when the error stream is a terminal; otherwise
// nothing but errors is written.
//
// Runs on the calling thread; the signal handlers it sets stay only while it renders.

#include <cstdio>
#include <optional>
#include <string>

#include "common/Exceptions.h"
#include "engine/SongRender.h"

namespace vendrel {

// Bad arguments, with the line to show (without the program name).
class ERenderUsage : public Exception {
public:
    using Exception::Exception;
};

inline constexpr int32_t MinTempoPercent = 1;     // a hundredth of the song's speed
inline constexpr int32_t MaxTempoPercent = 1000;
inline constexpr int MaxTranspose = 127;          // semitones either way
inline constexpr long long MaxRenderMinutes = 1000000;   // --max-length: about two years

// What the command line gave --render and its options, as written; an option that
// was not given is empty (Song and Out: "" counts as not given).
struct RenderArguments {
    std::string Song = {};   // --render FILE
    std::string Out = {};    // --out
    std::optional<std::string> Format = {};
    std::optional<std::string> TempoPercent = {};
    std::optional<std::string> Transpose = {};
    std::optional<std::string> Mute = {};
    std::optional<std::string> SoundFont = {};
    std::optional<std::string> Timing = {};   // "fluidsynth" or "exact"
    std::optional<std::string> MaxLength = {};   // whole minutes
};

// The render's options from Args. Raises ERenderUsage.
SongRenderOptions RenderOptionsOf(const RenderArguments& Args);

// Checks Args, renders, and writes errors (and progress) to Errors. Returns the exit code.
int RunRenderCommand(const RenderArguments& Args, std::FILE* Errors);

} // namespace vendrel
