/*
 * Lists the external providers and turns clicks and menu choices into provider tasks. Rows are
 * thrown away and built again from m_providers whenever the list or the set of running updates
 * changes; a row keeps just the provider's name, which the event filter uses to find the provider
 * again. A context menu event opens the row's menu and a left click opens a preview. Update all
 * and the mirror probe touch the view after waiting and therefore go through m_scope, while the
 * upload and sync handlers work on copies and the container alone.
 */
#include "views/proxies/external_providers_view.h"

#include "l10n/app_localizations.h"
#include "l10n/shown_count.h"
#include "l10n/time_texts.h"
#include "platform/runtime/error.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/proxies_action.h"
#include "providers/rule_provider_action.h"
#include "ui/dialogs.h"
#include "ui/picker.h"
#include "ui/subscription_info_view.h"
#include "util/format.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/proxies/provider_text_page.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/proxies/proxy_selection.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QDateTime>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::views::proxies {

vantor_ui::AlertDialog* providerSubscriptionInfoDialog(const models::SubscriptionInfo& info)
{
    const auto t = l10n::currentAppLocalizations();
    return new vantor_ui::AlertDialog({.title = t.subscriptionInfo(),
                                       .content = new ui::SubscriptionInfoDetailView(info),
                                       .actions = {vantor_ui::AlertDialog::popAction(t.confirm(), true)},
                                       .contentPadding = QMarginsF(16, 12, 16, 12)});
}

std::optional<double> providerUsageOf(const models::ExternalProvider& p)
{
    if (!p.subscriptionInfo || p.subscriptionInfo->total <= 0)
        return std::nullopt;
    const double used = double(p.subscriptionInfo->upload + p.subscriptionInfo->download);
    // Upload 10 and download 50 of a total of 80 give 0.75; usage beyond the total is held at 1.
    // The test above keeps the divisor positive.
    return std::clamp(used / double(p.subscriptionInfo->total), 0.0, 1.0);
}

QString providerSubtitleOf(const models::ExternalProvider& p)
{
    const l10n::AppLocalizations t;
    // A usage fraction exists only when subscriptionInfo is set, so the dereference further down
    // relies on this branch returning.
    if (!providerUsageOf(p)) {
        const QString count = l10n::compactCount(p.count).text;
        // Any type other than "Proxy" is counted as rules.
        return p.type == QLatin1String("Proxy") ? t.proxiesCount(p.count, count) : t.rulesCount(p.count, count);
    }
    const auto& s = *p.subscriptionInfo;
    // These are the raw sums, not the clamped fraction, so the used part may read higher than the
    // total.
    return util::traffic(double(s.upload + s.download)).show() + QStringLiteral(" / ") + util::traffic(double(s.total)).show();
}

ExternalProvidersView::ExternalProvidersView(reactive::ProviderContainer& container,
                                             std::vector<models::ExternalProvider> providers, QWidget* parent)
    : KitWidget(parent), m_container(container), m_providers(std::move(providers))
{
    // The column and the header have to exist before rebuildHeader() and rebuild() run below, as
    // those put their widgets into them. The header stays for the view's life; the group of rows
    // beneath it is replaced.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 0, 16, 16);
    m_column->setSpacing(0);
    m_header = new vantor_ui::ListHeader(l10n::AppLocalizations().providers(), this);
    m_column->addWidget(m_header);
    // A row shows its spinner while its update runs.
    m_container.listen(this, providers::updatingKeysProvider, [this] { rebuild(); });
    rebuildHeader();
    rebuild();
    // Rows do not show whether a provider is a mirror. The set is read when a menu is built, so
    // the probe may finish later without a rebuild.
    runProxiesTask(probeRemoteMirrors(), QStringLiteral("probeRemoteMirrors"));
}

void ExternalProvidersView::setProviders(std::vector<models::ExternalProvider> providers)
{
    // An equal list keeps the rows as they are and saves a new round of probing.
    if (providers == m_providers)
        return;
    m_providers = std::move(providers);
    rebuild();
    // Until this probe ends, menus go by the set found for the previous list.
    runProxiesTask(probeRemoteMirrors(), QStringLiteral("probeRemoteMirrors"));
}

QCoro::Task<void> ExternalProvidersView::probeRemoteMirrors()
{
    // A copy, because setProviders() may replace m_providers while the loop waits, which would
    // invalidate an iteration over the member.
    const std::vector<models::ExternalProvider> list = m_providers;
    QSet<QString> mirrors;
    auto action = m_container.read(providers::clashProvidersActionProvider.notifier());
    for (const models::ExternalProvider& p : list) {
        // HTTP providers get Sync from their vehicle type alone, so no lookup is spent on them.
        if (p.vehicleType == QLatin1String("HTTP"))
            continue;
        try {
            if (co_await m_scope.guard(action->remoteProviderOf(p)))
                mirrors.insert(p.name);
        } catch (const runtime::TaskDropped&) {
            // Has to leave the coroutine: swallowed by the handler below, the loop would go on and
            // the last lines would touch the view's members.
            throw;
        } catch (...) {
            // Not known as a mirror: the row offers no Sync.
        }
    }
    // If the list changed during the waits, this result is stale and dropped; setProviders() has
    // started a probe for the new list.
    if (list == m_providers)
        m_remoteMirrors = std::move(mirrors);
}

void ExternalProvidersView::rebuildHeader()
{
    const l10n::AppLocalizations t;
    QWidget* action = nullptr;
    // The spinner takes the place of the button, so the header offers nothing to press while the
    // update runs.
    if (m_updatingAll) {
        action = new vantor_ui::ActivityIndicator(20.0);
        action->setFixedSize(36, 36);
    } else {
        vantor_ui::IconButton::Args a;
        a.glyph = &syncGlyph();
        a.tooltip = t.update();
        a.onPressed = [this] { updateAll(); };
        action = new vantor_ui::IconButton(a);
    }
    m_header->setActions({action});
}

void ExternalProvidersView::updateAll()
{
    // Guards calls that do not come from the button too, since updateAll() is public. A second
    // call during a run does nothing.
    if (m_updatingAll)
        return;
    m_updatingAll = true;
    rebuildHeader();
    // The lambda captures nothing on purpose: it is a temporary that dies with this statement,
    // while parameters are copied into the coroutine's frame and last as long as it does. The
    // other task lambdas in this file follow the same pattern.
    runProxiesTask([](ExternalProvidersView* self, runtime::ScopeRef scope, reactive::ProviderContainer* c,
                      std::vector<models::ExternalProvider> list) -> QCoro::Task<void> {
        // The two lines after this use self, so they depend on the guard not resuming here once
        // the view's scope has ended.
        co_await scope.guard(updateAllProviders(*c, std::move(list)));
        self->m_updatingAll = false;
        self->rebuildHeader();
    }(this, m_scope.ref(), &m_container, m_providers), QStringLiteral("updateProviders"));
}

std::vector<vantor_ui::PopupMenuItemRef> ExternalProvidersView::menuItemsOf(const models::ExternalProvider& provider,
                                                                            ProviderFile file)
{
    using vantor_ui::PopupMenuItem;
    const l10n::AppLocalizations t;
    // The order is edit or preview, upload, sync, subscription info. The caller passes the file
    // kind, so nothing is read from disk here, and a binary file just lacks the first entry.
    // Handlers keep their own copy of the provider because m_providers may be replaced while the
    // menu is open.
    std::vector<vantor_ui::PopupMenuItemRef> items;
    // Upload and Sync capture this pointer instead of the view, so they do not need the view to be
    // alive when they run.
    auto* c = &m_container;
    if (file == ProviderFile::text || file == ProviderFile::ruleSet) {
        // A text file is edited; a compiled rule set only shows the core's dump of it.
        const bool edit = file == ProviderFile::text;
        PopupMenuItem open;
        open.label = edit ? t.edit() : t.preview();
        open.glyph = edit ? &pencilGlyph() : &eyeGlyph();
        // Opening the page needs the view itself, hence a QPointer that turns null if the view is
        // destroyed before the entry is chosen.
        QPointer<ExternalProvidersView> self(this);
        open.onPressed = [self, c, provider, edit] {
            if (self)
                ProviderTextPage::open(self, *c, provider, edit ? ProviderTextPage::Mode::edit : ProviderTextPage::Mode::preview);
        };
        items.push_back(PopupMenuItem::make(std::move(open)));
    }
    PopupMenuItem upload;
    upload.label = t.upload();
    upload.glyph = &uploadGlyph();
    upload.onPressed = [c, provider] {
        runProxiesTask([](reactive::ProviderContainer* c, models::ExternalProvider p) -> QCoro::Task<void> {
            co_await providers::globalState().safeRun([c, p]() -> QCoro::Task<void> {
                const auto picked = co_await ui::Picker::instance().pickerFile();
                // A cancelled pick leaves just this inner coroutine; the group refresh after
                // safeRun is still reached.
                if (!picked)
                    co_return;
                co_await sideLoadProvider(*c, p, picked->bytes);
            });
            c->read(providers::proxiesActionProvider.notifier())->updateGroupsDebounce();
        }(c, provider), QStringLiteral("sideLoadProvider"));
    };
    // Offered for every file kind, so a binary or missing file can be replaced as well.
    items.push_back(PopupMenuItem::make(std::move(upload)));
    // Fetched over HTTP, or a file rule provider that mirrors a stored remote one.
    if (provider.vehicleType == QLatin1String("HTTP") || m_remoteMirrors.contains(provider.name)) {
        PopupMenuItem sync;
        sync.label = t.sync();
        sync.glyph = &syncGlyph();
        sync.onPressed = [c, provider] {
            runProxiesTask([](reactive::ProviderContainer* c, models::ExternalProvider p) -> QCoro::Task<void> {
                providers::SafeRunOptions alert;
                alert.silence = false;
                co_await providers::globalState().safeRun(
                    [c, p]() { return c->read(providers::proxiesActionProvider.notifier())->updateProvider(p); }, alert);
                c->read(providers::proxiesActionProvider.notifier())->updateGroupsDebounce();
            }(c, provider), QStringLiteral("updateProvider"));
        };
        items.push_back(PopupMenuItem::make(std::move(sync)));
    }
    // The same condition as in providerUsageOf(): a total of 0 or less shows a count in the row
    // and gets no entry here.
    if (provider.subscriptionInfo && provider.subscriptionInfo->total > 0) {
        PopupMenuItem info;
        info.label = t.subscriptionInfo();
        info.glyph = &pieGlyph();
        info.onPressed = [provider] {
            // Dereferenced without a test, because the captured copy was checked when the entry
            // was added.
            const models::SubscriptionInfo s = *provider.subscriptionInfo;
            runProxiesTask([](models::SubscriptionInfo s) -> QCoro::Task<void> {
                (void)co_await ui::Dialogs::instance().showCommonDialog<bool>(providerSubscriptionInfoDialog(s));
            }(s), QStringLiteral("subscriptionInfo"));
        };
        items.push_back(PopupMenuItem::make(std::move(info)));
    }
    return items;
}

void ExternalProvidersView::rebuild()
{
    // Null on the first call and after an empty list, where delete does nothing. Deleting a widget
    // also takes it out of the layout.
    delete m_rows;
    m_items.clear();
    // Read once, so all rows of this build are judged by the same set.
    const QSet<QString> updating = m_container.read(providers::updatingKeysProvider);
    const l10n::AppLocalizations t;
    std::vector<QWidget*> rows;
    for (const models::ExternalProvider& p : m_providers) {
        auto* item = new vantor_ui::DecorationListItem(p.name, providerSubtitleOf(p));
        QWidget* trailing = nullptr;
        if (updating.contains(p.updatingKey())) {
            // The spinner wins over the time. An invalid time or one at the epoch, 0 ms, counts as
            // never updated, and such a row gets no trailing widget.
            trailing = new vantor_ui::ActivityIndicator(24.0);
        } else if (p.updateAt.isValid() && p.updateAt.toMSecsSinceEpoch() > 0) {
            trailing = new vantor_ui::TextLabel(
                l10n::lastUpdateTimeDesc(t, p.updateAt, runtime::currentDateTimeUtc(), true),
                vantor_ui::TextStyle{});
        }
        if (trailing)
            item->row()->setTrailing(trailing);
        // The row's link back to its provider. Looking the name up at event time yields the
        // current entry of m_providers instead of a copy from when the row was built.
        item->setProperty("providerName", p.name);
        item->installEventFilter(this);
        m_items.emplace_back(item);
        rows.push_back(item);
    }
    // With no providers m_rows stays null and the header stands alone.
    m_rows = rows.empty() ? nullptr : vantor_ui::generateGroup(rows);
    if (m_rows) {
        m_rows->setParent(this);
        m_column->addWidget(m_rows);
    }
}

bool ExternalProvidersView::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu) {
        const QString name = watched->property("providerName").toString();
        for (const models::ExternalProvider& p : m_providers)
            if (p.name == name) {
                if (m_container.read(providers::updatingKeysProvider).contains(p.updatingKey()))
                    return true; // no menu while its update runs
                auto* w = static_cast<QWidget*>(watched);
                // The position is relative to the watched row, so the same row goes along as the
                // menu's anchor.
                const QPoint at = static_cast<QContextMenuEvent*>(e)->pos();
                // The file is probed at each opening, so the entries fit what is on disk at that
                // moment. Returning true ends the event here.
                vantor_ui::showPopupMenuAt(w, at, menuItemsOf(p, probeProviderFile(p.path)));
                return true;
            }
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // A tap previews the provider, unless its file is binary or it is being updated.
        const QString name = watched->property("providerName").toString();
        // The probe comes last in the condition, so the file is read only for the row's own
        // provider and not during its update.
        for (const models::ExternalProvider& p : m_providers)
            if (p.name == name && !m_container.read(providers::updatingKeysProvider).contains(p.updatingKey())
                && probeProviderFile(p.path) != ProviderFile::binary) {
                ProviderTextPage::open(this, m_container, p, ProviderTextPage::Mode::preview);
                // The event is not consumed, so the row still gets its release and can finish its
                // own press handling.
                return false;
            }
    }
    return KitWidget::eventFilter(watched, e);
}

} // namespace kolven::views::proxies
