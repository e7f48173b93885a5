/*
 * Gives facet kinds and groupings their menu texts, and carries a filter from a row up to its
 * screen. A scope is a plain child object of a host widget; add climbs from the row's widget
 * through its parents and hands the filter to the first scope it meets.
 */
#include "views/records/record_menu.h"

#include <QWidget>

namespace kolven::views::records {

std::optional<QString> recordFacetKindTitle(RecordFacetKind kind)
{
    using L = l10n::RecordFacetKind;
    switch (kind) {
    case RecordFacetKind::network: return l10n::recordFacetKindTitle(L::network);
    case RecordFacetKind::rule: return l10n::recordFacetKindTitle(L::rule);
    case RecordFacetKind::level: return l10n::recordFacetKindTitle(L::level);
    default: return std::nullopt;
    }
}

QString recordGroupingLabel(const l10n::AppLocalizations& t, RecordGrouping grouping)
{
    switch (grouping) {
    case RecordGrouping::app: return t.app();
    case RecordGrouping::host: return t.host();
    case RecordGrouping::rule: return t.rule();
    case RecordGrouping::exit: return t.outboundExit();
    }
    return {};
}

RecordFilterScope::RecordFilterScope(QWidget* host, std::function<void(const RecordFilter&)> add)
    : QObject(host), m_add(std::move(add))
{
    setObjectName(QStringLiteral("recordFilterScope"));
}

RecordFilterScope* RecordFilterScope::install(QWidget* host, std::function<void(const RecordFilter&)> add)
{
    // A second install swaps the callback and keeps the object, so pointers returned earlier still
    // hold. Only direct children count, or a nested screen's scope would be taken over.
    if (auto* existing = host->findChild<RecordFilterScope*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->m_add = std::move(add);
        return existing;
    }
    // The host is the parent and deletes the scope.
    return new RecordFilterScope(host, std::move(add));
}

void RecordFilterScope::add(const QWidget* context, const RecordFilter& filter)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = w->findChild<RecordFilterScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (scope->m_add)
                scope->m_add(filter);
            // The nearest scope ends the search, even with an empty callback.
            return;
        }
    }
}

} // namespace kolven::views::records
