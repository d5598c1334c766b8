#pragma once
// TInstanceManager keeps the player to one running copy per user. It runs at the
// start, before the main window exists (the application object must exist): the
// first copy listens on a local socket; a later start finds it, hands over its
// command line and ends, so that a song opened from the desktop plays in the
// player that is already open.
//
//   TInstanceManager Instance;
//   switch (Instance.Check(Params)) {                     // Params: argv after the program
//   case TInstanceManager::TStart::HandedOver:
//   case TInstanceManager::TStart::GaveUp: return 0;      // end at once, show nothing
//   default: break;                                       // FirstCopy, SecondCopy: start
//   }
//   Instance.OnFileHandedOver = [&] { Form.ReceiveHandOver(Instance.HandedOverFiles); };
//   Instance.DeliverPending();                            // what came in meanwhile
//
// Everything lies in a folder only the user can enter ($XDG_RUNTIME_DIR/vendrel,
// else /tmp/vendrel-<uid>, made 0700; when that one is a link or another user's,
// vendrel-<host> in the user's cache folder instead; a folder given in the options
// is refused when another user owns it):
//   "Mein eigenes Programm.lock"    the lock that serialises start-ups and hand-overs
//                                   (waited for at most 5000 ms)
//   "Mein eigenes Programm.socket"  the first copy's socket (0600); the first copy
//                                   answers only peers of its own user id
// A socket left by a copy that died is taken over by the next start.
//
// The message: a 32-bit zero, the 32-bit length (little-endian), then the command
// line as the registered desktop command writes it: the program's path, then each
// song's absolute path between double quotes, after a blank; without a song, the
// program's path alone. The receiver answers the 32-bit value 1 at once, before it
// opens anything, then takes the texts between pairs of double quotes as the
// songs; a message that is not a command line (a first word other than 0, empty,
// over 32767 bytes, a zero byte in it) is answered 0 and changes nothing; one
// unfinished after 5 s is closed. A longer command line (a file manager handing
// over a thousand songs) comes as parts: frames with the first word 1 and at most
// 32767 bytes each, then the last part as the message above; the receiver joins
// them (up to MaxHandOver bytes in all). A running copy that gives no answer within
// AnswerWaitMs counts as absent: the new start takes its socket over. The copy
// that was passed over (it was stopped, say) finds its socket taken within a second
// of running again: it acts on no message that waited meanwhile (its sender had
// given up, or the socket is no longer its own) and ends (OnInstanceLost). A socket
// that is just gone is made again.
// The folder, the lock and the socket themselves are platform/InstanceChannel.h.

#include "common/Exceptions.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace vendrel {
class InstanceLock;

// Start-up cannot go on: the message says why (a system error's text).
class EInstanceManager : public vendrel::Exception {
public:
    using vendrel::Exception::Exception;
};

class TInstanceManager {
public:
    enum class TStart {
        FirstCopy,    // no copy was running: this one receives hand-overs
        SecondCopy,   // a copy runs, this one starts as well without receiving any
                      // (the user said Yes, the running copy answered 0, or a song's
                      // path holds a double quote, which a hand-over cannot carry)
        HandedOver,   // the running copy took this start's command line: end at once
        GaveUp        // the lock stayed taken for the whole wait: end at once, silently
    };

    struct TOptions {
        std::string Folder;            // "" for the user's own folder (above)
        int LockWaitMs = 5000;         // the longest wait for the lock
        int AnswerWaitMs = 3000;       // the longest wait for the running copy's answer
        std::string ProgramPath;       // "" for the running program file
        // The question with Yes and No (Text, Text2); empty for vendrel::AskYesNo.
        std::function<bool(const std::string& Text, const std::string& Text2)> AskYesNo;
    };

    static constexpr const char* MutexName = "Mein eigenes Programm";
    static constexpr const char* Question = QT_TRANSLATE_NOOP("vendrel::TInstanceManager", " Program is running. Start again?");
    static constexpr std::uint32_t MaxCommandLine = 32767;   // bytes in one frame
    static constexpr std::size_t MaxHandOver = 64u << 20;    // bytes of a command line in parts

    TInstanceManager();
    explicit TInstanceManager(TOptions Options);
    // Stops listening and removes this copy's socket.
    ~TInstanceManager();
    TInstanceManager(const TInstanceManager&) = delete;
    TInstanceManager& operator=(const TInstanceManager&) = delete;

    // The single-instance check, once per process. Parameters: the command line's
    // parameters after the program name; the first one is the song. Throws
    // EInstanceManager when the folder, the lock or the socket cannot be had.
    TStart Check(const std::vector<std::string>& Parameters);

    // Whether this copy receives hand-overs (it is the first copy).
    bool Listening() const;
    // Where this manager's lock and socket lie.
    std::string Folder() const;
    std::string SocketPath() const;
    std::string LockPath() const;

    // --- the receiving side (window thread)
    // The song of the last hand-over received.
    std::string HandedOverFile;
    // Every song of the last hand-over, in order (HandedOverFile is the first).
    std::vector<std::string> HandedOverFiles;
    // Called after each hand-over with HandedOverFile(s) set, on the window thread,
    // from the event loop after the sender has been answered. An error it raises is
    // shown in the message box.
    std::function<void()> OnFileHandedOver;
    // Takes one received command line: HandedOverFile(s) := its quoted parts, then
    // OnFileHandedOver. Without a callback yet, the line is kept for DeliverPending.
    // Returns the answer, 1.
    int InstanceWndProc(const std::string& CommandLine);
    // Called on the window thread when another copy has taken over the hand-overs
    // (this one was stopped longer than a start waits): this copy should end, so
    // that one player remains. Unset: the application's event loop ends.
    std::function<void()> OnInstanceLost;
    // Hands the command lines kept while there was no callback to OnFileHandedOver,
    // oldest first. Call once the window has set it.
    void DeliverPending();

    // --- the message
    // ProgramPath (its double quotes left out, so the songs are the quoted parts),
    // then each parameter, made absolute, in double quotes.
    static std::string CommandLineFor(const std::string& ProgramPath,
                                      const std::vector<std::string>& Parameters);
    // The text between the first and the second double quote; "" with fewer than two.
    static std::string QuotedPart(const std::string& CommandLine);
    // The texts between each pair of double quotes, in order (an unpaired last one
    // is left out).
    static std::vector<std::string> QuotedParts(const std::string& CommandLine);
    // Path made absolute against the current folder (nothing else is changed).
    static std::string AbsolutePath(const std::string& Path);
    // The bytes of a message: DwData, the length, Text.
    static std::string Frame(std::uint32_t DwData, const std::string& Text);
    // The bytes that hand CommandLine over: one message, or parts and a last message.
    static std::string HandOverBytes(const std::string& CommandLine);
    // Sends Bytes to the socket at SocketPath and waits at most TimeoutMs for the
    // 32-bit answer. The answer, or -1 when the peer refused (closed without one),
    // did not answer in time, or is another user. Throws EInstanceManager when no
    // copy listens there.
    static int Exchange(const std::string& SocketPath, const std::string& Bytes, int TimeoutMs);

private:
    class TServer;

    void PrepareFolder();
    bool CopyRunning() const;
    void Listen();          // under the lock: take over a stale socket, bind, listen
    bool AskStartAgain();
    void LostInstance();    // the server found its socket taken

    TOptions FOptions;
    std::string FFolder;
    std::unique_ptr<vendrel::InstanceLock> FLock;
    std::unique_ptr<TServer> FServer;
    std::vector<std::string> FPending;   // hand-overs that came before the callback
    std::unique_ptr<QObject> FEvents;    // ends the manager's pending calls with it
};

} // namespace vendrel
