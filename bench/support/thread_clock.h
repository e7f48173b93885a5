#pragma once

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace kolven::bench {

// CPU milliseconds of the calling thread: its own work, which a loaded machine does not stretch.
inline double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds the calling thread has waited on a run queue for a core (the kernel's schedstat):
// time the machine did not give it, which no code of ours can shorten. The file stays open per
// thread: opening it on every turn of a 1 ms timer cost the measured thread tens of microseconds.
inline double threadRunQueueMs()
{
    thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? double(waiting) / 1e6 : 0;
}

} // namespace kolven::bench
