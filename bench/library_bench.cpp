// The song library's speed: a generated library of 10,000 songs scanned into an empty
// index and rescanned unchanged, and search as you type over 100,000 rows.
// Prints one "name value unit" line per figure:
//   library_scan_10k_s        a scan of 10,000 new songs into an empty index (files in the page cache)
//   library_rescan_10k_s      the same folder rescanned, nothing changed
//   library_scan_10k_mb       the songs' size on disk
//   library_write_100k_s      the writer alone: 100,000 rows of 150 lyric words in one transaction
//   library_search_p99_ms     99th percentile of one search (best 100 hits, as --search),
//                             every keystroke of typed queries, 100,000 songs
//   library_filter_p99_ms     the same for the window's filter (every hit's id, in title order)
//   library_filter_all_ms     the window's unfiltered list of 100,000 ids in title order
// The songs are copies of the corpus songs (VENDREL_CORPUS_DIR, else built songs)
// each with a lyric track of its own (title header, artist, words) and played notes up
// to ~40 kB a song. VENDREL_BENCH_THREADS
// sets the scan's workers (default: one per core); VENDREL_BENCH_KEEP=DIR keeps the
// songs and indexes in DIR.

#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace vendrel;

using namespace testmidi;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t SongBytes = 40000;

const std::vector<std::string>& Vocabulary()
{
    static const std::vector<std::string> words = [] {
        const char* syllables[] = {"ka", "ra", "lo", "mi", "su", "ne", "to", "ba", "li", "da", "ve", "ro",
                                   "sa", "mo", "ti", "ga", "no", "pe", "chi", "lu", "fa", "re", "zu", "wa"};
        std::vector<std::string> out;
        std::mt19937 r(7);
        for (int i = 0; i < 3000; ++i) {
            std::string w;
            const int n = 1 + int(r() % 3);
            for (int k = 0; k < n; ++k)
                w += syllables[r() % std::size(syllables)];
            out.push_back(w);
        }
        return out;
    }();
    return words;
}

std::string Words(std::mt19937& r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        std::string w = Vocabulary()[r() % Vocabulary().size()];
        if (i == 0)
            w[0] = char(w[0] - 'a' + 'A');
        s += w;
    }
    return s;
}

Bytes ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The corpus songs that load, as bytes; built songs without a corpus.
std::vector<Bytes> BaseSongs()
{
    std::vector<Bytes> out;
    const char* env = std::getenv("VENDREL_CORPUS_DIR");
    const fs::path dir = env ? env : VENDREL_CORPUS_DIR;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() < 4 || name.substr(name.size() - 4) == ".rmi")
            continue;
        try {
            TMidiData song;
            song.FileName = e.path().string();
            song.SetActive(true);
        } catch (...) {
            continue;
        }
        Bytes b = ReadFile(e.path());
        if (b.size() > 14 && b[0] == 'M' && b[1] == 'T')
            out.push_back(std::move(b));
    }
    if (out.empty()) {
        for (int s = 0; s < 8; ++s) {
            Track t;
            t.Tempo(0, 500000);
            for (int i = 0; i < 2000; ++i)
                t.NoteOn(0, s % 16, 40 + (i * 7) % 40, 90).NoteOff(48, s % 16, 40 + (i * 7) % 40);
            t.End();
            out.push_back(Smf(1, 96, {t}));
        }
    }
    return out;
}

// A corpus song with one more track: its title, artist and lyric.
Bytes Varied(const Bytes& base, std::mt19937& r, int index)
{
    Track words;
    words.TextEvent(0, "@KMIDI KARAOKE FILE")
        .TextEvent(0, "@T" + Words(r, 1 + int(r() % 4)) + " " + std::to_string(index))
        .TextEvent(0, "@T" + Words(r, 2));
    for (int i = 0; i < 150; ++i)
        words.Lyric(48, (i % 8 == 0 ? "/" : "") + Vocabulary()[r() % Vocabulary().size()] + " ");
    words.End();
    // Played notes to bring each song to about 40 kB, as big karaoke files are: the
    // 10,000 songs then weigh ~400 MB, as a large collection does.
    Track notes;
    notes.Program(0, 1, int(r() % 128));
    const std::size_t grown = base.size() + words.Chunk().size();
    for (std::size_t size = grown; size + 16 < SongBytes; size += 8)
        notes.NoteOn(24, 1, 48 + int(r() % 36), 80).NoteOff(24, 1, 60);
    notes.End();
    Bytes out = base;
    // Format 1 and one more track in the header, the chunk at the end.
    out[8] = 0;
    out[9] = 1;
    const uint16_t tracks = uint16_t(out[10] << 8 | out[11]) + 2;
    out[10] = uint8_t(tracks >> 8);
    out[11] = uint8_t(tracks);
    for (const Bytes& chunk : {words.Chunk(), notes.Chunk()})
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main()
{
    // VENDREL_BENCH_KEEP=DIR: the songs and both indexes are made in DIR and kept there.
    char name[] = "/tmp/vendrel-library-bench-XXXXXX";
    const char* keep = std::getenv("VENDREL_BENCH_KEEP");
    if (keep)
        fs::create_directories(keep);
    const fs::path root = keep ? fs::path(keep) : fs::path(mkdtemp(name));
    const fs::path songs = root / "songs";
    std::mt19937 r(26);

    // ---- 10,000 songs on disk
    const std::vector<Bytes> bases = BaseSongs();
    uintmax_t bytes = 0;
    for (int i = 0; i < 10000; ++i) {
        const fs::path dir = songs / ("disc" + std::to_string(i / 500));
        if (i % 500 == 0)
            fs::create_directories(dir);
        const Bytes song = Varied(bases[std::size_t(i) % bases.size()], r, i);
        std::ofstream out(dir / ("Band " + std::to_string(i % 300) + " - " + std::to_string(i) + ".kar"),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
        bytes += song.size();
    }

    vendrel::TLibraryScanOptions options;
    if (const char* t = std::getenv("VENDREL_BENCH_THREADS"))
        options.Threads = std::atoi(t);
    {
        vendrel::TLibraryDatabase db((root / "scan.sqlite").string());
        db.AddFolder(songs.string());
        Clock::time_point t0 = Clock::now();
        const vendrel::TLibraryScanSummary cold = vendrel::RunLibraryScan(db, options);
        const double scan = Seconds(t0);
        t0 = Clock::now();
        const vendrel::TLibraryScanSummary again = vendrel::RunLibraryScan(db, options);
        const double rescan = Seconds(t0);
        if (cold.Added != 10000 || again.Unchanged != 10000)
            std::fprintf(stderr, "library_bench: %s / %s\n", vendrel::LibraryScanSummaryLine(cold).c_str(),
                         vendrel::LibraryScanSummaryLine(again).c_str());
        std::printf("library_scan_10k_s %.3f s\n", scan);
        std::printf("library_rescan_10k_s %.3f s\n", rescan);
        std::printf("library_scan_10k_mb %.1f MB\n", double(bytes) / 1e6);
    }

    // ---- 100,000 rows, then typed queries
    vendrel::TLibraryDatabase db((root / "search.sqlite").string());
    db.AddFolder("/bench");
    const int64_t folderId = db.Folders()[0].Id;
    std::vector<vendrel::TLibraryEntry> entries;
    for (int i = 0; i < 100000; ++i) {
        vendrel::TLibraryEntry e;
        e.Song.FolderId = folderId;
        e.Song.Path = "/bench/disc" + std::to_string(i / 1000) + "/song" + std::to_string(i) + ".kar";
        e.Song.Title = Words(r, 1 + int(r() % 4));
        e.Song.Artist = Words(r, 2);
        e.Song.LengthMs = int32_t(60000 + r() % 240000);
        e.LyricText = Words(r, 150);
        entries.push_back(std::move(e));
    }
    Clock::time_point written = Clock::now();
    db.Begin();
    for (const vendrel::TLibraryEntry& e : entries)
        db.PutSong(e);
    db.Commit();
    std::printf("library_write_100k_s %.3f s\n", Seconds(written));
    entries.clear();

    std::vector<double> search, filter;
    for (int q = 0; q < 150; ++q) {
        const std::string typed = Words(r, 1 + q % 3);
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            const std::string prefix = typed.substr(0, n);
            Clock::time_point t0 = Clock::now();
            db.Search(prefix, 100);
            search.push_back(Seconds(t0) * 1000);
            if (std::getenv("VENDREL_BENCH_SLOW") && search.back() > 5)
                std::fprintf(stderr, "slow search %.1f ms: %s\n", search.back(), prefix.c_str());
            t0 = Clock::now();
            db.SongIds(prefix, vendrel::TLibrarySort::Title, true);
            filter.push_back(Seconds(t0) * 1000);
        }
    }
    Clock::time_point t0 = Clock::now();
    const std::size_t all = db.SongIds("", vendrel::TLibrarySort::Title, true).size();
    const double allMs = Seconds(t0) * 1000;
    std::printf("library_search_p99_ms %.2f ms\n", Percentile(search, 0.99));
    std::printf("library_filter_p99_ms %.2f ms\n", Percentile(filter, 0.99));
    std::printf("library_filter_all_ms %.2f ms\n", allMs);
    if (all != 100000)
        std::fprintf(stderr, "library_bench: %zu rows\n", all);

    std::error_code ec;
    if (!keep)
        fs::remove_all(root, ec);
    return 0;
}
