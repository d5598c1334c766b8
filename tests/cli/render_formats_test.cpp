// `vendrel --render` into every sound format this system writes, into a FIFO and to
// standard output, read back through libsndfile: rate, channels, length, sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sndfile.h>
#include <string>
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

// One piano note from 100 ms to 600 ms, 500 ticks a quarter at 500 ms a quarter.
Bytes ShortSong()
{
    Track t;
    t.Tempo(0, 500000).Program(0, 0, 0);
    t.NoteOn(100, 0, 60, 100).NoteOff(500, 0, 60).End(100);
    return testmidi::Smf(0, 500, {t});
}

// Opened stays false and the rest zero when the file cannot be read. A frame is one sample for
// each channel, so 88200 samples in stereo are 44100 frames; the test for zero channels keeps
// Frames from dividing by zero. Peak is the largest absolute sample, 0 without any.
struct ReadBack {
    bool Opened = false;
    int MajorFormat = 0;
    int SampleRate = 0;
    int Channels = 0;
    std::vector<float> Samples;   // interleaved
    long Frames() const { return Channels ? long(Samples.size()) / Channels : 0; }
    float Peak() const
    {
        float peak = 0;
        for (float s : Samples)
            peak = std::max(peak, std::fabs(s));
        return peak;
    }
};

// The whole file, read to its end (so a stream's unknown length counts as what is there).
ReadBack ReadSound(const std::string& path)
{
    ReadBack r;
    // libsndfile wants the format field to be zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return r;
    r.Opened = true;
    // The mask keeps the container type alone and drops the sample encoding, so the value compares
    // directly with those of LibraryFormat.
    r.MajorFormat = info.format & SF_FORMAT_TYPEMASK;
    r.SampleRate = info.samplerate;
    r.Channels = info.channels;
    std::vector<float> block(4096 * std::size_t(std::max(info.channels, 1)));
    // sf_readf_float counts frames, not samples, so n is multiplied by the channels. The last
    // block is usually short, and only its filled part is added.
    for (sf_count_t n; (n = sf_readf_float(file, block.data(), 4096)) > 0;)
        r.Samples.insert(r.Samples.end(), block.begin(), block.begin() + n * info.channels);
    sf_close(file);
    return r;
}

int ExitCodeOf(const vendrel::RenderArguments& args, std::string* errors = nullptr)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream writes into memory it allocates itself. buffer and size are settled only after
    // fclose, so errors is copied after it, and the memory is the caller's to free.
    std::FILE* stream = open_memstream(&buffer, &size);
    const int code = vendrel::RunRenderCommand(args, stream);
    std::fclose(stream);
    if (errors)
        errors->assign(buffer, size);
    std::free(buffer);
    return code;
}

// Every name besides the first three counts as MPEG, the container libsndfile uses for mp3.
int LibraryFormat(const std::string& name)
{
    if (name == "wav")
        return SF_FORMAT_WAV;
    if (name == "flac")
        return SF_FORMAT_FLAC;
    if (name == "ogg")
        return SF_FORMAT_OGG;
    return SF_FORMAT_MPEG;
}

// Sorted so it can be compared with a fixed list. Hidden files are included, so a leftover would
// make the comparison fail.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Everything the FIFO at path carries until its writer closes it, read on a thread.
class FifoReader {
public:
    // Opening a FIFO blocks until its other end is opened too. The reader therefore waits on a
    // thread of its own while the render, on the test's thread, opens the writing end.
    explicit FifoReader(const std::string& path)
        : FThread([this, path] {
              const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
              if (fd < 0)
                  return;
              char buffer[65536];
              // 0 means the writer has closed and ends the loop; a read broken off by a signal is
              // tried again and adds nothing.
              for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
                  if (n > 0)
                      FBytes.append(buffer, std::size_t(n));
              close(fd);
          })
    {
    }
    // Call it once, after the render: it waits for the writer to close. FBytes belongs to the
    // thread until join returns, and a std::thread destroyed without join would end the whole
    // program.
    std::string Finish()
    {
        FThread.join();
        return FBytes;
    }

private:
    // Declared before the thread, since members are built in this order and the thread appends to
    // FBytes as soon as it starts.
    std::string FBytes;
    std::thread FThread;
};

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function that returns void.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

class RenderFormatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vendrel::HaveSoundFont())
            GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
};

TEST_F(RenderFormatsTest, EachFormatReadsBackWithTheRateChannelsAndLengthOfTheWav)
{
    TempFile song("song.mid", ShortSong());
    const fs::path wavPath = song.Folder() / "reference.wav";
    ASSERT_EQ(ExitCodeOf({.Song = song.Name(), .Out = wavPath.string()}), 0);
    const ReadBack wav = ReadSound(wavPath);
    ASSERT_TRUE(wav.Opened);
    // More than 44100 frames is more than a second, although the track ends after 700 ms: the
    // note's fading is part of the file.
    ASSERT_GT(wav.Frames(), 44100);   // the note and its tail

    const std::vector<std::string> formats = vendrel::WritableSoundFormats();
    ASSERT_GE(formats.size(), 3u) << "wav, flac and ogg at least";
    for (const std::string& name : formats) {
        SCOPED_TRACE(name);
        // Upper case extensions choose as well; --format wins over the extension.
        for (const auto& [file, format] : std::vector<std::pair<std::string, std::optional<std::string>>>{
                 {"out." + name, std::nullopt},
                 {"OUT." + std::string(name == "wav" ? "WAV" : name), std::nullopt},
                 {"out.wrong-extension", name}}) {
            const fs::path out = song.Folder() / file;
            const vendrel::RenderArguments args{.Song = song.Name(), .Out = out.string(), .Format = format};
            std::string errors;
            ASSERT_EQ(ExitCodeOf(args, &errors), 0) << errors;
            const ReadBack r = ReadSound(out);
            ASSERT_TRUE(r.Opened) << file;
            // For "out.wrong-extension" only --format can have chosen this, since the extension
            // names no format.
            EXPECT_EQ(r.MajorFormat, LibraryFormat(name)) << file;
            EXPECT_EQ(r.SampleRate, 44100);
            EXPECT_EQ(r.Channels, 2);
            // Lossy encoders add their own delay and padding (at most a few blocks).
            const long slack = name == "wav" || name == "flac" ? 0 : 4 * 1152;
            // The slack of 4 * 1152 is 4608 frames, about a tenth of a second at 44100. For wav
            // and flac it is 0, so the length has to match exactly.
            EXPECT_NEAR(double(r.Frames()), double(wav.Frames()), double(slack)) << file;
            // Lossy formats change the samples, so their peak may differ by a quarter of the
            // reference; lossless ones have to hit it exactly.
            EXPECT_NEAR(r.Peak(), wav.Peak(), name == "wav" || name == "flac" ? 0.0 : 0.25 * wav.Peak());
            // Removed so the next case writes a new file and cannot pass on the sound of the last
            // one.
            fs::remove(out);
        }
    }
    if (std::find(formats.begin(), formats.end(), "flac") != formats.end()) {
        // Lossless: the same samples.
        const fs::path flac = song.Folder() / "same.flac";
        ASSERT_EQ(ExitCodeOf({.Song = song.Name(), .Out = flac.string()}), 0);
        EXPECT_EQ(ReadSound(flac).Samples, wav.Samples);
    }
}

TEST_F(RenderFormatsTest, AFifoIsWrittenInPlaceAsAStream)
{
    TempFile song("song.mid", ShortSong());
    const fs::path wavPath = song.Folder() / "reference.wav";
    ASSERT_EQ(ExitCodeOf({.Song = song.Name(), .Out = wavPath.string()}), 0);
    const ReadBack wav = ReadSound(wavPath);

    for (const auto& [fifoName, format] : std::vector<std::pair<std::string, std::string>>{
             {"stream.wav", ""}, {"stream", ""}, {"stream.flac", ""}, {"stream.snd", "ogg"}}) {
        SCOPED_TRACE(fifoName);
        const fs::path fifo = song.Folder() / fifoName;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reader has to be there before the render starts, or the render would wait for one on
        // this same thread without end.
        FifoReader reader(fifo);
        vendrel::RenderArguments args{.Song = song.Name(), .Out = fifo.string()};
        if (!format.empty())
            args.Format = format;
        std::string errors;
        EXPECT_EQ(ExitCodeOf(args, &errors), 0) << errors;
        const std::string bytes = reader.Finish();

        struct stat st{};
        ASSERT_EQ(stat(fifo.c_str(), &st), 0);
        // A finished file moved onto this path would have replaced the FIFO, and the reader would
        // have received nothing.
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is no regular file now";
        const fs::path copy = song.Folder() / ("copy-" + fifoName);
        WriteFile(copy, bytes);
        const ReadBack r = ReadSound(copy);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.SampleRate, 44100);
        EXPECT_EQ(r.Channels, 2);
        // The cases without --format are lossless, so every sample has to match. Ogg is lossy, so
        // only its length is compared, with the slack used for files.
        if (format.empty()) {
            EXPECT_EQ(r.Samples, wav.Samples) << "the same sound as the file";
        } else {
            EXPECT_EQ(r.MajorFormat, SF_FORMAT_OGG);
            EXPECT_NEAR(double(r.Frames()), double(wav.Frames()), 4 * 1152.0);
        }
        fs::remove(copy);
        fs::remove(fifo);
    }
    // With the copies and FIFOs removed, a hidden file left beside the output would show here.
    EXPECT_EQ(Entries(song.Folder()), (std::vector<std::string>{"reference.wav", "song.mid"}));
}

TEST_F(RenderFormatsTest, AnExistingOutputKeepsItsModeAndANewOneFollowsTheUmask)
{
    TempFile song("song.mid", ShortSong());
    const fs::path out = song.Folder() / "out.flac";
    WriteFile(out, "old");
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    ASSERT_EQ(ExitCodeOf({.Song = song.Name(), .Out = out.string()}), 0);
    struct stat st{};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // 07777 keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(ReadSound(out).Opened);

    // The umask belongs to the whole process, so it is put back before the ASSERT that could leave
    // the test early. A new file's 0666 without 027 is 0640.
    const mode_t old = umask(027);
    const fs::path fresh = song.Folder() / "fresh.ogg";
    const int code = ExitCodeOf({.Song = song.Name(), .Out = fresh.string()});
    umask(old);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(RenderFormatsTest, AnOutputThatCannotBeWrittenIsRefusedAndKept)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    TempFile song("song.mid", ShortSong());
    const fs::path out = song.Folder() / "out.wav";
    WriteFile(out, "keep me");
    // The folder stays writable, so a new file could still be moved over this one. The refusal has
    // to come from the file's own mode.
    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
    std::string errors;
    EXPECT_EQ(ExitCodeOf({.Song = song.Name(), .Out = out.string()}, &errors), 1);
    EXPECT_EQ(errors, "vendrel: cannot write " + out.string() + ": Permission denied\n");
    EXPECT_EQ(Entries(song.Folder()), (std::vector<std::string>{"out.wav", "song.mid"}));
}

// The program itself: standard output as the target, and a hang-up during a render.
class RenderProgramTest : public RenderFormatsTest {};

TEST_F(RenderProgramTest, StandardOutputCarriesTheStream)
{
    TempFile song("song.mid", ShortSong());
    const fs::path wavPath = song.Folder() / "reference.wav";
    ASSERT_EQ(ExitCodeOf({.Song = song.Name(), .Out = wavPath.string()}), 0);
    const ReadBack wav = ReadSound(wavPath);

    for (const std::string format : {"", "flac"}) {
        SCOPED_TRACE(format);
        // The shell takes the command apart, so the song's path stands in quotes.
        const std::string command = std::string(VENDREL_PROGRAM) + " --render '" + song.Name() + "' --out -" +
                                    (format.empty() ? "" : " --format " + format);
        // popen passes on standard output alone, so messages on standard error cannot mix with the
        // sound.
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string bytes;
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0);
        const fs::path copy = song.Folder() / "copy";
        WriteFile(copy, bytes);
        const ReadBack r = ReadSound(copy);
        ASSERT_TRUE(r.Opened);
        // "-" has no extension to go by, so without --format the stream is a WAV.
        EXPECT_EQ(r.MajorFormat, format.empty() ? SF_FORMAT_WAV : SF_FORMAT_FLAC);
        EXPECT_EQ(r.Samples, wav.Samples);
    }
}

TEST_F(RenderProgramTest, AHangUpEndsARenderLikeAnInterrupt)
{
    TempFile song("song.mid", ShortSong());
    const fs::path fifo = song.Folder() / "stream.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path errors = song.Folder() / "errors.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        execl(VENDREL_PROGRAM, VENDREL_PROGRAM, "--render", song.Name().c_str(), "--out", fifo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The program has opened the FIFO and written its header: its handlers are in place.
    // Nothing more is read, so it waits on the full FIFO when the signal comes.
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char header[44];
    // The song has more than 44100 stereo frames, so over 88200 bytes even at one byte a sample.
    // That is more than the 64 KiB a Linux pipe holds by default, so the program cannot finish
    // before the signal.
    ASSERT_EQ(read(fd, header, sizeof header), ssize_t(sizeof header));
    kill(child, SIGHUP);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Closed only after the program has ended. Without a reader its write would fail with a broken
    // pipe, and the test would no longer show the hang-up.
    close(fd);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    // 130 is 128 + 2, the usual code for an interrupt (SIGINT), though the signal sent was SIGHUP,
    // which is 1.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::FILE* f = std::fopen(errors.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char said[256] = {};
    // One byte less than the zeroed buffer is read, so the text always ends in a zero.
    std::fread(said, 1, sizeof said - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(said), "vendrel: interrupted; the stream ends here\n");
}

} // namespace
