// Costs of reading a song's lyric: the lyric opening (one scan of the file,
// the encoding decision and the line layout) for every corpus song, the densest
// one named; the scan's and `--info`'s throughput on a big song beside the song
// loader's; and the throughput and the peak memory of `--info` and of the lyric
// scan on a 100 MB song (each peak measured from what the process held before it,
// the peak reset in between).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/SongReport.h"
#include "lyrics/LyricScan.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Best of Runs, in ms.
template <class F>
double BestMs(int runs, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, MsSince(start));
    }
    return best;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

// The peak resident memory f adds to what the process holds when it starts, in MB.
template <class F>
double PeakMbOf(F&& f)
{
    std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts again from now
    const long before = StatusKb("VmRSS");
    f();
    return double(StatusKb("VmHWM") - before) / 1024.0;
}

// A song of about Bytes bytes: one track of notes with a lyric syllable every
// SyllableEvery notes, lines of eight syllables. Written in pieces so the bench's
// own memory stays small.
std::string WriteSong(const std::filesystem::path& path, std::size_t bytes, int syllableEvery)
{
    constexpr std::size_t NoteBytes = 8;   // two events, 4 bytes each
    const std::size_t notes = bytes / NoteBytes;
    testmidi::Track piece;
    std::ofstream out(path, std::ios::binary);
    const testmidi::Bytes header = testmidi::Header(0, 1, 96);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    // The chunk length is known in advance only roughly; the body is written first
    // into pieces and the length patched at the end.
    const std::streampos lengthAt = out.tellp() + std::streamoff(4);
    out.write("MTrk\0\0\0\0", 8);
    std::size_t body = 0;
    int syllable = 0;
    for (std::size_t n = 0; n < notes; ++n) {
        piece.NoteOn(1, 0, 60, 90).NoteOff(1, 0, 60);
        if (syllableEvery > 0 && n % std::size_t(syllableEvery) == 0) {
            ++syllable;
            piece.Lyric(0, syllable % 8 == 0 ? "la\r" : "la ");
        }
        if (piece.Body().size() > (1u << 16) || n + 1 == notes) {
            if (n + 1 == notes)
                piece.End();
            out.write(reinterpret_cast<const char*>(piece.Body().data()), std::streamsize(piece.Body().size()));
            body += piece.Body().size();
            piece = testmidi::Track();
        }
    }
    out.seekp(lengthAt);
    const char length[4] = {char(body >> 24), char(body >> 16), char(body >> 8), char(body)};
    out.write(length, 4);
    return path.string();
}

void Print(const char* name, double value, const char* unit) { std::printf("%s %.1f %s\n", name, value, unit); }

} // namespace

int main()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vendrel-lyric-bench";
    std::filesystem::create_directories(folder);

    // A 100 MB song with an ordinary lyric (a syllable every 5000 notes): the
    // memory --info and the lyric scan each take at their peak, and their speed.
    const std::string huge = WriteSong(folder / "huge.mid", 100u << 20, 5000);
    const double hugeMb = double(std::filesystem::file_size(huge)) / double(1u << 20);
    Print("info_100mb_song_peak_memory", PeakMbOf([&] { (void)vendrel::ReadSongInfo(huge); }), "MB");
    Print("info_100mb_song_peak_memory_per_file_size", PeakMbOf([&] { (void)vendrel::ReadSongInfo(huge); }) / hugeMb,
          "x");
    Print("info_100mb_song_throughput", hugeMb / (BestMs(3, [&] { (void)vendrel::ReadSongInfo(huge); }) / 1000),
          "MB/s");
    Print("lyric_scan_100mb_song_peak_memory", PeakMbOf([&] { (void)vendrel::ScanLyricLayout(huge); }), "MB");

    // The lyric opening of each corpus song, as the lyric window does it.
    double densestMs = 0;
    std::string densest;
    for (const auto& path : testmidi::CorpusFiles()) {
        const double ms = BestMs(20, [&] {
            try {
                const vendrel::TLyricLayout layout = vendrel::ScanLyricLayout(path.string());
                (void)layout;
            } catch (...) {
            }
        });
        if (ms > densestMs) {
            densestMs = ms;
            densest = path.filename().string();
        }
    }
    if (!densest.empty()) {
        std::printf("# slowest lyric opening in the corpus: %s\n", densest.c_str());
        Print("lyric_open_slowest_corpus_song", densestMs, "ms");
    }
    const std::string city = std::string(VENDREL_CORPUS_DIR) + "/openmsx__city_blues_redfarn.mid";
    if (std::filesystem::exists(city))
        Print("lyric_open_city_blues", BestMs(20, [&] { (void)vendrel::ScanLyricLayout(city); }), "ms");

    // Throughput on a big song: 20 MB of notes with a syllable every 16 notes.
    const std::string big = WriteSong(folder / "big.mid", 20u << 20, 16);
    const double mb = double(std::filesystem::file_size(big)) / double(1u << 20);
    Print("lyric_scan_throughput", mb / (BestMs(3, [&] { (void)vendrel::ScanLyricLayout(big); }) / 1000), "MB/s");
    Print("song_load_throughput", mb / (BestMs(3, [&] {
                                            TMidiData song;
                                            song.FileName = big;
                                            song.SetActive(true);
                                        }) / 1000),
          "MB/s");
    Print("info_throughput", mb / (BestMs(3, [&] { (void)vendrel::ReadSongInfo(big); }) / 1000), "MB/s");

    std::filesystem::remove_all(folder);
    return 0;
}
