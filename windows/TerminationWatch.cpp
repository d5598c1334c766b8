/*
 * Waits for the signal descriptor to turn readable, then passes the signal taken from it to the
 * callback.
 */
#include "windows/TerminationWatch.h"

#include <QSocketNotifier>

namespace vendrel {

TerminationWatch::TerminationWatch(std::function<void(int Signal)> OnTerminate, QObject* Parent)
    : QObject(Parent),
      FNotifier(new QSocketNotifier(FSignals.ReadFd(), QSocketNotifier::Read, this)),
      FOnTerminate(std::move(OnTerminate))
{
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        const int Signal = FSignals.Take();
        if (Signal != 0 && FOnTerminate)
            FOnTerminate(Signal);
    });
}

TerminationWatch::~TerminationWatch()
{
    // ~QObject deletes the notifier only after FSignals is gone, so it must stop watching first.
    FNotifier->setEnabled(false);
}

} // namespace vendrel
