/*
 * Turns one connection record into what the screens show outside the table: a card, a context menu
 * and a tabbed detail page. The card is plain data built from the record, while menu actions and
 * tab builders keep their own copy of it, since they run later. Whether the detail page offers
 * captured exchanges depends on the record and on the current settings, and the page follows those
 * settings while it is open.
 */
#include "views/records/tracker_info_views.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "providers/patch_setting.h"
#include "ui/scaffold.h"
#include "util/format.h"
#include "views/records/mitm_exchange_views.h"
#include "views/records/record_detail.h"
#include "views/records/record_glyphs.h"
#include "views/records/tracker_info_columns.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/base_navigator.h"

#include <QPointer>

namespace kolven::views::records {

using models::TrackerInfo;

QString trackerSpeedText(qint64 upload, qint64 download)
{
    return QStringLiteral("↑ ") + util::perSecond(util::traffic(double(upload)).show()) + QStringLiteral("   ↓ ")
        + util::perSecond(util::traffic(double(download)).show());
}

RecordCard trackerInfoCard(const TrackerInfo& info, bool live, const QDateTime& now)
{
    const auto t = l10n::currentAppLocalizations();
    const auto& m = info.metadata;
    RecordCard card;
    // A live card tells the age relative to the time passed in, a recent one the full start time.
    card.header.push_back({live ? l10n::lastUpdateTimeDesc(t, info.start, now, true) : util::showFull(info.start),
                           CellRole::normal, std::nullopt});
    card.header.push_back({QStringLiteral("  ") + m.network.toUpper(), CellRole::normal, std::nullopt});
    if (m.mitm)
        card.header.push_back({QStringLiteral("MITM"), CellRole::chip, std::nullopt});
    if (live)
        card.trailing = trackerSpeedText(info.uploadSpeed.value_or(0), info.downloadSpeed.value_or(0));

    RecordCell title{CellPart{endpointText(info.title(), m.destinationPort), CellRole::normal, std::nullopt}};
    if (!m.host.isEmpty() && !m.destinationIP.isEmpty())
        title.push_back({QStringLiteral("  ") + m.destinationIP, CellRole::secondary, std::nullopt});
    card.lines.push_back({CardLineStyle::title, title});

    RecordCell route;
    const QString rule = info.ruleText();
    if (!rule.isEmpty())
        route.push_back({rule, CellRole::normal, std::nullopt});
    // Chains are walked from last to first, so the first chain, which the table shows as the exit,
    // ends the route: rule R with chains A, B reads R → B → A.
    for (auto it = info.chains.crbegin(); it != info.chains.crend(); ++it) {
        // Arrows go only between parts, so a record without a rule doesn't start with one.
        if (!route.empty())
            route.push_back({QStringLiteral(" → "), CellRole::joiner, std::nullopt});
        route.push_back({*it, CellRole::chip, RecordFilter{models::RecordFacetKind::proxy, *it}});
    }
    if (!route.empty())
        card.lines.push_back({CardLineStyle::caption, route});

    // Gathered in a list and joined, so a missing process or source leaves no stray separator.
    QStringList tail;
    if (!info.progressText().isEmpty())
        tail << info.progressText();
    const QString source = endpointText(m.sourceIP, m.sourcePort);
    if (!source.isEmpty())
        tail << source;
    if (!tail.isEmpty())
        card.lines.push_back({CardLineStyle::caption, cellText(tail.join(QStringLiteral("  ·  ")))});
    return card;
}

std::vector<vantor_ui::PopupMenuItemRef> trackerInfoMenuItems(QWidget* context, const TrackerInfo& info,
                                                              std::function<void(const TrackerInfo&)> onClose)
{
    const auto t = l10n::currentAppLocalizations();
    using vantor_ui::PopupMenuItem;
    std::vector<vantor_ui::PopupMenuItemRef> items;
    // The menu may outlive the widget it was opened from; the guarded pointer then turns null
    // instead of dangling.
    QPointer<QWidget> guard(context);
    const auto& m = info.metadata;
    if (!m.host.isEmpty()) {
        items.push_back(PopupMenuItem::make({.label = t.copyHost(), .glyph = &vantor_ui::Glyphs::copy(),
                                             .onPressed = [guard, host = m.host] { copyWithBanner(guard, host); }}));
    }
    const QString destination = endpointText(m.destinationIP, m.destinationPort);
    if (!destination.isEmpty()) {
        items.push_back(PopupMenuItem::make({.label = t.copyDestination(), .glyph = &vantor_ui::Glyphs::copy(),
                                             .onPressed = [guard, destination] { copyWithBanner(guard, destination); }}));
    }
    // Callers whose records can't be closed pass no handler and get a menu without this item.
    if (onClose) {
        items.push_back(PopupMenuItem::make({.label = t.closeConnection(),
                                             .glyph = &recordCloseCircleGlyph(),
                                             .onPressed = [onClose, info] { onClose(info); },
                                             .section = vantor_ui::PopupMenuSection{}}));
    }
    return items;
}

// Needs all three: a record marked mitm, and both enable and capture set. It reads the settings
// once and doesn't subscribe, so a caller that must stay current has to listen itself.
bool showsMitmExchanges(reactive::ProviderContainer& container, const TrackerInfo& info)
{
    if (!info.metadata.mitm)
        return false;
    const auto& mitm = container.read(providers::patchClashConfigProvider).mitm;
    return mitm.enable && mitm.capture;
}

// Returns a widget without a parent, which the caller has to place or own. The container is held
// by reference and must outlive the view, whereas the record is copied into the builders.
QWidget* trackerInfoDetailView(reactive::ProviderContainer& container, const TrackerInfo& info)
{
    auto* tabs = new DetailTabs();
    // Puts together the whole tab list each time, so the same function serves the first fill and
    // every later settings change.
    auto build = [&container, info, tabs] {
        const auto t = l10n::currentAppLocalizations();
        std::vector<std::pair<QString, DetailTabs::Builder>> list;
        list.emplace_back(t.overview(), [info] {
            return new RecordDetailList(trackerInfoDetailSections(l10n::currentAppLocalizations(), info));
        });
        if (showsMitmExchanges(container, info)) {
            list.emplace_back(t.httpRequests(), [&container, info] { return new MitmExchangesView(container, info); });
        }
        tabs->setTabs(std::move(list));
    };
    build();
    // The exchanges tab comes and goes with the capture settings; the chosen tab is kept.
    if (info.metadata.mitm) {
        // Listens to the combined flag rather than the whole configuration, and only for mitm
        // records, as for others the exchanges tab can't appear whatever the settings say.
        container.listen(tabs, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) {
            return c.mitm.enable && c.mitm.capture;
        }), [build](bool) { build(); });
    }
    return tabs;
}

void showTrackerInfoDetail(QWidget* context, reactive::ProviderContainer& container, const TrackerInfo& info,
                           const QString& title)
{
    pushRecordPage(context, recordPage(title, trackerInfoDetailView(container, info)));
}

} // namespace kolven::views::records
