#pragma once

#include "models/core_results.h"
#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "providers/global_state.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::views::proxies {
class ExternalProvidersView;
}

namespace kolven::views::dashboard {

struct ProfileStats {
    int groups = 0;
    int providerCount = 0;
    int proxies = 0;
    int rules = 0;
    bool operator==(const ProfileStats&) const = default;
};

// The counts of the running configuration with the providers the core reports: proxy providers
// add their entries to the proxies, rule providers add nothing.
[[nodiscard]] ProfileStats profileStatsOf(const providers::AppliedCounts& counts,
                                          const std::vector<models::ExternalProvider>& providers);
// The four tiles' figures: the numbers, "0" while nothing is known yet, "-" after a failed count.
[[nodiscard]] std::vector<QString> profileStatFigures(const std::optional<ProfileStats>& stats, bool failed);
// The labels under those figures (groups, proxies, rules, providers), each in the form its count
// takes in the interface language; the plain plural names while no count is known.
[[nodiscard]] std::vector<QString> profileStatLabels(const std::optional<ProfileStats>& stats);

// The current profile's figures, subscription, last update and extend mode.
class ProfileDetailSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ProfileDetailSheet(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The four tiles' figures as shown, and whether the external providers are listed.
    [[nodiscard]] std::vector<QString> figures() const;
    [[nodiscard]] bool showsProviders() const;

private:
    class Body;
    Body* m_body;
    proxies::ExternalProvidersView* m_providers;
};

class DashboardSheetPanel;
// The sheet of the current profile, null without one: its title and a URL profile's update
// action follow the current profile while it is open.
[[nodiscard]] DashboardSheetPanel* profileDetailPanel(reactive::ProviderContainer& container);
// Opens that sheet over the context's page.
void showProfileDetailSheet(reactive::ProviderContainer& container, QWidget* context);
// Updates a URL profile with its busy mark, failures shown by the guarded runner.
void syncProfile(reactive::ProviderContainer& container, const models::Profile& profile);

// The current profile and whether its update runs now: only a URL profile updates.
struct ProfileUpdateState {
    std::optional<models::Profile> profile;
    bool updatable = false;
    bool busy = false;
};
// Calls changed at once, and again whenever the current profile or the profiles updating change,
// for as long as owner lives.
void followProfileUpdate(reactive::ProviderContainer& container, QObject* owner,
                         std::function<void(const ProfileUpdateState&)> changed);

} // namespace kolven::views::dashboard
