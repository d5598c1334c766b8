/*
 * Takes a block of samples from a synthesizer and reduces it to numbers a test can compare: level,
 * onset and likeness. The measuring functions only read the vectors they are given and keep no
 * state, so one rendered buffer can go through them in any order.
 */
#include "support/AudioProbe.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace vendrel {

const std::string& TestSoundFont()
{
    static const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";   // Debian's timgm6mb-soundfont
    return path;
}

std::vector<std::string> TestSoundFonts()
{
    return {TestSoundFont()};
}

bool HaveSoundFont()
{
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts, while a folder does not.
    return stat(TestSoundFont().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

StereoBuffer RenderFrames(Synthesizer& synth, std::size_t frames)
{
    StereoBuffer audio{std::vector<float>(frames), std::vector<float>(frames)};
    synth.Render(audio.Left.data(), audio.Right.data(), frames);
    return audio;
}

double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    // The default end is the largest size_t, which this cuts to the buffer's length.
    to = std::min(to, samples.size());
    if (from >= to)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

long FirstAbove(const std::vector<float>& samples, float threshold)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return long(i);
    return -1;
}

double Correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // Silence or empty input would divide 0 by 0. For {1, 2} and {2, 4}: 10 / sqrt(5 * 20) = 1.
    return (aa == 0.0 || bb == 0.0) ? 0.0 : ab / std::sqrt(aa * bb);
}

} // namespace vendrel
