// `vendrel --render` against FluidSynth's own file renderer: the same song, the same
// SoundFont, 44.1 kHz. Prints the time each takes (best of three runs, whole program
// started from scratch, as a user would run it; ours also in-process, without the
// program's start-up), their ratio, and the onset of the first ten notes in both
// renderings.
//
//   render_bench [SONG [SOUNDFONT]]
//
// Defaults: openmsx__city_blues_redfarn.mid of the corpus (500 ms per quarter note
// from tick 0, so both players time it alike) and TimGM6mb.sf2. Onsets: the moments where
// notes begin (chords and near-simultaneous notes counted once) are taken from the
// song; in each rendering the onset near such a moment is where the energy of the
// attack (the squared first difference of the mono mix over 1 ms) rises most. The
// detector has a bias of its own, the same in both renderings, so compare the two
// columns; the shift lines give the lag (ours minus FluidSynth's) at which the two
// renderings around the moment match best, which does not depend on the detector.
//
// Expect differences for songs without a tempo event at tick 0 (we play them at 100
// beats per minute, FluidSynth at 120) and for tempos that are not whole
// milliseconds per quarter note (we hold whole milliseconds). Our player sends an
// event at its first step whose position in whole ticks lies beyond the event's, so
// with coarse ticks (96 per quarter note: 5 ms) a note may come one tick and one
// step after its moment.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/RenderedWav.h"
#include "engine/SongRender.h"
#include "engine/cmpMidiIterator.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using enginetest::RenderedWav;

constexpr int Runs = 3;
constexpr int Notes = 10;
constexpr double SameMomentMs = 30.0;   // notes closer than this count as one onset
constexpr long Hop = 11;                // 0.25 ms
constexpr long Window = 44;             // 1 ms

void Print(const std::string& name, double value, const char* unit)
{
    std::printf("render_%s %.3f %s\n", name.c_str(), value, unit);
}

// Runs argv with its output thrown away; the wall time in ms, or -1 when it fails.
double TimeProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1.0;
}

template <class Run>
double Best(Run run)
{
    double best = -1.0;
    for (int i = 0; i < Runs; ++i) {
        const double ms = run();
        if (ms < 0)
            return -1.0;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// The ms where the first notes begin, from the song's tempo map as the engine reads it.
std::vector<double> NoteMoments(const std::string& file)
{
    TMidiData song;
    song.FileName = file;
    song.SetActive(true);
    std::vector<int32_t> ticks;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; i < track->EventCount; ++i) {
            const TTrackEvent* e = track->GetEvent(i);
            if ((e->Data.Status & 0xF0) == 0x90 && e->Data.Data2 > 0)
                ticks.push_back(e->Time);
        }
    }
    std::sort(ticks.begin(), ticks.end());
    std::vector<double> moments;
    TMidiPosition position;
    position.SetMidiData(&song);
    for (int32_t tick : ticks) {
        position.SetPosition(tick);
        const double ms = position.Time();
        if (moments.empty() || ms - moments.back() >= SameMomentMs)
            moments.push_back(ms);
        if (int(moments.size()) == Notes)
            break;
    }
    return moments;
}

// The first difference of the mono mix: attacks stand out, low hum does not.
std::vector<float> Attacks(const RenderedWav& wav)
{
    std::vector<float> d(wav.Frames(), 0.0f);
    for (std::size_t i = 1; i < d.size(); ++i)
        d[i] = (wav.Left[i] + wav.Right[i]) - (wav.Left[i - 1] + wav.Right[i - 1]);
    return d;
}

double EnergyAt(const std::vector<float>& d, long start)
{
    double e = 0;
    for (long i = std::max(start, 0L); i < start + Window && i < long(d.size()); ++i)
        e += double(d[std::size_t(i)]) * d[std::size_t(i)];
    return e;
}

// The onset near momentMs (ms): the first moment from 5 ms before it to 20 ms after
// where the attack energy passes twice what it was just before the moment plus a
// tenth of its peak in that span, so a soft attack under a loud chord still counts.
double OnsetNear(const std::vector<float>& d, double rate, double momentMs)
{
    const auto at = [&](double ms) { return long(ms * rate / 1000.0); };
    double before = 0, peak = 0;
    for (long k = at(momentMs - 15.0); k <= at(momentMs - 6.0); k += Hop)
        before = std::max(before, EnergyAt(d, k));
    for (long k = at(momentMs - 5.0); k <= at(momentMs + 20.0); k += Hop)
        peak = std::max(peak, EnergyAt(d, k));
    const double threshold = 2 * before + peak / 10;
    long k = at(momentMs - 5.0);
    while (k < at(momentMs + 20.0) && EnergyAt(d, k) < threshold)
        k += Hop;
    return (k + Window) * 1000.0 / rate;   // the window ends where the attack has begun
}

// The lag (ms, ours minus theirs) within 10 ms at which the two renderings around
// momentMs agree best.
double ShiftNear(const std::vector<float>& ours, const std::vector<float>& theirs, double rate, double momentMs)
{
    const long start = long((momentMs - 5.0) * rate / 1000.0);
    const long length = long(0.045 * rate);
    const long maxLag = long(0.010 * rate);
    double best = -2.0;
    long bestLag = 0;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (long i = start; i < start + length; ++i) {
            const long j = i - lag;
            if (i < 0 || j < 0 || i >= long(ours.size()) || j >= long(theirs.size()))
                continue;
            xy += double(ours[std::size_t(i)]) * theirs[std::size_t(j)];
            xx += double(ours[std::size_t(i)]) * ours[std::size_t(i)];
            yy += double(theirs[std::size_t(j)]) * theirs[std::size_t(j)];
        }
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1.0;
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return bestLag * 1000.0 / rate;
}

// The vendrel program beside this benchmark's folder (build/bench/../app/vendrel).
std::string OurProgram()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path program = self.parent_path().parent_path() / "app" / "vendrel";
    return !error && fs::exists(program, error) ? program.string() : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string song = argc > 1 ? argv[1] : std::string(VENDREL_CORPUS_DIR) + "/openmsx__city_blues_redfarn.mid";
    const std::string soundFont = argc > 2 ? argv[2] : "/usr/share/sounds/sf2/TimGM6mb.sf2";
    std::error_code error;
    if (!fs::exists(song, error) || !fs::exists(soundFont, error)) {
        std::fprintf(stderr, "render_bench: %s or %s is missing; nothing measured\n", song.c_str(), soundFont.c_str());
        return 0;
    }
    char folderTemplate[] = "/tmp/render_bench.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr)
        return 1;
    const fs::path folder = folderTemplate;
    const std::string ours = (folder / "ours.wav").string();
    const std::string theirs = (folder / "fluidsynth.wav").string();

    vendrel::SongRenderOptions options;
    options.SongFile = song;
    options.OutFile = ours;
    options.SoundFont = soundFont;
    const double inProcessMs = Best([&] {
        const auto start = Clock::now();
        vendrel::RenderSong(options);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
    const std::string program = OurProgram();
    const double programMs = program.empty() ? -1.0 : Best([&] {
        return TimeProgram({program, "--render", song, "--out", ours, "--soundfont", soundFont});
    });
    const double fluidMs = Best([&] {
        return TimeProgram({"fluidsynth", "-ni", "-F", theirs, "-r", "44100", soundFont, song});
    });

    const RenderedWav ourWav = enginetest::ReadWav(ours);
    Print("song_seconds", ourWav.Frames() / double(vendrel::RenderSampleRate), "s");
    Print("ours_inprocess_ms", inProcessMs, "ms");
    if (programMs >= 0)
        Print("ours_program_ms", programMs, "ms");
    if (fluidMs < 0) {
        std::fprintf(stderr, "render_bench: fluidsynth did not run; no comparison\n");
        fs::remove_all(folder, error);
        return 0;
    }
    Print("fluidsynth_ms", fluidMs, "ms");
    if (programMs >= 0)
        Print("ratio_program", programMs / fluidMs, "x");
    Print("ratio_inprocess", inProcessMs / fluidMs, "x");

    const RenderedWav fluidWav = enginetest::ReadWav(theirs);
    if (!ourWav.Valid || !fluidWav.Valid || fluidWav.SampleRate != ourWav.SampleRate) {
        std::fprintf(stderr, "render_bench: a rendering is no 16-bit stereo WAV at 44.1 kHz\n");
        fs::remove_all(folder, error);
        return 1;
    }
    const std::vector<float> ourAttacks = Attacks(ourWav);
    const std::vector<float> fluidAttacks = Attacks(fluidWav);
    const double rate = ourWav.SampleRate;
    double worstOnset = 0, worstShift = 0;
    const std::vector<double> moments = NoteMoments(song);
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const double a = OnsetNear(ourAttacks, rate, moments[i]);
        const double b = OnsetNear(fluidAttacks, rate, moments[i]);
        const double shift = ShiftNear(ourAttacks, fluidAttacks, rate, moments[i]);
        const std::string n = "note" + std::to_string(i + 1);
        Print(n + "_song_ms", moments[i], "ms");
        Print(n + "_onset_ours_ms", a, "ms");
        Print(n + "_onset_fluidsynth_ms", b, "ms");
        Print(n + "_shift_ms", shift, "ms");
        worstOnset = std::max(worstOnset, std::fabs(a - b));
        worstShift = std::max(worstShift, std::fabs(shift));
    }
    Print("onset_worst_difference_ms", worstOnset, "ms");
    Print("shift_worst_ms", worstShift, "ms");
    fs::remove_all(folder, error);
    return 0;
}
