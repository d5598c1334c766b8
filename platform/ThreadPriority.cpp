#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace vendrel {

namespace {

constexpr int RealTimePriority = 20;

// A step takes far less than this; the smallest slice wakes up soonest.
constexpr uint64_t ShortSliceNs = 100000;

// The kernel's struct sched_attr, first version (its header clashes with glibc's).
struct SchedAttr {
    uint32_t Size;
    uint32_t Policy;
    uint64_t Flags;
    int32_t Nice;
    uint32_t Priority;
    uint64_t Runtime;
    uint64_t Deadline;
    uint64_t Period;
};
static_assert(sizeof(SchedAttr) == 48, "SCHED_ATTR_SIZE_VER0");

} // namespace

bool SetThreadPriority(ThreadPriority priority) noexcept
{
    sched_param param{};
    if (priority == ThreadPriority::RealTime) {
        param.sched_priority = std::clamp(RealTimePriority, sched_get_priority_min(SCHED_FIFO),
                                          sched_get_priority_max(SCHED_FIFO));
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    param.sched_priority = 0;
    const bool ordinary = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0;
    // The short slice needs no privilege (EEVDF, Linux 6.12 on); older kernels take
    // no notice, which is no failure.
    SchedAttr attr{};
    attr.Size = sizeof attr;
    attr.Policy = SCHED_OTHER;
    attr.Runtime = ShortSliceNs;
    syscall(SYS_sched_setattr, 0, &attr, 0);
    return ordinary;
}

} // namespace vendrel
