#pragma once

#include "models/app_setting_props.h"

#include <QString>

#include <vector>

class QWidget;

namespace vantor_ui {
class Glyph;
}

namespace kolven::views::dashboard {

using models::DashboardWidget;
using models::DashboardWidgets;

// The platforms a card kind can be shown on.
enum class SupportPlatform { windows, macOS, linuxOS, android };

[[nodiscard]] const std::vector<SupportPlatform>& supportPlatformsOf(DashboardWidget kind);
[[nodiscard]] bool supportsPlatform(DashboardWidget kind, SupportPlatform platform);
// The platform this build runs as.
[[nodiscard]] SupportPlatform runningPlatform();
[[nodiscard]] const std::vector<DashboardWidget>& allDashboardWidgets();

namespace DashboardWidgetView {
[[nodiscard]] QString label(DashboardWidget kind);
// Empty when the kind has none.
[[nodiscard]] QString description(DashboardWidget kind);
[[nodiscard]] const vantor_ui::Glyph& glyph(DashboardWidget kind);
} // namespace DashboardWidgetView

// Each kind once, at its first place.
[[nodiscard]] DashboardWidgets uniqueWidgets(const DashboardWidgets& widgets);

// The list to store after an edit: the shown list with every stored kind the editor cannot show
// (not on this platform, or not available) put back right after the kind it followed. A stored
// kind that is available but not shown was removed by the user and is dropped. Repeated kinds
// are stored once.
[[nodiscard]] DashboardWidgets keepingUnavailableWidgets(const DashboardWidgets& stored, const DashboardWidgets& shown,
                                                         SupportPlatform platform,
                                                         const DashboardWidgets& available);

// The kinds the add section offers: available, on the platform and not shown, in available order.
[[nodiscard]] DashboardWidgets addableWidgets(const DashboardWidgets& available, const DashboardWidgets& shown,
                                              SupportPlatform platform);

// The stored kinds a dashboard shows: on the platform and available, each once.
[[nodiscard]] DashboardWidgets shownWidgets(const DashboardWidgets& stored, SupportPlatform platform,
                                            const DashboardWidgets& available);

} // namespace kolven::views::dashboard
