#pragma once

// The rows of one custom profile gathered for its editor: the names its groups and rules may
// refer to, the providers it actually refers to, the per-field validity answers, and the
// scoped notifiers through which a form sheet holds the one item it edits.

#include "database/dialer_notifiers.h"
#include "database/group_notifiers.h"
#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"
#include "models/custom_profile_data.h"
#include "models/proxy_provider_options.h"
#include "platform/reactive/providers.h"
#include "providers/rule_provider_action.h"

#include <optional>
#include <utility>

namespace kolven::providers {

// The provider names a custom profile refers to, each once, in order of first reference.
struct ReferencedProviders {
    QStringList proxy;
    QStringList rule;
    friend bool operator==(const ReferencedProviders&, const ReferencedProviders&) = default;
};

// Proxy providers: the other profiles that may serve (not custom ones); rule providers: the
// labels of the managed rule providers.
[[nodiscard]] models::StringSet appProviderNamesOf(reactive::Ref& ref, ProviderKind kind);
// Nothing until the groups, proxies, dialers and managed rule providers have each loaded once.
[[nodiscard]] std::optional<models::CustomProfileData> customProfileDataOf(reactive::Ref& ref, qint64 profileId);
[[nodiscard]] ReferencedProviders customReferencedProvidersOf(reactive::Ref& ref, qint64 profileId);

inline const reactive::ProviderFamily<models::StringSet, ProviderKind> appProviderNamesProvider{
    "appProviderNamesProvider", appProviderNamesOf};
inline const reactive::ProviderFamily<std::optional<models::CustomProfileData>, qint64> customProfileDataProvider{
    "customProfileDataProvider", customProfileDataOf};
inline const reactive::ProviderFamily<ReferencedProviders, qint64> customReferencedProvidersProvider{
    "customReferencedProvidersProvider", customReferencedProvidersOf};

using CustomFieldKey = std::pair<qint64, std::optional<QString>>;

// True while the data is nothing, so no field is marked before the rows are known.
[[nodiscard]] bool customProfileTargetIsValid(const std::optional<models::CustomProfileData>& data,
                                              const std::optional<QString>& target);
inline const reactive::ProviderFamily<bool, CustomFieldKey> customProfileTargetIsValidProvider{
    "customProfileTargetIsValidProvider", [](reactive::Ref& ref, const CustomFieldKey& key) {
        return ref.watch(customProfileDataProvider(key.first).select(
            [target = key.second](const std::optional<models::CustomProfileData>& d) {
                return customProfileTargetIsValid(d, target);
            }));
    }};
inline const reactive::ProviderFamily<bool, CustomFieldKey> customProfileProxyProviderIsValidProvider{
    "customProfileProxyProviderIsValidProvider", [](reactive::Ref& ref, const CustomFieldKey& key) {
        return ref.watch(customProfileDataProvider(key.first).select(
            [name = key.second](const std::optional<models::CustomProfileData>& d) {
                return !d || (name && d->proxyProviders.contains(*name));
            }));
    }};
inline const reactive::ProviderFamily<bool, CustomFieldKey> customProfileRuleProviderIsValidProvider{
    "customProfileRuleProviderIsValidProvider", [](reactive::Ref& ref, const CustomFieldKey& key) {
        return ref.watch(customProfileDataProvider(key.first).select(
            [name = key.second](const std::optional<models::CustomProfileData>& d) {
                return !d || (name && d->ruleProviders.contains(*name));
            }));
    }};

// The one item a form sheet edits. It has no state of its own: the sheet's child container
// overrides it with the item; read anywhere else it fails.
template<typename T>
class ScopedEdit : public reactive::Notifier<T> {
public:
    T build(reactive::Ref&) override
    {
        throw reactive::StateError(std::string(scopeName()) + " must be overridden before it is read");
    }
    [[nodiscard]] const T& value() const { return this->state(); }

protected:
    [[nodiscard]] virtual const char* scopeName() const = 0;
};
class ProxyGroupEdit final : public ScopedEdit<models::ProxyGroup> {
    [[nodiscard]] const char* scopeName() const override { return "proxyGroupProvider"; }
};
class ProxyProviderOptionsEdit final : public ScopedEdit<models::ProxyProviderOptions> {
    [[nodiscard]] const char* scopeName() const override { return "proxyProviderOptionsProvider"; }
};
class RuleEdit final : public ScopedEdit<models::Rule> {
    [[nodiscard]] const char* scopeName() const override { return "ruleProvider"; }
};

inline const reactive::NotifierProvider<ProxyGroupEdit> proxyGroupProvider{"proxyGroupProvider"};
inline const reactive::NotifierProvider<ProxyProviderOptionsEdit> proxyProviderOptionsProvider{
    "proxyProviderOptionsProvider"};
inline const reactive::NotifierProvider<RuleEdit> ruleProvider{"ruleProvider"};

// The group a form sheet starts from when adding one: id -1, no name, a selector.
[[nodiscard]] models::ProxyGroup newEditedProxyGroup();

} // namespace kolven::providers
