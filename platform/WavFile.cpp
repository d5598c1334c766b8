/*
 * Converts float samples to little-endian 16-bit frames in a buffer and writes it out at explicit
 * file offsets whenever it is full. The buffer starts with 44 zero bytes that hold the header's
 * place, because the sizes are known only at the end. Commit writes out the rest, fills in the
 * header, syncs, closes and renames, in that order. Failed system calls end in Fail, which throws,
 * and the destructor then clears up.
 */
#include "platform/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

namespace {

constexpr std::size_t HeaderBytes = 44;
constexpr std::size_t FlushBytes = 1 << 18;
constexpr int MaxNameTries = 100;

std::string ErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

void PutLe16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

int16_t ToSample(float value)
{
    // This has to come before the clamp: fmin returns its other argument for a NaN, which would
    // turn it into full scale.
    if (!(value == value))   // NaN
        return 0;
    value = std::fmax(-1.0f, std::fmin(1.0f, value));
    // Scaling by 32767 keeps both sides equal: -1 becomes -32767, and -32768 is never produced.
    return int16_t(std::lrintf(value * 32767.0f));
}

// Splits "dir/name" into "dir/" and "name" ("" and the whole for a bare name).
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

WavFileWriter::WavFileWriter(const std::string& path, uint32_t sampleRate)
    : FPath(path), FShownPath(path), FSampleRate(sampleRate)
{
    if (path.empty())
        throw EWavFile("cannot write to an empty file name");
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link names, not the link.
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            FPath = resolved;
            std::free(resolved);
        }
    }
    // Checked now because the rename would otherwise fail only at Commit, after all the samples
    // were written.
    if (stat(FPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        Fail(EISDIR);

    std::string folder, name;
    SplitPath(FPath, folder, name);
    if (name.empty())
        Fail(EISDIR);
    int error = 0;
    // O_EXCL refuses a name that exists, so another writer's file is never opened; only that error
    // moves on to the next number. Staying in the target's folder keeps the later rename within
    // one file system.
    for (int attempt = 0; attempt < MaxNameTries && FFile < 0; ++attempt) {
        FTempPath = folder + "." + name + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        FFile = open(FTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (FFile < 0 && error != EEXIST)
            break;
    }
    if (FFile < 0) {
        FTempPath.clear();
        Fail(error);
    }
    FBuffer.assign(FlushBytes, 0);
    FFill = HeaderBytes;   // room for the header, filled in at Commit
}

WavFileWriter::~WavFileWriter()
{
    if (FFile >= 0)
        close(FFile);
    if (!FCommitted && !FTempPath.empty())
        unlink(FTempPath.c_str());
}

void WavFileWriter::Write(const float* left, const float* right, std::size_t frames)
{
    // Written as a subtraction because FFrames + frames could overflow; FFrames never exceeds
    // MaxFrames.
    if (frames > MaxFrames - FFrames)
        throw EWavFile("cannot write " + FShownPath + ": longer than a WAV file can hold");
    const std::size_t frameBytes = Channels * BytesPerSample;
    for (std::size_t done = 0; done < frames;) {
        // At least one frame always fits here, since the buffer is flushed below as soon as less
        // than a frame is free. The first round takes up to (262144 - 44) / 4 = 65525 frames,
        // later ones 65536.
        const std::size_t n = std::min(frames - done, (FBuffer.size() - FFill) / frameBytes);
        uint8_t* out = FBuffer.data() + FFill;
        for (std::size_t i = done; i < done + n; ++i, out += frameBytes) {
            PutLe16(out, uint16_t(ToSample(left[i])));
            PutLe16(out + 2, uint16_t(ToSample(right[i])));
        }
        FFill += n * frameBytes;
        done += n;
        if (FBuffer.size() - FFill < frameBytes)
            Flush();
    }
    FFrames += frames;
}

void WavFileWriter::Commit()
{
    if (FCommitted)
        return;
    Flush();
    // MaxFrames guarantees that this and the 36 added below fit in 32 bits: 1000 frames give 4000
    // data bytes and a RIFF size of 4036.
    const uint32_t dataBytes = uint32_t(FFrames * Channels * BytesPerSample);
    uint8_t header[HeaderBytes];
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4, uint32_t(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);                                   // format chunk size
    PutLe16(header + 20, 1);                                    // PCM
    PutLe16(header + 22, Channels);
    PutLe32(header + 24, FSampleRate);
    PutLe32(header + 28, FSampleRate * Channels * BytesPerSample);   // bytes per second
    PutLe16(header + 32, Channels * BytesPerSample);            // bytes per frame
    PutLe16(header + 34, 8 * BytesPerSample);                   // bits per sample
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, dataBytes);
    WriteAt(0, header, HeaderBytes);

    // On the disk before the rename, so a crash leaves the old file or the whole new one.
    if (fdatasync(FFile) != 0)
        Fail(errno);
    const int file = FFile;
    // Cleared before the result of close is looked at, so that the destructor cannot close the
    // same descriptor again after a failure.
    FFile = -1;
    if (close(file) != 0)
        Fail(errno);
    if (rename(FTempPath.c_str(), FPath.c_str()) != 0)
        Fail(errno);
    // Set only after the rename succeeded; until then the destructor still removes the hidden
    // file.
    FCommitted = true;
}

void WavFileWriter::Flush()
{
    WriteAt(FWritten, FBuffer.data(), FFill);
    FWritten += FFill;
    FFill = 0;
}

void WavFileWriter::WriteAt(uint64_t offset, const uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = pwrite(FFile, bytes, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing would repeat forever, so it is reported as a full disk. Short
        // writes simply continue with the remaining bytes.
        if (n <= 0)
            Fail(n < 0 ? errno : ENOSPC);
        bytes += n;
        count -= std::size_t(n);
        offset += uint64_t(n);
    }
}

void WavFileWriter::Fail(int error) const
{
    throw EWavFile("cannot write " + FShownPath + ": " + ErrorText(error));
}

} // namespace vendrel
