/*
 * Splits and joins a backtick-separated filter, has the core check a list of filters, and shows
 * one expression as a styled label.
 */
#include "ui/forms/filter_parts.h"

#include "core/core_controller.h"
#include "providers/runtime_state.h"
#include "ui/text_style_ext.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"

namespace kolven::ui {

namespace {
constexpr QChar kSeparator = QLatin1Char('`');
} // namespace

// For example, "a``b" gives "a" and "b", so joining the parts again yields "a`b". No filter gives
// an empty list.
QStringList filterParts(const std::optional<QString>& filter)
{
    return filter.value_or(QString()).split(kSeparator, Qt::SkipEmptyParts);
}

std::optional<QString> joinFilterParts(const QStringList& parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kSeparator);
}

QCoro::Task<std::optional<std::map<int, QString>>> checkFilters(reactive::ProviderContainer& container,
                                                                QStringList filters)
{
    // Also true for an empty list, so the core isn't asked then either. In a mixed list the empty
    // filters are sent along, which keeps the positions in the answer matching the caller's list.
    const bool allEmpty = std::all_of(filters.begin(), filters.end(), [](const QString& f) { return f.isEmpty(); });
    if (allEmpty)
        co_return std::map<int, QString>{};
    try {
        auto handler = container.read(providers::coreHandlerProvider);
        if (!handler)
            co_return std::nullopt;
        // Awaited inside the try, so a failure during the call also ends as no answer.
        co_return co_await core::CoreController(*handler).validateFilters(filters);
    } catch (...) {
        // A stopped or unreachable core is no answer, not a verdict on the filters.
        co_return std::nullopt;
    }
}

FilterRegexText::FilterRegexText(const QString& text, QWidget* parent)
    : WrapperWidget(parent)
    , m_label(new vantor_ui::TextLabel(text, {}, this))
{
    setChild(m_label);
    m_label->setMaxLines(1);
    restyle();
}

void FilterRegexText::restyle()
{
    auto style = toJetBrainsMono(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, this));
    style.color = scheme().tertiary;
    m_label->setStyle(style);
}

} // namespace kolven::ui
