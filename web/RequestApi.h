#pragma once
// TRequestApi: what the phones' request page may ask of the player, as plain
// requests and answers, without a socket (web/RequestServer.h puts it on HTTP;
// the tests and the fuzz target call it directly). Endpoints (README.md):
//
//   GET  /                 the page;  GET /page.js, /page.css its script and look
//   POST /api/phone        {}                                  -> {"token"}
//   GET  /api/search?q=W   the library's best 30 hits          -> {"songs":[{id,title,artist,lengthMs}]}
//   POST /api/request      {token, room, singer, song}         -> {"result":"queued"|"waiting","id"}
//   POST /api/withdraw     {token, room, id}                   -> {"result":"withdrawn"}
//   GET  /api/queue?token=T                                    -> {"queue":[...], "host":bool}
//   POST /api/host         {password, action, index?, to?}     -> {"result":"done"}
//
//   TRequestApi Api(Night, Search, SongById);
//   TWebAnswer A = Api.Handle({"POST", "/api/request", Body, "10.0.0.2"}, NowMs);
//
// Everything here is hostile input: bodies above MaxBody bytes, search text above
// MaxSearch bytes, JSON that is no object and unknown paths are refused with a
// status and a short JSON error; songs are named by library id only and no answer
// holds a path; every text is JSON with <, > and & written as \u escapes, and the
// page puts texts in with textContent only. A request needs the room code of the
// stage and a token this server gave out; the host's actions need the host
// password (no password set: they are refused, and the page does not offer them).
// Window thread only (the server runs on the window's event loop).

#include "session/KaraokeNight.h"
#include "session/LibraryDatabase.h"
#include "session/SongQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vendrel {

struct TWebRequest {
    std::string Method;        // "GET", "POST", ...
    std::string Target;        // path and query as sent: "/api/search?q=abba"
    std::string Body;
    std::string Address;       // the peer's address, for the rate limits
};

struct TWebAnswer {
    int Status = 200;
    std::string ContentType = "application/json";
    std::string Body;
};

class TRequestApi {
public:
    static constexpr std::size_t MaxBody = 4096;        // bytes of a request body
    static constexpr std::size_t MaxTarget = 1024;      // bytes of path and query
    static constexpr std::size_t MaxSearch = 100;       // bytes of search text
    static constexpr int SearchHits = 30;
    static constexpr std::size_t MaxPhones = 4096;      // tokens kept; the oldest go first

    using TSearch = std::function<std::vector<TLibraryHit>(const std::string& Words, int Limit)>;
    using TSongById = std::function<std::optional<TLibrarySong>(int64_t Id)>;

    TRequestApi(TKaraokeNight& Night, TSearch Search, TSongById SongById);

    TWebAnswer Handle(const TWebRequest& Request, int64_t NowMs);

    // A search, in two halves so that the search itself may run on another thread
    // (web/RequestServer.h): the words of a search target ("/api/search?q=...")
    // or the answer that refuses it, and the answer of its hits. Any thread.
    static bool IsSearch(const TWebRequest& Request);
    static std::optional<std::string> SearchWords(const std::string& Target, TWebAnswer& Refusal);
    static TWebAnswer SearchAnswer(const std::vector<TLibraryHit>& Hits);

    // The host's password check ("" when none is set: host actions are refused) and
    // what the actions do in the player.
    std::function<bool(const std::string& Password)> CheckHostPassword;
    std::function<bool()> HostPasswordSet;
    std::function<void()> OnSkip;
    std::function<void()> OnPause;

    // For tests: a token as the page gets one.
    std::string NewPhone();

private:
    TWebAnswer Search(const std::string& Query);
    TWebAnswer Request(const std::string& Body, const std::string& Address, int64_t NowMs);
    TWebAnswer Withdraw(const std::string& Body);
    TWebAnswer Queue(const std::string& Query);
    TWebAnswer Host(const std::string& Body, int64_t NowMs);
    bool KnownPhone(const std::string& Token) const;

    TKaraokeNight& FNight;
    TSearch FSearch;
    TSongById FSongById;
    std::unordered_set<std::string> FPhones;
    std::deque<std::string> FPhoneOrder;
    std::deque<int64_t> FHostTries;   // failed password times, for a slow-down
};

// Text made safe for HTML (&, <, >, ", ' as entities); the stage and window draw
// plain text, this is for anything that builds markup.
std::string HtmlEscape(const std::string& Text);

} // namespace vendrel
