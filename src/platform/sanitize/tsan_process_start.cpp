// ThreadSanitizer builds only: every process start through QProcess gets a child with its own
// memory, so the sanitizer's runtime can follow it.
//
// Qt 6.4 starts children through forkfd, which on Linux calls clone(CLONE_VM | CLONE_VFORK |
// CLONE_PIDFD) with a 4 KiB stack of its own, with or without a child-process modifier. The
// sanitizer's clone interceptor runs its after-fork bookkeeping in the child, and with CLONE_VM
// that bookkeeping lands in the parent's memory: the parent then stops on a failed check inside
// the runtime. The runtime itself turns vfork() into fork() for the same reason; here the
// vfork-style clone keeps its flags but CLONE_VM, so the child runs on a copy of memory, the
// parent still waits until the child has exec'd (CLONE_VFORK) and still gets its pidfd.
//
// The runtime defines clone weakly in every instrumented executable; this strong definition
// replaces that entry and hands every call on to the runtime's own interceptor.

#include <sched.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <memory>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, int* parentTid, void* tls,
                                   pid_t* childTid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    // The optional arguments are read as the kernel reads them: only where a flag names them.
    va_list rest;
    va_start(rest, arg);
    int* parentTid = va_arg(rest, int*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    const bool vforkStyle = (flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD);
    if (!vforkStyle)
        return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);

    // The runtime's bookkeeping in the child needs more than the caller's small stack; the child
    // gets a copy of this buffer and the parent frees its own once the child has exec'd or exited.
    constexpr std::size_t kChildStackSize = 1 << 20;
    const std::unique_ptr<char[]> childStack(new char[kChildStackSize]);
    return __interceptor_clone(fn, childStack.get() + kChildStackSize, flags & ~CLONE_VM, arg, parentTid, tls,
                               childTid);
}
