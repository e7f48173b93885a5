#pragma once

#include <QMarginsF>

class QWidget;

namespace kolven::views::dashboard {

// Only the mobile density is in effect; the others carry no behaviour.
enum class DashboardDensity { regular, compact, mobile };

inline constexpr double kDashboardCardRadius = 34;
[[nodiscard]] double dashboardCardRadius(DashboardDensity density);
[[nodiscard]] QMarginsF dashboardCardInsets(DashboardDensity density);

// The density and scale a card is laid out at: the card editor's drag image installs one.
class DashboardDensityScope final {
public:
    struct Value {
        DashboardDensity density = DashboardDensity::mobile;
        double scale = 1.0;
        bool operator==(const Value&) const = default;
    };
    static void install(QWidget* host, Value value);
    [[nodiscard]] static DashboardDensity of(QWidget* context);
    [[nodiscard]] static double scaleOf(QWidget* context);
};

} // namespace kolven::views::dashboard
