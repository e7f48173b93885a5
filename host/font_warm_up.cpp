#include "font_warm_up.h"

#if defined(KOLVEN_FONTCONFIG)
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#endif

namespace kolven::host {

namespace {

#if defined(KOLVEN_FONTCONFIG)
using FontConfigInit = decltype(&FcInit);

// Opened rather than linked: the launcher's own dependencies come first in every symbol lookup
// the loader makes for the application library, so the fewer the better. The toolkit links the
// same library later and gets this copy. Opened on the calling thread: opened on the font
// thread, it could wait for the loader while that maps the application library.
FontConfigInit openFontConfig()
{
    void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    return library ? reinterpret_cast<FontConfigInit>(::dlsym(library, "FcInit")) : nullptr;
}
#else
using FontConfigInit = int (*)();

FontConfigInit openFontConfig()
{
    return nullptr;
}
#endif

} // namespace

FontWarmUp::FontWarmUp()
{
    const FontConfigInit init = openFontConfig();
    m_thread = std::thread([this, init] {
        // The library keeps the first configuration made; the toolkit asks for it later and finds it.
        if (init)
            (void)init();
        std::unique_lock lock(m_mutex);
        m_given.wait(lock, [this] { return m_released; });
        const std::function<void()> work = std::move(m_work);
        lock.unlock();
        if (work)
            work();
    });
}

FontWarmUp::~FontWarmUp()
{
    join();
}

void FontWarmUp::continueWith(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_released)
            return;
        m_work = std::move(work);
        m_released = true;
    }
    m_given.notify_one();
}

void FontWarmUp::join()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_given.notify_one();
    m_thread.join();
}

} // namespace kolven::host
