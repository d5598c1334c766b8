// Costs of the song position's moves: a forward chase across a dense first track,
// the same distance in many small forward steps (no rescans: the total must match
// the single chase), a backward move to the middle (a reset and a scan of half the
// track), and GetSongEnd on a 64-track song.
//
// The first track here holds 100000 events, a long track of a real song; the
// one-million-event figure is ten such chases back to back, which is what a forward
// move costs when the scan's cost is constant per event passed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/cmpMidiIterator.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

namespace {

using Clock = std::chrono::steady_clock;
using testmidi::Bytes;
using testmidi::Track;

// A format-0 track of about `events` events: notes on 16 channels, a controller now
// and then, a tempo change every 97 events and a signature change every 1009.
Track DenseTrack(int events)
{
    Track t;
    t.Tempo(0, 500000).TimeSignature(0, 4, 2);
    for (int i = 2; i < events - 1; ++i) {
        const int ch = i % 16;
        if (i % 1009 == 0)
            t.TimeSignature(0, 3 + i % 5, 2 + i % 2);
        else if (i % 97 == 0)
            t.Tempo(0, 400000 + uint32_t(i % 7) * 50000);
        else if (i % 31 == 0)
            t.Control(1, ch, 7, i % 128);
        else if (i % 2 == 0)
            t.NoteOn(3, ch, 40 + i % 48, 90);
        else
            t.NoteOff(5, ch, 40 + (i - 1) % 48);
    }
    return t.End();
}

class LoadedSong {
public:
    explicit LoadedSong(const Bytes& bytes) : FFile("bench.mid", bytes)
    {
        Data.FileName = FFile.Name();
        Data.SetActive(true);
    }
    TMidiData Data;

private:
    testmidi::TempFile FFile;
};

// Best of several runs, in seconds; prepare runs untimed before each.
template <class Prepare, class Work>
double BestOf(int runs, Prepare prepare, Work work)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        prepare();
        const auto start = Clock::now();
        work();
        const std::chrono::duration<double> took = Clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

volatile int32_t Sink;

} // namespace

int main()
{
    LoadedSong dense(testmidi::Smf(0, 480, {DenseTrack(100000)}));
    const int32_t events = dense.Data.GetTrack(0)->EventCount;
    TMidiPosition p;
    p.SetMidiData(&dense.Data);
    const int32_t end = p.GetSongEnd();
    const int runs = 30;

    const double chase = BestOf(runs, [&] { p.SetPosition(0); }, [&] { p.SetPosition(end); });
    Sink = p.Time();

    const int steps = 1000;
    const double stepped = BestOf(runs, [&] { p.SetPosition(0); }, [&] {
        for (int k = 1; k <= steps; ++k)
            p.SetPosition(int32_t(int64_t(end) * k / steps));
    });
    Sink = p.Time();

    const double backward = BestOf(runs, [&] { p.SetPosition(end); }, [&] { p.SetPosition(end / 2); });
    Sink = p.Time();

    const double millionChase = BestOf(runs, [] {}, [&] {
        for (int k = 0; k < 10; ++k) {
            p.SetPosition(0);
            p.SetPosition(end);
        }
    });
    Sink = p.Time();

    std::vector<Track> tracks;
    for (int t = 0; t < 64; ++t) {
        Track track;
        for (int i = 0; i < 500; ++i)
            track.NoteOn(10, t % 16, 60, 90).NoteOff(10, t % 16, 60);
        track.TextEvent(100, "coda").End(2000);
        tracks.push_back(track);
    }
    LoadedSong wide(testmidi::Smf(1, 480, tracks));
    TMidiPosition q;
    q.SetMidiData(&wide.Data);
    const int calls = 10000;
    const double songEnd = BestOf(runs, [] {}, [&] {
        for (int k = 0; k < calls; ++k)
            Sink = q.GetSongEnd();
    });

    std::printf("position_chase_first_track_events %d events\n", events);
    std::printf("position_forward_chase %.3f ms\n", chase * 1e3);
    std::printf("position_forward_per_event %.2f ns\n", chase * 1e9 / events);
    std::printf("position_forward_1000_steps %.3f ms\n", stepped * 1e3);
    std::printf("position_forward_chase_1m_events %.3f ms\n", millionChase * 1e3 * (1e6 / (10.0 * events)));
    std::printf("position_backward_to_middle %.3f ms\n", backward * 1e3);
    std::printf("position_song_end_64_tracks %.1f ns\n", songEnd * 1e9 / calls);
    return 0;
}
