#pragma once

#include "config/probes.h"
#include "models/probe_records.h"
#include "models/view_states.h"
#include "platform/reactive/provider_container.h"
#include "providers/route_tracker.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

#include <set>
#include <vector>

class QPainter;

namespace vantor_ui {
class StatusChip;
} // namespace vantor_ui

namespace kolven::views::dashboard {

class DashboardCardHeader;
class ProbeStartHold;

using ServiceEntry = models::ProbeEntry<models::ServiceCheck, providers::RouteStamp>;

// What one cell or row shows of a service.
struct ServiceView {
    config::ServiceTarget target;
    models::ProbePhase phase = models::ProbePhase::empty;
    std::optional<models::ServiceCheck> check;
};

enum class ServiceTone { neutral, success, warning, error };
struct ServiceStatusText {
    QString text;
    ServiceTone tone = ServiceTone::neutral;
};
[[nodiscard]] QString serviceStatusLabel(models::ServiceProbeStatus status);
[[nodiscard]] ServiceTone serviceStatusTone(models::ServiceProbeStatus status);
[[nodiscard]] ServiceStatusText serviceStatusOf(const ServiceView& view);
// The colour class of the view's status dot, or none.
[[nodiscard]] std::optional<ServiceTone> serviceDotOf(const ServiceView& view);
[[nodiscard]] vantor_ui::Color serviceToneColor(QWidget* context, ServiceTone tone);
// The number of problems among the views and the summary chip they give (none: no chip).
[[nodiscard]] int serviceProblemCount(const std::vector<ServiceView>& views);

// The service's tile: its mark centred, with a status dot cut into the lower end corner.
void paintServiceBadge(QPainter& p, QWidget* context, const QRectF& box, config::ServiceTarget target, double radius,
                       std::optional<vantor_ui::Color> dot, bool active, vantor_ui::Color tile, vantor_ui::Color icon);

// A small grid of services with their status and a summary chip; a tap opens the sheet.
class ServiceStatusCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ServiceStatusCard(reactive::ProviderContainer& container, int servicesPerRow = 2, QWidget* parent = nullptr);
    ~ServiceStatusCard() override;
    [[nodiscard]] const std::vector<ServiceView>& views() const { return m_views; }
    [[nodiscard]] QString chipText() const;
    [[nodiscard]] const std::set<config::ServiceTarget>& watched() const { return m_watched; }
    // Whether the chip stands under the title because the two do not fit on one line.
    [[nodiscard]] bool chipUnderTitle() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class Grid;
    void rebuild();
    void syncShown();
    void placeChip();

    reactive::ProviderContainer& m_container;
    int m_perRow;
    ProbeStartHold* m_hold;
    std::vector<config::ServiceTarget> m_shown;
    std::vector<ServiceView> m_views;
    std::set<config::ServiceTarget> m_watched;
    bool m_syncScheduled = false;
    vantor_ui::StatusChip* m_chip;
    DashboardCardHeader* m_header;
    QWidget* m_chipRow;
    Grid* m_grid;
};

} // namespace kolven::views::dashboard
