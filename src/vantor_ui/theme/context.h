#pragma once

#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/theme/measure.h"

#include <QMarginsF>

#include <any>

class QWidget;

namespace vantor_ui {

// What screens read from their place in the widget tree, instead of the theme, media data and
// layout scopes themselves. Look-ups of scopes register the context as a dependant.
namespace BuildContextExtension {
[[nodiscard]] ColorScheme colorScheme(QWidget* context);
// Zero while the media data turns animations off; every kit animation takes its duration here.
[[nodiscard]] Duration motionDuration(QWidget* context, Duration d);
[[nodiscard]] bool isInCompactSheet(QWidget* context);
[[nodiscard]] double appBarInset(QWidget* context);
[[nodiscard]] double contentTopPadding(QWidget* context);
[[nodiscard]] double sectionsTopPadding(QWidget* context);
[[nodiscard]] double bottomInset(QWidget* context);
[[nodiscard]] bool isMobileView(QWidget* context);
[[nodiscard]] TextStyle listTitleStyle(QWidget* context);
[[nodiscard]] TextStyle listSubtitleStyle(QWidget* context);
[[nodiscard]] TextStyle listCaptionStyle(QWidget* context);
[[nodiscard]] TextStyle cardHeaderStyle(QWidget* context);
// Pops the page of a nested paged sheet, else hands the result to popNavigator.
void safeNestedPop(QWidget* context, std::any result = {},
                   const std::function<void(QWidget*, std::any)>& popNavigator = {});
} // namespace BuildContextExtension

// Paddings that shrink with small text but never grow with large text.
[[nodiscard]] double adaptiveScaleOf(QWidget* context);
[[nodiscard]] double mAp(double value, QWidget* context);
[[nodiscard]] QMarginsF listHeaderPaddingOf(QWidget* context);
[[nodiscard]] QMarginsF baseInfoEdgeInsetsOf(QWidget* context);

} // namespace vantor_ui
