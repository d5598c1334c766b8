/*
 * Brings the song index level with the files on disk. A walk of each chosen folder sets file
 * stamps against the stored ones, which yields the files to read and the ids of rows to drop.
 * Worker threads claim files from the job list through a shared counter and push what they read
 * into a bounded queue; the calling thread pops it, settles title and artist, and writes in short
 * transactions. The job list is complete before the first worker starts and is only read from then
 * on, so it needs no lock.
 */
#include "session/LibraryScan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace vendrel {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t RowsPerTransaction = 500;
constexpr auto TimePerTransaction = std::chrono::milliseconds(250);
// Bounds the memory held by finished songs when reading outruns writing: a worker then waits in
// Push.
constexpr std::size_t QueueLimit = 256;   // rows read and not yet written

struct TJob {
    std::string Path;
    int64_t Size = 0;
    int64_t MtimeNs = 0;
    std::size_t Folder = 0;   // index into the scan's folder list
    bool Known = false;       // the path had a row before
};

struct TDone {
    // Index into the job list; songs arrive in the order the workers finish them, not in the
    // walk's order.
    std::size_t Job = 0;
    TLibraryRead Read;
};

// Workers read, the writer takes. All fields under Lock.
class TReadQueue {
public:
    void Push(TDone done)
    {
        std::unique_lock lock(Lock);
        // Stopped lets a waiting worker through even when the queue is full; without it, joining
        // the workers after a failed write could hang. Nobody pops the extra item then.
        Room.wait(lock, [&] { return Items.size() < QueueLimit || Stopped; });
        Items.push_back(std::move(done));
        Ready.notify_one();
    }
    // False once every worker finished and nothing is left.
    bool Pop(TDone& out, Clock::time_point until)
    {
        std::unique_lock lock(Lock);
        // A timeout gives false too, while workers still run, so the caller asks Finished to tell
        // the two apart. The Workers == 0 part wakes the writer at once when the last worker ends.
        if (!Ready.wait_until(lock, until, [&] { return !Items.empty() || Workers == 0; }))
            return false;
        if (Items.empty())
            return false;
        out = std::move(Items.front());
        Items.pop_front();
        Room.notify_one();
        return true;
    }
    bool Finished()
    {
        std::lock_guard lock(Lock);
        return Workers == 0 && Items.empty();
    }
    // Called once by each worker, after its last Push. That order is what lets Finished trust a
    // zero count with an empty queue.
    void WorkerDone()
    {
        std::lock_guard lock(Lock);
        --Workers;
        Ready.notify_all();
    }
    void Stop()
    {
        std::lock_guard lock(Lock);
        Stopped = true;
        Room.notify_all();
    }

    std::mutex Lock;
    std::condition_variable Ready;
    std::condition_variable Room;
    std::deque<TDone> Items;
    int Workers = 0;
    bool Stopped = false;
};

// The count runs from the file clock's own epoch, which the standard leaves open: compare it with
// stamps made the same way, not with calendar time. When ec is set the number means nothing.
int64_t MtimeNsOf(const fs::directory_entry& entry, std::error_code& ec)
{
    const fs::file_time_type t = entry.last_write_time(ec);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

TLibraryScanSummary RunLibraryScan(TLibraryDatabase& db, const TLibraryScanOptions& options)
{
    const Clock::time_point start = Clock::now();
    TLibraryScanSummary summary;
    const auto cancelled = [&] { return options.Cancel && options.Cancel->load(std::memory_order_relaxed); };

    std::vector<TLibraryFolder> folders = db.Folders();
    // Filled before the OnlyFolders filter, so a library folder nested in a chosen one is still
    // skipped there even if it is not scanned this time.
    std::set<std::string> allFolders;
    for (const TLibraryFolder& f : folders)
        allFolders.insert(f.Path);
    if (!options.OnlyFolders.empty()) {
        std::erase_if(folders, [&](const TLibraryFolder& f) {
            return std::find(options.OnlyFolders.begin(), options.OnlyFolders.end(), f.Path) ==
                   options.OnlyFolders.end();
        });
    }
    summary.Folders = int64_t(allFolders.size());

    // Walk: what is on disk against what the index holds.
    std::vector<TJob> jobs;
    std::vector<int64_t> gone;
    for (std::size_t fi = 0; fi < folders.size(); ++fi) {
        const TLibraryFolder& folder = folders[fi];
        std::unordered_map<std::string, TLibraryStamp> stamps = db.Stamps(folder.Id);
        std::error_code ec;
        // Links to directories are not followed, so a link back to a parent cannot make the walk
        // endless.
        fs::recursive_directory_iterator it(folder.Path, fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            summary.MissingFolders.push_back(folder.Path);
            continue;   // an unplugged drive keeps its songs listed
        }
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const fs::directory_entry& entry = *it;
            std::error_code e2;
            if (entry.is_directory(e2)) {
                // A library folder inside another one scans its own files.
                if (allFolders.count(entry.path().string()))
                    it.disable_recursion_pending();
                continue;
            }
            std::string path = entry.path().string();
            if (!entry.is_regular_file(e2) || !IsLibrarySongFile(path))
                continue;
            const int64_t size = int64_t(entry.file_size(e2));
            const int64_t mtime = MtimeNsOf(entry, e2);
            if (e2)
                continue;
            ++summary.Files;
            const auto found = stamps.find(path);
            if (found != stamps.end()) {
                // Compared for equality, not for newer: a file replaced by an older copy is read
                // again too.
                const bool same = found->second.Size == size && found->second.MtimeNs == mtime;
                // Each song file met takes its stamp out, changed or not; what is left after a
                // full walk are the rows whose file was not met.
                stamps.erase(found);
                if (same) {
                    ++summary.Unchanged;
                    continue;
                }
                jobs.push_back({std::move(path), size, mtime, fi, true});
            } else {
                jobs.push_back({std::move(path), size, mtime, fi, false});
            }
        }
        if (ec) {
            // The walk broke off: rows it did not reach stay.
            summary.MissingFolders.push_back(folder.Path);
            continue;
        }
        for (const auto& [path, stamp] : stamps)
            gone.push_back(stamp.Id);
    }

    // Read on the workers, write here.
    TReadQueue queue;
    std::atomic<std::size_t> next{0};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than files: 8 cores and 3 jobs give 3 workers. The inner 1 only keeps the
    // minimum above zero; without jobs no thread starts.
    const std::size_t threads = std::min<std::size_t>(options.Threads > 0 ? std::size_t(options.Threads) : cores,
                                                      std::max<std::size_t>(1, jobs.size()));
    std::vector<std::thread> workers;
    // Set before any thread starts, else the writer could find a zero count and an empty queue and
    // leave early. With no jobs it stays 0 and the write loop ends at once.
    queue.Workers = jobs.empty() ? 0 : int(threads);
    // The workers hold references to this function's locals, so every way out after they start
    // must join them first. Stop comes before the joins to free those waiting in Push.
    const auto stopWorkers = [&] {
        queue.Stop();
        for (std::thread& t : workers)
            if (t.joinable())
                t.join();
    };
    if (!jobs.empty()) {
        for (std::size_t i = 0; i < threads; ++i)
            workers.emplace_back([&] {
                for (;;) {
                    if (cancelled())
                        break;
                    // Hands each index to exactly one worker; an index past the end means the list
                    // is used up.
                    const std::size_t j = next.fetch_add(1);
                    if (j >= jobs.size())
                        break;
                    {
                        std::lock_guard lock(queue.Lock);
                        if (queue.Stopped)
                            break;
                    }
                    TDone done{j, ReadLibrarySong(jobs[j].Path, jobs[j].Size, jobs[j].MtimeNs, options.Melody)};
                    queue.Push(std::move(done));
                }
                queue.WorkerDone();
            });
    }

    try {
        TLibraryScanProgress progress{0, int64_t(jobs.size())};
        bool open = false;
        std::size_t rows = 0;
        Clock::time_point opened;
        const auto commit = [&] {
            if (!open)
                return;
            db.Commit();
            open = false;
            if (options.Progress)
                options.Progress(progress);
        };
        const auto begin = [&] {
            if (open)
                return;
            db.Begin();
            open = true;
            rows = 0;
            opened = Clock::now();
        };
        // Removals get a transaction of their own, before the first new row is written.
        if (!gone.empty()) {
            begin();
            for (int64_t id : gone)
                db.DeleteSong(id);
            summary.Removed = int64_t(gone.size());
            commit();
        }
        const auto known = [&](const std::string& key) { return db.IsKnownArtist(key); };
        while (!queue.Finished()) {
            TDone done;
            // With a transaction open, the wait ends when its 250 ms are up, so slow files cannot
            // keep it open and block other writers. With none open, the timeout only leads back to
            // the Finished check.
            if (!queue.Pop(done, open ? opened + TimePerTransaction : Clock::now() + TimePerTransaction)) {
                commit();
                continue;
            }
            begin();
            const TJob& job = jobs[done.Job];
            TLibraryEntry& entry = done.Read.Entry;
            entry.Song.FolderId = folders[job.Folder].Id;
            // Done here and not on the workers because the rule may ask db for known artists, and
            // db belongs to this thread.
            const TSongTitle title =
                SongTitleOf(done.Read.Headers, done.Read.Encoding, job.Path, folders[job.Folder].Pattern, known);
            entry.Song.Title = title.Title;
            entry.Song.Artist = title.Artist;
            db.PutSong(entry);
            ++(job.Known ? summary.Updated : summary.Added);
            // Counted on top of added or updated: a new file that fails to load raises both Added
            // and Failed.
            if (!entry.Song.Error.empty())
                ++summary.Failed;
            ++progress.Done;
            // Whichever limit comes first: 500 quick rows commit by count, 40 slow ones by time.
            // The check follows a write, so the last row may run a little over.
            if (++rows >= RowsPerTransaction || Clock::now() - opened >= TimePerTransaction)
                commit();
        }
        commit();
        // A cancel that comes after the last file was written, say 10 of 10, does not count as
        // cancelled.
        summary.Cancelled = cancelled() && progress.Done < progress.Total;
    } catch (...) {
        // Undoes the open transaction only; batches committed earlier stay in the index.
        db.Rollback();
        stopWorkers();
        throw;
    }
    stopWorkers();
    // Counted over the whole index, so songs of folders left out of this scan are included.
    summary.Songs = db.SongCount();
    summary.FailedTotal = db.FailedCount();
    summary.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return summary;
}

std::string LibraryScanSummaryLine(const TLibraryScanSummary& s)
{
    // Hundredths by hand: the window's locale may write a decimal comma.
    const long long centis = std::llround(s.Seconds * 100);
    // Padded to two digits: 3.05 s gives 305, so 3 and "5", written "3.05".
    const std::string hundredths = std::to_string(centis % 100);
    const std::string seconds =
        std::to_string(centis / 100) + "." + (hundredths.size() < 2 ? "0" : "") + hundredths;
    std::string line = "library: " + std::to_string(s.Songs) + " songs (" + std::to_string(s.FailedTotal) +
                       " failing) in " + std::to_string(s.Folders) + (s.Folders == 1 ? " folder; " : " folders; ") +
                       std::to_string(s.Added) + " added, " + std::to_string(s.Updated) + " updated, " +
                       std::to_string(s.Removed) + " removed, " + std::to_string(s.Unchanged) + " unchanged, " +
                       std::to_string(s.Failed) + " failed; " + seconds + " s";
    for (const std::string& f : s.MissingFolders)
        line += "; not readable: " + f;
    if (s.Cancelled)
        line += ", cancelled";
    return line;
}

} // namespace vendrel
