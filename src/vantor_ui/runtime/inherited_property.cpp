/*
 * Climbs from a widget through its parents and returns the first valid value held under a dynamic
 * property name, with its holder.
 */
#include "vantor_ui/runtime/inherited_property.h"

namespace vantor_ui {

InheritedProperty inheritedProperty(const QWidget* context, const char* name)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (!w->dynamicPropertyNames().contains(name))
            continue;
        QVariant v = w->property(name);
        if (v.isValid())
            return {w, std::move(v)};
    }
    return {};
}

} // namespace vantor_ui
