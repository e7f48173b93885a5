#pragma once

#include "platform/reactive/providers.h"
#include "platform/runtime/scheduler.h"
#include "providers/state_tags.h"
#include "providers/value_notifier.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include <map>
#include <optional>
#include <set>

namespace kolven::providers {

// A busy flag: on at start, off at stop but never before 1000 ms after the newest start, so an
// indicator bound to it does not flicker for short work.
class Loading final : public reactive::Notifier<bool> {
public:
    static constexpr runtime::Millis kMinimumOn{1000};

    bool build(reactive::Ref& ref) override;
    void start();
    void stop();

private:
    std::optional<runtime::Millis> m_startedAt;
    runtime::Timer m_clear;
};

// The keys of the items being refreshed. A key stays while at least one of its runs is open;
// core-scoped keys go when the core stops being connected.
class UpdatingKeys final : public reactive::Notifier<QSet<QString>> {
public:
    QSet<QString> build(reactive::Ref& ref) override;
    // Registers one run of key; returns its token (unique for the whole run).
    int start(const QString& key, UpdatingScope scope = UpdatingScope::local);
    void stop(const QString& key, int token);
    // Discards the keys at once, whatever runs they still have.
    void stopKeys(const QStringList& keys);
    // The scope a busy key was started with; local for a key that is not busy.
    [[nodiscard]] UpdatingScope scopeOf(const QString& key) const
    {
        const auto it = m_scopes.find(key);
        return it == m_scopes.end() ? UpdatingScope::local : it->second;
    }

private:
    void discard(const QStringList& keys);

    std::map<QString, std::set<int>> m_runs;
    std::map<QString, UpdatingScope> m_scopes;
    int m_tokens = 0;
};

// Runs work with key marked busy in keys, and stops the mark on every way out, so a failed
// refresh never leaves an item shown as updating; the failure then reaches the caller.
QCoro::Task<void> underUpdatingKey(std::shared_ptr<UpdatingKeys> keys, QString key, UpdatingScope scope,
                                   std::function<QCoro::Task<void>()> work);

// The search text of one searchable list.
class Query final : public ValueNotifier<QString> { };

// The selected items of one multi-select list, by their key texts.
class Items final : public ValueNotifier<QSet<QString>> { };

inline const reactive::NotifierFamily<Loading, LoadingTag> loadingProvider{"loadingProvider",
                                                                            reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<UpdatingKeys> updatingKeysProvider{"updatingKeysProvider",
                                                                           reactive::Lifetime::keepAlive};
inline const reactive::ProviderFamily<bool, QString> isUpdatingProvider{
    "isUpdatingProvider", [](reactive::Ref& ref, const QString& key) {
        return ref.watch(updatingKeysProvider.select([key](const QSet<QString>& keys) { return keys.contains(key); }));
    }};
inline const reactive::NotifierFamily<Query, QueryTag> queryProvider{"queryProvider"};
inline const reactive::NotifierFamily<Items, QString> itemsProvider{"itemsProvider"};

} // namespace kolven::providers
