// The playback controller without any window: transport, the open sequence, the
// queue, the A-B loop and the song memory, driven on the recording device and the
// stepped clock, with a host that records what the controller asks of it.

#include "session/PlaybackController.h"

#include "session/RecentFiles.h"
#include "session/SongQueue.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using vendrel::PlaybackController;
using State = PlaybackController::PlayState;
using Paths = std::vector<std::string>;

// A song of Quarters quarter notes of Key in 4/4 at 120 beats per minute (a bar
// lasts 2000 ms), 96 ticks a quarter.
testmidi::Bytes Song(int Quarters, int Key = 60)
{
    // A tempo of 500000 is microseconds a quarter, so 120 beats a minute; the time signature's 2
    // is a power of two, so 4/4. At 96 ticks a quarter one tick lasts 5.208 ms and one bar is 384
    // ticks.
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    // A note sounds for 90 ticks and the next begins 6 later, so the notes start 96 ticks apart.
    // The last one ends 6 ticks before the bar line: Song(16) ends at tick 1530, still inside the
    // fourth bar (1152 to 1536).
    for (int I = 0; I < Quarters; ++I)
        Tune.NoteOn(I == 0 ? 0 : 6, 0, Key, 90).NoteOff(90, 0, Key);
    Tune.End();
    return testmidi::Smf(1, 96, {Conductor, Tune});
}

// Keeps the lyric and start-over calls in one list, Steps, so a test can check their order as well
// as their number. Messages and cleared labels are kept apart from it.
struct RecordingHost final : vendrel::PlaybackHost {
    void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
    void ProcessPendingEvents() override
    {
        // Calling an empty std::function throws, so the hook runs only in a test that has set it.
        if (DuringStart)
            DuringStart();
    }
    void ClearSongLabels() override { ++LabelsCleared; }
    void RebuildLyricForOpen() override { Steps.push_back("lyric for open"); }
    void RebuildLyricForStop() override { Steps.push_back("lyric for stop"); }
    void RebuildLyricForCycleRestart() override { Steps.push_back("lyric for cycle"); }
    void SongStartedOver() override { Steps.push_back("started over"); }
    std::vector<std::string> Messages;
    std::vector<std::string> Steps;
    int LabelsCleared = 0;
    std::function<void()> DuringStart;   // a user's action queued while a Start waits
};

// A device whose open must wait until the test says it is ready (as the built-in
// synthesizer waits for its sound server); its connections record into Inner.
struct GatedDevice final : vendrel::IMidiOutDevice {
    explicit GatedDevice(std::shared_ptr<vendrel::RecordingDevice> Into) : Inner(std::move(Into)) {}
    std::string ProductName() const override { return "gated"; }
    // Answers at once in either case. While Ready is false the caller has to come back and ask
    // again, which is what StartWaitTick is there to drive.
    bool PrepareOpen() override
    {
        ++Asked;
        return Ready;
    }
    // Hands out the recording device's own connection, so opens and messages made through the gate
    // are counted in the same Recorder the test reads.
    std::unique_ptr<vendrel::IMidiOutput> Open() override { return Inner->Open(); }
    std::shared_ptr<vendrel::RecordingDevice> Inner;
    bool Ready = false;
    int Asked = 0;
};

// Counts the calls of each kind separately. The tests compare these counts with lower bounds or
// with another listener, not with exact totals, so a further notification does not break them.
struct CountingListener final : vendrel::PlaybackListener {
    void OnStateChanged() override { ++States; }
    void OnSongChanged() override { ++Songs; }
    void OnValuesChanged() override { ++Values; }
    void OnQueueChanged() override { ++Queues; }
    int States = 0, Songs = 0, Values = 0, Queues = 0;
};

class PlaybackControllerTest : public ::testing::Test {
protected:
    // Recorder is declared before Devices because the device list is built from it. The controller
    // is made in the body, when Home, Timer and Host, which it is handed, already exist.
    PlaybackControllerTest()
        : Recorder(std::make_shared<vendrel::RecordingDevice>()), Devices(vendrel::MidiDeviceList{Recorder})
    {
        Make();
    }

    // The program starts (again) on the same files.
    void Make()
    {
        // The old controller goes before the new one is built. With the assignment alone, the new
        // one would be constructed on the same three files while the old one still lived.
        C.reset();
        C = std::make_unique<PlaybackController>(
            Host, &Timer, PlaybackController::Files{In("memory.txt"), In("queue.txt"), In("recent.txt")});
    }

    std::string In(const std::string& Name) const { return (Home.Folder() / Name).string(); }
    // One tick of the stepped timer is 4 ms, so 2100 ms are 525 ticks. The division drops a
    // remainder: use multiples of 4 where the exact moment matters.
    void PlayMs(int Ms) { Timer.Tick(Ms / 4); }
    // Plays until the player stops by itself or (Cycle) goes back to the song
    // start at its end, then the window's 10 ms tick.
    void PlayToEnd()
    {
        // The count is taken first, because with Cycle down the player does not stop at the song's
        // end and only a changed count shows that it was reached.
        const uint32_t Cycles = C->Player().CycleCount();
        // Left bounds the wait to 60000 ms of stepped time, 15000 ticks, so a player that does not
        // end makes the test fail instead of hang.
        for (int Left = 60000; Left > 0 && C->Running() && C->Player().CycleCount() == Cycles; Left -= 4)
            Timer.Tick();
        // Reaching the end only stops or rewinds the player. Opening the next queued song, or
        // reporting the restart to the host, happens in this call.
        C->Tick();
    }
    int32_t Bar() const { return C->CurrentBar(); }
    std::vector<int> NoteOnKeys() const
    {
        // A message is packed with the status in the low byte, then key, then velocity: 0x5A3C90
        // is a note-on of key 60 with velocity 90. A note-on with velocity 0 means note-off in
        // MIDI and is left out.
        std::vector<int> Keys;
        for (uint32_t M : Recorder->Messages())
            if ((M & 0xF0) == 0x90 && ((M >> 16) & 0x7F) > 0)
                Keys.push_back(int((M >> 8) & 0x7F));
        return Keys;
    }

    // Shared with the device list, so the test can still read what was sent after the controller
    // has closed its connection.
    std::shared_ptr<vendrel::RecordingDevice> Recorder;
    vendrel::ScopedMidiDevices Devices;
    testmidi::TempFile Home{"home/.keep", {}};   // the memory, queue and recent files beside it
    vendrel::SteppedTimer Timer;
    RecordingHost Host;
    // Declared last, so it is destroyed first, while the host, timer, device list and folder it
    // works with are still there.
    std::unique_ptr<PlaybackController> C;
};

// ---------------------------------------------------------------------------
// Transport

TEST_F(PlaybackControllerTest, TransportActionsLeaveTheStateAndPositionTheySay)
{
    testmidi::TempFile A("a.mid", Song(16));   // four bars
    enum class Do { Play, Pause, Stop, Back, PlayPause, Ms, SeekBar, StepBar };
    struct Step {
        Do What;
        int Arg = 0;
    };
    // Bars count from 0. Steps run in order on a freshly opened song, and the last three fields
    // are what must hold after the last step.
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        State Expected;
        bool Running;
        int32_t Bar;
    };
    // A bar lasts 2000 ms, so 2100 ms of playing stands in bar 1 and 4100 ms in bar 2. A further
    // 2000 ms after a pause at 2100 reaches bar 2, which shows that resuming does not start over.
    const std::vector<Case> cases = {
        {"opened", {}, State::Stopped, false, 0},
        {"start", {{Do::Play}, {Do::Ms, 2100}}, State::Playing, true, 1},
        {"pause keeps the place", {{Do::Play}, {Do::Ms, 2100}, {Do::Pause}}, State::Paused, false, 1},
        {"resume goes on from there", {{Do::Play}, {Do::Ms, 2100}, {Do::Pause}, {Do::Play}, {Do::Ms, 2000}},
         State::Playing, true, 2},
        {"space pauses and resumes", {{Do::PlayPause}, {Do::Ms, 2100}, {Do::PlayPause}}, State::Paused, false, 1},
        {"stop goes back to the start", {{Do::Play}, {Do::Ms, 4100}, {Do::Stop}}, State::Stopped, false, 0},
        {"back goes back to the start", {{Do::Play}, {Do::Ms, 4100}, {Do::Back}}, State::Stopped, false, 0},
        {"seek to a bar", {{Do::SeekBar, 3}}, State::Stopped, false, 3},
        {"seek while playing", {{Do::Play}, {Do::SeekBar, 2}, {Do::Ms, 100}}, State::Playing, true, 2},
        {"a bar forward while playing", {{Do::Play}, {Do::StepBar, 1}}, State::Playing, true, 1},
        {"a step needs the player running", {{Do::StepBar, 1}}, State::Stopped, false, 0},
        {"never past the last bar", {{Do::Play}, {Do::SeekBar, 3}, {Do::StepBar, 1}}, State::Playing, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // One controller serves all the cases, so the song is opened again to bring each back to
        // the start, stopped.
        ASSERT_TRUE(C->OpenSong(A.Name()));
        for (const Step& S : c.Steps) {
            switch (S.What) {
            case Do::Play: C->Play(); break;
            case Do::Pause: C->Pause(); break;
            case Do::Stop: C->Stop(); break;
            case Do::Back: C->Back(); break;
            case Do::PlayPause: C->PlayPause(); break;
            case Do::Ms: PlayMs(S.Arg); break;
            case Do::SeekBar: C->SeekTo(S.Arg, 0, 0); break;
            // The second argument steps by bars. Unlike SeekTo, it changes nothing while the
            // player is not running, as the case "a step needs the player running" checks.
            case Do::StepBar: C->StepPosition(0, S.Arg); break;
            }
        }
        EXPECT_EQ(C->State(), c.Expected);
        EXPECT_EQ(C->Running(), c.Running);
        EXPECT_EQ(Bar(), c.Bar);
        // Several cases end while playing; halting here keeps the player from running on into the
        // next case.
        C->Halt();
    }
    EXPECT_EQ(C->SongEndBar(), 3) << "the last note ends in the fourth bar";
    EXPECT_TRUE(Host.Messages.empty());
}

TEST_F(PlaybackControllerTest, AStopQueuedWhileAStartWaitsWins)
{
    testmidi::TempFile A("a.mid", Song(4));
    ASSERT_TRUE(C->OpenSong(A.Name()));
    // The hook is called from ProcessPendingEvents, so this Stop runs inside the Play below. When
    // it returns, Play must notice that it was overruled and not start the player after all.
    Host.DuringStart = [this] { C->Stop(); };
    C->Play();
    EXPECT_EQ(C->State(), State::Stopped);
    EXPECT_FALSE(C->Running());
}

TEST_F(PlaybackControllerTest, AStartWaitsForItsDeviceWithoutBlockingAndAnActionMeanwhileWins)
{
    testmidi::TempFile A("a.mid", Song(4));
    auto Gate = std::make_shared<GatedDevice>(Recorder);
    // Puts the gated device in place of the fixture's list until the end of this test. The
    // controller under test is a local one, made after it, with files of its own.
    const vendrel::ScopedMidiDevices Gated({Gate});
    // Counts how often the controller asks its host to begin waiting. That request is what leads
    // the host to call StartWaitTick, which the test does by hand.
    struct WaitHost final : vendrel::PlaybackHost {
        void ShowMessage(const std::string&) override {}
        void StartWaits() override { ++Waits; }
        int Waits = 0;
    } WaitingHost;
    PlaybackController P(WaitingHost, &Timer, {In("m.txt"), In("q.txt"), In("r.txt")});
    ASSERT_TRUE(P.OpenSong(A.Name()));

    enum class Then { Ready, Stop, PlayPause };
    // The same controller goes through the three outcomes in turn, so the gate is shut and the
    // recorder emptied at the start of each round, and Waits is compared with its value before the
    // round.
    for (const Then What : {Then::Ready, Then::Stop, Then::PlayPause}) {
        SCOPED_TRACE(int(What));
        Gate->Ready = false;
        Recorder->Clear();
        const int Waits = WaitingHost.Waits;
        P.Play();   // returns at once: the device is not ready
        EXPECT_TRUE(P.StartWaiting());
        // PlayingOn is already true while State is not yet Playing: the user has asked for music,
        // but no device is open.
        EXPECT_TRUE(P.PlayingOn());
        EXPECT_EQ(WaitingHost.Waits, Waits + 1);
        EXPECT_NE(P.State(), State::Playing);
        // The gate is still shut, so this tick must leave the start waiting and open nothing.
        P.StartWaitTick();
        P.Play();   // a second Start meanwhile asks for nothing more
        EXPECT_EQ(WaitingHost.Waits, Waits + 1);
        EXPECT_EQ(Recorder->Count(vendrel::RecordingDevice::Kind::Open), 0);
        switch (What) {
        case Then::Ready: break;
        case Then::Stop: P.Stop(); break;
        case Then::PlayPause: P.PlayPause(); break;
        }
        // The device becomes ready only after the user's action. The tick that follows would
        // complete the start if Stop or PlayPause had left it pending.
        Gate->Ready = true;
        P.StartWaitTick();
        EXPECT_FALSE(P.StartWaiting());
        EXPECT_EQ(P.Running(), What == Then::Ready);
        // A waiting start counts as playing for PlayPause, so pressing it ends in Paused rather
        // than in a second start.
        EXPECT_EQ(P.State(), What == Then::Ready    ? State::Playing
                             : What == Then::Stop ? State::Stopped
                                                  : State::Paused);
        PlayMs(100);
        // Playing on for 100 ms shows that a start given up does not open the device late either.
        EXPECT_EQ(Recorder->Count(vendrel::RecordingDevice::Kind::Open) > 0, What == Then::Ready);
        P.Halt();
    }
}

TEST_F(PlaybackControllerTest, BetweenTwoQueuedSongsThePlayerPlaysOn)
{
    // One quarter each, so a song ends after 90 ticks, about 469 ms. The different keys tell the
    // songs apart in the recording.
    testmidi::TempFile A("a.mid", Song(1, 60)), B("b.mid", Song(1, 62));
    C->OpenSongs({A.Name(), B.Name()});
    EXPECT_FALSE(C->PlayingOn());
    C->Play();
    EXPECT_TRUE(C->PlayingOn());
    // Written out instead of using PlayToEnd, whose closing Tick would already have opened the
    // second song and hidden the moment between the two.
    for (int Left = 60000; Left > 0 && C->Running(); Left -= 4)
        Timer.Tick();
    EXPECT_FALSE(C->Running()) << "the first song ended by itself";
    EXPECT_TRUE(C->PlayingOn()) << "the next one follows at the next tick";
    C->Tick();
    EXPECT_EQ(C->FileName(), B.Name());
    EXPECT_TRUE(C->Running());
    PlayToEnd();
    EXPECT_FALSE(C->PlayingOn()) << "the last song ended";
}

TEST_F(PlaybackControllerTest, AStartWithoutAWorkingDeviceSaysSoOnceAndStaysStopped)
{
    testmidi::TempFile A("a.mid", Song(4));
    // Replaces the recording device for this test, so the start fails when the controller tries to
    // use its output.
    const vendrel::ScopedMidiDevices Failing({std::make_shared<vendrel::FailingDevice>()});
    ASSERT_TRUE(C->OpenSong(A.Name()));
    C->Play();
    EXPECT_EQ(C->State(), State::Stopped);
    // An ASSERT, because the next check reads the first message and must not run on an empty list.
    ASSERT_EQ(Host.Messages.size(), 1u);
    EXPECT_NE(Host.Messages[0].find("Choose another output device with the \"Midi Set\" button."), std::string::npos)
        << Host.Messages[0];
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(PlaybackControllerTest, ASongThatCannotBeReadLeavesTheOneBeforePlaying)
{
    testmidi::TempFile A("a.mid", Song(8));
    // A MIDI file begins with "MThd", so this one exists and can be opened but is refused by its
    // content, unlike the missing one.
    testmidi::TempFile Broken("broken.mid", testmidi::Text("MThx"));
    const std::string Missing = (A.Folder() / "missing.mid").string();

    // With no song open, a failure clears the labels.
    EXPECT_FALSE(C->OpenSong(Missing));
    EXPECT_EQ(Host.LabelsCleared, 1);
    ASSERT_EQ(Host.Messages.size(), 1u);
    EXPECT_EQ(Host.Messages[0], "Cannot open " + Missing + ": no such file");

    ASSERT_TRUE(C->OpenSong(A.Name()));
    // One entry although the first attempt failed before: an open that cannot read its file does
    // not get as far as rebuilding the lyric.
    EXPECT_EQ(Host.Steps, (std::vector<std::string>{"lyric for open"})) << "between the two readings";
    C->Play();
    PlayMs(1000);
    // The song lasts about 4 s and stands at 1 s. No time passes in this loop, so a player found
    // stopped here was stopped by the failed open.
    for (const std::string& Bad : {Missing, Broken.Name()}) {
        SCOPED_TRACE(Bad);
        EXPECT_FALSE(C->OpenSong(Bad));
        EXPECT_EQ(C->FileName(), A.Name());
        EXPECT_TRUE(C->SongOpen());
        EXPECT_TRUE(C->Running()) << "the song before plays on";
    }
    // Still the one from before any song was open. With a song open its labels remain valid and
    // must stay.
    EXPECT_EQ(Host.LabelsCleared, 1);
    ASSERT_EQ(Host.Messages.size(), 3u);
    // Searching backwards from position 0 tests only for a beginning; the reason after the colon
    // is left to the reader of the file.
    EXPECT_EQ(Host.Messages[2].rfind("Cannot open " + Broken.Name() + ": ", 0), 0u) << Host.Messages[2];
    EXPECT_EQ(C->Recent().Songs(), (Paths{A.Name()})) << "only songs that opened are recent";
}

TEST_F(PlaybackControllerTest, EveryListenerHearsOfChangesUntilItLeaves)
{
    testmidi::TempFile A("a.mid", Song(4));
    CountingListener First, Second;
    C->AddListener(&First);
    C->AddListener(&Second);
    C->AddListener(&First);   // once is enough
    ASSERT_TRUE(C->OpenSong(A.Name()));
    C->SetTempoBpm(60);
    C->Play();
    for (const CountingListener* L : {&First, &Second}) {
        EXPECT_GE(L->Songs, 2) << "both readings of the open sequence";
        EXPECT_GT(L->States, 0);
        EXPECT_GT(L->Values, 0);
    }
    // First was added twice. Had it been entered twice, it would have counted each change double
    // and come out ahead of Second.
    EXPECT_EQ(First.Songs, Second.Songs) << "told once each";
    C->RemoveListener(&First);
    const int Before = First.States;
    C->Pause();
    EXPECT_EQ(First.States, Before);
    EXPECT_GT(Second.States, 0);
}

// ---------------------------------------------------------------------------
// The queue

TEST_F(PlaybackControllerTest, TheQueueStepsForwardBackAndAtTheSongsEnd)
{
    // Each song is a single note of its own key, so the recorded note-ons at the end show which
    // songs sounded and in what order.
    testmidi::TempFile A("a.mid", Song(1, 60)), B("b.mid", Song(1, 62)), D("d.mid", Song(1, 64));
    testmidi::TempFile Broken("broken.mid", testmidi::Text("MThx"));
    C->OpenSongs({A.Name(), B.Name(), D.Name()});
    EXPECT_EQ(C->FileName(), A.Name());
    EXPECT_EQ(C->Queue().Songs(), (Paths{B.Name(), D.Name()}));

    // Page Down while stopped: the next song opens and does not start.
    ASSERT_TRUE(C->NextSong());
    EXPECT_EQ(C->FileName(), B.Name());
    EXPECT_EQ(C->State(), State::Stopped);
    EXPECT_EQ(C->History(), (Paths{A.Name()}));
    // Page Up: the one before again; this one waits at the queue's front.
    C->PreviousSong();
    // Stepping back undoes the step forward completely: B returns to the front of the queue,
    // before D, and A leaves the history.
    EXPECT_EQ(C->FileName(), A.Name());
    EXPECT_EQ(C->Queue().Songs(), (Paths{B.Name(), D.Name()}));
    EXPECT_TRUE(C->History().empty());
    // Page Up with nothing before: back to the start, playing on when it played.
    C->Play();
    // Long enough for A's only note to start, which is the first of the two 60s expected below.
    // PreviousSong then restarts A and sounds it again.
    PlayMs(200);
    C->PreviousSong();
    EXPECT_EQ(C->FileName(), A.Name());
    EXPECT_EQ(C->State(), State::Playing);

    // At the song's end (Cycle up) the next song plays; one that cannot be read
    // says so and gives way to the next.
    C->Queue().AddFront({Broken.Name()});
    // The queue now holds the broken file, B and D. The single Tick at the end of PlayToEnd must
    // pass over the broken one and start B, without waiting for another tick.
    PlayToEnd();
    EXPECT_EQ(C->FileName(), B.Name());
    EXPECT_TRUE(C->Running());
    EXPECT_EQ(Host.Messages.size(), 1u);
    PlayToEnd();
    EXPECT_EQ(C->FileName(), D.Name());
    // The unreadable file is missing here: only songs that were really open go into the history.
    EXPECT_EQ(C->History(), (Paths{A.Name(), B.Name()}));
    // The last song ends: nothing follows.
    PlayToEnd();
    EXPECT_EQ(NoteOnKeys(), (std::vector<int>{60, 60, 62, 64}));
    EXPECT_FALSE(C->Running());
    // With the queue empty, NextSong reports false and keeps the ended song open instead of
    // leaving none.
    EXPECT_FALSE(C->NextSong());
    EXPECT_EQ(C->FileName(), D.Name());
}

TEST_F(PlaybackControllerTest, CycleDownRepeatsTheSongInsteadOfTheQueue)
{
    testmidi::TempFile A("a.mid", Song(4, 60)), B("b.mid", Song(1, 62));
    C->OpenSongs({A.Name(), B.Name()});
    C->SetCycle(true);
    C->Play();
    // Returns when the cycle count changes, as the player keeps running. The Tick that follows
    // must report the restart and leave B in the queue.
    PlayToEnd();
    EXPECT_EQ(Host.Steps.back(), "started over");
    EXPECT_EQ(C->FileName(), A.Name());
    EXPECT_TRUE(C->Running());
    EXPECT_EQ(C->Queue().Songs(), (Paths{B.Name()}));
    PlayMs(100);
    // Four notes of the first round and the first of the second. The second round's next note
    // comes 500 ms after its first, well beyond the 100 ms played.
    EXPECT_EQ(NoteOnKeys(), (std::vector<int>{60, 60, 60, 60, 60}));
}

TEST_F(PlaybackControllerTest, ACycleRestartComesAtTheSongsOwnEndWithItsRest)
{
    // Two quarters, then the track's end six quarters in (2.03 s of rest after the last note).
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    // The notes start at ticks 0 and 96 and the last ends at 186. The end mark stands 390 ticks
    // later, at 576, which is 3000 ms.
    Tune.NoteOn(0, 0, 60, 90).NoteOff(90, 0, 60).NoteOn(6, 0, 62, 90).NoteOff(90, 0, 62).End(390);
    testmidi::TempFile A("rest.mid", testmidi::Smf(1, 96, {Conductor, Tune}));
    C->OpenSongs({A.Name()});
    C->SetCycle(true);
    C->Play();
    // The window's tick comes every 10 ms, as it does, behind the player's 4 ms steps.
    int Starts = 0;
    // Runs 9500 ms. Restarts fall at 3000, 6000 and 9000 ms, so three are counted, and the extra
    // 500 ms leaves room for the last to sound.
    for (int Ms = 0; Ms < 3 * 3000 + 500; Ms += 10) {
        const uint32_t Before = C->Player().CycleCount();
        Timer.Step(10);
        Starts += int(C->Player().CycleCount() - Before);
        C->Tick();
    }
    EXPECT_EQ(Starts, 3);
    EXPECT_TRUE(C->Running());
    // Key 60 opens the song and does not occur again in it, so the moments of its note-ons are the
    // moments the rounds began.
    std::vector<int64_t> Firsts;
    for (const auto& E : Recorder->Entries())
        if (E.What == vendrel::RecordingDevice::Kind::Message && E.Message == vendrel::PackMessage(0x90, 60, 90))
            Firsts.push_back(E.MomentNs);
    // 576 ticks of 5.208 ms: each round begins exactly 3000 ms after the one before,
    // the song's rest and nothing more.
    ASSERT_EQ(Firsts.size(), 4u);
    // The moments are in nanoseconds: 3000e6 is 3000 ms and the tolerance is a single nanosecond,
    // so a restart that slipped to a later timer step would fail.
    for (std::size_t I = 1; I < Firsts.size(); ++I)
        EXPECT_NEAR(double(Firsts[I] - Firsts[I - 1]), 3000e6, 1.0) << I;
    EXPECT_EQ(std::count(Host.Steps.begin(), Host.Steps.end(), "started over"), 3);
    EXPECT_EQ(std::count(Host.Steps.begin(), Host.Steps.end(), "lyric for cycle"), 0) << "never stopped nor read again";
}

TEST_F(PlaybackControllerTest, PlayingAQueuedSongTakesItOutOfTheQueue)
{
    testmidi::TempFile A("a.mid", Song(1)), B("b.mid", Song(1)), D("d.mid", Song(1));
    C->OpenSongs({A.Name(), B.Name(), D.Name()});
    // The index counts from 0 within the queue, which holds B and D after A was opened, so 1 is D.
    // B, which stood before it, stays queued, and the stopped player starts.
    C->PlayQueued(1);
    EXPECT_EQ(C->FileName(), D.Name());
    EXPECT_TRUE(C->Running());
    EXPECT_EQ(C->Queue().Songs(), (Paths{B.Name()}));
    EXPECT_EQ(C->History(), (Paths{A.Name()}));
}

// ---------------------------------------------------------------------------
// The A-B loop

TEST_F(PlaybackControllerTest, TheLoopRunsFromBarAToTheEndOfBarBWhileCycleIsDown)
{
    testmidi::TempFile A("a.mid", Song(24));   // six bars of 384 ticks
    // Keys are pressed in order, each at its bar. The practice values keep whole bars, counted
    // from 0, while the player's loop is in ticks.
    struct Case {
        const char* Name;
        std::vector<std::pair<char, int>> Keys;   // 'A' or 'B' at a bar, 'C' clear
        int First, Last;                          // the bars kept; -1 none
        bool Cycle;
        int LoopStart, LoopEnd;                   // the player's loop in ticks; -1 none
    };
    // The loop runs from A x 384 up to (B + 1) x 384: A in bar 1 and B in bar 2 give 384 to 1152.
    // A mark set on the wrong side of the other pulls it along, so B in bar 1 and then A in bar 3
    // keep only bar 3, 1152 to 1536.
    const std::vector<Case> cases = {
        {"A then B", {{'A', 1}, {'B', 2}}, 1, 2, true, 384, 1152},
        {"B alone starts at the song's start", {{'B', 1}}, 0, 1, true, 0, 768},
        {"A after B moves B up", {{'B', 1}, {'A', 3}}, 3, 3, true, 1152, 1536},
        {"B before A moves A down", {{'A', 3}, {'B', 1}}, 1, 1, true, 384, 768},
        {"B in the last bar ends with the song", {{'A', 4}, {'B', 5}}, 4, 5, true, 1536, 2304},
        {"Cycle up: kept, not looping", {{'A', 1}, {'B', 2}}, 1, 2, false, -1, -1},
        {"cleared", {{'A', 1}, {'B', 2}, {'C', 0}}, -1, -1, true, -1, -1},
        {"A alone does not loop", {{'A', 2}}, 2, -1, true, -1, -1},
    };
    ASSERT_TRUE(C->OpenSong(A.Name()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The song stays open across the cases, so marks left by the one before would otherwise
        // mix with the new ones.
        C->ClearLoop();
        C->SetCycle(c.Cycle);
        for (const auto& [Key, At] : c.Keys) {
            // Seeks past the start of the bar, so the marks must be widened to whole bars to give
            // the ticks expected. For 'C' the position does not matter.
            C->SeekTo(At, 1, 0);
            Key == 'A' ? C->SetLoopStart() : Key == 'B' ? C->SetLoopEnd() : C->ClearLoop();
        }
        EXPECT_EQ(C->Practice().LoopFirstBar, c.First);
        EXPECT_EQ(C->Practice().LoopLastBar, c.Last);
        // A LoopStart of -1 stands for no loop in the player, even where the practice values still
        // keep bars, as with Cycle up.
        EXPECT_EQ(C->Player().Looping(), c.LoopStart >= 0);
        if (c.LoopStart >= 0) {
            EXPECT_EQ(C->Player().LoopFrom(), c.LoopStart);
            EXPECT_EQ(C->Player().LoopTo(), c.LoopEnd);
        }
    }
    // Cycle going down later starts the loop kept.
    C->SetCycle(false);
    // A and B in the same bar make a loop of one bar. Setting A again also replaces the mark at
    // bar 2 left by the last case.
    C->SeekTo(1, 0, 0);
    C->SetLoopStart();
    C->SeekTo(1, 0, 0);
    C->SetLoopEnd();
    EXPECT_FALSE(C->Player().Looping());
    C->SetCycle(true);
    EXPECT_TRUE(C->Player().Looping());
}

TEST_F(PlaybackControllerTest, TheLoopPlaysItsBarsAgainAndAgain)
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    // One note at each bar's start, 90 ticks long and followed by 294 of rest, together 384. The
    // key is 60 plus the bar, so the keys played read as the bars visited.
    for (int Bar = 0; Bar < 4; ++Bar)
        Tune.NoteOn(Bar == 0 ? 0 : 294, 0, 60 + Bar, 90).NoteOff(90, 0, 60 + Bar);
    Tune.End();
    testmidi::TempFile A("a.mid", testmidi::Smf(1, 96, {Conductor, Tune}));
    ASSERT_TRUE(C->OpenSong(A.Name()));
    C->SetCycle(true);
    C->SeekTo(1, 0, 0);
    C->SetLoopStart();
    C->SeekTo(2, 0, 0);
    C->SetLoopEnd();
    // Starts ahead of the loop, so bar 0 is played once on the way in and does not come back.
    C->SeekTo(0, 0, 0);
    C->Play();
    // 11900 ms, just short of six bars, so the seventh note, bar 2 again, has not started yet.
    PlayMs(2000 * 6 - 100);   // bars 0, 1, 2, then 1, 2, and 1 again
    EXPECT_EQ(NoteOnKeys(), (std::vector<int>{60, 61, 62, 61, 62, 61}));
}

// ---------------------------------------------------------------------------
// Mutes and solo

TEST_F(PlaybackControllerTest, SoloMutesEveryOtherChannelAndGivesTheMutesBack)
{
    testmidi::TempFile A("a.mid", Song(4));
    ASSERT_TRUE(C->OpenSong(A.Name()));
    // "x" muted, "." sounding, channel 1 first.
    const auto Flags = [](const char* Text) {
        // Reads 16 characters without looking at the length, so the text must have at least that
        // many. The empty text of a Solo step must not be passed here.
        std::array<bool, 16> F{};
        for (std::size_t I = 0; I < 16; ++I)
            F[I] = Text[I] == 'x';
        return F;
    };
    enum class Do { Mute, Solo };
    struct Step {
        Do What;
        const char* Mutes;   // Mute: the ticks
        int Channel;         // Solo: the switch, 0 up
    };
    // Muted is what is heard, User what the user chose; they differ only while a solo is on.
    // Soloed counts channels from 1, and 0 means none.
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        const char* Muted;   // what the iterator mutes
        const char* User;    // the mutes the user set
        int Soloed;
    };
    // SetMutes replaces the whole set, and every case begins with it because the controller is
    // shared: it also ends a solo left on. In "solo 4" only the fourth place is open, although
    // channels 1 and 3 alone were muted by the user.
    const std::vector<Case> cases = {
        {"mutes", {{Do::Mute, "x.x.............", 0}}, "x.x.............", "x.x.............", 0},
        {"solo 4", {{Do::Mute, "x.x.............", 0}, {Do::Solo, "", 4}}, "xxx.xxxxxxxxxxxx", "x.x.............", 4},
        {"solo 4 again gives them back", {{Do::Mute, "x.x.............", 0}, {Do::Solo, "", 4}, {Do::Solo, "", 4}},
         "x.x.............", "x.x.............", 0},
        {"switch up gives them back", {{Do::Mute, "x.x.............", 0}, {Do::Solo, "", 4}, {Do::Solo, "", 0}},
         "x.x.............", "x.x.............", 0},
        {"another solo keeps the first mutes",
         {{Do::Mute, "x.x.............", 0}, {Do::Solo, "", 4}, {Do::Solo, "", 10}, {Do::Solo, "", 0}},
         "x.x.............", "x.x.............", 0},
        {"a tick during a solo ends it and stays",
         {{Do::Mute, "x.x.............", 0}, {Do::Solo, "", 4}, {Do::Mute, "xxx..xxxxxxxxxxx", 0}},
         "xxx..xxxxxxxxxxx", "xxx..xxxxxxxxxxx", 0},
        {"no channel 17", {{Do::Mute, "................", 0}, {Do::Solo, "", 17}}, "................", "................", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const Step& S : c.Steps)
            S.What == Do::Mute ? C->SetMutes(Flags(S.Mutes)) : C->Solo(S.Channel);
        EXPECT_EQ(C->Mutes(), Flags(c.Muted));
        EXPECT_EQ(C->UserMutes(), Flags(c.User));
        EXPECT_EQ(C->SoloChannel(), c.Soloed);
        // The iterator counts channels from 0, Solo from 1, hence the + 1 in the message.
        for (int Ch = 0; Ch < 16; ++Ch)
            EXPECT_EQ(C->Player().Iterator().ChannelMuted(Ch), c.Muted[Ch] == 'x') << "channel " << Ch + 1;
        EXPECT_EQ(C->CurrentPractice().Mutes, Flags(c.User)) << "the song memory keeps the user's mutes";
    }
}

// ---------------------------------------------------------------------------
// Tempo, transposition and the song memory

TEST_F(PlaybackControllerTest, TheTempoIsAPercentOfTheSongsOwn)
{
    testmidi::TempFile A("a.mid", Song(4));
    ASSERT_TRUE(C->OpenSong(A.Name()));
    EXPECT_EQ(C->StartBpm(), 120);
    struct Case {
        int Bpm, ExpectedBpm, Percent;
    };
    // 150 of 120 is 125 percent. Values outside the range are drawn in first: 0 becomes 1, which
    // is 0.83 percent and shows as 1, and 900 becomes 400, which is 333. 119 is 99.17 percent and
    // shows as 99.
    for (const Case c : {Case{60, 60, 50}, Case{150, 150, 125}, Case{0, 1, 1}, Case{900, 400, 333}, Case{119, 119, 99}}) {
        SCOPED_TRACE(c.Bpm);
        C->SetTempoBpm(c.Bpm);
        EXPECT_EQ(C->TempoBpm(), c.ExpectedBpm);
        EXPECT_EQ(C->TempoPercent(), c.Percent);
    }
    // Stop reads the song again and keeps the tempo set; the next song starts at its own.
    C->SetTempoBpm(90);
    C->Stop();
    // 90 of 120 beats. The percentage survives the second reading, which would otherwise bring
    // back the song's own 100.
    EXPECT_EQ(C->TempoPercent(), 75);
}

TEST_F(PlaybackControllerTest, ASongOpensAgainWithTheValuesItWasLeftWith)
{
    // The same notes in both files, so the values can only be told apart by the path they are
    // remembered under.
    testmidi::TempFile A("a.mid", Song(8, 60)), B("b.mid", Song(8, 60));
    ASSERT_TRUE(C->OpenSong(A.Name()));
    C->SetTempoBpm(90);
    C->SetTranspose(2);
    std::array<bool, 16> Mutes{};
    // Index 9 is channel 10, as the array counts from 0.
    Mutes[9] = true;
    C->SetMutes(Mutes);
    C->SeekTo(1, 0, 0);
    // Only B is set, so the loop kept runs from bar 0 to bar 1, as checked after the restart.
    C->SetLoopEnd();
    // The values have changed but are not in the memory yet; they get there when the song is left.
    EXPECT_FALSE(C->PracticeKept());

    // Another song: A is kept; B has no memory, so it plays at its own tempo with
    // the transposer and mutes carried over, and no loop.
    ASSERT_TRUE(C->OpenSong(B.Name()));
    EXPECT_EQ(C->Memory().Count(), 1u);
    EXPECT_FALSE(C->PracticeKept());
    EXPECT_EQ(C->TempoPercent(), 100);
    EXPECT_EQ(C->Transpose(), 2);
    EXPECT_EQ(C->UserMutes(), Mutes);
    EXPECT_FALSE(C->Practice().HasLoop());
    // This change alone makes B worth keeping. Without it B would be treated like a song only
    // looked at.
    C->SetTranspose(-3);

    // A again, after the program started anew.
    C->Shutdown();
    // The new controller knows only what Shutdown left in the files, so the values checked below
    // have been written and read back.
    Make();
    ASSERT_TRUE(C->OpenSong(A.Name()));
    EXPECT_TRUE(C->PracticeKept());
    EXPECT_EQ(C->TempoPercent(), 75);
    EXPECT_EQ(C->TempoBpm(), 90);
    EXPECT_EQ(C->Transpose(), 2);
    EXPECT_EQ(C->Mutes(), Mutes);
    EXPECT_EQ(C->Practice().LoopFirstBar, 0);
    EXPECT_EQ(C->Practice().LoopLastBar, 1);
    // The iterator must have the mutes as well; values restored only in the controller would show
    // as muted and still sound.
    EXPECT_TRUE(C->Player().Iterator().ChannelMuted(9));
    // B was changed, so it is kept too.
    ASSERT_TRUE(C->OpenSong(B.Name()));
    EXPECT_TRUE(C->PracticeKept());
    EXPECT_EQ(C->Transpose(), -3);

    // Backspace: B's own values, forgotten.
    C->ResetSongPractice();
    EXPECT_FALSE(C->PracticeKept());
    EXPECT_EQ(C->Transpose(), 0);
    EXPECT_EQ(C->UserMutes(), (std::array<bool, 16>{}));
    // Reset removes the entry as well as the values in use, and only for the open song: A's entry
    // remains.
    EXPECT_FALSE(C->Memory().Find(B.Name()).has_value());
    EXPECT_TRUE(C->Memory().Find(A.Name()).has_value());
}

TEST_F(PlaybackControllerTest, ASongOnlyLookedAtIsNotKept)
{
    testmidi::TempFile A("a.mid", Song(4)), B("b.mid", Song(4));
    ASSERT_TRUE(C->OpenSong(A.Name()));
    // Playing moves the position but changes no practice value, so neither opening B nor the
    // shutdown has anything to remember.
    C->Play();
    PlayMs(500);
    ASSERT_TRUE(C->OpenSong(B.Name()));
    C->Shutdown();
    EXPECT_EQ(C->Memory().Count(), 0u);
}

} // namespace
