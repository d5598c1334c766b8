/*
 * Takes song requests through room, name, rate and count checks into the open list FOpen, and puts
 * approved ones into the song queue. The queue knows nothing of request ids, so QueueIndexes works
 * out afresh, by path and singer, which song belongs to which request. QueueChanged uses this to
 * drop approved requests whose song has left, and has to run after the queue shrinks by other
 * means. With rotation on, Arrange reorders the queue after songs are added or started. Listeners
 * hear of changes through OnChange.
 */
#include "session/KaraokeNight.h"

#include "session/SingerMemory.h"
#include "session/SongQueue.h"

#include <algorithm>
#include <random>

namespace vendrel {

namespace {

// The window slides: a request made at 5'000 still counts at 64'999 and no longer at 65'000.
constexpr int64_t RateWindowMs = 60'000;

} // namespace

const char* RequestAnswerName(TRequestAnswer Answer)
{
    switch (Answer) {
    case TRequestAnswer::Queued: return "queued";
    case TRequestAnswer::Waiting: return "waiting";
    case TRequestAnswer::WrongRoom: return "wrong-room";
    case TRequestAnswer::BadName: return "bad-name";
    case TRequestAnswer::TooFast: return "too-fast";
    case TRequestAnswer::TooMany: return "too-many";
    }
    return "?";
}

TKaraokeNight::TKaraokeNight(SongQueue& Queue, TSingerMemory& Regulars)
    : FQueue(Queue), FRegulars(Regulars), FRoom(NewRoomCode())
{
}

std::string TKaraokeNight::NewRoomCode()
{
    // No 0/O, 1/I/L, 2/Z, 5/S, 8/B: read off a television across a room.
    static constexpr char Letters[] = "ACDEFHJKMNPRTWXY3479";
    std::random_device Random;
    // Both bounds are inclusive and sizeof counts the closing zero, so the last letter is at
    // sizeof - 2: 20 letters, indexes 0 to 19.
    std::uniform_int_distribution<std::size_t> Pick(0, sizeof(Letters) - 2);
    std::string Code;
    for (int I = 0; I < 4; ++I)
        Code += Letters[Pick(Random)];
    return Code;
}

void TKaraokeNight::Changed()
{
    if (OnChange)
        OnChange();
}

// Switching off leaves the queue in its present order, since Arrange then returns at once.
void TKaraokeNight::SetRotation(bool On)
{
    if (FRotationOn == On)
        return;
    FRotationOn = On;
    Arrange();
    Changed();
}

void TKaraokeNight::Arrange()
{
    if (!FRotationOn)
        return;
    std::vector<std::string> SingerOf;
    for (std::size_t I = 0; I < FQueue.Songs().size(); ++I)
        SingerOf.push_back(FQueue.Singer(I));
    // The rotation is told of each singer in the queue before it is asked for an order, so songs
    // that did not come through Request take part too.
    for (const std::string& S : SingerOf)
        FRotation.Join(S);
    FQueue.Reorder(FRotation.Order(SingerOf));
}

// Only tests; Request records the time once all checks have passed, so refused requests do not use
// up the allowance. The times of a key are expected oldest first, which holds as long as NowMs
// never runs backwards.
bool TKaraokeNight::WithinRate(const std::string& Key, int64_t NowMs)
{
    // Old times go first, and keys with none left, so the map stays small.
    for (auto It = FRecent.begin(); It != FRecent.end();) {
        while (!It->second.empty() && NowMs - It->second.front() >= RateWindowMs)
            It->second.pop_front();
        It = It->second.empty() ? FRecent.erase(It) : std::next(It);
    }
    const auto It = FRecent.find(Key);
    return It == FRecent.end() || It->second.size() < RequestsPerMinute;
}

// Counts by phone or by singer, as Phones says, and ignores the other argument. Waiting and
// approved requests both count.
std::size_t TKaraokeNight::OpenOf(const std::string& Singer, const std::string& Phone, bool Phones) const
{
    return std::size_t(std::count_if(FOpen.begin(), FOpen.end(), [&](const TOpenRequest& R) {
        return Phones ? R.Phone == Phone : R.Singer == Singer;
    }));
}

// Id is written only when the request is accepted. The checks change neither the rate record nor
// the open list, apart from the clearing done by QueueChanged and WithinRate.
TRequestAnswer TKaraokeNight::Request(const TSongRequest& Request, int64_t NowMs, uint64_t* Id)
{
    if (Request.Room.empty() || Request.Room != FRoom)
        return TRequestAnswer::WrongRoom;
    QueueChanged();   // songs that left the queue since are no longer open
    const std::string Singer = CleanSingerName(Request.Singer);
    if (Singer.empty())
        return TRequestAnswer::BadName;
    // The prefixes keep a phone and an address with the same text from sharing one count in
    // FRecent.
    const std::string PhoneKey = "p:" + Request.Phone;
    const std::string AddressKey = "a:" + Request.Address;
    if (!WithinRate(PhoneKey, NowMs) || !WithinRate(AddressKey, NowMs))
        return TRequestAnswer::TooFast;
    // Either limit is enough to refuse: a singer who has reached it cannot go on from another
    // phone, nor a phone under another name.
    if (OpenOf(Singer, {}, false) >= MaxOpen || OpenOf({}, Request.Phone, true) >= MaxOpen)
        return TRequestAnswer::TooMany;
    FRecent[PhoneKey].push_back(NowMs);
    FRecent[AddressKey].push_back(NowMs);

    TOpenRequest Open{FNextId++, Request.Phone, Singer, Request.Song, FAutoAdmit};
    if (Id)
        *Id = Open.Id;
    FOpen.push_back(Open);
    FRegulars.RememberName(Singer);
    if (Open.Approved) {
        FQueue.AddFor(Open.Song.Path, Singer);
        Arrange();
    }
    Changed();
    return Open.Approved ? TRequestAnswer::Queued : TRequestAnswer::Waiting;
}

namespace {

// The queue index of each approved request (-1: none), matched by path and singer
// in order, so two equal requests claim two equal songs.
std::vector<long> QueueIndexes(const SongQueue& Queue, const std::vector<TOpenRequest>& Open)
{
    std::vector<long> Index(Open.size(), -1);
    std::vector<bool> Claimed(Queue.Songs().size());
    for (std::size_t R = 0; R < Open.size(); ++R) {
        if (!Open[R].Approved)
            continue;
        // Say two equal requests hold songs 0 and 3. When song 0 leaves, the other moves to 2 and
        // is claimed by the earlier request; the later one gets -1, and QueueChanged drops it.
        for (std::size_t Q = 0; Q < Queue.Songs().size(); ++Q)
            if (!Claimed[Q] && Queue.Songs()[Q] == Open[R].Song.Path && Queue.Singer(Q) == Open[R].Singer) {
                Claimed[Q] = true;
                Index[R] = long(Q);
                break;
            }
    }
    return Index;
}

} // namespace

bool TKaraokeNight::Remove(uint64_t Id)
{
    const auto It = std::find_if(FOpen.begin(), FOpen.end(), [&](const TOpenRequest& R) { return R.Id == Id; });
    if (It == FOpen.end())
        return false;
    // Must be worked out before the erase, while positions in FOpen and in the result still agree.
    // A waiting request gives -1, and then only the request goes.
    const long Index = QueueIndexes(FQueue, FOpen)[std::size_t(It - FOpen.begin())];
    FOpen.erase(It);
    if (Index >= 0)
        FQueue.Remove(std::size_t(Index));
    Changed();
    return true;
}

bool TKaraokeNight::Withdraw(uint64_t Id, const std::string& Phone)
{
    const auto It = std::find_if(FOpen.begin(), FOpen.end(), [&](const TOpenRequest& R) { return R.Id == Id; });
    // An unknown id and another phone's request get the same answer. An empty Phone is refused
    // first, as it would match requests stored without one.
    if (It == FOpen.end() || Phone.empty() || It->Phone != Phone)
        return false;
    return Remove(Id);
}

bool TKaraokeNight::Approve(uint64_t Id)
{
    const auto It = std::find_if(FOpen.begin(), FOpen.end(), [&](const TOpenRequest& R) { return R.Id == Id; });
    // Refusing an approved request keeps its song from being queued a second time.
    if (It == FOpen.end() || It->Approved)
        return false;
    It->Approved = true;
    FQueue.AddFor(It->Song.Path, It->Singer);
    Arrange();
    Changed();
    return true;
}

bool TKaraokeNight::RemoveQueued(std::size_t Index)
{
    if (Index >= FQueue.Songs().size())
        return false;
    FQueue.Remove(Index);
    // Drops the request the removed song belonged to, if any. This may call OnChange itself, ahead
    // of the call below.
    QueueChanged();
    Changed();
    return true;
}

// Does not call Arrange, which could undo the move at once; with rotation on, the next song added
// or started may still reorder the queue.
bool TKaraokeNight::MoveQueued(std::size_t From, std::size_t To)
{
    if (From >= FQueue.Songs().size() || To >= FQueue.Songs().size())
        return false;
    FQueue.Move(From, To);
    Changed();
    return true;
}

std::vector<TOpenRequest> TKaraokeNight::Waiting() const
{
    std::vector<TOpenRequest> List;
    for (const TOpenRequest& R : FOpen)
        if (!R.Approved)
            List.push_back(R);
    return List;
}

void TKaraokeNight::QueueChanged()
{
    const auto Index = QueueIndexes(FQueue, FOpen);
    std::vector<TOpenRequest> Kept;
    // Waiting requests have no song in the queue yet, so their -1 does not count against them.
    for (std::size_t R = 0; R < FOpen.size(); ++R)
        if (!FOpen[R].Approved || Index[R] >= 0)
            Kept.push_back(FOpen[R]);
    if (Kept.size() == FOpen.size())
        return;
    FOpen = std::move(Kept);
    Changed();
}

std::vector<TQueueLine> TKaraokeNight::Lines() const
{
    const auto Index = QueueIndexes(FQueue, FOpen);
    std::vector<TQueueLine> Lines;
    for (std::size_t Q = 0; Q < FQueue.Songs().size(); ++Q) {
        TQueueLine Line;
        Line.Singer = FQueue.Singer(Q);
        // A queue index is claimed by one request at most, so the first match is the only one.
        const auto R = std::find(Index.begin(), Index.end(), long(Q));
        if (R != Index.end()) {
            const TOpenRequest& Open = FOpen[std::size_t(R - Index.begin())];
            Line.Title = Open.Song.Title;
            Line.Artist = Open.Song.Artist;
            Line.LengthMs = Open.Song.LengthMs;
            Line.RequestId = Open.Id;
            Line.Phone = Open.Phone;
        } else {
            // The host's own song: its file name without the type, never its folder.
            const std::string& Path = FQueue.Songs()[Q];
            // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is
            // used. "/music/Song.v2.kar" becomes "Song.v2", while ".kar" keeps its name because
            // its dot is at 0.
            Line.Title = Path.substr(Path.rfind('/') + 1);
            const std::size_t Dot = Line.Title.rfind('.');
            if (Dot != std::string::npos && Dot > 0)
                Line.Title.resize(Dot);
        }
        Lines.push_back(std::move(Line));
    }
    for (const TOpenRequest& Open : FOpen)
        if (!Open.Approved)
            Lines.push_back({Open.Singer, Open.Song.Title, Open.Song.Artist, Open.Song.LengthMs, Open.Id, Open.Phone,
                             false});
    return Lines;
}

std::optional<int> TKaraokeNight::SongStarted(const std::string& Path, const std::string& Singer)
{
    const std::string Clean = CleanSingerName(Singer);
    if (Clean.empty())
        return std::nullopt;
    // The turn is recorded before Arrange, so the remaining songs are ordered with it counted.
    // QueueChanged closes the request only if the started song has already left the queue.
    FRotation.Sang(Clean);
    FRegulars.RememberName(Clean);
    QueueChanged();
    Arrange();
    Changed();
    return FRegulars.Transpose(Clean, Path);
}

void TKaraokeNight::Sung(const std::string& Path, const std::string& Singer, int Semitones)
{
    if (!CleanSingerName(Singer).empty())
        FRegulars.RememberTranspose(Singer, Path, Semitones);
}

} // namespace vendrel
