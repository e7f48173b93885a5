// Rule providers, scripts, icon sets and the resource auto-update, against a core that compiles
// rule sets by hand and a loopback server for downloads.
#include "action_test_support.h"
#include "loopback_server.h"

#include "database/daos.h"
#include "database/icon_rows.h"
#include "database/resource_notifiers.h"
#include "database/resource_rows.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/core_status.h"
#include "providers/patch_setting.h"
#include "providers/resource_action.h"
#include "providers/rule_provider_action.h"
#include "providers/script_action.h"
#include "providers/setup_action.h"
#include "util/debouncer.h"
#include "util/message_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using models::ClashProvider;
using runtime::Millis;
using models::RuleProviderBehavior;

namespace {

// Each test calls start() itself, because the profiles and the current id differ from test to
// test. The handlers play the core but work on real files under the harness's home folder, so
// tests can check what is on disk after an action.
struct ResourceActionsTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;
    // What the core's rule-set compiler finds at a URL.
    std::map<std::string, QByteArray> remote;
    // File name and URL of each compile request the standing handler took. An empty list proves
    // that nothing was downloaded or compiled; a test that removes the handler gets no entries
    // here.
    std::vector<std::pair<std::string, std::string>> compiles;
    // The resource lists stay loaded as the screens that show them keep them.
    std::vector<reactive::Subscription> lists;

    void start(std::vector<models::Profile> profiles = {}, std::optional<qint64> current = std::nullopt)
    {
        l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
        h = std::make_unique<ActionHarness>(std::move(profiles), current);
        lists.push_back(h->c->listen(database::clashProvidersProvider, [] { }));
        lists.push_back(h->c->listen(database::scriptsProvider, [] { }));
        // The core downloads into the named file, tells the kind from the content and writes
        // the compiled form beside it.
        h->core->standing[CoreMethod::ruleSetCompile] = [this](const core::Json& args) -> core::Json {
            // The name is relative to the rules folder, so the action and this handler have to
            // mean the same folder.
            const std::string name = args["name"].get<std::string>();
            const std::string url = args["url"].get<std::string>();
            compiles.emplace_back(name, url);
            const QString path = rulesDir() + QLatin1Char('/') + QString::fromStdString(name);
            // An empty URL means that the content is already in the file, so only a remote set is
            // written here.
            if (!url.empty()) {
                QFile out(path);
                out.open(QIODevice::WriteOnly);
                out.write(remote[url]);
            }
            // The writer above has left its scope and is closed, so this reads the full content. A
            // missing file becomes the core's own kind of error, which lets tests see how the
            // action treats a failed compile.
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                throw core::CoreMethodException(QStringLiteral("rule_set_invalid"), QStringLiteral("missing"));
            const QByteArray text = in.readAll();
            const char* behavior = text.contains("DOMAIN,") ? "classical" : text.contains('/') ? "ipcidr" : "domain";
            // A classical set gets no compiled file, and one left from earlier content is not
            // removed here: that is the action's job, and a test relies on it.
            if (std::string(behavior) != "classical") {
                QFile compiled(path + QStringLiteral(".mrs"));
                compiled.open(QIODevice::WriteOnly);
                compiled.write("mrs");
            }
            return core::Json{{"behavior", behavior}, {"format", "yaml"}};
        };
        // By default a provider reload succeeds at once. Tests that want to hold or fail it erase
        // this handler first.
        h->core->standing[CoreMethod::providerUpdate] = [](const core::Json&) { return core::Json(); };
    }
    void TearDown() override
    {
        // The subscriptions belong to the harness's container, so they are closed while it still
        // exists.
        for (auto& s : lists)
            s.close();
        h.reset();
    }
    [[nodiscard]] QString rulesDir() const { return h->home.filePath(QStringLiteral("providers/rules")); }
    std::shared_ptr<ClashProvidersAction> rules() { return h->c->read(clashProvidersActionProvider.notifier()); }
    // Pumps until the task ends, then returns its value. An error stored by the task is thrown
    // again here, which is how the try blocks and EXPECT_ANY_THROW in the tests get to see it.
    template<typename T>
    T finish(QCoro::Task<T> task)
    {
        auto o = spawn(std::move(task));
        EXPECT_TRUE(h->pumpUntil([&] { return o->done; }, 10000));
        if (o->error)
            std::rethrow_exception(o->error);
        return *o->value;
    }
    // finish returns a value, so a void task is wrapped in one that returns true; its exception
    // still comes through.
    void finishVoid(QCoro::Task<void> task) { (void)finish(spawnVoidTask(std::move(task))); }
    // Takes the task by value: the coroutine's own frame then keeps it alive across the await,
    // where a reference could outlive the caller's object.
    static QCoro::Task<bool> spawnVoidTask(QCoro::Task<void> t)
    {
        co_await std::move(t);
        co_return true;
    }
    // Reads the table itself and not the notifier's list, so it shows what was really stored.
    std::vector<ClashProvider> storedProviders()
    {
        return runtime::blockOn(h->database.sql().read([](sql::Connection& c) { return database::queryClashProviders(c); }));
    }
    // Writes past the notifier, then waits until the notifier's list has caught up, because the
    // actions under test run beside that list. The wait compares sizes only, so it suits adding
    // providers and not replacing a list by another of equal length.
    void storeProviders(std::vector<ClashProvider> list)
    {
        runtime::blockOn(h->database.sql().write([list](sql::Connection& c, sql::UpdateSink& s) {
            database::putAllClashProviders(c, s, list, false);
        }));
        h->pumpUntil([&] { return h->c->read(database::clashProvidersProvider.notifier())->value().size() == list.size(); });
    }
    // The debouncer is one instance for the process, keyed by tag, so this sees an apply whichever
    // action asked for it.
    bool applyPending() { return util::Debouncer::instance().isPending(SetupAction::kApplyTag); }
    // Lets the pending debounced apply run; true when it reached the core.
    bool pendingApplyReachesTheCore()
    {
        // Counting from here keeps earlier setup requests out of the result. The clock moves by
        // the action's current delay plus 100 ms, which makes the timer fire. An apply that finds
        // nothing new to send gives false, and any request that did arrive is answered so that it
        // does not stay open.
        const int before = h->core->count(CoreMethod::configSetup);
        h->advance(h->c->read(setupActionProvider.notifier())->applyDebounceDelay() + Millis(100));
        const bool reached = h->pumpUntil([&] { return h->core->count(CoreMethod::configSetup) > before; });
        h->core->answerAll(CoreMethod::configSetup);
        h->pump();
        return reached;
    }
};

QByteArray okAnswer(const QByteArray& body)
{
    return config::testing::answer(200, body);
}

// Without a URL the provider is local: its content comes from the caller and not from a download.
ClashProvider ruleProvider(qint64 id, const QString& label, const QString& url = {})
{
    ClashProvider p;
    p.id = id;
    p.label = label;
    p.url = url;
    return p;
}

// A custom profile whose one rule uses the rule set "Ads".
models::Profile customUsing(qint64 id)
{
    models::Profile p = models::Profile::custom(QStringLiteral("Custom"));
    p.id = id;
    return p;
}

// Builds for example "RULE-SET,Ads,DIRECT". Rules refer to a provider by its label, so this is
// what ties the profile to the provider and makes a change of the set matter to the current
// configuration.
void addRuleSetRule(database::AppDatabase& database, qint64 profileId, const QString& ruleSet)
{
    models::Rule rule = models::Rule::parse(QStringLiteral("RULE-SET,") + ruleSet + QStringLiteral(",DIRECT"), 1);
    runtime::blockOn(database.sql().write([rule, profileId](sql::Connection& c, sql::UpdateSink& s) {
        database::putRule(c, s, rule, profileId);
    }));
}

} // namespace

// The same record is given domain content and then classical content. The behavior comes from the
// core's answer each time, and the second call has to delete the compiled file made by the first.
TEST_F(ResourceActionsTest, AClassicalSetIsNeverCompiledAndLosesAStaleCompiledFile)
{
    start();
    ClashProvider p = ruleProvider(1, QStringLiteral("Ads"));
    storeProviders({p});
    const ClashProvider domain = finish(rules()->putProvider(p, QByteArray("example.com\n")));
    EXPECT_EQ(domain.behavior, RuleProviderBehavior::domain);
    const QString dataDir = h->home.path();
    EXPECT_TRUE(QFile::exists(domain.compiledPath(dataDir)));
    const ClashProvider classical = finish(rules()->putProvider(domain, QByteArray("DOMAIN,example.com\n")));
    EXPECT_EQ(classical.behavior, RuleProviderBehavior::classical);
    EXPECT_FALSE(QFile::exists(classical.compiledPath(dataDir)));
    // For a classical set the core is pointed at the plain file, as there is no compiled one.
    EXPECT_EQ(classical.corePath(dataDir), classical.path(dataDir));
    // No work file stays behind.
    EXPECT_EQ(QDir(rulesDir()).entryList(QDir::Files), QStringList{classical.fileName()});
}

TEST_F(ResourceActionsTest, AChangedUrlDownloadsTheNewFileDropsTheOldAndReappliesWithForce)
{
    start({customUsing(5)}, 5);
    addRuleSetRule(h->database, 5, QStringLiteral("Ads"));
    remote["https://a.example/one"] = "one.example\n";
    remote["https://a.example/two"] = "two.example\n";
    // The calls below pass putProvider the record, uploaded content if there is any, the record as
    // it was before the edit, and whether to download even though the URL is the same.
    ClashProvider p = ruleProvider(1, QStringLiteral("Ads"), QStringLiteral("https://a.example/one"));
    storeProviders({p});
    const QString dataDir = h->home.path();

    // Same URL, no refresh: stored without a download.
    const ClashProvider same = finish(rules()->putProvider(p, std::nullopt, p));
    EXPECT_TRUE(compiles.empty());
    EXPECT_EQ(same, p);

    (void)finish(rules()->putProvider(p, std::nullopt, std::nullopt, true));
    // The URL is unchanged, so this one request comes from the refresh argument alone.
    ASSERT_EQ(compiles.size(), 1u);
    ASSERT_TRUE(QFile::exists(p.path(dataDir)));
    // The re-apply is asked for without waiting: let it arrive before clearing it.
    ASSERT_TRUE(h->pumpUntil([&] { return applyPending(); }));
    // Cleared so that a pending apply seen later can only come from the change of URL.
    util::Debouncer::instance().cancel(SetupAction::kApplyTag);

    // The file's path depends on the URL: the moved record points to another file, and the old
    // source and compiled file would stay on disk if the action did not delete them.
    ClashProvider moved = p;
    moved.url = QStringLiteral("https://a.example/two");
    (void)finish(rules()->putProvider(moved, std::nullopt, p));
    // An unforced apply from the list change may come first; wait for the new file.
    ASSERT_TRUE(h->pumpUntil([&] { return applyPending() && QFile::exists(moved.corePath(dataDir)); }));
    EXPECT_EQ(compiles.back().second, "https://a.example/two");
    EXPECT_FALSE(QFile::exists(p.path(dataDir)));
    EXPECT_FALSE(QFile::exists(p.compiledPath(dataDir)));
    // The new address must also be in the table, not only in the list held in memory.
    EXPECT_EQ(storedProviders().at(0).url, moved.url);
    EXPECT_TRUE(pendingApplyReachesTheCore());
}

// New content does not change the configuration text, so an ordinary apply would send nothing. The
// action therefore asks the core to reload that one provider, and falls back to a forced apply
// when the reload fails.
TEST_F(ResourceActionsTest, NewContentUnderTheSameRecordReloadsInTheCoreOrReappliesWhenThatFails)
{
    start({customUsing(5)}, 5);
    addRuleSetRule(h->database, 5, QStringLiteral("Ads"));
    ClashProvider p = ruleProvider(1, QStringLiteral("Ads"));
    storeProviders({p});
    const ClashProvider first = finish(rules()->putProvider(p, QByteArray("a.example\n")));
    h->pump();
    // The configuration that names the provider reaches the core once; the same again stays home.
    auto setup = h->c->read(setupActionProvider.notifier());
    // An unforced apply sends the configuration the first time and nothing the second time. This
    // baseline is needed at the end: if the same configuration then reaches the core again, the
    // apply must have been forced.
    setup->applyProfileDebounce(false);
    ASSERT_TRUE(pendingApplyReachesTheCore());
    setup->applyProfileDebounce(false);
    ASSERT_FALSE(pendingApplyReachesTheCore());

    // Without the standing reply the reload request stays open, so the test can look at it and
    // choose its outcome.
    h->core->standing.erase(CoreMethod::providerUpdate);
    (void)finish(rules()->putProvider(first, QByteArray("b.example\n")));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::providerUpdate).empty(); }));
    // The core knows the provider by its label, not by its id.
    EXPECT_EQ(h->core->of(CoreMethod::providerUpdate)[0]->arguments["name"], "Ads");
    h->core->answer(CoreMethod::providerUpdate);
    h->pump();
    // A successful reload is enough, so no apply may be waiting.
    EXPECT_FALSE(applyPending());

    (void)finish(rules()->putProvider(first, QByteArray("c.example\n")));
    // The put has already finished by now: the reload is started beside it, and its failure shows
    // up only as a pending apply.
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::providerUpdate).empty(); }));
    h->core->fail(CoreMethod::providerUpdate, QStringLiteral("provider_missing"));
    ASSERT_TRUE(h->pumpUntil([&] { return applyPending(); }));
    // The same configuration goes out again: only a forced apply sends it.
    EXPECT_TRUE(pendingApplyReachesTheCore());
}

// Holds the compile open, deletes the provider, then lets the compile succeed. After the download
// the action has to find that the record is gone, store nothing and remove the files; otherwise
// the deleted provider would come back.
TEST_F(ResourceActionsTest, AProviderDeletedDuringItsDownloadIsNotStoredAndItsFilesGo)
{
    start();
    ClashProvider p = ruleProvider(1, QStringLiteral("Ads"), QStringLiteral("https://a.example/one"));
    remote["https://a.example/one"] = "one.example\n";
    storeProviders({p});
    // The compile waits for the test; meanwhile the provider is deleted.
    h->core->standing.erase(CoreMethod::ruleSetCompile);
    auto put = spawn(rules()->putProvider(p, std::nullopt, std::nullopt, true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::ruleSetCompile).empty(); }));
    // With true as last argument the call also removes rows that are not in the list, so an empty
    // list clears the table. The wait after it makes sure that the loaded list shows the deletion
    // before the compile is answered.
    runtime::blockOn(h->database.sql().write([](sql::Connection& c, sql::UpdateSink& s) {
        database::putAllClashProviders(c, s, {}, true);
    }));
    h->pumpUntil([&] { return h->c->read(database::clashProvidersProvider.notifier())->value().empty(); });
    QDir().mkpath(rulesDir());
    // With the handler gone nothing writes the source and the compiled file, so the test creates
    // both, as a finished download would have left them.
    for (const QString& path : {p.path(h->home.path()), p.compiledPath(h->home.path())}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }
    h->core->answer(CoreMethod::ruleSetCompile, core::Json{{"behavior", "domain"}, {"format", "yaml"}});
    ASSERT_TRUE(h->pumpUntil([&] { return put->done; }));
    // A deletion in the meantime is a normal end for the caller, not an error.
    EXPECT_FALSE(put->error);
    EXPECT_TRUE(storedProviders().empty());
    h->pump();
    EXPECT_FALSE(QFile::exists(p.path(h->home.path())));
    EXPECT_FALSE(QFile::exists(p.compiledPath(h->home.path())));
}

// remoteProviderOf finds a stored provider from what the core reports, and prepare makes sure that
// a provider's file is there before a configuration is built.
TEST_F(ResourceActionsTest, TheCoreProviderBehindAStoredRemoteOneAndPrepareWithoutACall)
{
    start();
    const QString dataDir = h->home.path();
    ClashProvider local = ruleProvider(1, QStringLiteral("Local"));
    ClashProvider remoteOne = ruleProvider(2, QStringLiteral("Remote"), QStringLiteral("https://a.example/r"));
    storeProviders({local, remoteOne});
    auto external = [](const QString& type, const QString& vehicle, std::optional<QString> path) {
        models::ExternalProvider e;
        e.name = QStringLiteral("x");
        e.type = type;
        e.vehicleType = vehicle;
        e.path = std::move(path);
        return e;
    };
    // A match needs type "Rule", vehicle "File" and the path of a stored provider that has a URL.
    // Each of the next four lines breaks one condition: no URL, another type, another vehicle, no
    // path.
    EXPECT_EQ(finish(rules()->remoteProviderOf(external("Rule", "File", remoteOne.corePath(dataDir)))), remoteOne);
    EXPECT_FALSE(finish(rules()->remoteProviderOf(external("Rule", "File", local.corePath(dataDir)))));
    EXPECT_FALSE(finish(rules()->remoteProviderOf(external("Proxy", "File", remoteOne.corePath(dataDir)))));
    EXPECT_FALSE(finish(rules()->remoteProviderOf(external("Rule", "HTTP", remoteOne.corePath(dataDir)))));
    EXPECT_FALSE(finish(rules()->remoteProviderOf(external("Rule", "File", std::nullopt))));

    QDir().mkpath(rulesDir());
    // An empty file is enough: prepare looks at whether the file exists and asks the core for
    // nothing when it does.
    QFile f(remoteOne.corePath(dataDir));
    f.open(QIODevice::WriteOnly);
    f.close();
    EXPECT_EQ(finish(rules()->prepare(remoteOne)), remoteOne);
    EXPECT_TRUE(compiles.empty());
    // A missing file is fetched for the build; a failure keeps the provider as it was.
    remote["https://b.example/ip"] = "10.0.0.0/8\n";
    ClashProvider fresh = ruleProvider(3, QStringLiteral("Ip"), QStringLiteral("https://b.example/ip"));
    EXPECT_EQ(finish(rules()->prepare(fresh)).behavior, RuleProviderBehavior::ipcidr);
    // The local set has neither a file nor an address, yet prepare hands it back unchanged instead
    // of throwing.
    EXPECT_EQ(finish(rules()->prepare(local)), local);
}

TEST_F(ResourceActionsTest, IconSetsRefreshAndADeletionOrNewUrlDuringTheDownloadWins)
{
    start();
    LoopbackServer server;
    // Four entries give two icons. " Netflix " is trimmed, the second entry repeats its address
    // and is dropped, the third has no name and takes "hbo.svg" from the end of its path, and the
    // ftp address is refused.
    server.answers["/set"] = okAnswer(R"({"icons":[{"name":" Netflix ","url":"https://i.example/n.png"},
        {"url":"https://i.example/n.png"},{"url":"https://i.example/a/hbo.svg"},{"url":"ftp://i.example/x"}]})");
    // Valid JSON, but one entry has a file address and the other none, so no icon is left and the
    // set counts as invalid, just like the text that is not JSON.
    server.answers["/none"] = okAnswer(R"({"icons":[{"url":"file:///x"},{"name":"n"}]})");
    server.answers["/broken"] = okAnswer("not json");
    auto sets = h->c->read(database::iconSetsProvider.notifier());
    // valueOrNull is null until the list is loaded, and the calls to value() below need it loaded.
    h->pumpUntil([&] { return sets->valueOrNull() != nullptr; });
    models::IconSet set{1, QStringLiteral("Set"), server.url("/set"), {}, {}, std::nullopt};
    sets->put(set);
    auto action = h->c->read(iconSetsActionProvider.notifier());

    const models::IconSet synced = finish(action->sync(set));
    ASSERT_EQ(synced.icons.size(), 2u);
    EXPECT_EQ(synced.icons[0].name, QStringLiteral("Netflix"));
    EXPECT_EQ(synced.icons[1].name, QStringLiteral("hbo.svg"));
    EXPECT_TRUE(synced.lastUpdateTime.isValid());

    for (const char* path : {"/none", "/broken"}) {
        models::IconSet bad = set;
        bad.url = server.url(path);
        try {
            (void)finish(action->sync(bad));
            ADD_FAILURE() << path;
        } catch (const util::MessageException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not a valid icon set")) << path;
        }
    }

    // Renamed during the download: the new name stays. Re-pointed: the new URL and old icons stay.
    models::IconSet slow = sets->value().at(0);
    // The server holds requests under /slow/ until release is called, which gives the test time to
    // edit the record during the download.
    slow.url = server.url("/slow/1");
    sets->put(slow);
    auto renamed = spawn(action->sync(slow));
    ASSERT_TRUE(h->pumpUntil([&] { return server.heldNow == 1; }));
    // Read again from the list, so that the edit starts from the current record and changes the
    // name alone.
    models::IconSet meanwhile = sets->value().at(0);
    meanwhile.name = QStringLiteral("Renamed");
    sets->put(meanwhile);
    server.release(server.answers["/set"]);
    ASSERT_TRUE(h->pumpUntil([&] { return renamed->done; }));
    // The action must put the new icons into the record as it stands now. Writing back the copy it
    // began with would undo the rename.
    EXPECT_EQ(sets->value().at(0).name, QStringLiteral("Renamed"));

    // The stored set still has the slow address, so this second sync is held as well.
    auto repointed = spawn(action->sync(sets->value().at(0)));
    ASSERT_TRUE(h->pumpUntil([&] { return server.heldNow == 1; }));
    models::IconSet moved = sets->value().at(0);
    moved.url = server.url("/elsewhere");
    // The icons are emptied so that a result from the old address, if it were stored, would be
    // visible.
    moved.icons.clear();
    sets->put(moved);
    server.release(okAnswer(R"({"icons":[{"url":"https://i.example/new.png"}]})"));
    ASSERT_TRUE(h->pumpUntil([&] { return repointed->done; }));
    // The stored address no longer matches the one downloaded from, so the finished result is
    // discarded as a whole.
    EXPECT_EQ(sets->value().at(0).url, server.url("/elsewhere"));
    EXPECT_TRUE(sets->value().at(0).icons.empty());
}

// The current profile 9 uses script 40. Saving script 41 changes nothing in the running
// configuration, while an update of 40 must ask for an apply.
TEST_F(ResourceActionsTest, AScriptReappliesOnlyTheCurrentProfilesScriptAndAFailedDownloadFreesItsKey)
{
    models::Profile scripted = models::Profile::normal(QStringLiteral("P"));
    scripted.id = 9;
    scripted.extendType = models::ExtendType::script;
    scripted.scriptId = 40;
    start({scripted}, 9);
    LoopbackServer server;
    server.answers["/s.js"] = okAnswer("function main(c){return c}");
    auto scripts = h->c->read(scriptsActionProvider.notifier());
    h->pumpUntil([&] { return h->c->read(database::scriptsProvider.notifier())->valueOrNull() != nullptr; });

    scripts->putScript(models::Script{41, QStringLiteral("Other"), QDateTime::currentDateTime(), std::nullopt, std::nullopt});
    EXPECT_FALSE(applyPending());
    models::Script mine{40, QStringLiteral("Mine"), {}, server.url("/s.js"), std::nullopt};
    finishVoid(scripts->updateScript(mine));
    EXPECT_TRUE(applyPending());
    // The download is checked on disk, under the path derived from the script, byte for byte.
    QFile file(mine.path(h->home.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("function main(c){return c}"));

    models::Script broken = mine;
    // The server has no answer for this path, so the download fails. The error reaches the caller,
    // and the busy key must be gone all the same, or the script would look as if it were updating
    // forever.
    broken.url = server.url("/gone.js");
    EXPECT_ANY_THROW(finishVoid(scripts->updateScript(broken)));
    EXPECT_FALSE(h->c->read(updatingKeysProvider).contains(broken.updatingKey()));
}

// Four passes over the same resources. The first runs with the setting off and does nothing; the
// second runs without the core and takes only icon sets and scripts; the third adds the rule
// provider; the later ones show when that provider is due again.
TEST_F(ResourceActionsTest, TheAutoUpdatePassTakesDueResourcesWhileGeodataUpdatesAreOn)
{
    start();
    LoopbackServer server;
    server.answers["/icons"] = okAnswer(R"({"icons":[{"url":"https://i.example/x.png"}]})");
    server.answers["/s.js"] = okAnswer("x");
    const QDateTime now = runtime::currentDateTime();
    runtime::blockOn(h->database.sql().write([&](sql::Connection& c, sql::UpdateSink& s) {
        // This set is 23 hours old and not yet due, while the script of 25 hours is, so the limit
        // lies between the two. A set never updated is due at once, and the local script has no
        // URL to fetch, however old it is. The "?fresh" suffix would show up in the server's paths
        // if this set were fetched.
        database::putIconSet(c, s, models::IconSet{1, QStringLiteral("Fresh"), server.url("/icons?fresh"), {}, now.addSecs(-23 * 3600), 1});
        database::putIconSet(c, s, models::IconSet{2, QStringLiteral("Never"), server.url("/icons"), {}, {}, 2});
        database::putAllScripts(c, s,
                          {models::Script{3, QStringLiteral("Old"), now.addSecs(-25 * 3600), server.url("/s.js"), 1},
                           models::Script{4, QStringLiteral("Local"), now.addSecs(-99 * 3600), std::nullopt, 2}},
                          false);
        database::putAllClashProviders(c, s, {ruleProvider(5, QStringLiteral("Rules"), QStringLiteral("https://r.example/x"))}, false);
    }));
    remote["https://r.example/x"] = "r.example\n";
    auto resources = h->c->read(resourcesActionProvider.notifier());

    finishVoid(resources->autoUpdate());
    EXPECT_TRUE(server.paths.empty()) << "geodata auto-update is off";

    models::PatchClashConfig settings = h->c->read(patchClashConfigProvider);
    settings.geoAutoUpdate = true;
    // Publishes a changed copy of the settings, so only the auto-update switch differs from the
    // first pass.
    h->c->read(patchClashConfigProvider.notifier())->setState(settings);
    h->c->read(coreStatusProvider.notifier())->setState(core::CoreStatus::disconnected);
    finishVoid(resources->autoUpdate());
    // Comparing the whole list checks the order, icon sets before scripts, and also that neither
    // the fresh set nor the local script was asked for.
    EXPECT_EQ(server.paths, (std::vector<QByteArray>{"/icons", "/s.js"}));
    EXPECT_TRUE(compiles.empty()) << "rule providers wait for the core";

    h->c->read(coreStatusProvider.notifier())->setState(core::CoreStatus::connected);
    finishVoid(resources->autoUpdate());
    // Only the connection state changed since the last pass, so this compile is the rule provider
    // that was left waiting.
    ASSERT_EQ(compiles.size(), 1u);
    EXPECT_EQ(compiles[0].second, "https://r.example/x");
    // The provider's file is now fresh; deleting it makes it due again.
    finishVoid(resources->autoUpdate());
    EXPECT_EQ(compiles.size(), 1u);
    // Age is judged by the files on disk and not by a stored time, so removing both makes the
    // provider due. The paths do not depend on the label, which is why it can be left empty here.
    QFile::remove(ruleProvider(5, {}, QStringLiteral("https://r.example/x")).path(h->home.path()));
    QFile::remove(ruleProvider(5, {}, QStringLiteral("https://r.example/x")).compiledPath(h->home.path()));
    finishVoid(resources->autoUpdate());
    EXPECT_EQ(compiles.size(), 2u);
    // No busy mark may outlive the passes, including those that had nothing to do.
    EXPECT_TRUE(h->c->read(updatingKeysProvider).isEmpty());
}

// The core's names are matched without regard to case or hyphens: "GeoSite", "geo-site" and
// "geosite" share the key geo_resource_GEOSITE. The mark is no counter, so one end event clears it
// after two starts.
TEST_F(ResourceActionsTest, GeodataUpdatesOfTheCoreAreMarkedUntilTheyEndOrTheCoreGoes)
{
    start();
    auto geo = h->c->read(geoResourceActionProvider.notifier());
    // Reads the provider afresh on each call, so each check sees the current marks.
    auto keys = [&] { return h->c->read(updatingKeysProvider); };
    geo->handleCoreUpdate(QStringLiteral("GeoSite"), true, false, std::nullopt);
    geo->handleCoreUpdate(QStringLiteral("geo-site"), true, false, std::nullopt);
    EXPECT_TRUE(keys().contains(QStringLiteral("geo_resource_GEOSITE")));
    geo->handleCoreUpdate(QStringLiteral("geosite"), false, false, std::nullopt);
    EXPECT_FALSE(keys().contains(QStringLiteral("geo_resource_GEOSITE")));
    // An end without a start before it, here with a message, must be accepted and leave no mark.
    geo->handleCoreUpdate(QStringLiteral("MMDB"), false, true, QStringLiteral("no change"));

    geo->handleCoreUpdate(QStringLiteral("ASN"), true, false, std::nullopt);
    EXPECT_TRUE(keys().contains(QStringLiteral("geo_resource_ASN")));
    // The end event for "ASN" can no longer arrive once the core is gone, so the status change has
    // to clear the mark.
    h->c->read(coreStatusProvider.notifier())->setState(core::CoreStatus::disconnected);
    h->pump();
    EXPECT_FALSE(keys().contains(QStringLiteral("geo_resource_ASN")));

    // A name that is no known resource throws, and it must do so before any mark is set: nothing
    // would ever clear that one.
    EXPECT_ANY_THROW(geo->handleCoreUpdate(QStringLiteral("geodata"), true, false, std::nullopt));
    EXPECT_TRUE(keys().isEmpty());
}
