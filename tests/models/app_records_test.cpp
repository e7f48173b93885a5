/*
 * Checks how model records are turned into JSON, read back from outside documents and mapped to
 * files on disk. Where a record is compared as dumped text, the order of its keys is fixed along
 * with the values. Malformed documents are expected to end in a FormatError, and several tests
 * also hold its message to an exact text. The tests share no state; the one that writes files does
 * so in its own temporary directory and runs each asynchronous call to its end with blockOn.
 */
#include "models/core_requests.h"
#include "models/models_test_support.h"
#include "models/geo_resource.h"
#include "models/icon_set.h"
#include "models/ip_info.h"
#include "models/ip_quality.h"
#include "models/managed_resources.h"

#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven::models;
using kolven::runtime::blockOn;

namespace {

using kolven::test_support::j;

} // namespace

TEST(CoreRequestsTest, WrittenKeysAndOrder)
{
    SetupParams setup;
    setup.selectedMap = {{QStringLiteral("G"), QStringLiteral("A")}};
    // An unset base leaves its key out altogether instead of writing null, while the options are
    // written even at their defaults.
    EXPECT_EQ(setup.toJson().dump(),
        R"({"selected-map":{"G":"A"},"options":{"test-url":"","skip-cert-verify":false,"delay-test-timeout":0,"mitm-capture":false}})");
    setup.base = SetupBase {QStringLiteral("/p.yaml"), QStringLiteral("x: 1")};
    const Json withBase = setup.toJson();
    // The base is set last here but must be written first, so the order comes from toJson and not
    // from the order of assignment.
    EXPECT_EQ(withBase.begin().key(), "base");
    EXPECT_EQ(withBase["base"].dump(), R"({"path":"/p.yaml","overlay":"x: 1"})");

    EXPECT_EQ((InitParams {QStringLiteral("/home"), 14}).toJson().dump(), R"({"home-dir":"/home","version":14})");
    EXPECT_EQ((TestDelayParams {QStringLiteral("P"), QStringLiteral("u"), 5000}).toJson().dump(),
        R"({"proxy-name":"P","test-url":"u","timeout":5000})");
    EXPECT_EQ((ChangeProxyParams {QStringLiteral("G"), QStringLiteral("P")}).toJson().dump(),
        R"({"group-name":"G","proxy-name":"P"})");

    VpnOptions vpn;
    vpn.stack = QStringLiteral("mixed");
    const Json v = vpn.toJson();
    // Collects the keys in the order they are written; comparing the lists catches a moved key as
    // well as a missing or added one.
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> {"enable", "port", "ipv6", "dnsHijacking", "accessControlProps",
                        "allowBypass", "systemProxy", "bypassDomain", "stack", "routeAddress", "mtu",
                        "congestionController"}));
    EXPECT_EQ(v["accessControlProps"], AccessControlProps {}.toJson());
}

TEST(IpInfoTest, ServiceReaders)
{
    EXPECT_EQ(IpInfo::fromIdentMeJson(j(R"({"ip":"1.1.1.1","cc":"AU"})")), (IpInfo {"1.1.1.1", "AU"}));
    EXPECT_EQ(IpInfo::fromIpQueryJson(j(R"({"ip":"a","location":{"country_code":"NL"}})")), (IpInfo {"a", "NL"}));
    // Both services answer in the same form, so the two readers are checked against each other.
    EXPECT_EQ(IpInfo::fromCountryIsJson(j(R"({"ip":"a","country":"DE"})")),
        IpInfo::fromIpInfoIoJson(j(R"({"ip":"a","country":"DE"})")));
    // A code of the wrong type, a missing code and a null address all end in the same message.
    // Reaching ADD_FAILURE means the reader let the document through.
    for (const char* doc : {R"({"ip":"a","cc":1})", R"({"ip":"a"})", R"({"ip":null,"cc":"x"})"}) {
        try {
            (void)IpInfo::fromIdentMeJson(j(doc));
            ADD_FAILURE() << doc;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("invalid json"));
        }
    }
    EXPECT_THROW((void)IpInfo::fromIpQueryJson(j(R"({"ip":"a","location":"NL"})")), FormatError);

    // Each line is split at its first equals sign, so ip=a=b gives a=b, and the carriage return
    // before the line break is not kept in the value.
    EXPECT_EQ(IpInfo::fromCloudflareTrace(QStringLiteral("h=x\r\nip=a=b\nloc=NL")), (IpInfo {"a=b", "NL"}));
    // A lone carriage return ends a line too, a line with an empty key is ignored, and of two ip
    // lines the later one counts: 2 replaces the earlier value.
    EXPECT_EQ(IpInfo::fromCloudflareTrace(QStringLiteral("=z\rip= 1 \nip=2\nloc=US")), (IpInfo {"2", "US"}));
    // Blanks around a value are part of it and stay.
    EXPECT_EQ(IpInfo::fromCloudflareTrace(QStringLiteral("ip= 1 \nloc=US")).ip, QStringLiteral(" 1 "));
    EXPECT_THROW((void)IpInfo::fromCloudflareTrace(QStringLiteral("loc=NL")), FormatError);
}

TEST(IpQualityTest, ReadsStrictEnumsAndRoundTrips)
{
    const auto q = IpQuality::fromJson(j(R"({"ip":"a","source":"ipQuery","type":"hosting","asn":64500.7})"));
    EXPECT_FALSE(q.organization.has_value());
    // The fraction is cut off, not rounded: 64500.7 gives 64500, where rounding would give 64501.
    EXPECT_EQ(q.asn, 64500);
    // Flags absent from the document read as false instead of failing, unlike a missing type
    // further down.
    EXPECT_FALSE(q.isProxy || q.isVpn || q.isTor || q.isAbuser);
    // Goes through the dumped text and not just the Json object, so the written form itself has to
    // be readable.
    EXPECT_EQ(IpQuality::fromJson(Json::parse(q.toJson().dump())), q);
    // Enum names are compared with case: IPQuery is refused although ipQuery is accepted above.
    // Only the start of the list of allowed values is checked.
    try {
        (void)IpQuality::fromJson(j(R"({"ip":"a","source":"IPQuery","type":"hosting"})"));
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("`IPQuery` is not one of the supported values: identMe")));
    }
    EXPECT_THROW((void)IpQuality::fromJson(j(R"({"ip":"a","source":"ipQuery"})")), FormatError);
}

TEST(GeoResourceTest, Names)
{
    // Two spellings lead to the same resource, yet case still matters, as GeoSite is refused
    // below.
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geo-site")), geoResourceFromJson(QStringLiteral("geosite")));
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geoip")), GeoResource::GEOIP);
    EXPECT_THROW((void)geoResourceFromJson(QStringLiteral("GeoSite")), FormatError);
    EXPECT_EQ(geoResourceText(GeoResource::MMDB), QStringLiteral("GeoResource.MMDB"));
}

TEST(IconSetTest, ParsesDocuments)
{
    // The top level must be an object whose icons entry is a list; an array, a missing entry and
    // an object in its place are each turned down.
    for (const char* doc : {"[]", R"({"name":"x"})", R"({"icons":{}})"}) {
        try {
            (void)parseIconSet(QString::fromUtf8(doc));
            ADD_FAILURE() << doc;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not an icon set")) << doc;
        }
    }
    // Here the document has the right shape but each entry falls out: one for its ftp scheme, one
    // for being relative, one for lacking a host. An empty result has its own message.
    try {
        (void)parseIconSet(QStringLiteral(R"({"icons":[{"url":"ftp://a/b.png"},{"url":"/rel.png"},{"url":"http:///x"}]})"));
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("An icon set without icons"));
    }
    const auto [icons, name] = parseIconSet(QStringLiteral(
        R"({"name":" Set ","icons":[{"url":"https://a/x/Hong%20Kong.png"},{"url":"https://a/x/Hong%20Kong.png","name":"dup"},
            {"url":"HTTPS://a/x/Hong%20Kong.png?v=1","name":" HK "},{"url":"https://b"},"junk"]})"));
    EXPECT_EQ(name, QStringLiteral("Set"));
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[0].name, QStringLiteral("Hong Kong.png"));
    EXPECT_EQ(icons[1].name, QStringLiteral("HK"));
    EXPECT_EQ(icons[2].name, QString());
    EXPECT_THROW((void)parseIconSet(QStringLiteral("{")), FormatError);
}

TEST(IconSetTest, LabelsScoresAndRanking)
{
    // The label drops the extension and turns underscores into blanks. A name that is nothing but
    // an extension is kept whole, as otherwise no label would remain.
    EXPECT_EQ((IconSetIcon {QStringLiteral("hong_kong.png"), {}}).label(), QStringLiteral("hong kong"));
    EXPECT_EQ((IconSetIcon {QStringLiteral(".png"), {}}).label(), QStringLiteral(".png"));

    const QStringList names {QStringLiteral("hk.png"), QStringLiteral("hkg"), QStringLiteral("hong kong")};
    // Only the name at index 0 matches, with the score 3 of a full match; hkg is not taken for hk
    // although it starts with it.
    EXPECT_EQ(matchIconNames(names, QStringLiteral("hk")), (std::vector<IconNameMatch> {{0, 2, 3}}));
    // Separators and the extension do not count when names are compared, so this is a full match
    // as well.
    EXPECT_EQ(matchIconNames({QStringLiteral("hong_kong.png")}, QStringLiteral("hongkong")).front().score, 3);
    EXPECT_TRUE(matchIconNames({QStringLiteral("us")}, QStringLiteral("usa")).empty());
    // The name is contained in the search text, which scores 2; the reverse, sta inside states,
    // scores only 1. The pair us and usa above shows that containment alone is not enough for a
    // match.
    EXPECT_EQ(matchIconNames({QStringLiteral("states")}, QStringLiteral("unitedstates")).front().score, 2);
    EXPECT_EQ(matchIconNames({QStringLiteral("states")}, QStringLiteral("sta")).front().score, 1);
    // Nothing is found when either side has no Latin letters or digits left to compare, here the
    // search text and on the next line the name.
    EXPECT_TRUE(matchIconNames(names, QStringLiteral(u"香港 !")).empty());
    EXPECT_TRUE(matchIconNames({QStringLiteral(u"香港")}, QStringLiteral("hk")).empty());

    // All 30 differ in name and address, so none can fall out as a duplicate and the drop to 24 is
    // the limit on the result.
    std::vector<IconMatch> many;
    for (int i = 0; i < 30; ++i)
        many.push_back({{QString::number(i), QStringLiteral("u%1").arg(i)}, 2, 3});
    EXPECT_EQ(rankIconMatches(many).size(), 24u);

    const IconSetIcon a {QStringLiteral("a"), QStringLiteral("ua")};
    const IconSetIcon b {QStringLiteral("b"), QStringLiteral("ub")};
    const auto ranked = rankIconMatches({{a, 1, 1}, {b, 5, 2}, {a, 1, 3}});
    EXPECT_EQ(ranked, (std::vector<IconSetIcon> {b, a})); // a keeps its first score, 1
}

TEST(ManagedResourcesTest, ProviderFilesAndDefinitions)
{
    // The file name depends on the id and the address but not on the label. Renaming a provider
    // keeps its file, while a new address leads to a new one, so old content is not taken for that
    // of the new source.
    ClashProvider p {1, QStringLiteral("rules"), QStringLiteral("https://x/r.yaml"), RuleProviderBehavior::domain,
        RuleProviderFormat::yaml, std::nullopt};
    ClashProvider other = p;
    other.id = 2;
    EXPECT_NE(p.fileName(), other.fileName());
    ClashProvider renamed = p;
    renamed.label = QStringLiteral("renamed");
    EXPECT_EQ(p.fileName(), renamed.fileName());
    ClashProvider moved = p;
    moved.url = QStringLiteral("https://y");
    EXPECT_NE(p.fileName(), moved.fileName());
    EXPECT_EQ(p.fileName().size(), 32);

    // Pairs a provider's source format with format_, the one its definition announces; they differ
    // when the rules are compiled.
    struct Case {
        RuleProviderBehavior behavior;
        RuleProviderFormat format;
        bool compiled;
        const char* format_;
    } cases[] = {
        {RuleProviderBehavior::domain, RuleProviderFormat::yaml, true, "mrs"},
        {RuleProviderBehavior::ipcidr, RuleProviderFormat::text, true, "mrs"},
        {RuleProviderBehavior::domain, RuleProviderFormat::mrs, false, "mrs"},
        {RuleProviderBehavior::classical, RuleProviderFormat::text, false, "text"},
    };
    // Domain and ipcidr rules in yaml or text are compiled to mrs; classical rules keep their
    // format. Rules that are mrs already are not compiled, and their corePath lacks the .mrs
    // ending because they are used under the plain file name.
    for (const auto& c : cases) {
        ClashProvider q = p;
        q.behavior = c.behavior;
        q.format = c.format;
        EXPECT_EQ(q.isCompiled(), c.compiled);
        EXPECT_EQ(q.definition(QStringLiteral("/f"))["format"], c.format_);
        EXPECT_EQ(q.corePath(QStringLiteral("/d")).endsWith(QLatin1String(".mrs")), c.compiled);
    }
    // The provider is stored as yaml, yet its definition says mrs, since domain rules are compiled
    // before use.
    EXPECT_EQ(p.definition(QStringLiteral("/f")).dump(), R"({"type":"file","path":"/f","behavior":"domain","format":"mrs"})");
    EXPECT_EQ(p.path(QStringLiteral("/d")), QStringLiteral("/d/providers/rules/") + p.fileName());
    EXPECT_FALSE((ClashProvider {}).isRemote());
    EXPECT_EQ(p.updatingKey(), QStringLiteral("rule_provider_1"));
    EXPECT_EQ((MitmModule {7}).fileName(), QStringLiteral("7.txt"));
}

TEST(ManagedResourcesTest, ScriptFilesAndLabels)
{
    QTemporaryDir dir;
    Script s {7, QStringLiteral("s"), {}, std::nullopt, std::nullopt};
    EXPECT_EQ(s.path(dir.path()), dir.path() + QStringLiteral("/scripts/7.js"));
    // A script that was never saved has no content; the absence is a value here, not an error.
    EXPECT_FALSE(blockOn(s.content(dir.path())).has_value());
    // Saving creates the scripts directory and returns a record with its update time set, leaving
    // the original s unchanged.
    const Script saved = blockOn(s.save(dir.path(), QStringLiteral(u"let x = '✓';")));
    EXPECT_TRUE(saved.lastUpdateTime.isValid());
    EXPECT_EQ(*blockOn(s.content(dir.path())), QStringLiteral(u"let x = '✓';"));
    // Exactly one file may remain, so nothing temporary is left beside the script after saving.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/scripts")).entryList(QDir::Files), QStringList {QStringLiteral("7.js")});
    EXPECT_ANY_THROW((void)blockOn(s.update(dir.path(), {})));

    QFile bad(s.path(dir.path()));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // These two bytes are not valid UTF-8. Reading has to fail instead of returning replacement
    // characters, which could later be saved over the real text.
    bad.write("\xff\xfe");
    bad.close();
    EXPECT_ANY_THROW((void)blockOn(s.content(dir.path())));

    const std::vector<Script> scripts {s, {8, QStringLiteral("t"), {}, {}, {}}};
    EXPECT_TRUE(scriptsHasLabel(scripts, QStringLiteral("s")));
    // The script passed last is left out of the search, so one being edited does not clash with
    // its own label.
    EXPECT_FALSE(scriptsHasLabel(scripts, QStringLiteral("s"), s));
    EXPECT_NE(scriptsUniqueLabel(scripts, QStringLiteral("s"), QStringLiteral("Script")), QStringLiteral("s"));

    const auto info = fileInfoOf(s.path(dir.path()));
    ASSERT_TRUE(info);
    // The two bytes written above.
    EXPECT_EQ(info->size, 2);
    EXPECT_TRUE(info->lastModified.has_value());
    EXPECT_FALSE(fileInfoOf(dir.path() + QStringLiteral("/missing")).has_value());
    QFile zeroed(s.path(dir.path()));
    // ReadWrite keeps the content, which WriteOnly would truncate, and the file has to be open for
    // its time to be set.
    ASSERT_TRUE(zeroed.open(QIODevice::ReadWrite));
    zeroed.setFileTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QFileDevice::FileModificationTime);
    zeroed.close();
    // A modification time of exactly zero seconds since the epoch is treated as unknown, so the
    // file is found but carries no time.
    EXPECT_FALSE(fileInfoOf(s.path(dir.path()))->lastModified.has_value());
}
