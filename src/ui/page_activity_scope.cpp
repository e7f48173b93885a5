#include "ui/page_activity_scope.h"

namespace kolven::ui {

PageActivityScope::ScopeType* PageActivityScope::install(QWidget* host, bool active)
{
    if (auto* existing = ScopeType::nearestOf(host); existing && existing->host() == host) {
        existing->setValue(active);
        return existing;
    }
    return new ScopeType(host, active);
}

bool PageActivityScope::isActiveOf(QWidget* context)
{
    return ScopeType::of(context, true);
}

} // namespace kolven::ui
