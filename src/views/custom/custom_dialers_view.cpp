/*
 * Builds two pages of a custom profile: one gives its custom proxies their dialers, the other
 * leads on to further sections. Both subscribe to their providers in the constructor and then call
 * refresh, which reads the state anew and replaces the whole set of rows. Tapping a proxy's row
 * calls select, which works out the permitted choices and opens a sheet. The pick goes to the
 * dialers provider, and its change comes back to the page through the subscription.
 */
#include "views/custom/custom_dialers_view.h"

#include "l10n/app_localizations.h"
#include "providers/profile_state.h"
#include "providers/stored_lists.h"
#include "providers/custom_issues_state.h"
#include "providers/custom_profile_data.h"
#include "providers/dialer_loops.h"
#include "ui/bar_bottom.h"
#include "ui/forms/selection_sheet.h"
#include "ui/list_item.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/null_status.h"
#include "views/custom/custom_glyphs.h"
#include "views/custom/custom_pages.h"
#include "views/profiles/profiles_glyphs.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/settings/override_view.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

int dialerCountOf(const std::optional<models::CustomProfileData>& data)
{
    if (!data)
        return 0;
    // Counts by name, over the names the profile uses. With A, B and C named and dialers held for
    // A and D, the result is 1, since D is not named.
    int n = 0;
    for (const QString& name : data->namedProxies())
        n += data->dialers.find(name) ? 1 : 0;
    return n;
}

DialerChoices dialerChoicesFor(const models::CustomProxy& proxy, const models::CustomProfileData& data,
                               const std::vector<models::CustomProxy>& proxies)
{
    const QString self = proxy.name();
    // The loop test is made once for this proxy and then asked about each candidate; an empty
    // answer means that dialing through the candidate closes no loop.
    const providers::DialerLoopTest loops = providers::dialerLoopsOf(data.proxyGroups, data.dialers, self);
    auto passes = [&](const QString& name) { return name != self && loops(name).isEmpty(); };
    DialerChoices out;
    // The choices keep the order of the given proxies. A proxy the profile does not name is left
    // out even when it would close no loop.
    for (const models::CustomProxy& p : proxies)
        if (data.namedProxies().contains(p.name()) && passes(p.name()))
            out.proxies.push_back(p.name());
    // Groups go through the same test by name, so a group that bears the proxy's own name is left
    // out as well.
    for (const models::ProxyGroup& g : data.proxyGroups)
        if (passes(g.name))
            out.groups.push_back(g.name);
    return out;
}

CustomProxyDialersView::CustomProxyDialersView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : CustomRowsPage(container, profileId, QStringLiteral("custom-dialers-view"),
                     l10n::currentAppLocalizations().dialerProxy(), parent)
{
    // These are the four values refresh reads. If refresh comes to read another one, it needs a
    // subscription here too, or the rows go stale when it changes.
    refreshOn(providers::customProxiesProvider);
    refreshOn(providers::proxyDialersProvider(profileId));
    refreshOn(providers::customProfileDataProvider(profileId));
    refreshOn(providers::customProfileIssuesProvider(profileId));
    refresh();
}

void CustomProxyDialersView::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    const auto proxiesValue = m_container.read(providers::customProxiesProvider);
    const auto dialersValue = m_container.read(providers::proxyDialersProvider(m_profileId));
    const auto& issues = m_container.read(providers::customProfileIssuesProvider(m_profileId));
    // Stays null while the page is busy, and setRows then gets null.
    QWidget* rows = nullptr;
    // Until the proxies and the profile's data are both there, the page is busy.
    m_scaffold->setLoading(!data || !proxiesValue.valueOrNull());
    if (data && proxiesValue.valueOrNull()) {
        std::vector<QWidget*> items;
        // Missing dialers do not hold the page back: the rows then show with an empty subtitle
        // until the value arrives and refreshes them.
        const std::map<qint64, QString> dialers = dialersValue.valueOrNull() ? *dialersValue.valueOrNull() : std::map<qint64, QString>{};
        for (const models::CustomProxy& p : *proxiesValue.valueOrNull()) {
            if (!data->namedProxies().contains(p.name()))
                continue;
            const auto target = dialers.find(p.id);
            // Dialers and issues are both looked up by the proxy's id here, while the profile's
            // own data is asked by name.
            const auto it = issues.dialers.find(p.id);
            QWidget* mark = it == issues.dialers.end() ? nullptr : issueMark(it->second);
            // The tap handler holds a copy of the proxy, because the list it comes from is a local
            // value that ends with this call.
            QWidget* row = ui::ListItem::plain({.title = p.name(),
                                                .subtitle = target == dialers.end() ? QString() : target->second,
                                                .trailing = mark,
                                                .onTap = [this, p] { select(p); },
                                                .grouped = true});
            row->setAccessibleName(p.name());
            row->setProperty("hasIssues", mark != nullptr);
            items.push_back(row);
        }
        // Also reached when custom proxies exist but the profile names none of them.
        if (items.empty()) {
            rows = new vantor_ui::NullStatus(ui::dataIllustration(), l10n.appProxiesEmpty());
            rows->setObjectName(QStringLiteral("custom-dialers-empty"));
        } else {
            rows = vantor_ui::generateGroup(items);
        }
    }
    setRows(rows);
}

void CustomProxyDialersView::select(const models::CustomProxy& proxy)
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    // Without the profile's data neither the names nor the loops can be worked out, so no sheet
    // opens.
    if (!data)
        return;
    const auto proxies = customProxiesOf(m_container);
    const DialerChoices choices = dialerChoicesFor(proxy, *data, proxies);
    // One table shared by the sheet's callbacks, from a name to its type. Groups go in after
    // proxies, so where both have the same name the group's type is shown.
    auto subtitles = std::make_shared<QHash<QString, QString>>();
    for (const auto& p : proxies)
        subtitles->insert(p.name(), proxyTypeOf(p));
    for (const auto& g : data->proxyGroups)
        subtitles->insert(g.name, models::groupTypeName(g.type));
    // The callbacks take the container's address and the two ids rather than this page, so they do
    // not depend on its fields. The container has to outlive the sheet.
    auto* c = &m_container;
    const qint64 profileId = m_profileId;
    const qint64 proxyId = proxy.id;
    // onSelected is built before the view it has to close exists. Both sides share this holder,
    // which is filled once the view is made and turns null when the view is deleted.
    auto holder = std::make_shared<QPointer<QWidget>>();
    (void)vantor_ui::showSheetRoute(
        [=](QWidget*) -> QWidget* {
            auto sub = [subtitles](const QString& n) -> std::optional<QString> {
                if (n.isEmpty() || !subtitles->contains(n))
                    return std::nullopt;
                return subtitles->value(n);
            };
            ui::SelectionSheetArgs<QString> args;
            args.title = l10n.dialerProxy();
            // The first section has no title and a single empty text, the entry for no dialer,
            // which labelOf shows as none.
            args.sections = {{std::nullopt, {QString()}, {}},
                             {l10n.localProxies(), choices.proxies, sub},
                             {l10n.proxyGroup(), choices.groups, sub}};
            args.labelOf = [l10n](const QString& v) { return v.isEmpty() ? l10n.none() : v; };
            // Reads the provider at each call instead of keeping the value from when the sheet
            // opened. A proxy without an entry gives the empty text, which matches the none entry.
            args.selectedOf = [c, profileId, proxyId]() -> std::optional<QString> {
                const auto v = c->read(providers::proxyDialersProvider(profileId));
                if (const auto* map = v.valueOrNull())
                    if (auto it = map->find(proxyId); it != map->end())
                        return it->second;
                return QString();
            };
            args.onSelected = [c, profileId, proxyId, holder](const QString& v) {
                // The empty text is turned into no value before it is stored, so an empty name
                // never gets in as a dialer.
                c->read(providers::proxyDialersProvider(profileId).notifier())
                    ->set(proxyId, v.isEmpty() ? std::nullopt : std::optional(v));
                closePageOf(*holder);
            };
            auto* view = ui::makeSelectionSheet(std::move(args));
            *holder = view;
            return view;
        },
        this);
}

CustomMoreSectionsView::CustomMoreSectionsView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : CustomRowsPage(container, profileId, QStringLiteral("custom-more-view"),
                     l10n::currentAppLocalizations().more(), parent)
{
    refreshOn(providers::customProfileDataProvider(profileId));
    refreshOn(providers::customProfileIssuesProvider(profileId));
    refreshOn(providers::profileProvider(std::optional<qint64>(profileId)));
    refresh();
}

void CustomMoreSectionsView::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Data that has not arrived counts as 0 and the row reads none; a count of 3 goes through the
    // plural text instead.
    const int count = dialerCountOf(m_container.read(providers::customProfileDataProvider(m_profileId)));
    const auto& issues = m_container.read(providers::customProfileIssuesProvider(m_profileId));
    const auto profile = m_container.read(providers::profileProvider(m_profileId));
    // A missing profile is shown with default overrides, so the page has its rows from the start.
    const models::ProfileOverrides overrides = profile ? profile->overrides : models::ProfileOverrides{};
    const auto enabledText = [&l10n](bool on) { return on ? l10n.enabled() : l10n.disabled(); };
    // The TUN row tells how many keys are overridden: 0 reads as the default text, 2 as a count of
    // two settings.
    const int tunKeys = int(overrides.tunOverrideKeys.size());
    // The page makers below run after this call has returned, so they copy the address and the id
    // and use none of its locals by reference.
    auto* c = &m_container;
    const qint64 id = m_profileId;
    // Only the error colour marks a status here.
    QWidget* rows = vantor_ui::generateGroup(
        {sectionRow(profiles::linkGlyph(), l10n.dialerProxy(),
                    count < 1 ? l10n.none() : l10n.proxiesCount(count, QString::number(count)),
                    issues.dialers.empty() ? StatusTone::plain : StatusTone::error,
                    [c, id] { return new CustomProxyDialersView(*c, id); }),
         sectionRow(proxies::clockGlyph(), QStringLiteral("NTP"), enabledText(overrides.customNtpEnabled()),
                    issues.ntp.empty() ? StatusTone::plain : StatusTone::error,
                    [c, id] { return new settings::OverrideView(settings::ntpOverrideSection(*c, id)); }),
         sectionRow(proxies::eyeGlyph(), l10n.sniffer(), enabledText(overrides.customSnifferEnabled()), StatusTone::plain,
                    [c, id] { return new settings::OverrideView(settings::snifferOverrideSection(*c, id)); }),
         sectionRow(shieldGlyph(), l10n.tun(), tunKeys < 1 ? l10n.defaultText() : l10n.settingsCount(tunKeys),
                    StatusTone::plain, [c, id] {
                        return new settings::OverrideView(
                            settings::tunOverrideSection(*c, settings::OverrideScope::profile(id)));
                    })});
    setRows(rows);
}

} // namespace kolven::views::custom
