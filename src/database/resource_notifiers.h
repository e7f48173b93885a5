#pragma once

#include "database/app_database.h"
#include "database/custom_proxy_rows.h"
#include "database/icon_rows.h"
#include "database/optimistic_notifier.h"
#include "database/resource_rows.h"

namespace kolven::database {

// A list of managed resources; only a change of the carried list is announced.
template<typename T>
class ResourceList : public OptimisticNotifier<std::vector<T>> {
public:
    using List = std::vector<T>;

    // Two states without a change of the carried list are equal.
    [[nodiscard]] bool updateShouldNotify(const reactive::AsyncValue<List>& previous,
                                          const reactive::AsyncValue<List>& next) const override
    {
        const List* a = previous.valueOrNull();
        const List* b = next.valueOrNull();
        if (!a || !b)
            return (a == nullptr) != (b == nullptr);
        return !(*a == *b);
    }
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

} // namespace kolven::database
