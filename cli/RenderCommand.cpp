/*
 * Turns the option texts of a render into checked SongRenderOptions, runs RenderSong with them and
 * maps the outcome to an exit code and a line on the error stream. Bad values surface as
 * ERenderUsage before any signal handler is set. While RenderSong works, its two callbacks are
 * where a stop takes effect: the handlers set a flag, and the callbacks throw EAbort when they see
 * it. The flag and the render thread's id are process-wide, so one render at a time can use them.
 */
#include "cli/RenderCommand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <exception>
#include <pthread.h>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace vendrel {

namespace {

constexpr const char* Program = "vendrel";
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
constexpr int ReaderWaitNoticeMs = 1000;

// A whole decimal number, optionally signed, nothing else around it.
bool ParseWhole(const std::string& text, long long& value)
{
    // from_chars takes a minus but no plus, so a leading plus is stepped over here: "+5" gives 5.
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == ' ')
        return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // Both tests matter: "80x" parses as 80 but stops before the end, and a number too large for
    // long long sets error.
    return error == std::errc() && end == last;
}

// Both bounds are allowed values. Callers cast the result to narrower types and rely on low and
// high to make it fit.
long long RangedNumber(const std::string& option, const std::string& text, long long low, long long high,
                       const char* what)
{
    long long value = 0;
    if (!ParseWhole(text, value) || value < low || value > high)
        throw ERenderUsage(option + " takes " + what + " from " + std::to_string(low) + " to " + std::to_string(high) +
                           ", not \"" + text + "\"");
    return value;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    // The search resumes after the inserted text. With ", " replaced by ", ." the new text
    // contains the old, so searching from the same place again would never end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string Trimmed(const std::string& text)
{
    // Text of nothing but blanks gives an empty string, which ParseWhole refuses; so "1,,2" and
    // "1," are errors in ParseMutes.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "1,2,10": the user's channels 1..16, as MIDI channels 0..15.
std::array<bool, 16> ParseMutes(const std::string& text)
{
    std::array<bool, 16> muted{};
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // npos makes substr take the rest of the text, which is how the last item is read.
        const std::size_t length = comma == std::string::npos ? std::string::npos : comma - start;
        const std::string item = Trimmed(text.substr(start, length));
        long long channel = 0;
        if (!ParseWhole(item, channel) || channel < 1 || channel > 16)
            throw ERenderUsage("--mute takes channel numbers from 1 to 16 separated by commas (as in 1,2,10), not \"" +
                               text + "\"");
        // The user's channel 10 sets index 9. A channel named twice is simply set again.
        muted[std::size_t(channel - 1)] = true;
        if (comma == std::string::npos)
            return muted;
        start = comma + 1;
    }
}

std::string MinutesSeconds(int32_t ms)
{
    // Negative times count as 0 and part seconds are dropped: 125900 ms gives "2:05". There is no
    // hours field, so 3900000 ms gives "65:00".
    const int32_t seconds = std::max(ms, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// The line that shows how far the render is, rewritten in place on a terminal.
class ProgressLine {
public:
    // Shows the song by its file name: a line longer than the terminal would wrap and
    // no longer update in place.
    ProgressLine(std::FILE* stream, const std::string& song)
        : FStream(stream), FShown(isatty(fileno(stream)) == 1), FSong(song.substr(song.rfind('/') + 1).substr(0, 40))
    {
    }
    ~ProgressLine() { Clear(); }

    void Show(int32_t songMs, int32_t endMs)
    {
        if (!FShown)
            return;
        const auto now = std::chrono::steady_clock::now();
        // The first call and one at or past the end are drawn whatever the interval, so the line
        // can reach 100% even right after another update.
        if (FWritten && now - FLast < ProgressInterval && songMs < endMs)
            return;
        FLast = now;
        // 64 bits are needed for the product: songMs * 100 passes the int32_t range at about 21.5
        // million ms, just under six hours. A song of length 0 shows 100%.
        const int percent = endMs > 0 ? int(std::min<int64_t>(100, int64_t(std::max(songMs, 0)) * 100 / endMs)) : 100;
        // The carriage return goes back to the line's start, and the escape sequence erases what a
        // longer earlier text left behind.
        std::fprintf(FStream, "\r%s: rendering %s %3d%% %s / %s\033[K", Program, FSong.c_str(), percent,
                     MinutesSeconds(songMs).c_str(), MinutesSeconds(endMs).c_str());
        std::fflush(FStream);
        FWritten = true;
    }
    void Clear()
    {
        // Without a progress line on screen nothing is written, so an error stream that is no
        // terminal gets no escape sequences.
        if (!FWritten)
            return;
        std::fputs("\r\033[K", FStream);
        std::fflush(FStream);
        FWritten = false;
    }

private:
    std::FILE* FStream;
    const bool FShown;
    const std::string FSong;
    bool FWritten = false;
    std::chrono::steady_clock::time_point FLast;
};

// Set by SIGINT, SIGTERM and SIGHUP while a render runs; the render then stops and cleans up.
volatile std::sig_atomic_t GInterrupted = 0;
// The thread that renders and writes. A write blocked on a stream's stalled reader
// ends only when a signal breaks it off on that thread, and the stop signal may have
// come just before the write began or landed on another thread (the synthesizer's):
// so, once stopped, an alarm breaks off that thread's system call every second
// until the render has ended.
pthread_t GRenderThread;

// May run on whichever thread the alarm reaches; it then passes the signal on, and the copy
// delivered to the render thread is what breaks off its system call.
void OnAlarm(int signal)
{
    if (!GInterrupted)
        return;
    if (!pthread_equal(pthread_self(), GRenderThread))
        pthread_kill(GRenderThread, signal);
    // An alarm fires once, so each one sets the next.
    alarm(1);
}

void OnInterrupt(int signal)
{
    GInterrupted = 1;
    if (!pthread_equal(pthread_self(), GRenderThread))
        pthread_kill(GRenderThread, signal);
    alarm(1);
}

class ScopedInterruptHandler {
public:
    ScopedInterruptHandler()
    {
        // The flag and the thread are set before the handlers are installed: a handler may run at
        // once and reads the thread, and clearing the flag later could lose a stop.
        GInterrupted = 0;
        GRenderThread = pthread_self();
        // The zeroed flags leave out SA_RESTART, so a blocked write returns with EINTR after a
        // signal instead of being resumed by the system.
        struct sigaction action{};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &FOldInt);
        sigaction(SIGTERM, &action, &FOldTerm);
        sigaction(SIGHUP, &action, &FOldHup);
        action.sa_handler = &OnAlarm;
        sigaction(SIGALRM, &action, &FOldAlarm);
    }
    ~ScopedInterruptHandler()
    {
        // The order matters: the stop signals get their old handlers first, so that they no longer
        // set alarms; then the pending alarm is cancelled, and SIGALRM is given back last, since
        // its default action would end the process.
        sigaction(SIGINT, &FOldInt, nullptr);
        sigaction(SIGTERM, &FOldTerm, nullptr);
        sigaction(SIGHUP, &FOldHup, nullptr);
        alarm(0);
        sigaction(SIGALRM, &FOldAlarm, nullptr);
    }
    // A copy would put the old handlers back a second time.
    ScopedInterruptHandler(const ScopedInterruptHandler&) = delete;
    ScopedInterruptHandler& operator=(const ScopedInterruptHandler&) = delete;

private:
    struct sigaction FOldInt{};
    struct sigaction FOldTerm{};
    struct sigaction FOldHup{};
    struct sigaction FOldAlarm{};
};

std::string FormatList()
{
    std::string List;
    for (const std::string& Name : WritableSoundFormats())
        List += (List.empty() ? "" : ", ") + Name;
    return List;
}

// The format --format names, else the one the output's extension names; a stream
// without an extension is WAV.
SoundFormat RenderFormat(const std::string& out, const std::string* named)
{
    std::optional<SoundFormat> format;
    if (named) {
        format = SoundFormatNamed(*named);
        if (!format)
            throw ERenderUsage("--format takes one of " + FormatList() + ", not \"" + *named + "\"");
    } else {
        format = SoundFormatOfPath(out);
        const std::size_t slash = out.rfind('/');
        // The dot is looked for after the last slash, so "/tmp/a.b/pipe" has no extension. An
        // ordinary file without one is still refused below, because the WAV default needs a
        // stream.
        const bool noExtension = out.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
        if (!format && noExtension && SoundFileIsStream(out))
            format = SoundFormat::Wav;
        if (!format)
            throw ERenderUsage("cannot tell the format of " + out + " from its extension; name a file ending in ." +
                               Replaced(FormatList(), ", ", ", .") + ", or give --format");
    }
    // Applies to a format from either source: a known name or extension may still be one this
    // system cannot write.
    if (!SoundFormatWritable(*format))
        throw ERenderUsage(std::string("this system cannot write ") + SoundFormatName(*format) +
                           " files; it writes " + FormatList());
    return *format;
}

} // namespace

// Stops at the first bad value, in the order checked here. Options that were not given keep the
// defaults of SongRenderOptions.
SongRenderOptions RenderOptionsOf(const RenderArguments& args)
{
    SongRenderOptions options;
    if (args.Song.empty())
        throw ERenderUsage("--render needs a song FILE; see --help");
    options.SongFile = args.Song;
    if (args.Out.empty())
        throw ERenderUsage("--render needs --out OUT.wav, the file to write");
    options.OutFile = args.Out;
    options.Format = RenderFormat(options.OutFile, args.Format ? &*args.Format : nullptr);
    if (args.TempoPercent)
        options.TempoPercent = int32_t(RangedNumber("--tempo-percent", *args.TempoPercent, MinTempoPercent,
                                                    MaxTempoPercent, "a whole percentage"));
    if (args.Transpose)
        options.Transpose = int8_t(RangedNumber("--transpose", *args.Transpose, -MaxTranspose, MaxTranspose,
                                                "a whole number of semitones"));
    if (args.Mute)
        options.Muted = ParseMutes(*args.Mute);
    if (args.SoundFont) {
        // An empty name given on purpose is refused here, because RunRenderCommand takes an empty
        // SoundFont to mean that none was given.
        if (args.SoundFont->empty())
            throw ERenderUsage("--soundfont needs a SoundFont file");
        options.SoundFont = *args.SoundFont;
    }
    if (args.Timing) {
        if (*args.Timing == "fluidsynth")
            options.Timing = SongRenderOptions::TTiming::FluidSynth;
        else if (*args.Timing == "exact")
            options.Timing = SongRenderOptions::TTiming::Exact;
        else
            throw ERenderUsage("--timing takes fluidsynth or exact, not \"" + *args.Timing + "\"");
    }
    if (args.MaxLength)
        options.MaxLengthMinutes = uint32_t(RangedNumber("--max-length", *args.MaxLength, 1, MaxRenderMinutes,
                                                         "a whole number of minutes"));
    return options;
}

int RunRenderCommand(const RenderArguments& args, std::FILE* errors)
{
    SongRenderOptions options;
    try {
        options = RenderOptionsOf(args);
    } catch (const ERenderUsage& e) {
        std::fprintf(errors, "%s: %s\n", Program, e.what());
        return 2;
    }

    // The system's reason, in English, before any work.
    for (const auto& [file, what] : {std::pair{options.SongFile, ""}, std::pair{options.SoundFont, "SoundFont "}}) {
        // The empty label marks the song, which is checked whatever its name; an empty SoundFont
        // name is skipped.
        if (file.empty() && *what)
            continue;
        if (const int error = OpenForReadingError(file)) {
            std::fprintf(errors, "%s: cannot open %s\"%s\": %s\n", Program, what, file.c_str(),
                         SystemErrorText(error).c_str());
            return 1;
        }
    }

    // Declared before the progress line, so it is destroyed after it and the handlers stay in
    // place while the line is cleared.
    ScopedInterruptHandler interrupts;
    ProgressLine line(errors, options.SongFile);
    const bool stream = SoundFileIsStream(options.OutFile);
    // A FIFO's writer waits for its reader: said after a second, as cat-like tools do.
    bool toldWaiting = false;
    // Called with the time waited so far. Throwing ends the wait, and toldWaiting keeps the notice
    // to one line however often this runs.
    options.WaitForReader = [&](int waitedMs) {
        if (GInterrupted)
            throw EAbort();
        if (waitedMs >= ReaderWaitNoticeMs && !toldWaiting) {
            std::fprintf(errors, "%s: waiting for a reader on %s\n", Program, options.OutFile.c_str());
            std::fflush(errors);
            toldWaiting = true;
        }
    };
    try {
        RenderSong(options, [&line](int32_t songMs, int32_t endMs) {
            // Tested before drawing, so a stopped render does not put up another progress line.
            if (GInterrupted)
                throw EAbort();
            line.Show(songMs, endMs);
        });
    } catch (const std::exception& e) {
        // The progress line goes first, so the message starts on an empty line.
        line.Clear();
        // A signal also breaks off a wait (a FIFO's reader) with its own error.
        if (GInterrupted || dynamic_cast<const EAbort*>(&e)) {
            std::fprintf(errors, "%s: interrupted; %s\n", Program, stream ? "the stream ends here" : "nothing written");
            // 130 is the shell's 128 plus 2 for SIGINT, used here for all three stop signals.
            return 130;
        }
        std::fprintf(errors, "%s: %s\n", Program, e.what());
        return 1;
    }
    line.Clear();
    // The flag is not looked at here: a stop signal that came too late to break off RenderSong
    // leaves a finished render reported as done.
    return 0;
}

} // namespace vendrel
