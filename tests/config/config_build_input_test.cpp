/*
 * Fills a state from stored settings, runs the asynchronous build task to completion and parses
 * the YAML it returns to check individual keys. The same state is then converted and built
 * synchronously, and the two digests are compared, so both routes have to produce identical bytes.
 */
#include "config/config_build_input.h"

#include "util/yaml_loader.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using util::Plain;

TEST(ConfigBuildInput, StoredSettingsReachTheBuild)
{
    models::MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/p");
    state.profileId = 3;
    state.rawConfig = models::Json{{"proxies", models::Json::array()}, {"mode", "global"}};
    state.realPatchConfig.externalController = models::ExternalControllerStatus::open;
    state.realPatchConfig.secret = QStringLiteral("k");
    // Differs from the profile's own "global", so the later check on mode shows that the stored
    // setting wins.
    state.realPatchConfig.mode = models::Mode::direct;
    state.realPatchConfig.logLevel = models::LogLevel::warning;
    // One string with a semicolon between the addresses; the build has to split it into a list of
    // two.
    state.realPatchConfig.hosts.insert(QStringLiteral("a.lan"), QStringLiteral("1.1.1.1;2.2.2.2"));
    state.realPatchConfig.generalOverrideKeys.insert(models::GeneralOverrideKey::unifiedDelay);
    // No test URL is assigned in this state, and the key is expected to read as null.
    state.realPatchConfig.generalOverrideKeys.insert(models::GeneralOverrideKey::testUrl);
    state.realPatchConfig.mitm.hostname = QStringList{QStringLiteral("*.example.com")};

    const RealProfile result = runtime::blockOn(makeRealProfileTask(state));
    const Plain doc = util::loadPlainYaml(result.yaml);
    EXPECT_EQ(doc["external-controller"], Plain("127.0.0.1:9090"));
    EXPECT_EQ(doc["mode"], Plain("direct"));
    EXPECT_EQ(doc["log-level"], Plain("warning"));
    EXPECT_EQ(doc["unified-delay"], Plain(true));
    EXPECT_TRUE(doc["test-url"].isNull());
    EXPECT_EQ(doc["hosts"]["a.lan"].asList().size(), 2u);
    EXPECT_TRUE(doc["mitm"].isMap());
    EXPECT_EQ(doc["mitm"]["hostname"], Plain(Plain::List{Plain("*.example.com")}));
    EXPECT_EQ(doc["geox-url"].asMap().size(), 4u);
    EXPECT_EQ(result.md5, buildRealProfile(makeRealProfileStateFrom(state)).md5);
}
