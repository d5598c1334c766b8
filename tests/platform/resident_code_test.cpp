// The player's code locked in memory: the process holds locked at least what
// LockPlayerCode says it locked.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "platform/ResidentCode.h"

namespace vendrel {
namespace {

// VmLck of this process, in KB.
long LockedKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmLck:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;   // their mlock does nothing
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

TEST(ResidentCodeTest, TheRuntimeLibrariesCodeIsLockedAsFarAsTheLimitAllows)
{
    if (Sanitized)
        GTEST_SKIP() << "a sanitizer's mlock locks nothing";
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    if (limit.rlim_cur < (1u << 21))
        GTEST_SKIP() << "RLIMIT_MEMLOCK too small to lock the C library";
    const std::size_t bytes = LockPlayerCode();
    EXPECT_GT(bytes, std::size_t(1) << 20) << "the C and C++ runtimes at least";
    EXPECT_GE(LockedKb(), long(bytes / 1024)) << "all of it locked now (a timer may have locked it already)";
}

} // namespace
} // namespace vendrel
