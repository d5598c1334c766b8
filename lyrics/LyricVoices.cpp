#include "lyrics/LyricVoices.h"

#include <algorithm>

namespace vendrel {

namespace {

// A later track is a second voice only with this many words or more (a stray
// syllable is none).
constexpr int MinSecondTrackWords = 2;

// Whether a syllable's text ends a word: a blank or a line mark after its last letter.
bool EndsWord(const std::string& bytes)
{
    const std::string text = bytes.substr(0, bytes.find('\0'));
    if (text.empty())
        return true;
    const char last = text.back();
    return last == ' ' || last == '\t' || last == '\r' || last == '\n' || last == '/' || last == '\\' ||
           last == ',' || last == '.' || last == '!' || last == '?' || last == ';';
}

// The tracks (by index) in which two voices sing different words at once: at a
// fifth or more of the ticks that carry words, the track has two different ones.
std::vector<bool> TwoVoiceTracks(const std::vector<TLyricSyllable>& syllables)
{
    std::vector<int> ticks, together;
    for (std::size_t i = 0; i < syllables.size();) {
        const TLyricSyllable& first = syllables[i];
        std::size_t end = i;
        const std::string* words = nullptr;
        bool different = false;
        for (; end < syllables.size() && syllables[end].Track == first.Track && syllables[end].Tick == first.Tick;
             ++end) {
            if (!HasWords(syllables[end].Bytes))
                continue;
            if (words && SyllableKey(*words) != SyllableKey(syllables[end].Bytes))
                different = true;
            words = words ? words : &syllables[end].Bytes;
        }
        if (ticks.size() <= first.Track) {
            ticks.resize(first.Track + 1u);
            together.resize(first.Track + 1u);
        }
        ticks[first.Track] += words != nullptr;
        together[first.Track] += different;
        i = end;
    }
    std::vector<bool> two(ticks.size());
    for (std::size_t t = 0; t < ticks.size(); ++t)
        two[t] = ticks[t] > 0 && together[t] * 5 >= ticks[t];
    return two;
}

} // namespace

bool HasWords(const std::string& bytes)
{
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == 0)
            break;
        if (b >= 0x80 || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
            return true;
    }
    return false;
}

std::vector<uint8_t> SplitVoices(const std::vector<TLyricSyllable>& syllables)
{
    std::vector<uint8_t> voices(syllables.size(), FirstVoice);
    const std::vector<bool> twoVoices = TwoVoiceTracks(syllables);

    // One track, two voices: the second syllable with words at a tick.
    bool wordsAtThisTick = false;
    bool firstEndedWord = true, secondEndedWord = true;   // of the track being read
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        const TLyricSyllable& s = syllables[i];
        if (i > 0 && s.Track != syllables[i - 1].Track)
            firstEndedWord = secondEndedWord = true;
        const bool sameTick = i > 0 && s.Track == syllables[i - 1].Track && s.Tick == syllables[i - 1].Tick;
        const bool alone = !sameTick && (i + 1 >= syllables.size() || syllables[i + 1].Track != s.Track ||
                                         syllables[i + 1].Tick != s.Tick);
        if (!sameTick)
            wordsAtThisTick = false;
        if (s.Track >= twoVoices.size() || !twoVoices[s.Track] || !HasWords(s.Bytes))
            continue;
        if (wordsAtThisTick || (alone && !secondEndedWord && firstEndedWord)) {
            voices[i] = SecondVoice;
            secondEndedWord = EndsWord(s.Bytes);
        } else {
            firstEndedWord = EndsWord(s.Bytes);
        }
        wordsAtThisTick = true;
    }

    // A later track singing at the same moments as the ones before it.
    std::vector<int32_t> sung;   // the ticks with words of the tracks before, ascending
    for (std::size_t i = 0; i < syllables.size();) {
        const uint16_t track = syllables[i].Track;
        std::size_t end = i;
        int words = 0, together = 0;
        for (; end < syllables.size() && syllables[end].Track == track; ++end) {
            if (!HasWords(syllables[end].Bytes))
                continue;
            ++words;
            together += std::binary_search(sung.begin(), sung.end(), syllables[end].Tick);
        }
        if (words >= MinSecondTrackWords && together * 2 >= words) {
            std::fill(voices.begin() + std::ptrdiff_t(i), voices.begin() + std::ptrdiff_t(end), SecondVoice);
        } else {
            for (std::size_t k = i; k < end; ++k)
                if (HasWords(syllables[k].Bytes))
                    sung.push_back(syllables[k].Tick);
            std::sort(sung.begin(), sung.end());
        }
        i = end;
    }
    return voices;
}

} // namespace vendrel
