#pragma once

#include "models/custom_proxy.h"
#include "models/managed_resources.h"
#include "models/profile.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"
#include "providers/custom_profile_import.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kolven::providers {

// What an import of a custom profile must not clash with: the profiles (labels and subscription
// sources), the stored rule providers and custom proxies, and the group names of the other
// profiles. A source key that occurs twice keeps the later profile or provider.
[[nodiscard]] CustomImportApp customImportAppOf(const std::vector<models::Profile>& profiles,
                                                const std::vector<models::ClashProvider>& ruleProviders,
                                                const std::vector<models::CustomProxy>& proxies,
                                                const QStringList& otherGroupNames);

// The rows an import writes, with their ids given.
struct CustomImportRows {
    std::vector<models::Profile> profiles;
    std::vector<QString> profileContents; // per profile: the inline payload of a file profile
    std::vector<models::ClashProvider> ruleProviders;
    std::vector<QString> ruleProviderContents;
    std::vector<models::CustomProxy> proxies;
    std::vector<models::ProxyGroup> groups;
    std::vector<models::Rule> rules;
};
[[nodiscard]] CustomImportRows customImportRowsOf(const CustomProfileImport& plan);

// Fills a custom profile from a configuration file. UI thread only.
class ProfileImportAction final : public Action {
public:
    // The plan for the bytes; changes nothing. Fails with a MessageException the user can read.
    QCoro::Task<CustomProfileImport> readCustomImport(qint64 profileId, QByteArray bytes);
    // The same for a configuration downloaded from url (gzip or zlib bodies unpacked).
    QCoro::Task<CustomProfileImport> readCustomImportFromUrl(qint64 profileId, QString url);
    // Writes the plan in one transaction (new provider profiles, rule providers and custom
    // proxies, and the profile's groups, rules, dialers and overrides): a failure leaves every
    // row as it was and reaches the caller. Then downloads or stores the new providers, four at
    // a time, reporting their failures once.
    QCoro::Task<void> importCustomProfile(qint64 profileId, CustomProfileImport plan);
};

inline const reactive::NotifierProvider<ProfileImportAction> profileImportActionProvider{"profileImportActionProvider",
                                                                                         reactive::Lifetime::keepAlive};

} // namespace kolven::providers
