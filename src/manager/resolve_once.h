#pragma once

#include "core/completer.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace kolven::manager {

// An asynchronous value computed at most once. Readers that arrive while the one run is
// pending share it; a run that failed stays the pending run, so every later read fails the
// same way and the resolver is never asked again. UI thread only.
template<typename T>
class ResolveOnce final {
public:
    using Resolver = std::function<QCoro::Task<T>()>;

    explicit ResolveOnce(Resolver resolver)
        : m_resolver(std::move(resolver))
    {
    }

    [[nodiscard]] QCoro::Task<T> value()
    {
        // A copy: the task's promise moves from what it is given.
        if (m_resolved)
            co_return T(*m_resolved);
        if (!m_pending)
            m_pending = core::share(m_resolver());
        const core::Completer<T> pending = *m_pending;
        T resolved = co_await pending.future();
        if (!m_resolved)
            m_resolved = resolved;
        co_return resolved;
    }

    [[nodiscard]] bool isResolved() const { return m_resolved.has_value(); }

private:
    Resolver m_resolver;
    std::optional<core::Completer<T>> m_pending;
    std::optional<T> m_resolved;
};

} // namespace kolven::manager
