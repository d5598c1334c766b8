#pragma once
// Reading back what `vendrel --render` wrote: a 16-bit PCM stereo WAV file as two
// channels of floats, and the measures the render tests take of it.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace enginetest {

struct RenderedWav {
    bool Valid = false;   // a RIFF/WAVE file of 16-bit PCM stereo whose sizes agree
    uint32_t SampleRate = 0;
    std::vector<float> Left;
    std::vector<float> Right;

    std::size_t Frames() const { return Left.size(); }
    double Ms(long frame) const { return frame * 1000.0 / SampleRate; }
};

inline uint32_t Le(const std::vector<uint8_t>& b, std::size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + std::size_t(i)];
    return v;
}

// The file as our writer lays it out: the 44-byte canonical header, then the samples.
inline RenderedWav ReadWav(const std::string& path)
{
    RenderedWav wav;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto text = [&](std::size_t at, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
    };
    if (b.size() < 44 || text(0, 4) != "RIFF" || text(8, 8) != "WAVEfmt " || text(36, 4) != "data")
        return wav;
    const uint32_t dataBytes = Le(b, 40, 4);
    if (Le(b, 4, 4) != b.size() - 8 || dataBytes != b.size() - 44 || Le(b, 16, 4) != 16 || Le(b, 20, 2) != 1 ||
        Le(b, 22, 2) != 2 || Le(b, 34, 2) != 16 || Le(b, 32, 2) != 4 || Le(b, 28, 4) != Le(b, 24, 4) * 4)
        return wav;
    wav.SampleRate = Le(b, 24, 4);
    for (std::size_t at = 44; at + 4 <= b.size(); at += 4) {
        wav.Left.push_back(float(int16_t(Le(b, at, 2))) / 32768.0f);
        wav.Right.push_back(float(int16_t(Le(b, at + 2, 2))) / 32768.0f);
    }
    wav.Valid = true;
    return wav;
}

// The frequency in lowHz..highHz (1 Hz steps) where samples [from, from + count)
// carry the most energy (Goertzel at every step).
inline double DominantFrequency(const std::vector<float>& samples, std::size_t from, std::size_t count,
                                double sampleRate, int lowHz, int highHz)
{
    const double pi = std::acos(-1.0);
    double bestPower = -1.0;
    int best = lowHz;
    for (int hz = lowHz; hz <= highHz; ++hz) {
        const double coeff = 2.0 * std::cos(2.0 * pi * hz / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
            const double s0 = samples[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

} // namespace enginetest
