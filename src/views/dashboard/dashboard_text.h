#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/app_text_style.h"

#include <Qt>
#include <QString>

#include <optional>

class QPainter;
class QRectF;
class QWidget;

namespace kolven::views::dashboard {

using vantor_ui::AppTextStyle;
using vantor_ui::Color;
using vantor_ui::TextStyle;

// The cards' type: the steps of the theme's scale above a widget, in the dashboard's colours.
namespace DashboardText {
[[nodiscard]] TextStyle label(QWidget* context);
[[nodiscard]] TextStyle figure(QWidget* context, AppTextStyle style, std::optional<Color> color = std::nullopt);
[[nodiscard]] TextStyle cardTitle(QWidget* context);
[[nodiscard]] TextStyle mobileCardTitle(QWidget* context);
[[nodiscard]] TextStyle unit(QWidget* context, AppTextStyle style = AppTextStyle::subheadline);
} // namespace DashboardText

// Counts: grouped below 100000, compact from there.
[[nodiscard]] QString dashboardCount(qint64 n);
[[nodiscard]] double dashboardTrafficShare(qint64 part, qint64 total);
[[nodiscard]] QString dashboardTrafficPercent(double share);

// Text painting shared by the cards: one line at the context's text scale, cut with an ellipsis.
[[nodiscard]] double dashboardTextScale(QWidget* context);
[[nodiscard]] double textWidthOf(QWidget* context, const TextStyle& style, const QString& text);
[[nodiscard]] double lineHeightOf(QWidget* context, const TextStyle& style);

void paintLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, const Color* color = nullptr);
// Scales the text down to fit the box (never up); cuts it when even 0.75 of it does not fit.
void paintFitLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
                  const Color* color = nullptr, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace kolven::views::dashboard
