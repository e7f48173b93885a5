#pragma once

#include "database/app_database.h"
#include "database/optimistic.h"
#include "database/optimistic_watch.h"
#include "database/custom_proxy_rows.h"
#include "database/icon_rows.h"
#include "database/resource_rows.h"

#include "platform/reactive/providers.h"

namespace kolven::db {

// A list of managed resources from a watched query, edited optimistically: published at once,
// written in the background, restored when the write fails; notifications are held back while
// writes run and one re-read follows the last.
template<typename T>
class ResourceList : public reactive::StreamNotifier<std::vector<T>> {
public:
    using List = std::vector<T>;
    using Write = std::function<void(sql::Connection&, sql::UpdateSink&)>;

    ~ResourceList() override
    {
        if (m_core)
            m_core->detach();
    }

    // The list the state carries (also while reloading or failed), or empty.
    [[nodiscard]] List value() const
    {
        if (const auto* v = this->valueOrNull())
            return *v;
        return {};
    }

    // Only a change of the carried list is announced; two states without one are equal.
    [[nodiscard]] bool updateShouldNotify(const reactive::AsyncValue<List>& previous,
                                          const reactive::AsyncValue<List>& next) const override
    {
        const List* a = previous.valueOrNull();
        const List* b = next.valueOrNull();
        if (!a || !b)
            return (a == nullptr) != (b == nullptr);
        return !(*a == *b);
    }

protected:
    void start(const QString& table, std::function<List(sql::Connection&)> query);
    void optimistic(List next, Write write);
    // As optimistic, with a write of its own (one that does more than a statement set).
    void optimisticTask(List next, WriteTask write) { m_core->optimistic(std::move(next), std::move(write)); }

private:
    std::shared_ptr<Optimistic<List>> m_core;
    std::unique_ptr<sql::WatchHandle> m_watch;
};

class Scripts final : public ResourceList<models::Script> {
public:
    void build(reactive::Ref& ref) override;
    // Replaces the script with the same id in place, or appends it (its order unchanged).
    void put(const models::Script& script);
    // Nothing is published or written when no script has the id. The file is the caller's.
    void del(qint64 id);
    // Moves the script at oldIndex to newIndex (counted after the removal) and renumbers;
    // only scripts whose position changed are written, in one batch.
    void order(int oldIndex, int newIndex);
};

class ClashProviders final : public ResourceList<models::ClashProvider> {
public:
    void build(reactive::Ref& ref) override;
    // Replaces in place or appends. A new label is carried into the RULE-SET rules (direct and
    // nested) and the override references of every custom profile, with the provider row, in
    // one transaction of the profiles' write chain.
    void put(const models::ClashProvider& provider);
};

class MitmModules final : public ResourceList<models::MitmModule> {
public:
    void build(reactive::Ref& ref) override;
    // Replaces in place; a new module goes first (and the list is renumbered) or is appended
    // with the next order value.
    void put(const models::MitmModule& module, bool first = false);

private:
    void reorder(List list);
};

// The application-wide custom proxies, ordered by their text keys.
class CustomProxies final : public ResourceList<models::CustomProxy> {
public:
    void build(reactive::Ref& ref) override;
    // Appends the proxies after the last one, each with a fresh key (keys they carry are
    // replaced), written in one batch. An empty list does nothing.
    void putAll(const std::vector<models::CustomProxy>& proxies);
};

class IconSets final : public ResourceList<models::IconSet> {
public:
    void build(reactive::Ref& ref) override;
    // Replaces the set with the same id in place, or appends it (its order unchanged).
    void put(const models::IconSet& set);
};

inline const reactive::AsyncNotifierProvider<Scripts> scriptsProvider{QStringLiteral("scriptsProvider")};
inline const reactive::AsyncNotifierProvider<ClashProviders> clashProvidersProvider{QStringLiteral("clashProvidersProvider")};
inline const reactive::AsyncNotifierProvider<MitmModules> mitmModulesProvider{QStringLiteral("mitmModulesProvider")};
inline const reactive::AsyncNotifierProvider<CustomProxies> customProxiesProvider{QStringLiteral("customProxiesProvider")};
inline const reactive::AsyncNotifierProvider<IconSets> iconSetsProvider{QStringLiteral("iconSetsProvider"),
                                                                        reactive::Lifetime::keepAlive};

// ---- template members --------------------------------------------------------------------

sql::Database& notifierDatabase();

template<typename T>
void ResourceList<T>::start(const QString& table, std::function<List(sql::Connection&)> query)
{
    m_core = Optimistic<List>::create({[this](const List& v) { this->emitValue(v); }, [this] { return this->mounted(); }});
    m_watch = watchOptimistic<List>(notifierDatabase(), m_core, {table}, std::move(query),
                                    [this](std::exception_ptr e) { this->emitError(e); });
}

template<typename T>
void ResourceList<T>::optimistic(List next, Write write)
{
    auto* sqlDb = &notifierDatabase();
    m_core->optimistic(std::move(next), [sqlDb, write = std::move(write)]() { return sqlDb->write(write); });
}

} // namespace kolven::db
