/*
 * Checks the records behind the connection, DNS query, traffic, delay and group type displays: how
 * they are read from JSON and which texts, facets and orderings they derive. Reading one record is
 * strict about its required keys and value types and throws FormatError, while trackerInfosOf
 * skips unusable entries so that one bad item does not lose the list. The connection tests start
 * from the complete record built by connection() and change one aspect at a time. DNS labels pass
 * through a lookup shared by the whole process, which the test that installs one has to clear
 * again.
 */
#include "models/delay_state.h"
#include "models/models_test_support.h"
#include "models/dns_query.h"
#include "models/group_type.h"
#include "models/tracker_info.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

// Returns a document with every key TrackerInfo requires, so a failure in a test comes from what
// the test itself changed. The given metadata replaces the empty object as a whole.
Json connection(const char* metadata = "{}")
{
    Json o = j(R"({"id":"c1","start":"2024-05-01T10:00:00.000Z","chains":["Node","G"],"rule":"MATCH","rulePayload":""})");
    o["metadata"] = j(metadata);
    return o;
}

// Goes through fromJson first to get a valid record, then sets the three fields that titles,
// searches and process texts depend on. A uid of 0 stands for no uid.
TrackerInfo tracker(const QString& host, const QString& process, qint64 uid = 0)
{
    TrackerInfo t = TrackerInfo::fromJson(connection());
    t.metadata.host = host;
    t.metadata.process = process;
    t.metadata.uid = uid;
    return t;
}

} // namespace

TEST(TrackerInfoTest, ReadsDefaultsAndRoundTrips)
{
    // The fractional uid is cut to 501, the null sourceGeoIP reads as an empty list, and a speed
    // that was not sent stays unset rather than zero.
    const auto t = TrackerInfo::fromJson(connection(R"({"sourceGeoIP":null,"dnsMode":"fake-ip","uid":501.8})"));
    EXPECT_EQ(t.metadata.uid, 501);
    EXPECT_EQ(t.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_TRUE(t.metadata.sourceGeoIP.isEmpty());
    EXPECT_FALSE(t.downloadSpeed.has_value());
    const Json written = t.toJson();
    // Writing is normalised, not an echo of the input: the null comes back as an array, and three
    // metadata keys given become 19 written.
    EXPECT_TRUE(written["metadata"]["sourceGeoIP"].is_array());
    EXPECT_EQ(written["metadata"].size(), 19u);
    EXPECT_EQ(TrackerInfo::fromJson(Json::parse(written.dump())), t);

    // Each pass removes one key from a fresh document, so each of the six is shown to be required
    // by itself.
    for (const char* key : {"id", "start", "metadata", "chains", "rule", "rulePayload"}) {
        Json broken = connection();
        broken.erase(key);
        EXPECT_THROW((void)TrackerInfo::fromJson(broken), FormatError) << key;
    }
    Json badStart = connection();
    // The key is present here, but its text is no timestamp, which fails just as a missing key
    // does.
    badStart["start"] = "now";
    EXPECT_THROW((void)TrackerInfo::fromJson(badStart), FormatError);
}

TEST(TrackerInfoTest, UnknownDnsModeDoesNotCostTheList)
{
    // Three entries go in and two come out in their original order. An unknown dnsMode costs the
    // record just that field, while the number 42 is no record and is skipped.
    Json answer = j(R"({"connections":[]})");
    answer["connections"].push_back(connection(R"({"dnsMode":"future-mode","host":"a"})"));
    answer["connections"].push_back(42);
    answer["connections"].push_back(connection(R"({"dnsMode":"hosts"})"));
    const auto list = trackerInfosOf(answer);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].metadata.dnsMode.has_value());
    EXPECT_EQ(list[0].metadata.host, QStringLiteral("a"));
    EXPECT_EQ(list[1].metadata.dnsMode, DnsMode::hosts);

    // An answer of the wrong shape gives an empty list and no exception, whether connections is
    // missing, is an object, or the answer is no object at all.
    for (const char* doc : {R"({})", R"({"connections":{}})", R"([1,2])", R"("x")"})
        EXPECT_TRUE(trackerInfosOf(j(doc)).empty()) << doc;
}

TEST(TrackerInfoTest, Getters)
{
    auto t = tracker({}, {});
    // With no host, the title falls back to the destination address, and with neither it is empty.
    t.metadata.destinationIP = QStringLiteral("1.2.3.4");
    EXPECT_EQ(t.title(), QStringLiteral("1.2.3.4"));
    t.metadata.destinationIP.clear();
    EXPECT_EQ(t.title(), QString());
    EXPECT_EQ(tracker(QStringLiteral("h"), {}).title(), QStringLiteral("h"));

    EXPECT_EQ(t.ruleText(), QStringLiteral("MATCH"));
    // The payload is put in brackets after the rule, and the brackets disappear when it is empty,
    // as with MATCH above.
    t.rule = QStringLiteral("DOMAIN");
    t.rulePayload = QStringLiteral("a.com");
    EXPECT_EQ(t.ruleText(), QStringLiteral("DOMAIN(a.com)"));

    // The three calls cover each part missing in turn and then both present: no process gives
    // (501), uid 0 gives curl, and both give curl(7).
    EXPECT_EQ(tracker({}, {}, 501).progressText(), QStringLiteral("(501)"));
    EXPECT_EQ(tracker({}, QStringLiteral("curl"), 0).progressText(), QStringLiteral("curl"));
    EXPECT_EQ(tracker({}, QStringLiteral("curl"), 7).progressText(), QStringLiteral("curl(7)"));
}

TEST(TrackerInfoTest, SearchFacetsAndGroupers)
{
    auto list = std::make_shared<const std::vector<TrackerInfo>>(std::vector<TrackerInfo> {
        tracker(QStringLiteral("Example.com"), QStringLiteral("curl")), tracker(QStringLiteral("other.org"), {})});
    // A query of blanks is not a search. The comparison is between pointers, so list() must hand
    // back the very same shared vector, not an equal copy.
    TrackerInfosState state {list, QStringLiteral("   "), true};
    EXPECT_FALSE(state.isSearching());
    EXPECT_EQ(state.list(), list);

    // The two words are found in different fields, host and process, and letter case does not
    // matter. The second record holds neither word.
    state.query = QStringLiteral("example CURL");
    EXPECT_TRUE(state.isSearching());
    ASSERT_EQ(state.list()->size(), 1u);
    EXPECT_EQ(state.list()->front().metadata.host, QStringLiteral("Example.com"));
    state.query = QStringLiteral("node");
    EXPECT_EQ(state.list()->size(), 2u); // chains are searched

    const auto& facets = trackerInfoFacets();
    // The facets are addressed by position from here on, so their number is checked first and
    // their order is part of what the test fixes.
    ASSERT_EQ(facets.size(), 5u);
    EXPECT_EQ(facets[0].kind, RecordFacetKind::network);
    EXPECT_EQ(facets[0].label(QStringLiteral("tcp")), QStringLiteral("TCP"));
    EXPECT_TRUE(facets[2].valuesOf((*list)[0]).isEmpty()); // mitm false contributes nothing
    // The shared list is constant, so the flag is set on a copy.
    auto intercepted = (*list)[0];
    intercepted.metadata.mitm = true;
    EXPECT_EQ(facets[2].valuesOf(intercepted), QStringList {QStringLiteral("MITM")});
    EXPECT_FALSE(facets[3].offersOptions);

    const auto& groupers = trackerInfoGroupers();
    ASSERT_EQ(groupers.size(), 4u);
    // This grouper uses the first chain entry: ["Node","G"] gives Node. A record without chains
    // gets an empty key instead of a read past the end.
    auto noChain = (*list)[0];
    noChain.chains.clear();
    EXPECT_EQ(groupers[3].keyOf(noChain), QString());
    EXPECT_EQ(groupers[3].keyOf((*list)[0]), QStringLiteral("Node"));
}

TEST(DnsQueryTest, ReadingAndOutcome)
{
    const auto q = DnsQuery::fromJson(j(
        R"({"domain":"a.com","type":"A","initiator":"rule","cached":true,"rcode":"NXDOMAIN","time":"2024-05-01T10:00:00Z"})"));
    EXPECT_TRUE(q.isFailed());
    EXPECT_EQ(q.summary(), QString());
    // The tags come in a fixed order: type, initiator, cache mark, and last the response code of
    // this failed query.
    EXPECT_EQ(q.tags(), (QStringList {QStringLiteral("A"), QStringLiteral("Rule"), QStringLiteral("Cache"),
                            QStringLiteral("NXDOMAIN")}));
    EXPECT_EQ(DnsQuery::fromJson(Json::parse(q.toJson().dump())), q);

    // A query fails if it has an error text or a code other than NOERROR; an empty code counts as
    // success. The summary is the error when there is one and otherwise the joined answers, so
    // SERVFAIL without an error text is failed yet still shows its addresses.
    struct Case {
        const char* rcode;
        const char* error;
        bool failed;
        const char* summary;
    } cases[] = {
        {"NOERROR", "", false, "1.1.1.1, 2.2.2.2"},
        {"", "", false, "1.1.1.1, 2.2.2.2"},
        {"NOERROR", "timeout", true, "timeout"},
        {"SERVFAIL", "", true, "1.1.1.1, 2.2.2.2"},
    };
    for (const auto& c : cases) {
        DnsQuery d = q;
        d.rcode = QString::fromUtf8(c.rcode);
        d.error = QString::fromUtf8(c.error);
        d.answers = {QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2")};
        EXPECT_EQ(d.isFailed(), c.failed) << c.rcode << c.error;
        EXPECT_EQ(d.summary(), QString::fromUtf8(c.summary));
    }

    // An initiator the application does not know reads as none rather than failing.
    EXPECT_FALSE(DnsQuery::fromJson(j(R"({"domain":"a","type":"A","initiator":"x","time":"2024-05-01T10:00:00Z"})"))
                     .initiator.has_value());
    // The documents lack the domain, lack the time, and give cached as text, in that order.
    for (const char* doc : {R"({"type":"A","time":"2024-05-01T10:00:00Z"})", R"({"domain":"a","type":"A"})",
             R"({"domain":"a","type":"A","time":"2024-05-01T10:00:00Z","cached":"yes"})"})
        EXPECT_THROW((void)DnsQuery::fromJson(j(doc)), FormatError) << doc;
}

TEST(DnsQueryTest, LabelsFollowTheInstalledCatalogue)
{
    // The lookup answers with an empty text for keys it does not know.
    setDnsLabelLookup([](const QString& key) { return key == QLatin1String("cache") ? QStringLiteral("缓存") : QString(); });
    DnsQuery q;
    q.cached = true;
    EXPECT_EQ(dnsQueryFacets()[2].valuesOf(q), QStringList {QStringLiteral("缓存")});
    // Removing the lookup brings the built-in label back and keeps the translated one from
    // reaching tests that run later in the same process.
    setDnsLabelLookup({});
    EXPECT_EQ(dnsQueryFacets()[2].valuesOf(q), QStringList {QStringLiteral("Cache")});
}

TEST(TrafficTest, ReadsNumbersUnchangedAndFormatsTheTrayTitle)
{
    // Traffic keeps the fraction, unlike the whole-number fields of other records, and reads null
    // as 0.
    EXPECT_EQ(Traffic::fromJson(j(R"({"up":1.5,"down":null})")), (Traffic {1.5, 0}));
    EXPECT_EQ(Traffic::fromJson(j(R"({"up":2})")), Traffic::fromJson(j(R"({"up":2.0})")));
    EXPECT_THROW((void)Traffic::fromJson(j(R"({"up":"1"})")), FormatError);
    // 1536 bytes are 1.5 KB, shown rounded as 2. The upload rate is on the first line.
    EXPECT_EQ((Traffic {1536, 0}).trayTitle(), QStringLiteral("2 KB/s\n0 B/s"));
}

TEST(DelayStateTest, SortsByDelayClassThenValueThenGroup)
{
    std::vector<DelayState> states;
    for (qint64 d : {120, 0, -1, 35, -2, -5})
        states.push_back({d, false});
    // compareTo returns a negative, zero or positive number. Testing for below zero gives the
    // strict ordering that std::stable_sort requires.
    std::stable_sort(states.begin(), states.end(), [](auto& a, auto& b) { return a.compareTo(b) < 0; });
    std::vector<qint64> order;
    for (const auto& s : states)
        order.push_back(s.delay);
    // Positive delays come first in ascending order, then 0, then -1. After that -5 precedes -2,
    // again by value, so -1 ranks ahead of the other negatives although it is the largest of them.
    EXPECT_EQ(order, (std::vector<qint64> {35, 120, 0, -1, -5, -2}));
    // With equal delays, the state whose flag is true sorts first.
    EXPECT_LT((DelayState {80, true}).compareTo({80, false}), 0);
    EXPECT_EQ((DelayState {80, false}).compareTo({80, false}), 0);
}

TEST(GroupTypeTest, ParsesAcceptedTextsInAnyCase)
{
    // Case is ignored and the hyphenated form is accepted, but a space in place of the hyphen is
    // not.
    for (const char* t : {"URLTEST", "UrlTest", "url-test"})
        EXPECT_EQ(groupTypeParse(QString::fromUtf8(t)), GroupType::URLTest) << t;
    EXPECT_EQ(groupTypeParse(QStringLiteral("Selector")), GroupType::Selector);
    for (const char* t : {"url test", "smart", ""})
        EXPECT_THROW((void)groupTypeParse(QString::fromUtf8(t)), FormatError) << t;
    // There are five types in the value list but four that can be selected.
    EXPECT_EQ(groupTypeSelectableValues().size(), 4u);
    EXPECT_EQ(groupTypeValueList().join(QLatin1Char(',')), QStringLiteral("Selector,URLTest,Fallback,LoadBalance,Relay"));
    EXPECT_EQ(groupTypeText(GroupType::Relay), QStringLiteral("GroupType.Relay"));
}
