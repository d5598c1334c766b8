// The ALSA sequencer's ports and the system's device list, without opening anything.

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/AlsaSeqDevices.h"
#include "platform/AudioClock.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"

namespace vendrel {
namespace {

// Tests the sequencer output from the far end: a device from AlsaSeqOutputDevices is opened,
// messages go out through the IMidiOutput it returns, and a Receiver, a second sequencer client in
// this process, takes them in. A Receiver has to exist before the ports are listed, because the
// tests pick their device from that list by the Receiver's name. Collect stamps what arrives with
// AudioClock's time, so arrivals can be compared with the moments given to TimedMessage. Tests
// that need a sequencer skip themselves when /dev/snd/seq does not exist, and the one about a
// missing sequencer skips when it does.
bool HaveSequencer()
{
    struct stat st{};
    return stat("/dev/snd/seq", &st) == 0;
}

TEST(AlsaSeqTest, WithoutASequencerThereAreNoPortsAndNothingOnStderr)
{
    if (HaveSequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    // alsa-lib's default error handler prints to stderr when an open fails, so the capture has to
    // surround the listing.
    testing::internal::CaptureStderr();
    const auto ports = AlsaSeqOutputDevices();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(printed, "");
}

TEST(AlsaSeqTest, EveryPortHasAName)
{
    for (const auto& port : AlsaSeqOutputDevices())
        EXPECT_FALSE(port->ProductName().empty());
}

TEST(AlsaSeqTest, TheSystemListStartsWithTheSynthesizer)
{
    const MidiDeviceList devices = SystemMidiDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0]->ProductName(), SynthDevice::Name);
    // The synthesizer is the one entry beyond the sequencer's ports, so a machine without ports
    // still lists one device.
    EXPECT_EQ(devices.size(), 1 + AlsaSeqOutputDevices().size());
}

// A sequencer client of the test's own with one writable port, and what reaches it
// (each event with the monotonic time it arrived).
class Receiver {
public:
    struct Arrival {
        snd_seq_event_type_t Type;
        // Read from AudioClock when Collect takes the event out, not from the event's own time
        // stamp.
        int64_t AtNs;
    };

    // A client and port both called name.
    explicit Receiver(const char* name = "Receiver")
    {
        // Non-blocking, so that reading an empty queue returns an error instead of waiting;
        // Collect relies on that. After a failed open FSeq stays null, and a test must check Ok
        // before it goes on.
        if (snd_seq_open(&FSeq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
            return;
        snd_seq_set_client_name(FSeq, name);
        // WRITE lets others send to the port, SUBS_WRITE lets it be the target of a subscription.
        // As the client's first port it gets number 0, the number ListenTo uses.
        snd_seq_create_simple_port(FSeq, name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~Receiver()
    {
        // Closing the client removes its port too, which is how the last test unplugs a device.
        if (FSeq)
            snd_seq_close(FSeq);
    }
    bool Ok() const { return FSeq != nullptr; }

    // Subscribes this port to sender's, as aconnect does.
    bool ListenTo(const snd_seq_addr_t& sender) { return snd_seq_connect_from(FSeq, 0, sender.client, sender.port) >= 0; }

    // The address of this process's port "Vendrel" of client "Vendrel"; client 255
    // when there is none.
    snd_seq_addr_t VendrelPort() const
    {
        snd_seq_addr_t found{};
        found.client = 255;
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_alloca(&portInfo);
        // The query returns the next client above the number given, so -1 starts before client 0.
        // The port query below is reset the same way for each matching client.
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(FSeq, clientInfo) >= 0) {
            // Ours: other test programs may have a client of that name meanwhile.
            if (std::string(snd_seq_client_info_get_name(clientInfo)) != "Vendrel" ||
                snd_seq_client_info_get_pid(clientInfo) != getpid())
                continue;
            snd_seq_port_info_set_client(portInfo, snd_seq_client_info_get_client(clientInfo));
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(FSeq, portInfo) >= 0)
                if (std::string(snd_seq_port_info_get_name(portInfo)) == "Vendrel") {
                    // The search goes on after a hit, so with several matches the last one is
                    // returned.
                    found = *snd_seq_port_info_get_addr(portInfo);
                }
        }
        return found;
    }

    // Everything that arrives within ms.
    std::vector<Arrival> Collect(int ms)
    {
        std::vector<Arrival> arrivals;
        const int64_t end = AudioClock::NowNs() + int64_t(ms) * 1000000;
        for (int64_t now = AudioClock::NowNs(); now < end; now = AudioClock::NowNs()) {
            pollfd fd{};
            snd_seq_poll_descriptors(FSeq, &fd, 1, POLLIN);
            // Whole milliseconds left, plus one: with 0.4 ms to go the wait is 1 ms rather than 0,
            // which would spin. Collect may therefore return slightly after its end.
            poll(&fd, 1, int((end - now) / 1000000) + 1);
            snd_seq_event_t* ev = nullptr;
            // Drains everything, because alsa-lib reads several events at once into its own
            // buffer, and poll does not report those.
            while (snd_seq_event_input(FSeq, &ev) >= 0 && ev != nullptr)
                arrivals.push_back({ev->type, AudioClock::NowNs()});
        }
        return arrivals;
    }

private:
    snd_seq_t* FSeq = nullptr;
};

TEST(AlsaSeqTest, ATimedMessagePlaysAtItsMomentPlusTheLatencyAndAResetRemovesWhatIsQueued)
{
    if (!HaveSequencer())
        GTEST_SKIP() << "no ALSA sequencer here";
    Receiver receiver;
    ASSERT_TRUE(receiver.Ok());
    std::shared_ptr<IMidiOutDevice> device;
    for (const auto& port : AlsaSeqOutputDevices())
        if (port->ProductName() == "Receiver")
            device = port;
    ASSERT_TRUE(device);
    std::unique_ptr<IMidiOutput> out = device->Open();

    const int64_t moment = AudioClock::NowNs();
    out->TimedMessage(PackMessage(0x90, 60, 100), moment);
    std::vector<Receiver::Arrival> arrivals = receiver.Collect(100);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].Type, SND_SEQ_EVENT_NOTEON);
    // There is no upper bound, since a loaded machine may deliver late; the millisecond is
    // tolerance for an early arrival.
    EXPECT_GE(arrivals[0].AtNs - moment, ScheduleLatencyNs - 1000000) << "not before its moment + the latency";

    // Queued for later, then a reset: the note never comes, the silence does.
    out->TimedMessage(PackMessage(0x90, 62, 100), AudioClock::NowNs() + 200000000);
    out->Reset();
    arrivals = receiver.Collect(400);
    // Collecting for 400 ms outlasts the 200 ms the note was queued for, so the count and the type
    // check together show that it was removed.
    EXPECT_EQ(arrivals.size(), 32u);
    for (const Receiver::Arrival& a : arrivals)
        EXPECT_EQ(a.Type, SND_SEQ_EVENT_CONTROLLER);
}

// Matches both names because a Receiver gives its client and its port the same one. Null when
// nothing matches, so callers assert the result.
std::shared_ptr<IMidiOutDevice> PortNamed(const std::string& name)
{
    for (const auto& port : AlsaSeqOutputDevices())
        if (port->ProductName() == name && port->SystemClientName() == name)
            return port;
    return nullptr;
}

// Other events, such as the controllers a reset sends, are left out, so the counts hold whatever
// accompanies a note.
int NoteOns(const std::vector<Receiver::Arrival>& arrivals)
{
    int count = 0;
    for (const Receiver::Arrival& a : arrivals)
        count += a.Type == SND_SEQ_EVENT_NOTEON;
    return count;
}

TEST(AlsaSeqTest, OurPortLivesOnAndAConnectionMadeToItSurvivesStopAndStart)
{
    if (!HaveSequencer())
        GTEST_SKIP() << "no ALSA sequencer here";
    Receiver chosen("Chosen");
    Receiver patched("Patched");
    ASSERT_TRUE(chosen.Ok() && patched.Ok());
    const std::shared_ptr<IMidiOutDevice> device = PortNamed("Chosen");
    ASSERT_TRUE(device);
    const snd_seq_addr_t ours = patched.VendrelPort();
    ASSERT_NE(ours.client, 255) << "the port is there before the first open";
    ASSERT_TRUE(patched.ListenTo(ours));   // a patchbay's connection

    // ListenTo ran once, before the loop, so the note that reaches Patched in the second round
    // proves the subscription outlived the close.
    for (int start = 0; start < 2; ++start) {   // Start, Stop, Start again
        std::unique_ptr<IMidiOutput> out = device->Open();
        out->ShortMessage(PackMessage(0x90, 60, 100));
        EXPECT_EQ(NoteOns(chosen.Collect(50)), 1) << "start " << start;
        EXPECT_EQ(NoteOns(patched.Collect(50)), 1) << "start " << start;
        out.reset();
        const snd_seq_addr_t after = patched.VendrelPort();
        // A subscription is tied to client and port number; a port made anew at another address
        // would have lost it.
        EXPECT_EQ(after.client, ours.client);
        EXPECT_EQ(after.port, ours.port);
    }
    // Closed, nothing of ours reaches the chosen device any more.
    EXPECT_EQ(NoteOns(chosen.Collect(20)), 0);
}

TEST(AlsaSeqTest, APortPluggedInAgainIsFoundByItsNames)
{
    if (!HaveSequencer())
        GTEST_SKIP() << "no ALSA sequencer here";
    // Outlives the first Receiver, so the same device object is opened both while its port is gone
    // and after it is back.
    std::shared_ptr<IMidiOutDevice> device;
    {
        Receiver first("Replugged");
        ASSERT_TRUE(first.Ok());
        device = PortNamed("Replugged");
        ASSERT_TRUE(device);
    }   // unplugged
    EXPECT_THROW(device->Open(), MidiDeviceError);
    Receiver elsewhere("Other");        // takes the freed client number
    Receiver again("Replugged");        // back under another number
    ASSERT_TRUE(again.Ok());
    std::unique_ptr<IMidiOutput> out = device->Open();
    out->ShortMessage(PackMessage(0x90, 60, 100));
    EXPECT_EQ(NoteOns(again.Collect(50)), 1);
    // Had the device kept the old client number, the note would have gone to Other, which now
    // holds it.
    EXPECT_EQ(NoteOns(elsewhere.Collect(10)), 0);
}

} // namespace
} // namespace vendrel
