#pragma once
// TRequestServer: the player's small web server for the phones' request page. It
// puts TRequestApi (web/RequestApi.h) on HTTP with Qt HttpServer, on the window
// thread's event loop: nothing here touches the player's timer path.
//
//   TRequestServer Server(Api);
//   if (!Server.Start(QHostAddress::Any, 8080)) Show(Server.ErrorText());
//   QString Url = Server.PageUrl(Night.RoomCode());   // "http://192.168.1.5:8080/?room=K7MX"
//   Server.Stop();                                    // every connection closed
//
// Bounds against what a network may send: at most MaxConnections at once (more are
// closed at once), a connection that sends more than MaxConnectionBytes is closed
// (a body that large never reaches the handlers; a smaller one above
// TRequestApi::MaxBody is refused there), and every answer says no-store, nosniff,
// and a content security policy of its own pages only.
//
// Searches, the requests phones send most (one as each letter is typed), may run
// on a small pool of threads of their own (SetSearchThreads), each with its own
// reader of the library, so that a hundred phones typing neither keep the window
// thread busy nor wait for each other; their answers are written back on the
// window thread. Everything else runs on the window thread. Window thread only.

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <QThreadPool>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vendrel {

class TRequestApi;
struct TLibraryHit;

class TRequestServer : public QObject {
public:
    static constexpr std::size_t MaxConnections = 256;
    static constexpr qint64 MaxConnectionBytes = 1 << 20;

    explicit TRequestServer(TRequestApi& Api, QObject* Parent = nullptr);
    ~TRequestServer() override;

    // Listens at Address, Port (0: a free one); false with ErrorText() when it cannot.
    // A running server is stopped first.
    bool Start(const QHostAddress& Address, quint16 Port);
    // Stops listening and closes every connection (searches under way finish first).
    void Stop();
    // Searches on Threads threads (0: on the window thread, through the handlers)
    // from the next Start on; Search is called on those threads, several at once.
    using TSearch = std::function<std::vector<TLibraryHit>(const std::string& Words, int Limit)>;
    void SetSearchThreads(int Threads, TSearch Search);
    bool Running() const;
    quint16 Port() const;
    const QString& ErrorText() const { return FError; }
    std::size_t Connections() const;

    // The page's address for phones on the local network: the first IPv4 address
    // of an interface that is up and no loopback (127.0.0.1 without one), the port,
    // and the room code.
    QString PageUrl(const QString& RoomCode) const;
    static QString LanAddress();

private:
    class THttp;
    class TTcp;
    TRequestApi& FApi;
    std::unique_ptr<THttp> FHttp;
    TTcp* FTcp = nullptr;   // owned by FHttp
    QString FError;
    QThreadPool FPool;
    TSearch FSearch;
};

} // namespace vendrel
