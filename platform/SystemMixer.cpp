#include "platform/SystemMixer.h"

#include "platform/AlsaErrors.h"
#include "platform/VolumeScale.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace vendrel {

namespace {

// The controls that carry the speakers' volume, in the order we prefer them.
constexpr const char* VolumeControlNames[] = {"Master", "PCM", "Speaker"};

struct MixerClose {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};

struct SelemIdFree {
    void operator()(snd_mixer_selem_id_t* id) const { snd_mixer_selem_id_free(id); }
};

// A control usable as the volume: it has a playback volume with at least two steps.
bool UsableVolume(snd_mixer_elem_t* elem)
{
    long rawMin = 0, rawMax = 0;
    return elem != nullptr && snd_mixer_selem_has_playback_volume(elem) &&
           snd_mixer_selem_get_playback_volume_range(elem, &rawMin, &rawMax) == 0 && rawMax > rawMin;
}

} // namespace

struct SystemMixer::State {
    std::unique_ptr<snd_mixer_t, MixerClose> Mixer;
    snd_mixer_elem_t* Elem = nullptr;   // owned by Mixer; null once the control is gone
    std::string Name;
    int Channels = 0;
    VolumeScale Scale;
    bool Changed = false;   // set by ElementEvent during snd_mixer_handle_events

    void ReadRange()
    {
        long rawMin = 0, rawMax = 0;
        snd_mixer_selem_get_playback_volume_range(Elem, &rawMin, &rawMax);
        Scale = VolumeScale(rawMin, rawMax);   // also forgets what was written before
        // Channels that move together are one value: treat them as mono.
        bool stereo = !snd_mixer_selem_is_playback_mono(Elem) &&
                      !snd_mixer_selem_has_playback_volume_joined(Elem) &&
                      snd_mixer_selem_has_playback_channel(Elem, SND_MIXER_SCHN_FRONT_LEFT) &&
                      snd_mixer_selem_has_playback_channel(Elem, SND_MIXER_SCHN_FRONT_RIGHT);
        Channels = stereo ? 2 : 1;
    }

    // Our channel 0/1 as ALSA's, and as the scale's memory slot; false for others.
    bool Map(int channel, snd_mixer_selem_channel_id_t& id, int& slot) const
    {
        if (Elem == nullptr || channel < 0 || channel > 1)
            return false;
        slot = Channels == 2 ? channel : 0;
        id = slot == 1 ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
        return true;
    }

    static int ElementEvent(snd_mixer_elem_t* elem, unsigned int mask)
    {
        auto* state = static_cast<State*>(snd_mixer_elem_get_callback_private(elem));
        if (state == nullptr)
            return 0;
        if (mask == SND_CTL_EVENT_MASK_REMOVE) {
            state->Elem = nullptr;
            state->Channels = 0;
            state->Changed = true;
            return 0;
        }
        if (mask & SND_CTL_EVENT_MASK_INFO)
            state->ReadRange();
        if (mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO))
            state->Changed = true;
        return 0;
    }

    // Takes the first usable control of VolumeControlNames and follows its events.
    bool FindControl()
    {
        snd_mixer_selem_id_t* idRaw = nullptr;
        if (snd_mixer_selem_id_malloc(&idRaw) < 0)
            return false;
        std::unique_ptr<snd_mixer_selem_id_t, SelemIdFree> id(idRaw);
        for (const char* name : VolumeControlNames) {
            snd_mixer_selem_id_set_name(id.get(), name);
            snd_mixer_selem_id_set_index(id.get(), 0);
            snd_mixer_elem_t* elem = snd_mixer_find_selem(Mixer.get(), id.get());
            if (UsableVolume(elem)) {
                Elem = elem;
                Name = name;
                ReadRange();
                snd_mixer_elem_set_callback_private(Elem, this);
                snd_mixer_elem_set_callback(Elem, &State::ElementEvent);
                return true;
            }
        }
        return false;
    }

    void Close()
    {
        Elem = nullptr;
        Channels = 0;
        Mixer.reset();
    }
};

SystemMixer::SystemMixer(const std::string& device) : FState(std::make_unique<State>())
{
    SilenceAlsaErrors();
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return;
    FState->Mixer.reset(raw);
    if (snd_mixer_attach(raw, device.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
        snd_mixer_load(raw) < 0 || !FState->FindControl())
        FState->Close();
}

SystemMixer::~SystemMixer() = default;

std::string SystemMixer::ControlName() const
{
    return Available() ? FState->Name : std::string();
}

bool SystemMixer::Available() const
{
    return FState->Elem != nullptr;
}

int SystemMixer::Min() const
{
    return 0;
}

int SystemMixer::Max() const
{
    return Available() ? VolumeScale::Max : 0;
}

int SystemMixer::Channels() const
{
    return FState->Channels;
}

int SystemMixer::Value(int channel) const
{
    snd_mixer_selem_channel_id_t id{};
    int slot = 0;
    long raw = 0;
    if (!FState->Map(channel, id, slot) || snd_mixer_selem_get_playback_volume(FState->Elem, id, &raw) < 0)
        return 0;
    return FState->Scale.Present(slot, raw);
}

void SystemMixer::SetValue(int channel, int value)
{
    snd_mixer_selem_channel_id_t id{};
    int slot = 0;
    if (!FState->Map(channel, id, slot))
        return;
    value = std::clamp(value, 0, VolumeScale::Max);
    if (value == Value(channel))
        return;
    long raw = FState->Scale.ToRaw(value);
    if (snd_mixer_selem_set_playback_volume(FState->Elem, id, raw) == 0)
        FState->Scale.Remember(slot, value, raw);
}

std::vector<pollfd> SystemMixer::PollDescriptors() const
{
    std::vector<pollfd> fds;
    if (!FState->Mixer || !Available())
        return fds;
    int count = snd_mixer_poll_descriptors_count(FState->Mixer.get());
    if (count <= 0)
        return fds;
    fds.resize(size_t(count));
    int filled = snd_mixer_poll_descriptors(FState->Mixer.get(), fds.data(), unsigned(count));
    fds.resize(size_t(std::max(filled, 0)));
    return fds;
}

void SystemMixer::HandleEvents()
{
    if (!FState->Mixer)
        return;
    FState->Changed = false;
    if (snd_mixer_handle_events(FState->Mixer.get()) < 0) {
        // The card is gone (or its control device broke): stop watching it, or its
        // descriptors would report errors for ever.
        FState->Close();
        FState->Changed = true;
    } else if (FState->Elem == nullptr && !FState->FindControl()) {
        // The control was removed. ALSA also removes and re-adds a control whose
        // range changed, so look again before giving up.
        FState->Close();
    }
    bool changed = FState->Changed;
    FState->Changed = false;
    if (changed && OnChange)
        OnChange();
}

} // namespace vendrel
