/*
 * Measures texts from font metrics and keeps the results, so repeated questions about the same
 * text and style skip the layout. Row heights build on the cached height of one line per style,
 * which itself goes through the size cache. A scope hands the shared measurer to the widgets below
 * its host.
 */
#include "vantor_ui/theme/measure.h"

#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/theme/theme.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

namespace vantor_ui {

Measure::Measure(QWidget* context, double textScale)
    : m_context(context), m_textScale(textScale), m_locale(context ? context->locale() : QLocale())
{
}

// Only some style fields are hashed, while equality compares the whole key. Styles that differ
// elsewhere may collide but never share a size.
std::size_t Measure::KeyHash::operator()(const Key& k) const
{
    std::size_t h = qHash(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(qHash(k.style.fontFamily.value_or(QString())));
    mix(std::hash<double>{}(k.style.fontSize.value_or(0)));
    mix(std::hash<double>{}(k.style.height.value_or(0)));
    mix(std::hash<int>{}(k.style.fontWeight.value_or(0)));
    mix(std::hash<int>{}(k.maxLines.value_or(-1)));
    mix(static_cast<std::size_t>(k.direction));
    return h;
}

QSizeF Measure::computeTextSize(const QString& text, const TextStyle& style, std::optional<int> maxLines,
                                std::optional<TextDirection> direction)
{
    Key key{text, style, maxLines, direction.value_or(TextDirection::ltr)};
    auto it = m_sizes.find(key);
    if (it != m_sizes.end())
        return it->second;
    // A full cache is emptied at once instead of dropping single entries. Sizes are returned by
    // value, so callers keep theirs.
    if (static_cast<int>(m_sizes.size()) >= kSizeCacheLimit)
        m_sizes.clear();
    // The layout must run before the key is moved into the map.
    const QSizeF size = layout(key);
    m_sizes.emplace(std::move(key), size);
    return size;
}

QSizeF Measure::layout(const Key& key) const
{
    const QFont font = key.style.toFont(m_textScale);
    const QFontMetricsF metrics(font);
    QStringList lines = key.text.split(QLatin1Char('\n'));
    // A missing, zero or negative limit means no limit. With a limit of 2, "a", "b" and "c" on
    // separate lines are measured as "a" and "b..." at two line heights. An empty text still
    // counts as one line.
    const bool cut = key.maxLines && *key.maxLines > 0 && lines.size() > *key.maxLines;
    if (cut)
        lines = lines.mid(0, *key.maxLines);
    double width = 0.0;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (cut && i == lines.size() - 1)
            line += QStringLiteral("...");
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    const double lineHeight = key.style.lineHeight(m_textScale);
    return {width, lineHeight * lines.size()};
}

double Measure::textHeight(AppTextStyle style)
{
    auto it = m_lineHeights.find(style);
    if (it != m_lineHeights.end())
        return it->second;
    // The context may be null or already destroyed; the fallback theme then supplies the style.
    const TextStyle s = m_context ? textStyleOf(style, m_context.data()) : textStyleOf(style, *ThemeData::fallback());
    const double h = computeTextSize(QStringLiteral("X"), s).height();
    m_lineHeights.emplace(style, h);
    return h;
}

double Measure::listRowHeight()
{
    // The floor of 56 holds until the title line is taller than 36.
    return std::max(56.0, listTitleHeight() + 20.0);
}

double Measure::listTwoLineRowHeight()
{
    // Line heights of 22 and 20 give 62, already above the floor.
    return std::max(56.0, textHeight(AppTextStyle::body) + textHeight(AppTextStyle::subheadline) + 20.0);
}

MeasureScope::ScopeType* MeasureScope::install(QWidget* host, MeasureRef measure)
{
    return installScope<ScopeType>(host, std::move(measure),
                                   [](const MeasureRef& a, const MeasureRef& b) { return a != b ? kAllAspects : 0u; });
}

MeasureRef MeasureScope::of(QWidget* context, bool listen)
{
    if (auto m = ScopeType::maybeOf(context, listen))
        return *m;
    // A widget is measured while it is being built, before it stands under the root element
    // (its layout asks as children arrive), and is measured again once it is shown there; only
    // a widget of a shown window has to find the measurer.
    if (!context || context->window()->isVisible())
        qWarning() << "MeasureScope.of called without a measure scope";
    // Each such call makes a new measurer with empty caches, which nothing here keeps for the next
    // call.
    return std::make_shared<Measure>(context, 1.0);
}

} // namespace vantor_ui
