// The KOLVEN executable. It needs nothing of the toolkit, so the process reaches main at once and
// the desktop's font configuration loads on its own thread while the loader maps and relocates
// the application library and the toolkit below it; then the library's entry takes over.
#include "launch_entry.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

const char* loaderError()
{
    const char* error = ::dlerror();
    return error ? error : "no reason given";
}

} // namespace

int main(int argc, char** argv)
{
    kolven::host::FontWarmUp fonts;
    // Global, as when the executable linked the library: the toolkit's plug-ins and the support
    // chat's module, loaded later, resolve against it. Functions bind at their first call, as
    // they did then: binding every one of the toolkit's now would cost the start some 10 million
    // instructions.
    void* library = ::dlopen(KOLVEN_APP_LIBRARY, RTLD_LAZY | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "KOLVEN: cannot load the application library %s: %s\n", KOLVEN_APP_LIBRARY, loaderError());
        return 1;
    }
    auto* entry = reinterpret_cast<KolvenHostMain*>(::dlsym(library, kolven::host::kHostMainName));
    if (!entry) {
        std::fprintf(stderr, "KOLVEN: the application library %s has no entry %s: %s\n", KOLVEN_APP_LIBRARY,
                     kolven::host::kHostMainName, loaderError());
        return 1;
    }
    const KolvenFontThread thread = kolven::host::fontThreadOf(fonts);
    return entry(argc, argv, &thread, nullptr);
}
