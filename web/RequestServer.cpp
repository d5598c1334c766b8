/*
 * Carries HTTP requests from a counted listening socket to TRequestApi and writes the answers
 * back. TTcp accepts connections and limits them; THttp turns each request into a TWebRequest and
 * answers it on the window thread, or hands a search to FPool and has the result posted back.
 * Start builds the two together, THttp owning TTcp, and sets the members only once listening
 * works. Stop takes them down in a fixed order, because a running search still points into THttp.
 */
#include "web/RequestServer.h"

#include "session/LibraryDatabase.h"
#include "web/RequestApi.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace vendrel {

namespace {

const char* MethodName(QHttpServerRequest::Method Method)
{
    switch (Method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    default: return "OTHER";
    }
}

// Milliseconds since the first call, not a time of day, so only the difference between two values
// means anything.
int64_t SteadyMs()
{
    static QElapsedTimer Clock = [] {
        QElapsedTimer T;
        T.start();
        return T;
    }();
    return Clock.elapsed();
}

} // namespace

// The listening socket: counts the connections and the bytes each one sends.
class TRequestServer::TTcp : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

    std::vector<QPointer<QTcpSocket>> Sockets;

    // Drops the entries of deleted sockets before counting. A socket that has disconnected but
    // still awaits its deleteLater counts as open until the event loop deletes it.
    std::size_t Open()
    {
        std::erase_if(Sockets, [](const QPointer<QTcpSocket>& S) { return S.isNull(); });
        return Sockets.size();
    }

    void CloseAll()
    {
        for (const QPointer<QTcpSocket>& S : Sockets)
            if (S)
                S->abort();
        Sockets.clear();
    }

protected:
    void incomingConnection(qintptr Descriptor) override
    {
        auto* Socket = new QTcpSocket(this);
        // The socket takes the descriptor before the limit is checked, so that abort() closes a
        // refused connection too. The new socket is not in the list yet: with 255 open it becomes
        // the 256th, with 256 it is turned away.
        if (!Socket->setSocketDescriptor(Descriptor) || Open() >= MaxConnections) {
            Socket->abort();
            Socket->deleteLater();
            return;
        }
        // Connected before the HTTP server's own handler, so this one runs first.
        auto Received = std::make_shared<qint64>(0);
        connect(Socket, &QTcpSocket::readyRead, Socket, [Socket, Received] {
            *Received += Socket->bytesAvailable();
            // The count spans the whole connection and is not reset between requests, so several
            // requests on one kept-open connection add up. A count of exactly 1048576 still
            // passes.
            if (*Received > MaxConnectionBytes)
                Socket->abort();
        });
        // Deletion turns the socket's QPointer null, which is what frees its place in Open().
        connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        Sockets.emplace_back(Socket);
        addPendingConnection(Socket);
    }
};

namespace {

void Write(QHttpServerResponder& Responder, const TWebAnswer& Answer)
{
    // The header list is an initializer_list: it lives for this call only.
    Responder.write(QByteArray::fromStdString(Answer.Body),
                    {
                        {"Content-Type", QByteArray::fromStdString(Answer.ContentType)},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Referrer-Policy", "no-referrer"},
                        {"X-Frame-Options", "DENY"},
                        {"Content-Security-Policy",
                         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                         "img-src 'self'; frame-ancestors 'none'; form-action 'none'; base-uri 'none'"},
                    },
                    QHttpServerResponder::StatusCode(Answer.Status));
}

} // namespace

class TRequestServer::THttp : public QAbstractHttpServer {
public:
    THttp(TRequestApi& Api, QThreadPool& Pool, TSearch Search) : FApi(Api), FPool(Pool), FSearch(std::move(Search)) {}

protected:
    bool handleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket) override
    {
        const QUrl Url = Request.url();
        // Path and query stay percent-encoded: in q=a%26b the & remains part of the words instead
        // of starting another parameter.
        std::string Target = Url.path(QUrl::FullyEncoded).toStdString();
        if (Url.hasQuery()) {
            Target += '?';
            Target += Url.query(QUrl::FullyEncoded).toStdString();
        }
        const QByteArray Body = Request.body();
        TWebRequest Asked{MethodName(Request.method()), Target, Body.toStdString(),
                          Request.remoteAddress().toString().toStdString()};
        if (FSearch && TRequestApi::IsSearch(Asked)) {
            TWebAnswer Refusal;
            std::optional<std::string> Words = TRequestApi::SearchWords(Target, Refusal);
            if (!Words) {
                QHttpServerResponder Responder = makeResponder(Request, Socket);
                Write(Responder, Refusal);
                return true;
            }
            // The answer is written here, on this thread, by the socket's owner; a
            // connection gone meanwhile gets none. The responder ends on this thread.
            auto Responder = std::make_shared<QHttpServerResponder>(makeResponder(Request, Socket));
            QPointer<QTcpSocket> Alive(Socket);
            // The bare this is good because Stop() waits for the pool before it destroys the
            // server. The lambda is mutable so that the worker really moves its Responder into the
            // posted call; a copy left behind could make the worker the last owner and end the
            // responder on the wrong thread.
            FPool.start([this, Responder, Alive, Words = std::move(*Words)]() mutable {
                TWebAnswer Answer = TRequestApi::SearchAnswer(FSearch(Words, TRequestApi::SearchHits));
                QMetaObject::invokeMethod(
                    this,
                    [Responder = std::move(Responder), Alive, Answer = std::move(Answer)] {
                        // Alive is null once the socket is deleted; the state check covers one
                        // that has disconnected but is not deleted yet.
                        if (Alive && Alive->state() == QAbstractSocket::ConnectedState)
                            Write(*Responder, Answer);
                    },
                    Qt::QueuedConnection);
            });
            return true;
        }
        const TWebAnswer Answer = FApi.Handle(Asked, SteadyMs());
        QHttpServerResponder Responder = makeResponder(Request, Socket);
        Write(Responder, Answer);
        return true;
    }

    void missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket) override
    {
        makeResponder(Request, Socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    TRequestApi& FApi;
    QThreadPool& FPool;
    TSearch FSearch;
};

TRequestServer::TRequestServer(TRequestApi& Api, QObject* Parent) : QObject(Parent), FApi(Api) {}

TRequestServer::~TRequestServer()
{
    Stop();
}

bool TRequestServer::Start(const QHostAddress& Address, quint16 Port)
{
    Stop();
    FError.clear();
    auto Http = std::make_unique<THttp>(FApi, FPool, FSearch);
    auto* Tcp = new TTcp(Http.get());
    // A room of phones may connect at once: room for them all in the queue of
    // connections not yet taken, so none waits for its connect to be sent again.
    Tcp->setListenBacklogSize(int(MaxConnections));
    // On failure the local Http takes Tcp, its child, with it on return. The members stay as
    // Stop() left them, so Running() is false and Port() is 0.
    if (!Tcp->listen(Address, Port)) {
        FError = QStringLiteral("The request server cannot listen on port %1: %2").arg(Port).arg(Tcp->errorString());
        return false;
    }
    Http->bind(Tcp);
    FTcp = Tcp;
    FHttp = std::move(Http);
    return true;
}

void TRequestServer::Stop()
{
    if (!FHttp)
        return;
    // Listening ends first, so that no new connection arrives while the open ones are aborted.
    FTcp->close();
    FTcp->CloseAll();
    // Cleared before FHttp.reset(), which deletes the object it points to.
    FTcp = nullptr;
    // The searches under way finish; their answers, posted to the server, go with it.
    FPool.waitForDone();
    FHttp.reset();
}

void TRequestServer::SetSearchThreads(int Threads, TSearch Search)
{
    FPool.waitForDone();
    // With 0 threads the pool still gets a limit of 1, but the empty FSearch set below keeps
    // searches off it. A running THttp keeps its own copy of the function until the next Start.
    FPool.setMaxThreadCount(std::max(1, Threads));
    FSearch = Threads > 0 ? std::move(Search) : TSearch();
}

bool TRequestServer::Running() const
{
    return FTcp && FTcp->isListening();
}

quint16 TRequestServer::Port() const
{
    // The port really in use, which matters when Start was given 0.
    return FTcp ? FTcp->serverPort() : 0;
}

std::size_t TRequestServer::Connections() const
{
    return FTcp ? FTcp->Open() : 0;
}

QString TRequestServer::LanAddress()
{
    for (const QNetworkInterface& Interface : QNetworkInterface::allInterfaces()) {
        const auto Flags = Interface.flags();
        if (!(Flags & QNetworkInterface::IsUp) || !(Flags & QNetworkInterface::IsRunning) ||
            (Flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& Entry : Interface.addressEntries())
            if (Entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return Entry.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

QString TRequestServer::PageUrl(const QString& RoomCode) const
{
    // Listening on one address: that one; on all of them: the one phones can reach.
    const QHostAddress Bound = FTcp ? FTcp->serverAddress() : QHostAddress();
    const bool Any = Bound.isNull() || Bound == QHostAddress::Any || Bound == QHostAddress::AnyIPv4 ||
                     Bound == QHostAddress::AnyIPv6;
    const QString Host = Any ? LanAddress()
                             : Bound.protocol() == QAbstractSocket::IPv6Protocol ? "[" + Bound.toString() + "]"
                                                                                  : Bound.toString();
    return QStringLiteral("http://%1:%2/?room=%3").arg(Host).arg(Port()).arg(RoomCode);
}

} // namespace vendrel
