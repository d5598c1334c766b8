#pragma once
// A device whose open must wait for something slow, as the built-in synthesizer
// waits for a sound server to play its new stream: PrepareOpen starts a "stream"
// that plays StartMs later on a thread of its own, and says false until then;
// every open is a connection to the recording device it wraps (an open before the
// stream plays waits for it, as the real device's does).
//
//   auto recorder = std::make_shared<RecordingDevice>();
//   auto slow = std::make_shared<SlowStartDevice>(recorder, 2000);
//   ScopedMidiDevices devices({slow});
//   ...PrepareOpen() is false for two seconds, then true...
//
// Threads: PrepareOpen and Open on one thread (the window thread); the waiting
// thread sets only an atomic.

#include "support/RecordingDevice.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace vendrel {

class SlowStartDevice final : public IMidiOutDevice {
public:
    SlowStartDevice(std::shared_ptr<RecordingDevice> Inner, int StartMs) : FInner(std::move(Inner)), FStartMs(StartMs) {}
    ~SlowStartDevice() override
    {
        if (FStarter.joinable())
            FStarter.join();
    }
    SlowStartDevice(const SlowStartDevice&) = delete;
    SlowStartDevice& operator=(const SlowStartDevice&) = delete;

    std::string ProductName() const override { return FInner->ProductName(); }
    bool PrepareOpen() override
    {
        if (FPlaying.load())
            return true;
        if (!FStarter.joinable()) {
            ++FStarts;
            FStarter = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(FStartMs));
                FPlaying.store(true);
            });
        }
        return false;
    }
    std::unique_ptr<IMidiOutput> Open() override
    {
        PrepareOpen();
        if (FStarter.joinable())
            FStarter.join();
        ++FOpens;
        return FInner->Open();
    }

    bool Playing() const { return FPlaying.load(); }
    int Starts() const { return FStarts; }   // streams started
    int Opens() const { return FOpens; }

private:
    std::shared_ptr<RecordingDevice> FInner;
    const int FStartMs;
    std::atomic<bool> FPlaying{false};
    std::thread FStarter;
    int FStarts = 0;
    int FOpens = 0;
};

} // namespace vendrel
