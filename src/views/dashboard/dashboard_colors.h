#pragma once

#include "vantor_ui/runtime/color.h"

class QWidget;

namespace kolven::views::dashboard {

using vantor_ui::Color;

// The dashboard's palette, read from the scheme above a widget.
struct DashboardColors {
    Color page;
    Color card;
    Color block;
    Color inset;
    Color accent;
    Color successContainer;
    Color onSuccessContainer;
    Color warning;
    Color warningContainer;
    Color onWarningContainer;
    // The soft shadow under a card.
    Color cardShadow;

    [[nodiscard]] static DashboardColors of(QWidget* context);
};

// How strongly every dashboard skeleton shows the text colour under it.
inline constexpr double kSkeletonOpacity = 0.08;

} // namespace kolven::views::dashboard
