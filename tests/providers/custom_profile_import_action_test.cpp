// Filling a custom profile from a file on the actions' harness: the plan reads what is stored,
// the import writes it whole, and an import that fails half-way leaves every row as it was.
#include "providers/action_test_support.h"

#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/resource_rows.h"
#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "providers/profile_import_action.h"
#include "util/message_exception.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;

namespace {

// Differs from the file profile's id 1, so rows queried for this id belong to the custom profile.
constexpr qint64 kCustomId = 2;

// A snapshot of the database for comparing before and after. Groups, rules and dialers are those
// of kCustomId alone, while profiles, proxies and rule providers are queried without a profile id.
struct StoredRows {
    std::vector<models::Profile> profiles;
    std::vector<models::ProxyGroup> groups;
    std::vector<models::Rule> rules;
    std::vector<models::CustomProxy> proxies;
    std::vector<models::ProxyDialer> dialers;
    std::vector<models::ClashProvider> ruleProviders;
};

// Starts every test with two profiles, one stored proxy, and a group and a dialer owned by the
// custom profile. Tests drive the action through run() and then look at the rows through stored().
struct CustomImportActionTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;

    void SetUp() override
    {
        // The tests compare whole English messages, so the locale is fixed before anything is
        // read.
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        models::Profile custom = models::Profile::custom(QStringLiteral("Mine"));
        custom.id = kCustomId;
        h = std::make_unique<ActionHarness>(std::vector<models::Profile>{fileProfile(1, QStringLiteral("Sub")), custom});
        models::ProxyGroup old;
        // The fixed id lets a test tell a group that was replaced from one that was kept under the
        // same name.
        old.id = 50;
        old.name = QStringLiteral("Old");
        old.proxies = QStringList{QStringLiteral("Stored")};
        models::CustomProxy stored;
        stored.id = 60;
        // Matches tk in kDocument in everything but the name and the port, which is a number here
        // and the text '443' there.
        stored.definition = Json{{"name", "Stored"}, {"type", "ss"}, {"server", "10.0.0.1"}, {"port", 443},
                                 {"cipher", "aes-128-gcm"}, {"password", "pw"}};
        stored.order = QStringLiteral("a0");
        // The dialer makes proxy 60 go through Old. The document gives tk no dialer, so this row
        // has to be gone after an import.
        runtime::blockOn(h->database.sql().write([old, stored](sql::Connection& c, sql::UpdateSink& s) {
            database::setProfileGroups(c, s, kCustomId, {old});
            database::putAllCustomProxies(c, s, {stored});
            database::setProfileDialers(c, s, kCustomId, {{60, QStringLiteral("Old")}});
        }));
        // Waits until the provider lists both profiles, so that later checks of its size start
        // from a settled list.
        ASSERT_TRUE(h->pumpUntil([&] { return h->c->read(database::profilesProvider).size() == 2; }));
    }
    void TearDown() override { h.reset(); }

    // Goes to the database directly instead of through the providers, so it shows what was really
    // written even if nothing was published.
    StoredRows stored()
    {
        return runtime::blockOn(h->database.sql().read([](sql::Connection& c) {
            return StoredRows{database::queryProfiles(c), database::queryProxyGroups(c, kCustomId), database::queryRulesOwnedBy(c, kCustomId),
                              database::queryCustomProxies(c), database::queryProxyDialers(c, kCustomId), database::queryClashProviders(c)};
        }));
    }
    // Starts the task and pumps the harness until it has finished. A failure is kept in the
    // outcome's error and not thrown here, so callers check error before they touch value. If the
    // pump gives up, the expectation fails but the outcome is still returned, with done unset.
    template<typename T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task)
    {
        auto out = spawn(std::move(task));
        EXPECT_TRUE(h->pumpUntil([&] { return out->done; }));
        return out;
    }
    ProfileImportAction& action() { return *h->c->read(profileImportActionProvider.notifier()); }
};

// Old clashes with the seeded group, tk equals the stored proxy, and tk is named in three places:
// as New's dialer, as a group member and behind the # of the DNS server. The SUB-RULE line is
// there to be dropped.
const char* const kDocument = "proxies:\n"
                              "  - {name: tk, type: ss, server: 10.0.0.1, port: '443', cipher: aes-128-gcm, password: pw}\n"
                              "  - {name: New, type: ss, server: 10.0.0.2, port: 1, cipher: x, password: p, dialer-proxy: tk}\n"
                              "proxy-groups:\n"
                              "  - {name: Old, type: select, proxies: [tk, New]}\n"
                              "rules:\n"
                              "  - MATCH,Old\n"
                              "  - SUB-RULE,(NETWORK,tcp),sub\n"
                              "dns:\n"
                              "  enable: true\n"
                              "  nameserver: ['https://1.1.1.1/dns-query#tk']\n";

} // namespace

TEST_F(CustomImportActionTest, ThePlanFollowsTheStoredRowsAndTheImportWritesItWhole)
{
    auto plan = run(action().readCustomImport(kCustomId, kDocument));
    ASSERT_FALSE(plan->error);
    // tk equals the stored proxy but for its name: it is not added and its references follow.
    ASSERT_EQ(plan->value->importedProxies.size(), 1u);
    EXPECT_EQ(plan->value->importedDialers.entries().size(), 1u);
    // New was written with dialer-proxy tk; since tk became Stored, the planned dialer points at
    // Stored.
    EXPECT_EQ(*plan->value->importedDialers.find("New"), "Stored");
    EXPECT_EQ(plan->value->droppedSubRules, 1);

    // The plan is a by-value parameter, so it lives in the coroutine's own frame for as long as
    // the import runs. The wrapper also gives run() a bool to hold as its result.
    auto done = run([](ProfileImportAction& a, CustomProfileImport p) -> QCoro::Task<bool> {
        co_await a.importCustomProfile(kCustomId, std::move(p));
        co_return true;
    }(action(), *plan->value));
    ASSERT_FALSE(done->error);
    const StoredRows rows = stored();
    ASSERT_EQ(rows.groups.size(), 1u);
    EXPECT_NE(rows.groups[0].id, 50) << "replaced, with a fresh id";
    EXPECT_EQ(rows.groups[0].proxies, (QStringList{"Stored", "New"}));
    // Two rules were written; SUB-RULE was dropped and MATCH,Old is left.
    ASSERT_EQ(rows.rules.size(), 1u);
    EXPECT_EQ(rows.rules[0].ruleTarget, std::optional<QString>("Old"));
    ASSERT_EQ(rows.proxies.size(), 2u);
    EXPECT_EQ(rows.proxies[1].name(), "New");
    // One row means that the seeded dialer of proxy 60 was replaced and not added to.
    ASSERT_EQ(rows.dialers.size(), 1u);
    // The plan names proxies, but the row holds an id, so the import has to resolve New to the row
    // it has just inserted.
    EXPECT_EQ(rows.dialers[0].proxyId, rows.proxies[1].id);
    EXPECT_EQ(rows.dialers[0].target, "Stored");
    const auto profile = std::find_if(rows.profiles.begin(), rows.profiles.end(), [](const auto& p) { return p.id == kCustomId; });
    ASSERT_NE(profile, rows.profiles.end());
    EXPECT_TRUE(profile->overrides.dnsOverrideKeys.contains(models::DnsOverrideKey::nameserver));
}

TEST_F(CustomImportActionTest, AnImportThatFailsHalfWayLeavesEveryRowAsItWas)
{
    // The extra inline rule provider and file proxy provider give the plan a new rule provider and
    // a new profile, so those tables are written too before the failure. The text can be appended
    // because kDocument ends in a newline.
    auto plan = run(action().readCustomImport(kCustomId, QByteArray(kDocument)
                                                             + "rule-providers:\n  local: {type: inline, payload: ['DOMAIN,a.com']}\n"
                                                               "proxy-providers:\n  p: {type: file}\n"));
    ASSERT_FALSE(plan->error);
    const StoredRows before = stored();
    // The rules are written after the profiles, rule providers, proxies and groups.
    runtime::blockOn(h->database.sql().write([](sql::Connection& c, sql::UpdateSink&) {
        // The plan holds one rule, so its insert fires the trigger. In SQLite, RAISE(ABORT) undoes
        // only the failing statement; the rows written before it disappear only if the whole
        // import shares one transaction.
        c.execute(QStringLiteral("CREATE TRIGGER refuse_rules BEFORE INSERT ON rules BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }));
    auto done = run([](ProfileImportAction& a, CustomProfileImport p) -> QCoro::Task<bool> {
        co_await a.importCustomProfile(kCustomId, std::move(p));
        co_return true;
    }(action(), *plan->value));
    EXPECT_TRUE(done->error) << "the failure reaches the caller";
    const StoredRows after = stored();
    EXPECT_EQ(after.profiles, before.profiles);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.rules, before.rules);
    EXPECT_EQ(after.proxies, before.proxies);
    EXPECT_EQ(after.dialers, before.dialers);
    EXPECT_EQ(after.ruleProviders, before.ruleProviders);
    EXPECT_EQ(h->c->read(database::profilesProvider).size(), 2u) << "nothing published";
}

TEST_F(CustomImportActionTest, ReadingFailuresBecomeMessages)
{
    struct Case {
        QByteArray bytes;
        QString message;
    };
    // The first document is a list at top level. In the second the rule's own text leads the
    // message, so the user can find the line.
    for (const Case& c : {Case{"- a\n", "This file is not a config that can be imported"},
                          Case{"rules:\n  - FOO,example.com,DIRECT\n",
                               "FOO,example.com,DIRECT: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"}}) {
        auto plan = run(action().readCustomImport(kCustomId, c.bytes));
        ASSERT_TRUE(plan->error);
        try {
            std::rethrow_exception(plan->error);
        } catch (const util::MessageException& e) {
            // The action hands its caller a MessageException with text ready to show, whereas
            // readCustomProfileImport itself throws CustomImportException.
            EXPECT_EQ(e.message(), c.message);
        } catch (...) {
            ADD_FAILURE() << "not a message";
        }
    }
    // The seeded group is still the only one after both refusals.
    EXPECT_EQ(stored().groups.size(), 1u);
}

TEST(CustomImportApp, LabelsAndSourcesOfWhatIsStored)
{
    // Without a name the profile's label has to come from realLabel(). Its URL is also b's, so the
    // two compete for one source key.
    models::Profile a = models::Profile::normal(QString(), QStringLiteral("https://sub.example/a"));
    models::Profile b = models::Profile::normal(QStringLiteral("B"), QStringLiteral("https://sub.example/a"));
    models::ClashProvider r;
    r.label = QStringLiteral("ads");
    r.url = QStringLiteral("https://r.example");
    // Has no URL, so it adds a label that is taken but no source that an import could reuse.
    models::ClashProvider local;
    local.label = QStringLiteral("local");
    const CustomImportApp app = customImportAppOf({a, b}, {r, local}, {}, {"G", "G", "H"});
    // The repeated G collapses and the order of first appearance stays.
    EXPECT_EQ(app.groupNames, (QStringList{"G", "H"}));
    EXPECT_TRUE(app.profileLabels.contains(a.realLabel()));
    ASSERT_EQ(app.profileSources.size(), 1u) << "one source key";
    EXPECT_EQ(app.profileSources[0].second, "B") << "the later profile wins";
    ASSERT_EQ(app.ruleProviderSources.size(), 1u);
    EXPECT_EQ(app.ruleProviderLabels, (QStringList{"ads", "local"}));
}
