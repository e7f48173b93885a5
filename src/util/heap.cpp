/*
 * Wraps glibc's malloc_trim; with other C libraries the body is empty.
 */
#include "util/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kolven::util {

void returnFreedHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kolven::util
