/*
 * Keeps the program to one listening copy per user and passes the song of a later start to it.
 * Check probes a Unix socket in a folder of the user's own: if nobody listens, this process
 * becomes the first copy, otherwise it sends its command line there. A file lock joins probing and
 * listening into one step, and also covers the hand-over. A message is a header of two 32-bit
 * numbers and the text, answered by four bytes. TServer receives it through Qt's event loop and
 * gives the text to InstanceWndProc, so the first copy has to run that loop.
 */
#include "app/InstanceManager.h"

#include "app/AtomicFile.h"
#include "app/UserFolders.h"
#include "app/VendrelApplication.h"
#include "app/WindowSupport.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

using vendrel::SystemErrorText;

namespace {

constexpr int ConnectionLifeMs = 5000;   // for a peer to deliver its whole message
// Two 32-bit numbers as Frame writes them: DwData, then the length of the text.
constexpr std::size_t HeaderBytes = 8;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& What, int Code)
{
    throw EInstanceManager(What + ": " + SystemErrorText(Code));
}

// Owns one descriptor and closes it at the end of its life; -1 stands for none. Release hands the
// descriptor on without closing it, as Listen does when the server takes over.
struct Fd {
    int Value = -1;
    explicit Fd(int V = -1) : Value(V) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int V = -1)
    {
        if (Value >= 0)
            ::close(Value);
        Value = V;
    }
    int Release() { return std::exchange(Value, -1); }
};

bool FillAddress(const std::string& Path, sockaddr_un& Address)
{
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    // With >= one byte stays free for the closing zero that memset has put there. On Linux
    // sun_path has 108 bytes, so a path of 107 fits and one of 108 is refused.
    if (Path.size() >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, Path.data(), Path.size());
    return true;
}

// Connects a blocking stream socket to Path; the descriptor, or -1 with errno set.
int ConnectTo(const std::string& Path)
{
    sockaddr_un Address;
    if (!FillAddress(Path, Address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    Fd S(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (S.Value < 0)
        return -1;
    while (::connect(S.Value, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        if (errno != EINTR)
            return -1;
    return S.Release();
}

// The kernel supplies the user id, so the peer cannot claim another. When the call fails the
// result is 0, which is root's id; callers have to look at Known as well.
uid_t PeerUid(int Socket, bool& Known)
{
    ucred Cred {};
    socklen_t Size = sizeof Cred;
    Known = ::getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &Cred, &Size) == 0;
    return Cred.uid;
}

void PutUint32(std::string& Out, std::uint32_t V)
{
    // Lowest byte first: 300 (0x12C) is written as 2C 01 00 00.
    for (int I = 0; I < 4; ++I)
        Out += char((V >> (8 * I)) & 0xFF);
}

std::uint32_t GetUint32(const char* P)
{
    std::uint32_t V = 0;
    // Starts with the highest byte. The cast matters where char is signed: a byte of 0xFF would
    // otherwise spread ones over the whole number.
    for (int I = 3; I >= 0; --I)
        V = (V << 8) | static_cast<unsigned char>(P[I]);
    return V;
}

// Holds the lock file's lock from a successful wait until its end.
class LockHold {
public:
    // flock has no time limit of its own, so the lock is tried every 5 ms until the deadline. Even
    // with WaitMs 0 it is tried once. Running out of time is not an error: the object then holds
    // nothing, and callers have to test it.
    LockHold(int LockFd, int WaitMs) : FFd(LockFd)
    {
        const auto Deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
        for (;;) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
                FHeld = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                Fail("The start-up lock cannot be taken", errno);
            if (Clock::now() >= Deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~LockHold()
    {
        // Just the lock is given back. The descriptor belongs to the manager, which uses it for
        // later holds.
        if (FHeld)
            ::flock(FFd, LOCK_UN);
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    explicit operator bool() const { return FHeld; }

private:
    int FFd;
    bool FHeld = false;
};

} // namespace

// --- the receiving side: the first copy's socket, served on the window thread

class TInstanceManager::TServer {
public:
    // Takes over ListenFd, which has to be listening and non-blocking already: AcceptAll loops
    // until accept4 finds nothing more.
    TServer(TInstanceManager& Owner, int ListenFd, std::string Path)
        : FOwner(Owner), FListen(ListenFd), FPath(std::move(Path)),
          FNotifier(ListenFd, QSocketNotifier::Read)
    {
        QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] { AcceptAll(); });
        // The socket's own descriptor does not know its file; the file is noted here.
        struct stat OnDisk {};
        if (::lstat(FPath.c_str(), &OnDisk) == 0) {
            FInode = OnDisk.st_ino;
            FDevice = OnDisk.st_dev;
        }
    }

    ~TServer()
    {
        FNotifier.setEnabled(false);
        FConnections.clear();
        FClosed.clear();
        // Only our own socket goes: a later copy may have taken the path over.
        struct stat OnDisk {};
        if (::lstat(FPath.c_str(), &OnDisk) == 0 && OnDisk.st_ino == FInode && OnDisk.st_dev == FDevice)
            ::unlink(FPath.c_str());
    }

private:
    // Members are destroyed in reverse order, so the timer and the notifier are gone before Socket
    // closes the descriptor they refer to.
    struct Connection {
        Fd Socket;
        std::string Received;
        std::unique_ptr<QSocketNotifier> Notifier;
        std::unique_ptr<QTimer> Deadline;
    };

    void AcceptAll()
    {
        for (;;) {
            // Accepted sockets do not inherit the non-blocking mode on Linux, so it is asked for
            // here. Read depends on it to return to the event loop when no more bytes are waiting.
            const int S = ::accept4(FListen.Value, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (S < 0)
                return;  // EAGAIN: no more waiting; other errors: the next round tries again
            auto C = std::make_shared<Connection>();
            C->Socket.Reset(S);
            bool Known = false;
            const uid_t Peer = PeerUid(S, Known);
            if (!Known || Peer != ::geteuid())
                continue;  // another user: closed unread, unanswered
            C->Notifier = std::make_unique<QSocketNotifier>(S, QSocketNotifier::Read);
            C->Deadline = std::make_unique<QTimer>();
            C->Deadline->setSingleShot(true);
            // The handlers capture a plain pointer. A shared one would make the connection own
            // itself through its notifier, and it would not be freed.
            Connection* Key = C.get();
            QObject::connect(C->Notifier.get(), &QSocketNotifier::activated, [this, Key] { Read(Key); });
            QObject::connect(C->Deadline.get(), &QTimer::timeout, [this, Key] { Drop(Key); });
            // Runs from the accept and is not restarted by arriving data, so a peer that sends
            // byte by byte gets no extra time.
            C->Deadline->start(ConnectionLifeMs);
            FConnections.push_back(std::move(C));
        }
    }

    void Read(Connection* C)
    {
        char Buffer[4096];
        for (;;) {
            const ssize_t N = ::recv(C->Socket.Value, Buffer, sizeof Buffer, 0);
            if (N < 0 && errno == EINTR)
                continue;
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (N <= 0)
                return Drop(C);  // the peer left before its message was whole
            C->Received.append(Buffer, std::size_t(N));
            // The header is judged as soon as its 8 bytes are there, before the text is waited
            // for. A length of zero or above MaxCommandLine is thus refused without collecting the
            // text.
            if (C->Received.size() >= HeaderBytes) {
                const std::uint32_t DwData = GetUint32(C->Received.data());
                const std::uint32_t Length = GetUint32(C->Received.data() + 4);
                if (DwData != 0 || Length == 0 || Length > MaxCommandLine)
                    return Answer(C, 0);
                // Bytes behind the announced length are ignored. The answer 0 makes Check on the
                // other side return SecondCopy.
                if (C->Received.size() >= HeaderBytes + Length) {
                    const std::string Text = C->Received.substr(HeaderBytes, Length);
                    if (Text.find('\0') != std::string::npos)
                        return Answer(C, 0);
                    return Deliver(C, Text);
                }
            }
        }
    }

    void Deliver(Connection* C, const std::string& Text)
    {
        // Nothing more is read from this peer, also while the window's open sequence
        // handles events.
        C->Notifier->setEnabled(false);
        C->Deadline->stop();
        // Events handled during the call below may take the connection off the lists; Keep holds
        // it alive until Answer is done with it.
        auto Keep = Find(C);
        int Result = 1;
        try {
            // An exception must not travel on into Qt's event loop, so it is shown here. Result is
            // still 1 then, and the peer counts its song as handed over.
            Result = FOwner.InstanceWndProc(Text);
        } catch (...) {
            vendrel::ShowUncaughtError(std::current_exception());
        }
        Answer(C, Result);
    }

    void Answer(Connection* C, int Value)
    {
        std::string Bytes;
        PutUint32(Bytes, std::uint32_t(Value));
        // Four bytes always fit an unused socket's buffer.
        (void)::send(C->Socket.Value, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
        Drop(C);
    }

    std::shared_ptr<Connection> Find(Connection* C)
    {
        for (auto& Each : FConnections)
            if (Each.get() == C)
                return Each;
        return nullptr;
    }

    // Closes the connection later: its own notifier or timer may be what called us.
    void Drop(Connection* C)
    {
        // A connection that is no longer in the list is passed over, so dropping it twice does
        // nothing.
        for (auto It = FConnections.begin(); It != FConnections.end(); ++It)
            if (It->get() == C) {
                // Moved out before the erase, which would otherwise free the connection while its
                // own handler is still running.
                std::shared_ptr<Connection> Gone = std::move(*It);
                FConnections.erase(It);
                Gone->Notifier->setEnabled(false);
                Gone->Deadline->stop();
                FClosed.push_back(std::move(Gone));
                QTimer::singleShot(0, &FContext, [this] { FClosed.clear(); });
                return;
            }
    }

    TInstanceManager& FOwner;
    Fd FListen;
    std::string FPath;
    ino_t FInode = 0;
    dev_t FDevice = 0;
    QSocketNotifier FNotifier;
    std::vector<std::shared_ptr<Connection>> FConnections;
    std::vector<std::shared_ptr<Connection>> FClosed;   // freed at the next turn of the event loop
    QObject FContext;                                   // ends the pending frees with the server
};

// --- the manager

TInstanceManager::TInstanceManager() : TInstanceManager(TOptions{}) {}

// Settles the paths and nothing more; folder, lock and socket are first touched by Check.
TInstanceManager::TInstanceManager(TOptions Options) : FOptions(std::move(Options))
{
    if (FOptions.ProgramPath.empty())
        FOptions.ProgramPath = vendrel::ProgramFilePath();
    if (FOptions.Folder.empty()) {
        const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat St {};
        // The runtime folder counts only if it is an absolute path to an existing directory of
        // this user. Otherwise the user id keeps the users apart: /tmp/vendrel-1000 for user 1000.
        if (Runtime && Runtime[0] == '/' && ::stat(Runtime, &St) == 0 && S_ISDIR(St.st_mode) &&
            St.st_uid == ::geteuid())
            FFolder = std::string(Runtime) + "/vendrel";
        else
            FFolder = "/tmp/vendrel-" + std::to_string(::geteuid());
    } else {
        FFolder = FOptions.Folder;
    }
    // With a slash at the end lstat would follow a symbolic link, and PrepareFolder could not
    // notice it. "/a/b//" becomes "/a/b", while "/" stays.
    while (FFolder.size() > 1 && FFolder.back() == '/')
        FFolder.pop_back();
}

TInstanceManager::~TInstanceManager()
{
    // Removes the socket file if it is still ours. The lock file stays on disk: if it were
    // deleted, two starts could lock two different files of the same name.
    FServer.reset();
    if (FLockFd >= 0)
        ::close(FLockFd);
}

bool TInstanceManager::Listening() const { return FServer != nullptr; }
std::string TInstanceManager::Folder() const { return FFolder; }
std::string TInstanceManager::SocketPath() const { return FFolder + "/" + MutexName + ".socket"; }
std::string TInstanceManager::LockPath() const { return FFolder + "/" + MutexName + ".lock"; }

void TInstanceManager::PrepareFolder()
{
    // EEXIST is the normal case after the first start; whether the folder can be used is decided
    // by the checks that follow. One level is made, so the parent has to exist.
    if (::mkdir(FFolder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("The folder " + FFolder + " cannot be made", errno);
    struct stat St {};
    // lstat looks at the name itself, so a symbolic link put in the folder's place fails the
    // directory test.
    if (::lstat(FFolder.c_str(), &St) != 0)
        Fail("The folder " + FFolder + " cannot be used", errno);
    if (!S_ISDIR(St.st_mode))
        Fail("The folder " + FFolder + " cannot be used", ENOTDIR);
    // Whoever could write here could stand in for the running copy.
    if (St.st_uid != ::geteuid())
        throw EInstanceManager("The folder " + FFolder + " belongs to another user");
    // A mode of 0755 leaves 055 under this mask and is narrowed to 0700; 0700 leaves 0 and is not
    // touched.
    if ((St.st_mode & 077) != 0 && ::chmod(FFolder.c_str(), 0700) != 0)
        Fail("The folder " + FFolder + " cannot be closed to other users", errno);

    // Opened after the folder has passed its checks, and kept for the life of the manager, so
    // another Check uses the same descriptor. O_NOFOLLOW refuses a symbolic link under the lock's
    // name.
    if (FLockFd < 0) {
        FLockFd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FLockFd < 0)
            Fail("The start-up lock " + LockPath() + " cannot be opened", errno);
    }
}

TInstanceManager::TPeer TInstanceManager::Probe() const
{
    // Connecting is the whole test. The socket is closed without a byte sent, which the server's
    // Read takes as a peer that left.
    const int S = ConnectTo(SocketPath());
    if (S >= 0) {
        ::close(S);
        return TPeer::Running;
    }
    // The socket file is there but nobody listens, as after a copy that crashed.
    if (errno == ECONNREFUSED)
        return TPeer::Stale;
    if (errno == ENOENT)
        return TPeer::Missing;
    if (errno == EAGAIN)
        return TPeer::Running;  // listening, its queue full
    // Other errors leave open whether a copy runs. Taking them for "none" would let Listen remove
    // the socket of a live one.
    Fail("The running copy cannot be reached at " + SocketPath(), errno);
}

// The caller has to hold the lock and to have probed under it, because this removes whatever
// socket file lies at the path.
void TInstanceManager::Listen()
{
    // The server's notifiers and timers work through Qt's event handling, so they need the
    // application object first.
    if (!QCoreApplication::instance())
        throw EInstanceManager("The start-up check needs the application object");
    const std::string Path = SocketPath();
    sockaddr_un Address;
    if (!FillAddress(Path, Address))
        Fail("The socket path " + Path + " cannot be used", ENAMETOOLONG);
    // Left by a copy that ended without removing it (Probe saw no listener).
    if (::unlink(Path.c_str()) != 0 && errno != ENOENT)
        Fail("The old socket " + Path + " cannot be removed", errno);
    Fd S(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (S.Value < 0)
        Fail("The socket cannot be made", errno);
    if (::bind(S.Value, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        Fail("The socket " + Path + " cannot be made", errno);
    // The mode is set before listen. Until then connections are refused, so nobody gets in while
    // the wider mode applies.
    if (::chmod(Path.c_str(), 0600) != 0 || ::listen(S.Value, 16) != 0) {
        // Saved because unlink may overwrite errno before the message is built.
        const int Code = errno;
        ::unlink(Path.c_str());
        Fail("The socket " + Path + " cannot be made", Code);
    }
    FServer = std::make_unique<TServer>(*this, S.Release(), Path);
}

bool TInstanceManager::AskStartAgain()
{
    return FOptions.AskYesNo ? FOptions.AskYesNo(Question, "") : vendrel::AskYesNo(Question, "");
}

TInstanceManager::TStart TInstanceManager::Check(const std::vector<std::string>& Parameters)
{
    PrepareFolder();

    // Finding no copy and becoming the first one is one step under the lock, so two
    // starts at the same moment cannot both become the first.
    if (Probe() != TPeer::Running) {
        LockHold Hold(FLockFd, FOptions.LockWaitMs);
        if (Hold && Probe() != TPeer::Running) {
            Listen();
            return TStart::FirstCopy;
        }
        // Without the lock a copy is starting or handing over right now.
    }

    const bool HasSong = !Parameters.empty();
    // The hand-over names the song between two double quotes; a path that holds one
    // would arrive cut off and could name another file.
    if (HasSong && Parameters.front().find('"') != std::string::npos)
        return TStart::SecondCopy;
    // Yes starts a separate copy. No goes on to the hand-over without a song, where the running
    // copy gets an empty file name but is still called.
    if (!HasSong && AskStartAgain())
        return TStart::SecondCopy;

    // Held until the answer is in, so hand-overs of several starts come one after the other. The
    // earlier hold ended with its block and does not stand in the way.
    LockHold Hold(FLockFd, FOptions.LockWaitMs);
    if (!Hold)
        return TStart::GaveUp;
    const TPeer Peer = Probe();
    if (Peer != TPeer::Running) {
        // The running copy ended while we asked or waited.
        Listen();
        return TStart::FirstCopy;
    }
    const int Answer = Exchange(SocketPath(), Frame(0, CommandLineFor(FOptions.ProgramPath, Parameters)),
                                FOptions.AnswerWaitMs);
    // An answer of 0 is a refusal and -1 means that none came. In both cases this process goes on
    // as a copy of its own, so the song is not lost.
    return Answer > 0 ? TStart::HandedOver : TStart::SecondCopy;
}

int TInstanceManager::InstanceWndProc(const std::string& CommandLine)
{
    // Set before the callback, which can then read the new name. It is empty when the command line
    // names no song.
    HandedOverFile = QuotedPart(CommandLine);
    if (OnFileHandedOver)
        OnFileHandedOver();
    // The value above 0 that Check on the sending side takes for a successful hand-over.
    return 1;
}

std::string TInstanceManager::CommandLineFor(const std::string& ProgramPath,
                                             const std::vector<std::string>& Parameters)
{
    std::string Line;
    // Quotes are dropped from the program's path, so the first one in the line opens the song:
    // /opt/vendrel "/music/a.kar".
    for (const char C : ProgramPath)
        if (C != '"')
            Line += C;
    // Just the first parameter is handed over. It is made absolute because the running copy may
    // have another working folder.
    if (!Parameters.empty())
        Line += " \"" + AbsolutePath(Parameters.front()) + "\"";
    return Line;
}

// Counterpart of CommandLineFor: returns what stands between the first two quotes, or "" when
// there are fewer than two.
std::string TInstanceManager::QuotedPart(const std::string& CommandLine)
{
    const std::size_t First = CommandLine.find('"');
    if (First == std::string::npos)
        return std::string();
    const std::size_t Second = CommandLine.find('"', First + 1);
    if (Second == std::string::npos)
        return std::string();
    return CommandLine.substr(First + 1, Second - First - 1);
}

std::string TInstanceManager::AbsolutePath(const std::string& Path)
{
    if (Path.empty() || Path.front() == '/')
        return Path;
    char Here[PATH_MAX];
    // Without a known working folder the path goes on as it was given.
    if (!::getcwd(Here, sizeof Here))
        return Path;
    return vendrel::WithTrailingSlash(Here) + Path;
}

// Frame(0, "abc") is 11 bytes long: four zeros, 03 00 00 00 and the three letters. TServer::Read
// takes it apart again.
std::string TInstanceManager::Frame(std::uint32_t DwData, const std::string& Text)
{
    std::string Bytes;
    PutUint32(Bytes, DwData);
    PutUint32(Bytes, std::uint32_t(Text.size()));
    return Bytes + Text;
}

// Returns the peer's number, or -1 when the peer belongs to another user, breaks off or does not
// answer in time. Failing to connect throws instead.
int TInstanceManager::Exchange(const std::string& SocketPath, const std::string& Bytes, int TimeoutMs)
{
    Fd S(ConnectTo(SocketPath));
    if (S.Value < 0)
        Fail("The running copy cannot be reached at " + SocketPath, errno);
    bool Known = false;
    // The call on the left fills Known before the right side reads it, so this order has to stay.
    if (PeerUid(S.Value, Known) != ::geteuid() || !Known)
        return -1;  // not our own copy: it gets nothing

    std::size_t Sent = 0;
    while (Sent < Bytes.size()) {
        // May take just a part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // an error result; the SIGPIPE sent otherwise would end the program.
        const ssize_t N = ::send(S.Value, Bytes.data() + Sent, Bytes.size() - Sent, MSG_NOSIGNAL);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return -1;  // refused halfway
        Sent += std::size_t(N);
    }

    // One deadline for the whole answer, counted from the end of sending. The rest is worked out
    // anew in each round, so interruptions and partial answers do not extend it.
    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    char Answer[4];
    std::size_t Got = 0;
    while (Got < sizeof Answer) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
        if (Left.count() <= 0)
            return -1;
        pollfd P {S.Value, POLLIN, 0};
        const int Ready = ::poll(&P, 1, int(Left.count()));
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0)
            return -1;
        // The four bytes may come in pieces; Got says where the next piece goes and how much is
        // still wanted.
        const ssize_t N = ::recv(S.Value, Answer + Got, sizeof Answer - Got, 0);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return -1;  // closed without an answer
        Got += std::size_t(N);
    }
    return int(GetUint32(Answer));
}
