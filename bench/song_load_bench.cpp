// Song loading speed and memory: a large generated song and the real-world corpus.
// Prints one "name value unit" line per figure:
//   load.parse_rate         MB (10^6 bytes) of track chunk data loaded per second, generated
//                           song, best of several loads one after the other
//   load.parse_rate_first   the same for the first load in the process (no memory to recycle)
//   load.corpus_parse_rate  the same over every corpus file that loads, one after the other
//   load.record_bytes       bytes of the generated song's records (EventCount x record size)
//   load.committed_bytes    memory its stores committed for them
//   load.committed_limit    1.1 x record bytes + one page per track
//   load.committed_ratio    committed / record bytes
//   load.corpus_*           the same memory figures summed over the corpus
//   load.parked_bytes       memory the recycling pool holds after every song is closed
//   load.tracks65535_*      a file of 65,535 short tracks (the most a header can name):
//                           records, committed bytes and their limit, memory mappings
//                           and address space (kB) the loaded song adds to the process
//   load.events300k_*       the same for one track of 300,000 events

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ReservedMemory.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

using namespace testmidi;

namespace {

using Clock = std::chrono::steady_clock;

// A dense track in the shape of real music: notes mostly under running status,
// controllers, a program change, a few lyric and text metas and a SysEx packet.
Track GeneratedTrack(int channel, int events)
{
    Track t;
    t.Meta(0, 0x03, "Track " + std::to_string(channel));
    t.Program(0, channel % 16, channel % 128);
    t.SysEx(0, 0xF0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    int made = 3;
    int key = 60;
    while (made < events - 1) {
        const int i = made;
        if (i % 500 == 0) {
            t.Lyric(0, "la ");
        } else if (i % 97 == 0) {
            t.Control(0, channel % 16, 7, i % 128);
        } else if (i % 2 == 0) {
            t.NoteOn(12, channel % 16, key, 100);   // new status after a meta or controller
            ++made;
            if (made >= events - 1)
                break;
            t.Event(0, {uint8_t(key + 4), 90});       // running status
        } else {
            t.Event(24, {uint8_t(key), 0});            // note off as velocity 0
            key = 48 + (i % 36);
        }
        ++made;
    }
    t.End(0);
    return t;
}

// Sum of the track chunks' data lengths of a file (the MIDI part of a RIFF file too).
int64_t TrackDataBytes(const Bytes& file)
{
    const uint8_t id[4] = {'M', 'T', 'h', 'd'};
    auto it = std::search(file.begin(), file.end(), std::begin(id), std::end(id));
    if (it == file.end())
        return 0;
    size_t pos = size_t(it - file.begin());
    auto be32 = [&](size_t p) {
        return uint32_t(file[p]) << 24 | uint32_t(file[p + 1]) << 16 | uint32_t(file[p + 2]) << 8 | file[p + 3];
    };
    if (pos + 14 > file.size())
        return 0;
    const unsigned tracks = unsigned(file[pos + 10]) << 8 | file[pos + 11];
    pos += 8 + be32(pos + 4);
    int64_t total = 0;
    for (unsigned i = 0; i < tracks && pos + 8 <= file.size(); ++i) {
        const uint32_t length = be32(pos + 4);
        total += length;
        pos += 8 + size_t(length);
    }
    return total;
}

// Memory mappings of this process and its address space in kB.
struct ProcessMaps {
    int64_t Mappings = 0;
    int64_t AddressKb = 0;
};

ProcessMaps ReadProcessMaps()
{
    ProcessMaps m;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        ++m.Mappings;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            m.AddressKb = std::stoll(line.substr(7));
    return m;
}

// Loads a song and prints what its stores cost, under names starting with prefix.
void MeasureBigSong(const std::string& prefix, const Bytes& bytes);

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Best seconds of load() over several runs (at least minRuns, and minSeconds in all).
// load returns the seconds it measured itself.
template <typename F>
double BestSeconds(F&& load, double minSeconds, int minRuns)
{
    double best = 1e30;
    double total = 0;
    for (int run = 0; run < minRuns || total < minSeconds; ++run) {
        const double s = load();
        best = std::min(best, s);
        total += s;
    }
    return best;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rates and ratios with a few decimals, counts and bytes as whole numbers.
void Print(const char* name, double value, const char* unit, int decimals = 1)
{
    std::printf("%s %.*f %s\n", name, decimals, value, unit);
}

void MeasureBigSong(const std::string& prefix, const Bytes& bytes)
{
    TempFile file("big.mid", bytes);
    const ProcessMaps before = ReadProcessMaps();
    TMidiData data;
    data.FileName = file.Name();
    data.SetActive(true);
    const ProcessMaps loaded = ReadProcessMaps();
    int64_t records = 0;
    int64_t committed = 0;
    for (int32_t t = 0; t < data.TrackCount(); ++t) {
        records += int64_t(data.GetTrack(t)->EventCount) * TMidiTrackStream::RecordSize;
        committed += data.GetTrack(t)->CommittedBytes();
    }
    const double limit =
        1.1 * double(records) + double(data.TrackCount()) * double(vendrel::ReservedMemory::PageSize());
    Print((prefix + "_tracks").c_str(), data.TrackCount(), "tracks", 0);
    Print((prefix + "_record_bytes").c_str(), double(records), "bytes", 0);
    Print((prefix + "_committed_bytes").c_str(), double(committed), "bytes", 0);
    Print((prefix + "_committed_limit").c_str(), limit, "bytes", 0);
    Print((prefix + "_mappings_added").c_str(), double(loaded.Mappings - before.Mappings), "mappings", 0);
    Print((prefix + "_address_space_added").c_str(), double(loaded.AddressKb - before.AddressKb), "kB", 0);
}

} // namespace

int main()
{
    // --- the generated song: 64 tracks of 50,000 events
    const int trackCount = 64;
    const int eventsPerTrack = 50000;
    std::vector<Track> tracks;
    for (int i = 0; i < trackCount; ++i)
        tracks.push_back(GeneratedTrack(i, eventsPerTrack));
    const Bytes song = Smf(1, 480, tracks);
    TempFile file("large.mid", song);
    const int64_t trackBytes = TrackDataBytes(song);

    int64_t recordBytes = 0;
    int64_t committed = 0;
    // Timed: opening the song (file read, both passes, records); not its destruction.
    // The first load finds no memory to recycle; later ones reuse what the song
    // before them gave back, as every re-open of a song does.
    double coldSeconds = 0;
    int runs = 0;
    const double seconds = BestSeconds(
        [&] {
            TMidiData data;
            data.FileName = file.Name();
            const auto start = Clock::now();
            data.SetActive(true);
            const double s = SecondsSince(start);
            if (runs++ == 0)
                coldSeconds = s;
            recordBytes = committed = 0;
            for (int32_t t = 0; t < data.TrackCount(); ++t) {
                const TMidiTrackStream* track = data.GetTrack(t);
                recordBytes += int64_t(track->EventCount) * TMidiTrackStream::RecordSize;
                committed += track->CommittedBytes();
            }
            return s;
        },
        2.0, 5);
    Print("load.parse_rate", double(trackBytes) / seconds / 1e6, "MB/s");
    Print("load.parse_rate_first", double(trackBytes) / coldSeconds / 1e6, "MB/s");
    Print("load.song_track_bytes", double(trackBytes), "bytes", 0);
    Print("load.song_seconds", seconds, "s", 4);
    Print("load.record_bytes", double(recordBytes), "bytes", 0);
    Print("load.committed_bytes", double(committed), "bytes", 0);
    Print("load.committed_limit",
          1.1 * double(recordBytes) + double(trackCount) * double(vendrel::ReservedMemory::PageSize()), "bytes", 0);
    Print("load.committed_ratio", double(committed) / double(recordBytes), "x", 4);

    // --- the corpus: every file that loads, read as a whole many times
    std::vector<std::string> loadable;
    int64_t corpusBytes = 0;
    int64_t corpusRecordBytes = 0;
    int64_t corpusCommitted = 0;
    int64_t corpusTracks = 0;
    for (const auto& path : CorpusFiles()) {
        TMidiData data;
        data.FileName = path.string();
        try {
            data.SetActive(true);
        } catch (const Exception&) {
            continue;
        }
        loadable.push_back(path.string());
        corpusBytes += TrackDataBytes(ReadFile(path.string()));
        for (int32_t t = 0; t < data.TrackCount(); ++t) {
            const TMidiTrackStream* track = data.GetTrack(t);
            corpusRecordBytes += int64_t(track->EventCount) * TMidiTrackStream::RecordSize;
            corpusCommitted += track->CommittedBytes();
            ++corpusTracks;
        }
    }
    if (!loadable.empty()) {
        const int passes = 20;
        const double corpusSeconds = BestSeconds(
            [&] {
                double s = 0;
                for (int p = 0; p < passes; ++p)
                    for (const std::string& name : loadable) {
                        TMidiData data;
                        data.FileName = name;
                        const auto start = Clock::now();
                        data.SetActive(true);
                        s += SecondsSince(start);
                    }
                return s;
            },
            1.0, 5);
        Print("load.corpus_parse_rate", double(corpusBytes) * passes / corpusSeconds / 1e6, "MB/s");
        Print("load.corpus_files", double(loadable.size()), "files", 0);
        Print("load.corpus_record_bytes", double(corpusRecordBytes), "bytes", 0);
        Print("load.corpus_committed_bytes", double(corpusCommitted), "bytes", 0);
        Print("load.corpus_committed_limit",
              1.1 * double(corpusRecordBytes) + double(corpusTracks) * double(vendrel::ReservedMemory::PageSize()),
              "bytes", 0);
    }
    // --- the biggest songs: the most tracks, and one very long track
    {
        Track small;
        small.NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
        MeasureBigSong("load.tracks65535", Smf(1, 96, std::vector<Track>(65535, small)));
        MeasureBigSong("load.events300k", Smf(0, 480, {GeneratedTrack(0, 300000)}));
    }

    // Memory the closed songs left in the recycling pool for the next ones.
    Print("load.parked_bytes", double(vendrel::ReservedMemory::ParkedBytes()), "bytes", 0);
    return 0;
}
