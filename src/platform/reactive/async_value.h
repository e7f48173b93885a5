#pragma once

#include "platform/reactive/value_traits.h"
#include "platform/runtime/error.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace kolven::reactive {

// The state of an asynchronous provider: loading, data or error. Loading and error keep the
// last data, so screens can go on showing it while a reload runs or after a failure.
template<typename T>
class AsyncValue {
public:
    enum class Kind { loading, data, error };

    AsyncValue() = default; // loading without data

    [[nodiscard]] static AsyncValue loading() { return AsyncValue(); }
    [[nodiscard]] static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_kind = Kind::data;
        v.m_value.emplace(std::move(value));
        return v;
    }
    [[nodiscard]] static AsyncValue error(std::exception_ptr e, std::optional<T> previous = std::nullopt)
    {
        AsyncValue v;
        v.m_kind = Kind::error;
        v.m_error = std::move(e);
        v.m_value = std::move(previous);
        return v;
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isLoading() const { return m_kind == Kind::loading; }
    [[nodiscard]] bool hasValue() const { return m_value.has_value(); }
    [[nodiscard]] bool hasError() const { return m_kind == Kind::error; }
    // Loading again after an invalidation (a refresh) while keeping data.
    [[nodiscard]] bool isRefreshing() const { return isLoading() && hasValue() && m_refresh; }
    // Loading again because a dependency changed or a reload was asked, while keeping data.
    [[nodiscard]] bool isReloading() const { return isLoading() && hasValue() && !m_refresh; }

    [[nodiscard]] const T* valueOrNull() const { return m_value ? &*m_value : nullptr; }
    // The data; rethrows the failure of an error state without data, throws while loading without data.
    [[nodiscard]] const T& requireValue() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("value requested while loading");
    }
    [[nodiscard]] const std::exception_ptr& error() const { return m_error; }
    [[nodiscard]] QString errorText() const { return m_error ? runtime::errorText(m_error) : QString(); }

    // This value as the loading state of a new build: the data is kept.
    [[nodiscard]] AsyncValue asLoading(bool refresh) const
    {
        AsyncValue v;
        v.m_value = m_value;
        v.m_refresh = refresh;
        return v;
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    {
        if (a.m_kind != b.m_kind || a.m_refresh != b.m_refresh || a.m_error != b.m_error)
            return false;
        if (a.m_value.has_value() != b.m_value.has_value())
            return false;
        return !a.m_value || valuesEqual(*a.m_value, *b.m_value);
    }

private:
    Kind m_kind = Kind::loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_refresh = false;
};

} // namespace kolven::reactive
