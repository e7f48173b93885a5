/*
 * Turns what the user does on a proxy card into actions, and feeds the canvas the state its cards
 * show. A tap and the menu's first entry both end in selectGroupProxy, while delay tests run
 * detached through runProxiesTask. In the other direction, changes in the providers are gathered
 * into one snapshot for the canvas. Callbacks and listeners keep a plain pointer to the container,
 * so it has to outlive them.
 */
#include "views/proxies/proxy_selection.h"

#include "l10n/app_localizations.h"
#include "models/group_type.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/core_failure_log.h"
#include "providers/patch_setting.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "platform/runtime/common_print.h"
#include "ui/dialogs.h"
#include "views/proxies/proxies_canvas.h"
#include "views/proxies/proxies_glyphs.h"
#include "platform/runtime/scheduler.h"

#include <QPointer>

namespace kolven::views::proxies {

// The type check comes first, so an unsupported group changes nothing. A true result says only
// that the choice was handed over, not that the core has taken it.
bool selectGroupProxy(reactive::ProviderContainer& container, const QString& groupName, models::GroupType groupType,
                      const QString& proxyName)
{
    using models::GroupType;
    if (groupType != GroupType::Selector && groupType != GroupType::URLTest && groupType != GroupType::Fallback) {
        ui::Dialogs::instance().showBanner(l10n::AppLocalizations().notSelectedTip(), vantor_ui::BannerLevel::warning);
        return false;
    }
    QString name = proxyName;
    // Choosing the current member of a computed group again removes it: with "A" current, "A"
    // sends the empty name and "B" sends "B". A Selector group has no pin to remove, so its name
    // goes through unchanged.
    if (models::groupTypeIsComputedSelected(groupType)
        && container.read(providers::proxyNameProvider(groupName)) == std::optional<QString>(proxyName))
        name.clear();
    container.read(providers::proxiesActionProvider.notifier())->changeProxyDebounce(groupName, name);
    return true;
}

// A group that is neither a Selector nor computed gets the delay test alone. The entries hold
// copies of the names, the proxy and the test URL, because they are pressed after this function
// has returned and its arguments may be gone.
std::vector<vantor_ui::PopupMenuItemRef> proxyCardMenuItems(reactive::ProviderContainer& container,
                                                            const models::Group& group, const models::Proxy& proxy,
                                                            const providers::CardStatus& status)
{
    using vantor_ui::PopupMenuItem;
    const l10n::AppLocalizations t;
    std::vector<vantor_ui::PopupMenuItemRef> items;
    auto* c = &container;
    auto select = [c, groupName = group.name, type = group.type, name = proxy.name] {
        selectGroupProxy(*c, groupName, type, name);
    };
    // Selector groups choose the proxy; computed groups pin it as the preferred one.
    if (group.type == models::GroupType::Selector)
        items.push_back(PopupMenuItem::make(
            {.label = t.select(), .glyph = &checkCircleGlyph(), .onPressed = select, .checked = status.selected}));
    else if (models::groupTypeIsComputedSelected(group.type))
        items.push_back(PopupMenuItem::make(
            {.label = t.preferred(), .glyph = &pinGlyph(), .onPressed = select, .checked = status.preferred}));
    PopupMenuItem test;
    test.label = t.delayTest();
    test.glyph = &boltGlyph();
    test.onPressed = [c, proxy, url = group.testUrl] {
        auto action = c->read(providers::proxiesActionProvider.notifier());
        runProxiesTask(action->proxyDelayTest(proxy, url), QStringLiteral("proxyDelayTest"));
    };
    items.push_back(PopupMenuItem::make(std::move(test)));
    return items;
}

void runProxiesTask(QCoro::Task<void> task, const QString& what)
{
    // The task and label are passed as parameters, not captured. Parameters are moved into the
    // coroutine's frame, whereas the lambda object dies at the end of this statement and its
    // captures with it.
    [](QCoro::Task<void> t, QString label) -> QCoro::Task<void> {
        try {
            co_await runtime::follow(std::move(t));
        } catch (const runtime::TaskDropped&) {
            // Its screen went meanwhile: nothing failed.
        } catch (...) {
            // The label names the task in the log, as in "proxyDelayTest failed: ".
            const auto e = std::current_exception();
            providers::logCoreFailure(label + QStringLiteral(" failed: "), e);
        }
    }(std::move(task), what);
}

// Each provider read here also has a listener in feedProxiesSnapshots. A new field needs one there
// too, or the cards keep its old value until something else changes.
providers::ProxiesSnapshot takeProxiesSnapshot(reactive::ProviderContainer& c)
{
    providers::ProxiesSnapshot s;
    s.groups = c.read(providers::groupsProvider);
    s.selected = c.read(providers::selectedMapProvider);
    s.settingsTestUrl = c.read(providers::patchClashConfigProvider).testUrl;
    s.delays = c.read(providers::delayDataSourceProvider);
    s.phases = c.read(providers::pendingDelayTestsProvider);
    return s;
}

void feedProxiesSnapshots(QObject* owner, reactive::ProviderContainer& container, ProxiesCanvas* canvas)
{
    using namespace kolven::providers;
    // Shared, because every listener holds its own copy of schedule and all copies must see the
    // same flag. If groups, selection and delays change before the microtask runs, the first call
    // queues it and the other two return at once.
    auto pending = std::make_shared<bool>(false);
    auto* c = &container;
    QPointer<ProxiesCanvas> target(canvas);
    // One flush changes several tables; the cards are asked once after them.
    auto schedule = [pending, c, target] {
        if (*pending)
            return;
        *pending = true;
        // The flag is cleared before the snapshot is taken, so a change caused by setSnapshot
        // queues a new round instead of being lost. The canvas may be gone by then, hence the
        // check.
        runtime::Scheduler::instance().microtask([pending, c, target] {
            *pending = false;
            if (target)
                target->setSnapshot(takeProxiesSnapshot(*c));
        });
    };
    container.listen(owner, groupsProvider, schedule);
    container.listen(owner, selectedMapProvider, schedule);
    container.listen(owner, delayDataSourceProvider, schedule);
    container.listen(owner, pendingDelayTestsProvider, schedule);
    // Narrowed to the test URL, the one field of this config that the snapshot holds.
    container.listen(owner, patchClashConfigProvider.select([](const models::PatchClashConfig& p) { return p.testUrl; }),
                     schedule);
    // The groups under test are not part of the snapshot, so they go to the canvas directly and
    // skip the microtask.
    container.listen(owner, delayTestingGroupsProvider, [target](const QSet<QString>& testing) {
        if (target)
            target->setTestingGroups(testing);
    });
    // Gives the canvas its first state now, without waiting for a change.
    canvas->setTestingGroups(container.read(delayTestingGroupsProvider));
    canvas->setSnapshot(takeProxiesSnapshot(container));
}

// Replaces select, testProxy and menu in the callbacks it is given and leaves the others as the
// caller set them.
void setProxyCardCallbacks(reactive::ProviderContainer& container, ProxiesCanvas* canvas,
                           ProxiesCanvas::Callbacks callbacks)
{
    auto* c = &container;
    callbacks.select = [c](const models::Group& g, const models::Proxy& p) {
        selectGroupProxy(*c, g.name, g.type, p.name);
    };
    callbacks.testProxy = [c](const models::Group& g, const models::Proxy& p) {
        runProxiesTask(c->read(providers::proxiesActionProvider.notifier())->proxyDelayTest(p, g.testUrl),
                       QStringLiteral("proxyDelayTest"));
    };
    callbacks.menu = [c, canvas](const models::Group& g, const models::Proxy& p, const QPoint& global) {
        // The status is asked for when the menu opens, so the check mark fits that moment. A card
        // the canvas has no status for gets the default one, with nothing checked.
        const auto status = canvas->statusOf(g.name, p.name).value_or(providers::CardStatus{});
        vantor_ui::showPopupMenuAt(canvas, canvas->mapFromGlobal(global), proxyCardMenuItems(*c, g, p, status));
    };
    canvas->setCallbacks(std::move(callbacks));
}

} // namespace kolven::views::proxies
