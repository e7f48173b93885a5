/*
 * Checks the records exchanged with the core: events, route checks, profile and proxy results,
 * service probes and captured exchanges. Most tests read a small document with fromJson to fix
 * defaults, required keys and failures, and many then pass the record to expectRoundTrip to show
 * that toJson loses nothing. Some records are interpreted in a second step after reading, as
 * ServiceCheck::of does with a ServiceCheckItem. Parameters that are sent out are compared as
 * exact text, because their key names and order are fixed here.
 */
#include "models/core_event.h"
#include "models/models_test_support.h"
#include "models/core_results.h"
#include "models/mitm_exchange.h"
#include "models/probe_records.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

// Works for a type with toJson, a static fromJson and an equality operator. The document goes
// through text and back, so a value that changes its JSON type on the way is noticed too, and the
// text is printed on failure.
template<typename T>
void expectRoundTrip(const T& record)
{
    const Json written = record.toJson();
    EXPECT_EQ(T::fromJson(Json::parse(written.dump())), record) << written.dump();
}

} // namespace

TEST(CoreEventTest, ReadsTypesExactlyAndReportsSupportedValues)
{
    EXPECT_EQ(CoreEvent::fromJson(j(R"({"type":"geoUpdate","data":{"a":1}})")).type, CoreEventType::geoUpdate);

    // The message lists the event types in this order, so adding, renaming or moving a type means
    // changing this text as well.
    const QString supported = QStringLiteral(
        "log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop");
    // Event types are matched with exact case, so GeoUpdate is refused and quoted in the message.
    // A null type and a missing one are treated alike and give the same text.
    struct Case {
        const char* doc;
        QString message;
    } cases[] = {
        {R"({"type":"GeoUpdate"})", QStringLiteral("`GeoUpdate` is not one of the supported values: ") + supported},
        {R"({"type":null})", QStringLiteral("A value must be provided. Supported values: ") + supported},
        {R"({})", QStringLiteral("A value must be provided. Supported values: ") + supported},
    };
    for (const auto& c : cases) {
        // The exception is caught by hand because its message is compared. Without ADD_FAILURE, a
        // read that does not throw would pass unnoticed.
        try {
            (void)CoreEvent::fromJson(j(c.doc));
            ADD_FAILURE() << c.doc;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), c.message) << c.doc;
        }
    }
}

TEST(CoreEventTest, DataIsOptionalAndComparedDeeply)
{
    const auto a = CoreEvent::fromJson(j(R"({"type":"loaded"})"));
    EXPECT_FALSE(a.data.has_value());
    EXPECT_EQ(a, CoreEvent::fromJson(j(R"({"type":"loaded"})")));
    // Key order inside data does not count, although Json keeps it when writing. The order of
    // array elements does count, as the next comparison shows.
    EXPECT_EQ(CoreEvent::fromJson(j(R"({"type":"log","data":{"a":1,"b":[1,2]}})")),
        CoreEvent::fromJson(j(R"({"type":"log","data":{"b":[1,2],"a":1}})")));
    EXPECT_NE(CoreEvent::fromJson(j(R"({"type":"log","data":{"b":[2,1]}})")),
        CoreEvent::fromJson(j(R"({"type":"log","data":{"b":[1,2]}})")));
}

TEST(CoreEventTest, EventPayloads)
{
    // Byte counts are cut to whole numbers, 1.9 to 1. Both counts are required, and one incomplete
    // entry fails the whole list.
    const auto traffic = requestTrafficsOf(j(R"([{"id":"a","upload":1.9,"download":3}])"));
    ASSERT_EQ(traffic.size(), 1u);
    EXPECT_EQ(traffic[0], (RequestTraffic {QStringLiteral("a"), 1, 3}));
    EXPECT_THROW((void)requestTrafficsOf(j(R"([{"id":"a","upload":1}])")), FormatError);

    // A null error reads as no error, and a missing skipped flag as false.
    const auto geo = GeoUpdate::fromJson(j(R"({"type":"GeoIP","updating":true,"error":null})"));
    EXPECT_EQ(geo.type, QStringLiteral("GeoIP"));
    EXPECT_FALSE(geo.skipped);
    EXPECT_FALSE(geo.error.has_value());
    EXPECT_THROW((void)GeoUpdate::fromJson(j(R"({"type":"mmdb"})")), FormatError);
}

TEST(RouteRecordsTest, ReadDefaultsAndWriteNestedRoutes)
{
    EXPECT_EQ(RouteSnapshot::fromJson(j("{}")), RouteSnapshot {});
    // The keys are written with hyphens, and the fractional epoch 3.7 is cut to 3.
    EXPECT_EQ(RouteSnapshot::fromJson(j(R"({"core-epoch":3.7,"route-version":9})")), (RouteSnapshot {3, 9}));
    EXPECT_EQ(RouteHit::fromJson(j(R"({"host":"a"})")), (RouteHit {QStringLiteral("a"), {}, {}}));

    // Two routes of two hits and one hit must keep their grouping; a writer that flattened them
    // would lose which hits belong to one route.
    const RouteHit h1 {QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("x")};
    const CheckRoutesParams params {{{h1, h1}, {h1}}};
    const Json written = params.toJson();
    ASSERT_EQ(written["routes"].size(), 2u);
    EXPECT_EQ(written["routes"][0].size(), 2u);
    EXPECT_EQ(written["routes"][1].size(), 1u);
    EXPECT_EQ(written["routes"][1][0].dump(), R"({"host":"a","proxy":"p","exit":"x"})");

    EXPECT_TRUE(RouteCheck::fromJson(j(R"({"core-epoch":1})")).held.empty());
    // The answers are matched by position, so a value that is no boolean fails the read instead of
    // being skipped, which would shift those after it.
    EXPECT_EQ(RouteCheck::fromJson(j(R"({"held":[true,false]})")).held, (std::vector<bool> {true, false}));
    EXPECT_THROW((void)RouteCheck::fromJson(j(R"({"held":[true,1]})")), FormatError);
    expectRoundTrip(RouteCheck {4, 5, {true, false}});
}

TEST(CoreResultsTest, ReadersApplyDefaultsAndRequiredKeys)
{
    // Just config and digest are given. The counts default to 0, the rules to an empty list, and
    // 12.7 proxies are cut to 12.
    const auto base = ProfileBase::fromJson(j(R"({"config":{},"digest":"d","proxies":12.7})"));
    EXPECT_TRUE(base.matchRules.isEmpty());
    EXPECT_EQ(base.proxies, 12);
    EXPECT_EQ(base.proxyGroups, 0);
    EXPECT_EQ(base.rules, 0);
    expectRoundTrip(base);

    const char* failing[] = {
        R"({"config":{}})",                       // ProfileBase without digest
        R"({"config":[],"digest":"d"})",          // config not an object
        R"({"config":{},"digest":"d","match-rules":[1]})",
    };
    for (const char* doc : failing)
        EXPECT_THROW((void)ProfileBase::fromJson(j(doc)), FormatError) << doc;

    EXPECT_EQ(ChangeProxyResult::fromJson(j("{}")), ChangeProxyResult {});
    // A missing key takes the default, but a key with the wrong type fails. The two cases must not
    // be mixed up.
    EXPECT_THROW((void)ChangeProxyResult::fromJson(j(R"({"changed":"yes"})")), FormatError);
    EXPECT_EQ(CoreMemoryStats::fromJson(j("{}")), CoreMemoryStats {});
    // Five different values make a mix-up between two fields visible, which equal values would
    // hide.
    expectRoundTrip(CoreMemoryStats {1, 2, 3, 4, 5});

    // A null delay value and a missing one both read as no result, while a missing url is an
    // error. The round trips below cover the record with and without a value.
    EXPECT_FALSE(Delay::fromJson(j(R"({"name":"a","url":"u","value":null})")).value.has_value());
    EXPECT_FALSE(Delay::fromJson(j(R"({"name":"a","url":"u"})")).value.has_value());
    EXPECT_THROW((void)Delay::fromJson(j(R"({"name":"a"})")), FormatError);
    expectRoundTrip(Delay {QStringLiteral("a"), QStringLiteral("u"), 120});
    expectRoundTrip(Delay {QStringLiteral("a"), QStringLiteral("u"), std::nullopt});

    const auto data = ProxiesData::fromJson(j(R"({"proxies":{"G":{"type":"Selector"}},"all":["G"]})"));
    EXPECT_EQ(data.all, QStringList {QStringLiteral("G")});
    expectRoundTrip(data);
    // An empty proxies object is not enough: the list under all is required too.
    EXPECT_THROW((void)ProxiesData::fromJson(j(R"({"proxies":{}})")), FormatError);
}

TEST(CoreResultsTest, ExternalProviderAndCoreSubscriptionForm)
{
    const auto p = ExternalProvider::fromJson(j(
        R"({"name":"abc","type":"Proxy","count":3.9,"vehicle-type":"HTTP","update-at":"2024-05-01T10:00:00Z"})"));
    // The path and subscription info are optional and stay unset, not empty.
    EXPECT_FALSE(p.path.has_value());
    EXPECT_FALSE(p.subscriptionInfo.has_value());
    EXPECT_EQ(p.count, 3);
    // The key used to mark a running update is the provider name behind a fixed prefix.
    EXPECT_EQ(p.updatingKey(), QStringLiteral("provider_abc"));
    expectRoundTrip(p); // the subscription object is read in the core's form only, so none here
    EXPECT_THROW((void)ExternalProvider::fromJson(j(R"({"name":"a","type":"Proxy","count":1,"vehicle-type":"HTTP"})")),
        FormatError);
    // update-at has to be present and a real timestamp; the two refused documents miss one
    // condition each.
    EXPECT_THROW((void)ExternalProvider::fromJson(j(
                     R"({"name":"a","type":"Proxy","count":1,"vehicle-type":"HTTP","update-at":"yesterday"})")),
        FormatError);
    // Go writes nanoseconds; they are read, cut to milliseconds.
    EXPECT_NO_THROW((void)ExternalProvider::fromJson(j(
        R"({"name":"a","type":"Rule","count":1,"vehicle-type":"File","update-at":"2024-05-01T10:00:00.123456789+08:00"})")));

    const auto upload = subscriptionInfoFormCore(j(R"({"Upload":5})"));
    // The pointer-like result is used on the following lines, so the test must stop here if
    // nothing was read.
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->upload, 5);
    EXPECT_EQ(upload->download + upload->total + upload->expire, 0);
    // The core's form has capitalised keys. A lower-case upload is ignored and leaves the default
    // record, whereas a null document gives no record at all.
    EXPECT_EQ(*subscriptionInfoFormCore(j(R"({"upload":5})")), SubscriptionInfo {});
    EXPECT_FALSE(subscriptionInfoFormCore(Json()).has_value());
}

TEST(ProbeRecordsTest, ServiceCheckFromItem)
{
    // The raw item uses 0 and empty text for things that are not known, and ServiceCheck::of turns
    // them into unset values: a delay of 0 gives none, while a delay of 1 is kept. A status that
    // is unknown or empty becomes failed, so a new status from the core does not cause an
    // exception.
    struct Case {
        const char* item;
        ServiceProbeStatus status;
        std::optional<qint64> delay;
        std::optional<QString> region;
        bool hasTime;
    } cases[] = {
        {R"({"status":"available","delay":0,"region":""})", ServiceProbeStatus::available, std::nullopt, std::nullopt,
            false},
        {R"({"status":"disallowed-isp","delay":1,"region":"US","checked-at":1})", ServiceProbeStatus::disallowedIsp, 1,
            QStringLiteral("US"), true},
        {R"({"status":"nope"})", ServiceProbeStatus::failed, std::nullopt, std::nullopt, false},
        {R"({"status":""})", ServiceProbeStatus::failed, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Reading and interpreting are separate steps, so the item still holds the raw values
        // until of() is applied.
        const auto check = ServiceCheck::of(ServiceCheckItem::fromJson(j(c.item)));
        EXPECT_EQ(check.status, c.status) << c.item;
        EXPECT_EQ(check.delay, c.delay) << c.item;
        EXPECT_EQ(check.region, c.region) << c.item;
        EXPECT_EQ(check.checkedAt.has_value(), c.hasTime) << c.item;
    }
    // checked-at counts milliseconds since the epoch, so 1 must come back as 1 and not as 1000.
    // The result is given in local time.
    const auto timed = ServiceCheck::of(ServiceCheckItem::fromJson(j(R"({"checked-at":1})")));
    EXPECT_EQ(timed.checkedAt->toMSecsSinceEpoch(), 1);
    EXPECT_EQ(timed.checkedAt->timeSpec(), Qt::LocalTime);

    const auto noNode = ServiceCheck::of(ServiceCheckItem::fromJson(j(R"({"status":"timeout"})")));
    // No hits were sent, so there is no node to name, and toString writes null for each part that
    // is unset.
    EXPECT_FALSE(noNode.node().has_value());
    EXPECT_EQ(noNode.toString(), QStringLiteral("ServiceCheck(timeout, delay: null, node: null, region: null)"));

    // Both lists are checked element by element, and one wrong element fails the item.
    EXPECT_THROW((void)ServiceCheckItem::fromJson(j(R"({"chains":[1]})")), FormatError);
    EXPECT_THROW((void)ServiceCheckItem::fromJson(j(R"({"hits":["a"]})")), FormatError);
}

TEST(ProbeRecordsTest, OutboundIpResultAndRequests)
{
    const auto r = OutboundIpResult::fromJson(j(R"({"url":"u","delay":812.9,"chains":["n"]})"));
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.delay, 812);
    expectRoundTrip(r);
    // The copy fills the error and the node hits, so the round trip covers these fields both empty
    // and set.
    OutboundIpResult failed = r;
    failed.error = QStringLiteral("boom");
    failed.nodeHits = {RouteHit {QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("e")}};
    expectRoundTrip(failed);

    // The two requests have the same shape but differ in one key, names for services and urls for
    // addresses.
    EXPECT_EQ(ServiceCheckParams({QStringLiteral("P"), {QStringLiteral("netflix")}, 10000}).toJson().dump(),
        R"({"proxy-name":"P","names":["netflix"],"timeout":10000})");
    EXPECT_EQ(OutboundIpParams({QStringLiteral("P"), {QStringLiteral("u")}, 6000}).toJson().dump(),
        R"({"proxy-name":"P","urls":["u"],"timeout":6000})");
}

TEST(MitmExchangeTest, ReadersDefaultsAndFailures)
{
    // An empty answer is a valid list that is not capturing and has no start time.
    const auto empty = MitmExchangeList::fromJson(j("{}"));
    EXPECT_FALSE(empty.capturing);
    EXPECT_FALSE(empty.since.has_value());
    EXPECT_TRUE(empty.exchanges.empty());
    EXPECT_FALSE(empty.closed);

    // The id and start are enough for an exchange; headers and texts are then empty.
    const auto e = MitmExchange::fromJson(j(R"({"id":3,"start":"2024-05-01T10:00:00.250Z"})"));
    EXPECT_TRUE(e.requestHeader.empty());
    EXPECT_TRUE(e.originalUrl.isEmpty());

    // The documents lack the id, lack the start, have a start that is no time, give a header value
    // as text instead of a list, and have an action without a kind.
    const char* failing[] = {
        R"({"start":"2024-05-01T10:00:00Z"})",
        R"({"id":1})",
        R"({"id":1,"start":"soon"})",
        R"({"id":1,"start":"2024-05-01T10:00:00Z","request-header":{"A":"x"}})",
        R"({"id":1,"start":"2024-05-01T10:00:00Z","actions":[{"phase":"request"}]})",
    };
    for (const char* doc : failing)
        EXPECT_THROW((void)MitmExchange::fromJson(j(doc)), FormatError) << doc;
    // One incomplete exchange fails the whole list; it is not skipped.
    EXPECT_THROW((void)MitmExchangeList::fromJson(j(R"({"exchanges":[{"id":1}]})")), FormatError);
    EXPECT_EQ(MitmBody::fromJson(j(R"({"data":"AA=="})")).encoding, QString());
}

TEST(MitmExchangeTest, RoundTrips)
{
    // The start has both a fraction and an offset of two hours, so the round trip shows that
    // writing the time keeps the moment down to 250 milliseconds.
    const auto summary = MitmExchangeSummary::fromJson(
        j(R"({"id":1,"start":"2024-05-01T10:00:00.250+02:00","pending":true,"status":200,"url":"https://a"})"));
    expectRoundTrip(summary);
    MitmExchangeList list;
    list.capturing = true;
    // The list reuses the time already read from the summary, which gives its optional start a
    // value.
    list.since = summary.start;
    list.exchanges = {summary};
    expectRoundTrip(list);

    auto exchange = MitmExchange::fromJson(j(
        R"({"id":2,"start":"2024-05-01T10:00:00Z","request-header":{"Accept":["a","b"]},"actions":[{"kind":"script","phase":"response","detail":"d"}]})"));
    // A header name maps to a list, so repeated headers keep all their values and their order.
    EXPECT_EQ(exchange.requestHeader.at(QStringLiteral("Accept")), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    expectRoundTrip(exchange);
    expectRoundTrip(MitmBody {QStringLiteral("AA=="), true, QStringLiteral("br")});
}
