/*
 * Answers a widget's questions about colour, motion, text and padding from the theme, media data
 * and scopes above it. The top paddings fall through in order: a value given by a scope wins, then
 * the fixed inset of a compact sheet, then a sum built on the media padding. List paddings rest on
 * a damped text scale that is capped at 1.
 */
#include "vantor_ui/theme/context.h"

#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/view_scope.h"

#include <algorithm>

namespace vantor_ui {

namespace BuildContextExtension {

namespace {
constexpr double kCompactSheetInset = 68.0;
constexpr double kAppBarHeight = 72.0;
constexpr double kContentGap = 12.0;
} // namespace

ColorScheme colorScheme(QWidget* context)
{
    return Theme::of(context)->colorScheme();
}

Duration motionDuration(QWidget* context, Duration d)
{
    return MediaQuery::of(context).disableAnimations ? Duration::zero() : d;
}

bool isInCompactSheet(QWidget* context)
{
    const auto sheet = SheetProvider::of(context);
    return sheet && (sheet->type == SheetType::bottomSheet || sheet->type == SheetType::formSheet);
}

double appBarInset(QWidget* context)
{
    if (auto bar = FloatingBarScope::maybeOf(context))
        return *bar;
    if (isInCompactSheet(context))
        return kCompactSheetInset;
    // With a top media padding of 40 this gives 112, and contentTopPadding adds its gap to reach
    // 124.
    return MediaQuery::of(context).padding.top() + kAppBarHeight;
}

double contentTopPadding(QWidget* context)
{
    if (auto top = TopInsetScope::maybeOf(context))
        return *top;
    if (isInCompactSheet(context))
        return kCompactSheetInset;
    return appBarInset(context) + kContentGap;
}

double sectionsTopPadding(QWidget* context)
{
    // The list header brings its own top padding, so it is taken off here: 68 in a compact sheet
    // less 24 leaves 44. The floor matters when a scope sets a top smaller than the header's
    // padding.
    return std::max(0.0, contentTopPadding(context) - listHeaderPaddingOf(context).top());
}

double bottomInset(QWidget* context)
{
    return BottomInsetScope::of(context, 0.0) + MediaQuery::of(context).padding.bottom();
}

bool isMobileView(QWidget* context)
{
    return ViewScope::isMobileOf(context, false);
}

TextStyle listTitleStyle(QWidget* context)
{
    return textStyleOf(AppTextStyle::body, context).withColor(colorScheme(context).onSurface);
}

TextStyle listSubtitleStyle(QWidget* context)
{
    return textStyleOf(AppTextStyle::subheadline, context).withColor(colorScheme(context).onSurfaceVariant);
}

TextStyle listCaptionStyle(QWidget* context)
{
    return textStyleOf(AppTextStyle::footnote, context).withColor(colorScheme(context).onSurfaceVariant);
}

TextStyle cardHeaderStyle(QWidget* context)
{
    return textStyleOf(AppTextStyle::headline, context)
        .withColor(ColorExtension::opacity80(colorScheme(context).onSurfaceVariant));
}

void safeNestedPop(QWidget* context, std::any result, const std::function<void(QWidget*, std::any)>& popNavigator)
{
    const auto sheet = SheetProvider::of(context, false);
    if (sheet && sheet->popPage) {
        // The sheet's page gets an empty value, not the result, and popNavigator is not called as
        // well, so one call pops once.
        sheet->popPage(std::any());
        return;
    }
    if (popNavigator)
        popNavigator(context, std::move(result));
}

} // namespace BuildContextExtension

double adaptiveScaleOf(QWidget* context)
{
    const double s = MediaQuery::of(context).scale(1.0);
    // Halves the distance from 1: a text scale of 0.8 becomes 0.9, and 1.4 becomes 1.2.
    return (s - 1.0) * 0.5 + 1.0;
}

double mAp(double value, QWidget* context)
{
    // At a text scale of 0.8 a value of 16 becomes 14.4; at 1.4 it stays 16.
    return value * std::min(adaptiveScaleOf(context), 1.0);
}

QMarginsF listHeaderPaddingOf(QWidget* context)
{
    const double k = std::min(adaptiveScaleOf(context), 1.0);
    return {16.0 * k, 24.0 * k, 16.0 * k, 8.0 * k};
}

QMarginsF baseInfoEdgeInsetsOf(QWidget* context)
{
    const double v = mAp(16.0, context);
    return {v, v, v, v};
}

} // namespace vantor_ui
