/*
 * Keeps a boolean scope on a host widget, which isActiveOf reads from below and registerWithKit
 * offers to the kit's back layers.
 */
#include "ui/page_activity_scope.h"

#include "vantor_ui/routes/pop_scope.h"

namespace kolven::ui {

PageActivityScope::ScopeType* PageActivityScope::install(QWidget* host, bool active)
{
    // The nearest scope may belong to another host, whose value must stay untouched.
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

void PageActivityScope::registerWithKit()
{
    static const bool registered = [] {
        vantor_ui::BackLayerScope::setActivityReader([](QWidget* context) { return isActiveOf(context); });
        return true;
    }();
    (void)registered;
}

} // namespace kolven::ui
