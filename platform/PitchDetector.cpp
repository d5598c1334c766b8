/*
 * Estimates the pitch of successive hops of samples with aubio, whose functions are looked up at
 * run time instead of being linked. The first detector made loads the library into a process-wide
 * table, and the deleters and Push call through that same table. Push hands one hop to aubio, then
 * accepts the frequency only if it lies in the sung range and is clear enough. Accepted
 * frequencies are also given as fractional MIDI keys.
 */
#include "platform/PitchDetector.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <stdexcept>

#include "platform/SharedLibrary.h"

namespace vendrel {

namespace {

// Below and above these a hop is no sung note.
constexpr double LowestHz = 60;
constexpr double HighestHz = 1500;

// aubio's functions, from the library opened at the first detector: linked to the
// program, aubio and the FFmpeg libraries it pulls in would take about 17 MB of the
// player's memory at every start, for a microphone that is off by default.
struct Aubio {
    SharedLibrary Library{VENDREL_AUBIO_LIBRARY};
    decltype(&new_aubio_pitch) NewPitch = nullptr;
    decltype(&del_aubio_pitch) DeletePitch = nullptr;
    decltype(&aubio_pitch_do) PitchDo = nullptr;
    decltype(&aubio_pitch_set_unit) SetUnit = nullptr;
    decltype(&aubio_pitch_set_silence) SetSilence = nullptr;
    decltype(&aubio_pitch_get_confidence) Confidence = nullptr;
    decltype(&new_fvec) NewVector = nullptr;
    decltype(&del_fvec) DeleteVector = nullptr;
    std::string Error;   // "" when every function was found

    Aubio()
    {
        if (!Library) {
            Error = "pitch detector: aubio cannot be loaded (" + Library.Error() + ")";
            return;
        }
        Find(NewPitch, "new_aubio_pitch");
        Find(DeletePitch, "del_aubio_pitch");
        Find(PitchDo, "aubio_pitch_do");
        Find(SetUnit, "aubio_pitch_set_unit");
        Find(SetSilence, "aubio_pitch_set_silence");
        Find(Confidence, "aubio_pitch_get_confidence");
        Find(NewVector, "new_fvec");
        Find(DeleteVector, "del_fvec");
    }

    template <class Function>
    void Find(Function*& to, const char* name)
    {
        to = Library.Symbol<Function>(name);
        // Only the first missing function is named; later misses leave the text alone.
        if (to == nullptr && Error.empty())
            Error = std::string("pitch detector: ") + VENDREL_AUBIO_LIBRARY + " has no " + name;
    }
};

// Opened once per process, by the first detector, and kept until the program ends.
const Aubio& AubioLibrary()
{
    // A failed load is kept too: later detectors throw the same error without trying to load
    // again.
    static const Aubio library;
    return library;
}

// Runs only for a non-null handle, and one can exist only after the constructor found the table
// free of errors, so DeletePitch is set by then.
struct PitchDeleter {
    void operator()(aubio_pitch_t* p) const { AubioLibrary().DeletePitch(p); }
};
struct VectorDeleter {
    void operator()(fvec_t* v) const { AubioLibrary().DeleteVector(v); }
};

} // namespace

struct PitchDetector::Handles {
    std::unique_ptr<aubio_pitch_t, PitchDeleter> Pitch;
    std::unique_ptr<fvec_t, VectorDeleter> In, Out;
};

// Without a hop size, 44100 Hz gives 44100 / 100 = 441 samples, which is 10 ms.
PitchDetector::PitchDetector(int sampleRate, int hopSize, int windowSize)
    : FRate(sampleRate), FHop(hopSize > 0 ? hopSize : sampleRate / 100), FHandles(std::make_unique<Handles>())
{
    // Checked before the casts to uint_t below, where a negative size would turn into a huge one.
    if (sampleRate <= 0 || windowSize < FHop)
        throw std::runtime_error("pitch detector: bad sample rate, window or hop");
    const Aubio& aubio = AubioLibrary();
    if (!aubio.Error.empty())
        throw std::runtime_error(aubio.Error);
    FHandles->Pitch.reset(aubio.NewPitch("yinfast", uint_t(windowSize), uint_t(FHop), uint_t(sampleRate)));
    FHandles->In.reset(aubio.NewVector(uint_t(FHop)));
    FHandles->Out.reset(aubio.NewVector(1));
    // Throwing here still destroys FHandles, which frees whichever of the three were made.
    if (!FHandles->Pitch || !FHandles->In || !FHandles->Out)
        throw std::runtime_error("pitch detector: aubio could not make its detector");
    aubio.SetUnit(FHandles->Pitch.get(), "Hz");
    aubio.SetSilence(FHandles->Pitch.get(), smpl_t(SilenceDb));
}

// Defaulted here, where Handles is a complete type, as its unique_ptr needs for deleting it.
PitchDetector::~PitchDetector() = default;

PitchEstimate PitchDetector::Push(const float* samples)
{
    // samples must hold FHop values; aubio keeps the earlier part of the window itself.
    fvec_t* in = FHandles->In.get();
    for (int i = 0; i < FHop; ++i)
        in->data[i] = smpl_t(samples[i]);
    const Aubio& aubio = AubioLibrary();
    aubio.PitchDo(FHandles->Pitch.get(), in, FHandles->Out.get());
    PitchEstimate e;
    e.Confidence = std::clamp(double(aubio.Confidence(FHandles->Pitch.get())), 0.0, 1.0);
    const double hz = FHandles->Out->data[0];
    // A hop that fails a test keeps Hz and Key at 0 but still reports its Confidence. aubio gives
    // 0 Hz for a silent hop, which falls below LowestHz.
    if (hz >= LowestHz && hz <= HighestHz && e.Confidence >= MinConfidence) {
        e.Voiced = true;
        e.Hz = hz;
        e.Key = KeyOfHz(hz);
    }
    return e;
}

double PitchDetector::KeyOfHz(double hz)
{
    // Twelve keys to the octave from 69 at 440 Hz: 880 Hz gives 69 + 12 * 1 = 81. Zero and
    // negative input have no logarithm and answer 0.
    return hz > 0 ? 69 + 12 * std::log2(hz / 440) : 0;
}

double PitchDetector::HzOfKey(double key)
{
    // The inverse for positive frequencies: key 57 gives 440 * 2^-1 = 220 Hz.
    return 440 * std::exp2((key - 69) / 12);
}

} // namespace vendrel
