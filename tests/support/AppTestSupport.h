#pragma once
// Small helpers for the app tests: a temporary folder, environment variables set
// for a scope, whole-file reading and writing, and a child process that runs a
// check as another user.

#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Byte strings in failure messages, as they are.
namespace QTest {
template <>
inline char* toString<std::string>(const std::string& S)
{
    return qstrdup(QByteArray::fromStdString(S).toPercentEncoding(" /\"'=[]:;.,-_$").constData());
}
} // namespace QTest

namespace apptest {

// The uid and gid of "nobody" on Debian.
inline constexpr uid_t NobodyUid = 65534;
inline constexpr gid_t NobodyGid = 65534;

// A fresh folder under /tmp, removed with everything in it at the end (its
// permissions are opened first, so read-only subfolders go too).
class TempDir {
public:
    TempDir()
    {
        char Pattern[] = "/tmp/vendrel-app-test-XXXXXX";
        const char* Made = ::mkdtemp(Pattern);
        FPath = Made ? Made : "";
    }
    ~TempDir()
    {
        std::error_code Ignored;
        for (auto It = std::filesystem::recursive_directory_iterator(FPath, Ignored);
             It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored))
            if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
                ::chmod(It->path().c_str(), 0700);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Path + "/" + Name.
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, std::optional<std::string> Value) : FName(Name)
    {
        if (const char* Old = std::getenv(Name))
            FOld = Old;
        if (Value)
            ::setenv(Name, Value->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    ~ScopedEnv()
    {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

inline std::string ReadAll(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

inline void WriteAll(const std::string& Path, const std::string& Text)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

inline bool Exists(const std::string& Path)
{
    struct stat St {};
    return ::lstat(Path.c_str(), &St) == 0;
}

// The names in Folder, sorted.
inline std::vector<std::string> Names(const std::string& Folder)
{
    std::vector<std::string> Found;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Found.push_back(Entry.path().filename().string());
    std::sort(Found.begin(), Found.end());
    return Found;
}

// Runs Body in a forked child and gives its result (0..255), or -1 when it died by
// a signal. The child touches no Qt object and ends with _exit; as root it first
// becomes "nobody" when AsNobody is set.
inline int InChild(const std::function<int()>& Body, bool AsNobody = false)
{
    const pid_t Child = ::fork();
    if (Child == 0) {
        if (AsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGid) != 0 || ::setuid(NobodyUid) != 0))
            ::_exit(250);
        int Result = 251;
        try {
            Result = Body();
        } catch (...) {
            Result = 252;
        }
        ::_exit(Result);
    }
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

inline bool IsRoot() { return ::geteuid() == 0; }

} // namespace apptest
