// `vendrel --render` when the output cannot take the sound: a full disk in every
// format (a small tmpfs where the test may mount one, else a file size limit that
// fails the writes at byte N), /dev/full, a render killed before its end, a link
// another user planted in a shared folder, a FIFO nobody reads, a song that would
// last days. The old file stays, nothing is left behind, the exit code says it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <grp.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/RenderCommand.h"
#include "platform/MidiDevice.h"
#include "platform/SoundFile.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"

namespace {

namespace fs = std::filesystem;
using testmidi::Bytes;
using testmidi::TempFile;
using testmidi::Track;

// Renders small generated songs into outputs that fail, and checks the exit code, the exact
// message and what is left in the folder. Most tests start the real program in a forked child,
// because limits, mounts, a changed user and signals must not touch the test process itself.
// RunProgram collects the exit code and standard error, and JudgeFailedRender holds the rules
// shared by the full-disk cases. Only the last test also calls RunRenderCommand directly.
constexpr uid_t NobodyUid = 65534;
constexpr gid_t NobodyGid = 65534;

// A minute of piano chords: more than the small disk below holds in any format.
Bytes MinuteSong()
{
    Track t;
    t.Tempo(0, 500000).Program(0, 0, 0);
    // Each beat is 240 ticks, one quarter of 500 ms, so 120 beats make 60 seconds. Only the first
    // NoteOff carries the delta; the other two follow at the same tick. The moduli 24, 17 and 11
    // share no factor, so no chord comes twice within the song.
    for (int beat = 0; beat < 120; ++beat) {
        t.NoteOn(0, 0, 48 + beat % 24, 100).NoteOn(0, 0, 55 + beat % 17, 90).NoteOn(0, 0, 64 + beat % 11, 80);
        t.NoteOff(240, 0, 48 + beat % 24).NoteOff(0, 0, 55 + beat % 17).NoteOff(0, 0, 64 + beat % 11);
    }
    t.End(0);
    return testmidi::Smf(0, 240, {t});
}

// At 500 ticks a quarter and 500 ms a quarter one tick is 1 ms: the note sounds from 100 to 600 ms
// and the track ends at 700 ms.
Bytes ShortSong()
{
    Track t;
    t.Tempo(0, 500000).Program(0, 0, 0);
    t.NoteOn(100, 0, 60, 100).NoteOff(500, 0, 60).End(100);
    return testmidi::Smf(0, 500, {t});
}

// A note held for 2^28 - 1 ticks: a broken delta time, 93 hours at this tempo.
Bytes DaysLongSong()
{
    Track t;
    // 0x0FFFFFFF is the largest delta time a MIDI file can hold. 268435455 ticks / 480 * 0.6 s is
    // about 335544 s or 5592 minutes, far above the default limit of 360 minutes.
    t.Tempo(0, 600000).NoteOn(0, 0, 60, 100).NoteOff(0x0FFFFFFF, 0, 60).End(0);
    return testmidi::Smf(0, 480, {t});
}

// A file that cannot be opened reads as "", the same as an empty one, so a check for a missing
// file has to use fs::exists.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a child process looks at it.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sorted, because directory_iterator gives no fixed order. Names with a leading dot are listed
// too, which is how leftover hidden files show up.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    int Exit = -1;            // the exit code; -1 when a signal ended it
    std::string Errors;       // its standard error
};

// Runs the program with args; Prepare runs in the child before the program starts.
Outcome RunProgram(const std::vector<std::string>& args, const std::function<void()>& prepare = {})
{
    // Standard error goes to a file rather than a pipe, so the child cannot block on a full pipe
    // while the parent waits for its end.
    char errorsPath[] = "/tmp/vendrel-render-errors-XXXXXX";
    const int errorsFile = mkstemp(errorsPath);
    const pid_t child = fork();
    if (child == 0) {
        // Redirected before prepare runs, so whatever prepare reports also lands in Errors.
        dup2(errorsFile, 2);
        if (prepare)
            prepare();
        // The pointers borrow the strings in args, which live in the child until execv replaces
        // its memory.
        std::vector<char*> argv{const_cast<char*>(VENDREL_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VENDREL_PROGRAM, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
        // copied from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    // A signal handled in the parent can end the wait early with EINTR; the child has not ended
    // then, so the wait starts again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome run;
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Errors = Read(errorsPath);
    close(errorsFile);
    unlink(errorsPath);
    return run;
}

// Body's result in a forked child (0..255), -1 when it died by a signal.
int InChild(const std::function<int()>& body)
{
    // body works on a copy of this process's memory: a gtest failure recorded there would be lost,
    // so the verdict has to travel back as the exit code.
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A tmpfs of Bytes at folder, seen by this process alone (a mount namespace of its
// own, gone with it). False where that is not allowed (not root, in a container).
bool MountPrivateDisk(const fs::path& folder, std::size_t bytes)
{
    // Call it only in a child, since unshare changes the calling process for good. Marking every
    // mount private keeps the new tmpfs from spreading back to the parent namespace where mounts
    // are shared.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

bool CanMountPrivateDisk()
{
    // A function's static is set once, so the probe runs on the first call and later calls reuse
    // its answer.
    static const bool can = [] {
        char folder[] = "/tmp/vendrel-mount-probe-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        // The trial mount is made in a child and vanishes with it, so rmdir below finds a plain
        // empty folder.
        const int result = InChild([&] { return MountPrivateDisk(folder, 65536) ? 0 : 1; });
        rmdir(folder);
        return result == 0;
    }();
    return can;
}

// A skip in SetUp keeps the test body from running, so the tests below may count on a SoundFont
// being there.
class RenderFailuresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vendrel::HaveSoundFont())
            GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
};

// What a failed render must leave: exit 1, the old file as it was, no hidden file.
// Returns "" or what went wrong.
std::string JudgeFailedRender(const Outcome& run, const fs::path& out, const std::string& old, const char* reason)
{
    // Complaints are gathered in a string instead of EXPECT calls, because one caller runs in a
    // forked child where gtest's results would be lost. All four checks run, so one failure does
    // not hide another.
    std::string wrong;
    if (run.Exit != 1)
        wrong += "exit " + std::to_string(run.Exit) + "; ";
    if (run.Errors.find(reason) == std::string::npos)
        wrong += "said \"" + run.Errors + "\"; ";
    if (Read(out) != old)
        wrong += "the old file changed; ";
    // The program's hidden files have ".part-" in their names and lie beside the output, so only
    // that folder is searched. Other files there, such as the filler of the full disk, are no
    // fault.
    for (const std::string& name : Entries(out.parent_path()))
        if (name.find(".part-") != std::string::npos)
            wrong += "left " + name + "; ";
    return wrong;
}

TEST_F(RenderFailuresTest, AFullDiskFailsEveryFormatAndKeepsTheOldFile)
{
    TempFile song("song.mid", MinuteSong());
    const bool tmpfs = CanMountPrivateDisk();
    if (!tmpfs)
        std::fprintf(stderr, "no private tmpfs here: a file size limit fails the writes instead\n");
    // 20000 bytes fit easily on the disk of 256 KiB, and a render that touched the old file would
    // change its length or its letters.
    const std::string old(20000, 'o');
    for (const std::string& format : vendrel::WritableSoundFormats()) {
        for (const bool fullFromStart : {false, true}) {
            SCOPED_TRACE(format + (fullFromStart ? ", full from the start" : ", full on the way"));
            // Every format and case has a folder of its own, so what one case leaves cannot count
            // against the next.
            const fs::path disk = song.Folder() / ("disk-" + format + (fullFromStart ? "-0" : "-1"));
            fs::create_directory(disk);
            const fs::path out = disk / ("x." + format);
            std::string wrong;
            if (tmpfs) {
                // The checks run where the disk is seen: in the child that mounted it.
                const int result = InChild([&] {
                    // 2 stands for a failed mount and 1 for a failed check, so the number that
                    // EXPECT_EQ prints tells them apart.
                    if (!MountPrivateDisk(disk, 256 * 1024))
                        return 2;
                    Write(out, old);
                    if (fullFromStart) {
                        // Written after the old file, which needs its room first. Blocks of 4096
                        // bytes go in until a write fails, so the render finds the disk full at
                        // its start.
                        std::ofstream filler(disk / "filler", std::ios::binary);
                        const std::string block(4096, 'f');
                        while (filler.write(block.data(), std::streamsize(block.size())))
                            ;
                    }
                    // The program is a child of this child and inherits its mount namespace, so it
                    // sees the same small disk.
                    const Outcome run = RunProgram({"--render", song.Name(), "--out", out.string()});
                    const std::string judged = JudgeFailedRender(run, out, old, "No space left on device");
                    if (!judged.empty())
                        std::fprintf(stderr, "%s\n", judged.c_str());
                    return judged.empty() ? 0 : 1;
                });
                EXPECT_EQ(result, 0);
            } else {
                Write(out, old);
                const rlim_t limit = fullFromStart ? 0 : 64 * 1024;
                const Outcome run = RunProgram({"--render", song.Name(), "--out", out.string()}, [limit] {
                    // By default SIGXFSZ kills the process that passes the limit. When it is
                    // ignored the write fails with EFBIG, "File too large", which the program can
                    // report. An ignored signal and the limit both outlast execv.
                    signal(SIGXFSZ, SIG_IGN);
                    const rlimit at{limit, limit};
                    setrlimit(RLIMIT_FSIZE, &at);
                });
                wrong = JudgeFailedRender(run, out, old, "File too large");
                EXPECT_EQ(wrong, "");
            }
        }
    }
}

TEST_F(RenderFailuresTest, DevFullFailsEveryFormat)
{
    TempFile song("song.mid", ShortSong());
    // libsndfile's Ogg writer does not free its Vorbis state when its first header
    // cannot be written; the leak checker is told of those libraries' leaks alone.
    const fs::path suppressions = song.Folder() / "lsan.supp";
    Write(suppressions, "leak:libvorbis.so\nleak:libogg.so\n");
    for (const std::string& format : vendrel::WritableSoundFormats()) {
        SCOPED_TRACE(format);
        // /dev/full has no extension to choose a format by, so --format names it. The device
        // refuses every write with ENOSPC.
        const Outcome run = RunProgram({"--render", song.Name(), "--out", "/dev/full", "--format", format}, [&] {
            // print_suppressions=0 keeps the leak checker's own summary out of standard error,
            // which is compared as a whole below. Set in the child, the variable does not reach
            // this process.
            setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + suppressions.string()).c_str(), 1);
        });
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Errors, "vendrel: cannot write /dev/full: No space left on device\n");
    }
}

TEST_F(RenderFailuresTest, TheNextRenderClearsWhatKilledRendersLeft)
{
    TempFile song("song.mid", ShortSong());
    // The child ends at once and is waited for, which gives the number of a process that is gone.
    // Without the wait it would stay a zombie and its number would still count as a process.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    // The number after ".part-" is the process that made the file. Three cases follow: its maker
    // is gone, its maker still runs, and "12x", which is no process number.
    const std::string dead = ".x.wav.part-" + std::to_string(gone) + "-0";
    const std::string running = ".x.wav.part-" + std::to_string(getpid()) + "-0";   // this test runs
    const std::string notOurs = ".x.wav.part-12x-0";
    for (const std::string& name : {dead, running, notOurs})
        Write(song.Folder() / name, "left");
    // The output is y.wav while the leftovers are named after x.wav, so clearing goes by the
    // folder and not by the output's name.
    const Outcome run = RunProgram({"--render", song.Name(), "--out", (song.Folder() / "y.wav").string()});
    EXPECT_EQ(run.Exit, 0) << run.Errors;
    // Only the dead process's file may go. A running render still needs its own, and a name that
    // does not fit the pattern is left alone.
    std::vector<std::string> expected{running, notOurs, "song.mid", "y.wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(song.Folder()), expected);
}

TEST_F(RenderFailuresTest, AKilledRenderLeavesOnlyWhatTheNextOneClears)
{
    TempFile song("song.mid", MinuteSong());
    const fs::path out = song.Folder() / "x.flac";
    const pid_t child = fork();
    if (child == 0) {
        execl(VENDREL_PROGRAM, VENDREL_PROGRAM, "--render", song.Name().c_str(), "--out", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Killed once its hidden file is there.
    for (int i = 0; i < 3000; ++i) {
        const auto names = Entries(song.Folder());
        if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.find(".part-") != n.npos; }))
            break;
        // 3000 rounds of 5 ms give the hidden file at least 15 seconds to appear before the test
        // goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the program gets no chance to remove its file. The minute-long
    // song gives the signal time to arrive before the render is done.
    kill(child, SIGKILL);
    // Waiting also frees the process number; the next render can then tell that the file's maker
    // is gone.
    waitpid(child, nullptr, 0);
    ASSERT_EQ(Entries(song.Folder()).size(), 2u) << "the killed render's hidden file";
    // This song lies in a folder of its own, so only the output's folder links the second render
    // to the first one's leftovers.
    TempFile other("other.mid", ShortSong());
    const Outcome run = RunProgram({"--render", other.Name(), "--out", (song.Folder() / "y.ogg").string()});
    EXPECT_EQ(run.Exit, 0) << run.Errors;
    EXPECT_EQ(Entries(song.Folder()), (std::vector<std::string>{"song.mid", "y.ogg"}));
}

TEST_F(RenderFailuresTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a link as a second user needs root (to become nobody)";
    TempFile song("song.mid", ShortSong());
    // The second user has to pass through this folder to reach the shared one inside it.
    chmod(song.Folder().c_str(), 0755);
    const fs::path shared = song.Folder() / "tmp";
    fs::create_directory(shared);
    // World-writable with the sticky bit, as /tmp is. chmod sets the mode exactly, where the mode
    // of a newly created folder depends on the umask.
    chmod(shared.c_str(), 01777);
    const fs::path thesis = song.Folder() / "thesis.txt";
    Write(thesis, "years of work");
    // Following the first link would overwrite a file that exists; following the second would
    // create one that does not.
    for (const std::string& target : {thesis.string(), (song.Folder() / "not-there.txt").string()}) {
        SCOPED_TRACE(target);
        const fs::path link = shared / "k.wav";
        fs::remove(link);
        ASSERT_EQ(InChild([&] {
                      // The user changes last: once root is given up, the groups can no longer be
                      // changed. None of this can be undone, hence the child. 2 means the change
                      // failed, 3 the link.
                      if (setgroups(0, nullptr) != 0 || setgid(NobodyGid) != 0 || setuid(NobodyUid) != 0)
                          return 2;
                      return symlink(target.c_str(), link.c_str()) == 0 ? 0 : 3;
                  }),
                  0);
        const Outcome run = RunProgram({"--render", song.Name(), "--out", link.string()});
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Errors, "vendrel: cannot write " + link.string() +
                                  ": it is a symbolic link that belongs to another user in a shared folder, "
                                  "which is not followed\n");
        EXPECT_EQ(Read(thesis), "years of work");
        EXPECT_FALSE(fs::exists(song.Folder() / "not-there.txt"));
        // The refusal leaves the link itself in place as well, and the listing below shows that no
        // hidden file was begun beside it.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Entries(shared), std::vector<std::string>{"k.wav"});
    }

    // The user's own link to the user's own file is followed, as before.
    const fs::path own = song.Folder() / "own.wav";
    fs::remove(shared / "k.wav");
    fs::create_symlink(own, shared / "k.wav");
    const Outcome run = RunProgram({"--render", song.Name(), "--out", (shared / "k.wav").string()});
    EXPECT_EQ(run.Exit, 0) << run.Errors;
    // 44 bytes are the size of a plain WAV header, so a larger file holds sound. own.wav did not
    // exist before: the render made it through the link.
    EXPECT_GT(fs::file_size(own), 44u);
    // Moving a finished file onto the link's own name would have replaced the link; the result has
    // to go to its target.
    EXPECT_TRUE(fs::is_symlink(shared / "k.wav"));
}

TEST_F(RenderFailuresTest, AFifoWithoutAReaderSaysItWaits)
{
    TempFile song("song.mid", ShortSong());
    const fs::path fifo = song.Folder() / "stream";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path errors = song.Folder() / "errors.txt";
    const pid_t child = fork();
    if (child == 0) {
        // The messages go to a file with a known path, so the test can read them while the program
        // still waits. RunProgram would return only after its end.
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        execl(VENDREL_PROGRAM, VENDREL_PROGRAM, "--render", song.Name().c_str(), "--out", fifo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Opening a FIFO for writing blocks until a reader comes. A short wait is normal, so at 300 ms
    // nothing may have been said yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Read(errors), "") << "said before a second had passed";
    std::string said;
    // Looks every 20 ms for up to 20 seconds and stops at the first text.
    for (int i = 0; i < 1000 && said.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        said = Read(errors);
    }
    EXPECT_EQ(said, "vendrel: waiting for a reader on " + fifo.string() + "\n");
    // A reader comes: the stream flows and the render ends well.
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::size_t bytes = 0;
    char buffer[65536];
    // read returns 0 once the writer has closed its end, so the loop takes in the whole stream and
    // the program never stays blocked on a full FIFO.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes += std::size_t(n);
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(bytes, 44u);
    EXPECT_EQ(Read(errors), said) << "said once";
}

TEST_F(RenderFailuresTest, EveryFormatRefusesASongLongerThanTheLimitAtOnce)
{
    TempFile song("song.mid", DaysLongSong());
    for (const std::string& format : vendrel::WritableSoundFormats()) {
        SCOPED_TRACE(format);
        const fs::path out = song.Folder() / ("x." + format);
        const auto start = std::chrono::steady_clock::now();
        const Outcome run = RunProgram({"--render", song.Name(), "--out", out.string()});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "refused before rendering";
        EXPECT_EQ(run.Exit, 1);
        // The song breaks both limits, and for wav the format's own is the one reported. About
        // 335544 s at 44100 frames a second are 14.8 billion frames, more than WAV's 32-bit sizes
        // can count even at one byte a frame.
        if (format == "wav")
            EXPECT_NE(run.Errors.find("longer than a wav file can hold"), std::string::npos) << run.Errors;
        else
            EXPECT_NE(run.Errors.find("longer than the longest render of 360 minutes (--max-length MINUTES"),
                      std::string::npos)
                << run.Errors;
        EXPECT_FALSE(fs::exists(out));
    }
    // Lifting the limit leaves the format's own.
    const Outcome wav = RunProgram({"--render", song.Name(), "--out", (song.Folder() / "y.wav").string(),
                                "--max-length", "100000"});
    EXPECT_EQ(wav.Exit, 1);
    EXPECT_NE(wav.Errors.find("longer than a wav file can hold"), std::string::npos) << wav.Errors;
}

TEST_F(RenderFailuresTest, MaxLengthLiftsAndLowersTheLimit)
{
    TempFile song("song.mid", MinuteSong());   // a minute and the tail
    const fs::path out = song.Folder() / "x.ogg";
    // Runs the command in this process with its messages thrown away; only the exit code counts
    // here.
    const auto Render = [&](std::optional<std::string> maxLength) {
        vendrel::RenderArguments args;
        args.Song = song.Name();
        args.Out = out.string();
        args.MaxLength = std::move(maxLength);
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const int code = vendrel::RunRenderCommand(args, quiet);
        std::fclose(quiet);
        return code;
    };
    // The notes alone fill 60 seconds and the tail comes on top, so one minute is too short and
    // two are enough. This case comes first, while no earlier output could hide a file made by
    // mistake.
    EXPECT_EQ(Render("1"), 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Render("2"), 0);
    EXPECT_TRUE(fs::exists(out));
    // Zero is no valid length: it counts as a bad argument with exit 2, not as a failed render
    // with exit 1, and does not mean "no limit".
    EXPECT_EQ(Render("0"), 2);
    vendrel::RenderArguments plain;
    plain.Song = "a.mid";
    plain.Out = "a.wav";
    EXPECT_EQ(vendrel::RenderOptionsOf(plain).MaxLengthMinutes, vendrel::DefaultMaxRenderMinutes);
    // The program takes it as its other render options.
    const Outcome run = RunProgram({"--render", song.Name(), "--out", out.string(), "--max-length=1"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Errors.find("longer than the longest render of 1 minutes"), std::string::npos) << run.Errors;
}

} // namespace
