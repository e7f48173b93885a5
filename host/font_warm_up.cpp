#include "font_warm_up.h"

#if defined(KOLVEN_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace kolven::host {

FontWarmUp::FontWarmUp()
{
    m_thread = std::thread([this] {
#if defined(KOLVEN_FONTCONFIG)
        // The library keeps the first configuration made; the toolkit asks for it later and finds it.
        (void)FcInit();
#endif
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
