#pragma once

#include <QWidget>

#include <utility>

namespace vantor_ui {

// Puts a value on a host widget: the host's own scope of that type takes it (and tells its
// dependants), else a new scope is made there with the value and any further constructor
// arguments (a change test). A scope of the same type above the host is left alone.
template <class S, class V, class... Extra>
S* installScope(QWidget* host, V&& value, Extra&&... extra)
{
    if (auto* existing = S::nearestOf(host); existing && existing->host() == host) {
        existing->setValue(std::forward<V>(value));
        return existing;
    }
    return new S(host, std::forward<V>(value), std::forward<Extra>(extra)...);
}

} // namespace vantor_ui
