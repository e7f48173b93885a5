/*
 * Fills a custom profile from another configuration in two phases. Reading gathers what is already
 * taken (names, labels, subscription sources) and has a worker turn the bytes into a plan, without
 * writing anything. Importing turns that plan into rows with fresh ids, writes them in one
 * transaction, and only then fetches or stores the content of the new providers. The ids given
 * before the transaction tie the phases together: the later steps work on the same profiles and
 * rule providers that were committed.
 */
#include "providers/profile_import_action.h"

#include "config/request.h"
#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/resource_rows.h"
#include "platform/runtime/task.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/resource_action.h"
#include "providers/rule_provider_action.h"
#include "providers/setup_state.h"
#include "util/indexing.h"
#include "util/message_exception.h"
#include "util/snowflake.h"

#include <map>
#include <tuple>
#include <variant>

namespace kolven::providers {

namespace {

// Keeps one label per source key by a linear search. A repeated key replaces the label but keeps
// its first position: (A, "x"), (B, "y"), (A, "z") ends as A "z", B "y".
void putImportSource(ProviderSources& sources, ProviderSourceKey key, const QString& label)
{
    for (auto& entry : sources)
        if (entry.first == key) {
            entry.second = label;
            return;
        }
    sources.emplace_back(std::move(key), label);
}

} // namespace

CustomImportApp customImportAppOf(const std::vector<models::Profile>& profiles,
                                  const std::vector<models::ClashProvider>& ruleProviders,
                                  const std::vector<models::CustomProxy>& proxies, const QStringList& otherGroupNames)
{
    CustomImportApp app;
    app.groupNames = otherGroupNames;
    app.groupNames.removeDuplicates();
    for (const auto& p : profiles) {
        // Both the stored label and the one realLabel() gives count as taken, so a new profile can
        // clash with neither.
        app.profileLabels << p.label << p.realLabel();
        // Only subscriptions can be matched by source. The age key is part of the source key, so
        // the same address under another key counts as another source.
        if (p.type == models::ProfileType::url)
            putImportSource(app.profileSources, {p.ageSecretKey, p.url}, p.realLabel());
    }
    for (const auto& p : proxies)
        app.proxies.push_back(p.definition);
    for (const auto& r : ruleProviders) {
        app.ruleProviderLabels << r.label;
        // A rule provider without an address still reserves its label above, but can't be matched
        // as a source.
        if (!r.url.isEmpty())
            putImportSource(app.ruleProviderSources, {QString(), r.url}, r.label);
    }
    return app;
}

CustomImportRows customImportRowsOf(const CustomProfileImport& plan)
{
    CustomImportRows rows;
    for (const auto& s : plan.importedProfileSources) {
        models::Profile p = models::Profile::normal(s.label, s.url);
        p.ageSecretKey = s.ageSecretKey;
        rows.profiles.push_back(std::move(p));
        // Contents are pushed in step with their rows, here and for the rule providers below;
        // importCustomProfile pairs them by index, so both vectors must stay equally long.
        rows.profileContents.push_back(s.content);
    }
    for (const auto& s : plan.importedRuleProviderSources) {
        models::ClashProvider r;
        r.id = util::snowflake().id();
        r.label = s.label;
        r.url = s.url;
        r.behavior = models::RuleProviderBehavior::classical;
        r.format = models::RuleProviderFormat::yaml;
        rows.ruleProviders.push_back(std::move(r));
        rows.ruleProviderContents.push_back(s.content);
    }
    for (const auto& d : plan.importedProxies) {
        models::CustomProxy p;
        p.id = util::snowflake().id();
        p.definition = importedProxy(d);
        rows.proxies.push_back(std::move(p));
    }
    // One call makes the order keys for all groups, and key i goes to group i, so the groups keep
    // the plan's order. The proxies get no key here, since theirs depend on what is stored at the
    // time of writing.
    const auto keys = util::indexing().generateNKeys(int(plan.importedGroups.size()));
    for (std::size_t i = 0; i < plan.importedGroups.size(); ++i) {
        models::ProxyGroup g = plan.importedGroups[i];
        g.id = util::snowflake().id();
        g.order = keys[qsizetype(i)];
        rows.groups.push_back(std::move(g));
    }
    for (const auto& r : plan.importedRules) {
        models::Rule rule = r;
        rule.id = util::snowflake().id();
        rows.rules.push_back(std::move(rule));
    }
    return rows;
}

QCoro::Task<CustomProfileImport> ProfileImportAction::readCustomImport(qint64 profileId, QByteArray bytes)
{
    // The profiles come from the state held in memory, while the other three lists come from a
    // single database read.
    const std::vector<models::Profile> profiles = container().read(database::profilesProvider);
    database::AppDatabase* database = container().read(appDatabaseProvider);
    auto stored = co_await database->sql().read([profileId](sql::Connection& c) {
        return std::make_tuple(database::queryClashProviders(c), database::queryCustomProxies(c), database::groupNames(c, profileId));
    });
    CustomImportInput input{customImportAppOf(profiles, std::get<0>(stored), std::get<1>(stored), std::get<2>(stored)),
                            std::move(bytes)};
    // The worker's CustomImportException is kept and turned into a message for the user after the
    // try block; an exception of another type reaches the caller unchanged.
    std::optional<CustomImportException> failure;
    CustomProfileImport plan;
    try {
        plan = co_await runtime::runInWorker([input = std::move(input)] { return readCustomProfileImport(input); });
    } catch (const CustomImportException& e) {
        failure = e;
    }
    if (failure)
        throw util::MessageException(customImportMessage(*failure));
    co_return plan;
}

QCoro::Task<CustomProfileImport> ProfileImportAction::readCustomImportFromUrl(qint64 profileId, QString url)
{
    config::HttpResponse response = co_await config::Request::instance().getFileResponseForUrl(std::move(url));
    co_return co_await readCustomImport(profileId, config::decompressUnlabeled(response.body));
}

QCoro::Task<void> ProfileImportAction::importCustomProfile(qint64 profileId, CustomProfileImport plan)
{
    // Taken out before the plan is moved into the job below; after that move the plan must not be
    // read again.
    const models::StringMap dialers = plan.importedDialers;
    const models::ProfileOverrides overrides = plan.importedOverrides;
    // Reading every added proxy's definition is most of a large import's work: a worker does it,
    // and the rows are shared from there on, never copied on this thread.
    auto job = [plan = std::move(plan)] { return std::make_shared<const CustomImportRows>(customImportRowsOf(plan)); };
    const std::shared_ptr<const CustomImportRows> rows = co_await runtime::runInWorker(std::move(job));
    auto profilesNotifier = container().read(database::profilesProvider.notifier());
    // Orders are worked out from rows read inside this transaction, not from the lists
    // readCustomImport used, which may be out of date by the time the user confirms.
    co_await profilesNotifier->rewriteCustom([rows, dialers, overrides, profileId](sql::Connection& c, sql::UpdateSink& s) {
        for (const auto& p : rows->profiles)
            database::putProfile(c, s, p);
        std::vector<models::ClashProvider> ruleProviders = rows->ruleProviders;
        // New rule providers go after the stored ones: stored orders 0, 1 and 4 give 5 and 6 to
        // two new ones. A stored row without an order counts as 0, and with nothing stored
        // numbering starts at 0.
        qint64 order = 0;
        for (const auto& existing : database::queryClashProviders(c))
            order = std::max(order, existing.order.value_or(0) + 1);
        for (auto& r : ruleProviders)
            r.order = order++;
        database::putAllClashProviders(c, s, ruleProviders, false);

        std::vector<models::CustomProxy> stored = database::queryCustomProxies(c);
        // The lower bound is the last non-empty key in the order the query returns. It stays unset
        // when no stored proxy has one, and the new keys are then unbounded on both sides.
        std::optional<QString> last;
        for (const auto& p : stored)
            if (p.order && !p.order->isEmpty())
                last = p.order;
        std::vector<models::CustomProxy> added = rows->proxies;
        const auto keys = util::indexing().generateNKeysBetween(last, std::nullopt, int(added.size()));
        for (std::size_t i = 0; i < added.size(); ++i)
            added[i].order = keys[qsizetype(i)];
        database::putAllCustomProxies(c, s, added);
        stored.insert(stored.end(), added.begin(), added.end());
        std::map<QString, qint64> idOf;
        // try_emplace keeps the first id for a name, and stored proxies come before added ones. If
        // "A" is stored as 1 and added as 9, a dialer for "A" goes to 1.
        for (const auto& p : stored)
            idOf.try_emplace(p.name(), p.id);

        database::setProfileGroups(c, s, profileId, rows->groups);
        database::setProfileRules(c, s, profileId, rows->rules);
        std::map<qint64, QString> targets;
        // The plan names proxies while the table wants ids, so each name is translated here. A
        // name with no proxy is skipped; the target stays a name.
        for (const auto& [name, target] : dialers)
            if (auto it = idOf.find(name); it != idOf.end())
                targets[it->second] = target;
        database::setProfileDialers(c, s, profileId, targets);
        // The overrides go back as an edit applied to the profile it is handed, so its other
        // fields keep the values they have at that point.
        return database::ProfileEdits{{profileId, [overrides](const models::Profile& p) {
                                     models::Profile edited = p;
                                     edited.overrides = overrides;
                                     return edited;
                                 }}};
    });

    // Only after the commit: downloads and compilations, which may fail one by one.
    using Step = std::variant<std::pair<models::Profile, QString>, std::pair<models::ClashProvider, QString>>;
    // Profiles and rule providers share one list so that a single batch runs them all. The variant
    // index, 0 or 1, tells run and label which kind a step holds.
    std::vector<Step> steps;
    for (std::size_t i = 0; i < rows->profiles.size(); ++i)
        steps.emplace_back(std::in_place_index<0>, rows->profiles[i], rows->profileContents[i]);
    for (std::size_t i = 0; i < rows->ruleProviders.size(); ++i)
        steps.emplace_back(std::in_place_index<1>, rows->ruleProviders[i], rows->ruleProviderContents[i]);
    if (steps.empty())
        co_return;
    auto* profiles = container().read(profilesActionProvider.notifier()).get();
    auto* resources = container().read(resourcesActionProvider.notifier()).get();
    auto* rules = container().read(clashProvidersActionProvider.notifier()).get();
    auto run = [profiles, resources, rules](const Step& step) -> QCoro::Task<void> {
        if (step.index() == 0) {
            const auto& [profile, content] = std::get<0>(step);
            // A source with an address is downloaded; one without carries its content in the plan
            // and is stored from there.
            if (!profile.url.isEmpty()) {
                co_await profiles->updateProfile(profile, true);
            } else {
                // The check comes first: if it throws, putProfile is not reached and the row
                // committed above stays as it was.
                const models::Profile saved = co_await profiles->saveWithFullCheck(profile, content.toUtf8());
                profiles->putProfile(saved);
            }
        } else {
            const auto& [provider, content] = std::get<1>(step);
            if (!provider.url.isEmpty())
                co_await resources->updateRuleProvider(provider);
            else
                (void)co_await rules->putProvider(provider, content.toUtf8());
        }
    };
    auto label = [](const Step& step) {
        return step.index() == 0 ? std::get<0>(step).first.label : std::get<1>(step).first.label;
    };
    // A failure here no longer undoes the import, as the rows are already committed.
    co_await globalState().batchRun(std::move(steps), run, label);
}

} // namespace kolven::providers
