// The request server over a local socket: the page and its endpoints, the room
// code, the limits, hostile bodies and paths, and that stopping closes every
// connection. A small song library is built in code.

#include "session/KaraokeNight.h"
#include "session/LibraryDatabase.h"
#include "session/SingerMemory.h"
#include "session/SongQueue.h"
#include "web/RequestApi.h"
#include "web/RequestPage.h"
#include "web/RequestServer.h"

#include <QJsonArray>

#include <atomic>
#include <memory>
#include <vector>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace vendrel;

namespace {

// Exchange sets Status only once a whole answer is in. Status 0 with Closed false therefore means
// that five seconds passed or the connection ended in the middle of an answer.
struct Reply {
    int Status = 0;
    QByteArray Headers;
    QByteArray Body;
    bool Closed = false;   // the server closed the connection without an answer
    // A body that is no JSON object gives an empty one, and a missing key then reads as "" or 0.
    // Tests that need a key to be there check with contains().
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// Sends Raw (a whole HTTP request) and reads one answer (by its Content-Length).
// The server lives on this thread: the wait spins the event loop.
Reply Exchange(QTcpSocket& Socket, const QByteArray& Raw)
{
    Reply R;
    Socket.write(Raw);
    QByteArray In;
    QElapsedTimer Clock;
    Clock.start();
    // The time limit turns a server that never answers into a Status of 0 rather than a hanging
    // test.
    while (Clock.elapsed() < 5000) {
        // Bytes still waiting are read even after the server has closed, so an answer followed at
        // once by a close is not lost. Closed is set only when nothing at all arrived.
        if (Socket.state() != QAbstractSocket::ConnectedState && !Socket.bytesAvailable()) {
            R.Closed = In.isEmpty();
            break;
        }
        // This runs both ends, the server's sockets and this one. A blocking wait on Socket would
        // hold up the very thread that has to answer.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        In += Socket.readAll();
        const qsizetype End = In.indexOf("\r\n\r\n");
        if (End < 0)
            continue;
        R.Headers = In.left(End);
        qsizetype Length = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off. "Content-Length: 42\r" from position 15 on gives 42; without such a header Length
        // stays 0 and the body is taken as empty.
        for (const QByteArray& Line : R.Headers.split('\n'))
            if (Line.toLower().startsWith("content-length:"))
                Length = Line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With End 100 and Length 20, 124 bytes must be in.
        // Bytes beyond that are dropped with In, so send one request at a time on a socket.
        if (In.size() >= End + 4 + Length) {
            // "HTTP/1.1 " is nine characters long, so the three from position 9 are the status
            // code.
            R.Status = R.Headers.mid(9, 3).toInt();
            R.Body = In.mid(End + 4, Length);
            return R;
        }
    }
    return R;
}

// Target goes into the request line as it is: callers must percent-encode it themselves. No
// Connection header is sent, so under HTTP/1.1 the connection stays open for the next request.
QByteArray Get(const QByteArray& Target)
{
    return "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Content-Length counts the bytes of Body, not its characters, so names outside ASCII are framed
// correctly too.
QByteArray Post(const QByteArray& Target, const QByteArray& Body)
{
    return "POST " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(Body.size()) + "\r\n\r\n" + Body;
}

QByteArray JsonBody(const QJsonObject& Object)
{
    return QJsonDocument(Object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs init before and cleanup after each test and each data row, so every one gets a new
// server, queue and set of limits. Without that, requests counted in one test would trip the rate
// limit in another.
class TestRequestServer : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Declared in the order they are built on each other. Members are destroyed in reverse, so the
    // server goes before the API it was given, and the API before the night and the library.
    std::unique_ptr<TLibraryDatabase> Library;
    std::unique_ptr<SongQueue> Queue;
    std::unique_ptr<TSingerMemory> Regulars;
    std::unique_ptr<TKaraokeNight> Night;
    std::unique_ptr<TRequestApi> Api;
    std::unique_ptr<TRequestServer> Server;
    QTcpSocket Socket;
    int64_t AbbaId = 0;

    // Call it only after Server->Start, as the port is chosen there. The QTRY macro spins the
    // event loop while it waits, which lets the server on this thread take the connection.
    void Connect(QTcpSocket& S)
    {
        S.connectToHost(QHostAddress::LocalHost, Server->Port());
        QTRY_COMPARE(S.state(), QAbstractSocket::ConnectedState);
    }

    // Each call asks for another token, so a test plays several phones over one connection and one
    // address.
    QString Phone()
    {
        return Exchange(Socket, Post("/api/phone", "{}")).Json()["token"].toString();
    }

private slots:
    void init()
    {
        // A real file and not a database in memory, because the search thread test opens it a
        // second time by its path.
        Library = std::make_unique<TLibraryDatabase>((Dir.path() + "/library.sqlite").toStdString());
        Library->AddFolder("/k");
        const int64_t Folder = Library->Folders().at(0).Id;
        Library->Begin();
        const char* Songs[][3] = {{"Dancing Queen", "ABBA", "/k/abba.kar"},
                                  {"Bohemian Rhapsody", "Queen", "/k/queen.kar"},
                                  {"<b>Bold</b> & Co", "Tag", "/k/tag.kar"}};
        for (const auto& S : Songs) {
            TLibraryEntry E;
            E.Song.Path = S[2];
            E.Song.FolderId = Folder;
            E.Song.Title = S[0];
            E.Song.Artist = S[1];
            E.Song.LengthMs = 61'000;
            Library->PutSong(E);
        }
        Library->Commit();
        AbbaId = Library->SongByPath("/k/abba.kar")->Id;
        Queue = std::make_unique<SongQueue>("");
        Regulars = std::make_unique<TSingerMemory>("");
        Night = std::make_unique<TKaraokeNight>(*Queue, *Regulars);
        Night->SetRoomCode("K7MX");
        // The API reaches the songs only through these two functions. Both read Library when
        // called, so it must outlive Api.
        Api = std::make_unique<TRequestApi>(
            *Night, [this](const std::string& W, int L) { return Library->Search(W, L); },
            [this](int64_t Id) -> std::optional<TLibrarySong> {
                auto Rows = Library->SongsByIds({Id});
                // An id the library does not know becomes nullopt, which a request sees as 404.
                if (Rows.empty())
                    return std::nullopt;
                return Rows[0];
            });
        // Port 0 lets the system pick a free port, so test runs side by side do not collide.
        // Connect asks the server which one it got.
        Server = std::make_unique<TRequestServer>(*Api);
        QVERIFY2(Server->Start(QHostAddress::LocalHost, 0), qPrintable(Server->ErrorText()));
        Connect(Socket);
    }

    void cleanup()
    {
        // Users go before what they use: the client, the server, the API, the night, then the
        // library, whose file can be removed once the database has been let go. Queue and Regulars
        // stay until the next init replaces them, when no night refers to them any more.
        Socket.abort();
        Server.reset();
        Api.reset();
        Night.reset();
        Library.reset();
        QFile::remove(Dir.path() + "/library.sqlite");
    }

    void servesThePageWithItsSecurityHeaders()
    {
        const Reply Page = Exchange(Socket, Get("/"));
        QCOMPARE(Page.Status, 200);
        QVERIFY(Page.Headers.toLower().contains("content-type: text/html"));
        // With default-src 'none' and scripts from 'self' only, an inline script would not run.
        // That is why the page must load /page.js by its address, as checked below.
        QVERIFY(Page.Headers.contains("Content-Security-Policy: default-src 'none'; script-src 'self'"));
        QVERIFY(Page.Headers.contains("X-Content-Type-Options: nosniff"));
        QVERIFY(Page.Body.contains("<script src=\"/page.js\"></script>"));
        const Reply Script = Exchange(Socket, Get("/page.js"));
        QCOMPARE(Script.Status, 200);
        // Texts reach the page as text only.
        QVERIFY(!Script.Body.contains("innerHTML"));
        QVERIFY(!Script.Body.contains("insertAdjacentHTML"));
        QVERIFY(Script.Body.contains("textContent"));
        QCOMPARE(Exchange(Socket, Get("/page.css")).Status, 200);
    }

    void searchesAsTypedWithoutPaths()
    {
        // The last word is unfinished on purpose: "dancin" must already find "Dancing Queen".
        const Reply R = Exchange(Socket, Get("/api/search?q=dancin"));
        QCOMPARE(R.Status, 200);
        const QJsonArray Songs = R.Json()["songs"].toArray();
        QCOMPARE(Songs.size(), 1);
        QCOMPARE(Songs[0]["title"].toString(), QString("Dancing Queen"));
        QCOMPARE(Songs[0]["artist"].toString(), QString("ABBA"));
        QCOMPARE(Songs[0]["lengthMs"].toInt(), 61'000);
        QCOMPARE(qint64(Songs[0]["id"].toDouble()), AbbaId);
        // The path of each song in the library starts with /k/, so this catches a path in whatever
        // field it might appear.
        QVERIFY(!R.Body.contains("/k/"));
        // Two songs match "queen"; none for nothing typed; too long is refused.
        QCOMPARE(Exchange(Socket, Get("/api/search?q=queen")).Json()["songs"].toArray().size(), 2);
        QCOMPARE(Exchange(Socket, Get("/api/search?q=")).Json()["songs"].toArray().size(), 0);
        QCOMPARE(Exchange(Socket, Get("/api/search?q=" + QByteArray(101, 'a'))).Status, 400);
        // Decoded, the query is a curly quote, a straight quote, an apostrophe, a semicolon and
        // two dashes. It must come back as an ordinary answer, not as a failed search.
        QCOMPARE(Exchange(Socket, Get("/api/search?q=%E2%80%9C%22%27%3B--")).Status, 200);   // FTS syntax is words
    }

    void requestsNeedTheRoomCodeAndATokenItGaveOut()
    {
        const QString Token = Phone();
        QCOMPARE(Token.size(), 32);
        const auto Ask = [&](const QJsonObject& O) { return Exchange(Socket, Post("/api/request", JsonBody(O))); };
        // Each refused request below is a copy of this valid one with a single field changed, so
        // the refusal can only come from that field. JSON numbers are doubles, hence the cast.
        QJsonObject R{{"token", Token}, {"room", "K7MX"}, {"singer", "Ann"}, {"song", double(AbbaId)}};

        QJsonObject NoRoom = R;
        NoRoom.remove("room");
        QCOMPARE(Ask(NoRoom).Status, 403);
        QCOMPARE(Ask(NoRoom).Json()["error"].toString(), QString("wrong-room"));
        QJsonObject WrongRoom = R;
        WrongRoom["room"] = "K7MY";
        QCOMPARE(Ask(WrongRoom).Status, 403);
        QJsonObject MadeUpToken = R;
        // The right length but never handed out: the shape of a token is not enough.
        MadeUpToken["token"] = QString(32, 'a');
        QCOMPARE(Ask(MadeUpToken).Json()["error"].toString(), QString("unknown phone"));
        QJsonObject NoSong = R;
        NoSong["song"] = 999999;
        QCOMPARE(Ask(NoSong).Status, 404);
        QJsonObject PathInstead = R;
        PathInstead["song"] = "/k/abba.kar";
        QCOMPARE(Ask(PathInstead).Status, 404);
        QVERIFY(Queue->Empty());

        // Six requests were refused before this one and it still passes, so refusals do not use up
        // the six a minute that limitsTheRateAndTheOpenRequests checks.
        const Reply Ok = Ask(R);
        QCOMPARE(Ok.Status, 200);
        QCOMPARE(Ok.Json()["result"].toString(), QString("queued"));
        QCOMPARE(Queue->Songs(), std::vector<std::string>{"/k/abba.kar"});
        QCOMPARE(Queue->Singer(0), std::string("Ann"));

        // The queue: the phone sees its own request's id; another phone does not.
        const QJsonArray Mine = Exchange(Socket, Get("/api/queue?token=" + Token.toUtf8())).Json()["queue"].toArray();
        QCOMPARE(Mine.size(), 1);
        QVERIFY(Mine[0]["mine"].toBool());
        const QJsonArray Other = Exchange(Socket, Get("/api/queue?token=" + Phone().toUtf8())).Json()["queue"].toArray();
        QVERIFY(!Other[0].toObject().contains("id"));
        QCOMPARE(Other[0]["singer"].toString(), QString("Ann"));

        // Withdrawing: not from another phone, not without the room code.
        const double Id = Ok.Json()["id"].toDouble();
        const auto Withdraw = [&](const QString& T, const QString& Room) {
            return Exchange(Socket,
                            Post("/api/withdraw", JsonBody({{"token", T}, {"room", Room}, {"id", Id}}))).Status;
        };
        // Another phone gets the same 404 as for a request that does not exist, as in the second
        // withdrawal at the end.
        QCOMPARE(Withdraw(Phone(), "K7MX"), 404);
        QCOMPARE(Withdraw(Token, ""), 403);
        QCOMPARE(Withdraw(Token, "K7MX"), 200);
        QVERIFY(Queue->Empty());
        QCOMPARE(Withdraw(Token, "K7MX"), 404);
    }

    // Accepted requests add up to six: three for Ann, then one each for Bo, Cy and Di. The long
    // name at the end comes when that allowance is spent and still gets 400 instead of 429, so the
    // name is checked before the rate.
    void limitsTheRateAndTheOpenRequests()
    {
        const QString Token = Phone();
        const auto Ask = [&](const QString& T, const char* Singer) {
            return Exchange(Socket, Post("/api/request", JsonBody({{"token", T}, {"room", "K7MX"},
                                                                    {"singer", Singer}, {"song", double(AbbaId)}})));
        };
        // The same song three times for one singer is accepted; repeats are not refused as such.
        for (int I = 0; I < 3; ++I)
            QCOMPARE(Ask(Token, "Ann").Status, 200);
        QCOMPARE(Ask(Token, "Ann").Status, 409);   // the cap of open songs
        // A new token does not lift the cap, since it holds for the singer's name.
        QCOMPARE(Ask(Phone(), "Ann").Json()["error"].toString(), QString("too-many"));
        // Six a minute from one address, whichever phone.
        QCOMPARE(Ask(Phone(), "Bo").Status, 200);
        QCOMPARE(Ask(Phone(), "Cy").Status, 200);
        QCOMPARE(Ask(Phone(), "Di").Status, 200);
        // The ninth request but the seventh that could be accepted: the two refused at the cap did
        // not count.
        const Reply Fast = Ask(Phone(), "Ed");
        QCOMPARE(Fast.Status, 429);
        QCOMPARE(Fast.Json()["error"].toString(), QString("too-fast"));
        QCOMPARE(Queue->Songs().size(), std::size_t(6));
        // A name too long to be one.
        QCOMPARE(Exchange(Socket, Post("/api/request", JsonBody({{"token", Token}, {"room", "K7MX"},
                                                                 {"singer", QString(500, 'x')},
                                                                 {"song", double(AbbaId)}}))).Status,
                 400);
    }

    void refusesBadJsonLargeBodiesAndForeignPaths_data()
    {
        QTest::addColumn<QByteArray>("Raw");
        QTest::addColumn<int>("Status");
        QTest::newRow("bad json") << Post("/api/request", "{\"token\": ") << 400;
        // This row and the next are valid JSON but no object, which must be refused like broken
        // JSON.
        QTest::newRow("json array") << Post("/api/request", "[1,2]") << 400;
        QTest::newRow("json string") << Post("/api/withdraw", "\"x\"") << 400;
        // One byte over the limit. The spaces are no valid JSON either, so 413 rather than 400
        // shows that the size is judged before the body is parsed.
        QTest::newRow("oversized body") << Post("/api/request", QByteArray(TRequestApi::MaxBody + 1, ' ')) << 413;
        QTest::newRow("parent folder") << Get("/../../etc/passwd") << 404;
        QTest::newRow("encoded parent") << Get("/%2e%2e/%2e%2e/etc/passwd") << 404;
        // The exact path of a song in the library, which must still not be served.
        QTest::newRow("a song file") << Get("/k/abba.kar") << 404;
        QTest::newRow("api unknown") << Get("/api/files") << 404;
        QTest::newRow("wrong method") << Get("/api/request") << 405;
        QTest::newRow("long target") << Get("/api/search?q=" + QByteArray(2000, 'a')) << 414;
        // init sets no host password, and without one host actions are refused rather than open to
        // everybody.
        QTest::newRow("host without a password") << Post("/api/host", "{\"action\":\"skip\"}") << 403;
    }

    void refusesBadJsonLargeBodiesAndForeignPaths()
    {
        QFETCH(QByteArray, Raw);
        QFETCH(int, Status);
        const Reply R = Exchange(Socket, Raw);
        QCOMPARE(R.Status, Status);
        QVERIFY(R.Json().contains("error"));
        QVERIFY(Queue->Empty());
    }

    void closesAConnectionThatSendsTooMuch()
    {
        const QByteArray Huge = Post("/api/request", QByteArray(TRequestServer::MaxConnectionBytes + 10, 'x'));
        const Reply R = Exchange(Socket, Huge);
        // Both outcomes are right: the close may reach the client before it has read the refusal.
        // Either way the connection must end, which the next line waits for.
        QVERIFY(R.Closed || R.Status == 413);
        QTRY_COMPARE(Socket.state(), QAbstractSocket::UnconnectedState);
        // Others are still served.
        QTcpSocket Fresh;
        Connect(Fresh);
        QCOMPARE(Exchange(Fresh, Get("/api/queue")).Status, 200);
    }

    void escapesANameWithMarkup()
    {
        const QString Token = Phone();
        // The name also holds a ready-made "&amp;", so escaping twice or unescaping once too often
        // would show when it is read back.
        const QByteArray Body = JsonBody({{"token", Token}, {"room", "K7MX"},
                                          {"singer", "<img src=x onerror=alert(1)>&amp;"},
                                          {"song", double(Library->SongByPath("/k/tag.kar")->Id)}});
        QCOMPARE(Exchange(Socket, Post("/api/request", Body)).Status, 200);
        const Reply Q = Exchange(Socket, Get("/api/queue?token=" + Token.toUtf8()));
        // The answer holds no markup a browser could take as such, and reads back whole.
        QVERIFY(!Q.Body.contains('<'));
        QVERIFY(!Q.Body.contains('>'));
        QVERIFY(!Q.Body.contains('&'));
        const QJsonObject Line = Q.Json()["queue"].toArray()[0].toObject();
        QCOMPARE(Line["singer"].toString(), QString("<img src=x onerror=alert(1)>&amp;"));
        QCOMPARE(Line["title"].toString(), QString("<b>Bold</b> & Co"));
        QCOMPARE(HtmlEscape("<a href='x'>\"&\"</a>"),
                 std::string("&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;"));
    }

    void hostActionsNeedThePassword()
    {
        bool Skipped = false;
        Api->HostPasswordSet = [] { return true; };
        Api->CheckHostPassword = [](const std::string& P) { return P == "letmein"; };
        Api->OnSkip = [&] { Skipped = true; };
        QVERIFY(Exchange(Socket, Get("/api/queue")).Json()["host"].toBool());
        const auto Host = [&](const QJsonObject& O) { return Exchange(Socket, Post("/api/host", JsonBody(O))).Status; };
        QCOMPARE(Host({{"password", "guess"}, {"action", "skip"}}), 403);
        QVERIFY(!Skipped);
        QCOMPARE(Host({{"password", "letmein"}, {"action", "skip"}}), 200);
        QVERIFY(Skipped);
        // Put into the queue directly, so index 0 is valid and index 5 is out of range.
        Queue->AddFor("/k/queen.kar", "Bo");
        QCOMPARE(Host({{"password", "letmein"}, {"action", "remove"}, {"index", 5}}), 400);
        QCOMPARE(Host({{"password", "letmein"}, {"action", "remove"}, {"index", 0}}), 200);
        QVERIFY(Queue->Empty());
        // Guessing slows down: after five wrong passwords a minute even the right one waits.
        for (int I = 0; I < 4; ++I)
            QCOMPARE(Host({{"password", "guess"}, {"action", "pause"}}), 403);
        // The wrong guess at the start counts along with the four just made, which makes five. The
        // correct passwords in between did not clear the count.
        QCOMPARE(Host({{"password", "letmein"}, {"action", "pause"}}), 429);
    }

    void searchesOnThreadsOfTheirOwnAnswerAlike()
    {
        // Copied so that the search threads never touch Library, which belongs to the test's
        // thread.
        const std::string Path = Library->Path();
        std::atomic<int> Calls{0};
        Server->Stop();
        Server->SetSearchThreads(2, [Path, &Calls](const std::string& Words, int Limit) {
            // Each search thread opens a database connection of its own on its first search and
            // keeps it for later ones, so no connection is shared between threads.
            thread_local std::unique_ptr<TLibraryDatabase> Reader;
            if (!Reader)
                Reader = std::make_unique<TLibraryDatabase>(Path);
            ++Calls;
            return Reader->Search(Words, Limit);
        });
        QVERIFY(Server->Start(QHostAddress::LocalHost, 0));
        // The restart may have picked another port, so the old connection is dropped and a new one
        // made.
        Socket.abort();
        Connect(Socket);
        const Reply R = Exchange(Socket, Get("/api/search?q=queen"));
        QCOMPARE(R.Status, 200);
        QCOMPARE(R.Json()["songs"].toArray().size(), 2);
        QVERIFY(R.Headers.contains("Content-Security-Policy: default-src 'none'"));
        QCOMPARE(Calls.load(), 1);
        // The limits hold there too, before any thread is asked.
        QCOMPARE(Exchange(Socket, Get("/api/search?q=" + QByteArray(101, 'a'))).Status, 400);
        // Still 1: the refused query never reached the search function.
        QCOMPARE(Calls.load(), 1);

        // Several phones at once; then a stop with searches under way leaves no answer
        // to a connection that is gone.
        std::vector<std::unique_ptr<QTcpSocket>> Phones;
        for (int I = 0; I < 8; ++I) {
            Phones.push_back(std::make_unique<QTcpSocket>());
            Connect(*Phones.back());
        }
        for (auto& P : Phones)
            QCOMPARE(Exchange(*P, Get("/api/search?q=dan")).Json()["songs"].toArray().size(), 1);
        // Unlike the loop above, which waits for each answer, this sends all eight at once, more
        // than the two threads can take together.
        for (auto& P : Phones)
            P->write(Get("/api/search?q=bohem"));
        // A few milliseconds let requests reach the server, so that Stop meets searches in
        // progress.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Server->Stop();
        // Results that finish late would be delivered here, after their connections are gone; the
        // test passes if that does no harm.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QVERIFY(!Server->Running());
    }

    void stoppingClosesEveryConnection()
    {
        QTcpSocket Second;
        Connect(Second);
        // A client can count as connected before the server has accepted it. A full exchange makes
        // sure the server knows this connection; with the one from init that makes two.
        QCOMPARE(Exchange(Second, Get("/api/queue")).Status, 200);
        QTRY_COMPARE(Server->Connections(), std::size_t(2));
        Server->Stop();
        QVERIFY(!Server->Running());
        // The clients learn of the close only through the event loop, hence the waiting form.
        QTRY_COMPARE(Socket.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(Second.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(Server->Connections(), std::size_t(0));
    }
};

// Supplies main with the application object that the sockets' event loop needs. The moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRequestServer)
#include "tst_RequestServer.moc"
