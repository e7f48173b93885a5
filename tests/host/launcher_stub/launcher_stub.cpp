// Stand-ins for the application library, loaded by the real launcher in place of it: one whose
// entry checks what the launcher hands over, one without the entry and one that cannot be bound.
#include "launch_entry.h"

#include <atomic>
#include <cstdio>
#include <thread>

#if defined(STUB_ENTRY)
namespace {
std::atomic<std::thread::id> ranOn;
}

extern "C" int kolven_host_main(int argc, char** argv, const KolvenFontThread* fonts, void (*beforeRun)())
{
    std::printf("arguments:");
    for (int i = 1; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\n");
    fonts->continueWith(fonts->thread, [] { ranOn = std::this_thread::get_id(); });
    fonts->join(fonts->thread);
    const std::thread::id id = ranOn;
    if (id != std::thread::id() && id != std::this_thread::get_id())
        std::printf("the second part ran on the font thread before join returned\n");
    if (beforeRun)
        std::printf("a hook was given\n");
    return 7;
}
#elif defined(STUB_UNRESOLVED)
// Data, which the loader binds as it loads the library (functions wait for their first call).
extern "C" int kolven_stub_nowhere_defined;

extern "C" int kolven_host_main(int, char**, const KolvenFontThread*, void (*)())
{
    return kolven_stub_nowhere_defined;
}
#else
extern "C" int kolven_stub_something_else()
{
    return 0;
}
#endif
