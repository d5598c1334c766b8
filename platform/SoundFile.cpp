#include "platform/SoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace vendrel {

namespace {

constexpr int MaxNameTries = 100;
constexpr auto ReaderPoll = std::chrono::milliseconds(20);   // how often a FIFO is tried for its reader
constexpr const char* PartMark = ".part-";
constexpr std::size_t WavHeaderBytes = 44;
constexpr int BytesPerSample = 2;

struct FormatEntry {
    SoundFormat Format;
    const char* Name;
    int LibraryFormat;
};

// The order matters: WritableSoundFormats lists names in it, and EntryOf falls back to the first
// row.
const FormatEntry Formats[] = {
    {SoundFormat::Wav, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {SoundFormat::Flac, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {SoundFormat::OggVorbis, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {SoundFormat::Mp3, "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// Whether this libsndfile was built with the major format of LibraryFormat (MP3
// needs LAME and mpg123 at its build).
bool LibraryHasMajorFormat(int LibraryFormat)
{
    int Count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &Count, sizeof Count);
    for (int I = 0; I < Count; ++I) {
        SF_FORMAT_INFO Info{};
        // The field carries the index in and the major format out.
        Info.format = I;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &Info, sizeof Info) == 0 &&
            Info.format == (LibraryFormat & SF_FORMAT_TYPEMASK))
            return true;
    }
    return false;
}

// A value without a row gets the first one, so the reference is valid for any argument.
const FormatEntry& EntryOf(SoundFormat Format)
{
    for (const FormatEntry& E : Formats)
        if (E.Format == Format)
            return E;
    return Formats[0];
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string Text)
{
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return Text;
}

std::string ErrorText(int Error)
{
    char Buffer[256];
    // The GNU strerror_r returns the text, which need not be in Buffer.
    return strerror_r(Error, Buffer, sizeof Buffer);
}

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void PutLe16(uint8_t* At, uint16_t Value)
{
    At[0] = uint8_t(Value);
    At[1] = uint8_t(Value >> 8);
}

void PutLe32(uint8_t* At, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        At[I] = uint8_t(Value >> (8 * I));
}

float Clipped(float Value)
{
    // fmin and fmax pass over a NaN operand, so without this test a NaN would come out as 1.0,
    // full scale.
    if (!(Value == Value))   // NaN
        return 0.0f;
    return std::fmax(-1.0f, std::fmin(1.0f, Value));
}

// The 16-bit sample, rounded to the nearest (silence stays 0).
int16_t ToSample(float Value)
{
    // The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so after clipping the result
    // always fits 16 bits.
    return int16_t(std::lrintf(Clipped(Value) * 32767.0f));
}

// Formats whose samples are 16-bit integers get them from here, so every one of
// them holds the same numbers.
bool HasPcmSamples(SoundFormat Format)
{
    return Format == SoundFormat::Wav || Format == SoundFormat::Flac;
}

SF_INFO InfoFor(SoundFormat Format, uint32_t SampleRate)
{
    SF_INFO Info{};
    Info.samplerate = int(SampleRate);
    Info.channels = SoundFileWriter::Channels;
    Info.format = EntryOf(Format).LibraryFormat;
    return Info;
}


// The temporary name of a render of Name: ".Name.part-PID-N".
std::string PartName(const std::string& Name, int Attempt)
{
    return "." + Name + PartMark + std::to_string(getpid()) + "-" + std::to_string(Attempt);
}

// The process a temporary render file names, or 0 when the name is no such file's.
pid_t PartOwner(const std::string& Name)
{
    const std::size_t Mark = Name.rfind(PartMark);
    if (Name.size() < 2 || Name[0] != '.' || Mark == std::string::npos || Mark < 2)
        return 0;
    const std::string Tail = Name.substr(Mark + std::strlen(PartMark));   // PID-N
    const std::size_t Dash = Tail.find('-');
    if (Dash == 0 || Dash == std::string::npos || Dash + 1 == Tail.size() ||
        Tail.find_first_not_of("0123456789-") != std::string::npos || Tail.find('-', Dash + 1) != std::string::npos)
        return 0;
    const long long Pid = std::atoll(Tail.substr(0, Dash).c_str());
    return Pid > 0 && Pid <= 0x7FFFFFFF ? pid_t(Pid) : 0;
}

// Removes the temporary files that renders of this user left in Folder when they
// were killed: those whose process no longer runs. Failures are no error.
void RemoveDeadParts(const std::string& Folder)
{
    DIR* D = opendir(Folder.empty() ? "." : Folder.c_str());
    if (!D)
        return;
    while (const dirent* E = readdir(D)) {
        const std::string Name = E->d_name;
        const pid_t Owner = PartOwner(Name);
        if (Owner == 0 || Owner == getpid() || (kill(Owner, 0) == 0 || errno != ESRCH))
            continue;
        struct stat St{};
        if (fstatat(dirfd(D), Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode) &&
            St.st_uid == geteuid())
            unlinkat(dirfd(D), Name.c_str(), 0);
    }
    closedir(D);
}

// libsndfile writes a regular file through these, so that every write and seek is
// checked here, the encoders' last blocks at the close too (some encoders do not
// look at what their writes returned).
struct VirtualFile {
    int File = -1;
    int Error = 0;   // the first failure's errno

    void Failed(int Code)
    {
        if (Error == 0)
            Error = Code ? Code : EIO;
    }
};

sf_count_t VirtualLength(void* User)
{
    auto* F = static_cast<VirtualFile*>(User);
    struct stat St{};
    if (fstat(F->File, &St) != 0) {
        F->Failed(errno);
        return -1;
    }
    return sf_count_t(St.st_size);
}

sf_count_t VirtualSeek(sf_count_t Offset, int Whence, void* User)
{
    auto* F = static_cast<VirtualFile*>(User);
    const off_t At = lseek(F->File, off_t(Offset), Whence);
    if (At < 0)
        F->Failed(errno);
    return sf_count_t(At);
}

sf_count_t VirtualRead(void* Data, sf_count_t Count, void* User)
{
    auto* F = static_cast<VirtualFile*>(User);
    sf_count_t Done = 0;
    while (Done < Count) {
        const ssize_t N = read(F->File, static_cast<char*>(Data) + Done, std::size_t(Count - Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            F->Failed(errno);
        if (N <= 0)
            break;
        Done += N;
    }
    return Done;
}

sf_count_t VirtualWrite(const void* Data, sf_count_t Count, void* User)
{
    auto* F = static_cast<VirtualFile*>(User);
    sf_count_t Done = 0;
    while (Done < Count) {
        const ssize_t N = write(F->File, static_cast<const char*>(Data) + Done, std::size_t(Count - Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            F->Failed(N < 0 ? errno : ENOSPC);
            break;
        }
        Done += N;
    }
    return Done;
}

sf_count_t VirtualTell(void* User)
{
    auto* F = static_cast<VirtualFile*>(User);
    const off_t At = lseek(F->File, 0, SEEK_CUR);
    if (At < 0)
        F->Failed(errno);
    return sf_count_t(At);
}

SF_VIRTUAL_IO VirtualIo{&VirtualLength, &VirtualSeek, &VirtualRead, &VirtualWrite, &VirtualTell};

} // namespace

std::optional<SoundFormat> SoundFormatNamed(const std::string& Name)
{
    const std::string L = Lower(Name);
    // An alias without a row of its own, so SoundFormatName still answers "ogg" for it.
    if (L == "oga")
        return SoundFormat::OggVorbis;
    for (const FormatEntry& E : Formats)
        if (L == E.Name)
            return E.Format;
    return std::nullopt;
}

std::optional<SoundFormat> SoundFormatOfPath(const std::string& Path)
{
    const std::size_t Slash = Path.rfind('/');
    // Only the last path component counts: "a.flac/song" has no extension. A leading dot marks a
    // hidden file, so ".flac" has none either.
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    const std::size_t Dot = Name.rfind('.');
    if (Dot == std::string::npos || Dot == 0)
        return std::nullopt;
    return SoundFormatNamed(Name.substr(Dot + 1));
}

const char* SoundFormatName(SoundFormat Format)
{
    return EntryOf(Format).Name;
}

bool SoundFormatWritable(SoundFormat Format)
{
    // The format check also looks at rate and channels, so it needs a plausible rate; the caller's
    // real one is not tested here.
    SF_INFO Info = InfoFor(Format, 44100);
    return LibraryHasMajorFormat(Info.format) && sf_format_check(&Info) != 0;
}

std::vector<std::string> WritableSoundFormats()
{
    std::vector<std::string> Names;
    for (const FormatEntry& E : Formats)
        if (SoundFormatWritable(E.Format))
            Names.emplace_back(E.Name);
    return Names;
}

bool SoundFileIsStream(const std::string& Path)
{
    struct stat St{};
    // stat follows links, so a link to a FIFO counts as a stream. A name that does not exist yet
    // does not.
    return Path == "-" || (stat(Path.c_str(), &St) == 0 && (S_ISFIFO(St.st_mode) || S_ISCHR(St.st_mode)));
}

uint64_t MaxSoundFileFrames(SoundFormat Format)
{
    switch (Format) {
    case SoundFormat::Wav:
        // The RIFF size field counts 36 header bytes plus the data. At 4 bytes a frame that leaves
        // 4294967259 / 4 = 1073741814 whole frames, about 6.7 hours at 44100 Hz.
        return (0xFFFFFFFFull - 36) / (SoundFileWriter::Channels * BytesPerSample);
    case SoundFormat::Flac:
        return (uint64_t(1) << 36) - 1;   // its count of samples has 36 bits
    case SoundFormat::OggVorbis:
    case SoundFormat::Mp3:
        break;
    }
    return uint64_t(1) << 40;   // no limit of the format: years of sound
}

struct SoundFileWriter::Handles {
    SNDFILE* Sound = nullptr;
    VirtualFile Virtual;      // a regular file's descriptor, as libsndfile writes it
    ~Handles()
    {
        if (Sound)
            sf_close(Sound);
    }
};

SoundFileWriter::SoundFileWriter(const std::string& Path, uint32_t SampleRate, SoundFormat Format,
                                 const SoundFileWait& Wait)
    : FPath(Path), FShownPath(Path), FFormat(Format), FSampleRate(SampleRate), FHandles(std::make_unique<Handles>())
{
    try {
        Open(Wait);
    } catch (...) {
        Abandon();
        throw;
    }
}

void SoundFileWriter::Open(const SoundFileWait& Wait)
{
    const std::string& Path = FShownPath;
    if (Path.empty())
        throw ESoundFile("cannot write to an empty file name");
    if (!SoundFormatWritable(FFormat))
        throw ESoundFile(std::string("cannot write ") + Path + ": this system's libsndfile cannot write " +
                         SoundFormatName(FFormat) + " files");

    struct stat St{};
    if (Path == "-") {
        FFile = STDOUT_FILENO;
        if (fstat(FFile, &St) != 0)
            Fail(errno);
        if (isatty(FFile) == 1)
            throw ESoundFile("cannot write sound to standard output: it is a terminal");
        FStream = true;
    } else {
        // A link is followed only where the settings file's would be: never another
        // user's (one planted in /tmp), never to another user's file.
        std::string Refusal;
        FPath = FileToReplace(Path, Refusal);
        if (FPath.empty())
            throw ESoundFile("cannot write " + Path + ": " + Refusal);
        if (stat(FPath.c_str(), &St) == 0) {
            if (S_ISDIR(St.st_mode))
                Fail(EISDIR);
            if (S_ISFIFO(St.st_mode)) {
                OpenFifo(Wait);
                FStream = true;
            } else if (S_ISCHR(St.st_mode)) {
                FFile = open(FPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
                if (FFile < 0)
                    Fail(errno);
                FOwnsFile = true;
                FStream = true;
            } else if (!S_ISREG(St.st_mode)) {
                throw ESoundFile("cannot write " + Path + ": not a file, a FIFO or a character device");
            } else {
                // Renaming would replace a file its owner made read-only.
                if (access(FPath.c_str(), W_OK) != 0)
                    Fail(errno);
                FKeepMode = int(St.st_mode & 07777);
            }
        } else if (errno != ENOENT) {
            Fail(errno);
        }
    }

    if (!FStream) {
        const std::size_t Slash = FPath.rfind('/');
        const std::string Folder = Slash == std::string::npos ? std::string() : FPath.substr(0, Slash + 1);
        const std::string Name = Slash == std::string::npos ? FPath : FPath.substr(Slash + 1);
        if (Name.empty())
            Fail(EISDIR);
        RemoveDeadParts(Folder);
        int Error = 0;
        for (int Attempt = 0; Attempt < MaxNameTries && FFile < 0; ++Attempt) {
            FTempPath = Folder + PartName(Name, Attempt);
            FFile = open(FTempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            Error = errno;
            if (FFile < 0 && Error != EEXIST)
                break;
        }
        if (FFile < 0) {
            FTempPath.clear();
            Fail(Error);
        }
        FOwnsFile = true;
    }

    // libsndfile writes WAV only where it can go back to fill in the sizes.
    FRawWav = FStream && FFormat == SoundFormat::Wav && lseek(FFile, 0, SEEK_CUR) < 0;
    if (FRawWav) {
        uint8_t Header[WavHeaderBytes];
        std::memcpy(Header, "RIFF", 4);
        PutLe32(Header + 4, 0xFFFFFFFFu);   // unknown: up to the stream's end
        std::memcpy(Header + 8, "WAVEfmt ", 8);
        PutLe32(Header + 16, 16);
        PutLe16(Header + 20, 1);   // PCM
        PutLe16(Header + 22, Channels);
        PutLe32(Header + 24, FSampleRate);
        PutLe32(Header + 28, FSampleRate * Channels * BytesPerSample);
        PutLe16(Header + 32, Channels * BytesPerSample);
        PutLe16(Header + 34, 8 * BytesPerSample);
        std::memcpy(Header + 36, "data", 4);
        PutLe32(Header + 40, 0xFFFFFFFFu);
        WriteBytes(Header, WavHeaderBytes);
        return;
    }
    SF_INFO Info = InfoFor(FFormat, FSampleRate);
    errno = 0;
    if (lseek(FFile, 0, SEEK_CUR) < 0) {
        // A pipe cannot go back: libsndfile writes it as the pipe it is (its MP3
        // encoder refuses a virtual file that cannot seek).
        FHandles->Sound = sf_open_fd(FFile, SFM_WRITE, &Info, SF_FALSE);
    } else {
        FHandles->Virtual.File = FFile;
        FHandles->Sound = sf_open_virtual(&VirtualIo, SFM_WRITE, &Info, &FHandles->Virtual);
    }
    const int Code = errno;
    if (!FHandles->Sound) {
        if (FHandles->Virtual.Error)
            Fail(FHandles->Virtual.Error);
        FailLibrary(nullptr, FStream ? Code : 0);
    }
    CheckWritten(Code);
}

void SoundFileWriter::OpenFifo(const SoundFileWait& Wait)
{
    // Opening for writing waits for a reader; tried without waiting instead, so
    // that the caller hears how long it takes and may give up.
    const auto Start = std::chrono::steady_clock::now();
    for (;;) {
        FFile = open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (FFile >= 0)
            break;
        if (errno != ENXIO && errno != EINTR)
            Fail(errno);
        if (Wait)
            Wait(int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start)
                         .count()));
        std::this_thread::sleep_for(ReaderPoll);
    }
    FOwnsFile = true;
    // Written with waiting from here on: a slow reader holds the render back.
    const int Flags = fcntl(FFile, F_GETFL);
    if (Flags < 0 || fcntl(FFile, F_SETFL, Flags & ~O_NONBLOCK) != 0)
        Fail(errno);
}

void SoundFileWriter::Abandon()
{
    FHandles.reset();
    if (FOwnsFile && FFile >= 0)
        close(FFile);
    FFile = -1;
    if (!FCommitted && !FTempPath.empty())
        unlink(FTempPath.c_str());
    FTempPath.clear();
}

void SoundFileWriter::CheckWritten(int Code) const
{
    if (FHandles->Virtual.Error)
        Fail(FHandles->Virtual.Error);
    // A pipe's writes are libsndfile's own: it keeps their failure as its error.
    if (FHandles->Sound && sf_error(FHandles->Sound) != SF_ERR_NO_ERROR)
        FailLibrary(FHandles->Sound, FStream ? Code : 0);
}

SoundFileWriter::~SoundFileWriter()
{
    Abandon();
}

void SoundFileWriter::Write(const float* Left, const float* Right, std::size_t Frames)
{
    if (Frames > MaxSoundFileFrames(FFormat) - FFrames)
        throw ESoundFile("cannot write " + FShownPath + ": longer than a " + SoundFormatName(FFormat) +
                         " file can hold");
    if (FRawWav) {
        FBytes.resize(Frames * Channels * BytesPerSample);
        uint8_t* Out = FBytes.data();
        for (std::size_t I = 0; I < Frames; ++I, Out += Channels * BytesPerSample) {
            PutLe16(Out, uint16_t(ToSample(Left[I])));
            PutLe16(Out + 2, uint16_t(ToSample(Right[I])));
        }
        WriteBytes(FBytes.data(), FBytes.size());
    } else if (HasPcmSamples(FFormat)) {
        FShorts.resize(Frames * Channels);
        for (std::size_t I = 0; I < Frames; ++I) {
            FShorts[2 * I] = ToSample(Left[I]);
            FShorts[2 * I + 1] = ToSample(Right[I]);
        }
        errno = 0;
        const sf_count_t Written = sf_writef_short(FHandles->Sound, FShorts.data(), sf_count_t(Frames));
        const int Code = errno;
        CheckWritten(Code);
        if (Written != sf_count_t(Frames))
            FailLibrary(FHandles->Sound, Code);
    } else {
        FInterleaved.resize(Frames * Channels);
        for (std::size_t I = 0; I < Frames; ++I) {
            FInterleaved[2 * I] = Clipped(Left[I]);
            FInterleaved[2 * I + 1] = Clipped(Right[I]);
        }
        errno = 0;
        const sf_count_t Written = sf_writef_float(FHandles->Sound, FInterleaved.data(), sf_count_t(Frames));
        const int Code = errno;
        CheckWritten(Code);
        if (Written != sf_count_t(Frames))
            FailLibrary(FHandles->Sound, Code);
    }
    FFrames += Frames;
}

void SoundFileWriter::Commit()
{
    if (FCommitted)
        return;
    if (FHandles->Sound) {
        CheckWritten(0);
        // The last blocks and, where it can, the header's sizes.
        errno = 0;
        const int Error = sf_close(FHandles->Sound);
        FHandles->Sound = nullptr;
        if (FHandles->Virtual.Error)
            Fail(FHandles->Virtual.Error);
        if (Error != 0) {
            if (errno != 0)
                Fail(errno);
            throw ESoundFile("cannot write " + FShownPath + ": " + sf_error_number(Error));
        }
    }
    if (FStream) {
        FCommitted = true;
        const int File = FFile;
        FFile = -1;
        if (FOwnsFile && close(File) != 0)
            Fail(errno);
        return;
    }
    // On the disk before the rename, so a crash leaves the old file or the whole new one.
    if (fdatasync(FFile) != 0)
        Fail(errno);
    if (FKeepMode >= 0 && fchmod(FFile, mode_t(FKeepMode)) != 0)
        Fail(errno);
    const int File = FFile;
    FFile = -1;
    if (close(File) != 0)
        Fail(errno);
    if (rename(FTempPath.c_str(), FPath.c_str()) != 0)
        Fail(errno);
    FCommitted = true;
}

void SoundFileWriter::WriteBytes(const uint8_t* Bytes, std::size_t Count)
{
    while (Count > 0) {
        // A signal that breaks off a write is one of the render's stop signals (the
        // only ones it catches): a reader that takes nothing must not hold it.
        const ssize_t N = write(FFile, Bytes, Count);
        // A result of 0 is treated as a full target; otherwise the loop could spin without
        // progress.
        if (N <= 0)
            Fail(N < 0 ? errno : ENOSPC);
        // A write may take only part: if 30 of 44 bytes go out, the next round sends the remaining
        // 14.
        Bytes += N;
        Count -= std::size_t(N);
    }
}

void SoundFileWriter::Fail(int Error) const
{
    throw ESoundFile("cannot write " + FShownPath + ": " + ErrorText(Error));
}

void SoundFileWriter::FailLibrary(SNDFILE* Sound, int Code) const
{
    // A stream's system error reaches libsndfile's text only sometimes; its errno,
    // when the call left one, says it in the system's words.
    if (Code != 0)
        Fail(Code);
    std::string Reason = sf_strerror(Sound);
    constexpr const char* System = "System error : ";
    if (Reason.rfind(System, 0) == 0) {
        Reason.erase(0, std::strlen(System));
        if (!Reason.empty() && Reason.back() == '.')
            Reason.pop_back();
    }
    throw ESoundFile("cannot write " + FShownPath + ": " + Reason);
}

} // namespace vendrel
