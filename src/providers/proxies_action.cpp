/*
 * Switches the chosen member of a proxy group, refreshes the group list from the core, updates
 * external providers and runs delay tests, publishing the outcome through reactive providers. A
 * selection is stored in the current profile first, then sent to the core, and put back if the
 * core refuses it. Delay requests are resolved to distinct targets and go through a pool, while
 * their results and progress marks gather in shared buffers that a timer flushes in batches. Long
 * work is tied to m_scope, because it can outlast the action.
 */
#include "providers/proxies_action.h"

#include "config/proxy_groups.h"
#include "core/core_controller.h"
#include "core/core_errors.h"
#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "models/core_requests.h"
#include "providers/busy_state.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/proxies_view_state.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/rule_provider_action.h"
#include "providers/settings_state.h"
#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"
#include "util/message_exception.h"
#include "util/search_query.h"

#include <set>

namespace kolven::providers {

namespace {

// Past this many members in all groups, the previous groups are freed on a worker.
constexpr std::size_t kFreeOnWorkerMembers = 5'000;

// Counts entries, not distinct nodes: a node listed in three groups adds three, which matches the
// number of members that have to be copied or freed.
std::size_t memberCount(const std::vector<models::Group>& groups)
{
    std::size_t n = 0;
    for (const models::Group& g : groups)
        n += g.all.size();
    return n;
}

void logProxiesFailure(const QString& text, const std::exception_ptr& e)
{
    runtime::CommonPrint::instance().log(text + runtime::errorText(e), core::coreFailureLogLevel(e));
}

// A value of only spaces counts as blank and falls through to b. The result is trimmed, and is
// empty when both are blank.
QString firstNonBlankUrl(const std::optional<QString>& a, const QString& b)
{
    if (a && !a->trimmed().isEmpty())
        return a->trimmed();
    return b.trimmed();
}

} // namespace

ProxiesAction::~ProxiesAction() = default;

ActionState ProxiesAction::build(reactive::Ref& ref)
{
    ref.onDispose([this] { m_flushTimer.cancel(); });
    // A sync installed earlier through setRemoteProviderSync is kept, and a second build does not
    // replace the default either.
    if (!m_remoteSync) {
        auto rules = ref.read(clashProvidersActionProvider.notifier());
        m_remoteSync = [rules](models::ExternalProvider provider) {
            // The coroutine takes its data as parameters, which are copied into its frame.
            // Captures would live in the lambda object, which is gone by the time the coroutine
            // resumes.
            return [](std::shared_ptr<ClashProvidersAction> a, models::ExternalProvider p) -> QCoro::Task<bool> {
                const auto stored = co_await a->remoteProviderOf(p);
                if (!stored)
                    co_return false;
                // An unchanged record leaves the reload to the core; a changed one is re-applied.
                co_return !co_await a->syncRemote(*stored);
            }(rules, std::move(provider));
        };
    }
    // Tests need a connected core, so a change to any other status ends the running jobs and
    // clears their pending marks.
    ref.listen(coreStatusProvider, [this](const core::CoreStatus*, const core::CoreStatus& next) {
        if (next != core::CoreStatus::connected)
            cancelDelayTests();
    });
    return {};
}

// ---- selection --------------------------------------------------------------------------

QString ProxiesAction::currentSelection(const QString& groupName)
{
    const auto profile = container().read(currentProfileProvider);
    if (!profile)
        return {};
    // An empty string stands both for no profile and for no stored choice, so callers cannot tell
    // the two apart.
    const QString* stored = profile->selectedMap.find(groupName);
    return stored ? *stored : QString();
}

void ProxiesAction::updateCurrentSelectedMap(const QString& groupName, const QString& proxyName)
{
    const auto profile = container().read(currentProfileProvider);
    if (!profile)
        return;
    // Storing the same member again would write to the database for no change. After
    // changeProxyDebounce has stored the choice, the repeated call from changeProxyScoped ends
    // here.
    const QString* stored = profile->selectedMap.find(groupName);
    if (stored && *stored == proxyName)
        return;
    // The change is made on the profile handed to the callback, not on the one read above, so the
    // other fields come from the notifier's own record.
    container().read(database::profilesProvider.notifier())->updateProfile(profile->id, [groupName, proxyName](const models::Profile& p) {
        models::Profile copy = p;
        copy.selectedMap.insert(groupName, proxyName);
        return copy;
    });
}

QCoro::Task<void> ProxiesAction::changeProxy(QString groupName, QString proxyName)
{
    return runtime::endWhenDropped(changeProxyScoped(std::move(groupName), std::move(proxyName)));
}

// Stores the choice before the core answers and restores the earlier one if the call throws or
// returns a message. Connections are touched only after the core reports a change.
QCoro::Task<void> ProxiesAction::changeProxyScoped(QString groupName, QString proxyName)
{
    QString previous;
    // After a debounced change the profile already holds the new name, so the value saved by
    // changeProxyDebounce is the one to go back to. Taking it out of the map lets the next burst
    // record its own starting point.
    if (auto it = m_previousSelections.find(groupName); it != m_previousSelections.end()) {
        previous = it->second;
        m_previousSelections.erase(it);
    } else {
        previous = currentSelection(groupName);
    }
    updateCurrentSelectedMap(groupName, proxyName);
    const QString label = QStringLiteral("changeProxy(%1 -> %2)").arg(groupName, proxyName);
    auto handler = core();
    std::exception_ptr failure;
    models::ChangeProxyResult result;
    try {
        result = co_await m_scope.guard(handler->changeProxy(models::ChangeProxyParams{groupName, proxyName}.toJson()));
        // The core can report a refusal in a normal answer; throwing sends it down the same path
        // as a failed call.
        if (!result.message.isEmpty())
            throw util::MessageException(result.message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logProxiesFailure(label + QStringLiteral(" failed: "), failure);
        updateCurrentSelectedMap(groupName, previous);
        globalState().services().showErrorBanner(l10n::AppLocalizations().changeProxyFailedTip());
        co_return;
    }
    if (!result.changed)
        co_return;
    // The switch has already succeeded at this point, so a failure to close or reset connections
    // is logged and does not undo the selection.
    try {
        if (container().read(appSettingProvider).closeConnections)
            co_await handler->closeConnections();
        else
            co_await handler->resetConnections();
    } catch (...) {
        logProxiesFailure(label + QStringLiteral(" connection reset failed: "), std::current_exception());
    }
}

void ProxiesAction::changeProxyDebounce(const QString& groupName, const QString& proxyName)
{
    // Only the first call of a burst records the old choice. Going from A to B to C before the
    // debounced call runs keeps A, so a failure restores A and not the intermediate B.
    if (!m_previousSelections.count(groupName))
        m_previousSelections[groupName] = currentSelection(groupName);
    updateCurrentSelectedMap(groupName, proxyName);
    // The group name is part of the tag, so quick changes in two groups are debounced separately
    // and do not replace each other's pending call.
    util::Debouncer::instance().call(kChangeProxyTag + QLatin1Char('.') + groupName,
                                     std::function<QCoro::Task<void>()>([this, scope = m_scope.ref(), groupName, proxyName]() {
                                         return [](ProxiesAction* self, runtime::ScopeRef scope, QString group,
                                                   QString proxy) -> QCoro::Task<void> {
                                             if (scope.isGone()) // the debouncer outlives the action
                                                 co_return;
                                             // The refresh is requested after the switch has
                                             // ended, so it reads groups that reflect the new
                                             // choice. It also follows a refused switch, since
                                             // changeProxyScoped handles that failure itself.
                                             co_await scope.guard(self->changeProxyScoped(group, proxy));
                                             self->updateGroupsDebounce();
                                         }(this, scope, groupName, proxyName);
                                     }));
}

QCoro::Task<void> ProxiesAction::updateGroups()
{
    return runtime::endWhenDropped(updateGroupsScoped());
}

// Fetches the groups with retries, prepares the shown groups if the list is large, publishes, and
// then lets go of the old list. Errors are logged here and do not reach the caller.
QCoro::Task<void> ProxiesAction::updateGroupsScoped()
{
    try {
        std::vector<models::Group> groups;
        for (int attempt = 1;; ++attempt) {
            // The inputs are read again on each attempt, so a setting, profile or core that
            // changed during the wait is used by the next one.
            const auto sortType = container().read(proxiesStyleSettingProvider).sortType;
            const models::DelayMap delayMap = container().read(delayDataSourceProvider);
            const QString testUrl = container().read(patchClashConfigProvider).testUrl;
            const models::SelectedMap selected = selectedMapOfProfile(container().read(currentProfileProvider));
            auto handler = core();
            try {
                groups = co_await m_scope.guard(
                    core::CoreController(*handler).getProxiesGroups(testUrl, delayMap, selected, sortType));
            } catch (...) {
                logProxiesFailure(QStringLiteral("updateGroups error: "), std::current_exception());
                // An error counts as an empty answer, so both are retried. With 3 attempts and 200
                // ms between them the waits add up to 400 ms at most; if the last answer is empty
                // too, the empty list is published.
                groups.clear();
            }
            if (!groups.empty() || attempt >= kGroupAttempts)
                break;
            co_await m_scope.guard(runtime::delay(kGroupRetryDelay));
        }
        models::GroupList previous = container().read(groupsProvider);
        models::GroupList next;
        models::GroupList replacedShown;
        // The comparison is strict: 5000 members are still handled on this thread, 5001 go to the
        // worker.
        if (memberCount(groups) > kFreeOnWorkerMembers) {
            // What the mode shows is copied out of a large subscription's groups on a worker, so
            // the node list's state shares it instead of copying every member on the UI thread.
            const models::Mode mode = container().read(patchClashConfigProvider).mode;
            // rememberedShownGroups runs while the lambda is being created, so the memo is read on
            // the UI thread as it requires. The worker receives only the resulting list.
            ShownGroups shown = co_await m_scope.guard(runtime::runInWorker(
                [built = std::move(groups), mode, before = rememberedShownGroups(previous, mode)]() mutable {
                    return shownGroupsFor(std::make_shared<const std::vector<models::Group>>(std::move(built)), mode,
                                          std::move(before));
                }));
            // The source is copied out before shown is moved away. The memo must be filled before
            // setState below, because currentGroupsStateOf looks there for the new list and
            // otherwise builds the shown groups itself.
            next = shown.source;
            replacedShown = rememberShownGroups(std::move(shown));
        } else {
            next = std::make_shared<const std::vector<models::Group>>(std::move(groups));
            replacedShown = rememberShownGroups({}); // a large list's shown groups are not kept past it
        }
        container().read(groupsProvider.notifier())->setState(std::move(next));
        // Freeing the members of a large subscription's groups stalls the UI thread: the
        // previous groups are let go on a worker (and freed there unless a reader still holds them).
        if ((previous && memberCount(*previous) > kFreeOnWorkerMembers) || replacedShown)
            co_await m_scope.guard(runtime::runInWorker(
                [held = std::move(previous), shown = std::move(replacedShown)]() mutable {
                    // The size of the old list decides, not that of the new one: going from 6000
                    // members to 100 still releases the old groups here.
                    held.reset();
                    shown.reset();
                }));
    } catch (...) {
        logProxiesFailure(QStringLiteral("updateGroups failed: "), std::current_exception());
    }
}

void ProxiesAction::updateGroupsDebounce()
{
    // All callers use one tag, so a run of requests shares a single pending refresh.
    util::Debouncer::instance().call(kUpdateGroupsTag, std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() {
        if (scope.isGone()) // the debouncer outlives the action
            return runtime::completedTask();
        return updateGroups();
    }));
}

void ProxiesAction::updateCurrentGroupName(const QString& groupName)
{
    const auto profile = container().read(currentProfileProvider);
    // Choosing the current group again writes nothing.
    if (!profile || profile->currentGroupName == groupName)
        return;
    models::Profile copy = *profile;
    copy.currentGroupName = groupName;
    container().read(database::profilesProvider.notifier())->put(copy);
}

void ProxiesAction::updateCurrentUnfoldSet(const QSet<QString>& names)
{
    const auto profile = container().read(currentProfileProvider);
    if (!profile)
        return;
    models::Profile copy = *profile;
    models::StringSet set;
    QStringList sorted = names.values();
    // QSet yields its names in no fixed order; sorting makes equal sets fill the stored one in the
    // same order.
    sorted.sort();
    for (const QString& n : sorted)
        set.insert(n);
    copy.unfoldSet = set;
    container().read(database::profilesProvider.notifier())->put(copy);
}

void ProxiesAction::focusCurrentGroup(const QString& groupName)
{
    const auto profile = container().read(currentProfileProvider);
    if (!profile)
        return;
    models::Profile copy = *profile;
    copy.currentGroupName = groupName;
    models::StringSet set;
    set.insert(groupName);
    copy.unfoldSet = set;
    // Comparing whole profiles covers both fields at once: a write follows if either the current
    // group or the unfolded set differs.
    if (copy == *profile)
        return;
    container().read(database::profilesProvider.notifier())->put(copy);
}

QCoro::Task<void> ProxiesAction::updateProvider(models::ExternalProvider provider)
{
    // A work dropped with the action ends the update quietly.
    co_await runtime::endWhenDropped(underUpdatingKey(provider, [this, provider]() {
        return [](ProxiesAction* self, runtime::ScopeRef scope, models::ExternalProvider p) -> QCoro::Task<void> {
            // With no sync installed, the core does the update. A true answer skips both the
            // core's own update and the read-back.
            const bool synced = self->m_remoteSync ? co_await scope.guard(self->m_remoteSync(p)) : false;
            if (synced)
                co_return; // the managed provider was saved and re-applied where it is used
            co_await scope.guard(self->core()->updateExternalProvider(p.name));
            // The read-back has to follow the core's update, or providersProvider would receive
            // the state from before it.
            co_await scope.guard(self->readBackProvider(p.name));
        }(this, m_scope.ref(), provider);
    }));
}

QCoro::Task<void> ProxiesAction::sideLoadExternalProvider(models::ExternalProvider provider, QString content)
{
    co_await runtime::endWhenDropped(underUpdatingKey(provider, [this, provider, content]() {
        return [](ProxiesAction* self, runtime::ScopeRef scope, QString name, QString text) -> QCoro::Task<void> {
            // The core takes the content first and the name second, the reverse of this lambda's
            // parameters. Both are QString, so a swap would still compile.
            co_await scope.guard(self->core()->sideLoadExternalProvider(text, name));
            co_await scope.guard(self->readBackProvider(name));
        }(this, m_scope.ref(), provider.name, content);
    }));
}

QCoro::Task<void> ProxiesAction::readBackProvider(QString name)
{
    auto fresh = co_await m_scope.guard(core()->getExternalProvider(name));
    container().read(providersProvider.notifier())->setProvider(fresh);
}

QCoro::Task<void> ProxiesAction::underUpdatingKey(models::ExternalProvider provider, std::function<QCoro::Task<void>()> work)
{
    // The qualified name is needed: an unqualified call would find this member function instead of
    // the free one.
    co_await providers::underUpdatingKey(container().read(updatingKeysProvider.notifier()), provider.updatingKey(),
                                         UpdatingScope::core, std::move(work));
}

// ---- delay tests ------------------------------------------------------------------------

std::vector<DelayTestTarget> ProxiesAction::resolveTargets(const std::vector<DelayRequest>& requests)
{
    // The local list keeps the groups alive for the whole walk, which the pointers returned by
    // getGroup depend on.
    const models::GroupList groups = container().read(groupsProvider);
    const models::SelectedMap selected = selectedMapOfProfile(container().read(currentProfileProvider));
    const QString globalUrl = container().read(patchClashConfigProvider).testUrl;
    std::vector<DelayTestTarget> out;
    std::set<QString> seen;
    for (const auto& request : requests) {
        const QString groupUrl = firstNonBlankUrl(request.testUrl, globalUrl);
        for (const auto& proxy : request.proxies) {
            QString name = proxy.name;
            std::optional<QString> taken;
            std::set<QString> visited;
            while (const models::Group* g = models::getGroup(groups, name)) {
                const auto it = selected.find(g->name);
                const QString next = g->getCurrentSelectedName(it == selected.end() ? QString() : it->second);
                // A group without a choice ends the walk at the group itself. The visited set ends
                // a cycle: with A using B and B using A, the third step finds A already visited
                // and stops.
                if (next.isEmpty() || !visited.insert(name).second)
                    break;
                // The last group followed decides the URL even when it has none: the empty value
                // replaces an outer group's URL, so the fallback is the request's URL and not that
                // of a group passed on the way.
                taken = g->testUrl ? g->testUrl : std::optional<QString>(QString());
                name = next;
            }
            if (name.isEmpty())
                continue;
            const QString url = firstNonBlankUrl(taken, groupUrl);
            const QString key = config::delayTestKey(url, name);
            // The set spans all requests. If Auto currently uses Node1, asking for both Auto and
            // Node1 gives one target when their URLs agree and two when they differ.
            if (!seen.insert(key).second)
                continue;
            out.push_back(DelayTestTarget{name, url, key});
        }
    }
    return out;
}

// Runs one job: announces its targets, queues them in the pool, waits for them all, then settles
// the marks of those that did not report an end.
QCoro::Task<void> ProxiesAction::runDelayTests(std::vector<DelayRequest> requests)
{
    const std::vector<DelayTestTarget> targets = resolveTargets(requests);
    if (targets.empty())
        co_return;
    auto job = std::make_shared<DelayTestJob>();
    job->timeoutMs = container().read(appSettingProvider).delayTestTimeout;
    QStringList acquired;
    for (const auto& t : targets) {
        // A key stays in this set until its test reports its end, so whatever is left after the
        // wait still has a pending mark to remove.
        job->acquired.insert(t.key);
        acquired.push_back(t.key);
    }
    // Registered before any test begins, so cancelDelayTests can reach the job for as long as it
    // runs.
    m_jobs.push_back(job);
    // The idle count has to be read before the tests are queued. With 3 idle slots and 5 targets,
    // the first 3 are announced as acquired and started in one change, and runDelayTest marks the
    // other 2 when their turn comes.
    const int idle = m_pool.idleSlots();
    QStringList started;
    for (int i = 0; i < idle && i < int(targets.size()); ++i) {
        job->started.insert(targets[std::size_t(i)].key);
        started.push_back(targets[std::size_t(i)].key);
    }
    auto pending = container().read(pendingDelayTestsProvider.notifier());
    pending->apply(DelayTestChanges{acquired, started, {}, {}});

    std::vector<QCoro::Task<void>> tests;
    tests.reserve(targets.size());
    for (const auto& t : targets)
        tests.push_back(m_pool.run([this, job, t] { return runDelayTest(job, t); }));
    // The tests are already in the pool; awaiting them one by one collects their ends and does not
    // make them run in sequence.
    for (auto& test : tests) {
        try {
            co_await m_scope.guard(std::move(test));
        } catch (...) {
            // Each test logged its own failure; the others still count.
        }
    }
    std::erase(m_jobs, job);
    // Buffered marks go out first, so that a start mark still waiting for the timer cannot arrive
    // after the end of the same target is reported below.
    flushDelayResults();
    QStringList finished;
    QStringList released;
    for (const auto& t : targets) {
        // Keys that runDelayTest removed have been reported already. For the rest, for example
        // after a lost connection, started targets count as finished and those that never got a
        // slot are released.
        if (!job->acquired.contains(t.key))
            continue;
        (job->started.contains(t.key) ? finished : released).push_back(t.key);
    }
    job->acquired.clear();
    if (!finished.isEmpty() || !released.isEmpty())
        pending->apply(DelayTestChanges{{}, {}, finished, released});
}

QCoro::Task<void> ProxiesAction::runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target)
{
    // Queued targets of a cancelled job end here without a request; runDelayTests settles any
    // marks they still hold.
    if (job->cancelled)
        co_return;
    // True only for targets that had to wait for a slot; the others were announced before they
    // were queued.
    if (!job->started.contains(target.key)) {
        job->started.insert(target.key);
        m_bufferedStarted.push_back(target.key);
        armFlush();
    }
    auto handler = core();
    try {
        const models::Delay delay = co_await m_scope.guard(
            handler->testDelay(models::TestDelayParams{target.proxyName, target.testUrl, job->timeoutMs}.toJson()));
        // The job can be cancelled while the request is under way, and a late answer is then
        // dropped.
        if (!job->cancelled)
            setDelay(delay);
    } catch (...) {
        const auto e = std::current_exception();
        // Rethrown to learn its type. With the core unreachable the remaining targets would fail
        // in the same way, so the three codes below stop the whole job.
        try {
            std::rethrow_exception(e);
        } catch (const core::CoreMethodException& x) {
            if (x.code() == QStringLiteral("transport_disconnected") || x.code() == QStringLiteral("transport_error")
                || x.code() == QStringLiteral("core_unavailable"))
                job->cancelled = true; // the rest of this job ends without requests
        } catch (...) {
            // Any other failure ends this test only; it is logged below.
        }
        logProxiesFailure(QStringLiteral("Delay test failed for %1: ").arg(target.proxyName), e);
    }
    // The removal answers false once cancelDelayTests has emptied the set, so no finish mark is
    // buffered for a table that was already cleared.
    if (job->acquired.remove(target.key)) {
        m_bufferedFinished.push_back(target.key);
        armFlush();
    }
}

void ProxiesAction::armFlush()
{
    // A running timer is not restarted, so steady results cannot postpone the flush. Results at 0,
    // 100 and 250 ms go out together at 300 ms.
    if (m_flushTimer.isActive())
        return;
    m_flushTimer.start(kFlushDelay, m_scope.bind([this] { flushDelayResults(); }));
}

void ProxiesAction::flushDelayResults()
{
    // runDelayTests also flushes directly, and a timer still pending then would only repeat the
    // work.
    m_flushTimer.cancel();
    if (!mounted())
        return;
    // Delays are published before the finish marks, so a test stops being pending only once its
    // value is in place. Emptying the buffer first keeps a result added during publishing for the
    // next flush.
    if (!m_bufferedResults.empty()) {
        std::vector<models::Delay> results = std::exchange(m_bufferedResults, {});
        container().read(delayDataSourceProvider.notifier())->setDelays(results);
    }
    if (!m_bufferedStarted.isEmpty() || !m_bufferedFinished.isEmpty()) {
        QStringList started = std::exchange(m_bufferedStarted, {});
        QStringList finished = std::exchange(m_bufferedFinished, {});
        container().read(pendingDelayTestsProvider.notifier())->apply(DelayTestChanges{{}, started, finished, {}});
    }
}

void ProxiesAction::setDelay(const models::Delay& delay)
{
    m_bufferedResults.push_back(delay);
    armFlush();
}

void ProxiesAction::cancelDelayTests()
{
    for (const auto& job : m_jobs) {
        job->cancelled = true;
        // Tests still under way then find no key to report, and runDelayTests has nothing left to
        // settle.
        job->acquired.clear();
    }
    m_flushTimer.cancel();
    // These entries belong to the cancelled tests; a later flush would bring marks back into the
    // cleared table.
    m_bufferedResults.clear();
    m_bufferedStarted.clear();
    m_bufferedFinished.clear();
    if (mounted())
        container().read(pendingDelayTestsProvider.notifier())->clear();
}

// Unlike delayTest and delayTestGroups, a single test does not add to sortNumProvider.
QCoro::Task<void> ProxiesAction::proxyDelayTest(models::Proxy proxy, std::optional<QString> testUrl)
{
    co_await runtime::endWhenDropped(runDelayTests({DelayRequest{{std::move(proxy)}, std::move(testUrl)}}));
}

QCoro::Task<void> ProxiesAction::delayTest(std::vector<models::Proxy> proxies, std::optional<QString> testUrl)
{
    co_await runtime::endWhenDropped([](ProxiesAction* self, runtime::ScopeRef scope, std::vector<DelayRequest> requests) -> QCoro::Task<void> {
        co_await scope.guard(self->runDelayTests(std::move(requests)));
        // Added once, after runDelayTests has flushed the last results. needUpdateGroupsOf watches
        // this number, so its record changes when the delays are in place.
        self->container().read(sortNumProvider.notifier())->add();
    }(this, m_scope.ref(), {DelayRequest{std::move(proxies), std::move(testUrl)}}));
}

QCoro::Task<void> ProxiesAction::delayTestGroups(std::vector<models::Group> groups)
{
    // The groups form one job, so a member they share under the same URL is tested once.
    std::vector<DelayRequest> requests;
    for (const auto& g : groups)
        requests.push_back(DelayRequest{g.all, g.testUrl});
    co_await runtime::endWhenDropped([](ProxiesAction* self, runtime::ScopeRef scope, std::vector<DelayRequest> requests) -> QCoro::Task<void> {
        co_await scope.guard(self->runDelayTests(std::move(requests)));
        self->container().read(sortNumProvider.notifier())->add();
    }(this, m_scope.ref(), std::move(requests)));
}

QCoro::Task<void> ProxiesAction::delayTestPageGroup(QString groupName)
{
    const models::GroupList groups = container().read(groupsProvider);
    const models::Group* found = models::getGroup(groups, groupName);
    if (!found)
        co_return;
    const models::Group group = *found;
    auto testing = container().read(delayTestingGroupsProvider.notifier());
    // A refused start returns before the stop below, so this call cannot clear a mark it did not
    // set.
    if (!testing->start(groupName))
        co_return;
    // Only members matching the page's search are tested. The query is read once, so typing during
    // the tests does not change the selection.
    const util::SearchQuery query(container().read(queryProvider(QueryTag::proxies)));
    std::vector<models::Proxy> members;
    for (const auto& p : group.all) {
        std::vector<std::optional<QString>> fields;
        for (const QString& f : p.searchFields())
            fields.emplace_back(f);
        if (query.matches(fields))
            members.push_back(p);
    }
    std::exception_ptr failure;
    try {
        co_await delayTest(std::move(members), group.testUrl);
    } catch (...) {
        // Held back so that the group's mark is removed after a failure too; the caller gets the
        // exception afterwards.
        failure = std::current_exception();
    }
    if (testing->mounted())
        testing->stop(groupName);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kolven::providers
