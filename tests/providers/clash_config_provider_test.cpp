/*
 * Follows a profile id to the ClashConfig its provider gives. For a url profile the core is asked
 * for the outbounds of the profile's file and the JSON reply is turned into proxies, groups and
 * rules, while a custom profile gets an empty config without a request. HandCore plays the core: a
 * standing handler replies by itself, and a request without one waits until the test fails it.
 */
#include "providers/core_config_state.h"

#include "action_test_support.h"
#include "core/core_paths.h"
#include "database/profile_notifiers.h"
#include "settle.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using core::CoreMethod;
using core::Json;
using providers::test_support::HandCore;
using providers::test_support::settle;
using reactive::ProviderContainer;

namespace {

models::Profile profileOf(qint64 id, models::ProfileType type)
{
    models::Profile p;
    p.id = id;
    p.type = type;
    p.label = QStringLiteral("P%1").arg(id);
    return p;
}

struct ClashConfigProviderTest : ::testing::Test {
    runtime::FakeScheduler clock;
    std::shared_ptr<HandCore> core = std::make_shared<HandCore>();
    std::vector<models::Profile> profiles{profileOf(1, models::ProfileType::url), profileOf(2, models::ProfileType::custom)};
    // Built from core and profiles, so it must stay declared below them.
    ProviderContainer c{{
        coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core)),
        database::profilesProvider.overrideWithValue(profiles),
    }};
    // Drives the clock until the provider's future is done; a failed future comes out as an
    // exception.
    models::ClashConfig await(qint64 id) { return settle(clock, c.read(clashConfigProvider(id).future())); }
};

} // namespace

TEST_F(ClashConfigProviderTest, FileProfilesAskTheCoreAndCustomOnesAreEmpty)
{
    int asked = 0;
    QString askedPath;
    // Counts the requests and notes the path, which tells whether the core was asked and for which
    // file.
    core->standing[CoreMethod::profileOutbounds] = [&](const Json& args) {
        ++asked;
        askedPath = QString::fromStdString(args.value("path", std::string()));
        return Json{{"proxies", Json::array({Json{{"name", "hk"}, {"type", "ss"}, {"server", "h"}, {"port", 1}}})},
                    {"proxy-groups", Json::array({Json{{"name", "Auto"}, {"type", "select"}, {"proxies", {"hk"}}}})},
                    {"rules", Json::array({"MATCH,Auto"})}};
    };
    const models::ClashConfig file = await(1);
    ASSERT_EQ(file.proxies.size(), 1u);
    ASSERT_EQ(file.proxyGroups.size(), 1u);
    EXPECT_EQ(file.proxyGroups.front().name, QStringLiteral("Auto"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedPath, core::CorePaths::profilePath(QStringLiteral("1")));

    const models::ClashConfig custom = await(2);
    // The handler would have returned a proxy, so the empty config and the unchanged count both
    // show that the core was left out.
    EXPECT_TRUE(custom.proxies.empty() && custom.proxyGroups.empty() && custom.rules.empty());
    EXPECT_EQ(asked, 1);

    await(9); // no such profile: the core is still asked for its file
    EXPECT_EQ(asked, 2);
}

TEST_F(ClashConfigProviderTest, ACoreRefusalFailsTheFuture)
{
    // The listener holds the provider, so the request under way and later its error belong to the
    // same instance that is read at the end.
    auto watching = c.listen(clashConfigProvider(1), [] { });
    clock.drainMicrotasks();
    // The queue was drained first so that the request has reached the core; fail() needs a waiting
    // request to refuse.
    ASSERT_TRUE(core->fail(CoreMethod::profileOutbounds, QStringLiteral("read_failed"), QStringLiteral("no file")));
    EXPECT_THROW(await(1), std::exception);
    EXPECT_TRUE(c.read(clashConfigProvider(1)).hasError());
}
