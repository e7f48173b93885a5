#pragma once

#include "models/custom_profile_data.h"
#include "models/custom_proxy.h"
#include "platform/reactive/provider_container.h"
#include "views/custom/custom_rows_page.h"

#include <optional>

namespace kolven::views::custom {

// The choices of a proxy's dialer: none (the empty text), the profile's named proxies and its
// groups, each only when dialing through it closes no loop; the proxy itself never.
struct DialerChoices {
    std::vector<QString> proxies;
    std::vector<QString> groups;
    friend bool operator==(const DialerChoices&, const DialerChoices&) = default;
};
[[nodiscard]] DialerChoices dialerChoicesFor(const models::CustomProxy& proxy, const models::CustomProfileData& data,
                                             const std::vector<models::CustomProxy>& proxies);

// The dialers of the custom proxies one custom profile uses: each row opens the choice of the
// proxy's dialer. UI thread only.
class CustomProxyDialersView final : public CustomRowsPage {
    Q_OBJECT
public:
    CustomProxyDialersView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

    void select(const models::CustomProxy& proxy);

private:
    void refresh() override;
};

// The More page: the sections beyond the overview's four rows. UI thread only.
class CustomMoreSectionsView final : public CustomRowsPage {
    Q_OBJECT
public:
    CustomMoreSectionsView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

private:
    void refresh() override;
};

// The number of custom proxies with a dialer that the profile's groups name.
[[nodiscard]] int dialerCountOf(const std::optional<models::CustomProfileData>& data);

} // namespace kolven::views::custom
