/*
 * Builds the text styles the dashboard cards draw with, formats their counts and percentages, and
 * measures and paints single lines. Measuring and painting both turn a style into a font through
 * the text scale of the same context widget, so a width measured here matches what is painted
 * later with that style. paintFitLine only decides between plain, cut and scaled drawing and
 * leaves the drawing itself to paintLine.
 */
#include "views/dashboard/dashboard_text.h"

#include "l10n/shown_count.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/elision.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kolven::views::dashboard {

namespace {

// The smallest share a fitted line shrinks to before it is cut instead.
constexpr double kMinFitScale = 0.75;

TextStyle chromeStyle(QWidget* context, AppTextStyle s, bool emphasized)
{
    return vantor_ui::textStyleOf(s, context, emphasized);
}

QFont fontOf(QWidget* context, const TextStyle& style)
{
    return style.toFont(dashboardTextScale(context));
}

} // namespace

namespace DashboardText {

TextStyle label(QWidget* context)
{
    auto s = vantor_ui::toTabular(chromeStyle(context, AppTextStyle::caption1, false));
    return s.withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

TextStyle figure(QWidget* context, AppTextStyle style, std::optional<Color> color)
{
    auto s = vantor_ui::toTabular(chromeStyle(context, style, true));
    if (color)
        s.color = *color;
    else
        s.color = vantor_ui::BuildContextExtension::colorScheme(context).onSurface;
    // The tightening grows with the font: a size of 20 gives -0.4, and a style without a size
    // gives 0.
    s.letterSpacing = -0.02 * s.fontSize.value_or(0.0);
    return s;
}

TextStyle cardTitle(QWidget* context)
{
    return chromeStyle(context, AppTextStyle::footnote, true)
        .withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

TextStyle mobileCardTitle(QWidget* context)
{
    return chromeStyle(context, AppTextStyle::subheadline, true)
        .withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurface);
}

TextStyle unit(QWidget* context, AppTextStyle style)
{
    return chromeStyle(context, style, true)
        .withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

} // namespace DashboardText

QString dashboardCount(qint64 n)
{
    if (n >= 100000)
        return l10n::compactCount(n).text;
    QLocale locale;
    // A default locale can be set to omit group separators; resetting the options brings them
    // back.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(n);
}

double dashboardTrafficShare(qint64 part, qint64 total)
{
    // Without traffic there is nothing to divide by, so the share is zero.
    if (total <= 0)
        return 0;
    // A part larger than the total is held at 1 and a negative part at 0.
    return std::clamp(double(part) / double(total), 0.0, 1.0);
}

QString dashboardTrafficPercent(double share)
{
    // Halves round away from zero, so a share of 0.125 reads 13%.
    return QString::number(std::lround(share * 100)) + QLatin1Char('%');
}

double dashboardTextScale(QWidget* context)
{
    return vantor_ui::textScaleOf(context);
}

double textWidthOf(QWidget* context, const TextStyle& style, const QString& text)
{
    const QFontMetricsF fm(fontOf(context, style));
    return fm.horizontalAdvance(text);
}

double lineHeightOf(QWidget* context, const TextStyle& style)
{
    return style.lineHeight(dashboardTextScale(context));
}

void paintLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
               Qt::Alignment align, const Color* color)
{
    const QFont font = fontOf(context, style);
    p.setFont(font);
    const Color c = color ? *color : style.color.value_or(vantor_ui::BuildContextExtension::colorScheme(context).onSurface);
    p.setPen(c.toQColor());
    const QFontMetricsF fm(font);
    const QString shown = vantor_ui::elidedText(fm, text, std::max(0.0, box.width()));
    p.drawText(box, int(align) | Qt::TextSingleLine, shown);
}

void paintFitLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
                  const Color* color, Qt::Alignment align)
{
    const double natural = textWidthOf(context, style, text);
    // Take a text 100 wide: a box of 100 draws it plainly, a box of 80 scales it by 0.8, and a box
    // of 70 is below the 75 limit, so the text is cut at full size. Past this test the natural
    // width is above zero, so the division below has a valid divisor.
    if (natural <= box.width() || natural * kMinFitScale > box.width()) {
        paintLine(p, context, style, box, text, align, color);
        return;
    }
    // Scaled to the box's width, so only the vertical alignment still matters.
    const double k = box.width() / natural;
    p.save();
    // The origin moves to the middle of the box's left edge, so scaling shrinks the line towards
    // that point and keeps it vertically centred.
    p.translate(box.left(), box.center().y());
    p.scale(k, k);
    // One extra unit of width keeps rounding from making paintLine cut a text that just fits.
    paintLine(p, context, style, QRectF(0, -box.height() / 2, natural + 1, box.height()), text,
              Qt::AlignLeft | (align & Qt::AlignVertical_Mask), color);
    p.restore();
}

} // namespace kolven::views::dashboard
