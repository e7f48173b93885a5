/*
 * Pins the rules of the subscription record: counting the days left, reading the panel's JSON,
 * deriving the status, and storing the record inside a session's text; a last test fixes the
 * platform strings. The current time is passed in as an argument, so no clock, server or event
 * loop is needed. Units differ and must not be mixed: the day functions take microseconds, status
 * and session decoding take milliseconds, and the panel's JSON carries seconds.
 */
#include "xboard/subscription_snapshot.h"
#include "xboard/xboard_errors.h"
#include "xboard/xboard_config.h"

#include "util/platform_info.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

constexpr std::int64_t kHourUs = 3'600'000'000;
constexpr std::int64_t kT = 1'700'000'000'000'000; // microseconds

TEST(XBoardSubscriptionDays, CeilingsAndTheSoonBoundary)
{
    struct Case {
        std::optional<std::int64_t> offsetUs;
        std::optional<std::int64_t> days;
        bool soon;
    };
    // Days are rounded up: 24 hours is 1 day and one microsecond more is 2. An expiry in the past
    // gives 0, not a negative count, and no expiry gives no count. "Soon" needs time left but less
    // than 72 hours, so exactly 72 hours is still 3 days yet no longer soon.
    const Case cases[] = {
        {1, 1, true},
        {24 * kHourUs, 1, true},
        {24 * kHourUs + 1, 2, true},
        {48 * kHourUs, 2, true}, // 48 elapsed hours are 2 days whatever the calendar says
        {72 * kHourUs - 60'000'000, 3, true}, // 71 h 59 min
        {72 * kHourUs - 1, 3, true},
        {72 * kHourUs, 3, false},
        {72 * kHourUs + 1, 4, false},
        {0, 0, false},
        {-5 * kHourUs, 0, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto instant = c.offsetUs ? std::optional<std::int64_t>(kT + *c.offsetUs) : std::nullopt;
        EXPECT_EQ(subscriptionDaysUntil(instant, kT), c.days) << (c.offsetUs ? *c.offsetUs : -1);
        // Through the record the expiry is whole milliseconds.
        if (!c.offsetUs || *c.offsetUs % 1000 == 0) {
            // Rows with a fraction of a millisecond are skipped because the division would cut it
            // off: 24 hours and 1 microsecond would become 24 hours, and so 1 day instead of 2.
            XBoardSubscription s;
            if (c.offsetUs)
                s.expiresAtMs = (kT + *c.offsetUs) / 1000;
            EXPECT_EQ(s.remainingDaysAt(kT), c.days);
            EXPECT_EQ(s.expiresSoonAt(kT), c.soon) << (c.offsetUs ? *c.offsetUs : -1);
        }
    }
}

TEST(XBoardSubscriptionRecord, ReadingAndStatus)
{
    const std::int64_t now = 1'700'000'000'000;
    const auto read = [](Json j) { return XBoardSubscription::fromJson(j); };
    // Counters may come as numbers or as integer text; negative and fractional values throw
    // instead of being rounded or clamped.
    EXPECT_EQ(read(Json{{"u", "12"}}).upload, 12);
    EXPECT_THROW((void)read(Json{{"u", -1}}), XBoardException);
    EXPECT_THROW((void)read(Json{{"d", "1.5"}}), XBoardException);
    EXPECT_THROW((void)read(Json{{"d", 2.0}}), XBoardException); // "2.0" is no integer text
    EXPECT_THROW((void)read(Json{{"expired_at", 8'640'000'000'001}}), XBoardException);
    EXPECT_THROW((void)read(Json{{"plan_id", "x"}}), XBoardException);
    // Without a top-level plan_id, the id is taken from the nested plan.
    EXPECT_EQ(read(Json{{"plan", {{"id", "4"}, {"name", "Pro"}}}}).planId, 4);
    // Zero means "no reset" for next_reset_at, but for expired_at it is a real moment, the epoch;
    // there only null means no expiry. Seconds become milliseconds, so "100" gives 100000.
    EXPECT_EQ(read(Json{{"next_reset_at", "0"}}).nextResetAtMs, std::nullopt);
    EXPECT_EQ(read(Json{{"next_reset_at", "100"}}).nextResetAtMs, 100000);
    EXPECT_EQ(read(Json{{"expired_at", 0}}).expiresAtMs, 0);
    EXPECT_EQ(read(Json{{"expired_at", Json()}}).expiresAtMs, std::nullopt);

    using St = XBoardSubscriptionStatus;
    struct Case {
        Json data;
        St status;
    };
    // noPlan needs both a null plan_id and an empty plan name; a name alone is enough for active.
    // Traffic is exhausted once usage equals the quota, as 6 + 4 = 10 does, and a quota of 0 is
    // exhausted with no usage at all. An expiry equal to now already counts as expired.
    const Case cases[] = {
        {Json{{"plan_id", Json()}, {"plan", {{"name", ""}}}, {"transfer_enable", 10}}, St::noPlan},
        {Json{{"plan_id", Json()}, {"plan", {{"name", "Pro"}}}, {"transfer_enable", 10}}, St::active},
        {Json{{"plan_id", 1}, {"transfer_enable", 0}}, St::exhausted},
        {Json{{"plan_id", 1}, {"u", 6}, {"d", 4}, {"transfer_enable", 10}}, St::exhausted},
        {Json{{"plan_id", 1}, {"transfer_enable", 10}, {"expired_at", now / 1000}}, St::expired},
        {Json{{"plan_id", 1}, {"transfer_enable", 10}, {"expired_at", Json()}}, St::active},
        {Json{{"plan_id", 1}, {"transfer_enable", 10}, {"expired_at", 0}}, St::expired},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.data).statusAt(now), c.status) << c.data.dump();
    EXPECT_EQ(xboardSubscriptionStatusName(St::noPlan), "XBoardSubscriptionStatus.noPlan");

    const auto used = [&](std::int64_t quota, std::int64_t usage) {
        return read(Json{{"transfer_enable", quota}, {"u", usage}}).trafficAlmostUsed();
    };
    // The warning starts at 95 of 100, that value included. A quota of 0 gives no warning, even
    // with usage above it.
    EXPECT_TRUE(used(100, 95));
    EXPECT_FALSE(used(100, 94));
    EXPECT_FALSE(used(0, 5));

    // The status answer needs its keys; "expired_at" may be null but must be there.
    const Json full{{"u", 1}, {"d", 1}, {"transfer_enable", 10}, {"expired_at", Json()}, {"plan_id", 1}};
    // This reader is stricter than fromJson, which accepted records without these keys above.
    EXPECT_NO_THROW((void)XBoardSubscription::fromStatusResponse(full));
    Json missing = full;
    missing.erase("expired_at");
    EXPECT_THROW((void)XBoardSubscription::fromStatusResponse(missing), XBoardException);
    // With neither plan_id nor plan the answer is refused; either one will do, and a plan with
    // just a name passes.
    Json noPlan{{"u", 1}, {"d", 1}, {"transfer_enable", 10}, {"expired_at", Json()}};
    EXPECT_THROW((void)XBoardSubscription::fromStatusResponse(noPlan), XBoardException);
    noPlan["plan"] = Json{{"name", "Pro"}};
    EXPECT_NO_THROW((void)XBoardSubscription::fromStatusResponse(noPlan));
}

TEST(XBoardSubscriptionRecord, SessionsRoundTripWithTheirSnapshot)
{
    const std::int64_t now = 1'700'000'000'000;
    XBoardSubscription sub;
    sub.planId = 2;
    sub.planName = "Pro";
    sub.transferEnable = 100;
    sub.expiresAtMs = 1'800'000'000'000;
    sub.subscribeUrl = "https://p.example/s/abc";
    // The snapshot is 5 ms older than now. Decoding at now - 10 therefore places it 5 ms in the
    // future, which is the case dropped below.
    const XBoardSession session{"https://p.example/api/v1", "a@b.c", "Bearer x", 9, XBoardSubscriptionSnapshot{sub, now - 5}};
    const QString text = session.encode();
    // Key order is part of the stored text, so the fixed start is compared literally.
    EXPECT_TRUE(text.startsWith(R"({"panel":"https://p.example/api/v1","email":"a@b.c","authorization":"Bearer x","profileId":9,"subscription":)"));
    EXPECT_EQ(XBoardSession::decode(text, now), session);
    // A snapshot from the future is dropped, the session kept.
    EXPECT_EQ(XBoardSession::decode(text, now - 10).subscription, std::nullopt);
    // A missing snapshot leaves its key out instead of writing null. Encoding keeps the spaces
    // around the e-mail; decoding trims them.
    const XBoardSession bare{"p", " a@b.c ", "x", 1, std::nullopt};
    EXPECT_EQ(bare.encode(), R"({"panel":"p","email":" a@b.c ","authorization":"x","profileId":1})");
    EXPECT_EQ(XBoardSession::decode(bare.encode(), now).email, "a@b.c");
    // The profile id must be a JSON number. Unlike the counters above, integer text is refused,
    // and with a FormatError instead of an XBoardException.
    EXPECT_THROW((void)XBoardSession::decode(R"({"panel":"p","email":"e","authorization":"a","profileId":"1"})", now), FormatError);
}

TEST(XBoardPlatform, TheMacOSStringsAndTheLinuxValuesSideBySide)
{
    const auto mac = util::PlatformInfo::forMacOS();
    // The underscore avoids the name linux, which GCC and Clang predefine as a macro in their GNU
    // modes on Linux.
    const auto linux_ = util::PlatformInfo::forLinux();
    EXPECT_EQ(mac.name, "macos");
    EXPECT_EQ(mac.userAgentTag, "Platform/macos");
    EXPECT_EQ(mac.updateVersionKey, "macos_version");
    EXPECT_EQ(mac.updateDownloadKey, "macos_download_url");
    EXPECT_TRUE(mac.installsPackages);
    EXPECT_EQ(linux_.name, "linux");
    EXPECT_EQ(linux_.userAgentTag, "Platform/linux");
    EXPECT_EQ(linux_.updateVersionKey, "linux_version");
    EXPECT_EQ(linux_.updateDownloadKey, "linux_download_url");
    EXPECT_FALSE(linux_.installsPackages);
#if defined(Q_OS_LINUX)
    // current() depends on the build's platform, so this comparison holds only in a Linux build.
    EXPECT_EQ(util::PlatformInfo::current(), linux_);
#endif
    // Holds on every platform, since both sides follow the current one.
    EXPECT_EQ(xboardPlatformName(), util::PlatformInfo::current().name);
}

} // namespace
} // namespace kolven::xboard
