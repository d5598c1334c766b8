// One running copy per user: the check at start-up with real processes (this
// executable started again as a small stand-in for the program), the hand-over
// and its answer, the question, a socket left by a killed copy, the lock's wait,
// and the receiving side's refusals of strangers and of messages that are not
// command lines.
//
// The stand-in (VENDREL_INSTANCE_HELPER set) runs the check with its arguments and
// reports on stdout, one line each: "question:<text>|<text2>", "start:first",
// "start:second", "start:handedover", "start:gaveup", "ready", "opened:<file>"
// followed by "songs:<count>", and "lost" when another copy took its socket over
// (it ends then).
// It answers the question from VENDREL_HELPER_ANSWER ("yes" or "no") and ends when
// its stdin closes.

#include "support/AppTestSupport.h"

#include "windows/InstanceManager.h"

#include <QApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

using namespace apptest;
using vendrel::EInstanceManager;
using vendrel::TInstanceManager;

namespace {

// --- the stand-in program

void Report(const std::string& Line)
{
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

const char* StartName(TInstanceManager::TStart Start)
{
    switch (Start) {
    case TInstanceManager::TStart::FirstCopy: return "first";
    case TInstanceManager::TStart::SecondCopy: return "second";
    case TInstanceManager::TStart::HandedOver: return "handedover";
    case TInstanceManager::TStart::GaveUp: return "gaveup";
    }
    return "?";
}

int RunStandIn(int Argc, char** Argv)
{
    QApplication App(Argc, Argv);
    TInstanceManager::TOptions Options;
    if (const char* Wait = std::getenv("VENDREL_HELPER_LOCK_WAIT"))
        Options.LockWaitMs = std::atoi(Wait);
    if (const char* Wait = std::getenv("VENDREL_HELPER_ANSWER_WAIT"))
        Options.AnswerWaitMs = std::atoi(Wait);
    Options.AskYesNo = [](const std::string& Text, const std::string& Text2) {
        Report("question:" + Text + "|" + Text2);
        const char* Answer = std::getenv("VENDREL_HELPER_ANSWER");
        return Answer && std::string(Answer) == "yes";
    };
    TInstanceManager Instance(Options);
    std::vector<std::string> Params;
    for (const QString& A : App.arguments().mid(1))
        Params.push_back(A.toStdString());
    TInstanceManager::TStart Start;
    try {
        Start = Instance.Check(Params);
    } catch (const EInstanceManager& E) {
        Report(std::string("error:") + E.what());
        return 3;
    }
    Report(std::string("start:") + StartName(Start));
    if (Start == TInstanceManager::TStart::HandedOver || Start == TInstanceManager::TStart::GaveUp)
        return 0;  // nothing shown
    Instance.OnFileHandedOver = [&] {
        Report("opened:" + Instance.HandedOverFile);
        Report("songs:" + std::to_string(Instance.HandedOverFiles.size()));
    };
    Instance.OnInstanceLost = [&] {
        Report("lost");
        App.quit();
    };
    QSocketNotifier Input(0, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
        char Buffer[256];
        if (::read(0, Buffer, sizeof Buffer) <= 0)
            App.quit();
    });
    Report("ready");
    return App.exec();
}

// --- driving stand-ins from the test

class StandIn {
public:
    StandIn(const TempDir& Runtime, const QStringList& Params, const QString& Answer = "no",
            const QString& WorkingFolder = QString(), int LockWaitMs = 5000, int AnswerWaitMs = 3000)
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("VENDREL_INSTANCE_HELPER", "1");
        Env.insert("VENDREL_HELPER_ANSWER_WAIT", QString::number(AnswerWaitMs));
        Env.insert("VENDREL_HELPER_ANSWER", Answer);
        Env.insert("VENDREL_HELPER_LOCK_WAIT", QString::number(LockWaitMs));
        Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path()));
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        FProcess.setProcessEnvironment(Env);
        if (!WorkingFolder.isEmpty())
            FProcess.setWorkingDirectory(WorkingFolder);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationFilePath(), Params);
        FProcess.waitForStarted();
    }
    ~StandIn()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(20000))
                FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    // Waits (at most a minute) for a line beginning with Prefix, after the line the
    // last wait found; the line, or "".
    QString WaitFor(const QString& Prefix)
    {
        for (int Round = 0; Round < 600; ++Round) {
            Take();
            for (; FCursor < FLines.size(); ++FCursor)
                if (FLines[FCursor].startsWith(Prefix))
                    return FLines[FCursor++];
            if (FProcess.state() == QProcess::NotRunning)
                return QString();
            FProcess.waitForReadyRead(100);
        }
        return QString();
    }

    // Waits for the end; its exit code, -1 when it did not end or crashed.
    int Finish()
    {
        if (!FProcess.waitForFinished(60000) || FProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        Take();
        return FProcess.exitCode();
    }

    // Ends it normally (its stdin closes) and waits.
    int Close()
    {
        FProcess.closeWriteChannel();
        return Finish();
    }

    void Kill()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }

    void Signal(int Number) { ::kill(pid_t(FProcess.processId()), Number); }
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }

    // Every line it wrote so far.
    const QStringList& Lines()
    {
        Take();
        return FLines;
    }

private:
    void Take()
    {
        FPending += FProcess.readAllStandardOutput();
        qsizetype End;
        while ((End = FPending.indexOf('\n')) >= 0) {
            FLines << QString::fromUtf8(FPending.left(End));
            FPending.remove(0, End + 1);
        }
    }

    QProcess FProcess;
    QByteArray FPending;
    QStringList FLines;
    qsizetype FCursor = 0;   // the first line the next WaitFor looks at
};

// Runs Body on another thread while this one handles events, as a peer does
// while the first copy's window thread serves it.
template <typename Fn>
auto WhileServing(Fn Body)
{
    std::atomic<bool> Done{false};
    decltype(Body()) Result{};
    std::thread Peer([&] {
        Result = Body();
        Done = true;
    });
    while (!Done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Peer.join();
    QCoreApplication::processEvents();
    return Result;
}

// Connects to Path, sends Bytes and reads until the peer closes: what came back,
// or "refused:<errno>" when the connection failed.
std::string RawExchange(const std::string& Path, const std::string& Bytes)
{
    const int S = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address {};
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, Path.data(), Path.size());
    if (::connect(S, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
        const int Code = errno;
        ::close(S);
        return "refused:" + std::to_string(Code);
    }
    (void)::send(S, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    ::shutdown(S, SHUT_WR);
    std::string Back;
    char Buffer[64];
    ssize_t N;
    while ((N = ::recv(S, Buffer, sizeof Buffer, 0)) > 0)
        Back.append(Buffer, std::size_t(N));
    ::close(S);
    return Back;
}

// The first copy inside this test process, in a folder of its own.
struct InProcessFirstCopy {
    InProcessFirstCopy() : Instance(Options(Runtime))
    {
        Start = Instance.Check({});
        Instance.OnFileHandedOver = [this] {
            ++Calls;
            OnWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        Instance.OnInstanceLost = [this] { ++Lost; };
    }
    static TInstanceManager::TOptions Options(const TempDir& Runtime)
    {
        TInstanceManager::TOptions O;
        O.Folder = Runtime / "vendrel";
        O.AskYesNo = [](const std::string&, const std::string&) { return false; };
        return O;
    }
    TempDir Runtime;
    TInstanceManager Instance;
    TInstanceManager::TStart Start;
    int Calls = 0;
    int Lost = 0;
    bool OnWindowThread = false;
};

} // namespace

class TestInstanceManager : public QObject {
    Q_OBJECT

private slots:
    void commandLineAndItsQuotedPart_data();
    void commandLineAndItsQuotedPart();
    void secondStartHandsItsSongOverAndEnds();
    void secondStartWithoutSongAsksTheQuestion();
    void startsAtTheSameMomentMakeOneFirstCopy();
    void aSocketLeftByAKilledCopyDoesNotBlock();
    void aLockHeldTooLongEndsTheStartSilently();
    void aSongPathWithAQuoteIsNotHandedOver();
    void handOverIsAnsweredOneOnTheWindowThread();
    void theAnswerComesBeforeTheSongOpens();
    void aCopyThatDoesNotAnswerCountsAsAbsent();
    void aStoppedCopyThatRunsAgainGivesWay();
    void aHandOverOfThousandsOfSongsReachesTheRunningCopy();
    void aRemovedSocketIsMadeAgain();
    void messagesThatAreNotCommandLinesAreRefused();
    void anotherUserIsRefused();
    void theFolderIsTheUsersAlone();
};

void TestInstanceManager::commandLineAndItsQuotedPart_data()
{
    QTest::addColumn<QString>("CommandLine");
    QTest::addColumn<QString>("Quoted");
    QTest::newRow("song with blanks") << "/usr/bin/vendrel \"/home/a/My Songs/b c.kar\"" << "/home/a/My Songs/b c.kar";
    QTest::newRow("no parameter") << "/usr/bin/vendrel" << "";
    QTest::newRow("one quote only") << "/usr/bin/vendrel \"/a.mid" << "";
    QTest::newRow("empty quotes") << "vendrel \"\"" << "";
    QTest::newRow("the first of two") << "vendrel \"/a.mid\" \"/b.mid\"" << "/a.mid";
}

void TestInstanceManager::commandLineAndItsQuotedPart()
{
    QFETCH(QString, CommandLine);
    QFETCH(QString, Quoted);
    QCOMPARE(TInstanceManager::QuotedPart(CommandLine.toStdString()), Quoted.toStdString());

    // What the sender writes gives its song back, whatever the program's path holds.
    const std::string Written = TInstanceManager::CommandLineFor("/opt/\"odd\" place/vendrel", {"/x/My Songs/y.kar", "/z.mid"});
    QCOMPARE(Written, std::string("/opt/odd place/vendrel \"/x/My Songs/y.kar\" \"/z.mid\""));
    QCOMPARE(TInstanceManager::QuotedPart(Written), std::string("/x/My Songs/y.kar"));
    // Several songs travel as several quoted parts.
    QCOMPARE(TInstanceManager::QuotedParts(Written), (std::vector<std::string>{"/x/My Songs/y.kar", "/z.mid"}));
    QCOMPARE(TInstanceManager::QuotedParts("v \"/a.mid\" \"\" \"/b"), (std::vector<std::string>{"/a.mid", ""}));
    QCOMPARE(TInstanceManager::CommandLineFor("/usr/bin/vendrel", {}), std::string("/usr/bin/vendrel"));
}

void TestInstanceManager::secondStartHandsItsSongOverAndEnds()
{
    TempDir Runtime;
    StandIn First(Runtime, {});
    QCOMPARE(First.WaitFor("start:"), QString("start:first"));
    QVERIFY(!First.WaitFor("ready").isEmpty());
    const std::string Socket = Runtime / "vendrel/Mein eigenes Programm.socket";
    QVERIFY(Exists(Socket));

    const QString Song = "/music/My Songs/Ode to Joy.kar";
    StandIn Second(Runtime, {Song});
    QCOMPARE(Second.Finish(), 0);
    QCOMPARE(Second.Lines(), QStringList{"start:handedover"});  // no question, nothing shown
    QCOMPARE(First.WaitFor("opened:"), "opened:" + Song);

    // A relative path is taken from the folder the second start ran in.
    std::filesystem::create_directories(Runtime / "here");
    StandIn Third(Runtime, {"rel dir/song.mid"}, "no", QString::fromStdString(Runtime / "here"));
    QCOMPARE(Third.Finish(), 0);
    QCOMPARE(First.WaitFor("opened:"), QString::fromStdString("opened:" + Runtime / "here/rel dir/song.mid"));

    QCOMPARE(First.Close(), 0);
    QVERIFY(!Exists(Socket));  // the first copy takes its socket away
}

void TestInstanceManager::secondStartWithoutSongAsksTheQuestion()
{
    TempDir Runtime;
    StandIn First(Runtime, {});
    QVERIFY(!First.WaitFor("ready").isEmpty());

    // No: the command line without a song is handed over; the running copy opens nothing.
    StandIn No(Runtime, {}, "no");
    QCOMPARE(No.Finish(), 0);
    QCOMPARE(No.Lines(), (QStringList{"question: Program is running. Start again?|", "start:handedover"}));
    QCOMPARE(First.WaitFor("opened:"), QString("opened:"));

    // Yes: a second, independent copy that receives nothing.
    StandIn Yes(Runtime, {}, "yes");
    QVERIFY(!Yes.WaitFor("ready").isEmpty());
    QCOMPARE(Yes.Lines(), (QStringList{"question: Program is running. Start again?|", "start:second", "ready"}));
    StandIn Later(Runtime, {"/a.mid"});
    QCOMPARE(Later.Finish(), 0);
    QCOMPARE(First.WaitFor("opened:"), QString("opened:/a.mid"));
    QCOMPARE(Yes.Close(), 0);
    QCOMPARE(Yes.Lines().filter("opened:"), QStringList());
}

void TestInstanceManager::startsAtTheSameMomentMakeOneFirstCopy()
{
    TempDir Runtime;
    std::vector<std::unique_ptr<StandIn>> Starts;
    for (int I = 0; I < 5; ++I)
        Starts.push_back(std::make_unique<StandIn>(Runtime, QStringList{QString("/song%1.mid").arg(I)}));
    QStringList Results;
    for (auto& S : Starts)
        Results << S->WaitFor("start:");
    QCOMPARE(Results.count("start:first"), 1);
    QCOMPARE(Results.count("start:handedover"), 4);
    StandIn& First = *Starts[size_t(Results.indexOf("start:first"))];
    for (int I = 0; I < 4; ++I)
        QVERIFY(!First.WaitFor("opened:/song").isEmpty());
}

void TestInstanceManager::aSocketLeftByAKilledCopyDoesNotBlock()
{
    TempDir Runtime;
    const std::string Socket = Runtime / "vendrel/Mein eigenes Programm.socket";
    {
        StandIn Crashed(Runtime, {});
        QVERIFY(!Crashed.WaitFor("ready").isEmpty());
        Crashed.Kill();
    }
    QVERIFY(Exists(Socket));

    // The next start finds no one behind the socket: it is the first copy, asks nothing.
    StandIn Next(Runtime, {});
    QCOMPARE(Next.WaitFor("start:"), QString("start:first"));
    QVERIFY(!Next.WaitFor("ready").isEmpty());
    QCOMPARE(Next.Lines().filter("question:"), QStringList());
    StandIn Song(Runtime, {"/b.kar"});
    QCOMPARE(Song.Finish(), 0);
    QCOMPARE(Next.WaitFor("opened:"), QString("opened:/b.kar"));
}

void TestInstanceManager::aLockHeldTooLongEndsTheStartSilently()
{
    TempDir Runtime;
    StandIn First(Runtime, {});
    QVERIFY(!First.WaitFor("ready").isEmpty());

    const int Lock = ::open((Runtime / "vendrel/Mein eigenes Programm.lock").c_str(), O_RDWR | O_CLOEXEC);
    QVERIFY(Lock >= 0);
    QCOMPARE(::flock(Lock, LOCK_EX), 0);
    StandIn Blocked(Runtime, {"/lost.mid"}, "no", QString(), 300);
    QCOMPARE(Blocked.Finish(), 0);
    QCOMPARE(Blocked.Lines(), QStringList{"start:gaveup"});
    ::close(Lock);

    StandIn After(Runtime, {"/found.mid"});
    QCOMPARE(After.Finish(), 0);
    QCOMPARE(First.WaitFor("opened:"), QString("opened:/found.mid"));
    QCOMPARE(First.Lines().filter("lost"), QStringList());
}

void TestInstanceManager::aSongPathWithAQuoteIsNotHandedOver()
{
    InProcessFirstCopy First;
    QVERIFY(First.Start == TInstanceManager::TStart::FirstCopy);
    TInstanceManager Second(InProcessFirstCopy::Options(First.Runtime));
    QVERIFY(Second.Check({"/songs/\"Live\" at home.kar"}) == TInstanceManager::TStart::SecondCopy);
    QVERIFY(!Second.Listening());
    QCoreApplication::processEvents();
    QCOMPARE(First.Calls, 0);
}

void TestInstanceManager::handOverIsAnsweredOneOnTheWindowThread()
{
    InProcessFirstCopy First;
    QVERIFY(First.Instance.Listening());
    const std::string Path = First.Instance.SocketPath();
    const int Answer = WhileServing([&] {
        return TInstanceManager::Exchange(Path, TInstanceManager::Frame(0, "vendrel \"/a b/c.mid\" x"), 10000);
    });
    QCOMPARE(Answer, 1);
    QCOMPARE(First.Calls, 1);
    QVERIFY(First.OnWindowThread);
    QCOMPARE(First.Instance.HandedOverFile, std::string("/a b/c.mid"));

    // Before the window has set its callback, hand-overs are answered and kept;
    // they are opened, in order, once the window is ready.
    First.Instance.OnFileHandedOver = nullptr;
    QCOMPARE(WhileServing([&] { return TInstanceManager::Exchange(Path, TInstanceManager::Frame(0, "v \"/d.mid\""), 10000); }), 1);
    QCOMPARE(WhileServing([&] { return TInstanceManager::Exchange(Path, TInstanceManager::Frame(0, "v \"/e.mid\" \"/f.kar\""), 10000); }), 1);
    QCOMPARE(First.Calls, 1);
    std::vector<std::vector<std::string>> Opened;
    First.Instance.OnFileHandedOver = [&] { Opened.push_back(First.Instance.HandedOverFiles); };
    First.Instance.DeliverPending();
    QCOMPARE(Opened, (std::vector<std::vector<std::string>>{{"/d.mid"}, {"/e.mid", "/f.kar"}}));
    QCOMPARE(First.Instance.HandedOverFile, std::string("/e.mid"));
}

void TestInstanceManager::theAnswerComesBeforeTheSongOpens()
{
    InProcessFirstCopy First;
    const std::string Path = First.Instance.SocketPath();
    // The window's open (here: waiting up to 5 s) would otherwise keep the later
    // start waiting; it must already have its answer when the open begins.
    std::atomic<bool> Answered{false};
    bool AnsweredFirst = false;
    First.Instance.OnFileHandedOver = [&] {
        for (int Round = 0; Round < 500 && !Answered; ++Round)
            QThread::msleep(10);
        AnsweredFirst = Answered;
    };
    const int Answer = WhileServing([&] {
        const int A = TInstanceManager::Exchange(Path, TInstanceManager::Frame(0, "v \"/slow.mid\""), 10000);
        Answered = true;
        return A;
    });
    QCOMPARE(Answer, 1);
    QTRY_VERIFY(AnsweredFirst);
}

void TestInstanceManager::aCopyThatDoesNotAnswerCountsAsAbsent()
{
    // The first copy's window thread is busy (no events are handled here), so it
    // accepts the connection but never answers.
    InProcessFirstCopy Hung;
    auto Options = InProcessFirstCopy::Options(Hung.Runtime);
    Options.AnswerWaitMs = 300;
    TInstanceManager Next(Options);
    QVERIFY(Next.Check({"/song.mid"}) == TInstanceManager::TStart::FirstCopy);
    QVERIFY(Next.Listening());
    // Later starts reach the copy that answers.
    int Calls = 0;
    Next.OnFileHandedOver = [&] { ++Calls; };
    QCOMPARE(WhileServing([&] {
                 return TInstanceManager::Exchange(Next.SocketPath(), TInstanceManager::Frame(0, "v \"/b.mid\""), 10000);
             }),
             1);
    QTRY_COMPARE(Calls, 1);
    QCOMPARE(Next.HandedOverFile, std::string("/b.mid"));
    // The copy that did not answer acts on nothing that waited for it, and hears
    // that it lost the socket.
    QTRY_COMPARE(Hung.Lost, 1);
    QCOMPARE(Hung.Calls, 0);
    QVERIFY(!Hung.Instance.Listening());
}

void TestInstanceManager::aStoppedCopyThatRunsAgainGivesWay()
{
    TempDir Runtime;
    StandIn Old(Runtime, {});
    QVERIFY(!Old.WaitFor("ready").isEmpty());
    Old.Signal(SIGSTOP);
    // The next start waits for the stopped copy's answer, gives up and starts itself.
    StandIn New(Runtime, {"/music/a.mid"}, "no", QString(), 5000, 500);
    QCOMPARE(New.WaitFor("start:"), QString("start:first"));
    QVERIFY(!New.WaitFor("ready").isEmpty());
    Old.Signal(SIGCONT);
    // The old copy does not open the song that waited for it and ends: one player.
    QCOMPARE(Old.Finish(), 0);
    QVERIFY(Old.Lines().contains("lost"));
    QVERIFY(!Old.Lines().join('\n').contains("opened:"));
    QVERIFY(New.Running());
    // Later starts reach the copy that runs.
    StandIn Later(Runtime, {"/music/b.mid"});
    QCOMPARE(Later.Finish(), 0);
    QCOMPARE(Later.Lines(), QStringList{"start:handedover"});
    QCOMPARE(New.WaitFor("opened:"), QString("opened:/music/b.mid"));
    QCOMPARE(New.Close(), 0);
}

void TestInstanceManager::aHandOverOfThousandsOfSongsReachesTheRunningCopy()
{
    TempDir Runtime;
    StandIn First(Runtime, {});
    QVERIFY(!First.WaitFor("ready").isEmpty());
    QStringList Songs;
    for (int I = 0; I < 2000; ++I)
        Songs << QString("/music/a folder of songs/%1 - a song with a longer name.kar").arg(I, 4, 10, QChar('0'));
    QVERIFY(TInstanceManager::CommandLineFor("/usr/bin/vendrel", {}).size() +
                std::size_t(Songs.join("\" \"").size()) > 3 * TInstanceManager::MaxCommandLine);
    StandIn Second(Runtime, Songs);
    QCOMPARE(Second.Finish(), 0);
    QCOMPARE(Second.Lines(), QStringList{"start:handedover"});
    QCOMPARE(First.WaitFor("opened:"), "opened:" + Songs.front());
    QCOMPARE(First.WaitFor("songs:"), QString("songs:2000"));

    // The parts must come as one: a part alone, or one past the limit in all, is refused.
    InProcessFirstCopy Copy;
    const std::string Path = Copy.Instance.SocketPath();
    const std::string Refused(4, '\0');
    const std::string Part = TInstanceManager::Frame(1, "v \"/x.mid\"");
    QCOMPARE(WhileServing([&] { return RawExchange(Path, Part); }), std::string());   // never finished
    std::string Huge;
    for (std::size_t Sent = 0; Sent <= TInstanceManager::MaxHandOver; Sent += TInstanceManager::MaxCommandLine)
        Huge += TInstanceManager::Frame(1, std::string(TInstanceManager::MaxCommandLine, 'a'));
    QCOMPARE(WhileServing([&] { return RawExchange(Path, Huge); }), Refused);
    QCOMPARE(Copy.Calls, 0);
    const std::string Parts = TInstanceManager::HandOverBytes("v \"" + std::string(40000, 'b') + "\" \"/c.mid\"");
    QCOMPARE(WhileServing([&] { return RawExchange(Path, Parts); }), std::string("\x01\0\0\0", 4));
    QTRY_COMPARE(Copy.Calls, 1);
    QCOMPARE(Copy.Instance.HandedOverFiles.size(), std::size_t(2));
    QCOMPARE(Copy.Instance.HandedOverFiles.back(), std::string("/c.mid"));
}

void TestInstanceManager::aRemovedSocketIsMadeAgain()
{
    InProcessFirstCopy First;
    const std::string Path = First.Instance.SocketPath();
    QVERIFY(::unlink(Path.c_str()) == 0);
    QTRY_VERIFY(Exists(Path));
    QCOMPARE(WhileServing([&] { return TInstanceManager::Exchange(Path, TInstanceManager::Frame(0, "v \"/a.mid\""), 10000); }),
             1);
    QTRY_COMPARE(First.Calls, 1);
    QCOMPARE(First.Lost, 0);
}

void TestInstanceManager::messagesThatAreNotCommandLinesAreRefused()
{
    InProcessFirstCopy First;
    const std::string Path = First.Instance.SocketPath();
    const std::string Zero(4, '\0');
    const std::string Refused = Zero;  // the answer 0
    const std::vector<std::pair<const char*, std::string>> Cases = {
        {"first word not 0", TInstanceManager::Frame(7, "v \"/x.mid\"")},
        {"empty", TInstanceManager::Frame(0, "")},
        {"too long", TInstanceManager::Frame(0, std::string(40000, 'a'))},
        {"a zero byte", TInstanceManager::Frame(0, std::string("v \"/x\0.mid\"", 11))},
    };
    for (const auto& [Name, Bytes] : Cases)
        QVERIFY2(WhileServing([&] { return RawExchange(Path, Bytes); }) == Refused, Name);
    // Cut off before its end: closed without an answer.
    const std::string Cut = TInstanceManager::Frame(0, "v \"/x.mid\"").substr(0, 12);
    QCOMPARE(WhileServing([&] { return RawExchange(Path, Cut); }), std::string());
    QCOMPARE(First.Calls, 0);
    QCOMPARE(First.Instance.HandedOverFile, std::string());

    // The server is still there for a proper one.
    const std::string One("\x01\0\0\0", 4);
    QCOMPARE(WhileServing([&] { return RawExchange(Path, TInstanceManager::Frame(0, "v \"/ok.mid\"")); }), One);
    QCOMPARE(First.Calls, 1);
}

void TestInstanceManager::anotherUserIsRefused()
{
    if (!IsRoot())
        QSKIP("needs root to act as another user");
    InProcessFirstCopy First;
    const std::string Path = First.Instance.SocketPath();
    // Open the way for the test only: the folder keeps strangers out by itself, and
    // this checks the copy's own refusal behind it.
    ::chmod(First.Runtime.Path().c_str(), 0755);
    ::chmod(First.Instance.Folder().c_str(), 0711);
    ::chmod(Path.c_str(), 0666);

    const pid_t Child = ::fork();
    if (Child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGid) != 0 || ::setuid(NobodyUid) != 0)
            ::_exit(250);
        const std::string Back = RawExchange(Path, TInstanceManager::Frame(0, "v \"/intruder.mid\""));
        ::_exit(Back.empty() ? 0 : Back.rfind("refused:", 0) == 0 ? 2 : 1);
    }
    int Status = 0;
    while (::waitpid(Child, &Status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QVERIFY(WIFEXITED(Status));
    QCOMPARE(WEXITSTATUS(Status), 0);  // connected, sent, closed without an answer
    QCOMPARE(First.Calls, 0);
    QCOMPARE(First.Instance.HandedOverFile, std::string());

    // Without the opened modes a stranger does not even reach the socket.
    ::chmod(First.Instance.Folder().c_str(), 0700);
    const int Reached = InChild([&] { return RawExchange(Path, "x").rfind("refused:", 0) == 0 ? 0 : 1; }, true);
    QCOMPARE(Reached, 0);
}

void TestInstanceManager::theFolderIsTheUsersAlone()
{
    // A folder left open to others is closed again.
    TempDir Runtime;
    const std::string Folder = Runtime / "vendrel";
    std::filesystem::create_directory(Folder);
    ::chmod(Folder.c_str(), 0777);
    {
        TInstanceManager Instance(InProcessFirstCopy::Options(Runtime));
        QVERIFY(Instance.Check({}) == TInstanceManager::TStart::FirstCopy);
        struct stat St {};
        QCOMPARE(::stat(Folder.c_str(), &St), 0);
        QCOMPARE(int(St.st_mode & 0777), 0700);
        QCOMPARE(::stat(Instance.SocketPath().c_str(), &St), 0);
        QCOMPARE(int(St.st_mode & 0777), 0600);
    }

    // The user's runtime folder is the default place.
    {
        ScopedEnv Xdg("XDG_RUNTIME_DIR", Runtime.Path());
        QCOMPARE(TInstanceManager().Folder(), Folder);
    }

    // Someone else's folder is refused with a message.
    if (!IsRoot())
        return;
    TempDir Other;
    const std::string Theirs = Other / "vendrel";
    std::filesystem::create_directory(Theirs);
    QCOMPARE(::chown(Theirs.c_str(), NobodyUid, NobodyGid), 0);
    TInstanceManager Instance(InProcessFirstCopy::Options(Other));
    try {
        Instance.Check({});
        QFAIL("no error");
    } catch (const EInstanceManager& E) {
        QCOMPARE(E.Message(), "The folder " + Theirs + " belongs to another user");
    }
}

int main(int Argc, char** Argv)
{
    if (std::getenv("VENDREL_INSTANCE_HELPER"))
        return RunStandIn(Argc, Argv);
    QApplication App(Argc, Argv);
    TestInstanceManager Test;
    return QTest::qExec(&Test, Argc, Argv);
}

#include "tst_InstanceManager.moc"
