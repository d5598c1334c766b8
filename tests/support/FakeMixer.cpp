/*
 * Models one volume control in memory, with an eventfd as the descriptor that wakes a poller.
 * SetValue and ChangeFromOutside both clamp and store, then Notify marks a change as pending;
 * HandleEvents later drains the descriptor and raises OnChange. Several changes before one
 * HandleEvents therefore merge into a single OnChange.
 */
#include "support/FakeMixer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace vendrel {

// A maximum below the minimum collapses the range: 10 and 5 give 10..10.
FakeMixer::FakeMixer(int minValue, int maxValue, int channels)
    : FMin(minValue), FMax(std::max(minValue, maxValue)), FChannels(std::clamp(channels, 1, 2))
{
    FValues.fill(FMin);
    FEventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FakeMixer::FakeMixer(NoControlTag) : FAvailable(false), FMin(0), FMax(0), FChannels(0) {}

FakeMixer::~FakeMixer()
{
    if (FEventFd >= 0)
        close(FEventFd);
}

void FakeMixer::ChangeFromOutside(int channel, int value)
{
    if (Store(channel, value))
        Notify();
}

void FakeMixer::ChangeFromOutside(int value)
{
    bool changed = Store(0, value);
    // Store comes first so that || cannot skip the second channel.
    changed = Store(1, value) || changed;
    if (changed)
        Notify();
}

int FakeMixer::Value(int channel) const
{
    int slot = Slot(channel);
    return slot < 0 ? 0 : FValues[size_t(slot)];
}

void FakeMixer::SetValue(int channel, int value)
{
    int slot = Slot(channel);
    if (slot < 0)
        return;
    value = std::clamp(value, FMin, FMax);
    if (value == FValues[size_t(slot)])
        return;
    FValues[size_t(slot)] = value;
    // Logs the channel as the caller named it, even when mono maps it to slot 0, with the clamped
    // value.
    FWrites.push_back({channel, value});
    Notify();
}

std::vector<pollfd> FakeMixer::PollDescriptors() const
{
    if (!FAvailable || FEventFd < 0)
        return {};
    return {pollfd{FEventFd, POLLIN, 0}};
}

void FakeMixer::HandleEvents()
{
    if (FEventFd >= 0) {
        uint64_t count = 0;
        // The first read returns the sum and zeroes it; the next fails at once because the
        // descriptor is non-blocking.
        while (read(FEventFd, &count, sizeof count) == ssize_t(sizeof count)) {
        }
    }
    if (!FPending)
        return;
    // Cleared before the callback, so a change made inside OnChange stays pending for the next
    // HandleEvents.
    FPending = false;
    ++FChangeEvents;
    if (OnChange)
        OnChange();
}

int FakeMixer::Slot(int channel) const
{
    if (!FAvailable || channel < 0 || channel > 1)
        return -1;
    return FChannels == 2 ? channel : 0;
}

bool FakeMixer::Store(int channel, int value)
{
    int slot = Slot(channel);
    if (slot < 0)
        return false;
    value = std::clamp(value, FMin, FMax);
    if (value == FValues[size_t(slot)])
        return false;
    FValues[size_t(slot)] = value;
    return true;
}

void FakeMixer::Notify()
{
    FPending = true;
    if (FEventFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(FEventFd, &one, sizeof one);
    }
}

} // namespace vendrel
