#include "windows/InstanceManager.h"

#include "windows/VendrelApplication.h"
#include "windows/WindowSupport.h"
#include "platform/InstanceChannel.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <utility>

namespace vendrel {

namespace {

constexpr int ConnectionLifeMs = 5000;   // for a peer to deliver its whole message
constexpr int OwnershipCheckMs = 1000;   // how often the first copy looks whether its socket is still its own
constexpr int AcceptBackOffMs = 250;     // the pause in accepting when the process has no descriptor left
constexpr std::uint32_t PartTag = 1;     // a part of a long command line; the last part has tag 0

// The system side's errors reach this unit's callers as its own.
template <typename Fn>
auto Translated(Fn&& Body) -> decltype(Body())
{
    try {
        return Body();
    } catch (const vendrel::EInstanceChannel& E) {
        throw EInstanceManager(E.Message());
    }
}

} // namespace

// --- the receiving side: the first copy's socket, served on the window thread

class TInstanceManager::TServer {
public:
    TServer(TInstanceManager& Owner, std::string Path) : FOwner(Owner), FPath(std::move(Path))
    {
        Listen();
        // A copy that was stopped (SIGSTOP, a debugger) for longer than a later
        // start waits has lost its socket to that start: it finds out here, at the
        // latest a second after it runs again.
        QObject::connect(&FOwnership, &QTimer::timeout, [this] { CheckOwnership(); });
        FOwnership.start(OwnershipCheckMs);
        FBackOff.setSingleShot(true);
        QObject::connect(&FBackOff, &QTimer::timeout, [this] {
            if (FNotifier)
                FNotifier->setEnabled(true);
        });
    }

    // The listener then removes its socket file.
    ~TServer()
    {
        FOwnership.stop();
        FBackOff.stop();
        if (FNotifier)
            FNotifier->setEnabled(false);
        FConnections.clear();
        FClosed.clear();
    }

private:
    struct Connection {
        std::unique_ptr<InstanceConnection> Socket;
        std::unique_ptr<QSocketNotifier> Notifier;
        std::unique_ptr<QTimer> Deadline;
    };

    void Listen()
    {
        FNotifier.reset();
        FListener.reset();
        FListener = std::make_unique<vendrel::InstanceListener>(FPath);
        FNotifier = std::make_unique<QSocketNotifier>(FListener->Descriptor(), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { AcceptAll(); });
    }

    // Whether this copy still receives the hand-overs; when not, it takes the
    // socket back where no one holds it, else gives way to the copy that does.
    bool CheckOwnership()
    {
        if (FListener->OwnsPath())
            return true;
        try {
            if (vendrel::ProbeInstance(FPath) != vendrel::InstancePeer::Running) {
                // Removed (a cleaned runtime folder) or left by a copy that died.
                vendrel::InstanceLock::Hold Held(*FOwner.FLock, 0);
                if (Held && vendrel::ProbeInstance(FPath) != vendrel::InstancePeer::Running) {
                    Listen();
                    return true;
                }
                return true;   // a start holds the lock: looked at again in a second
            }
        } catch (const vendrel::EInstanceChannel&) {
            return true;   // cannot tell now: looked at again in a second
        }
        FOwnership.stop();
        // Later, from the manager: the server itself goes then.
        TInstanceManager& Owner = FOwner;
        QTimer::singleShot(0, Owner.FEvents.get(), [&Owner] { Owner.LostInstance(); });
        return false;
    }

    void AcceptAll()
    {
        while (auto Socket = FListener->Accept()) {
            auto C = std::make_shared<Connection>();
            C->Socket = std::move(Socket);
            C->Notifier = std::make_unique<QSocketNotifier>(C->Socket->Descriptor(), QSocketNotifier::Read);
            C->Deadline = std::make_unique<QTimer>();
            C->Deadline->setSingleShot(true);
            Connection* Key = C.get();
            QObject::connect(C->Notifier.get(), &QSocketNotifier::activated, [this, Key] { Read(Key); });
            QObject::connect(C->Deadline.get(), &QTimer::timeout, [this, Key] { Drop(Key); });
            C->Deadline->start(ConnectionLifeMs);
            FConnections.push_back(std::move(C));
        }
        const int Error = FListener->LastAcceptError();
        if (Error == EMFILE || Error == ENFILE || Error == ENOBUFS || Error == ENOMEM) {
            // The peer stays queued, and the socket stays readable: without a pause
            // this would spin until a descriptor is free.
            FNotifier->setEnabled(false);
            FBackOff.start(AcceptBackOffMs);
        }
    }

    void Read(Connection* C)
    {
        std::string Text;
        switch (C->Socket->Receive(0, MaxCommandLine, Text, PartTag, MaxHandOver)) {
        case InstanceConnection::Received::Pending: return;
        case InstanceConnection::Received::Gone: return Drop(C);  // left before its message was whole
        case InstanceConnection::Received::Refused: return Answer(C, 0);
        case InstanceConnection::Received::Whole:
            if (Text.find('\0') != std::string::npos)
                return Answer(C, 0);
            return Deliver(C, Text);
        }
    }

    void Deliver(Connection* C, const std::string& Text)
    {
        // The sender is answered first and the song opened afterwards, from the event
        // loop: an error box (or a long open) in this copy never keeps the later start
        // waiting, nor lets it give up and open a second player.
        C->Notifier->setEnabled(false);
        C->Deadline->stop();
        // A message that waited while this copy was stopped may come from a start
        // that gave up on it and plays the song itself: acted on only when the
        // sender hears the answer and this copy still holds the socket.
        const bool Heard = C->Socket->Answer(1);
        Drop(C);
        if (!Heard || !CheckOwnership())
            return;
        QTimer::singleShot(0, &FContext, [this, Text] {
            try {
                FOwner.InstanceWndProc(Text);
            } catch (...) {
                vendrel::ShowUncaughtError(std::current_exception());
            }
        });
    }

    void Answer(Connection* C, int Value)
    {
        C->Socket->Answer(std::uint32_t(Value));
        Drop(C);
    }

    // Closes the connection later: its own notifier or timer may be what called us.
    void Drop(Connection* C)
    {
        for (auto It = FConnections.begin(); It != FConnections.end(); ++It)
            if (It->get() == C) {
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
    const std::string FPath;
    std::unique_ptr<vendrel::InstanceListener> FListener;
    std::unique_ptr<QSocketNotifier> FNotifier;         // on FListener's descriptor
    QTimer FOwnership;                                  // looks whether the socket is still ours
    QTimer FBackOff;                                    // lets accepting start again after a pause
    std::vector<std::shared_ptr<Connection>> FConnections;
    std::vector<std::shared_ptr<Connection>> FClosed;   // freed at the next turn of the event loop
    QObject FContext;                                   // ends the pending calls with the server
};

// --- the manager

TInstanceManager::TInstanceManager() : TInstanceManager(TOptions{}) {}

TInstanceManager::TInstanceManager(TOptions Options)
    : FOptions(std::move(Options)), FEvents(std::make_unique<QObject>())
{
    if (FOptions.ProgramPath.empty())
        FOptions.ProgramPath = vendrel::ProgramFilePath();
    FFolder = FOptions.Folder.empty() ? vendrel::RuntimeFolder("vendrel") : FOptions.Folder;
    while (FFolder.size() > 1 && FFolder.back() == '/')
        FFolder.pop_back();
}

TInstanceManager::~TInstanceManager()
{
    FServer.reset();
    FLock.reset();
}

bool TInstanceManager::Listening() const { return FServer != nullptr; }
std::string TInstanceManager::Folder() const { return FFolder; }
std::string TInstanceManager::SocketPath() const { return FFolder + "/" + MutexName + ".socket"; }
std::string TInstanceManager::LockPath() const { return FFolder + "/" + MutexName + ".lock"; }

void TInstanceManager::PrepareFolder()
{
    if (FOptions.Folder.empty())
        FFolder = vendrel::PrepareRuntimeFolder("vendrel");   // may move off a squatted /tmp folder
    else
        vendrel::PrepareInstanceFolder(FFolder);
    if (!FLock)
        FLock = std::make_unique<vendrel::InstanceLock>(LockPath());
}

bool TInstanceManager::CopyRunning() const
{
    return vendrel::ProbeInstance(SocketPath()) == vendrel::InstancePeer::Running;
}

void TInstanceManager::Listen()
{
    if (!QCoreApplication::instance())
        throw EInstanceManager("The start-up check needs the application object");
    FServer = std::make_unique<TServer>(*this, SocketPath());
}

bool TInstanceManager::AskStartAgain()
{
    const std::string Asked = QCoreApplication::translate("vendrel::TInstanceManager", Question).toStdString();
    return FOptions.AskYesNo ? FOptions.AskYesNo(Asked, "") : vendrel::AskYesNo(Asked, "");
}

TInstanceManager::TStart TInstanceManager::Check(const std::vector<std::string>& Parameters)
{
    return Translated([&] {
        using Hold = vendrel::InstanceLock::Hold;
        PrepareFolder();

        // Finding no copy and becoming the first one is one step under the lock, so
        // two starts at the same moment cannot both become the first.
        if (!CopyRunning()) {
            Hold Held(*FLock, FOptions.LockWaitMs);
            if (Held && !CopyRunning()) {
                Listen();
                return TStart::FirstCopy;
            }
            // Without the lock a copy is starting or handing over right now.
        }

        const bool HasSong = !Parameters.empty();
        // The hand-over names each song between two double quotes; a path that holds
        // one would arrive cut off and could name another file.
        for (const std::string& Song : Parameters)
            if (Song.find('"') != std::string::npos)
                return TStart::SecondCopy;
        if (!HasSong && AskStartAgain())
            return TStart::SecondCopy;

        Hold Held(*FLock, FOptions.LockWaitMs);
        if (!Held)
            return TStart::GaveUp;
        if (!CopyRunning()) {
            // The running copy ended while we asked or waited.
            Listen();
            return TStart::FirstCopy;
        }
        const int Answer = Exchange(SocketPath(), HandOverBytes(CommandLineFor(FOptions.ProgramPath, Parameters)),
                                    FOptions.AnswerWaitMs);
        if (Answer > 0)
            return TStart::HandedOver;
        if (Answer < 0) {
            // No answer in time (a copy that hangs) or none at all: as if no copy ran.
            // This one takes the socket over, so later starts reach a copy that answers.
            Listen();
            return TStart::FirstCopy;
        }
        return TStart::SecondCopy;
    });
}

int TInstanceManager::InstanceWndProc(const std::string& CommandLine)
{
    if (!OnFileHandedOver) {
        // The window is not there yet: this hand-over waits for DeliverPending.
        FPending.push_back(CommandLine);
        return 1;
    }
    HandedOverFiles = QuotedParts(CommandLine);
    HandedOverFile = HandedOverFiles.empty() ? std::string() : HandedOverFiles.front();
    OnFileHandedOver();
    return 1;
}

void TInstanceManager::DeliverPending()
{
    while (OnFileHandedOver && !FPending.empty()) {
        const std::string Next = std::move(FPending.front());
        FPending.erase(FPending.begin());
        InstanceWndProc(Next);
    }
}

std::string TInstanceManager::CommandLineFor(const std::string& ProgramPath,
                                             const std::vector<std::string>& Parameters)
{
    std::string Line;
    for (const char C : ProgramPath)
        if (C != '"')
            Line += C;
    for (const std::string& Song : Parameters)
        Line += " \"" + AbsolutePath(Song) + "\"";
    return Line;
}

std::vector<std::string> TInstanceManager::QuotedParts(const std::string& CommandLine)
{
    std::vector<std::string> Parts;
    std::size_t From = 0;
    for (;;) {
        const std::size_t Open = CommandLine.find('"', From);
        if (Open == std::string::npos)
            break;
        const std::size_t Close = CommandLine.find('"', Open + 1);
        if (Close == std::string::npos)
            break;
        Parts.push_back(CommandLine.substr(Open + 1, Close - Open - 1));
        From = Close + 1;
    }
    return Parts;
}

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
    const std::string Here = vendrel::CurrentFolder();
    if (Here.empty())
        return Path;
    return vendrel::WithTrailingSlash(Here) + Path;
}

std::string TInstanceManager::Frame(std::uint32_t DwData, const std::string& Text)
{
    return vendrel::InstanceFrame(DwData, Text);
}

std::string TInstanceManager::HandOverBytes(const std::string& CommandLine)
{
    return vendrel::InstanceFrames(0, PartTag, MaxCommandLine, CommandLine);
}

void TInstanceManager::LostInstance()
{
    if (!FServer)
        return;
    FServer.reset();
    if (OnInstanceLost)
        OnInstanceLost();
    else if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

int TInstanceManager::Exchange(const std::string& SocketPath, const std::string& Bytes, int TimeoutMs)
{
    return Translated([&] { return vendrel::ExchangeWithInstance(SocketPath, Bytes, TimeoutMs); });
}

} // namespace vendrel
