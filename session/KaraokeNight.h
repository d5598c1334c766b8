#pragma once
// TKaraokeNight: the singers' side of the song queue for a night of karaoke. It
// takes requests (from the phones' page, web/RequestServer.h, or the host), holds
// the ones waiting for the host's approval, keeps the queue in rotation order
// when rotation is on (session/SingerRotation.h), and gives each singer the
// transposition they sang a song in before (session/SingerMemory.h).
//
//   TKaraokeNight Night(Queue, Regulars);
//   Night.SetRotation(true);
//   auto Answer = Night.Request({.Phone = Token, .Address = Ip, .Singer = "Ann",
//                                .Room = "K7MX", .Song = {...}}, NowMs);
//   ... when a song starts:  if (auto T = Night.SongStarted(Path, Singer)) Transpose(*T);
//   ... when it ends:        Night.Sung(Path, Singer, TransposeNow);
//
// What a phone may do is bounded here, whoever asks: the room code shown on the
// stage must be given, a phone and an address make at most RequestsPerMinute
// requests a minute, a singer and a phone have at most MaxOpen songs waiting, and
// a phone withdraws only its own requests. Times are ms of any steady clock the
// caller keeps. No Qt; window thread only (the server runs on the window thread).

#include "session/SingerRotation.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vendrel {

class SongQueue;
class TSingerMemory;

// A song of the library as a request names it (no path leaves the player).
struct TRequestSong {
    int64_t Id = 0;            // the library's song id
    std::string Path;
    std::string Title;
    std::string Artist;
    int32_t LengthMs = 0;
};

struct TSongRequest {
    std::string Phone;         // the phone's token (opaque)
    std::string Address;       // where it came from, for the rate limit
    std::string Singer;
    std::string Room;          // the room code typed or scanned
    TRequestSong Song;
};

enum class TRequestAnswer : uint8_t {
    Queued,        // in the queue
    Waiting,       // waits for the host's approval
    WrongRoom,     // room code missing or wrong
    BadName,       // no name left after cleaning
    TooFast,       // rate limit of the phone or its address
    TooMany,       // the singer or the phone has MaxOpen songs open
};
const char* RequestAnswerName(TRequestAnswer Answer);   // "queued", "waiting", ...

// One request that is still open (waiting or queued).
struct TOpenRequest {
    uint64_t Id = 0;
    std::string Phone;
    std::string Singer;
    TRequestSong Song;
    bool Approved = false;     // in the queue; false: waits for the host
};

// A line of the queue as the page shows it.
struct TQueueLine {
    std::string Singer;
    std::string Title;
    std::string Artist;
    int32_t LengthMs = 0;
    uint64_t RequestId = 0;    // 0: not a phone's request
    std::string Phone;         // the request's phone ("" for none)
    bool Approved = true;
};

class TKaraokeNight {
public:
    static constexpr std::size_t MaxOpen = 3;
    static constexpr std::size_t RequestsPerMinute = 6;

    TKaraokeNight(SongQueue& Queue, TSingerMemory& Regulars);

    // --- rotation
    bool Rotation() const { return FRotationOn; }
    void SetRotation(bool On);               // on: the queue is put in rotation order now
    void Arrange();                          // the rotation order again (when on)
    TSingerRotation& Singers() { return FRotation; }

    // --- the room code: four letters and digits shown on the stage
    const std::string& RoomCode() const { return FRoom; }
    void SetRoomCode(std::string Code) { FRoom = std::move(Code); }
    static std::string NewRoomCode();        // random, from letters that do not look alike

    // --- requests
    bool AutoAdmit() const { return FAutoAdmit; }
    void SetAutoAdmit(bool On) { FAutoAdmit = On; }
    TRequestAnswer Request(const TSongRequest& Request, int64_t NowMs, uint64_t* Id = nullptr);
    // False when Id is not open or not Phone's; the song leaves the queue too.
    bool Withdraw(uint64_t Id, const std::string& Phone);
    // The host: lets a waiting request into the queue, or drops any open one.
    bool Approve(uint64_t Id);
    bool Remove(uint64_t Id);
    std::vector<TOpenRequest> Waiting() const;
    // The host's changes to the queue by index (false past its end).
    bool RemoveQueued(std::size_t Index);
    bool MoveQueued(std::size_t From, std::size_t To);
    // The waiting requests and the queue, in play order.
    std::vector<TQueueLine> Lines() const;
    // Called when the queue changed elsewhere (window, player): requests whose
    // song left the queue are closed.
    void QueueChanged();

    // --- songs sung
    // A song starts: the singer's turn is over; the transposition they sang it in
    // before, if any.
    std::optional<int> SongStarted(const std::string& Path, const std::string& Singer);
    // A song of Singer ended (or another one was opened) at Semitones.
    void Sung(const std::string& Path, const std::string& Singer, int Semitones);

    // Called after every change of the requests or the rotation (the page's and
    // the windows' views follow it).
    std::function<void()> OnChange;

private:
    bool WithinRate(const std::string& Key, int64_t NowMs);
    std::size_t OpenOf(const std::string& Singer, const std::string& Phone, bool Phones) const;
    void Changed();

    SongQueue& FQueue;
    TSingerMemory& FRegulars;
    TSingerRotation FRotation;
    bool FRotationOn = false;
    bool FAutoAdmit = true;
    std::string FRoom;
    uint64_t FNextId = 1;
    std::vector<TOpenRequest> FOpen;                 // waiting and queued, oldest first
    std::map<std::string, std::deque<int64_t>> FRecent;   // request times per phone / address
};

} // namespace vendrel
