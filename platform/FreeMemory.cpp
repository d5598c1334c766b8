/*
 * Trims the glibc heap with no padding; otherwise does nothing.
 */
#include "platform/FreeMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vendrel {

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace vendrel
