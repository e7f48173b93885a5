#pragma once

#include "vantor_ui/theme/theme_data.h"

#include <QString>

#include <array>

class QWidget;

namespace vantor_ui {

// The type scale, in declaration order.
enum class AppTextStyle {
    display,
    largeTitle,
    title1,
    pageTitle,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption1,
    caption2,
};

inline constexpr int kAppTextStyleCount = 13;

struct AppTextStyleSpec {
    double size;
    double lineHeight;
    int regular;
    int emphasized;
};

[[nodiscard]] const AppTextStyleSpec& specOf(AppTextStyle s);
[[nodiscard]] QString appTextStyleName(AppTextStyle s); // "AppTextStyle.body"
[[nodiscard]] const std::array<AppTextStyle, kAppTextStyleCount>& allAppTextStyles();

// A member of the scale on the theme's base style: display base from size 20 (title3) up.
[[nodiscard]] TextStyle textStyleOf(AppTextStyle s, const ThemeData& theme, bool emphasized = false);
[[nodiscard]] TextStyle textStyleOf(AppTextStyle s, QWidget* context, bool emphasized = false);
// The same rule with free numbers.
[[nodiscard]] TextStyle customTextStyle(const ThemeData& theme, double lineHeight, double size, int weight = 400);
[[nodiscard]] TextStyle customTextStyle(QWidget* context, double lineHeight, double size, int weight = 400);
// Tabular figures, so changing numbers keep their width.
[[nodiscard]] TextStyle toTabular(TextStyle s);

} // namespace vantor_ui
