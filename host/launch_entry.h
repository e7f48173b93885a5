#pragma once

#include "font_warm_up.h"

// The KOLVEN executable is a small launcher: it starts the font thread, loads the application
// library and calls this entry of it, which runs what the process runs once the library is there
// (the application object, the host's plug-ins, the application) and returns the exit code.
extern "C" {

// The launcher's font thread as the entry sees it; plain functions, so the entry stays a C one.
struct KolvenFontThread {
    void* thread;
    void (*continueWith)(void* thread, void (*work)());
    void (*join)(void* thread);
};

// beforeRun (may be null) runs once the host's plug-ins are registered, before the application
// starts; the journeys install their agent there.
int kolven_host_main(int argc, char** argv, const KolvenFontThread* fonts, void (*beforeRun)());

using KolvenHostMain = int(int argc, char** argv, const KolvenFontThread* fonts, void (*beforeRun)());
}

namespace kolven::host {

inline constexpr char kHostMainName[] = "kolven_host_main";

inline KolvenFontThread fontThreadOf(FontWarmUp& fonts)
{
    return {&fonts, [](void* thread, void (*work)()) { static_cast<FontWarmUp*>(thread)->continueWith(work); },
            [](void* thread) { static_cast<FontWarmUp*>(thread)->join(); }};
}

} // namespace kolven::host
