// The library window over 100,000 songs: what scrolling costs (one jump of the list
// and its painting, each jump to rows not seen yet) and what the window holds.
// Prints one "name value unit" line per figure:
//   window_library_scroll_p99_ms   99th percentile of one scroll step and its paint
//   window_library_scroll_max_ms   the slowest step
//   window_library_open_ms         making and showing the window (all ids read)
//   window_library_rss_mb          memory the window added to the process (resident)
// Runs on the offscreen platform unless another is chosen; the index lies in a
// temporary folder.

#include "session/LibraryDatabase.h"
#include "windows/LibraryModel.h"
#include "windows/LibraryService.h"
#include "windows/LibraryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using vendrel::TLibraryForm;
using vendrel::TLibraryService;

namespace {

double ResidentMb()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char name[] = "/tmp/vendrel-library-window-bench-XXXXXX";
    const std::filesystem::path root = mkdtemp(name);
    const std::string path = (root / "library.sqlite").string();
    {
        vendrel::TLibraryDatabase db(path);
        db.AddFolder("/bench");
        const int64_t folder = db.Folders()[0].Id;
        std::mt19937 r(8);
        db.Begin();
        for (int i = 0; i < 100000; ++i) {
            vendrel::TLibraryEntry e;
            e.Song.FolderId = folder;
            e.Song.Path = "/bench/disc" + std::to_string(i / 500) + "/Some Band " + std::to_string(r() % 900) +
                          " - A Song Title Of Some Length " + std::to_string(i) + ".kar";
            e.Song.Title = "A Song Title Of Some Length " + std::to_string(r() % 100000);
            e.Song.Artist = "Some Band " + std::to_string(r() % 900);
            e.Song.LengthMs = int32_t(60000 + r() % 240000);
            db.PutSong(e);
        }
        db.Commit();
    }

    QApplication app(argc, argv);
    const double before = ResidentMb();
    QElapsedTimer opening;
    opening.start();
    TLibraryService service(path);
    TLibraryForm form(nullptr, service);
    form.resize(900, 700);
    form.show();
    QApplication::processEvents();
    const double openMs = double(opening.nsecsElapsed()) / 1e6;

    QScrollBar* bar = form.List->verticalScrollBar();
    std::vector<double> steps;
    std::mt19937 r(9);
    for (int i = 0; i < 400; ++i) {
        // Half the steps jump anywhere (a drag of the scroll bar), half page down.
        const int to = i % 2 ? int(r() % unsigned(bar->maximum() + 1)) : std::min(bar->maximum(), bar->value() + bar->pageStep());
        QElapsedTimer t;
        t.start();
        bar->setValue(to);
        form.List->viewport()->repaint();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(steps.begin(), steps.end());
    const double after = ResidentMb();
    std::printf("window_library_scroll_p99_ms %.2f ms\n", steps[steps.size() * 99 / 100]);
    std::printf("window_library_scroll_max_ms %.2f ms\n", steps.back());
    std::printf("window_library_open_ms %.1f ms\n", openMs);
    std::printf("window_library_rss_mb %.1f MB\n", after - before);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
