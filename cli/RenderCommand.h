#pragma once
// The command line of `vendrel --render`: reads its options, renders the song with
// RenderSong and reports on the error stream.
//
//   vendrel --render FILE --out OUT.wav [--format F] [--tempo-percent P] [--transpose N]
//           [--mute 1,2,10] [--soundfont SF2] [--timing fluidsynth|exact]
//           [--max-length MINUTES]
//
// The output's extension chooses the format (.wav, .flac, .ogg, .mp3 where this
// system's libsndfile writes it); --format names it instead. "-" is standard output;
// "-", a FIFO or a character device without an extension gets WAV.
//
// Options come in any order, as "--name value" or "--name=value", each at most once.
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

#include <cstdio>
#include <string>
#include <vector>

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

// The options of Args (the program's arguments after its name, "--render" among
// them). Raises ERenderUsage.
SongRenderOptions ParseRenderArguments(const std::vector<std::string>& Args);

// Parses Args, renders, and writes errors (and progress) to Errors. Returns the exit code.
int RunRenderCommand(const std::vector<std::string>& Args, std::FILE* Errors);

} // namespace vendrel
