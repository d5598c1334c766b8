#include "web/RequestServer.h"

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
        if (!Socket->setSocketDescriptor(Descriptor) || Open() >= MaxConnections) {
            Socket->abort();
            Socket->deleteLater();
            return;
        }
        // Connected before the HTTP server's own handler, so this one runs first.
        auto Received = std::make_shared<qint64>(0);
        connect(Socket, &QTcpSocket::readyRead, Socket, [Socket, Received] {
            *Received += Socket->bytesAvailable();
            if (*Received > MaxConnectionBytes)
                Socket->abort();
        });
        connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        Sockets.emplace_back(Socket);
        addPendingConnection(Socket);
    }
};

class TRequestServer::THttp : public QAbstractHttpServer {
public:
    explicit THttp(TRequestApi& Api) : FApi(Api) {}

protected:
    bool handleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket) override
    {
        const QUrl Url = Request.url();
        std::string Target = Url.path(QUrl::FullyEncoded).toStdString();
        if (Url.hasQuery())
            Target += "?" + Url.query(QUrl::FullyEncoded).toStdString();
        const QByteArray Body = Request.body();
        const TWebAnswer Answer =
            FApi.Handle({MethodName(Request.method()), Target, Body.toStdString(),
                         Request.remoteAddress().toString().toStdString()},
                        SteadyMs());
        QHttpServerResponder Responder = makeResponder(Request, Socket);
        QHttpServerResponder::HeaderList Headers{
            {"Content-Type", QByteArray::fromStdString(Answer.ContentType)},
            {"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Frame-Options", "DENY"},
            {"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
             "frame-ancestors 'none'; form-action 'none'; base-uri 'none'"},
        };
        Responder.write(QByteArray::fromStdString(Answer.Body), Headers,
                        QHttpServerResponder::StatusCode(Answer.Status));
        return true;
    }

    void missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket) override
    {
        makeResponder(Request, Socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    TRequestApi& FApi;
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
    auto Http = std::make_unique<THttp>(FApi);
    auto* Tcp = new TTcp(Http.get());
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
    FTcp->close();
    FTcp->CloseAll();
    FTcp = nullptr;
    FHttp.reset();
}

bool TRequestServer::Running() const
{
    return FTcp && FTcp->isListening();
}

quint16 TRequestServer::Port() const
{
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
