// The single-instance channel without any window: frames that arrive in pieces,
// headers that rule a frame out before its text, the socket file's takeover and
// removal, and the start-up lock between two holders.

#include <gtest/gtest.h>

#include "platform/InstanceChannel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace vendrel;

namespace {

class Folder {
public:
    Folder()
    {
        char Pattern[] = "/tmp/vendrel-channel-test-XXXXXX";
        const char* Made = ::mkdtemp(Pattern);
        FPath = Made ? Made : "";
    }
    ~Folder()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// Waits until Fd is readable (the test ends by its own timeout if it never is).
void WaitReadable(int Fd)
{
    pollfd P {Fd, POLLIN, 0};
    while (::poll(&P, 1, -1) < 0) {
    }
}

// A blocking client socket connected to Path.
FileDescriptor Connect(const std::string& Path)
{
    FileDescriptor S(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un Address {};
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, Path.data(), Path.size());
    if (::connect(S.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        S.Reset();
    return S;
}

void SendAll(int S, const std::string& Bytes)
{
    ASSERT_EQ(::send(S, Bytes.data(), Bytes.size(), MSG_NOSIGNAL), ssize_t(Bytes.size()));
}

// The listener's next peer, waiting for it.
std::unique_ptr<InstanceConnection> NextPeer(InstanceListener& Listener)
{
    for (;;) {
        if (auto Peer = Listener.Accept())
            return Peer;
        WaitReadable(Listener.Descriptor());
    }
}

// Receives until the result is no longer Pending.
InstanceConnection::Received ReceiveAll(InstanceConnection& Peer, std::uint32_t Max, std::string& Text)
{
    for (;;) {
        const auto R = Peer.Receive(0, Max, Text);
        if (R != InstanceConnection::Received::Pending)
            return R;
        WaitReadable(Peer.Descriptor());
    }
}

} // namespace

TEST(InstanceChannel, AFrameArrivingInPiecesIsTakenWholeAndAnswered)
{
    Folder Dir;
    const std::string Path = Dir / "app.socket";
    InstanceListener Listener(Path);
    const std::string Bytes = InstanceFrame(0, "vendrel \"/a b/c.mid\"");
    ASSERT_EQ(Bytes.substr(0, 8), std::string("\0\0\0\0\x14\0\0\0", 8));

    std::promise<void> HalfTaken;
    std::string Answer;
    std::thread Client([&] {
        FileDescriptor S = Connect(Path);
        SendAll(S.Get(), Bytes.substr(0, 11));   // the header and a little of the text
        HalfTaken.get_future().wait();
        SendAll(S.Get(), Bytes.substr(11));
        char Back[8];
        ssize_t N;
        while ((N = ::recv(S.Get(), Back, sizeof Back, 0)) > 0)
            Answer.append(Back, std::size_t(N));
    });

    auto Peer = NextPeer(Listener);
    std::string Text;
    WaitReadable(Peer->Descriptor());
    EXPECT_EQ(Peer->Receive(0, 100, Text), InstanceConnection::Received::Pending);
    HalfTaken.set_value();
    EXPECT_EQ(ReceiveAll(*Peer, 100, Text), InstanceConnection::Received::Whole);
    EXPECT_EQ(Text, "vendrel \"/a b/c.mid\"");
    Peer->Answer(1);
    Peer.reset();
    Client.join();
    EXPECT_EQ(Answer, std::string("\x01\0\0\0", 4));

    // The sending side's own exchange gets the answer as a number.
    std::thread Server([&] {
        auto Next = NextPeer(Listener);
        std::string Got;
        if (ReceiveAll(*Next, 100, Got) == InstanceConnection::Received::Whole && Got == "x")
            Next->Answer(7);
    });
    EXPECT_EQ(ExchangeWithInstance(Path, InstanceFrame(0, "x"), 60000), 7);
    Server.join();
}

TEST(InstanceChannel, TheHeaderAloneRulesAFrameOut)
{
    Folder Dir;
    const std::string Path = Dir / "app.socket";
    InstanceListener Listener(Path);
    struct Case {
        const char* Name;
        std::string Sent;
        InstanceConnection::Received Expected;
    };
    // Only the header is sent: a refusal must not wait for the text.
    const Case Cases[] = {
        {"another tag", InstanceFrame(7, "abc").substr(0, 8), InstanceConnection::Received::Refused},
        {"no text", InstanceFrame(0, ""), InstanceConnection::Received::Refused},
        {"longer than allowed", InstanceFrame(0, std::string(101, 'a')).substr(0, 8),
         InstanceConnection::Received::Refused},
        {"the peer leaves halfway", InstanceFrame(0, "abc").substr(0, 9), InstanceConnection::Received::Gone},
    };
    for (const Case& C : Cases) {
        FileDescriptor S = Connect(Path);
        ASSERT_TRUE(S) << C.Name;
        SendAll(S.Get(), C.Sent);
        ::shutdown(S.Get(), SHUT_WR);   // a receiver waiting for more would see the peer gone
        auto Peer = NextPeer(Listener);
        std::string Text;
        EXPECT_EQ(ReceiveAll(*Peer, 100, Text), C.Expected) << C.Name;
        EXPECT_EQ(Text, "") << C.Name;
    }
}

TEST(InstanceChannel, AStaleSocketIsTakenOverAndASuccessorsIsLeftAlone)
{
    Folder Dir;
    const std::string Path = Dir / "app.socket";
    EXPECT_EQ(ProbeInstance(Path), InstancePeer::Missing);
    try {
        ExchangeWithInstance(Path, InstanceFrame(0, "x"), 1000);
        ADD_FAILURE() << "no error";
    } catch (const EInstanceChannel& E) {
        EXPECT_EQ(E.Message(), "The running copy cannot be reached at " + Path + ": No such file or directory");
    }

    // A socket file whose listener is gone, as a killed copy leaves it.
    {
        FileDescriptor S(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un Address {};
        Address.sun_family = AF_UNIX;
        std::memcpy(Address.sun_path, Path.data(), Path.size());
        ASSERT_EQ(::bind(S.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    }
    EXPECT_EQ(ProbeInstance(Path), InstancePeer::Stale);

    auto First = std::make_unique<InstanceListener>(Path);
    EXPECT_EQ(ProbeInstance(Path), InstancePeer::Running);
    EXPECT_EQ(std::filesystem::status(Path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A later listener took the path over: the first one's end leaves its file.
    auto Successor = std::make_unique<InstanceListener>(Path);
    First.reset();
    EXPECT_EQ(ProbeInstance(Path), InstancePeer::Running);
    Successor.reset();
    EXPECT_EQ(ProbeInstance(Path), InstancePeer::Missing);
}

TEST(InstanceChannel, TheLockKeepsASecondHolderWaitingUntilItIsGiven)
{
    Folder Dir;
    const std::string Path = Dir / "app.lock";
    InstanceLock Mine(Path), Theirs(Path);
    {
        InstanceLock::Hold Held(Mine, 0);
        ASSERT_TRUE(Held);
        EXPECT_FALSE(Theirs.Acquire(20));
    }
    EXPECT_TRUE(Theirs.Acquire(0));
    Theirs.Release();
    EXPECT_EQ(std::filesystem::status(Path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A link in the lock's place is refused, not followed.
    const std::string Link = Dir / "linked.lock";
    std::filesystem::create_symlink(Dir / "elsewhere", Link);
    EXPECT_THROW(InstanceLock{Link}, EInstanceChannel);
    EXPECT_FALSE(std::filesystem::exists(Dir / "elsewhere"));
}

namespace {

// Sets or unsets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const char* Value) : FName(Name)
    {
        if (const char* Old = std::getenv(Name))
            FOld = Old, FHad = true;
        Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
    }
    ~ScopedEnv() { FHad ? ::setenv(FName.c_str(), FOld.c_str(), 1) : ::unsetenv(FName.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string FName;
    std::string FOld;
    bool FHad = false;
};

} // namespace

TEST(InstanceChannel, ASquattedTmpFolderGivesWayToAPrivateOne)
{
    // Without a runtime folder the shared /tmp is the place, where anyone can make
    // the folder's name first. A name of this test's own keeps the real one alone.
    struct Case {
        const char* What;
        int Squat;   // 0 nothing there, 1 our own folder, 2 a link to one, 3 another user's folder
        bool Private;
    };
    const bool Root = ::geteuid() == 0;
    for (const Case& C : {Case{"nothing there", 0, false}, Case{"own folder", 1, false},
                          Case{"a link", 2, true}, Case{"another user's folder", 3, true}}) {
        SCOPED_TRACE(C.What);
        if (C.Squat == 3 && !Root)
            continue;   // only root can make a folder that another user owns
        Folder Dir;
        const std::string Name = "vendrel-channel-test-" + std::to_string(::getpid());
        const std::string Shared = "/tmp/" + Name + "-" + std::to_string(::geteuid());
        std::filesystem::remove_all(Shared);
        ScopedEnv Runtime("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv Cache("XDG_CACHE_HOME", (Dir / "cache").c_str());
        std::filesystem::create_directory(Dir / "elsewhere");
        if (C.Squat == 1)
            std::filesystem::create_directory(Shared);
        if (C.Squat == 2)
            std::filesystem::create_directory_symlink(Dir / "elsewhere", Shared);
        if (C.Squat == 3) {
            std::filesystem::create_directory(Shared);
            ASSERT_EQ(::chown(Shared.c_str(), 65534, 65534), 0);
        }

        const std::string Chosen = PrepareRuntimeFolder(Name);
        char Host[256] = {};
        ::gethostname(Host, sizeof Host - 1);
        EXPECT_EQ(Chosen, C.Private ? Dir / "cache/" + Name + "-" + Host : Shared);
        struct stat St {};
        ASSERT_EQ(::lstat(Chosen.c_str(), &St), 0);
        EXPECT_TRUE(S_ISDIR(St.st_mode));
        EXPECT_EQ(St.st_uid, ::geteuid());
        EXPECT_EQ(St.st_mode & 0777, 0700u);
        // The squatter's things are left as they were, and the place works.
        EXPECT_TRUE(std::filesystem::is_empty(Dir / "elsewhere"));
        InstanceListener Listener(Chosen + "/test.socket");
        EXPECT_EQ(ProbeInstance(Chosen + "/test.socket"), InstancePeer::Running);
        std::filesystem::remove_all(Shared);
    }

    // The user's own runtime folder comes first.
    Folder Dir;
    std::filesystem::create_directory(Dir / "run");
    ScopedEnv Runtime("XDG_RUNTIME_DIR", (Dir / "run").c_str());
    EXPECT_EQ(PrepareRuntimeFolder("vendrel-channel-test"), Dir / "run/vendrel-channel-test");
}

TEST(InstanceChannel, WithoutADescriptorLeftAcceptSaysSoAndThePeerWaits)
{
    Folder Dir;
    const std::string Path = Dir / "app.socket";
    InstanceListener Listener(Path);
    FileDescriptor Peer = Connect(Path);
    ASSERT_TRUE(Peer);

    // No descriptor number left below the limit: the gaps are filled, then the limit
    // is put just above the highest one.
    std::vector<int> Fillers;
    for (int F; Fillers.size() < 64 && (F = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        Fillers.push_back(F);
    ASSERT_FALSE(Fillers.empty());
    rlimit Old {};
    ::getrlimit(RLIMIT_NOFILE, &Old);
    const rlimit Low {rlim_t(*std::max_element(Fillers.begin(), Fillers.end()) + 1), Old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Low), 0);
    // Lowest free numbers first: fill whatever is still free below the limit.
    for (int F; (F = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        Fillers.push_back(F);
    const bool Refused = Listener.Accept() == nullptr;
    const int Error = Listener.LastAcceptError();
    ::setrlimit(RLIMIT_NOFILE, &Old);
    for (const int F : Fillers)
        ::close(F);
    EXPECT_TRUE(Refused);
    EXPECT_EQ(Error, EMFILE);

    // With descriptors again the same peer is taken.
    auto Taken = Listener.Accept();
    ASSERT_NE(Taken, nullptr);
    EXPECT_EQ(Listener.LastAcceptError(), 0);
    EXPECT_EQ(Listener.Accept(), nullptr);   // no one else waits
    EXPECT_EQ(Listener.LastAcceptError(), 0);
}

TEST(InstanceChannel, ALongTextComesInPartsAndIsJoined)
{
    Folder Dir;
    const std::string Path = Dir / "app.socket";
    InstanceListener Listener(Path);
    std::string Long;
    for (int I = 0; Long.size() < 100000; ++I)
        Long += " \"/songs/" + std::to_string(I) + ".mid\"";
    const std::string Bytes = InstanceFrames(0, 1, 32767, Long);
    EXPECT_EQ(Bytes.size(), Long.size() + 8 * 4);   // three full parts and the rest
    std::thread Client([&] {
        FileDescriptor S = Connect(Path);
        SendAll(S.Get(), Bytes);
        char Back[4];
        (void)::recv(S.Get(), Back, sizeof Back, 0);
    });
    auto Peer = NextPeer(Listener);
    std::string Text;
    InstanceConnection::Received R;
    while ((R = Peer->Receive(0, 32767, Text, 1, 1u << 20)) == InstanceConnection::Received::Pending)
        WaitReadable(Peer->Descriptor());
    EXPECT_EQ(R, InstanceConnection::Received::Whole);
    EXPECT_EQ(Text, Long);
    EXPECT_TRUE(Peer->Answer(1));
    Client.join();
    // The peer has gone: an answer now is not heard.
    EXPECT_FALSE(Peer->Answer(1));
    // A short text is one frame as before.
    EXPECT_EQ(InstanceFrames(0, 1, 32767, "x"), InstanceFrame(0, "x"));
}
