#pragma once

#include "models/patch_clash_config.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

namespace vantor_ui {
class ShapeBadge;
} // namespace vantor_ui

namespace kolven::views::dashboard {

class DashboardCard;
class DashboardConnectedButton;
class DashboardSwitchRow;

// Rule, global and direct as connected buttons; in its help form the third one opens the guide.
class OutboundModeCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    OutboundModeCard(reactive::ProviderContainer& container, bool withHelp = false, QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<DashboardConnectedButton*>& buttons() const { return m_buttons; }

private:
    std::vector<DashboardConnectedButton*> m_buttons;
};

// Stores a mode chosen on the card; choosing the current one does nothing.
void changeDashboardMode(reactive::ProviderContainer& container, models::Mode mode);

// The switch of the VPN settings section; a tap anywhere on the card toggles it.
class VpnCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit VpnCard(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] DashboardCard* card() const { return m_card; }
    [[nodiscard]] bool value() const { return m_value; }

private:
    DashboardCard* m_card;
    vantor_ui::ShapeBadge* m_badge;
    QWidget* m_state;
    bool m_value = false;
};

enum class TakeoverSwitch { systemProxy, tun };

// The system proxy and TUN switches.
class NetworkTakeoverCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit NetworkTakeoverCard(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] DashboardSwitchRow* row(TakeoverSwitch which) const { return m_rows[int(which)]; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    DashboardSwitchRow* m_rows[2] = {nullptr, nullptr};
};

} // namespace kolven::views::dashboard
