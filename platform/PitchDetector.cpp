#include "platform/PitchDetector.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vendrel {

namespace {

// Below and above these a hop is no sung note.
constexpr double LowestHz = 60;
constexpr double HighestHz = 1500;

struct PitchDeleter {
    void operator()(aubio_pitch_t* p) const { del_aubio_pitch(p); }
};
struct VectorDeleter {
    void operator()(fvec_t* v) const { del_fvec(v); }
};

} // namespace

struct PitchDetector::Handles {
    std::unique_ptr<aubio_pitch_t, PitchDeleter> Pitch;
    std::unique_ptr<fvec_t, VectorDeleter> In, Out;
};

PitchDetector::PitchDetector(int sampleRate, int hopSize, int windowSize)
    : FRate(sampleRate), FHop(hopSize > 0 ? hopSize : sampleRate / 100), FHandles(std::make_unique<Handles>())
{
    if (sampleRate <= 0 || windowSize < FHop)
        throw std::runtime_error("pitch detector: bad sample rate, window or hop");
    FHandles->Pitch.reset(new_aubio_pitch("yinfast", uint_t(windowSize), uint_t(FHop), uint_t(sampleRate)));
    FHandles->In.reset(new_fvec(uint_t(FHop)));
    FHandles->Out.reset(new_fvec(1));
    if (!FHandles->Pitch || !FHandles->In || !FHandles->Out)
        throw std::runtime_error("pitch detector: aubio could not make its detector");
    aubio_pitch_set_unit(FHandles->Pitch.get(), "Hz");
    aubio_pitch_set_silence(FHandles->Pitch.get(), smpl_t(SilenceDb));
}

PitchDetector::~PitchDetector() = default;

PitchEstimate PitchDetector::Push(const float* samples)
{
    fvec_t* in = FHandles->In.get();
    for (int i = 0; i < FHop; ++i)
        in->data[i] = smpl_t(samples[i]);
    aubio_pitch_do(FHandles->Pitch.get(), in, FHandles->Out.get());
    PitchEstimate e;
    e.Confidence = std::clamp(double(aubio_pitch_get_confidence(FHandles->Pitch.get())), 0.0, 1.0);
    const double hz = FHandles->Out->data[0];
    if (hz >= LowestHz && hz <= HighestHz && e.Confidence >= MinConfidence) {
        e.Voiced = true;
        e.Hz = hz;
        e.Key = KeyOfHz(hz);
    }
    return e;
}

double PitchDetector::KeyOfHz(double hz)
{
    return hz > 0 ? 69 + 12 * std::log2(hz / 440) : 0;
}

double PitchDetector::HzOfKey(double key)
{
    return 440 * std::exp2((key - 69) / 12);
}

} // namespace vendrel
