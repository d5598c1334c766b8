// Our PulseAudio stream on a running server (a checking session's private one with a
// null sink; skipped without): the server's requests arrive as periods no longer than
// asked, and the frame heard, as the stream works it out, moves on at the card's rate.

#include "platform/PulseStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MicrophoneStream.h"

namespace vendrel {
namespace {

struct Call {
    int Frames;
    int64_t NowNs;
    uint64_t Heard;   // rendered before the call less what is still queued
};

struct Recorder {
    std::mutex Lock;
    std::vector<Call> Calls;
    uint64_t Rendered = 0;

    static void Render(void* user, float* left, float* right, int frames, int64_t nowNs, uint64_t queued)
    {
        auto* self = static_cast<Recorder*>(user);
        for (int i = 0; i < frames; ++i)
            left[i] = right[i] = 0.0f;
        std::lock_guard<std::mutex> lock(self->Lock);
        self->Calls.push_back({frames, nowNs, self->Rendered - queued});
        self->Rendered += uint64_t(frames);
    }
};

TEST(PulseStream, RequestsComeAsPeriodsAndTheHeardFrameKeepsTheCardsPace)
{
    // Asked without starting a server of its own.
    if (AudioSources(500).empty())
        GTEST_SKIP() << "no sound server running";
    Recorder rec;
    rec.Calls.reserve(4096);
    {
        PulseStream stream("Vendrel test", 44100.0, {512, 2048}, &Recorder::Render, &rec);
        // A server may hold a new stream back for a second or two before it plays.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard<std::mutex> lock(rec.Lock);
            if (rec.Calls.size() >= 200)
                break;
        }
        EXPECT_FALSE(stream.Failed());
    }
    std::lock_guard<std::mutex> lock(rec.Lock);
    ASSERT_GE(rec.Calls.size(), 200u) << "the stream plays on";
    uint64_t lastHeard = 0;
    for (const Call& c : rec.Calls) {
        EXPECT_GT(c.Frames, 0);
        EXPECT_LE(c.Frames, 512) << "a request is rendered a period at a time";
        EXPECT_GE(c.Heard + 64, lastHeard) << "the frame heard does not go back";
        lastHeard = std::max(lastHeard, c.Heard);
    }
    // Over the last second (the stream playing), the heard frame advances as the
    // time does, within a few per cent.
    const Call& to = rec.Calls.back();
    const Call* from = &to;
    for (const Call& c : rec.Calls)
        if (to.NowNs - c.NowNs <= 1'000'000'000 && from == &to)
            from = &c;
    const double seconds = double(to.NowNs - from->NowNs) / 1e9;
    ASSERT_GT(seconds, 0.9);
    EXPECT_NEAR(double(to.Heard - from->Heard) / seconds, 44100.0, 44100.0 * 0.05);
}

} // namespace
} // namespace vendrel
