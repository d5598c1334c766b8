#pragma once
// Carries a system mixer's change notifications onto the window thread: one
// QSocketNotifier per descriptor of the mixer, each calling HandleEvents, which
// raises the mixer's OnChange. When the control goes away (Available() turns
// false) the notifiers are dropped, as their descriptors are closed.
//
//   MixerWatch Watch(Mixer, this);     // Mixer.OnChange set by the caller
//
// Window thread only. The mixer must outlive the watch.

#include <QObject>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace vendrel {

class IMixer;

class MixerWatch final : public QObject {
    Q_OBJECT

public:
    MixerWatch(IMixer& Mixer, QObject* Owner = nullptr);
    ~MixerWatch() override;

    // How many descriptors are watched (0 without a control).
    int Watched() const { return int(FNotifiers.size()); }

private:
    void Activated();
    void Drop();

    IMixer& FMixer;
    std::vector<QSocketNotifier*> FNotifiers;   // children of this object
};

} // namespace vendrel
