/*
 * Runs library scans on a worker thread and starts them itself when watched folders change. A
 * change reported by FWatch is traced to its library folder, collected in FChanged and handed to
 * Scan once the settle timer runs out. The worker posts its result to the window thread, where
 * Finished joins it, renews the watches, emits the signals and starts whatever was requested
 * meanwhile. One scan runs at a time, and a joinable FThread is the mark that one is running.
 */
#include "windows/LibraryService.h"

#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"
#include "windows/WindowSupport.h"

#include <exception>
#include <filesystem>

namespace vendrel {

TLibraryService::TLibraryService(std::string path, QObject* parent) : QObject(parent), FPath(std::move(path))
{
    FSettle.setSingleShot(true);
    FSettle.setInterval(1000);
    connect(&FSettle, &QTimer::timeout, this, [this] {
        // The set is emptied before the scan starts, so changes that come during it gather for the
        // next one.
        std::vector<std::string> folders(FChanged.begin(), FChanged.end());
        FChanged.clear();
        if (!folders.empty())
            Scan(std::move(folders));
    });
    if (FWatch.Valid()) {
        FWatchNotifier = std::make_unique<QSocketNotifier>(FWatch.Descriptor(), QSocketNotifier::Read);
        connect(FWatchNotifier.get(), &QSocketNotifier::activated, this, [this] {
            for (const std::string& folder : FWatch.Changes())
                FolderChanged(folder);
        });
    }
}

TLibraryService::~TLibraryService()
{
    // The flag is set before the join, so that the window thread need not wait for a full scan. A
    // std::thread still joinable when destroyed would end the program.
    FCancel = true;
    if (FThread.joinable())
        FThread.join();
}

void TLibraryService::Scan(std::vector<std::string> folders)
{
    // Still true after the worker's last step, until Finished has joined it. A request in that gap
    // is kept and started by Finished.
    if (FThread.joinable()) {
        if (folders.empty())
            FPendingAll = true;
        FPending.insert(folders.begin(), folders.end());
        return;
    }
    // Reset only here, with no worker running, so a Cancel meant for the previous scan does not
    // stop this one.
    FCancel = false;
    FThread = std::thread([this, folders = std::move(folders)] {
        QString line;
        try {
            TLibraryDatabase db(FPath, {}, TLibraryDatabase::TCheck::Pages);
            TLibraryScanOptions options;
            options.OnlyFolders = folders;
            options.Cancel = &FCancel;
            options.Progress = [this](const TLibraryScanProgress& p) {
                QMetaObject::invokeMethod(this, [this, p] { emit ScanProgress(p.Done, p.Total); }, Qt::QueuedConnection);
            };
            line = QString::fromStdString(LibraryScanSummaryLine(RunLibraryScan(db, options)));
        } catch (const std::exception& e) {
            line = QString::fromStdString(e.what());
        }
        // Queued, so that Finished runs on the window thread: a thread cannot join itself.
        QMetaObject::invokeMethod(this, [this, line] { Finished(line); }, Qt::QueuedConnection);
    });
}

void TLibraryService::Cancel()
{
    FCancel = true;
    // Without this, Finished would start the waiting folders as soon as the cancelled scan ended.
    FPending.clear();
    FPendingAll = false;
}

void TLibraryService::Finished(const QString& line)
{
    // Must come before Scan below, which takes a joinable thread for a running scan and would only
    // queue the request again.
    if (FThread.joinable())
        FThread.join();
    Rewatch();   // folders made or removed below the library's folders
    emit LibraryChanged();
    emit ScanFinished(line);
    if (FPendingAll || !FPending.empty()) {
        // An empty list means every folder to Scan, so a pending full scan wins over the folders
        // named.
        std::vector<std::string> next;
        if (!FPendingAll)
            next.assign(FPending.begin(), FPending.end());
        FPending.clear();
        FPendingAll = false;
        Scan(std::move(next));
    }
}

void TLibraryService::Rewatch()
{
    std::vector<TLibraryFolder> folders;
    try {
        TLibraryDatabase db(FPath);
        folders = db.Folders();
    } catch (const std::exception&) {
        return;
    }
    // Watches are added and removed, never all dropped and made again: a song copied
    // in meanwhile is not missed.
    std::set<std::string> wanted;
    for (const TLibraryFolder& f : folders) {
        std::error_code ec;
        // A folder that is not there now, such as one on an unmounted disk, is not wanted, so its
        // watches are removed below.
        if (!std::filesystem::is_directory(f.Path, ec))
            continue;
        wanted.insert(f.Path);
        std::filesystem::recursive_directory_iterator it(f.Path, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                wanted.insert(it->path().string());
    }
    for (const std::string& f : FWatch.Folders())
        if (!wanted.count(f))
            FWatch.Remove(f);
    for (const std::string& f : wanted)
        FWatch.Add(f);
}

QStringList TLibraryService::WatchedFolders() const
{
    QStringList out;
    for (const std::string& f : FWatch.Folders())
        out.push_back(PathText(f));
    return out;
}

void TLibraryService::FolderChanged(const std::string& changed)
{
    // The library folder it belongs to: the longest one that holds it.
    std::string owner;
    try {
        TLibraryDatabase db(FPath);
        // The added slash keeps "/songs2/x" from matching "/songs". With both "/songs" and
        // "/songs/new" in the library, a change in "/songs/new/a" goes to "/songs/new".
        for (const TLibraryFolder& f : db.Folders())
            if ((changed == f.Path || changed.rfind(f.Path + "/", 0) == 0) && f.Path.size() > owner.size())
                owner = f.Path;
    } catch (const std::exception&) {
        return;
    }
    if (owner.empty())
        return;
    FChanged.insert(owner);
    // Starting a running timer restarts it, so a long copy is scanned after its last change, not
    // during it.
    FSettle.start();
}

} // namespace vendrel
