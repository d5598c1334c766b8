// A karaoke night: the rotation order of singers, the regulars' transpositions,
// singers kept in the queue's file, and the limits on what a phone may request.

#include "session/KaraokeNight.h"
#include "session/SingerMemory.h"
#include "session/SingerRotation.h"
#include "session/SongQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vendrel;
namespace fs = std::filesystem;

namespace {

struct Scratch {
    Scratch()
    {
        char Pattern[] = "/tmp/vendrel-karaoke-XXXXXX";
        Path = ::mkdtemp(Pattern);
    }
    ~Scratch() { fs::remove_all(Path); }
    std::string Path;
};

// The singers of the queue after Order is applied.
std::vector<std::string> Apply(const std::vector<std::string>& Singers, const std::vector<std::size_t>& Order)
{
    std::vector<std::string> Played;
    for (std::size_t I : Order)
        Played.push_back(Singers[I]);
    return Played;
}

} // namespace

// Each case: singers that joined (in order), the songs sung so far, the queue's
// singers as added, and the order they should play in.
struct RotationCase {
    const char* Name;
    std::vector<std::string> Joined;
    std::vector<std::string> Sang;
    std::vector<std::string> Removed;
    std::vector<std::string> Queue;
    std::vector<std::string> Expected;
};

TEST(SingerRotation, OrdersEachSingerOneSongARoundInJoinOrder)
{
    const std::vector<RotationCase> Cases = {
        {"one each, join order", {"A", "B", "C"}, {}, {}, {"C", "A", "B"}, {"A", "B", "C"}},
        {"a singer with three requests waits between them",
         {"A", "B"}, {}, {}, {"A", "A", "A", "B"}, {"A", "B", "A", "A"}},
        {"two singers with several each alternate",
         {"A", "B"}, {}, {}, {"A", "A", "B", "B", "A"}, {"A", "B", "A", "B", "A"}},
        {"after A sang it is B's turn", {"A", "B", "C"}, {"A"}, {}, {"A", "B", "C"}, {"B", "C", "A"}},
        {"a late joiner comes at the end of the round on",
         {"A", "B", "C", "D"}, {}, {}, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
        {"a late joiner after A sang sings before A's next song",
         {"A", "B"}, {"A", "D*"}, {}, {"A", "B", "D"}, {"B", "D", "A"}},
        {"singers not joined yet follow the joined ones", {"A"}, {}, {}, {"X", "A", "Y", "X"},
         {"A", "X", "Y", "X"}},
        {"songs without a singer come after the rotation", {"A", "B"}, {}, {}, {"", "A", "", "B", "A"},
         {"A", "B", "A", "", ""}},
        {"a removed singer's turn goes to the next", {"A", "B", "C"}, {"A"}, {"B"}, {"A", "C"}, {"C", "A"}},
        {"removing the singer whose turn is next", {"A", "B", "C"}, {"B"}, {"C"}, {"A", "B"}, {"A", "B"}},
        {"a withdrawn song leaves the others in turn", {"A", "B"}, {}, {}, {"B", "B"}, {"B", "B"}},
        {"the round wraps past the last singer", {"A", "B", "C"}, {"C"}, {}, {"C", "B", "A"}, {"A", "B", "C"}},
        {"empty queue", {"A"}, {}, {}, {}, {}},
    };
    for (const RotationCase& Case : Cases) {
        TSingerRotation Rotation;
        for (const std::string& S : Case.Joined)
            if (S.back() != '*')
                Rotation.Join(S);
        // "D*" in Sang: D joins at that moment (after the songs before it).
        for (const std::string& S : Case.Sang) {
            if (S.back() == '*')
                Rotation.Join(S.substr(0, S.size() - 1));
            else
                Rotation.Sang(S);
        }
        for (const std::string& S : Case.Removed)
            Rotation.Remove(S);
        EXPECT_EQ(Apply(Case.Queue, Rotation.Order(Case.Queue)), Case.Expected) << Case.Name;
    }
}

TEST(SingerRotation, AQueueInRotationFollowsTheTurnsAsSongsAreSung)
{
    SongQueue Queue("");
    TSingerMemory Regulars("");
    TKaraokeNight Night(Queue, Regulars);
    Night.SetRotation(true);
    Queue.AddFor("/s/a1.kar", "Ann");
    Queue.AddFor("/s/a2.kar", "Ann");
    Queue.AddFor("/s/a3.kar", "Ann");
    Queue.AddFor("/s/b1.kar", "Bo");
    Night.Arrange();
    EXPECT_EQ(Queue.Songs(), (std::vector<std::string>{"/s/a1.kar", "/s/b1.kar", "/s/a2.kar", "/s/a3.kar"}));

    // Ann sings; Cy joins while she sings: Bo, then Cy, then Ann again.
    const std::string First = *Queue.TakeFirst();
    Night.SongStarted(First, "Ann");
    Queue.AddFor("/s/c1.kar", "Cy");
    Night.Arrange();
    EXPECT_EQ(Queue.Songs(), (std::vector<std::string>{"/s/b1.kar", "/s/c1.kar", "/s/a2.kar", "/s/a3.kar"}));
    EXPECT_EQ(Queue.Singer(1), "Cy");

    // Bo sings; his later request waits for his next turn (after Cy and Ann).
    Night.SongStarted(*Queue.TakeFirst(), "Bo");
    Queue.AddFor("/s/b2.kar", "Bo");
    Night.Arrange();
    EXPECT_EQ(Queue.Songs(), (std::vector<std::string>{"/s/c1.kar", "/s/a2.kar", "/s/b2.kar", "/s/a3.kar"}));
}

TEST(SingerMemory, ASingerGetsTheirTranspositionBackPerSong)
{
    Scratch Dir;
    const std::string File = Dir.Path + "/state/singers.txt";
    {
        SongQueue Queue("");
        TSingerMemory Regulars(File);
        TKaraokeNight Night(Queue, Regulars);
        EXPECT_EQ(Night.SongStarted("/s/a.kar", "Ann"), std::nullopt);
        Night.Sung("/s/a.kar", "Ann", -3);
        Night.Sung("/s/a.kar", "Bo", 2);
        Night.Sung("/s/b.kar", "Ann", 0);   // sung in its own key: nothing to keep
        Night.Sung("/s/tab\tname.kar", "Ann", 99);
        Regulars.Save();
    }
    TSingerMemory Regulars(File);
    Regulars.Load();
    EXPECT_EQ(Regulars.Names(), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(Regulars.Transpose("Ann", "/s/a.kar"), -3);
    EXPECT_EQ(Regulars.Transpose("Bo", "/s/a.kar"), 2);
    EXPECT_EQ(Regulars.Transpose("Ann", "/s/b.kar"), std::nullopt);
    EXPECT_EQ(Regulars.Transpose("Ann", "/s/tab\tname.kar"), 24);   // clamped, the tab kept
    EXPECT_EQ(Regulars.Transpose("Cy", "/s/a.kar"), std::nullopt);

    SongQueue Queue("");
    TKaraokeNight Night(Queue, Regulars);
    EXPECT_EQ(Night.SongStarted("/s/a.kar", " Ann "), -3);
    EXPECT_EQ(Night.SongStarted("/s/a.kar", "Bo"), 2);

    // A foreign or damaged file is nothing remembered.
    Regulars.SetText("something else\nS\tEve\n");
    EXPECT_TRUE(Regulars.Names().empty());
    Regulars.SetText("vendrel singers 1\nT\tx\tAnn\t/s/a.kar\nT\t3\tAnn\nS\t\x01\n");
    EXPECT_TRUE(Regulars.Names().empty());
    EXPECT_EQ(Regulars.Transpose("Ann", "/s/a.kar"), std::nullopt);
}

TEST(SongQueue, KeepsEachSongsSingerInItsFile)
{
    Scratch Dir;
    const std::string File = Dir.Path + "/queue";
    {
        SongQueue Queue(File);
        Queue.Add({"/s/host.mid"});
        Queue.AddFor("/s/a.kar", "Ann");
        Queue.AddFor("/s/b.kar", "\tBo\x1b[31m ");
        Queue.AddFor("/s/c.kar", std::string(60, 'x'));
        Queue.Move(2, 0);
    }
    SongQueue Queue(File);
    ASSERT_EQ(Queue.Songs(), (std::vector<std::string>{"/s/b.kar", "/s/host.mid", "/s/a.kar", "/s/c.kar"}));
    EXPECT_EQ(Queue.Singer(0), "Bo[31m");
    EXPECT_EQ(Queue.Singer(1), "");
    EXPECT_EQ(Queue.Singer(2), "Ann");
    EXPECT_EQ(Queue.Singer(3), std::string(MaxSingerName, 'x'));
    EXPECT_EQ(Queue.Singer(99), "");

    // An old queue file (paths only) still reads; a singer line first is skipped.
    std::ofstream(File) << "\tNobody\n/s/old.kar\n";
    SongQueue Old(File);
    EXPECT_EQ(Old.Songs(), (std::vector<std::string>{"/s/old.kar"}));
    EXPECT_EQ(Old.Singer(0), "");

    Queue.Reorder({0, 0, 1, 2});   // no permutation: nothing
    EXPECT_EQ(Queue.Songs()[0], "/s/b.kar");
    Queue.Reorder({3, 2, 1, 0});
    EXPECT_EQ(Queue.Singer(1), "Ann");
}

TEST(SongQueue, CleanSingerNameNeverCutsALetterInHalf)
{
    std::string Name(MaxSingerName - 1, 'a');
    Name += "\xc3\xa9zz";   // an é across the limit
    EXPECT_EQ(CleanSingerName(Name), std::string(MaxSingerName - 1, 'a'));
    EXPECT_EQ(CleanSingerName("  \t\n "), "");
    EXPECT_EQ(CleanSingerName("<b>Ann</b>"), "<b>Ann</b>");   // markup is the views' to escape
}

namespace {

TSongRequest Req(const std::string& Phone, const std::string& Singer, const std::string& Room, int Song = 1,
                 const std::string& Address = "10.0.0.2")
{
    return {Phone, Address, Singer, Room,
            {Song, "/s/" + std::to_string(Song) + ".kar", "Song " + std::to_string(Song), "", 1000}};
}

} // namespace

TEST(KaraokeNight, RequestsNeedTheRoomCodeAndStayWithinTheLimits)
{
    SongQueue Queue("");
    TSingerMemory Regulars("");
    TKaraokeNight Night(Queue, Regulars);
    const std::string Room = Night.RoomCode();
    ASSERT_EQ(Room.size(), 4u);

    EXPECT_EQ(Night.Request(Req("p1", "Ann", ""), 0), TRequestAnswer::WrongRoom);
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Room + "X"), 0), TRequestAnswer::WrongRoom);
    EXPECT_EQ(Night.Request(Req("p1", " \t", Room), 0), TRequestAnswer::BadName);
    EXPECT_TRUE(Queue.Empty());

    uint64_t Id = 0;
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Room, 1), 0, &Id), TRequestAnswer::Queued);
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Room, 2), 1), TRequestAnswer::Queued);
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Room, 3), 2), TRequestAnswer::Queued);
    // The singer's cap, from this phone or another.
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Room, 4), 3), TRequestAnswer::TooMany);
    EXPECT_EQ(Night.Request(Req("p2", "Ann", Room, 4, "10.0.0.3"), 3), TRequestAnswer::TooMany);
    // The phone's cap under another name.
    EXPECT_EQ(Night.Request(Req("p1", "Bo", Room, 4), 3), TRequestAnswer::TooMany);
    EXPECT_EQ(Queue.Songs().size(), 3u);

    // Withdrawing: only the phone that asked.
    EXPECT_FALSE(Night.Withdraw(Id, "p2"));
    EXPECT_FALSE(Night.Withdraw(Id, ""));
    EXPECT_TRUE(Night.Withdraw(Id, "p1"));
    EXPECT_FALSE(Night.Withdraw(Id, "p1"));
    EXPECT_EQ(Queue.Songs(), (std::vector<std::string>{"/s/2.kar", "/s/3.kar"}));

    // The rate: six requests a minute per phone and per address, whatever the caps.
    TSingerMemory Others("");
    SongQueue Queue2("");
    TKaraokeNight Busy(Queue2, Others);
    Busy.SetRoomCode("ROOM");
    for (int I = 0; I < 6; ++I) {
        EXPECT_EQ(Busy.Request(Req("p" + std::to_string(I), "S" + std::to_string(I), "ROOM"), I * 1000),
                  TRequestAnswer::Queued);
    }
    EXPECT_EQ(Busy.Request(Req("new", "T", "ROOM"), 10'000), TRequestAnswer::TooFast);   // same address
    EXPECT_EQ(Busy.Request(Req("new", "T", "ROOM", 1, "10.0.0.9"), 10'000), TRequestAnswer::Queued);
    EXPECT_EQ(Busy.Request(Req("new2", "U", "ROOM"), 60'000), TRequestAnswer::Queued);    // a minute on
}

TEST(KaraokeNight, TheHostApprovesWhenRequestsDoNotGoInByThemselves)
{
    SongQueue Queue("");
    TSingerMemory Regulars("");
    TKaraokeNight Night(Queue, Regulars);
    Night.SetAutoAdmit(false);
    uint64_t Id = 0;
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Night.RoomCode(), 7), 0, &Id), TRequestAnswer::Waiting);
    EXPECT_TRUE(Queue.Empty());
    ASSERT_EQ(Night.Lines().size(), 1u);
    EXPECT_FALSE(Night.Lines()[0].Approved);
    EXPECT_TRUE(Night.Approve(Id));
    EXPECT_FALSE(Night.Approve(Id));
    EXPECT_EQ(Queue.Songs(), (std::vector<std::string>{"/s/7.kar"}));
    ASSERT_EQ(Night.Lines().size(), 1u);
    EXPECT_EQ(Night.Lines()[0].RequestId, Id);
    EXPECT_EQ(Night.Lines()[0].Title, "Song 7");

    // The host removes it in the queue window: the request is closed.
    Queue.Remove(0);
    Night.QueueChanged();
    EXPECT_FALSE(Night.Withdraw(Id, "p1"));
    EXPECT_TRUE(Night.Lines().empty());
}

// A later request must leave the earlier ones open (it once emptied them).
TEST(KaraokeNight, EarlierRequestsStayOpenWhenOthersCome)
{
    SongQueue Queue("");
    TSingerMemory Regulars("");
    TKaraokeNight Night(Queue, Regulars);
    uint64_t A = 0, B = 0;
    EXPECT_EQ(Night.Request(Req("p1", "Ann", Night.RoomCode(), 1), 0, &A), TRequestAnswer::Queued);
    EXPECT_EQ(Night.Request(Req("p1", "Bo", Night.RoomCode(), 2), 1, &B), TRequestAnswer::Queued);
    const auto Lines = Night.Lines();
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].RequestId, A);
    EXPECT_EQ(Lines[1].RequestId, B);
}
