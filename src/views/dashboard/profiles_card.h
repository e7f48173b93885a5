#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QDateTime>
#include <QWidget>

#include <vector>

#include <optional>

namespace kolven::views::dashboard {

struct ProfileUsage {
    double usedShare = 0;
    qint64 totalBytes = 0;
    qint64 usedBytes = 0;
    bool operator==(const ProfileUsage&) const = default;
};

[[nodiscard]] std::optional<QDateTime> profileExpiryOf(const std::optional<models::Profile>& profile);
// Whole days to the expiry from now, never below 0.
[[nodiscard]] qint64 profileDaysLeft(const QDateTime& expiry, const QDateTime& now);
[[nodiscard]] std::optional<ProfileUsage> profileUsageOf(const std::optional<models::Profile>& profile);
[[nodiscard]] QString profileSourceText(models::ProfileType type);

// The current profile: name, source or time left, last update, and usage or configuration counts.
class ProfilesCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ProfilesCard(reactive::ProviderContainer& container, bool allowSwitch = true, QWidget* parent = nullptr);
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool statusWarns() const;
    [[nodiscard]] bool showsUsage() const;
    // Groups, proxies and rules as shown: numbers, "—" after a failed count, empty while loading.
    [[nodiscard]] std::vector<QString> countFigures() const;

private:
    class Body;
    Body* m_body;
};

} // namespace kolven::views::dashboard
