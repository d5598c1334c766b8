/*
 * Pins the non-writable load segments of the executable and chosen shared libraries in RAM with
 * mlock. KeepPlayerCodeResident lets one caller per process start a detached thread, which runs
 * LockPlayerCode. That walks the loaded objects afresh for each entry of Wanted, with a Search
 * carrying state between LockObject calls and the byte count back. Earlier entries get first use
 * of the lock limit.
 */
#include "platform/ResidentCode.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

namespace vendrel {

namespace {

constexpr std::size_t LargestExecutable = std::size_t(16) << 20;

// The libraries by the start of their file name, most needed first; "" is the
// executable itself.
constexpr std::string_view Wanted[] = {"",         "libc.so",      "ld-linux",      "libstdc++.so", "libm.so",
                                       "libgcc_s", "libfluidsynth", "libglib-2.0",   "libasound.so", "libpulse.so", "libpulsecommon",
                                       "libpipewire", "libjack"};

std::string_view BaseName(const char* path)
{
    const std::string_view name(path != nullptr ? path : "");
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

struct Search {
    std::string_view Prefix;
    bool Executable;   // the first object dl_iterate_phdr reports
    std::size_t Locked = 0;
};

// The object's read-only segments (code and constants), if it is the one wanted.
int LockObject(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    const bool isExecutable = search->Executable;
    search->Executable = false;
    const std::string_view name = BaseName(info->dlpi_name);
    // An empty prefix would match every name, so the executable is told by its place in the walk,
    // and a library prefix never matches it.
    if (search->Prefix.empty() ? !isExecutable : (isExecutable || name.substr(0, search->Prefix.size()) != search->Prefix))
        return 0;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    std::size_t total = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (p.p_flags & PF_W) == 0)
            total += p.p_memsz;
    }
    if (isExecutable && total > LargestExecutable)
        return 1;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD || (p.p_flags & PF_W) != 0 || p.p_memsz == 0)
            continue;
        // Locking works on whole pages: with 4096-byte pages, 0x1000 bytes at 0x1234 give start
        // 0x1000 and end 0x3000, two pages.
        const uintptr_t start = (info->dlpi_addr + p.p_vaddr) & ~(page - 1);
        const uintptr_t end = (info->dlpi_addr + p.p_vaddr + p.p_memsz + page - 1) & ~(page - 1);
        // A refused segment is not counted, but the loop goes on, as a smaller one may still fit
        // under the limit.
        if (mlock(reinterpret_cast<const void*>(start), end - start) == 0)
            search->Locked += end - start;
    }
    return 1;   // found: one object per name
}

} // namespace

std::size_t LockPlayerCode() noexcept
{
    std::size_t locked = 0;
    for (const std::string_view prefix : Wanted) {
        Search search{prefix, true};
        dl_iterate_phdr(&LockObject, &search);
        locked += search.Locked;
    }
    return locked;
}

void KeepPlayerCodeResident() noexcept
{
    static std::atomic<bool> started{false};
    // The flag stays set even when no thread can be created, so later calls do not try again.
    if (started.exchange(true))
        return;
    try {
        std::thread([] { LockPlayerCode(); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the code stays as it is.
    }
}

} // namespace vendrel
