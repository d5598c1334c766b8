#pragma once
// Writes a 16-bit PCM stereo WAV file without ever leaving a partial file under its
// name: the samples go to a hidden file beside the target, which replaces the target
// only at Commit. A writer destroyed before Commit (an error, an abort) removes its
// file, so the target is either untouched or the whole new file.
//
//   WavFileWriter out("song.wav", 44100);   // EWavFile when the folder takes no file
//   out.Write(left, right, frames);         // floats in -1..1, clipped beyond
//   out.Commit();                           // the header's sizes, then the rename
//
// A symbolic link as the target is followed: the file it names is replaced and the
// link stays. A new file gets the permissions 0666 less the umask, as any program's
// output does. One thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Exceptions.h"

namespace vendrel {

// The file could not be written: "cannot write <path>: <reason>".
class EWavFile : public Exception {
public:
    using Exception::Exception;
};

class WavFileWriter {
public:
    static constexpr int Channels = 2;
    static constexpr int BytesPerSample = 2;
    // A RIFF file counts its size in 32 bits: the most frames the file can hold.
    static constexpr uint64_t MaxFrames = (0xFFFFFFFFull - 36) / (Channels * BytesPerSample);

    // Creates the hidden file beside path (path itself is not touched yet). Raises
    // EWavFile when path is a folder or its folder cannot take a new file.
    WavFileWriter(const std::string& path, uint32_t sampleRate);
    // Removes the hidden file unless committed.
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Appends frames stereo frames (samples in -1..1; beyond is clipped, NaN is 0).
    // Raises EWavFile when the disk refuses them or the file would pass MaxFrames.
    void Write(const float* left, const float* right, std::size_t frames);
    // Writes the sizes into the header, flushes the file to the disk and renames it
    // over the target. Raises EWavFile (the target then stays as it was).
    void Commit();

    uint64_t Frames() const { return FFrames; }
    // The file being written (beside the target) until Commit.
    const std::string& TempPath() const { return FTempPath; }

private:
    void Flush();
    void WriteAt(uint64_t offset, const uint8_t* bytes, std::size_t count);
    [[noreturn]] void Fail(int error) const;

    std::string FPath;       // the target (a link's destination)
    std::string FShownPath;  // the target as given, for messages
    std::string FTempPath;
    int FFile = -1;
    uint32_t FSampleRate;
    uint64_t FFrames = 0;
    uint64_t FWritten = 0;                 // bytes in the file so far
    std::vector<uint8_t> FBuffer;          // samples not yet written: the first FFill bytes
    std::size_t FFill = 0;
    bool FCommitted = false;
};

} // namespace vendrel
