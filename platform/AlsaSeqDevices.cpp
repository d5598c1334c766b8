#include "platform/AlsaSeqDevices.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/AlsaErrors.h"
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

// Our client with its queue: opened by the first connection, shared by all, kept
// until exit.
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

    // Sends ev from port to its subscribers: direct, or at queue time atNs. Events
    // carry their port as their tag, so that RemoveQueued finds one port's alone.
    // False when the port or the sequencer is gone (a full pool only drops ev).
    bool Send(snd_seq_event_t& ev, int port, int64_t atNs) noexcept
    {
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        if (atNs == SeqSchedule::Direct || FQueue < 0) {
            snd_seq_ev_set_direct(&ev);
        } else {
            snd_seq_real_time_t at{};
            at.tv_sec = static_cast<unsigned>(atNs / 1000000000);
            at.tv_nsec = static_cast<unsigned>(atNs % 1000000000);
            snd_seq_ev_set_tag(&ev, static_cast<unsigned char>(port));
            snd_seq_ev_schedule_real(&ev, FQueue, 0, &at);
        }
        const int err = snd_seq_event_output_direct(FSeq.get(), &ev);
        return err >= 0 || err == -EAGAIN || err == -ENOMEM;
    }

    // Removes the events port has queued for later.
    void RemoveQueued(int port) noexcept
    {
        if (FQueue < 0)
            return;
        snd_seq_remove_events_t* remove = nullptr;
        snd_seq_remove_events_alloca(&remove);
        snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_TAG_MATCH);
        snd_seq_remove_events_set_queue(remove, FQueue);
        snd_seq_remove_events_set_tag(remove, static_cast<unsigned char>(port));
        snd_seq_remove_events(FSeq.get(), remove);
    }

private:
    SeqHandle FSeq;
    int FQueue = -1;
    std::atomic<int64_t> FQueueStartNs{0};   // the queue's time 0 on the monotonic clock
};

// One connection: a port of our client subscribed to the destination.
class AlsaSeqOutput final : public IMidiOutput {
public:
    AlsaSeqOutput(std::shared_ptr<SeqClient> client, int port, snd_seq_addr_t dest)
        : FClient(std::move(client)), FPort(port), FDest(dest)
    {
    }

    ~AlsaSeqOutput() override
    {
        snd_seq_disconnect_to(FClient->Handle(), FPort, FDest.client, FDest.port);
        snd_seq_delete_simple_port(FClient->Handle(), FPort);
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
        FClient->RemoveQueued(FPort);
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
        if (!FClient->Send(ev, FPort, atNs))
            FGone.store(true, std::memory_order_relaxed);
    }

    std::shared_ptr<SeqClient> FClient;
    int FPort;
    snd_seq_addr_t FDest;
    SeqSchedule FSchedule;
    std::atomic<bool> FGone{false};
};

class AlsaSeqDevice final : public IMidiOutDevice {
public:
    AlsaSeqDevice(int client, int port, std::string name) : FClient(client), FPort(port), FName(std::move(name)) {}

    std::string ProductName() const override { return FName; }

    std::unique_ptr<IMidiOutput> Open() override
    {
        std::shared_ptr<SeqClient> client = SeqClient::Shared();
        snd_seq_t* seq = client->Handle();

        // The port must still be the one that was listed: same address, same name.
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca(&info);
        if (snd_seq_get_any_port_info(seq, FClient, FPort, info) < 0 || FName != snd_seq_port_info_get_name(info))
            throw MidiDeviceError("the ALSA port " + Address() + " (" + FName + ") has gone away");

        const int port = snd_seq_create_simple_port(seq, ClientName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0)
            throw MidiDeviceError(std::string("cannot create an ALSA sequencer port (") + snd_strerror(port) + ")");
        const int err = snd_seq_connect_to(seq, port, FClient, FPort);
        if (err < 0) {
            snd_seq_delete_simple_port(seq, port);
            throw MidiDeviceError("cannot connect to the ALSA port " + Address() + " (" + snd_strerror(err) + ")");
        }
        snd_seq_addr_t dest{};
        dest.client = static_cast<unsigned char>(FClient);
        dest.port = static_cast<unsigned char>(FPort);
        return std::make_unique<AlsaSeqOutput>(std::move(client), port, dest);
    }

private:
    std::string Address() const { return std::to_string(FClient) + ":" + std::to_string(FPort); }

    int FClient;
    int FPort;
    std::string FName;
};

} // namespace

std::vector<std::shared_ptr<IMidiOutDevice>> AlsaSeqOutputDevices()
{
    std::vector<std::shared_ptr<IMidiOutDevice>> devices;
    std::string reason;
    SeqHandle seq = OpenSequencer(reason);
    if (!seq)
        return devices;
    const int self = snd_seq_client_id(seq.get());

    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq.get(), clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        if (client == SND_SEQ_CLIENT_SYSTEM || client == self)
            continue;
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq.get(), portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            if ((caps & writable) != writable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            devices.push_back(std::make_shared<AlsaSeqDevice>(client, snd_seq_port_info_get_port(portInfo),
                                                              snd_seq_port_info_get_name(portInfo)));
        }
    }
    return devices;
}

} // namespace vendrel
