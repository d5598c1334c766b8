// What the mute window learns of each channel: the note-ons and programs the iterator
// hands to its ports, recorded into atomics that a window thread reads without the
// player's lock while the timer thread plays.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "PlayRig.h"
#include "engine/cmpMidiPlayer.h"
#include "platform/MultimediaTimer.h"

using namespace vendrel;

using enginetest::MsPPQN;
using enginetest::RoutedSong;
using testmidi::Smf;
using testmidi::Track;

namespace {

TEventData Message(uint8_t status, uint8_t data1, uint8_t data2 = 0)
{
    TEventData data{};
    data.Status = status;
    data.Data1 = data1;
    data.Data2 = data2;
    return data;
}

// Note-ons of velocity above 0 per channel, as the device received them.
std::array<uint32_t, 16> NoteOnsReceived(const std::vector<uint32_t>& messages)
{
    std::array<uint32_t, 16> counts{};
    for (uint32_t m : messages)
        if ((vendrel::MessageStatus(m) & 0xF0) == 0x90 && vendrel::MessageData2(m) > 0)
            ++counts[vendrel::MessageStatus(m) & 0x0F];
    return counts;
}

std::array<uint32_t, 16> NoteOnsRecorded(const TChannelActivity& activity)
{
    std::array<uint32_t, 16> counts{};
    for (int ch = 0; ch < 16; ++ch)
        counts[size_t(ch)] = activity.NoteOns(ch);
    return counts;
}

} // namespace

TEST(ChannelActivity, CountsNoteOnsAndKeepsTheLastProgram)
{
    struct Case {
        TEventData Sent;
        int Channel;
        uint32_t NoteOns;   // on Channel after the message
        int Program;
    } const cases[] = {
        {Message(0x90, 60, 100), 0, 1, TChannelActivity::NoProgram},
        {Message(0x90, 60, 0), 0, 1, TChannelActivity::NoProgram},    // a note-off in disguise
        {Message(0x80, 60, 64), 0, 1, TChannelActivity::NoProgram},
        {Message(0x99, 36, 1), 9, 1, TChannelActivity::NoProgram},
        {Message(0xC9, 25), 9, 1, 25},
        {Message(0xC9, 0), 9, 1, 0},
        {Message(0xB9, 0, 1), 9, 1, 0},                                // bank select: programs only
        {Message(0xFF, 0x05, 0), 15, 0, TChannelActivity::NoProgram},  // meta: nothing
        {Message(0x9F, 1, 1), 15, 1, TChannelActivity::NoProgram},
        {Message(0x9F, 1, 0x80), 15, 1, TChannelActivity::NoProgram},  // velocity 128: no message, dropped
        {Message(0x9F, 0x80, 1), 15, 1, TChannelActivity::NoProgram},  // key 128 alike
    };
    TChannelActivity activity;
    for (const Case& c : cases) {
        activity.Record(c.Sent);
        EXPECT_EQ(activity.NoteOns(c.Channel), c.NoteOns) << std::hex << int(c.Sent.Status);
        EXPECT_EQ(activity.Program(c.Channel), c.Program) << std::hex << int(c.Sent.Status);
    }
    EXPECT_EQ(activity.NoteOns(16), 0u);
    EXPECT_EQ(activity.Program(-1), TChannelActivity::NoProgram);
    activity.ForgetPrograms();
    EXPECT_EQ(activity.Program(9), TChannelActivity::NoProgram);
    EXPECT_EQ(activity.NoteOns(9), 1u) << "counts run on";
}

TEST(ChannelActivity, TheIteratorRecordsWhatItSendsAndWhatAMoveSettles)
{
    // Channel 1 starts on program 5 and changes to 6 at tick 500; channel 3 is muted;
    // channel 10 plays kit 25.
    Track a, b;
    a.Program(0, 0, 5).NoteOn(0, 0, 60, 90).NoteOff(100, 0, 60).Program(400, 0, 6).NoteOn(0, 0, 62, 90)
        .NoteOff(100, 0, 62).End();
    b.Program(0, 9, 25).NoteOn(0, 9, 36, 100).NoteOn(0, 2, 50, 100).NoteOff(300, 9, 36).NoteOff(0, 2, 50).End();
    RoutedSong routed(Smf(1, MsPPQN, {a, b}));
    TMidiIterator it;
    it.SetMidiData(&routed.Song.Data);
    it.SetTrackOutputs(&routed.Outputs);
    std::array<bool, 16> muted{};
    muted[2] = true;
    it.SetChannelMuted(muted);
    const TChannelActivity& activity = it.Activity();
    // Before the first pass the tracks' first programs are in force.
    EXPECT_EQ(activity.Program(0), 5);
    EXPECT_EQ(activity.Program(9), 25);

    routed.Sent();
    for (int i = 0; i < 200; ++i)
        it.Advance(4);
    EXPECT_EQ(NoteOnsRecorded(activity), NoteOnsReceived(routed.Recorder->Messages()));
    EXPECT_EQ(activity.NoteOns(0), 2u);
    EXPECT_EQ(activity.NoteOns(2), 0u) << "a muted channel sends no note";
    EXPECT_EQ(activity.Program(0), 6);

    // A move back to the start brings the first program back, a chase forward the later
    // one; neither sends a note.
    it.SetPosition(0);
    EXPECT_EQ(activity.Program(0), 5);
    it.SetPosition(600);
    EXPECT_EQ(activity.Program(0), 6);
    EXPECT_EQ(activity.NoteOns(0), 2u);
}

TEST(ChannelActivity, AWindowThreadReadsItWhileTheTimerThreadPlays)
{
    // Two channels, a note every 5 ms each, about 0.4 s; a reader polls every ms as the
    // window's refresh would, taking no lock. ThreadSanitizer builds check the pairing.
    Track a, b;
    a.Program(0, 0, 40);
    b.Program(0, 9, 0);
    for (int i = 0; i < 80; ++i) {
        a.NoteOn(i == 0 ? 0 : 3, 0, 40 + i % 40, 90).NoteOff(2, 0, 40 + i % 40);
        b.NoteOn(i == 0 ? 1 : 3, 9, 36, 100).NoteOff(2, 9, 36);
    }
    a.End();
    b.End();
    RoutedSong routed(Smf(1, MsPPQN, {a, b}));
    vendrel::MultimediaTimer timer;
    std::atomic<bool> ended{false};
    TMidiPlayer player(&timer);
    player.OnStop = [&] { ended = true; };
    player.SetTrackOutputs(&routed.Outputs);
    const TChannelActivity& activity = player.Iterator().Activity();

    uint32_t lastSeen = 0;
    bool neverBackwards = true;
    int polls = 0;
    player.SetPlay(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        const uint32_t seen = activity.NoteOns(0) + activity.NoteOns(9);
        neverBackwards = neverBackwards && seen >= lastSeen;
        lastSeen = seen;
        neverBackwards = neverBackwards && activity.Program(0) == 40;
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ended) << "the song never ended";
    player.Stop();
    EXPECT_TRUE(neverBackwards);
    EXPECT_GT(polls, 10);
    EXPECT_EQ(activity.NoteOns(0), 80u);
    EXPECT_EQ(activity.NoteOns(9), 80u);
    EXPECT_EQ(NoteOnsRecorded(activity), NoteOnsReceived(routed.Recorder->Messages()));
}
