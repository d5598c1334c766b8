#include "platform/MallocArenas.h"

#include <cstdlib>
#include <malloc.h>

namespace vendrel {

void KeepFewMallocArenas() noexcept
{
    // The user's own setting (the environment's tunable) wins.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        (void)::mallopt(M_ARENA_MAX, PlayerMallocArenas);
}

void GiveBackFreedMemory() noexcept
{
    (void)::malloc_trim(0);
}

} // namespace vendrel
