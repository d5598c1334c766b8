#include "windows/InstanceManager.h"

#include "windows/VendrelApplication.h"
#include "windows/WindowSupport.h"
#include "platform/InstanceChannel.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <utility>

using vendrel::InstanceConnection;

namespace {

constexpr int ConnectionLifeMs = 5000;   // for a peer to deliver its whole message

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
    TServer(TInstanceManager& Owner, std::string Path)
        : FOwner(Owner), FListener(std::move(Path)),
          FNotifier(FListener.Descriptor(), QSocketNotifier::Read)
    {
        QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] { AcceptAll(); });
    }

    // The listener then removes its socket file.
    ~TServer()
    {
        FNotifier.setEnabled(false);
        FConnections.clear();
        FClosed.clear();
    }

private:
    struct Connection {
        std::unique_ptr<InstanceConnection> Socket;
        std::unique_ptr<QSocketNotifier> Notifier;
        std::unique_ptr<QTimer> Deadline;
    };

    void AcceptAll()
    {
        while (auto Socket = FListener.Accept()) {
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
    }

    void Read(Connection* C)
    {
        std::string Text;
        switch (C->Socket->Receive(0, MaxCommandLine, Text)) {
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
        Answer(C, 1);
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
    vendrel::InstanceListener FListener;
    QSocketNotifier FNotifier;                          // on FListener's descriptor
    std::vector<std::shared_ptr<Connection>> FConnections;
    std::vector<std::shared_ptr<Connection>> FClosed;   // freed at the next turn of the event loop
    QObject FContext;                                   // ends the pending frees with the server
};

// --- the manager

TInstanceManager::TInstanceManager() : TInstanceManager(TOptions{}) {}

TInstanceManager::TInstanceManager(TOptions Options) : FOptions(std::move(Options))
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
    return FOptions.AskYesNo ? FOptions.AskYesNo(Question, "") : vendrel::AskYesNo(Question, "");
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
        const int Answer = Exchange(SocketPath(), Frame(0, CommandLineFor(FOptions.ProgramPath, Parameters)),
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

int TInstanceManager::Exchange(const std::string& SocketPath, const std::string& Bytes, int TimeoutMs)
{
    return Translated([&] { return vendrel::ExchangeWithInstance(SocketPath, Bytes, TimeoutMs); });
}
