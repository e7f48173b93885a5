/*
 * Keeps busy marks: Loading is one flag with a minimum time on, UpdatingKeys a set of keys that
 * may each have several open runs. underUpdatingKey ties a mark to a task by pairing start with
 * stop through a token.
 */
#include "providers/busy_state.h"

#include "platform/runtime/lifetime_scope.h"
#include "providers/core_status.h"

namespace kolven::providers {

using runtime::Millis;
using runtime::Scheduler;

bool Loading::build(reactive::Ref& ref)
{
    ref.onDispose([this] { m_clear.cancel(); });
    return false;
}

void Loading::start()
{
    // A clear still waiting from an earlier stop must not end this new run.
    m_clear.cancel();
    m_startedAt = Scheduler::instance().now();
    setState(true);
}

void Loading::stop()
{
    if (!mounted())
        return;
    if (!m_startedAt) {
        setState(false);
        return;
    }
    const Millis started = *m_startedAt;
    const Millis elapsed = Scheduler::instance().now() - started;
    if (elapsed < kMinimumOn) {
        // Started at 5000 and stopped at 5300, the flag goes off after another 700 ms. The
        // comparison leaves it on if a newer start has come since.
        m_clear.start(kMinimumOn - elapsed, [this, started] {
            if (mounted() && m_startedAt == started)
                setState(false);
        });
        return;
    }
    setState(false);
}

QSet<QString> UpdatingKeys::build(reactive::Ref& ref)
{
    ref.listen(coreStatusProvider, [this](const core::CoreStatus& status) {
        if (status == core::CoreStatus::connected || !mounted())
            return;
        QStringList coreKeys;
        for (const auto& [key, scope] : m_scopes)
            if (scope == UpdatingScope::core && state().contains(key))
                coreKeys << key;
        discard(coreKeys);
    });
    return {};
}

int UpdatingKeys::start(const QString& key, UpdatingScope scope)
{
    const int token = ++m_tokens;
    m_runs[key].insert(token);
    m_scopes[key] = scope;
    if (!state().contains(key)) {
        QSet<QString> next = state();
        next.insert(key);
        setState(std::move(next));
    }
    return token;
}

void UpdatingKeys::stop(const QString& key, int token)
{
    auto it = m_runs.find(key);
    if (it == m_runs.end())
        return;
    // Tokens are not reused, so a late stop from a run already discarded erases nothing from a
    // newer run of the same key. With runs 1 and 2 open, stopping 1 keeps the key and stopping 2
    // removes it.
    it->second.erase(token);
    if (it->second.empty())
        discard({key});
}

void UpdatingKeys::stopKeys(const QStringList& keys)
{
    discard(keys);
}

void UpdatingKeys::discard(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    QSet<QString> next = state();
    for (const auto& key : keys) {
        m_runs.erase(key);
        m_scopes.erase(key);
        next.remove(key);
    }
    // Listeners are told only when a key really went.
    if (next.size() < state().size())
        setState(std::move(next));
}

QCoro::Task<void> underUpdatingKey(std::shared_ptr<UpdatingKeys> keys, QString key, UpdatingScope scope,
                                   std::function<QCoro::Task<void>()> work)
{
    const int token = keys->start(key, scope);
    std::exception_ptr failure;
    try {
        co_await runtime::follow(work()); // a dropped work ends here too, so its key is released
    } catch (...) {
        failure = std::current_exception();
    }
    // The notifier may have been disposed during the work.
    if (keys->mounted())
        keys->stop(key, token);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kolven::providers
