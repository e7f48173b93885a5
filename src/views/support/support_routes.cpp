/*
 * Keeps one process-wide map and swaps in an edited copy before signalling, so slots read the new
 * state.
 */
#include "views/support/support_routes.h"

namespace kolven::views::support {

SupportRoutes& SupportRoutes::instance()
{
    static SupportRoutes routes;
    return routes;
}

// A second insert for the same controller replaces its label and signals again.
void SupportRoutes::insert(const kolven::xboard::XBoardController* controller, std::optional<l10n::PageLabel> label)
{
    Map next = m_routes;
    next[controller] = label;
    m_routes = std::move(next);
    Q_EMIT changed();
}

void SupportRoutes::remove(const kolven::xboard::XBoardController* controller)
{
    if (!m_routes.contains(controller))
        return;
    Map next = m_routes;
    next.erase(controller);
    m_routes = std::move(next);
    Q_EMIT changed();
}

} // namespace kolven::views::support
