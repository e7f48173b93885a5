/*
 * Checks the two probes made through the core, the outbound address lookup and the service checks,
 * without a network. FakeCore gives one prepared reply to whatever is asked and keeps the methods
 * and arguments, so a test can check both the request sent and the reading of the answer. An
 * answer carries the address it came from, and that address picks the reader for its body.
 */
#include "config/probes.h"

#include "platform/runtime/task.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using models::Json;

namespace {

models::OutboundIpResult answer(const QString& url, const QString& body)
{
    models::OutboundIpResult r;
    r.url = url;
    r.body = body;
    return r;
}

QString source(int index) { return ipInfoSources()[std::size_t(index)].first; }

class FakeCore final : public core::CoreHandlerInterface {
public:
    // A coroutine keeps a reference parameter as a reference, so the arguments are copied here
    // while the caller's object still exists. reply is a member and is copied too, so it can
    // answer again.
    QCoro::Task<Json> callCore(core::CoreMethod method, const Json& arguments,
                               std::optional<std::chrono::milliseconds>) override
    {
        methods.push_back(method);
        sent.push_back(arguments);
        co_return reply;
    }
    std::vector<core::CoreMethod> methods;
    std::vector<Json> sent;
    Json reply;
};

} // namespace

TEST(OutboundIp, ReadsEachSourceAsItAnswers)
{
    // The checks below index the sources up to 7, so a shorter list has to stop the test here.
    ASSERT_EQ(ipInfoSources().size(), 8u);
    for (const auto& [url, reader] : ipInfoSources())
        EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();

    // This source answers in key=value lines. The line with no key is passed over, and both ip and
    // loc are needed: without loc, the next check gets no result.
    EXPECT_EQ(parseOutboundIp(answer(source(0), "fl=1\n=odd\nip=203.0.113.7\nloc=DE\n")),
              (models::IpInfo{"203.0.113.7", "DE"}));
    EXPECT_EQ(parseOutboundIp(answer(source(0), "fl=1\nip=203.0.113.7\n")), std::nullopt);
    EXPECT_EQ(parseOutboundIp(answer(source(1), R"({"ip":"198.51.100.2","country_code":"JP"})")),
              (models::IpInfo{"198.51.100.2", "JP"}));
    EXPECT_EQ(parseOutboundIp(answer(source(1), R"({"ip":"198.51.100.2","country_code":7})")), std::nullopt);
    EXPECT_EQ(parseOutboundIp(answer(source(2), R"({"ip":"1.1.1.1","country":"AU"})")), (models::IpInfo{"1.1.1.1", "AU"}));
    EXPECT_EQ(parseOutboundIp(answer(source(6), R"({"ip":"2.2.2.2","location":{"country_code":"FR"}})")),
              (models::IpInfo{"2.2.2.2", "FR"}));
    EXPECT_EQ(parseOutboundIp(answer(source(7), R"({"ip":"3.3.3.3","cc":"US"})")), (models::IpInfo{"3.3.3.3", "US"}));
    EXPECT_EQ(parseOutboundIp(answer(source(7), "[1]")), std::nullopt);
    EXPECT_EQ(parseOutboundIp(answer(source(7), "not json")), std::nullopt);
    // The body would suit source 7, but no reader belongs to this address.
    EXPECT_EQ(parseOutboundIp(answer("https://elsewhere.example/", R"({"ip":"3.3.3.3","cc":"US"})")), std::nullopt);
    auto failed = answer(source(7), R"({"ip":"3.3.3.3","cc":"US"})");
    // An error outweighs a body that could be read.
    failed.error = QStringLiteral("timeout");
    EXPECT_EQ(parseOutboundIp(failed), std::nullopt);
}

TEST(OutboundIp, AsksTheCoreWithEverySource)
{
    FakeCore core;
    core.reply = Json{{"url", source(2).toStdString()}, {"body", R"({"ip":"1.1.1.1","country":"AU"})"}};
    const auto result = runtime::blockOn(lookupOutboundIp(core, "DIRECT"));
    EXPECT_EQ(parseOutboundIp(result), (models::IpInfo{"1.1.1.1", "AU"}));
    ASSERT_EQ(core.sent.size(), 1u);
    EXPECT_EQ(core.methods[0], core::CoreMethod::probeOutboundIp);
    // The sources travel in one call, and the core's answer names the one that replied.
    EXPECT_EQ(core.sent[0]["urls"].size(), 8u);
    EXPECT_EQ(core.sent[0]["timeout"], 6000);
}

TEST(ServiceProbes, ChecksByTargetAndOrder)
{
    FakeCore core;
    // netflix comes twice and was not asked for, hulu is not a known target, and disney-plus gets
    // no answer. Two entries remain: netflix with its later values and google.
    core.reply = Json::array({
        Json{{"name", "netflix"}, {"status", "originals-only"}, {"delay", 10}},
        Json{{"name", "hulu"}, {"status", "available"}},
        Json{{"name", "netflix"}, {"status", "coming-soon"}, {"delay", 0}, {"checked-at", 0}},
        Json{{"name", "google"}, {"status", "Coming-Soon"}, {"delay", 42}, {"region", "US"}},
    });
    const auto checks
        = runtime::blockOn(checkServices(core, "node", {ServiceTarget::google, ServiceTarget::disneyPlus}));
    EXPECT_EQ(core.methods[0], core::CoreMethod::probeServices);
    EXPECT_EQ(core.sent[0]["names"], Json::array({"google", "disney-plus"}));
    EXPECT_EQ(core.sent[0]["timeout"], 10000);
    ASSERT_EQ(checks.size(), 2u);
    const auto& netflix = checks.at(ServiceTarget::netflix);
    EXPECT_EQ(netflix.status, models::ServiceProbeStatus::comingSoon);
    // A delay or a time of 0 means no value.
    EXPECT_EQ(netflix.delay, std::nullopt);
    EXPECT_EQ(netflix.checkedAt, std::nullopt);
    // Status names are matched with their case, so Coming-Soon is unknown and counts as failed,
    // while the delay of 42 is kept.
    EXPECT_EQ(checks.at(ServiceTarget::google).status, models::ServiceProbeStatus::failed);
    EXPECT_EQ(checks.at(ServiceTarget::google).delay, 42);

    // The unknown x and the second spotify are dropped; targets not named follow in their default
    // order, so the result covers all 13.
    const auto order = orderServiceTargets({"spotify", "x", "google", "spotify"});
    using T = ServiceTarget;
    EXPECT_EQ(order, (std::vector<T>{T::spotify, T::google, T::github, T::youtube, T::chatgpt, T::claude, T::gemini,
                                     T::netflix, T::disneyPlus, T::primeVideo, T::tiktok, T::discord, T::bilibili}));
    EXPECT_EQ(serviceTargetIconPath(T::chatgpt), "assets/images/services/openai.svg");
}
