#include "platform/SynthPresets.h"

#include <fluidsynth.h>

#include <algorithm>

#include "platform/Synthesizer.h"

namespace vendrel {

namespace {

// What a reset selects: every melodic channel's program 0, the drum channel's kit 0.
constexpr SynthPreset ResetPresets[] = {{0, 0}, {128, 0}};

} // namespace

void KeepSynthPresets(Synthesizer& synth, const std::vector<SynthPreset>& wanted)
{
    fluid_synth_t* fluid = synth.Fluid();
    fluid_sfont_t* font = fluid_synth_get_sfont(fluid, 0);
    if (font == nullptr)
        return;
    const int fontId = fluid_sfont_get_id(font);
    const auto isWanted = [&](const SynthPreset& p) {
        return std::find(wanted.begin(), wanted.end(), p) != wanted.end() ||
               std::find(std::begin(ResetPresets), std::end(ResetPresets), p) != std::end(ResetPresets);
    };
    // Counted before any unpinning: a voice that sounds now keeps its samples in use.
    const bool silent = fluid_synth_get_active_voice_count(fluid) == 0;
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
        const SynthPreset p{fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)};
        if (isWanted(p))
            fluid_synth_pin_preset(fluid, fontId, p.Bank, p.Program);   // already pinned: nothing
        else if (silent)
            fluid_synth_unpin_preset(fluid, fontId, p.Bank, p.Program);   // not pinned: nothing
    }
}

} // namespace vendrel
