#pragma once
// TRequestHost: requests from phones for the player window. It owns the request
// server and its handlers, reads the song library for them (a reader of its own),
// and wires them to the window's karaoke night: the host's actions skip and pause
// the player, the page's address and room code go to the stage and the queue window.
//
//   TRequestHost Requests(Form);
//   Requests.Apply(SettingsFile(Path).LoadRequests());   // on, off, port, ...
//   if (!Requests.Start(8080)) ShowMessage(Requests.ErrorText());
//
// Window thread only; the server answers on the window's event loop, between the
// window's own events, never on the player's timer path.

#include "session/Settings.h"

#include <QHostAddress>
#include <QString>

#include <memory>
#include <string>

namespace vendrel {

class TMidiForm;
class TLibraryDatabase;
class TRequestApi;
class TRequestServer;

class TRequestHost {
public:
    explicit TRequestHost(TMidiForm& Form, std::string LibraryPath = {});
    ~TRequestHost();

    // The settings: the server runs as On says (restarted on another port), and
    // the night takes the rest. False when the server cannot listen.
    bool Apply(const TRequestSettings& Settings);
    // Listens on Port at every address of the machine (the phones are on the local
    // network); false with ErrorText() when it cannot.
    bool Start(quint16 Port, const QHostAddress& Address = QHostAddress::Any);
    void Stop();   // every connection closed; the stage and queue window show no address
    bool Running() const;
    quint16 Port() const;
    QString ErrorText() const;
    QString PageUrl() const;

    TRequestApi& Api() { return *FApi; }

private:
    TLibraryDatabase* Library();

    TMidiForm& FForm;
    std::string FLibraryPath;
    std::string FPasswordHash;
    std::unique_ptr<TLibraryDatabase> FLibrary;
    std::unique_ptr<TRequestApi> FApi;
    std::unique_ptr<TRequestServer> FServer;
};

} // namespace vendrel
