/*
 * Collects the bank and program pairs a song's channels may need. One pass over the events marks,
 * per channel, the banks and programs that occur; a second pass combines them, and sorting removes
 * the repeats. When in the song a message comes plays no part.
 */
#include "song/SongPrograms.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "song/GeneralMidi.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

namespace {

constexpr int DrumBank = 128;
constexpr uint8_t ControllerBankSelect = 0;

} // namespace

std::vector<TBankProgram> ProgramsOfSong(const TMidiData& song)
{
    // Per channel: the banks it selects and the programs it changes to, beside the
    // reset's bank 0 and program 0.
    std::array<std::bitset<128>, 16> banks{}, programs{};
    // Bank 0 and program 0 are marked on each channel, so even a song without events yields {0, 0}
    // and, from the drum channel, {128, 0}.
    for (int ch = 0; ch < 16; ++ch) {
        banks[std::size_t(ch)].set(0);
        programs[std::size_t(ch)].set(0);
    }
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; track != nullptr && i < track->EventCount; ++i) {
            const TEventData& data = track->GetEvent(i)->Data;
            const auto ch = std::size_t(data.Status & 0x0F);
            // Values of 128 and up are skipped below, since bitset::set throws for a position
            // outside its 128 bits.
            switch (data.Status & 0xF0) {
            case 0xB0:
                if (data.Data1 == ControllerBankSelect && data.Data2 < 128)
                    banks[ch].set(data.Data2);
                break;
            case 0xC0:
                if (data.Data1 < 128)
                    programs[ch].set(data.Data1);
                break;
            default: break;
            }
        }
    }
    std::vector<TBankProgram> out;
    for (int ch = 0; ch < 16; ++ch) {
        for (int program = 0; program < 128; ++program) {
            if (!programs[std::size_t(ch)].test(std::size_t(program)))
                continue;
            // The banks marked for the drum channel are not looked at; its programs become kits of
            // bank 128.
            if (ch == GmDrumChannel) {
                out.push_back({DrumBank, program});
                out.push_back({DrumBank, 0});
                continue;
            }
            // Each marked bank is paired with each marked program: bank 8 and program 33 on one
            // channel give {0, 0}, {0, 33}, {8, 0} and {8, 33}.
            for (int bank = 0; bank < 128; ++bank)
                if (banks[std::size_t(ch)].test(std::size_t(bank)))
                    out.push_back({bank, program});
            out.push_back({0, program});
            out.push_back({0, 0});
        }
    }
    // unique drops only neighbours that are equal, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace vendrel
