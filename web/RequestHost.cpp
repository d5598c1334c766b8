/*
 * Connects the request handlers and their server to the player window, its night and the song
 * library. The constructor only wires things up; Apply or Start makes the server listen and hands
 * the page address to the form, and Stop takes both back. The library is read in two ways: through
 * FLibrary for the handlers, and through one reader per search thread.
 */
#include "web/RequestHost.h"

#include "session/KaraokeNight.h"
#include "session/LibraryDatabase.h"
#include "web/RequestApi.h"
#include "web/RequestServer.h"
#include "windows/HostPassword.h"
#include "windows/QuorvanSoloMidiPlayer.h"

namespace vendrel {

namespace {

constexpr int SearchThreads = 4;

} // namespace

TRequestHost::TRequestHost(TMidiForm& Form, std::string LibraryPath)
    : FForm(Form), FLibraryPath(LibraryPath.empty() ? TLibraryDatabase::DefaultPath() : std::move(LibraryPath))
{
    // The callbacks capture this and read members when called, so a password hash set later by
    // Apply counts at once. A library error becomes an empty result: no hits, or "no such song"
    // for the phone.
    FApi = std::make_unique<TRequestApi>(
        Form.Night(),
        [this](const std::string& Words, int Limit) -> std::vector<TLibraryHit> {
            try {
                if (TLibraryDatabase* Db = Library())
                    return Db->Search(Words, Limit);
            } catch (const ELibrary&) {
            }
            return {};
        },
        [this](int64_t Id) -> std::optional<TLibrarySong> {
            try {
                if (TLibraryDatabase* Db = Library()) {
                    auto Rows = Db->SongsByIds({Id});
                    if (!Rows.empty())
                        return Rows[0];
                }
            } catch (const ELibrary&) {
            }
            return std::nullopt;
        });
    FApi->HostPasswordSet = [this] { return !FPasswordHash.empty(); };
    FApi->CheckHostPassword = [this](const std::string& Typed) { return HostPasswordMatches(FPasswordHash, Typed); };
    FApi->OnSkip = [this] { FForm.Controller().NextSong(); };
    FApi->OnPause = [this] { FForm.Controller().PlayPause(); };
    // The server refers to FApi, so it is created after it and, as the later member, destroyed
    // before it.
    FServer = std::make_unique<TRequestServer>(*FApi);
    // Captures a copy of the path and not this: the search threads must not touch FLibrary.
    FServer->SetSearchThreads(SearchThreads, [Path = FLibraryPath](const std::string& Words, int Limit) {
        // One reader of the library per search thread (WAL: readers never wait).
        thread_local std::unique_ptr<TLibraryDatabase> Reader;
        try {
            // The thread's reader outlives a single search and is reopened when the path differs.
            if (!Reader || Reader->Path() != Path)
                Reader = std::make_unique<TLibraryDatabase>(Path, [](const std::string&) {});
            return Reader->Search(Words, Limit);
        } catch (const ELibrary&) {
            // Drops the failed reader, so the next search on this thread opens a new one.
            Reader.reset();
            return std::vector<TLibraryHit>{};
        }
    });
}

// Stop also clears the page on the form, so the form must still exist here.
TRequestHost::~TRequestHost()
{
    Stop();
}

TLibraryDatabase* TRequestHost::Library()
{
    // Opened on first use. If opening throws, FLibrary stays null and the next call tries again.
    if (!FLibrary)
        FLibrary = std::make_unique<TLibraryDatabase>(FLibraryPath, [](const std::string&) {});
    return FLibrary.get();
}

bool TRequestHost::Apply(const TRequestSettings& Settings)
{
    // Taken over before the server is looked at, so these settings hold even when it is off or
    // cannot listen.
    FPasswordHash = Settings.HostPasswordHash;
    FForm.Night().SetAutoAdmit(Settings.AutoAdmit);
    FForm.Night().SetRotation(Settings.Rotation);
    FForm.SetCountdownSeconds(Settings.CountdownSeconds);
    if (!Settings.On) {
        Stop();
        return true;
    }
    // Already listening on 8080 and asked for 8080: nothing is restarted and open connections
    // stay.
    if (Running() && Port() == Settings.Port)
        return true;
    return Start(quint16(Settings.Port));
}

bool TRequestHost::Start(quint16 Port, const QHostAddress& Address)
{
    if (!FServer->Start(Address, Port)) {
        // Clears the address, so the form does not go on showing one that no longer answers.
        FForm.SetRequestPage({}, {});
        return false;
    }
    const QString Room = QString::fromStdString(FForm.Night().RoomCode());
    FForm.SetRequestPage(FServer->PageUrl(Room), Room);
    return true;
}

void TRequestHost::Stop()
{
    FServer->Stop();
    FForm.SetRequestPage({}, {});
}

bool TRequestHost::Running() const
{
    return FServer->Running();
}

quint16 TRequestHost::Port() const
{
    return FServer->Port();
}

QString TRequestHost::ErrorText() const
{
    return FServer->ErrorText();
}

QString TRequestHost::PageUrl() const
{
    return FServer->PageUrl(QString::fromStdString(FForm.Night().RoomCode()));
}

} // namespace vendrel
