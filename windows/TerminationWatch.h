#pragma once
// Ends the player cleanly when the system asks it to (a logout's SIGTERM, Ctrl+C's
// SIGINT, a closed terminal's SIGHUP): the signal reaches the window thread through
// the self-pipe of platform/TerminationSignals.h, watched by a socket notifier, and
// OnTerminate runs there as any other event, never inside the signal handler.
//
//   TerminationWatch Watch([&Form](int) { Form.QuitForSignal(); });
//
// One watch per process. Window thread only (the signal may come on any thread).

#include "platform/TerminationSignals.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vendrel {

class TerminationWatch final : public QObject {
    Q_OBJECT

public:
    // OnTerminate gets the signal's number. Throws std::system_error when the
    // signals cannot be caught.
    explicit TerminationWatch(std::function<void(int Signal)> OnTerminate, QObject* Parent = nullptr);
    ~TerminationWatch() override;

private:
    TerminationSignals FSignals;
    QSocketNotifier* FNotifier;
    std::function<void(int)> FOnTerminate;
};

} // namespace vendrel
