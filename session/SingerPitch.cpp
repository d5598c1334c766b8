/*
 * Runs the pitch detector inside the capture's hop callback and queues each result with the moment
 * it was sung. Take, called from another thread, moves the queue out under the lock.
 */
#include "session/SingerPitch.h"

#include "platform/MicrophoneStream.h"

namespace vendrel {

SingerPitch::SingerPitch(const std::string& source)
    : SingerPitch([&source](int rate, int hop, AudioCapture::HopHandler onHop) -> std::unique_ptr<AudioCapture> {
          return std::make_unique<MicrophoneStream>(source, rate, hop, std::move(onHop));
      })
{
}

SingerPitch::SingerPitch(const CaptureMaker& make)
try : FDetector(SampleRate) {
    FPending.reserve(MaxPending);
    FStream = make(SampleRate, FDetector.HopSize(),
                   [this](const float* samples, int, Clock::time_point readAt, double latencyMs) {
                       const auto before = std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double, std::milli>(latencyMs + HalfWindowMs()));
                       // Detection runs before the lock is taken, so Take never waits for it.
                       const Hop hop{readAt - before, FDetector.Push(samples)};
                       std::lock_guard<std::mutex> hold(FLock);
                       // At 1000 entries the oldest 500 go at once, which spares shifting the
                       // whole vector on every later hop.
                       if (FPending.size() >= MaxPending)
                           FPending.erase(FPending.begin(), FPending.begin() + MaxPending / 2);
                       FPending.push_back(hop);
                   });
} catch (const MicrophoneError&) {
    // Caught ahead of the wider handler so it keeps its type and message.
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
