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
    : m_init(openFontConfig())
{
    m_running = ::pthread_create(&m_thread, nullptr, &FontWarmUp::run, this) == 0;
}

FontWarmUp::~FontWarmUp()
{
    join();
    ::pthread_cond_destroy(&m_given);
    ::pthread_mutex_destroy(&m_mutex);
}

void* FontWarmUp::run(void* self)
{
    auto* fonts = static_cast<FontWarmUp*>(self);
    // The library keeps the first configuration made; the toolkit asks for it later and finds it.
    if (fonts->m_init)
        (void)fonts->m_init();
    ::pthread_mutex_lock(&fonts->m_mutex);
    while (!fonts->m_released)
        ::pthread_cond_wait(&fonts->m_given, &fonts->m_mutex);
    const Work work = fonts->m_work;
    fonts->m_work = nullptr;
    ::pthread_mutex_unlock(&fonts->m_mutex);
    if (work)
        work();
    return nullptr;
}

void FontWarmUp::continueWith(Work work)
{
    ::pthread_mutex_lock(&m_mutex);
    const bool taken = m_released;
    if (!taken && m_running) {
        m_work = work;
        m_released = true;
    }
    ::pthread_mutex_unlock(&m_mutex);
    if (taken)
        return;
    if (!m_running) {
        m_released = true;
        if (work)
            work();
        return;
    }
    ::pthread_cond_signal(&m_given);
}

void FontWarmUp::join()
{
    if (!m_running)
        return;
    ::pthread_mutex_lock(&m_mutex);
    m_released = true;
    ::pthread_mutex_unlock(&m_mutex);
    ::pthread_cond_signal(&m_given);
    ::pthread_join(m_thread, nullptr);
    m_running = false;
}

} // namespace kolven::host
