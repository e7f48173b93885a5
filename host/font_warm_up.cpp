#include "font_warm_up.h"

#if defined(KOLVEN_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace kolven::host {

FontWarmUp::FontWarmUp()
{
#if defined(KOLVEN_FONTCONFIG)
    // The library keeps the first configuration made; the toolkit asks for it later and finds it.
    m_thread = std::thread([] { (void)FcInit(); });
#endif
}

FontWarmUp::~FontWarmUp()
{
    join();
}

void FontWarmUp::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kolven::host
