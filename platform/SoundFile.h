#pragma once
// Writes stereo sound files through libsndfile: WAV (16-bit PCM), FLAC (16-bit),
// Ogg Vorbis and MP3 (where the installed libsndfile has an MP3 encoder).
//
//   SoundFileWriter out("song.flac", 44100, SoundFormat::Flac);   // ESoundFile
//   out.Write(left, right, frames);      // floats in -1..1, clipped beyond
//   out.Commit();                        // the file complete under its name
//
// Targets:
// - a regular file (or a new name): written to a hidden file beside it
//   (".NAME.part-PID-N"), which replaces the target only at Commit, with the old
//   file's permission bits (a new file gets 0666 less the umask). Every write,
//   libsndfile's encoders' included, and the final flush and close are checked; a
//   failure, or a writer destroyed before Commit, removes the hidden file, so the
//   target is either untouched or the whole new file. Hidden files of this user's
//   renders that were killed (their process is gone) are removed when the next
//   render opens in that folder. A symbolic link is followed only under the rule
//   of the settings writer (platform/AtomicFile.h: this user's own link to this
//   user's file); another user's link, as one planted in /tmp, is refused.
// - a FIFO or a character device, and "-" (standard output): written in place as
//   a stream, never replaced by a regular file. Opening a FIFO waits for its
//   reader (Wait hears of it). A WAV stream carries the largest sizes in its
//   header, as streamed WAV does, since its real length is known only at the end.
// Whatever cannot take the file (a folder, a read-only file, a folder without
// write permission, a terminal as standard output) is refused by the constructor,
// before any sound is made. One thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Exceptions.h"

struct sf_private_tag;   // libsndfile's SNDFILE

namespace vendrel {

// The file could not be written: "cannot write <path>: <reason>".
class ESoundFile : public Exception {
public:
    using Exception::Exception;
};

enum class SoundFormat { Wav, Flac, OggVorbis, Mp3 };

// "wav", "flac", "ogg" (also "oga"), "mp3", in any case; nullopt for others.
std::optional<SoundFormat> SoundFormatNamed(const std::string& Name);
// The format its extension names ("x.FLAC": Flac); nullopt without a known one.
std::optional<SoundFormat> SoundFormatOfPath(const std::string& Path);
// The short name: "wav", "flac", "ogg", "mp3".
const char* SoundFormatName(SoundFormat Format);
// Whether the installed libsndfile can write Format.
bool SoundFormatWritable(SoundFormat Format);
// The names of the writable formats, in the order above.
std::vector<std::string> WritableSoundFormats();
// Whether Path is written in place as a stream: "-", a FIFO, a character device.
bool SoundFileIsStream(const std::string& Path);
// The most frames a file of Format can hold (WAV counts its size in 32 bits).
uint64_t MaxSoundFileFrames(SoundFormat Format);

// Called every few milliseconds while the writer waits to open its target (a FIFO
// for its reader) with the milliseconds waited; it may throw to give up.
using SoundFileWait = std::function<void(int WaitedMs)>;

class SoundFileWriter {
public:
    static constexpr int Channels = 2;

    // Opens the target (above). Raises ESoundFile, also for a format this
    // libsndfile cannot write; nothing of it is left then.
    SoundFileWriter(const std::string& Path, uint32_t SampleRate, SoundFormat Format,
                    const SoundFileWait& Wait = {});
    // Removes the hidden file unless committed; a stream is just closed.
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Appends frames stereo frames (samples in -1..1; beyond is clipped, NaN is 0).
    // Raises ESoundFile when the target refuses them or the file would pass
    // MaxSoundFileFrames.
    void Write(const float* Left, const float* Right, std::size_t Frames);
    // Completes the file: for a regular file, flushes it to the disk and renames it
    // over the target (which stays as it was when this raises ESoundFile).
    void Commit();

    uint64_t Frames() const { return FFrames; }
    // Written in place (FIFO, character device, standard output).
    bool IsStream() const { return FStream; }

private:
    struct Handles;
    void Open(const SoundFileWait& Wait);
    void OpenFifo(const SoundFileWait& Wait);
    // Closes everything and removes the hidden file unless committed.
    void Abandon();
    // Raises ESoundFile when a write so far failed (libsndfile's own or its virtual
    // file's); Code is the errno the last call left.
    void CheckWritten(int Code) const;
    [[noreturn]] void Fail(int Error) const;
    // libsndfile's reason for Sound (null: the last open), or Code's when a stream's call left one.
    [[noreturn]] void FailLibrary(sf_private_tag* Sound, int Code) const;
    void WriteBytes(const uint8_t* Bytes, std::size_t Count);

    std::string FPath;       // the target (a link's destination)
    std::string FShownPath;  // the target as given, for messages
    std::string FTempPath;   // the hidden file beside a regular target
    SoundFormat FFormat;
    uint32_t FSampleRate;
    int FFile = -1;
    bool FOwnsFile = false;  // false for standard output
    bool FStream = false;
    bool FRawWav = false;    // a WAV stream, written here: libsndfile writes WAV only where it can seek
    int FKeepMode = -1;      // the replaced file's permission bits; -1 for a new file
    uint64_t FFrames = 0;
    std::vector<float> FInterleaved;
    std::vector<int16_t> FShorts;
    std::vector<uint8_t> FBytes;
    std::unique_ptr<Handles> FHandles;
    bool FCommitted = false;
};

} // namespace vendrel
