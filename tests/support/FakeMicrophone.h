#pragma once
// FakeMicrophone: an AudioCapture the test sings into by hand. Sing() makes a tone
// that reached the microphone from a moment the test names and hands it on hop by
// hop, at once and on the calling thread, each hop as read the input latency after
// its last sample arrived, with that latency reported, as the sound server does.
//
//   FakeMicrophone* mic = nullptr;
//   vendrel::SingerPitch singer(FakeMicrophone::Maker(&mic, 40));   // 40 ms input latency
//   mic->Sing(440, 0.5, SingerPitch::Clock::now() - 540ms);         // sung, all read by now
//   singer.Take(hops);
//
// Single thread: the test's.

#include "platform/AudioCapture.h"
#include "session/SingerPitch.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

class FakeMicrophone : public vendrel::AudioCapture {
public:
    FakeMicrophone(int Rate, int Hop, HopHandler OnHop, double LatencyMs)
        : FRate(Rate), FHop(Hop), FOnHop(std::move(OnHop)), FLatencyMs(LatencyMs)
    {
    }

    // A maker for SingerPitch; *Made points at the fake it made.
    static vendrel::SingerPitch::CaptureMaker Maker(FakeMicrophone** Made, double LatencyMs)
    {
        return [Made, LatencyMs](int Rate, int Hop, HopHandler OnHop) -> std::unique_ptr<vendrel::AudioCapture> {
            auto Mic = std::make_unique<FakeMicrophone>(Rate, Hop, std::move(OnHop), LatencyMs);
            *Made = Mic.get();
            return Mic;
        };
    }

    double InputLatencyMs() const override { return FLatencyMs; }
    bool Running() const override { return true; }
    int HopSize() const { return FHop; }
    int SampleRate() const { return FRate; }

    // A sine of Hz (0: silence) for Seconds (whole hops), its first sample at the
    // microphone at Start; each hop read LatencyMs after its last sample came.
    void Sing(double Hz, double Seconds, Clock::time_point Start)
    {
        std::vector<float> Samples(static_cast<std::size_t>(FHop));
        const long Hops = std::lround(Seconds * FRate / FHop);
        for (long H = 0; H < Hops; ++H) {
            for (int I = 0; I < FHop; ++I) {
                FPhase += 2 * std::numbers::pi * Hz / FRate;
                Samples[std::size_t(I)] = float(0.5 * std::sin(FPhase));
            }
            const auto LastArrived = Start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(double((H + 1) * FHop) / FRate));
            const auto ReadAt = LastArrived + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double, std::milli>(FLatencyMs));
            FOnHop(Samples.data(), FHop, ReadAt, FLatencyMs);
        }
    }

private:
    int FRate;
    int FHop;
    HopHandler FOnHop;
    double FLatencyMs;
    double FPhase = 0;
};
