#pragma once
// The one system mixer control the player window drives: the speakers' volume.
// Values run 0..65535 whatever the hardware's own steps, per channel (0 left,
// 1 right). Changes made by any program, this one included, are reported through
// OnChange from HandleEvents(), which the window thread calls when one of
// PollDescriptors() becomes readable.
//
//   mixer.OnChange = [&] { slider.setValue(mixer.Value(0)); };
//   for (pollfd p : mixer.PollDescriptors()) watch(p.fd, [&] { mixer.HandleEvents(); });
//   mixer.SetValue(0, v); mixer.SetValue(1, v);
//
// Without a control (no card, no volume on it) Available() is false, the range and
// the values are 0, writes do nothing, there is no descriptor to watch and OnChange
// is never raised: bind the volume controls only when Available().
//
// Thread: the window thread only. Never destroy a mixer from inside its OnChange.

#include <poll.h>

#include <functional>
#include <vector>

namespace vendrel {

class IMixer {
public:
    virtual ~IMixer() = default;

    // Whether a volume control was found (and is still there).
    virtual bool Available() const = 0;
    // The bounds of the values; 0 and 0 without a control.
    virtual int Min() const = 0;
    virtual int Max() const = 0;
    // 2 for a stereo control, 1 for a mono one (or one whose channels move
    // together), 0 without a control.
    virtual int Channels() const = 0;

    // The value of channel 0 (left) or 1 (right); a mono control answers the same for
    // both. 0 for any other channel and without a control.
    virtual int Value(int channel) const = 0;
    // Limits value to Min..Max and writes it to the channel unless it already has
    // that value. On a mono control both channels are the one value. Any other
    // channel, or no control: nothing.
    virtual void SetValue(int channel, int value) = 0;

    // The descriptors to watch for change notifications (events: POLLIN).
    virtual std::vector<pollfd> PollDescriptors() const = 0;
    // Reads the pending notifications without blocking and raises OnChange once
    // when the control changed since the last call. Harmless at any time.
    virtual void HandleEvents() = 0;

    // Raised from HandleEvents only, on the window thread.
    std::function<void()> OnChange;
};

} // namespace vendrel
