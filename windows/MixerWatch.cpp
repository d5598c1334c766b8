/*
 * Turns readable mixer descriptors into HandleEvents calls through socket notifiers. The
 * descriptors are taken once, at construction, and availability is checked again after each batch
 * of events, since handling them may reveal that the control has gone.
 */
#include "windows/MixerWatch.h"

#include "platform/Mixer.h"

#include <QSocketNotifier>

namespace vendrel {

MixerWatch::MixerWatch(IMixer& Mixer, QObject* Owner) : QObject(Owner), FMixer(Mixer)
{
    if (!FMixer.Available())
        return;
    for (const pollfd& P : FMixer.PollDescriptors()) {
        auto* Notifier = new QSocketNotifier(P.fd, QSocketNotifier::Read, this);
        connect(Notifier, &QSocketNotifier::activated, this, &MixerWatch::Activated);
        FNotifiers.push_back(Notifier);
    }
}

MixerWatch::~MixerWatch() = default;

void MixerWatch::Activated()
{
    FMixer.HandleEvents();
    if (!FMixer.Available())
        Drop();
}

void MixerWatch::Drop()
{
    // Called from a notifier's own signal: disable now, free later.
    for (QSocketNotifier* Notifier : FNotifiers) {
        // Disabling stops further activations before the deferred deletion runs.
        Notifier->setEnabled(false);
        Notifier->deleteLater();
    }
    FNotifiers.clear();
}

} // namespace vendrel
