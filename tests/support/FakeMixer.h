#pragma once
// A system mixer for window tests: one control with the bounds and channels the
// test chooses, every write kept, and changes "from another program" made by hand.
// Like the real mixer, every change (the window's own writes included) is reported
// through OnChange only when HandleEvents() runs, and the change makes the mixer's
// one descriptor readable, so a QSocketNotifier on PollDescriptors() fires as it
// would on the real thing.
//
//   FakeMixer mixer;                     // 0..65535, stereo, both channels at 0
//   ...hand &mixer to the code under test, which sets OnChange...
//   mixer.ChangeFromOutside(32768);      // another program moves the volume
//   mixer.HandleEvents();                // OnChange runs
//   EXPECT_EQ(mixer.Writes(), ...);      // what the window wrote back
//
// FakeMixer(FakeMixer::NoControl) is the mixer of a machine without a card.

#include "platform/Mixer.h"

#include <array>
#include <vector>

namespace vendrel {

class FakeMixer final : public IMixer {
public:
    struct Write {
        int Channel;
        int Value;
        bool operator==(const Write&) const = default;
    };
    enum NoControlTag { NoControl };

    explicit FakeMixer(int minValue = 0, int maxValue = 65535, int channels = 2);
    explicit FakeMixer(NoControlTag);
    ~FakeMixer() override;
    FakeMixer(const FakeMixer&) = delete;
    FakeMixer& operator=(const FakeMixer&) = delete;

    // Another program sets one channel (or both); limited to the bounds. Queues a
    // notification when the value changed.
    void ChangeFromOutside(int channel, int value);
    void ChangeFromOutside(int value);

    // Every write that reached the control, in order (equal values never do).
    const std::vector<Write>& Writes() const { return FWrites; }
    void ClearWrites() { FWrites.clear(); }
    bool NotificationPending() const { return FPending; }
    int ChangeEvents() const { return FChangeEvents; }   // OnChange raised so far

    // IMixer
    bool Available() const override { return FAvailable; }
    int Min() const override { return FAvailable ? FMin : 0; }
    int Max() const override { return FAvailable ? FMax : 0; }
    int Channels() const override { return FAvailable ? FChannels : 0; }
    int Value(int channel) const override;
    void SetValue(int channel, int value) override;
    std::vector<pollfd> PollDescriptors() const override;
    void HandleEvents() override;

private:
    // The slot holding channel's value, -1 when there is none.
    int Slot(int channel) const;
    bool Store(int channel, int value);   // true when the value changed
    void Notify();

    bool FAvailable = true;
    int FMin = 0;
    int FMax = 65535;
    int FChannels = 2;
    std::array<int, 2> FValues{};
    std::vector<Write> FWrites;
    bool FPending = false;
    int FChangeEvents = 0;
    int FEventFd = -1;
};

} // namespace vendrel
