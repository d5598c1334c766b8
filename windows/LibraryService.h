#pragma once
// TLibraryService: the song library while the player runs. It scans on a thread of
// its own (the workers of session/LibraryScan.h under it), says how far a scan has
// come, and watches the library's folders so new, changed and removed songs are
// indexed within seconds (a directory change waits a second for more to come, then
// rescans the folders it touched). A file written in place counts, not only files
// made, removed or renamed (platform/FolderWatch.h).
//
//   TLibraryService Library(TLibraryDatabase::DefaultPath());
//   connect(&Library, &TLibraryService::ScanFinished, ...);
//   Library.Scan();            // every folder; a scan already running rescans after it
//   Library.Cancel();
//
// Threads: made, used and destroyed on the window thread; its signals come there
// (queued from the scan thread). The scan thread opens its own connection to the index
// and touches nothing else of this object but the cancel flag and queued calls.

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderWatch.h"

namespace vendrel {

class TLibraryService : public QObject {
    Q_OBJECT

public:
    explicit TLibraryService(std::string Path, QObject* Parent = nullptr);
    ~TLibraryService() override;

    const std::string& Path() const { return FPath; }
    // Starts a scan of Folders (every folder when empty); while one runs, another
    // of these folders follows it.
    void Scan(std::vector<std::string> Folders = {});
    void Cancel();
    bool Scanning() const { return FThread.joinable(); }
    // Watches the library's folders and every folder below them, as the index names them now.
    void Rewatch();
    // How long a folder's change waits for more before its rescan, ms.
    void SetSettleMs(int Ms) { FSettle.setInterval(Ms); }
    QStringList WatchedFolders() const;

signals:
    void ScanProgress(qint64 Done, qint64 Total);
    // Line: the scan's summary (session/LibraryScan.h); an index error's message instead.
    void ScanFinished(const QString& Line);
    // A scan wrote something: lists of songs are to be read again.
    void LibraryChanged();

private:
    void Finished(const QString& Line);
    void FolderChanged(const std::string& Folder);

    std::string FPath;
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    std::set<std::string> FPending;     // folders to rescan after the running scan
    bool FPendingAll = false;
    vendrel::FolderWatch FWatch;
    std::unique_ptr<QSocketNotifier> FWatchNotifier;
    QTimer FSettle;
    std::set<std::string> FChanged;     // library folders touched since the last settle
};

} // namespace vendrel
