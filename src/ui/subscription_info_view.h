#pragma once

#include "models/subscription_info.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QString>

namespace vantor_ui {
class LinearProgressIndicator;
class TextLabel;
} // namespace vantor_ui

namespace kolven::ui {

// The used share of a subscription's allowance, 0..1 (0 without an allowance).
[[nodiscard]] double subscriptionUsedShare(const models::SubscriptionInfo& info);
// "used / total" in traffic units (1.5KB / 1GB).
[[nodiscard]] QString subscriptionTrafficText(const models::SubscriptionInfo& info);
// The local expiry date (2025-01-31), or "Never expires" without one.
[[nodiscard]] QString subscriptionExpiryText(const models::SubscriptionInfo& info);
// Whether the expiry date goes beside the traffic line: both, 12 apart, fit the width.
[[nodiscard]] bool subscriptionExpiryFits(double trafficWidth, double expiryWidth, double width);

// The compact usage of a subscription: "used / total" with the expiry date beside it when there
// is room, over a bar of the used share. Shows nothing for an allowance of 0. UI thread only.
class SubscriptionInfoView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit SubscriptionInfoView(const models::SubscriptionInfo& info, QWidget* parent = nullptr);
    [[nodiscard]] QString trafficText() const;
    // Empty while the expiry is left out for want of room.
    [[nodiscard]] QString shownExpiry() const;
    [[nodiscard]] double share() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    models::SubscriptionInfo m_info;
    vantor_ui::TextLabel* m_traffic;
    vantor_ui::TextLabel* m_expiry;
    vantor_ui::LinearProgressIndicator* m_bar;
};

// The detailed usage: "Traffic usage" with the used and the total traffic, and "Expiration time"
// with the expiry date, as grouped sections. UI thread only.
class SubscriptionInfoDetailView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit SubscriptionInfoDetailView(const models::SubscriptionInfo& info, QWidget* parent = nullptr);
};

} // namespace kolven::ui
