/*
 * Reads and replaces small files whole through POSIX calls, and makes folders and checks paths
 * along the way. Reading runs through one function that yields an errno value, and the bool form
 * only compares it with 0. Replacing keeps a fixed order: resolve a link, create a side file, copy
 * the old mode, write, flush, close, rename, flush the folder. A failure up to the rename removes
 * the side file and throws, naming the path the caller gave. ReplaceFile and MakeFolders throw,
 * while the other public functions report failure through what they return. The side file counter
 * is the one piece of state kept between calls.
 */
#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

namespace {

[[noreturn]] void Fail(const std::string& Path, int Code)
{
    throw EReplaceFile("Unable to write to " + Path + ": " + SystemErrorText(Code));
}

std::string ResolveLink(const std::string& Path)
{
    std::string Refusal;
    const std::string Target = FileToReplace(Path, Refusal);
    if (Target.empty())
        throw EReplaceFile("Unable to write to " + Path + ": " + Refusal);
    return Target;
}

// A single write may take only part of the text, so Done moves on by what was accepted until
// nothing is left. An empty text makes no call and succeeds.
bool WriteAll(int F, const std::string& Text)
{
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = ::write(F, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        Done += std::size_t(N);
    }
    return true;
}

} // namespace

std::string FileToReplace(const std::string& Path, std::string& Refusal)
{
    Refusal.clear();
    struct stat Link {};
    if (::lstat(Path.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode))
        return Path;
    // A link someone else made is never followed: in a shared folder such as /tmp
    // anyone may plant one where this user is about to write.
    if (Link.st_uid != ::geteuid()) {
        struct stat Folder {};
        const std::string Where = FolderOfFile(Path);
        // Sticky and writable by everyone, as /tmp is. This only chooses the wording, since the
        // link is refused either way.
        const bool Shared = ::stat(Where.empty() ? "." : Where.c_str(), &Folder) == 0 &&
                            (Folder.st_mode & S_ISVTX) && (Folder.st_mode & S_IWOTH);
        Refusal = std::string("it is a symbolic link that belongs to another user") +
                  (Shared ? " in a shared folder" : "") + ", which is not followed";
        return std::string();
    }
    std::string Target;
    // With a null buffer realpath allocates its result, hence std::free as the deleter. It fails
    // when the target does not exist.
    std::unique_ptr<char, decltype(&std::free)> Real(::realpath(Path.c_str(), nullptr), &std::free);
    if (Real) {
        Target = Real.get();
    } else {
        // A dangling link: write where it points, relative to the link's folder.
        char Buffer[PATH_MAX];
        const ssize_t N = ::readlink(Path.c_str(), Buffer, sizeof Buffer - 1);
        if (N <= 0)
            return Path;
        // readlink writes no terminating zero, so the length has to come from N.
        const std::string T(Buffer, std::size_t(N));
        // For example, a link /home/u/a.ini that holds "b/a.ini" gives /home/u/b/a.ini.
        Target = T.front() == '/' ? T : FolderOfFile(Path) + T;
    }
    // Whose file the write would change, or make.
    struct stat Owner {};
    const std::string Folder = FolderOfFile(Target);
    const bool Known = ::stat(Target.c_str(), &Owner) == 0 ||
                       ::stat(Folder.empty() ? "." : Folder.c_str(), &Owner) == 0;
    // If neither the target nor its folder can be looked up, the owner is unknown and the write is
    // refused too.
    if (!Known || Owner.st_uid != ::geteuid()) {
        Refusal = "it links to " + Target + ", which belongs to another user";
        return std::string();
    }
    return Target;
}

bool ReadSmallFile(const std::string& Path, std::string& Text, std::size_t MaxBytes)
{
    return ReadSmallFileReason(Path, Text, MaxBytes) == 0;
}

int ReadSmallFileReason(const std::string& Path, std::string& Text, std::size_t MaxBytes)
{
    Text.clear();
    // O_NONBLOCK so that a pipe of that name cannot hang the start.
    FileDescriptor F(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (F.Get() < 0)
        return errno;
    struct stat St {};
    if (::fstat(F.Get(), &St) != 0)
        return errno;
    if (!S_ISREG(St.st_mode))
        return S_ISDIR(St.st_mode) ? EISDIR : EINVAL;
    // Refuses a long file before reserving memory for it. The loop checks again, because the file
    // can grow after fstat or report a size smaller than what it delivers.
    if (std::size_t(St.st_size) > MaxBytes)
        return EFBIG;
    std::string Buffer;
    // Room for the whole file at once: a big song is never held twice while the
    // buffer grows.
    Buffer.reserve(std::size_t(St.st_size));
    char Chunk[65536];
    for (;;) {
        const ssize_t N = ::read(F.Get(), Chunk, sizeof Chunk);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            return errno;
        if (N == 0)
            break;
        if (Buffer.size() + std::size_t(N) > MaxBytes)
            return EFBIG;
        Buffer.append(Chunk, std::size_t(N));
    }
    // Text is filled only after a complete read, so an error halfway leaves it empty, not cut
    // short.
    Text = std::move(Buffer);
    return 0;
}

void ReplaceFile(const std::string& Path, const std::string& Text)
{
    const std::string Target = ResolveLink(Path);
    // Keeps side file names apart between threads of this process, as the process id does between
    // processes.
    static std::atomic<unsigned> Counter{0};

    std::string Aside;
    int Opened = -1;
    for (int Attempt = 0; Opened < 0; ++Attempt) {
        // For /a/b.ini in process 812 the first name is /a/b.ini.tmp-812-0. It lies in the
        // target's folder because rename cannot cross file systems.
        Aside = Target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++);
        // O_EXCL makes open fail on a name already taken, even by a symbolic link. The loop then
        // tries the next number, but gives up after about a hundred tries.
        Opened = ::open(Aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Opened < 0 && (errno != EEXIST || Attempt > 100))
            Fail(Path, errno);
    }
    FileDescriptor F(Opened);
    // Code is taken by value, so the close and unlink here cannot overwrite the errno being
    // reported.
    auto Abandon = [&](int Code) {
        ::close(F.Release());
        ::unlink(Aside.c_str());
        Fail(Path, Code);
    };

    struct stat Old {};
    // fchmod is not subject to the umask, so the old bits carry over exactly. Its failure is
    // ignored and the write goes on.
    if (::stat(Target.c_str(), &Old) == 0 && S_ISREG(Old.st_mode))
        (void)::fchmod(F.Get(), Old.st_mode & 07777);
    // A write that returns 0 sets no errno, so EIO stands in when errno is 0.
    if (!WriteAll(F.Get(), Text))
        Abandon(errno ? errno : EIO);
    // Must come before the rename, or a crash could leave the new name on a file whose data never
    // reached the disk.
    if (::fsync(F.Get()) != 0)
        Abandon(errno);
    // Some file systems report a write error only at close. Abandon is not used here, since the
    // descriptor must not be closed a second time.
    if (::close(F.Release()) != 0) {
        const int Code = errno;
        ::unlink(Aside.c_str());
        Fail(Path, Code);
    }
    if (::rename(Aside.c_str(), Target.c_str()) != 0) {
        const int Code = errno;
        ::unlink(Aside.c_str());
        Fail(Path, Code);
    }
    // The rename itself reaches the disk with the folder's own flush.
    const std::string Folder = FolderOfFile(Target);
    FileDescriptor Dir(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new file is already in place, and throwing would wrongly
    // say the old one was kept.
    if (Dir.Get() >= 0)
        (void)::fsync(Dir.Get());
}

void MakeFolders(const std::string& Path, unsigned Mode)
{
    std::string Part;
    std::size_t From = 0;
    while (From <= Path.size()) {
        std::size_t Slash = Path.find('/', From);
        if (Slash == std::string::npos)
            Slash = Path.size();
        Part = Path.substr(0, Slash);
        From = Slash + 1;
        // Skips the empty part before a leading slash and the repeats from doubled or trailing
        // slashes: "/a//b" makes "/a", then "/a//b".
        if (Part.empty() || Part.back() == '/')
            continue;
        // EEXIST is accepted here, but it may also mean a plain file of that name, which the stat
        // below tells apart.
        if (::mkdir(Part.c_str(), Mode) != 0 && errno != EEXIST)
            Fail(Part, errno);
        struct stat St {};
        if (::stat(Part.c_str(), &St) != 0)
            Fail(Part, errno);
        if (!S_ISDIR(St.st_mode))
            Fail(Part, ENOTDIR);
    }
}

bool CanReplaceFilesIn(const std::string& Folder)
{
    if (Folder.empty())
        return false;
    struct stat St {};
    if (::stat(Folder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
        return false;
    // AT_EACCESS: the rights of the effective user, who writes the file.
    return ::faccessat(AT_FDCWD, Folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

int PathLookUpError(const std::string& Path)
{
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 ? 0 : errno;
}

int OpenForReadingError(const std::string& Path)
{
    const int F = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (F < 0)
        return errno;
    struct stat St{};
    // Opening a folder read-only succeeds, so only fstat can reveal one. The result is stored
    // before close, which may change errno.
    const int Error = ::fstat(F, &St) != 0 ? errno : S_ISDIR(St.st_mode) ? EISDIR : 0;
    ::close(F);
    return Error;
}

int RemoveFile(const std::string& Path)
{
    if (::unlink(Path.c_str()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

std::string FolderOfFile(const std::string& Path)
{
    const std::size_t Slash = Path.rfind('/');
    // The slash is kept so that a name can be appended directly, and "/b.ini" gives "/". Callers
    // that need a real folder turn "" into ".".
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string SystemErrorText(int Code)
{
    char Buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in Buffer.
    return ::strerror_r(Code, Buffer, sizeof Buffer);
}

} // namespace vendrel
