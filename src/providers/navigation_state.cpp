/*
 * Finds which navigation item the shown page belongs to while the state is built, and gives the
 * layout modes their text form.
 */
#include "providers/navigation_state.h"

namespace kolven::providers {

QString toString(NavigationItemMode mode)
{
    return mode == NavigationItemMode::mobile ? QStringLiteral("NavigationItemMode.mobile")
                                              : QStringLiteral("NavigationItemMode.desktop");
}

NavigationState::NavigationState(l10n::PageLabel pageLabel, std::vector<NavigationItem> navigationItems,
                                 ViewMode viewMode, std::optional<QString> locale)
    : pageLabel(pageLabel)
    , navigationItems(std::move(navigationItems))
    , viewMode(viewMode)
    , locale(std::move(locale))
{
    // Walks backwards so the last match wins. The member is read through this-> because the
    // parameter of that name was already moved from.
    for (std::size_t i = this->navigationItems.size(); i-- > 0;) {
        if (this->navigationItems[i].label == pageLabel) {
            currentIndex = static_cast<int>(i);
            break;
        }
    }
}

} // namespace kolven::providers
