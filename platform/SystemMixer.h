#pragma once
// The system mixer over ALSA's simple mixer: the playback volume of the default
// card's "Master" control, else its "PCM", else its "Speaker", as an IMixer whose
// values run 0..65535 (VolumeScale maps them onto the control's own steps).
//
// Opening never fails loudly: without a card or such a control the object is the
// harmless mixer without a control (Available() false). ALSA's own error messages
// are kept off stderr.
//
// Change notification: watch PollDescriptors() (in Qt, one QSocketNotifier of type
// Read per descriptor) and call HandleEvents() when one fires. If the card goes
// away, HandleEvents closes the mixer and raises OnChange with Available() now
// false; the watcher must then drop its notifiers, as the descriptors are closed.
//
// Thread: the window thread only.

#include "platform/Mixer.h"

#include <memory>
#include <string>

namespace vendrel {

class SystemMixer final : public IMixer {
public:
    // device: the ALSA control device, "default" for the default card ("hw:1" for
    // the second card). Looks for the control at once.
    explicit SystemMixer(const std::string& device = "default");
    ~SystemMixer() override;
    SystemMixer(const SystemMixer&) = delete;
    SystemMixer& operator=(const SystemMixer&) = delete;

    // The control in use: "Master", "PCM" or "Speaker"; empty without one.
    std::string ControlName() const;

    bool Available() const override;
    int Min() const override;
    int Max() const override;
    int Channels() const override;
    int Value(int channel) const override;
    void SetValue(int channel, int value) override;
    std::vector<pollfd> PollDescriptors() const override;
    void HandleEvents() override;

private:
    struct State;   // the ALSA handles, kept out of this header
    std::unique_ptr<State> FState;
};

} // namespace vendrel
