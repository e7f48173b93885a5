#pragma once

#include <optional>
#include <utility>

namespace vantor_ui {

// Sets field to value and tells whether that changed it: for setters that act only on a change.
template <class T, class U>
[[nodiscard]] bool assignIfChanged(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

// An override's value where it has one, else what stands: styles laid over each other.
template <class T>
void overlay(std::optional<T>& into, const std::optional<T>& from)
{
    if (from)
        into = from;
}

// What stands where it is set, else the fallback: a style's unset fields from its theme.
template <class T, class U>
void inherit(std::optional<T>& own, const U& fallback)
{
    if (!own)
        own = fallback;
}

} // namespace vantor_ui
