/*
 * Each lookup takes its answer from the environment or the system and checks it before use. Home
 * and runtime folders have a last resort, so they are never empty, while the program file and the
 * current folder come back empty on failure.
 */
#include "platform/UserFolders.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vendrel {

namespace {

// A relative value counts as unset, since its meaning would change with the current folder.
std::string AbsoluteEnv(const char* Name)
{
    const char* V = std::getenv(Name);
    return (V && V[0] == '/') ? std::string(V) : std::string();
}

} // namespace

std::string ProgramFilePath()
{
    char Buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t N = ::readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
    return N > 0 ? std::string(Buffer, std::size_t(N)) : std::string();
}

std::string HomeDir()
{
    std::string Home = AbsoluteEnv("HOME");
    if (!Home.empty())
        return Home;
    std::vector<char> Buffer(16384);
    struct passwd Entry {};
    struct passwd* Found = nullptr;
    // A user without an entry gives 0 with Found null, so both are tested.
    if (::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found &&
        Found->pw_dir && Found->pw_dir[0] == '/')
        return Found->pw_dir;
    return "/";
}

std::string XdgBaseDir(const char* Variable, const char* UnderHome)
{
    const std::string Set = AbsoluteEnv(Variable);
    return Set.empty() ? WithTrailingSlash(HomeDir()) + UnderHome : Set;
}

std::string RuntimeFolder(const std::string& Name)
{
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat St {};
    // The owner check rejects a folder inherited from another user's environment.
    if (Runtime && Runtime[0] == '/' && ::stat(Runtime, &St) == 0 && S_ISDIR(St.st_mode) &&
        St.st_uid == ::geteuid())
        return std::string(Runtime) + "/" + Name;
    return "/tmp/" + Name + "-" + std::to_string(::geteuid());
}

std::string CurrentFolder()
{
    char Here[PATH_MAX];
    return ::getcwd(Here, sizeof Here) ? std::string(Here) : std::string();
}

std::string WithTrailingSlash(std::string Folder)
{
    if (Folder.empty() || Folder.back() != '/')
        Folder += '/';
    return Folder;
}

} // namespace vendrel
