#include "platform/AlsaSeqDevices.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/AlsaErrors.h"
#include "platform/PlayerVolume.h"
#include "platform/AudioClock.h"
#include "platform/SeqSchedule.h"

namespace vendrel {

namespace {

// Our client's and ports' name, as other programs (aconnect, a patchbay) show it.
constexpr const char* ClientName = "Vendrel";

struct SeqCloser {
    void operator()(snd_seq_t* seq) const { snd_seq_close(seq); }
};
using SeqHandle = std::unique_ptr<snd_seq_t, SeqCloser>;

// Opens a sequencer handle for output, never blocking; nullptr and the reason
// when there is no sequencer.
SeqHandle OpenSequencer(std::string& reason)
{
    SilenceAlsaErrors();
    snd_seq_t* seq = nullptr;
    const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
    if (err < 0) {
        reason = std::string("no ALSA sequencer (") + snd_strerror(err) + ")";
        return nullptr;
    }
    snd_seq_set_client_name(seq, ClientName);
    return SeqHandle(seq);
}

// Room in the kernel for our events on their way, those queued for later included.
constexpr size_t OutputPoolEvents = 2000;

// Our client with its output port and its queue: opened when the device list is
// first built (so a patchbay can connect the port before the first Start), shared by
// every connection, kept until exit. Connections send through the one port; each
// subscribes the port to its destination while it is open, unless that subscription
// was there already (made with aconnect or a patchbay), which is then left alone.
class SeqClient {
public:
    static std::shared_ptr<SeqClient> Shared()
    {
        static std::mutex lock;
        static std::shared_ptr<SeqClient> client;
        std::lock_guard<std::mutex> guard(lock);
        if (!client) {
            std::string reason;
            SeqHandle seq = OpenSequencer(reason);
            if (!seq)
                throw MidiDeviceError(reason);
            client = std::make_shared<SeqClient>(std::move(seq));
        }
        return client;
    }

    explicit SeqClient(SeqHandle seq) : FSeq(std::move(seq))
    {
        snd_seq_t* handle = FSeq.get();
        FPort = snd_seq_create_simple_port(handle, ClientName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (FPort < 0)
            throw MidiDeviceError(std::string("cannot create an ALSA sequencer port (") + snd_strerror(FPort) + ")");
        snd_seq_set_client_pool_output(handle, OutputPoolEvents);
        // A queue to schedule on; without one, events go out direct.
        const int queue = snd_seq_alloc_named_queue(handle, ClientName);
        if (queue >= 0 && snd_seq_start_queue(handle, queue, nullptr) >= 0 && snd_seq_drain_output(handle) >= 0) {
            FQueue = queue;
            if (!Sync())
                FQueue = -1;
        }
        if (FQueue < 0 && queue >= 0)
            snd_seq_free_queue(handle, queue);
    }

    // Subscribes our port to dest for one more connection (MidiDeviceError when it
    // cannot); Disconnect ends what Connect began. Window thread.
    void Connect(const snd_seq_addr_t& dest)
    {
        std::lock_guard<std::mutex> guard(FSubsLock);
        Subscription& sub = FSubs[{dest.client, dest.port}];
        if (sub.Connections == 0) {
            sub.Ours = !Subscribed(dest);
            int err = sub.Ours ? snd_seq_connect_to(FSeq.get(), FPort, dest.client, dest.port) : 0;
            if (err == -EBUSY) {   // made by someone else just now
                sub.Ours = false;
                err = 0;
            }
            if (err < 0) {
                FSubs.erase({dest.client, dest.port});
                throw MidiDeviceError("cannot connect to the ALSA port " + std::to_string(dest.client) + ":" +
                                      std::to_string(dest.port) + " (" + snd_strerror(err) + ")");
            }
        }
        ++sub.Connections;
    }

    void Disconnect(const snd_seq_addr_t& dest) noexcept
    {
        std::lock_guard<std::mutex> guard(FSubsLock);
        const auto it = FSubs.find({dest.client, dest.port});
        if (it == FSubs.end() || --it->second.Connections > 0)
            return;
        if (it->second.Ours)
            snd_seq_disconnect_to(FSeq.get(), FPort, dest.client, dest.port);
        FSubs.erase(it);
    }

    // A tag of its own for a connection's queued events (0 when all are taken: then
    // a reset also removes what other such connections queued). Window thread.
    unsigned char TakeTag() noexcept
    {
        std::lock_guard<std::mutex> guard(FSubsLock);
        for (std::size_t tag = 1; tag < FTags.size(); ++tag)
            if (!FTags[tag]) {
                FTags[tag] = true;
                return static_cast<unsigned char>(tag);
            }
        return 0;
    }

    void GiveBackTag(unsigned char tag) noexcept
    {
        std::lock_guard<std::mutex> guard(FSubsLock);
        FTags[tag] = false;
    }

    int Port() const { return FPort; }
    snd_seq_t* Handle() const { return FSeq.get(); }
    bool HasQueue() const { return FQueue >= 0; }

    // Queue time (ns since the queue started) of a monotonic moment, and of now.
    int64_t QueueNs(int64_t monotonicNs) const { return monotonicNs - FQueueStartNs.load(std::memory_order_relaxed); }
    int64_t QueueNowNs() const { return QueueNs(AudioClock::NowNs()); }

    // Takes the queue's clock against the monotonic one again (the kernel's timer
    // may drift from it over a long run; the shift is far below a millisecond).
    bool Sync() noexcept
    {
        snd_seq_queue_status_t* status = nullptr;
        snd_seq_queue_status_alloca(&status);
        const int64_t before = AudioClock::NowNs();
        if (snd_seq_get_queue_status(FSeq.get(), FQueue, status) < 0)
            return false;
        const int64_t after = AudioClock::NowNs();
        const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(status);
        FQueueStartNs.store(before + (after - before) / 2 - (int64_t(t->tv_sec) * 1000000000 + t->tv_nsec),
                            std::memory_order_relaxed);
        return true;
    }

    // Sends ev from our port to its subscribers: direct, or at queue time atNs.
    // Queued events carry their connection's tag, so that RemoveQueued finds one
    // connection's alone. False when the sequencer is gone (a full pool only drops ev).
    bool Send(snd_seq_event_t& ev, unsigned char tag, int64_t atNs) noexcept
    {
        snd_seq_ev_set_source(&ev, FPort);
        snd_seq_ev_set_subs(&ev);
        if (atNs == SeqSchedule::Direct || FQueue < 0) {
            snd_seq_ev_set_direct(&ev);
        } else {
            snd_seq_real_time_t at{};
            at.tv_sec = static_cast<unsigned>(atNs / 1000000000);
            at.tv_nsec = static_cast<unsigned>(atNs % 1000000000);
            snd_seq_ev_set_tag(&ev, tag);
            snd_seq_ev_schedule_real(&ev, FQueue, 0, &at);
        }
        const int err = snd_seq_event_output_direct(FSeq.get(), &ev);
        return err >= 0 || err == -EAGAIN || err == -ENOMEM;
    }

    // Removes the events of tag queued for later.
    void RemoveQueued(unsigned char tag) noexcept
    {
        if (FQueue < 0)
            return;
        snd_seq_remove_events_t* remove = nullptr;
        snd_seq_remove_events_alloca(&remove);
        snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_TAG_MATCH);
        snd_seq_remove_events_set_queue(remove, FQueue);
        snd_seq_remove_events_set_tag(remove, tag);
        snd_seq_remove_events(FSeq.get(), remove);
    }

private:
    struct Subscription {
        int Connections = 0;
        bool Ours = false;   // we made it, so the last connection ends it
    };

    bool Subscribed(const snd_seq_addr_t& dest) const noexcept
    {
        snd_seq_port_subscribe_t* sub = nullptr;
        snd_seq_port_subscribe_alloca(&sub);
        snd_seq_addr_t sender{};
        sender.client = static_cast<unsigned char>(snd_seq_client_id(FSeq.get()));
        sender.port = static_cast<unsigned char>(FPort);
        snd_seq_port_subscribe_set_sender(sub, &sender);
        snd_seq_port_subscribe_set_dest(sub, &dest);
        return snd_seq_get_port_subscription(FSeq.get(), sub) == 0;
    }

    SeqHandle FSeq;
    int FPort = -1;
    std::mutex FSubsLock;   // FSubs, FTags
    std::map<std::pair<int, int>, Subscription> FSubs;
    std::bitset<256> FTags;
    int FQueue = -1;
    std::atomic<int64_t> FQueueStartNs{0};   // the queue's time 0 on the monotonic clock
};

// One connection: our port subscribed to the destination while it is open.
class AlsaSeqOutput final : public IMidiOutput {
public:
    AlsaSeqOutput(std::shared_ptr<SeqClient> client, snd_seq_addr_t dest)
        : FClient(std::move(client)), FDest(dest), FTag(FClient->TakeTag())
    {
        try {
            FClient->Connect(FDest);
        } catch (...) {
            FClient->GiveBackTag(FTag);
            throw;
        }
    }

    ~AlsaSeqOutput() override
    {
        FClient->Disconnect(FDest);
        FClient->GiveBackTag(FTag);
    }

    void ShortMessage(uint32_t message) noexcept override
    {
        Send(message, FSchedule.Untimed(FClient->QueueNowNs()));
    }

    void TimedMessage(uint32_t message, int64_t momentNs) noexcept override
    {
        if (!FClient->HasQueue()) {
            Send(message, SeqSchedule::Direct);
            return;
        }
        Send(message, FSchedule.Timed(FClient->QueueNs(momentNs), FClient->QueueNowNs()));
    }

    void Reset() noexcept override
    {
        // What is queued for later would sound after the silence: it goes first.
        FClient->RemoveQueued(FTag);
        FSchedule.Forget();
        FClient->Sync();
        for (uint8_t ch = 0; ch < 16; ++ch) {
            ShortMessage(PackMessage(0xB0 | ch, ControllerSustain, 0));
            ShortMessage(PackMessage(0xB0 | ch, ControllerAllNotesOff, 0));
        }
    }

private:
    void Send(uint32_t message, int64_t atNs) noexcept
    {
        if (FGone.load(std::memory_order_relaxed) || !IsValidChannelMessage(message))
            return;
        // The player's own volume scales the channels' volume messages. A change of
        // it sends each channel's volume again, scaled, before the next message.
        const uint32_t serial = PlayerVolumeSerial();
        if (serial != FVolumeSerial) {
            FVolumeSerial = serial;
            const int volume = PlayerVolume();
            for (uint8_t ch = 0; ch < 16; ++ch)
                if (FChannelVolume[ch] >= 0)
                    SendEvent(PackMessage(0xB0 | ch, ControllerVolume, ScaleVolumeController(uint8_t(FChannelVolume[ch]), volume)),
                              atNs);
        }
        if ((MessageStatus(message) & 0xF0) == 0xB0 && MessageData1(message) == ControllerVolume) {
            const uint8_t ch = MessageStatus(message) & 0x0F;
            FChannelVolume[ch] = MessageData2(message);
            message = PackMessage(MessageStatus(message), ControllerVolume,
                                  ScaleVolumeController(MessageData2(message), PlayerVolume()));
        }
        SendEvent(message, atNs);
    }

    void SendEvent(uint32_t message, int64_t atNs) noexcept
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        const uint8_t status = MessageStatus(message);
        const int ch = status & 0x0F;
        const int d1 = MessageData1(message);
        const int d2 = MessageData2(message);
        switch (status & 0xF0) {
        case 0x80: snd_seq_ev_set_noteoff(&ev, ch, d1, d2); break;
        case 0x90: snd_seq_ev_set_noteon(&ev, ch, d1, d2); break;
        case 0xA0: snd_seq_ev_set_keypress(&ev, ch, d1, d2); break;
        case 0xB0: snd_seq_ev_set_controller(&ev, ch, d1, d2); break;
        case 0xC0: snd_seq_ev_set_pgmchange(&ev, ch, d1); break;
        case 0xD0: snd_seq_ev_set_chanpress(&ev, ch, d1); break;
        case 0xE0: snd_seq_ev_set_pitchbend(&ev, ch, (d1 | d2 << 7) - 8192); break;
        default: return;
        }
        // A full pool drops this one message; anything else means the port or the
        // sequencer is gone, and the rest is dropped without asking again.
        if (!FClient->Send(ev, FTag, atNs))
            FGone.store(true, std::memory_order_relaxed);
    }

    std::shared_ptr<SeqClient> FClient;
    snd_seq_addr_t FDest;
    unsigned char FTag;
    SeqSchedule FSchedule;
    std::atomic<bool> FGone{false};
    // The senders' own (one at a time): each channel's last volume message as the
    // song sent it (-1: none yet), and the player volume's change count it was sent at.
    int16_t FChannelVolume[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t FVolumeSerial = PlayerVolumeSerial();
};

// Calls found(client, port, clientName, portName) for every writable port of the
// other clients, in the sequencer's order, until it returns true.
template <typename Found>
void ForEachWritablePort(snd_seq_t* seq, Found&& found)
{
    const int self = snd_seq_client_id(seq);
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        if (client == SND_SEQ_CLIENT_SYSTEM || client == self)
            continue;
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq, portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            if ((caps & writable) != writable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            if (found(client, snd_seq_port_info_get_port(portInfo), snd_seq_client_info_get_name(clientInfo),
                      snd_seq_port_info_get_name(portInfo)))
                return;
        }
    }
}

class AlsaSeqDevice final : public IMidiOutDevice {
public:
    AlsaSeqDevice(int client, int port, std::string clientName, std::string name)
        : FClient(client), FPort(port), FClientName(std::move(clientName)), FName(std::move(name))
    {
    }

    std::string ProductName() const override { return FName; }
    std::string SystemClientName() const override { return FClientName; }

    std::unique_ptr<IMidiOutput> Open() override
    {
        std::shared_ptr<SeqClient> client = SeqClient::Shared();
        snd_seq_t* seq = client->Handle();

        // The port listed, or the port of the same names at its new address (the
        // device was plugged in again, the synthesizer program restarted).
        if (!IsAt(seq, FClient, FPort)) {
            bool found = false;
            ForEachWritablePort(seq, [&](int c, int p, const char* clientName, const char* portName) {
                found = FClientName == clientName && FName == portName;
                if (found) {
                    FClient = c;
                    FPort = p;
                }
                return found;
            });
            if (!found)
                throw MidiDeviceError("the ALSA port " + Address() + " (" + FName + ") has gone away");
        }
        snd_seq_addr_t dest{};
        dest.client = static_cast<unsigned char>(FClient);
        dest.port = static_cast<unsigned char>(FPort);
        return std::make_unique<AlsaSeqOutput>(std::move(client), dest);
    }

private:
    std::string Address() const { return std::to_string(FClient) + ":" + std::to_string(FPort); }

    bool IsAt(snd_seq_t* seq, int client, int port) const
    {
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_alloca(&portInfo);
        return snd_seq_get_any_client_info(seq, client, clientInfo) >= 0 &&
               snd_seq_get_any_port_info(seq, client, port, portInfo) >= 0 &&
               FClientName == snd_seq_client_info_get_name(clientInfo) &&
               FName == snd_seq_port_info_get_name(portInfo);
    }

    int FClient;   // the address, window thread
    int FPort;
    const std::string FClientName;
    const std::string FName;
};

} // namespace

std::vector<std::shared_ptr<IMidiOutDevice>> AlsaSeqOutputDevices()
{
    std::vector<std::shared_ptr<IMidiOutDevice>> devices;
    std::shared_ptr<SeqClient> client;
    try {
        client = SeqClient::Shared();
    } catch (const MidiDeviceError&) {
        return devices;   // no sequencer
    }
    ForEachWritablePort(client->Handle(), [&](int c, int p, const char* clientName, const char* portName) {
        devices.push_back(std::make_shared<AlsaSeqDevice>(c, p, clientName, portName));
        return false;
    });
    return devices;
}

} // namespace vendrel
