// Costs of the stage lyric view at 1920 x 1080 for a duet with chords (every other
// line has a second voice under it, a chord every 1.2 s): a whole frame painted (what
// a frame costs when everything must be drawn), a frame that changes a line (its
// rows' images come from the worker; the first lines of all are drawn in their
// frame), a frame that only moves the fill (what nearly every frame is), and the CPU
// of the real window at the screen's rate for ten seconds of a song (its frame
// timer, the song clock read, the repaints, the worker drawing the next lines).
//
// Runs on the offscreen platform unless another is chosen.

#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanStagePainter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace vendrel;

namespace {

using Clock = std::chrono::steady_clock;

// A song of 40 lines, eight syllables each, one every 300 ms after a 4 s intro; a
// second voice sings every other line with the first, and a chord comes every 1.2 s.
TLyricTimeline Song()
{
    const std::vector<std::string> words = {"Twin", "kle, ", "twin", "kle ", "lit", "tle ", "star, ", "how"};
    const std::vector<std::string> second = {"Up ", "a", "bove ", "the ", "world ", "so ", "high, ", "oh"};
    const char* chords[] = {"C", "G7", "Amin", "C/E", "F", "Dmin7"};
    TLyricTimeline t;
    t.Title = "twinkle.kar";
    double ms = 4000;
    for (int line = 0; line < 40; ++line) {
        for (int voice = 0; voice < (line % 2 ? 2 : 1); ++voice) {
            std::string text;
            double at = ms;
            for (const std::string& w : voice ? second : words) {
                TTimedSyllable s;
                s.StartMs = at;
                s.Line = int(t.Lines.size());
                s.Voice = voice;
                s.Begin = text.size();
                text += w;
                s.End = text.size();
                t.Syllables.push_back(s);
                at += 300;
            }
            t.Lines.push_back(text);
            t.LineVoices.push_back(voice);
        }
        ms += 8 * 300;
    }
    std::stable_sort(t.Syllables.begin(), t.Syllables.end(),
                     [](const TTimedSyllable& a, const TTimedSyllable& b) { return a.StartMs < b.StartMs; });
    for (double c = 4000, i = 0; c < ms; c += 1200, ++i)
        t.Chords.push_back({c, chords[int(i) % 6]});
    for (double b = 0; b < ms + 2000; b += 500)
        t.BeatMs.push_back(b);
    return t;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The song with a melody: a note on every first-voice syllable, over an octave and a half.
TLyricTimeline WithMelody(TLyricTimeline t)
{
    for (std::size_t i = 0; i < t.Syllables.size(); ++i)
        if (t.Syllables[i].Voice == 0)
            t.Melody.push_back({t.Syllables[i].StartMs, t.Syllables[i].StartMs + 280, 55 + int(i * 7 % 19), int(i)});
    t.MelodyChannel = 0;
    return t;
}

void Print(const char* name, double value, const char* unit) { std::printf("%s %.3f %s\n", name, value, unit); }

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TLyricTimeline song = Song();
    const QSize size(1920, 1080);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);

    // Whole frames and fill-only frames, 16.7 ms of song apart, over a minute of song.
    TStagePainter painter;
    painter.SetTimeline(&song);
    painter.SetSize(size, 1.0);
    std::vector<double> whole, fills, pages;
    for (double t = 3000; t < 63000; t += 1000.0 / 60) {
        const std::vector<int> page = painter.SlotLines();
        auto start = Clock::now();
        const QRegion dirty = painter.Advance(t);
        {
            QPainter p(&frame);
            for (const QRect& r : dirty)
                painter.Paint(p, r);
        }
        const double advanced = Ms(Clock::now() - start);
        if (painter.SlotLines() != page)
            pages.push_back(advanced);
        else
            fills.push_back(advanced);
        start = Clock::now();
        {
            QPainter p(&frame);
            painter.Paint(p, QRect(QPoint(0, 0), size));
        }
        whole.push_back(Ms(Clock::now() - start));
    }
    Print("stage_frame_paint_ms", Percentile(whole, 0.5), "ms");
    Print("stage_frame_paint_p99_ms", Percentile(whole, 0.99), "ms");
    Print("stage_page_change_frame_ms", Percentile(pages, 0.5), "ms");
    Print("stage_page_change_frame_max_ms", Percentile(pages, 1.0), "ms");
    Print("stage_fill_frame_p99_ms", Percentile(fills, 0.99), "ms");
    // The first lines are drawn in their frame; every later one should come ready.
    Print("stage_pages_drawn_in_frame", painter.PagesDrawnInFrame(), "pages");
    Print("stage_pages_prepared", painter.PagesPrepared(), "pages");

    // Every frame with the pitch lane: what the frame repaints, lane and fill.
    const TLyricTimeline sung = WithMelody(song);
    TStagePainter lanePainter;
    lanePainter.SetTimeline(&sung);
    lanePainter.SetSize(size, 1.0);
    std::vector<double> laneFrames;
    for (double t = 3000; t < 63000; t += 1000.0 / 60) {
        const auto start = Clock::now();
        const QRegion dirty = lanePainter.Advance(t);
        {
            QPainter p(&frame);
            for (const QRect& r : dirty)
                lanePainter.Paint(p, r);
        }
        laneFrames.push_back(Ms(Clock::now() - start));
    }
    Print("stage_lane_frame_ms", Percentile(laneFrames, 0.5), "ms");
    Print("stage_lane_frame_p99_ms", Percentile(laneFrames, 0.99), "ms");

    // The real window, shown full size, at the screen's rate with the song playing.
    QElapsedTimer songClock;
    TLyricStageLinks links;
    links.SongTimeMs = [&] { return 3000.0 + double(songClock.nsecsElapsed()) / 1e6; };
    links.TempoPercent = [] { return 100; };
    TLyricStageForm stage(links);
    stage.SetTimeline(song);
    stage.setGeometry(QRect(QPoint(0, 0), size));
    songClock.start();
    stage.show();
    app.processEvents();
    QElapsedTimer wall;
    const long framesBefore = stage.FrameCount();
    const double cpuStart = CpuSeconds();
    wall.start();
    QTimer::singleShot(10000, &app, &QApplication::quit);
    app.exec();
    const double cpu = CpuSeconds() - cpuStart;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    Print("stage_cpu_60fps", 100.0 * cpu / seconds, "%");
    Print("stage_frame_period_ms", stage.FramePeriodMs(), "ms");
    Print("stage_frames_per_s", double(stage.FrameCount() - framesBefore) / seconds, "1/s");
    return 0;
}
