/*
 * Turns one request into one answer: Handle checks sizes, splits the target into path and query,
 * and passes the rest to the handler for that path. The handlers read JSON fields through small
 * helpers that give "", -1 or nothing for a missing or mistyped value, so the later token and
 * range checks cover those cases too. NewPhone must have given out a token before a song request
 * or a withdrawal is accepted. The queue lives in the night passed in; kept here are the tokens
 * and the times of failed host passwords. Time arrives as NowMs, so no clock is read.
 */
#include "web/RequestApi.h"

#include "web/RequestPage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrlQuery>

#include <random>

namespace vendrel {

namespace {

// How long a failed password counts. Failures at 0, 1, 2, 3 and 4 s block the host's tries until
// 60 s, when the first one drops out.
constexpr int64_t HostTryWindowMs = 60'000;
constexpr std::size_t HostTriesPerMinute = 5;

// JSON with <, > and & as \u escapes: safe even where a browser guesses HTML.
std::string JsonText(const QJsonObject& Object)
{
    const QByteArray Raw = QJsonDocument(Object).toJson(QJsonDocument::Compact);
    std::string Out;
    Out.reserve(std::size_t(Raw.size()));
    for (char C : Raw) {
        switch (C) {
        case '<': Out += "\\u003c"; break;
        case '>': Out += "\\u003e"; break;
        case '&': Out += "\\u0026"; break;
        default: Out += C;
        }
    }
    return Out;
}

TWebAnswer Json(int Status, const QJsonObject& Object)
{
    return {Status, "application/json", JsonText(Object)};
}

TWebAnswer Error(int Status, const char* Why)
{
    return Json(Status, QJsonObject{{"error", Why}});
}

// The body as a JSON object, or nothing.
std::optional<QJsonObject> ObjectOf(const std::string& Body)
{
    // An empty body is a parse error, and a valid array is refused by isObject, so callers test
    // just for nullopt.
    QJsonParseError Problem{};
    const QJsonDocument Doc = QJsonDocument::fromJson(QByteArray(Body.data(), qsizetype(Body.size())), &Problem);
    if (Problem.error != QJsonParseError::NoError || !Doc.isObject())
        return std::nullopt;
    return Doc.object();
}

// A missing key or a value that is no string gives "", which callers treat like an empty field.
std::string Utf8(const QJsonValue& Value)
{
    return Value.isString() ? Value.toString().toStdString() : std::string();
}

// A whole number of a JSON value, or -1.
int64_t IdOf(const QJsonValue& Value)
{
    if (!Value.isDouble())
        return -1;
    // The range is tested before the cast, since converting a double outside int64_t is undefined.
    // Up to 9e15, below 2^53, a double holds each whole number exactly. 12.0 gives 12; 2.5 changes
    // in the round trip and gives -1.
    const double D = Value.toDouble();
    if (D < 0 || D > 9e15 || D != double(int64_t(D)))
        return -1;
    return int64_t(D);
}

QUrlQuery QueryOf(const std::string& Query)
{
    return QUrlQuery(QString::fromUtf8(Query.data(), qsizetype(Query.size())));
}

// Decodes percent escapes, so "rock%20roll" gives "rock roll"; a '+' stays a plus. A missing key
// gives "".
std::string QueryItem(const QUrlQuery& Query, const char* Key)
{
    return Query.queryItemValue(Key, QUrl::FullyDecoded).toStdString();
}

// No default in the switch, so a compiler can warn when TRequestAnswer grows; a value without a
// case ends as 500.
int Status(TRequestAnswer Answer)
{
    switch (Answer) {
    case TRequestAnswer::Queued:
    case TRequestAnswer::Waiting: return 200;
    case TRequestAnswer::WrongRoom: return 403;
    case TRequestAnswer::BadName: return 400;
    case TRequestAnswer::TooFast: return 429;
    case TRequestAnswer::TooMany: return 409;
    }
    return 500;
}

} // namespace

// One pass over the input, so the '&' of an entity just written is not escaped again.
std::string HtmlEscape(const std::string& Text)
{
    std::string Out;
    for (char C : Text) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        case '\'': Out += "&#39;"; break;
        default: Out += C;
        }
    }
    return Out;
}

// The night is held by reference and must outlive this object. Either function may be empty:
// searches then find nothing and no song is known.
TRequestApi::TRequestApi(TKaraokeNight& Night, TSearch Search, TSongById SongById)
    : FNight(Night), FSearch(std::move(Search)), FSongById(std::move(SongById))
{
}

std::string TRequestApi::NewPhone()
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::random_device Random;
    std::string Token;
    // 8 random words give 4 digits each, taken from the low 4 bits of each byte: 32 hex digits.
    for (int I = 0; I < 8; ++I) {
        uint32_t Word = Random();
        for (int N = 0; N < 4; ++N, Word >>= 8)
            Token += Hex[Word & 15];
    }
    // FPhones answers lookups and FPhoneOrder remembers the order of issue; both must change
    // together. The oldest token goes even if its phone is still active, and that phone then gets
    // "unknown phone" until it fetches another. Erase reads the front, so it comes before
    // pop_front.
    if (FPhoneOrder.size() >= MaxPhones) {
        FPhones.erase(FPhoneOrder.front());
        FPhoneOrder.pop_front();
    }
    FPhones.insert(Token);
    FPhoneOrder.push_back(Token);
    return Token;
}

bool TRequestApi::KnownPhone(const std::string& Token) const
{
    return !Token.empty() && FPhones.count(Token) != 0;
}

TWebAnswer TRequestApi::Handle(const TWebRequest& Request, int64_t NowMs)
{
    if (Request.Target.size() > MaxTarget)
        return Error(414, "too long");
    if (Request.Body.size() > MaxBody)
        return Error(413, "too large");
    // "/api/search?q=abba" splits into "/api/search" and "q=abba". Without a '?', find gives npos
    // and substr takes the whole target as the path.
    const std::size_t Mark = Request.Target.find('?');
    const std::string Path = Request.Target.substr(0, Mark);
    const std::string Query = Mark == std::string::npos ? std::string() : Request.Target.substr(Mark + 1);
    const bool Get = Request.Method == "GET" || Request.Method == "HEAD";
    const bool Post = Request.Method == "POST";

    if (Get && (Path == "/" || Path == "/index.html"))
        return {200, "text/html; charset=utf-8", RequestPageHtml()};
    if (Get && Path == "/page.js")
        return {200, "text/javascript; charset=utf-8", RequestPageScript()};
    if (Get && Path == "/page.css")
        return {200, "text/css; charset=utf-8", RequestPageStyle()};
    // Search gets the whole target because SearchWords splits it itself, as it must when called
    // without Handle.
    if (Get && Path == "/api/search")
        return Search(Request.Target);
    if (Get && Path == "/api/queue")
        return Queue(Query);
    if (Post && Path == "/api/phone")
        return Json(200, QJsonObject{{"token", QString::fromStdString(NewPhone())}});
    // The parameter Request hides the method of that name, hence this->.
    if (Post && Path == "/api/request")
        return this->Request(Request.Body, Request.Address, NowMs);
    if (Post && Path == "/api/withdraw")
        return Withdraw(Request.Body);
    if (Post && Path == "/api/host")
        return Host(Request.Body, NowMs);
    // Reached when no route took the request: a path listed here exists but not for this method,
    // so it gets 405 instead of 404. A new route needs its path here as well.
    static const char* const Known[] = {"/", "/index.html", "/page.js", "/page.css", "/api/search", "/api/queue",
                                        "/api/phone", "/api/request", "/api/withdraw", "/api/host"};
    for (const char* K : Known)
        if (Path == K)
            return Error(405, "method not allowed");
    return Error(404, "not found");
}

bool TRequestApi::IsSearch(const TWebRequest& Request)
{
    return (Request.Method == "GET" || Request.Method == "HEAD") &&
           Request.Target.substr(0, Request.Target.find('?')) == "/api/search";
}

// Returns the words or fills Refusal, which is left untouched on success. The target's size is
// checked again because this can be called without going through Handle.
std::optional<std::string> TRequestApi::SearchWords(const std::string& Target, TWebAnswer& Refusal)
{
    if (Target.size() > MaxTarget) {
        Refusal = Error(414, "too long");
        return std::nullopt;
    }
    const std::size_t Mark = Target.find('?');
    const std::string Words =
        QueryItem(QueryOf(Mark == std::string::npos ? std::string() : Target.substr(Mark + 1)), "q");
    // Counts bytes after decoding: "%C3%A4" is six bytes in the target but two here.
    if (Words.size() > MaxSearch) {
        Refusal = Error(400, "search too long");
        return std::nullopt;
    }
    return Words;
}

TWebAnswer TRequestApi::SearchAnswer(const std::vector<TLibraryHit>& Hits)
{
    QJsonArray Songs;
    // JSON numbers are doubles in Qt, so the id is converted explicitly; IdOf reads it back when
    // the phone asks for the song.
    for (const TLibraryHit& Hit : Hits)
        Songs.append(QJsonObject{{"id", double(Hit.Id)},
                                 {"title", QString::fromStdString(Hit.Title)},
                                 {"artist", QString::fromStdString(Hit.Artist)},
                                 {"lengthMs", Hit.LengthMs}});
    return Json(200, QJsonObject{{"songs", Songs}});
}

TWebAnswer TRequestApi::Search(const std::string& Target)
{
    TWebAnswer Refusal;
    const std::optional<std::string> Words = SearchWords(Target, Refusal);
    if (!Words)
        return Refusal;
    return SearchAnswer(FSearch ? FSearch(*Words, SearchHits) : std::vector<TLibraryHit>{});
}

TWebAnswer TRequestApi::Request(const std::string& Body, const std::string& Address, int64_t NowMs)
{
    const auto Object = ObjectOf(Body);
    if (!Object)
        return Error(400, "bad json");
    const std::string Token = Utf8((*Object)["token"]);
    if (!KnownPhone(Token))
        return Error(403, "unknown phone");
    const std::string Singer = Utf8((*Object)["singer"]);
    // Counted in bytes, of which one UTF-8 code point takes up to 4.
    if (Singer.size() > 4 * MaxSingerName)
        return Error(400, "name too long");
    const int64_t SongId = IdOf((*Object)["song"]);
    // An id of 0 or -1 skips the lookup. The result is not reported until the room code has been
    // compared below.
    const std::optional<TLibrarySong> Song = SongId > 0 && FSongById ? FSongById(SongId) : std::nullopt;
    const std::string Room = Utf8((*Object)["room"]);
    // The room code first: without it nothing, not even whether a song exists, is told.
    if (Room != FNight.RoomCode())
        return Error(403, RequestAnswerName(TRequestAnswer::WrongRoom));
    // A library row that carries an error is refused just like an unknown id.
    if (!Song || !Song->Error.empty())
        return Error(404, "no such song");
    uint64_t Id = 0;
    const TRequestAnswer Answer = FNight.Request(
        {Token, Address, Singer, Room, {Song->Id, Song->Path, Song->Title, Song->Artist, Song->LengthMs}}, NowMs, &Id);
    // Both Queued and Waiting map to 200; the "result" text tells the phone which one it was.
    if (Status(Answer) != 200)
        return Error(Status(Answer), RequestAnswerName(Answer));
    return Json(200, QJsonObject{{"result", RequestAnswerName(Answer)}, {"id", double(Id)}});
}

TWebAnswer TRequestApi::Withdraw(const std::string& Body)
{
    const auto Object = ObjectOf(Body);
    if (!Object)
        return Error(400, "bad json");
    const std::string Token = Utf8((*Object)["token"]);
    if (!KnownPhone(Token))
        return Error(403, "unknown phone");
    if (Utf8((*Object)["room"]) != FNight.RoomCode())
        return Error(403, RequestAnswerName(TRequestAnswer::WrongRoom));
    const int64_t Id = IdOf((*Object)["id"]);
    // The token goes along with the id, and a refusal gives one answer that does not say whether
    // the id exists.
    if (Id <= 0 || !FNight.Withdraw(uint64_t(Id), Token))
        return Error(404, "no such request of yours");
    return Json(200, QJsonObject{{"result", "withdrawn"}});
}

TWebAnswer TRequestApi::Queue(const std::string& Query)
{
    const std::string Token = QueryItem(QueryOf(Query), "token");
    // An unknown token still gets the queue, but without ids. This test also keeps an empty token
    // from matching a line whose Phone is empty.
    const bool Mine = KnownPhone(Token);
    QJsonArray Lines;
    for (const TQueueLine& Line : FNight.Lines()) {
        QJsonObject Item{{"singer", QString::fromStdString(Line.Singer)},
                         {"title", QString::fromStdString(Line.Title)},
                         {"artist", QString::fromStdString(Line.Artist)},
                         {"lengthMs", Line.LengthMs},
                         {"waiting", !Line.Approved}};
        // Only the phone that asked sees a request's id (what withdrawing needs).
        if (Mine && Line.Phone == Token) {
            Item["mine"] = true;
            Item["id"] = double(Line.RequestId);
        }
        Lines.append(Item);
    }
    const bool Host = HostPasswordSet && HostPasswordSet();
    return Json(200, QJsonObject{{"queue", Lines}, {"host", Host}});
}

TWebAnswer TRequestApi::Host(const std::string& Body, int64_t NowMs)
{
    if (!HostPasswordSet || !HostPasswordSet() || !CheckHostPassword)
        return Error(403, "no host password set");
    const auto Object = ObjectOf(Body);
    if (!Object)
        return Error(400, "bad json");
    // Failures are stored in time order, so expired ones are all at the front. A body that is no
    // JSON object was refused above and does not count as a try.
    while (!FHostTries.empty() && NowMs - FHostTries.front() >= HostTryWindowMs)
        FHostTries.pop_front();
    // Tested before the password, so while five failures are fresh even the right one gets 429.
    // Successful tries are not counted.
    if (FHostTries.size() >= HostTriesPerMinute)
        return Error(429, "too-fast");
    if (!CheckHostPassword(Utf8((*Object)["password"]))) {
        FHostTries.push_back(NowMs);
        return Error(403, "wrong password");
    }
    const std::string Action = Utf8((*Object)["action"]);
    // A copy, so the Line reference taken below stays valid while the night changes its queue.
    const std::vector<TQueueLine> Lines = FNight.Lines();
    const int64_t Index = IdOf((*Object)["index"]);
    if (Action == "skip") {
        if (OnSkip)
            OnSkip();
    } else if (Action == "pause") {
        if (OnPause)
            OnPause();
    } else if (Action == "remove" || Action == "approve") {
        if (Index < 0 || std::size_t(Index) >= Lines.size())
            return Error(400, "no such line");
        // Approve goes by request id. Remove does too, except for a line with id 0, which can be
        // named only by its position.
        const TQueueLine& Line = Lines[std::size_t(Index)];
        if (Action == "approve" ? !FNight.Approve(Line.RequestId)
                                : !(Line.RequestId ? FNight.Remove(Line.RequestId) : FNight.RemoveQueued(std::size_t(Index))))
            return Error(400, "no such line");
    } else if (Action == "move") {
        // A missing "index" or "to" reads as -1 and must be stopped here, as the cast to size_t
        // would make it huge. Positions past the end are left to MoveQueued to refuse.
        const int64_t To = IdOf((*Object)["to"]);
        if (Index < 0 || To < 0 || !FNight.MoveQueued(std::size_t(Index), std::size_t(To)))
            return Error(400, "no such line");
    } else {
        return Error(400, "unknown action");
    }
    return Json(200, QJsonObject{{"result", "done"}});
}

} // namespace vendrel
