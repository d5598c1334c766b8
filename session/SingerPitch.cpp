#include "session/SingerPitch.h"

namespace vendrel {

SingerPitch::SingerPitch(const std::string& source)
try : FDetector(SampleRate) {
    FPending.reserve(MaxPending);
    const auto halfWindow = std::chrono::microseconds(1000000LL * PitchDetector::DefaultWindow / 2 / SampleRate);
    FStream = std::make_unique<MicrophoneStream>(
        source, SampleRate, FDetector.HopSize(), [this, halfWindow](const float* samples, int, Clock::time_point at) {
            const Hop hop{at - halfWindow, FDetector.Push(samples)};
            std::lock_guard<std::mutex> hold(FLock);
            if (FPending.size() >= MaxPending)
                FPending.erase(FPending.begin(), FPending.begin() + MaxPending / 2);
            FPending.push_back(hop);
        });
} catch (const MicrophoneError&) {
    throw;
} catch (const std::runtime_error& e) {
    // The detector's library missing is told like a microphone that cannot open.
    throw MicrophoneError(e.what());
}

SingerPitch::~SingerPitch()
{
    FStream.reset();   // the capture thread ends before the detector and the queue go
}

void SingerPitch::Take(std::vector<Hop>& out)
{
    std::lock_guard<std::mutex> hold(FLock);
    out.insert(out.end(), FPending.begin(), FPending.end());
    FPending.clear();
}

} // namespace vendrel
