// The gathering of one profile's build: which form it takes, its digest, injected providers,
// the match target, and the settings the core runs.
#include "config/profile_build.h"

#include "core/core_handler_interface.h"
#include "platform/runtime/task.h"
#include "util/string_extension.h"
#include "util/yaml_loader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using models::Json;
using runtime::blockOn;

namespace {

// Answers the calls the build makes from fixed documents and records the methods asked.
class BuildStubCore final : public core::CoreHandlerInterface {
public:
    Json base;
    Json config;
    std::vector<core::CoreMethod> asked;
    QCoro::Task<Json> callCore(core::CoreMethod method, const Json&, std::optional<std::chrono::milliseconds>) override
    {
        asked.push_back(method);
        // The answer is a copy, so base and config stay whole for a test that builds more than
        // once with the same core.
        Json answer = method == core::CoreMethod::profileBase ? base : config;
        co_return answer;
    }
};

models::SetupState buildStateOf(qint64 id, models::ProfileType type)
{
    models::SetupState s;
    s.profileId = id;
    s.profileType = type;
    return s;
}

models::ProxyGroup groupUsing(QStringList use, QStringList proxies = {})
{
    models::ProxyGroup g;
    g.name = QStringLiteral("G");
    g.use = use;
    g.proxies = proxies;
    return g;
}

// GoogleTest makes a new fixture for each test, so the directory, the stub's records and the
// context start fresh, and the directory is removed with the fixture.
struct ProfileBuildTest : ::testing::Test {
    QTemporaryDir dir;
    BuildStubCore core;
    ProfileBuildContext context;

    void SetUp() override
    {
        context.dataDir = dir.path();
        context.profilesPath = dir.filePath(QStringLiteral("profiles"));
        context.userAgent = QStringLiteral("KOLVEN/v1");
        // The counts do not match the map on purpose: it lists one proxy, no groups and no rules,
        // while the counts say 1, 2 and 9. A test can so tell a number taken from the core from
        // one counted in the map. Of the two MATCH rules, the last is the one that has to win.
        core.base = Json{{"config", Json{{"proxies", Json::array({Json{{"name", "a"}, {"type", "ss"}}})}}},
                         {"digest", "coredigest"},
                         {"match-rules", Json::array({"MATCH,Old", "DOMAIN,x,y", "MATCH,Last"})},
                         {"proxies", 1},
                         {"proxy-groups", 2},
                         {"rules", 9}};
        core.config = Json{{"proxies", Json::array()}};
    }
    // The controller is a temporary that lives until the end of the full expression. blockOn has
    // to stay inside that expression, so the build finishes while the controller still exists.
    ProfileBuildResult build(models::SetupState state, models::PatchClashConfig settings = {})
    {
        return blockOn(buildProfile(core::CoreController(core), settings, std::move(state), context));
    }
};

} // namespace

TEST_F(ProfileBuildTest, AUrlProfileTravelsAsTheCoresBaseWithAnOverlayAndACombinedDigest)
{
    const ProfileBuildResult r = build(buildStateOf(3, models::ProfileType::url));
    // Stops the test before the base is read through the arrow below, which is undefined for an
    // empty optional.
    ASSERT_TRUE(r.base.has_value());
    EXPECT_TRUE(r.base->path.endsWith(QStringLiteral("profiles/3.yaml")));
    // For this form the YAML of the result is the overlay itself, not a whole configuration.
    EXPECT_EQ(r.base->overlay, r.yaml);
    // The rules the base's map holds reach the overlay and count once; the rules it leaves out,
    // and the file's proxies and groups, count from the base.
    const auto overlay = util::loadPlainYaml(r.yaml);
    // A section the overlay leaves out is no list and counts as 0.
    const auto listed = [&overlay](const char* key) {
        const auto& v = overlay[QString::fromLatin1(key)];
        return v.isList() ? qint64(v.asList().size()) : 0;
    };
    EXPECT_EQ(r.counts.proxies, 1);
    EXPECT_EQ(r.counts.groups, 2);
    EXPECT_EQ(r.counts.rules, 9 + listed("rules"));

    // The digest follows the core's: a new profile file alone gives a new digest.
    core.base["digest"] = "changed";
    // State and settings are the same as in the first build, so the core's digest alone has to
    // make the difference.
    const ProfileBuildResult changed = build(buildStateOf(3, models::ProfileType::url));
    EXPECT_NE(changed.md5, r.md5);
    // An MD5 digest written in hexadecimal has 32 digits; the core's own text, coredigest, is
    // shorter and so is not passed through as it is.
    EXPECT_EQ(r.md5.size(), 32);
    // The last MATCH rule of the base names the target when the state's is blank.
    models::SetupState blank = buildStateOf(3, models::ProfileType::url);
    // Spaces alone count as blank, so the target is taken from the core's match rules: the added
    // rule has to come out with Last, not with Old or with its own placeholder.
    blank.matchTarget = QStringLiteral("  ");
    models::Rule added;
    added.id = 1;
    added.ruleAction = models::RuleAction::MATCH;
    added.ruleTarget = QStringLiteral("MATCH"); // the placeholder the match target fills in
    blank.addedRules = {added};
    const auto doc = util::loadPlainYaml(build(blank).yaml);
    // Set by a matching rule at any place in the list, so this says nothing about where the rule
    // stands.
    bool lastMatch = false;
    for (const auto& rule : doc[QStringLiteral("rules")].asList())
        lastMatch = lastMatch || rule.asString().startsWith(QStringLiteral("MATCH,Last"));
    EXPECT_TRUE(lastMatch);
}

// The core lays the overlay over its file: the file's own proxies and groups stay out of it, so a
// subscription of any size sends an overlay of its settings and rules only, and counts them once.
TEST_F(ProfileBuildTest, ABaseWhoseMapHoldsEverySectionCountsTheFileOnceAndLeavesItsProxiesToTheFile)
{
    // 5 groups, 30 proxies and 52 rules, all in the map the core answers with.
    auto list = [](int n, const char* prefix) {
        Json items = Json::array();
        for (int i = 0; i < n; ++i)
            items.push_back(Json{{"name", prefix + std::to_string(i)}, {"type", "ss"}});
        return items;
    };
    Json rules = Json::array();
    for (int i = 0; i < 52; ++i)
        rules.push_back("DOMAIN,host" + std::to_string(i) + ".example,DIRECT");
    Json groups = list(5, "g");
    // list gives every item the type ss, so the groups get their own type here, and p0, one of the
    // 30 proxies, as their member.
    for (auto& g : groups) {
        g["type"] = "select";
        g["proxies"] = Json::array({"p0"});
    }
    core.base["config"] = Json{{"proxy-groups", groups}, {"proxies", list(30, "p")}, {"rules", rules}};
    core.base["proxy-groups"] = 5;
    core.base["proxies"] = 30;
    core.base["rules"] = 52;
    const ProfileBuildResult r = build(buildStateOf(3, models::ProfileType::url));
    const auto overlay = util::loadPlainYaml(r.yaml);
    // Reading a key the overlay does not have gives a null value, so these checks hold when the
    // whole section is left out.
    EXPECT_TRUE(overlay[QStringLiteral("proxies")].isNull());
    EXPECT_TRUE(overlay[QStringLiteral("proxy-groups")].isNull());
    // The names run from p0 to p29; finding the last one anywhere in the text would mean that the
    // proxies were copied into it.
    EXPECT_FALSE(r.yaml.contains(QStringLiteral("p29")));
    EXPECT_EQ(r.counts.groups, 5);
    EXPECT_EQ(r.counts.proxies, 30);
    // Rules the core counts but leaves out of its map are added to those of the overlay. Here that
    // is 52 - 52 = 0, so the overlay's own number stands; in the test above it was 9 - 0 = 9.
    EXPECT_EQ(r.counts.rules, qint64(overlay[QStringLiteral("rules")].asList().size()));
    // Counting the file's rules both from the core and from the overlay would give at least 104.
    EXPECT_LT(r.counts.rules, 2 * 52);
}

TEST_F(ProfileBuildTest, AScriptProfileWhoseScriptIsEmptyBuildsLikeAStandardOne)
{
    models::SetupState s = buildStateOf(5, models::ProfileType::file);
    s.extendType = models::ExtendType::script;
    models::Script script;
    script.id = 8;
    s.script = script;
    // Opening a file for writing does not create its directory, so the directory has to be there
    // first.
    QDir(dir.path()).mkpath(QStringLiteral("scripts"));
    QFile f(script.path(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const ProfileBuildResult r = build(s);
    EXPECT_TRUE(r.base.has_value());
    // The list is compared whole, so it also rules out a second question to the core, such as one
    // for the full configuration a script would work on.
    EXPECT_EQ(core.asked, std::vector<core::CoreMethod>{core::CoreMethod::profileBase});
}

TEST_F(ProfileBuildTest, OnlyTheProvidersACustomProfileUsesAreInjected)
{
    models::SetupState s = buildStateOf(7, models::ProfileType::custom);
    s.proxyGroups = {groupUsing({QStringLiteral("a"), QStringLiteral("b")})};
    // The group uses a and b, while the profiles on offer are a and c. Only a is in both: b has no
    // profile behind it, and c is not used by a group.
    s.profileProviders = {{QStringLiteral("a"), 11}, {QStringLiteral("c"), 12}};
    models::ProxyProviderOptions options = models::ProxyProviderOptions::fromJson(Json{{"filter", "HK"}});
    s.overrides.proxyProviders.insert(QStringLiteral("a"), options);
    const InjectedProviders injected =
        blockOn(resolveInjectedProviders(s, s.proxyGroups, s.rules, context));
    ASSERT_EQ(injected.proxies.size(), 1u);
    const Json a = injected.proxies["a"];
    EXPECT_EQ(a["type"], "file");
    EXPECT_TRUE(QString::fromStdString(a["path"].get<std::string>()).endsWith(QStringLiteral("profiles/11.yaml")));
    // The definition needs a name of its own: items() refers to the object it is called on, and a
    // temporary in the loop header would be gone before the first step.
    const Json definition = options.definition();
    for (const auto& [key, value] : definition.items())
        EXPECT_EQ(a[key], value) << key;

    // A standard profile passes no groups or rules, so nothing is injected whatever it names.
    const InjectedProviders none = blockOn(resolveInjectedProviders(buildStateOf(1, models::ProfileType::url), {}, {}, context));
    EXPECT_TRUE(none.proxies.empty());
    EXPECT_TRUE(none.rules.empty());
    const ProfileBuildResult r = build(s);
    EXPECT_FALSE(r.base.has_value()) << "a custom profile is written whole";
    EXPECT_TRUE(core.asked.empty()) << "a custom profile asks the core nothing";
}

TEST_F(ProfileBuildTest, WithoutAProfileTheResultIsEmpty)
{
    // A state with no profile id gives an empty result and no error, so a caller has to look at
    // the content before using it.
    const ProfileBuildResult r = build(models::SetupState{});
    EXPECT_FALSE(r.base.has_value());
    EXPECT_TRUE(r.md5.isEmpty());
    EXPECT_TRUE(r.yaml.isEmpty());
}

TEST(EffectivePatchConfig, TunOnlyOnceAuthorisedTheControllerOnlyWithASecretAndSafeModeLimits)
{
    // The same settings go through three times, with only a secret added on the way. The second
    // argument turns safe mode on, and the third says whether tun is authorised.
    models::PatchClashConfig s;
    s.tun.enable = true;
    s.externalController = models::ExternalControllerStatus::open;
    s.geoUpdateInterval = 5;
    s.findProcessMode = models::FindProcessMode::off;

    const auto unauthorized = effectivePatchConfig(s, false, false);
    EXPECT_FALSE(unauthorized.tun.enable);
    EXPECT_EQ(unauthorized.externalController, models::ExternalControllerStatus::close) << "no secret";
    // Outside safe mode, off is raised to strict, and the interval of 5 comes back as 720 with
    // automatic updates on.
    EXPECT_EQ(unauthorized.findProcessMode, models::FindProcessMode::strict);
    EXPECT_TRUE(unauthorized.geoAutoUpdate);
    EXPECT_EQ(unauthorized.geoUpdateInterval, 720);

    s.secret = QStringLiteral("k");
    const auto authorized = effectivePatchConfig(s, false, true);
    EXPECT_TRUE(authorized.tun.enable);
    EXPECT_EQ(authorized.externalController, models::ExternalControllerStatus::open);

    // Safe mode outweighs both the secret and the authorisation. It turns automatic geo updates
    // off and leaves the interval at 5.
    const auto safe = effectivePatchConfig(s, true, true);
    EXPECT_FALSE(safe.tun.enable);
    EXPECT_EQ(safe.externalController, models::ExternalControllerStatus::close);
    EXPECT_FALSE(safe.geoAutoUpdate);
    EXPECT_EQ(safe.geoUpdateInterval, 5);
}

TEST(MembersPayload, KeepsOnlyMembersAndDropsADialerThatLeadsBack)
{
    // Each definition starts with a dialer of its own, stale, so a missing key in the output means
    // it was removed, and another value means it was replaced.
    auto proxyOf = [](qint64 id, const char* name) {
        models::CustomProxy p;
        p.id = id;
        p.definition = Json{{"name", name}, {"type", "ss"}, {"dialer-proxy", "stale"}};
        return p;
    };
    const std::vector<models::CustomProxy> proxies{proxyOf(1, "a"), proxyOf(2, "b"), proxyOf(3, "c"), proxyOf(4, "unused")};
    // Dialers go from a proxy's id to the name it dials through: a through b and b through a,
    // which closes a loop, and c through DIRECT, which ends there.
    const std::map<qint64, QString> dialers{{1, QStringLiteral("b")}, {2, QStringLiteral("a")}, {3, QStringLiteral("DIRECT")}};
    const Json out = membersPayload(proxies, dialers, {groupUsing({}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})});
    // unused is in no group and is left out; the other three keep their order, so the places 0 to
    // 2 below are a, b and c.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out[0].contains("dialer-proxy")) << "a -> b -> a is a loop";
    EXPECT_FALSE(out[1].contains("dialer-proxy"));
    EXPECT_EQ(out[2]["dialer-proxy"], "DIRECT");
}
