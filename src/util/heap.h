#pragma once

#include <cstddef>

namespace kolven::util {

// Hands free heap back to the system. The allocator keeps what a large job freed (a big
// subscription's trees: hundreds of megabytes) for reuse, so the resident size stays at the job's
// peak; call this after such a job, off the UI thread. Does nothing where the allocator offers no
// such call.
void returnFreedHeap();

} // namespace kolven::util
