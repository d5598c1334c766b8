// Costs of the lyric window's 10 ms tick: a tick whose captured text has not changed,
// a tick that marks the next syllable on a line of several kilobytes, one among
// thousands of short lines, and one whose syllable never matches in a long text
// (the search runs to the end of the text once, for that syllable); and opening a
// song's lyric as the player does it (one scan, the encoding's detection, the view
// lines put into the window) for every corpus song and for a song of 5000 syllables.
//
// Runs on the offscreen platform unless another is chosen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "support/MessageBoxRecorder.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

namespace {

using Clock = std::chrono::steady_clock;

// A lyric window shown with Lines, fed by a capture the bench sets.
struct Window {
    explicit Window(const std::vector<std::string>& lines)
    {
        TLyricFormLinks links;
        links.ReadCapture = [this](std::string& lyric, std::string& chord) {
            lyric = Lyric;
            chord.clear();
        };
        links.Settings = &Place;
        Form = std::make_unique<TShowLyricForm>(nullptr, links);
        Form->show();
        Form->LyricText->AddLines(lines);
        QApplication::processEvents();
    }
    // Microseconds per tick over the syllables, each captured in turn, painting included.
    double MarkEach(const std::vector<std::string>& syllables)
    {
        const auto start = Clock::now();
        for (const std::string& s : syllables) {
            Lyric = s;
            Form->FocusTimerTick();
            Form->LyricText->viewport()->repaint();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(syllables.size());
    }
    std::string Lyric;
    TMemoryLyricFormSettings Place;
    std::unique_ptr<TShowLyricForm> Form;
};

void Print(const char* name, double value, const char* unit) { std::printf("%s %.1f %s\n", name, value, unit); }

// Milliseconds to open Path's lyric in a fresh lyric window, best of Runs.
double OpenMs(const std::string& path, int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        TLyricFormLinks links;
        links.MidiFileName = [&path] { return path; };
        TMemoryLyricFormSettings place;
        links.Settings = &place;
        TShowLyricForm form(nullptr, links);
        const auto start = Clock::now();
        try {
            if (form.DetectLyricSource() != vendrel::LyricSourceNone)
                form.LoadLyrics();
        } catch (...) {
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Idle ticks: the captured text is the one handled last.
    {
        Window w({"la la la"});
        w.MarkEach({"la"});
        const int ticks = 100000;
        const auto start = Clock::now();
        for (int i = 0; i < ticks; ++i)
            w.Form->FocusTimerTick();
        Print("lyric_tick_unchanged",
              std::chrono::duration<double, std::nano>(Clock::now() - start).count() / ticks, "ns");
    }

    // One line of about 8 KB marked word by word.
    {
        std::string line;
        std::vector<std::string> words;
        for (int i = 0; line.size() < 8000; ++i) {
            words.push_back("word" + std::to_string(i));
            line += words.back() + " ";
        }
        Window w({line});
        Print("lyric_mark_on_8kb_line", w.MarkEach(words), "us");
    }

    // 4000 short lines, each followed by an empty one, marked line by line: the
    // view scrolls at every line.
    {
        std::vector<std::string> lines;
        std::vector<std::string> syllables;
        for (int i = 0; i < 4000; ++i) {
            lines.push_back("line " + std::to_string(i) + "\r");
            syllables.push_back("line " + std::to_string(i));
        }
        Window w(lines);
        w.Form->LineChanges = 0;
        Print("lyric_mark_among_4000_lines", w.MarkEach(syllables), "us");
    }

    // A syllable that is nowhere in 100 KB of text after the last mark.
    {
        std::vector<std::string> lines(2000, std::string(50, 'x'));
        Window w(lines);
        std::vector<std::string> never;
        for (int i = 0; i < 200; ++i)
            never.push_back("never" + std::to_string(i));
        Print("lyric_unmatched_syllable_100kb", w.MarkEach(never), "us");
    }

    // Opening a song's lyric in the window.
    {
        testmidi::MessageBoxRecorder box;
        double slowestMs = 0;
        std::string slowest;
        for (const auto& path : testmidi::CorpusFiles()) {
            const double ms = OpenMs(path.string(), 10);
            if (ms > slowestMs) {
                slowestMs = ms;
                slowest = path.filename().string();
            }
        }
        if (!slowest.empty()) {
            std::printf("# slowest lyric window opening in the corpus: %s\n", slowest.c_str());
            Print("lyric_window_open_slowest_corpus_song", slowestMs, "ms");
        }
        // Windows-1251 words, eight syllables a line: detection has all of them to read.
        testmidi::Track t;
        for (int i = 0; i < 5000; ++i)
            t.Lyric(24, i % 8 == 7 ? "\xEC\xE5\xF0\xF6\xE0\xE9\r" : "\xE7\xE2\xB8\xE7\xE4 ");
        t.End();
        testmidi::TempFile dense("dense.kar", testmidi::Smf(0, 96, {t}));
        Print("lyric_window_open_5000_syllables", OpenMs(dense.Name(), 10), "ms");
    }
    return 0;
}
