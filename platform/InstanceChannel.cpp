/*
 * Carries a message from one process of a user to another over a Unix stream socket and brings
 * back a one-number answer. The folder is prepared first, and the lock gives callers a way to
 * probe and bind one at a time. The sender frames its text, writes it and waits for the answer;
 * the listener accepts without blocking, and each connection gathers its frames across as many
 * calls as they need. Probe before making a listener, since its constructor removes a socket file
 * found at the path.
 */
#include "platform/InstanceChannel.h"

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vendrel {

namespace {

// Two 32-bit numbers, the tag and the length of the text that follows.
constexpr std::size_t HeaderBytes = 8;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& What, int Code)
{
    throw EInstanceChannel(What + ": " + SystemErrorText(Code));
}

bool FillAddress(const std::string& Path, sockaddr_un& Address)
{
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    // The terminating zero needs a byte as well: with Linux's 108-byte sun_path the longest path
    // is 107 characters.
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
    FileDescriptor S(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!S)
        return -1;
    while (::connect(S.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        if (errno != EINTR)
            return -1;
    return S.Release();
}

// Whether the peer on Socket runs as this process's effective user.
bool PeerIsOwnUser(int Socket)
{
    // The kernel notes these credentials itself when the connection is made; the peer does not
    // send them.
    ucred Cred {};
    socklen_t Size = sizeof Cred;
    return ::getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &Cred, &Size) == 0 && Cred.uid == ::geteuid();
}

// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void PutUint32(std::string& Out, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        Out += char((V >> (8 * I)) & 0xFF);
}

std::uint32_t GetUint32(const char* P)
{
    std::uint32_t V = 0;
    for (int I = 3; I >= 0; --I)
        V = (V << 8) | static_cast<unsigned char>(P[I]);
    return V;
}

} // namespace

// --- the folder

void PrepareInstanceFolder(const std::string& Folder)
{
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("The folder " + Folder + " cannot be made", errno);
    struct stat St {};
    // lstat, not stat: a symbolic link is seen as itself and fails the directory test instead of
    // leading elsewhere.
    if (::lstat(Folder.c_str(), &St) != 0)
        Fail("The folder " + Folder + " cannot be used", errno);
    if (!S_ISDIR(St.st_mode))
        Fail("The folder " + Folder + " cannot be used", ENOTDIR);
    // Whoever could write here could stand in for the running copy.
    if (St.st_uid != ::geteuid())
        throw EInstanceChannel("The folder " + Folder + " belongs to another user");
    // A folder with mode 0755 has 055 left under the mask and is set to 0700; one that is 0700
    // already is not touched.
    if ((St.st_mode & 077) != 0 && ::chmod(Folder.c_str(), 0700) != 0)
        Fail("The folder " + Folder + " cannot be closed to other users", errno);
}

std::string PrepareRuntimeFolder(const std::string& Name)
{
    const std::string First = RuntimeFolder(Name);
    // Only the name under /tmp has a second choice below; a failure in any other folder goes
    // straight to the caller.
    if (First != "/tmp/" + Name + "-" + std::to_string(::geteuid())) {
        PrepareInstanceFolder(First);   // inside the user's own runtime folder
        return First;
    }
    try {
        PrepareInstanceFolder(First);
        return First;
    } catch (const EInstanceChannel&) {
        // Squatted, most likely: go where only this user can make anything.
    }
    // Passing one byte less than the size keeps the last zero, as a name cut short may come back
    // without its own.
    char Host[256] = {};
    if (::gethostname(Host, sizeof Host - 1) != 0 || Host[0] == '\0')
        std::strcpy(Host, "localhost");
    // A home folder shared by several machines must not share one socket file.
    const std::string Cache = XdgBaseDir("XDG_CACHE_HOME", ".cache");
    try {
        MakeFolders(Cache, 0700);
    } catch (const EReplaceFile& E) {
        throw EInstanceChannel(E.Message());
    }
    const std::string Own = WithTrailingSlash(Cache) + Name + "-" + Host;
    PrepareInstanceFolder(Own);
    return Own;
}

// --- the lock

InstanceLock::InstanceLock(const std::string& Path)
    : FFile(::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
{
    if (!FFile)
        Fail("The start-up lock " + Path + " cannot be opened", errno);
}

// flock has no timed wait, so the lock is tried every 5 ms. The try comes before the look at the
// clock: a WaitMs of 0 still makes one attempt.
bool InstanceLock::Acquire(int WaitMs)
{
    const auto Deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
        if (::flock(FFile.Get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            Fail("The start-up lock cannot be taken", errno);
        if (Clock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void InstanceLock::Release()
{
    ::flock(FFile.Get(), LOCK_UN);
}

// --- the sending side

InstancePeer ProbeInstance(const std::string& Path)
{
    // Connecting is the whole test. A listener sees a connection that closes without a frame,
    // which Receive reports as Gone.
    const int S = ConnectTo(Path);
    if (S >= 0) {
        ::close(S);
        return InstancePeer::Running;
    }
    // The socket file is there but nobody listens on it.
    if (errno == ECONNREFUSED)
        return InstancePeer::Stale;
    if (errno == ENOENT)
        return InstancePeer::Missing;
    if (errno == EAGAIN)
        return InstancePeer::Running;  // listening, its queue full
    Fail("The running copy cannot be reached at " + Path, errno);
}

// Tag 1 with "ab" gives ten bytes: 01 00 00 00, 02 00 00 00, then the two letters.
std::string InstanceFrame(std::uint32_t Tag, const std::string& Text)
{
    std::string Bytes;
    PutUint32(Bytes, Tag);
    PutUint32(Bytes, std::uint32_t(Text.size()));
    return Bytes + Text;
}

std::string InstanceFrames(std::uint32_t Tag, std::uint32_t PartTag, std::uint32_t MaxLength,
                           const std::string& Text)
{
    std::string Bytes;
    std::size_t From = 0;
    // Ten bytes with a MaxLength of 4 go out as parts of 4 and 4 and a last frame of 2. The
    // comparison is strict, so eight bytes end in a full frame of 4, not in an empty one, which
    // Receive would refuse. A MaxLength of 0 means no splitting.
    while (MaxLength > 0 && Text.size() - From > MaxLength) {
        Bytes += InstanceFrame(PartTag, Text.substr(From, MaxLength));
        From += MaxLength;
    }
    return Bytes + InstanceFrame(Tag, Text.substr(From));
}

// Throws when no connection can be made; every later failure gives -1. The answer is returned as
// an int, so values from 0x80000000 up come back negative and 0xFFFFFFFF looks like a failure.
int ExchangeWithInstance(const std::string& Path, const std::string& Bytes, int TimeoutMs)
{
    FileDescriptor S(ConnectTo(Path));
    if (!S)
        Fail("The running copy cannot be reached at " + Path, errno);
    if (!PeerIsOwnUser(S.Get()))
        return -1;  // not our own copy: it gets nothing

    std::size_t Sent = 0;
    while (Sent < Bytes.size()) {
        // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default ends
        // the process; this way send returns an error.
        const ssize_t N = ::send(S.Get(), Bytes.data() + Sent, Bytes.size() - Sent, MSG_NOSIGNAL);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return -1;  // refused halfway
        Sent += std::size_t(N);
    }

    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    char Answer[4];
    std::size_t Got = 0;
    while (Got < sizeof Answer) {
        // Worked out anew each round, so signals or an answer arriving in pieces do not lengthen
        // the wait. Below it is held at 0 or more, because a negative timeout makes poll wait
        // without end.
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
        pollfd P {S.Get(), POLLIN, 0};
        // Past the deadline, one last look without waiting: an answer that came with
        // the deadline counts (the peer has acted on it).
        const int Ready = ::poll(&P, 1, int(std::max<long long>(Left.count(), 0)));
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0)
            return -1;
        const ssize_t N = ::recv(S.Get(), Answer + Got, sizeof Answer - Got, 0);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return -1;  // closed without an answer
        Got += std::size_t(N);
    }
    return int(GetUint32(Answer));
}

// --- the receiving side

InstanceConnection::Received InstanceConnection::Receive(std::uint32_t Tag, std::uint32_t MaxLength,
                                                         std::string& Text, std::uint32_t PartTag,
                                                         std::size_t MaxTotal)
{
    char Buffer[65536];
    // Reads until the socket is empty or a message is complete. An unfinished frame stays in
    // FReceived and finished parts in FParts, so the call after a Pending carries on from there.
    for (;;) {
        const ssize_t N = ::recv(FSocket.Get(), Buffer, sizeof Buffer, 0);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Received::Pending;
        if (N <= 0)
            return Received::Gone;  // the peer left before its frame was whole
        FReceived.append(Buffer, std::size_t(N));
        // Whole frames are taken off the front: parts first, then the last one.
        while (FReceived.size() >= HeaderBytes) {
            const std::uint32_t Got = GetUint32(FReceived.data());
            const std::uint32_t Length = GetUint32(FReceived.data() + 4);
            // With PartTag equal to Tag there are no parts, and the first frame completes the
            // message.
            const bool Part = PartTag != Tag && Got == PartTag;
            // Judged from the header alone, before the text has arrived. With a MaxLength of 4 and
            // a MaxTotal of 10, parts of 4 and 4 pass and a further 3 is refused, as 11 is over
            // the total. A MaxTotal below MaxLength still lets one full frame through.
            if ((Got != Tag && !Part) || Length == 0 || Length > MaxLength ||
                FParts.size() + Length > std::max<std::size_t>(MaxTotal, MaxLength))
                return Received::Refused;
            if (FReceived.size() < HeaderBytes + Length)
                break;
            FParts.append(FReceived, HeaderBytes, Length);
            FReceived.erase(0, HeaderBytes + Length);
            if (!Part) {
                Text = std::move(FParts);
                // A moved-from string has no promised content, so it is emptied for the next
                // message.
                FParts.clear();
                return Received::Whole;
            }
        }
    }
}

bool InstanceConnection::Answer(std::uint32_t Value)
{
    std::string Bytes;
    PutUint32(Bytes, Value);
    // A short send counts as failure; the rest is not tried again.
    return ::send(FSocket.Get(), Bytes.data(), Bytes.size(), MSG_NOSIGNAL) == ssize_t(Bytes.size());
}

InstanceListener::InstanceListener(std::string Path) : FPath(std::move(Path))
{
    sockaddr_un Address;
    if (!FillAddress(FPath, Address))
        Fail("The socket path " + FPath + " cannot be used", ENAMETOOLONG);
    // Left by a copy that ended without removing it (the probe saw no listener).
    if (::unlink(FPath.c_str()) != 0 && errno != ENOENT)
        Fail("The old socket " + FPath + " cannot be removed", errno);
    FSocket.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!FSocket)
        Fail("The socket cannot be made", errno);
    if (::bind(FSocket.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        Fail("The socket " + FPath + " cannot be made", errno);
    // The mode is set before listen, so no connection can be made while the file still has the
    // mode that bind gave it.
    if (::chmod(FPath.c_str(), 0600) != 0 || ::listen(FSocket.Get(), 16) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int Code = errno;
        ::unlink(FPath.c_str());
        Fail("The socket " + FPath + " cannot be made", Code);
    }
    // The socket's own descriptor does not know its file; the file is noted here.
    struct stat OnDisk {};
    if (::lstat(FPath.c_str(), &OnDisk) == 0) {
        FInode = OnDisk.st_ino;
        FDevice = OnDisk.st_dev;
    }
}

InstanceListener::~InstanceListener()
{
    // Only our own socket goes: a later copy may have taken the path over.
    if (OwnsPath())
        ::unlink(FPath.c_str());
}

// The path alone proves nothing, as another process may have bound its own socket there; inode and
// device together tell the two files apart.
bool InstanceListener::OwnsPath() const
{
    struct stat OnDisk {};
    return ::lstat(FPath.c_str(), &OnDisk) == 0 && OnDisk.st_ino == FInode && OnDisk.st_dev == FDevice;
}

std::unique_ptr<InstanceConnection> InstanceListener::Accept()
{
    // Tells the two null results apart: it stays 0 when nobody is waiting and holds the error code
    // when accept4 failed.
    FLastError = 0;
    for (;;) {
        FileDescriptor S(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!S) {
            // EAGAIN: no more waiting; other errors: the next round tries again.
            FLastError = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
            return nullptr;
        }
        // The loop goes on, so that a foreign connection does not hide the user's own ones queued
        // behind it.
        if (!PeerIsOwnUser(S.Get()))
            continue;        // another user: closed unread, unanswered
        return std::unique_ptr<InstanceConnection>(new InstanceConnection(S.Release()));
    }
}

} // namespace vendrel
