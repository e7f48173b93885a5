/*
 * Checks that clashConfigTask reads one profile alike from the YAML loader's plain value and from
 * its JSON form, and that an exception thrown by the reader reaches whoever waits in blockOn.
 */
#include "config/clash_config_task.h"

#include "models/format_error.h"
#include "platform/runtime/task.h"
#include "util/yaml_loader.h"

#include <gtest/gtest.h>

using namespace kolven;
using config::clashConfigTask;

TEST(ClashConfigTask, ReadsALoadedProfileOnAWorkerAndFailsWithTheReadersError)
{
    const util::Plain doc = util::loadPlainYaml(QByteArray(R"(
proxies:
  - {name: hk, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: x}
proxy-groups:
  - {name: Proxy, type: select, proxies: [hk]}
rules:
  - DOMAIN-SUFFIX,example.com,Proxy
  - USER-AGENT,curl*,DIRECT
  - MATCH,DIRECT
rule-providers: {ads: {type: http, url: "https://r.example/ads.yaml"}}
)"));
    const models::ClashConfig fromPlain = runtime::blockOn(clashConfigTask(doc));
    const models::ClashConfig fromJson = runtime::blockOn(clashConfigTask(util::plainToJson(doc)));
    // Groups and rules take fresh identifiers on each read, so the two reads compare by content.
    EXPECT_EQ(fromJson.rules.size(), fromPlain.rules.size());
    EXPECT_EQ(fromJson.proxyGroups.size(), fromPlain.proxyGroups.size());
    // The unknown rules are plain strings without identifiers, so these lists can be compared
    // whole.
    EXPECT_EQ(fromJson.unknownRules, fromPlain.unknownRules);
    ASSERT_EQ(fromPlain.proxies.size(), 1u);
    ASSERT_EQ(fromPlain.proxyGroups.size(), 1u);
    EXPECT_EQ(fromPlain.proxyGroups[0].name, QStringLiteral("Proxy"));
    // Three rules go in and two come out: the USER-AGENT line is set aside word for word in
    // unknownRules, which puts MATCH at index 1.
    ASSERT_EQ(fromPlain.rules.size(), 2u);
    EXPECT_EQ(fromPlain.rules[1].ruleAction, models::RuleAction::MATCH);
    EXPECT_EQ(fromPlain.unknownRules, QStringList{QStringLiteral("USER-AGENT,curl*,DIRECT")});
    EXPECT_EQ(fromPlain.ruleProviders, QStringList{QStringLiteral("ads")});

    // Valid JSON of the wrong shape: first an object where the groups should be a list, then an
    // array as the whole document.
    EXPECT_THROW((void)runtime::blockOn(clashConfigTask(models::Json::parse(R"({"proxy-groups": {"a": 1}})"))),
                 models::FormatError);
    EXPECT_THROW((void)runtime::blockOn(clashConfigTask(models::Json::array())), models::FormatError);
}
