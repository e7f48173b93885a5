#pragma once

#include <cstdio>
#include <ctime>

namespace kolven::bench {

// CPU milliseconds of the calling thread: its own work, which a loaded machine does not stretch.
inline double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds the calling thread has waited on a run queue for a core (the kernel's schedstat):
// time the machine did not give it, which no code of ours can shorten.
inline double threadRunQueueMs()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return read == 2 ? double(waiting) / 1e6 : 0;
}

} // namespace kolven::bench
