// TMidiPlayer on the real timer: a short song played to its end, and a song played
// while the test thread, as the window would, moves, pauses, resumes, transposes,
// mutes and stops at random. Waits here are for the player to finish, with generous
// limits; nothing is asserted about timing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PlayRig.h"
#include "engine/cmpMidiPlayer.h"
#include "platform/MultimediaTimer.h"

using namespace vendrel;

using enginetest::MsPPQN;
using enginetest::RecorderDevices;
using testmidi::Smf;
using testmidi::Track;

namespace {

using namespace std::chrono_literals;

// Waits until done() or the limit passes; done()'s last value.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The messages of one channel, in the order received.
std::vector<uint32_t> OnChannel(const std::vector<uint32_t>& messages, int channel)
{
    std::vector<uint32_t> mine;
    for (uint32_t m : messages)
        if ((vendrel::MessageStatus(m) & 0x0F) == channel)
            mine.push_back(m);
    return mine;
}

} // namespace

TEST(MidiPlayerRealTime, AShortSongPlaysToItsEndInOrder)
{
    // Two tracks on channels 0 and 1, a note every 15 ms each, about half a second.
    Track first, second;
    std::vector<uint32_t> expectFirst, expectSecond;
    first.Program(0, 0, 10);
    expectFirst.push_back(vendrel::PackMessage(0xC0, 10));
    second.Control(0, 1, 7, 80);
    expectSecond.push_back(vendrel::PackMessage(0xB1, 7, 80));
    for (int i = 0; i < 30; ++i) {
        const int key = 40 + i;
        first.NoteOn(i == 0 ? 0 : 5, 0, key, 100).NoteOff(10, 0, key);
        expectFirst.push_back(vendrel::PackMessage(0x90, key, 100));
        expectFirst.push_back(vendrel::PackMessage(0x80, key, 0));
        second.NoteOn(i == 0 ? 7 : 5, 1, key + 1, 90).NoteOff(10, 1, key + 1);
        expectSecond.push_back(vendrel::PackMessage(0x91, key + 1, 90));
        expectSecond.push_back(vendrel::PackMessage(0x81, key + 1, 0));
    }
    first.End();
    second.End();

    enginetest::RoutedSong routed(Smf(1, MsPPQN, {first, second}));
    vendrel::MultimediaTimer timer;
    std::atomic<int> stops{0};
    {
        TMidiPlayer player(&timer);
        player.OnStop = [&] { stops.fetch_add(1); };   // on the timer thread
        player.SetTrackOutputs(&routed.Outputs);
        routed.Sent();
        player.SetPlay(true);
        ASSERT_TRUE(WaitFor([&] { return stops.load() > 0; })) << "the song never ended";
        EXPECT_FALSE(player.Play());
        EXPECT_TRUE(player.EndOfSong());
        EXPECT_EQ(player.Position(), player.StopPosition());
        EXPECT_GE(player.Time(), 450);
        player.Stop();
    }
    EXPECT_EQ(stops.load(), 1);
    EXPECT_TRUE(WaitFor([&] { return timer.RunningThreads() == 0; })) << "the timer thread lives on";
    const std::vector<uint32_t> messages = routed.Recorder->Messages();
    EXPECT_EQ(messages.size(), expectFirst.size() + expectSecond.size());
    EXPECT_EQ(OnChannel(messages, 0), expectFirst);
    EXPECT_EQ(OnChannel(messages, 1), expectSecond);
    EXPECT_EQ(TMidiPlayer::BusyCount(), 0);
}

TEST(MidiPlayerRealTime, RandomWindowActionsWhilePlayingLeaveNoNoteSounding)
{
    // Four dense tracks with lyrics, chords and controllers, about eight seconds.
    std::vector<Track> tracks(4);
    tracks[0].Tempo(0, 400000).TimeSignature(0, 3, 2);
    for (int i = 0; i < 400; ++i) {
        const uint32_t gap = i == 0 ? 0 : 12;
        tracks[0].Lyric(gap, "syllable " + std::to_string(i)).Meta(0, 0x7F, testmidi::Bytes{0x43, 0x7B, 0x01,
                                                                                             uint8_t(0x31 + i % 7), 0x08});
        tracks[1].NoteOn(gap, 0, 30 + i % 90, 100).NoteOn(0, 0, 100 + i % 27, 90).Control(0, 0, 64, i % 2 * 127);
        tracks[1].NoteOff(11, 0, 30 + i % 90).NoteOff(0, 0, 100 + i % 27);
        tracks[2].NoteOn(gap, 1, 5 + i % 20, 80).Event(3, {0xE1, 0x00, uint8_t(i % 128)}).NoteOff(5, 1, 5 + i % 20);
        tracks[3].NoteOn(gap, 9, 36 + i % 10, 127).NoteOff(6, 9, 36 + i % 10, 64);
    }
    for (Track& t : tracks)
        t.End();

    RecorderDevices devices(1 << 21);   // room for the whole run
    enginetest::LoadedSong song(Smf(1, 480, tracks));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);

    vendrel::MultimediaTimer timer;
    std::atomic<int> stops{0};
    std::atomic<bool> reading{true};
    {
        TMidiPlayer player(&timer);
        player.OnStop = [&] { stops.fetch_add(1); };
        player.SetTrackOutputs(&outputs);
        player.Iterator().SetLyricMode(1);
        player.Iterator().SetLyricCapture(true);
        player.GotoEnd();
        const int32_t songEnd = player.Position();
        player.SetBarBeatTick(0, 0, 0);

        // The displays read without the lock from a thread of their own.
        std::thread displays([&] {
            int64_t sum = 0;
            while (reading.load()) {
                sum += player.Position() + player.Time() + player.EndOfSong() + int(player.State());
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_GE(sum, 0);
        });

        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        player.SetPlay(true);
        // Three seconds and at least a hundred actions; the song's own share of
        // playing comes after them, so a loaded machine, where the timer thread gets
        // its turns late and the actions keep stopping it, still plays it.
        const auto start = std::chrono::steady_clock::now();
        int actions = 0;
        auto enough = [&] { return std::chrono::steady_clock::now() - start >= 3s && actions > 100; };
        while (!enough()) {
            switch (pick(0, 11)) {
            case 0: player.SetPosition(pick(0, songEnd)); break;
            case 1: player.SetPaused(true); break;
            case 2: player.SetPlay(true); break;
            case 3: player.SetFastForward(pick(0, 1) == 1); break;
            case 4:
                player.Iterator().SetTranspose(int8_t(pick(-24, 24)));
                player.Iterator().SetTransposeOn(pick(0, 3) != 0);
                player.AllNotesOff();
                break;
            case 5: {
                std::array<bool, 16> muted{};
                for (bool& m : muted)
                    m = pick(0, 3) == 0;
                player.Iterator().SetChannelMuted(muted);
                player.AllNotesOff();
                break;
            }
            case 6: player.Stop(); break;
            case 7: player.SetBarBeatTick(pick(0, 40), pick(0, 3), pick(0, 479)); break;
            case 8: {
                int32_t bar, beat, tick;
                player.GetBarBeatTick(bar, beat, tick);
                const std::string text = player.LyricText() + player.ChordText();
                EXPECT_LE(text.size(), 40u);
                break;
            }
            case 9: player.SetTempoPercent(pick(50, 300)); break;
            case 10:
                // The window's Pause and Start: stop, close the ports, open, play on.
                player.Stop();
                outputs.SetActive(false);
                outputs.SetActive(true);
                player.SetPlay(true);
                break;
            case 11:
                if (player.EndOfSong()) {
                    player.SetPosition(0);
                    player.SetPlay(true);
                }
                break;
            }
            ++actions;
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 12)));
        }
        auto sent = [&] { return devices.Recorder->Count(vendrel::RecordingDevice::Kind::Message); };
        if (sent() <= 1000) {
            player.Stop();
            player.SetTempoPercent(100);
            player.SetFastForward(false);
            player.Iterator().SetChannelMuted({});
            player.SetPosition(0);
            player.SetPlay(true);
            WaitFor([&] { return sent() > 1000 || player.EndOfSong(); }, 60s);
        }
        reading.store(false);
        displays.join();
        player.Stop();
        outputs.SetActive(false);
        EXPECT_GT(actions, 100);
    }
    EXPECT_TRUE(WaitFor([&] { return timer.RunningThreads() == 0; }));
    const std::vector<uint32_t> messages = devices.Recorder->Messages();
    EXPECT_GT(messages.size(), 1000u) << "the song was played";
    EXPECT_EQ(enginetest::UnmatchedNotes(messages), 0);
    for (uint32_t m : messages)
        ASSERT_TRUE(vendrel::IsValidChannelMessage(m)) << vendrel::RecordingDevice::Describe(m);
    EXPECT_EQ(TMidiPlayer::BusyCount(), 0);
}
