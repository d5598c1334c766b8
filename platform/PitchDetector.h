#pragma once
// PitchDetector: the pitch of a voice, hop by hop, from a stream of mono samples:
// aubio's YIN detector (its FFT form) over a window of the last samples. A hop with
// too little sound or no clear period is unvoiced. aubio is opened with the first
// detector, not at the program's start.
//
//   PitchDetector d(44100);                        // 10 ms hops, a 2048-sample window
//   for (each hop of d.HopSize() samples)
//       if (PitchEstimate e = d.Push(hop); e.Voiced) use(e.Key);   // MIDI key, fractional
//
// Any one thread at a time (the capture thread); it allocates only when made.

#include <cstddef>
#include <memory>

namespace vendrel {

struct PitchEstimate {
    bool Voiced = false;
    double Hz = 0;            // 0 when unvoiced
    double Key = 0;           // MIDI key with its fraction (69 = A 440 Hz); 0 when unvoiced
    double Confidence = 0;    // 0..1, how clear the period is
};

class PitchDetector {
public:
    // Voices sing from about 80 Hz to 1 kHz; the window holds two periods of the lowest.
    static constexpr int DefaultWindow = 2048;
    // Quieter hops than this are silence.
    static constexpr double SilenceDb = -50;
    // Hops whose period is less clear than this are unvoiced.
    static constexpr double MinConfidence = 0.7;

    // SampleRate in Hz; HopSize 0: 10 ms. Throws std::runtime_error when aubio
    // cannot be loaded or cannot make the detector (a window or hop it does not take).
    explicit PitchDetector(int SampleRate, int HopSize = 0, int WindowSize = DefaultWindow);
    ~PitchDetector();
    PitchDetector(const PitchDetector&) = delete;
    PitchDetector& operator=(const PitchDetector&) = delete;

    int SampleRate() const { return FRate; }
    int HopSize() const { return FHop; }

    // The next HopSize() samples (-1..1); the pitch of the window that ends with them.
    PitchEstimate Push(const float* Samples);

    static double KeyOfHz(double Hz);
    static double HzOfKey(double Key);

private:
    struct Handles;
    int FRate;
    int FHop;
    std::unique_ptr<Handles> FHandles;
};

} // namespace vendrel
