#pragma once
// A device whose first open fails (as a synthesizer still starting up can), while
// every later open is a connection to the recording device it wraps.
//
//   auto recorder = std::make_shared<RecordingDevice>();
//   auto flaky = std::make_shared<FailOnceDevice>(recorder);
//   ScopedMidiDevices devices({flaky});
//   ...the first open raises, the retry records into recorder...

#include "support/RecordingDevice.h"

#include <memory>
#include <string>

namespace vendrel {

class FailOnceDevice final : public IMidiOutDevice {
public:
    explicit FailOnceDevice(std::shared_ptr<RecordingDevice> Inner) : FInner(std::move(Inner)) {}

    std::string ProductName() const override { return FInner->ProductName(); }
    std::unique_ptr<IMidiOutput> Open() override
    {
        ++FOpens;
        if (FOpens == 1)
            throw MidiDeviceError("not ready yet");
        return FInner->Open();
    }

    int Opens() const { return FOpens; }   // attempts so far, the failed one included

private:
    std::shared_ptr<RecordingDevice> FInner;
    int FOpens = 0;
};

} // namespace vendrel
