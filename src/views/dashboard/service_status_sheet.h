#pragma once

#include "config/probes.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace kolven::views::dashboard {

// The stored order after moving the service at from to the final place to: every service's id.
[[nodiscard]] QStringList reorderedServiceOrder(const std::vector<config::ServiceTarget>& shown, int from, int to);
// The disabled ids with one service switched on (removed) or off (appended once).
[[nodiscard]] QStringList switchedDisabledServices(const QStringList& disabled, config::ServiceTarget target, bool enabled);

// Every enabled service with its status and exit; "Check all" and a tap re-check.
class ServiceStatusSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ServiceStatusSheet(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    class Rows;
    Rows* m_rows;
};

// Reorders the services by dragging and switches them on or off.
class ServiceManageView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ServiceManageView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The move a finished drag makes, as the page does it.
    void moveService(int from, int to);
    void setServiceEnabled(config::ServiceTarget target, bool enabled);

private:
    class Rows;
    reactive::ProviderContainer& m_container;
    Rows* m_rows;
};

// Opens the sheet over the context's page; returns at once.
void showServiceStatusSheet(reactive::ProviderContainer& container, QWidget* context);

} // namespace kolven::views::dashboard
