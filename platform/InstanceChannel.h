#pragma once
// The system side of handing a start-up over to the copy of the program that
// already runs: a folder only this user may enter, a lock file that serialises the
// start-ups, and a local stream socket in that folder that answers only peers of
// the same user. What the messages mean is the caller's; this module moves frames.
//
//   PrepareInstanceFolder(Folder);                       // 0700, this user's alone
//   InstanceLock Lock(Folder + "/app.lock");
//   if (InstanceLock::Hold Held{Lock, 5000}; Held && ProbeInstance(Socket) != InstancePeer::Running)
//       Listener = std::make_unique<InstanceListener>(Socket);   // the first copy
//   ...first copy, its descriptor readable:  while (auto Peer = Listener->Accept()) ...
//   ...a later start:  int Answer = ExchangeWithInstance(Socket, InstanceFrame(0, Text), 30000);
//
// A frame is a 32-bit tag, the 32-bit length of its text (both little-endian),
// then the text; its answer one 32-bit value. Errors are EInstanceChannel with the
// system's reason in the message. No Qt; the descriptors are for the caller's
// event loop to watch.

#include "common/Exceptions.h"
#include "platform/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vendrel {

// The folder, the lock or the socket cannot be had: "<what>: <reason>".
class EInstanceChannel : public Exception {
public:
    using Exception::Exception;
};

// --- the folder

// Makes Folder (mode 0700) when it is missing and closes it to other users when it
// is open to them. Throws EInstanceChannel when it cannot be made, is no folder,
// or belongs to another user ("The folder <Folder> belongs to another user").
void PrepareInstanceFolder(const std::string& Folder);

// The folder for Name's runtime files, prepared as above: RuntimeFolder(Name), the
// user's runtime folder or else /tmp/Name-<uid>. Anyone may make that name in /tmp
// first, so when it is a link or belongs to someone else (or cannot be used for
// any other reason), a folder of the user's own takes its place, Name-<host name>
// in the user's cache folder ($XDG_CACHE_HOME or ~/.cache), made 0700 with the
// cache folder when that is missing: another user cannot keep the program from
// starting. Throws EInstanceChannel when the folder that is chosen cannot be had.
std::string PrepareRuntimeFolder(const std::string& Name);

// --- the lock that serialises start-ups and hand-overs

class InstanceLock {
public:
    // Opens the lock file Path, made 0600 when missing; a symbolic link there is
    // refused. Throws EInstanceChannel.
    explicit InstanceLock(const std::string& Path);
    // A lock still held ends with the file's descriptor.
    ~InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, trying again every 5 ms for at most WaitMs (monotonic clock).
    // False when another holder kept it all that time. Throws EInstanceChannel on
    // any other failure. Blocks the calling thread.
    bool Acquire(int WaitMs);
    // Gives a held lock back.
    void Release();

    // Holds the lock from a successful wait to the end of its scope.
    class Hold {
    public:
        Hold(InstanceLock& Lock, int WaitMs) : FLock(Lock), FHeld(Lock.Acquire(WaitMs)) {}
        ~Hold()
        {
            if (FHeld)
                FLock.Release();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        explicit operator bool() const { return FHeld; }

    private:
        InstanceLock& FLock;
        bool FHeld;
    };

private:
    FileDescriptor FFile;
};

// --- the socket

enum class InstancePeer {
    Running,   // a copy listens (also one whose queue of connections is full)
    Stale,     // a socket file that no one listens on: left by a copy that died
    Missing    // no socket file
};

// Who is behind the socket file Path (connects and closes at once). Throws
// EInstanceChannel "The running copy cannot be reached at <Path>: <reason>" when
// that cannot be told.
InstancePeer ProbeInstance(const std::string& Path);

// The bytes of a frame: Tag, the length of Text, Text.
std::string InstanceFrame(std::uint32_t Tag, const std::string& Text);
// Text of any length as frames of at most MaxLength bytes each: PartTag frames for
// all but the last part, then one Tag frame (a text that fits is one Tag frame).
std::string InstanceFrames(std::uint32_t Tag, std::uint32_t PartTag, std::uint32_t MaxLength,
                           const std::string& Text);

// Connects to Path, sends Bytes and waits at most TimeoutMs for the 32-bit answer.
// The answer, or -1 when the peer is another user (it is sent nothing), refused
// the bytes, closed without an answer or did not answer in time. Throws
// EInstanceChannel "The running copy cannot be reached at <Path>: <reason>" when no
// one listens there. Blocks the calling thread.
int ExchangeWithInstance(const std::string& Path, const std::string& Bytes, int TimeoutMs);

// One peer accepted by an InstanceListener. Non-blocking; closed at its end.
class InstanceConnection {
public:
    enum class Received {
        Pending,   // the frame is not whole yet: call again when the descriptor is readable
        Whole,     // Text holds the frame's text
        Refused,   // the header alone rules the frame out: another tag, a length of 0
                   // or above MaxLength (the rest is not read)
        Gone       // the peer closed or failed before its frame was whole
    };

    // For the caller's event loop: readable when Receive has more to take.
    int Descriptor() const { return FSocket.Get(); }
    // Reads what has arrived without waiting, up to the end of the first Tag frame.
    // PartTag frames before it (when PartTag differs from Tag) are parts of the same
    // text: Text is all of them and the Tag frame's, in order, at most MaxTotal bytes
    // (else Refused); each frame holds at most MaxLength.
    Received Receive(std::uint32_t Tag, std::uint32_t MaxLength, std::string& Text, std::uint32_t PartTag,
                     std::size_t MaxTotal);
    Received Receive(std::uint32_t Tag, std::uint32_t MaxLength, std::string& Text)
    {
        return Receive(Tag, MaxLength, Text, Tag, MaxLength);
    }
    // Sends the 32-bit answer without waiting; four bytes always fit an unused
    // socket's buffer. False when the peer has left (it never heard the answer).
    bool Answer(std::uint32_t Value);

private:
    friend class InstanceListener;
    explicit InstanceConnection(int Socket) : FSocket(Socket) {}

    FileDescriptor FSocket;
    std::string FReceived;   // bytes not yet taken as frames
    std::string FParts;      // the text of the part frames so far
};

// The first copy's listening socket.
class InstanceListener {
public:
    // Listens at Path with mode 0600. A socket file already there is removed first:
    // call this only when ProbeInstance found no one listening. Throws
    // EInstanceChannel when the path is too long or the socket cannot be made.
    explicit InstanceListener(std::string Path);
    // Stops listening and removes the socket file, unless a later copy has put its
    // own there meanwhile.
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // For the caller's event loop: readable when peers wait to be accepted.
    int Descriptor() const { return FSocket.Get(); }
    // The next waiting peer of this process's own user, without waiting; peers of
    // other users are closed unread and unanswered on the way. Null when none waits
    // (or the system failed this time: the next readiness tries again).
    std::unique_ptr<InstanceConnection> Accept();
    // Why the last Accept found no peer: 0 when none waited, else the errno (EMFILE:
    // this process has no descriptor left; the peer still waits).
    int LastAcceptError() const { return FLastError; }
    // Whether the socket file at the path is still this listener's: false when it is
    // gone, or another copy has put its own there (it took over while this one was
    // stopped, say), so later starts no longer reach this one.
    bool OwnsPath() const;
    const std::string& Path() const { return FPath; }

private:
    FileDescriptor FSocket;
    std::string FPath;
    std::uint64_t FInode = 0;    // the socket file this one made, told apart from a successor's
    std::uint64_t FDevice = 0;
    int FLastError = 0;
};

} // namespace vendrel
