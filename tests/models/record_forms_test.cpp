// Every record's written form, text form and reading rules, held against a stored copy: a record
// read, written or shown through its field table must keep its keys, texts and error messages.
#include "models/app_setting_props.h"
#include "models/clash_config.h"
#include "models/config.h"
#include "models/core_event.h"
#include "models/core_requests.h"
#include "models/core_results.h"
#include "models/custom_proxy.h"
#include "models/dav_props.h"
#include "models/dns.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/hot_key_action.h"
#include "models/icon_set.h"
#include "models/ip_quality.h"
#include "models/log_record.h"
#include "models/managed_resources.h"
#include "models/mitm.h"
#include "models/mitm_exchange.h"
#include "models/network_props.h"
#include "models/ntp.h"
#include "models/patch_clash_config.h"
#include "models/probe_records.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/proxy_provider_options.h"
#include "models/rule.h"
#include "models/sniffer.h"
#include "models/subscription_info.h"
#include "models/theme_props.h"
#include "models/tracker_info.h"
#include "models/tun.h"
#include "models/window_props.h"

#include "models_test_support.h"
#include "support/test_paths.h"

#include "platform/runtime/fake_scheduler.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

// Serves both as a trial value for date fields and as the fixed time in hand-built records, so
// stored lines do not depend on when the test runs. The milliseconds show whether they are kept.
const char* const kStampText = "2024-05-06T07:08:09.123Z";

// formsOf picks its path from these two concepts at compile time: a type with a static fromJson
// gets the full set of lines, and one without it gets just its json and text.
template<typename T>
concept Readable = requires(const Json& j) { T::fromJson(j); };

// Tells whether a readable type can also supply its own starting document through toJson;
// otherwise the caller has to pass one.
template<typename T>
concept Written = requires(const T& t) { t.toJson(); };

// Folds a successful read and a failed one into a single string, so error messages are held
// against the stored copy just like values. Exceptions not derived from std::exception pass
// through and end the test.
template<typename T>
QString outcome(const Json& doc)
{
    try {
        return T::fromJson(doc).toString();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
}

// A trial value counts as taken when the record still reads and its text changes. A value that is
// ignored, or that toString does not show, therefore counts as refused.
template<typename T>
bool reads(const Json& doc, const QString& before)
{
    const QString now = outcome<T>(doc);
    return !now.startsWith(QStringLiteral("error: ")) && now != before;
}

// A distinct value per key, so a field written under another's key shows.
qint64 offsetOf(const std::string& key)
{
    // The remainder lies between 0 and 996, so offsets run from 1000 to 1996.
    return 1000 + qint64(std::hash<std::string> {}(key) % 997);
}

// Lists trial values in order of preference, because perturb keeps the first one the record takes.
// Plain text comes before the timestamp, so the timestamp is reached where ordinary text is
// refused.
std::vector<Json> candidatesFor(const Json& v, const std::string& key)
{
    const Json text = "s-" + key;
    switch (v.type()) {
    case Json::value_t::string: return {text, kStampText};
    case Json::value_t::boolean: return {!v.get<bool>()};
    // Dividing by 8 gives fractions that binary floating point holds exactly: an offset of 1003
    // adds 125.375.
    case Json::value_t::number_float: return {v.get<double>() + double(offsetOf(key)) / 8};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return {v.get<qint64>() + offsetOf(key)};
    case Json::value_t::array:
        // The element type is not known from the array, so a list of text, a list of numbers and a
        // list holding one empty object are tried in turn. The whole array is replaced, not
        // extended.
        return {Json::array({text}), Json::array({offsetOf(key)}), Json::array({Json::object()})};
    case Json::value_t::null:
        // Null says nothing about the type an optional field wants, so each kind is tried. Text
        // leads, and the timestamp comes later for fields that want a date.
        return {text, offsetOf(key), true, Json::array({text}), kStampText, Json::object()};
    default: return {};
    }
}

// Moves every value of doc away from its default where the record takes another value, so the
// stored forms show each field; a value already moved (it differs from untouched) stays.
template<typename T>
void perturb(Json& doc, Json& at, const Json& untouched)
{
    // at is a node inside doc, so writing through it changes the document that outcome reads. Both
    // are passed because the record can be judged only as a whole. A node that is not an object
    // has no keys to walk.
    if (!at.is_object())
        return;
    for (auto it = at.begin(); it != at.end(); ++it) {
        const Json& before = json::at(untouched, it.key().c_str());
        // Objects with content are entered key by key; an empty one is treated as a value of its
        // own and handled after the trials.
        if (it->is_object() && !it->empty()) {
            perturb<T>(doc, *it, before);
            continue;
        }
        if (*it != before)
            continue;
        const Json original = *it;
        bool kept = false;
        for (const Json& c : candidatesFor(original, it.key())) {
            // Has to be taken before the assignment below, which changes doc. A refused candidate
            // is put back before the next one, so each trial starts from the same document.
            const QString was = outcome<T>(doc);
            *it = c;
            if (reads<T>(doc, was)) {
                kept = true;
                break;
            }
            *it = original;
        }
        // An object that gets here is empty and had no candidates. It may be a map from names to
        // text, so it is tried with one made-up entry, such as "s-hosts" holding "v" for a key
        // named hosts.
        if (!kept && original.is_object()) {
            const QString was = outcome<T>(doc);
            *it = Json::object({{"s-" + it.key(), "v"}});
            // Without putting the empty object back, a refused entry would make each later read of
            // the document fail or mislead.
            if (!reads<T>(doc, was))
                *it = original;
        }
    }
}

// A sealed credential draws a fresh nonce each time it is written, so only its prefix is held.
QString withoutSeals(QString written)
{
    static const QRegularExpression sealed(QStringLiteral("kolven-sealed:[A-Za-z0-9+/=]+"));
    return written.replace(sealed, QStringLiteral("kolven-sealed:…"));
}

// Gives a value of another JSON type: a string becomes 7 and all else becomes "x". Where null
// stands for unset text, "x" is a proper value, and the stored line then shows a successful read.
Json wrongFor(const Json& v) { return v.is_string() ? Json(7) : Json("x"); }

// A record that is only read starts from base instead of its written form; a key in fresh is
// given a new value whenever it is missing, so its "without" line is not held.
template<typename T>
QStringList formsOf(const char* name, const T& start, const Json& base = Json(), const QStringList& fresh = {})
{
    // The heading marks where a record's lines begin in the stored copy. The lines that follow are
    // matched by position, so their order here is part of what is stored.
    QStringList lines {QStringLiteral("== ") + QString::fromUtf8(name)};
    if constexpr (Readable<T>) {
        Json doc = base;
        if constexpr (Written<T>)
            doc = start.toJson();
        // Twice: a value that reads only once a later required one does is moved on the second pass.
        const Json untouched = doc;
        // doc goes in twice, as the whole document and as the node to start from. untouched has to
        // be a separate copy, or the reference values would move along with the edits.
        perturb<T>(doc, doc, untouched);
        perturb<T>(doc, doc, untouched);
        const QString read = outcome<T>(doc);
        // A record that no trial made readable leaves one line and stops here, because the read
        // below would throw.
        if (read.startsWith(QStringLiteral("error: "))) {
            lines << QStringLiteral("unreadable: ") + read;
            return lines;
        }
        // The keys walked later come from writing the sample again, so they are the record's own
        // keys in its own order. For a type that is only read, the document itself stands in.
        const T sample = T::fromJson(doc);
        Json written = doc;
        if constexpr (Written<T>)
            written = sample.toJson();
        lines << QStringLiteral("json: ") + withoutSeals(QString::fromStdString(written.dump()));
        lines << QStringLiteral("text: ") + sample.toString();
        // Goes through real text by dumping and parsing, so a change that happens in the written
        // characters shows as well. It needs a type that can be both compared and written, and is
        // skipped for others.
        if constexpr (std::equality_comparable<T> && Written<T>)
            lines << QStringLiteral("back: ") + (T::fromJson(Json::parse(written.dump())) == sample
                                                        ? QStringLiteral("equal")
                                                        : QStringLiteral("differs"));
        // Uses a value-initialised record rather than start, which may have been filled in by the
        // caller. The next three lines hold how an empty object, null and a list read.
        lines << QStringLiteral("default: ") + T {}.toString();
        lines << QStringLiteral("empty: ") + outcome<T>(Json::object());
        lines << QStringLiteral("null: ") + outcome<T>(Json());
        lines << QStringLiteral("list: ") + outcome<T>(Json::array());
        // Removes and then spoils one top-level key at a time, which shows for each whether it is
        // required, falls back or is checked. The edits go to copies, so the iterator over written
        // stays valid.
        for (auto it = written.begin(); it != written.end(); ++it) {
            Json without = written;
            without.erase(it.key());
            const QString key = QString::fromStdString(it.key());
            lines << QStringLiteral("without ") + key + QStringLiteral(": ")
                    + (fresh.contains(key) ? QStringLiteral("(a new value)") : outcome<T>(without));
            Json wrong = written;
            wrong[it.key()] = wrongFor(*it);
            lines << QStringLiteral("wrong ") + QString::fromStdString(it.key()) + QStringLiteral(": ")
                    + outcome<T>(wrong);
        }
    } else {
        // Without fromJson nothing can be perturbed or read back, so these lines show just what
        // the caller put into start.
        lines << QStringLiteral("json: ") + QString::fromStdString(start.toJson().dump());
        lines << QStringLiteral("text: ") + start.toString();
    }
    return lines;
}

// The core configuration is read in the core's shape (rule lines, provider maps) and written in
// the application's, so it is held from a core-shaped document and its variants.
QStringList clashConfigForms()
{
    // Covers each top-level section once, and pairs an ordinary DOMAIN line with the type
    // FUTURE-TYPE so the stored lines hold how both come out.
    const Json doc = kolven::test_support::j(R"({"proxy-groups":[{"id":5,"name":"G","type":"select"}],
        "rules":["DOMAIN,a.com,DIRECT","FUTURE-TYPE,x,DIRECT"],"proxies":[{"name":"n","type":"ss","now":"m"}],
        "proxy-providers":{"pp":{}},"rule-providers":{"rp":{}},"sub-rules":{"sr":[]}})");
    QStringList lines {QStringLiteral("== ClashConfig")};
    // A rule read from a line draws a fresh id.
    static const QRegularExpression freshId(QStringLiteral("(\"id\":|id: )\\d{12,}"));
    // The pattern wants at least twelve digits, so a drawn id is masked while the group's own id
    // of 5 stays visible. The captured prefix is put back, which turns "id: " and its digits into
    // "id: new".
    lines << QStringLiteral("text: ") + outcome<ClashConfig>(doc).replace(freshId, QStringLiteral("\\1new"));
    lines << QStringLiteral("json: ")
            + QString::fromStdString(ClashConfig::fromJson(doc).toJson().dump()).replace(freshId, QStringLiteral("\\1new"));
    lines << QStringLiteral("empty: ") + outcome<ClashConfig>(Json::object());
    lines << QStringLiteral("list: ") + outcome<ClashConfig>(Json::array());
    // A list keeps its shape and gets a bad element, while other sections are replaced by a
    // number. This reaches the errors for single entries and not just those for a section of the
    // wrong type.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        Json wrong = doc;
        wrong[it.key()] = it->is_array() ? Json::array({7}) : Json(7);
        lines << QStringLiteral("wrong ") + QString::fromStdString(it.key()) + QStringLiteral(": ")
                + outcome<ClashConfig>(wrong);
    }
    return lines;
}

// A log line is stamped when it is read, so it is held on the fake clock with the stamp masked.
QStringList logForms()
{
    // Nothing refers to it again; it has to be alive while formsOf reads the log records below.
    const kolven::runtime::FakeScheduler clock;
    static const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    QStringList lines = formsOf("Log", Log {LogLevel::warning, QStringLiteral("p"), QStringLiteral("d")});
    // The stamp can turn up in any line that shows a record, so each one is masked in place.
    for (QString& line : lines)
        line.replace(stamp, QStringLiteral("(now)"));
    return lines;
}

// The order of these calls is the order of the stored copy, so moving or inserting a record shifts
// the lines after it. Many records start from defaults and leave it to perturb to fill them;
// others are built by hand where particular contents are wanted.
QStringList allForms()
{
    QStringList out;
    auto add = [&out](const QStringList& lines) { out << lines; };
    add(formsOf("AccessControlProps", AccessControlProps {}));
    add(formsOf("AppSettingProps", AppSettingProps {}));
    add(formsOf("AuthenticationProps", AuthenticationProps {}));
    add(formsOf("ChangeProxyResult", ChangeProxyResult {}));
    // Fills in chosen members on top of the default configuration. The lambda is called on the
    // spot, which keeps the setup inside the one call; the later lambdas work the same way.
    add(formsOf("Config", [] {
        Config c = Config::defaultConfig();
        c.currentProfileId = 8;
        c.davProps = DAVProps {};
        c.excludeSSIDs = {QStringLiteral("home")};
        return c;
    }()));
    add(clashConfigForms());
    add(formsOf("CoreEvent", CoreEvent {CoreEventType::delay, kolven::test_support::j(R"({"name":"n","value":3})")}));
    add(formsOf("CoreMemoryStats", CoreMemoryStats {}));
    // The port is deliberately text inside the definition, and the two empty options go in with
    // password first, so the stored lines show how both are written.
    add(formsOf("CustomProxy", [] {
        CustomProxy p;
        p.id = 6;
        p.definition = kolven::test_support::j(R"({"name":"a","type":"ss","port":"443"})");
        p.order = QStringLiteral("a1");
        p.emptyOptions.insert(ProxyField::password);
        p.emptyOptions.insert(ProxyField::cipher);
        return p;
    }()));
    add(formsOf("DAVProps", DAVProps {}));
    add(formsOf("Delay", Delay {QStringLiteral("n"), QStringLiteral("u"), 3}));
    add(formsOf("Dns", Dns {}));
    add(formsOf("DnsQuery", DnsQuery {}));
    // The date is parsed from the fixed stamp, which keeps this line the same on each run.
    add(formsOf("ExternalProvider", ExternalProvider {QStringLiteral("p"), QStringLiteral("Proxy"), std::nullopt, 2,
        SubscriptionInfo {}, QStringLiteral("HTTP"), QDateTime::fromString(kStampText, Qt::ISODateWithMs)}));
    add(formsOf("FallbackFilter", FallbackFilter {}));
    add(formsOf("Filter", Filter {}));
    add(formsOf("Group", Group {}));
    add(formsOf("HotKeyAction", HotKeyAction {HotAction::mode, 0x70010, {KeyboardModifier::shift, KeyboardModifier::alt}}));
    add(formsOf("IconSetIcon", IconSetIcon {}));
    add(formsOf("IpQuality", IpQuality {}));
    add(logForms());
    add(formsOf("Metadata", Metadata {}));
    add(formsOf("Mitm", Mitm {}));
    add(formsOf("MitmAction", MitmAction {}));
    add(formsOf("MitmBody", MitmBody {}));
    add(formsOf("MitmExchange", MitmExchange {1, QDateTime::fromString(kStampText, Qt::ISODateWithMs)}));
    add(formsOf("MitmExchangeList", MitmExchangeList {true, std::nullopt,
        {MitmExchangeSummary {1, QDateTime::fromString(kStampText, Qt::ISODateWithMs)}}}));
    add(formsOf("MitmExchangeSummary", MitmExchangeSummary {1, QDateTime::fromString(kStampText, Qt::ISODateWithMs)}));
    add(formsOf("NetworkProps", NetworkProps {}));
    add(formsOf("Ntp", Ntp {}));
    add(formsOf("OutboundIpResult", OutboundIpResult {}));
    add(formsOf("PatchClashConfig", PatchClashConfig {}));
    add(formsOf("Profile", [] {
        Profile p;
        p.id = 8;
        p.autoUpdateDuration = std::chrono::hours(24);
        p.selectedMap.insert(QStringLiteral("G"), QStringLiteral("P"));
        p.unfoldSet.insert(QStringLiteral("G"));
        return p;
    }()));
    add(formsOf("ProfileBase", ProfileBase {}));
    // One provider under "pp" gives perturb an object to enter. Its unset values are written as
    // null, so a null filter is first tried as "s-filter" and stays that way if the text changes.
    // With an empty provider map, these inner fields would not be reached.
    add(formsOf("ProfileOverrides", [] {
        ProfileOverrides o;
        o.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::enable};
        o.tunOverrideKeys = {TunOverrideKey::mtu};
        o.proxyProviders.insert(QStringLiteral("pp"), ProxyProviderOptions {});
        return o;
    }()));
    add(formsOf("ProfileTun", ProfileTun {}));
    add(formsOf("ProviderHealthCheck", ProviderHealthCheck {}));
    add(formsOf("ProviderOverride", ProviderOverride {}));
    add(formsOf("ProxiesData", ProxiesData {}));
    add(formsOf("ProxiesStyleProps", ProxiesStyleProps {}));
    // A group read without an id gets a new one, so the "without id" line would differ from run to
    // run. Naming id as fresh writes a fixed note in its place.
    add(formsOf("ProxyGroup", ProxyGroup {}, Json(), {QStringLiteral("id")}));
    add(formsOf("Proxy", Proxy {QStringLiteral("n"), QStringLiteral("Shadowsocks")}));
    add(formsOf("ProxyProviderOptions", ProxyProviderOptions {}));
    add(formsOf("RouteHit", RouteHit {}));
    add(formsOf("Rule", [] {
        Rule r;
        r.id = 4;
        r.profileId = 2;
        r.ruleAction = RuleAction::IP_CIDR;
        r.content = QStringLiteral("10.0.0.0/8");
        r.ruleTarget = QStringLiteral("DIRECT");
        r.noResolve = true;
        r.order = QStringLiteral("a0");
        return r;
    }()));
    add(formsOf("RouteCheck", RouteCheck {3, 4, {true, false}}));
    add(formsOf("RouteSnapshot", RouteSnapshot {}));
    add(formsOf("ServiceCheckItem", ServiceCheckItem {}));
    add(formsOf("Sniffer", Sniffer {}));
    add(formsOf("SnifferConfig", SnifferConfig {}));
    add(formsOf("SubscriptionInfo", SubscriptionInfo {}));
    add(formsOf("TextScale", TextScale {}));
    add(formsOf("ThemeProps", ThemeProps {}));
    add(formsOf("TrackerInfo", TrackerInfo {QStringLiteral("c"), 1, 2, QDateTime::fromString(kStampText, Qt::ISODateWithMs)}));
    add(formsOf("Traffic", Traffic {}));
    add(formsOf("Tun", Tun {}));
    add(formsOf("VpnProps", VpnProps {}));
    add(formsOf("WindowProps", WindowProps {}));
    add(formsOf("InitParams", InitParams {QStringLiteral("/home/k"), 3}));
    add(formsOf("SetupBase", SetupBase {QStringLiteral("p"), QStringLiteral("o")}));
    // Shared by the three records below that take options, so the same values appear alone and
    // nested inside other records.
    const CoreOptions options {QStringLiteral("https://t"), true, 5000, true};
    add(formsOf("CoreOptions", options));
    // Held twice, once empty and once filled, to show both what is written for unset parts and how
    // filled ones look. Both have the same heading, so their position alone tells them apart.
    add(formsOf("SetupParams", SetupParams {}));
    add(formsOf("SetupParams", SetupParams {SetupBase {QStringLiteral("p"), QStringLiteral("o")},
        {{QStringLiteral("G"), QStringLiteral("P")}}, options}));
    add(formsOf("UpdateParams", UpdateParams {}));
    // Captures by reference to reach options, which is fine because the lambda runs within this
    // call.
    add(formsOf("UpdateParams", [&] {
        UpdateParams u;
        u.tun.enable = true;
        u.mixedPort = 7890;
        u.allowLan = true;
        // The casts name enumerators by number, so renumbering one of these enums changes the
        // stored line even if no name changes.
        u.findProcessMode = static_cast<FindProcessMode>(0);
        u.mode = static_cast<Mode>(1);
        u.logLevel = static_cast<LogLevel>(1);
        u.ipv6 = true;
        u.tcpConcurrent = false;
        u.externalController = ExternalControllerStatus::open;
        u.secret = QStringLiteral("s3cret");
        u.unifiedDelay = true;
        u.authentication = {QStringLiteral("user:pass")};
        u.geoAutoUpdate = true;
        u.geoUpdateInterval = 12;
        u.geoXUrl.insert(QStringLiteral("geoip"), QStringLiteral("https://g"));
        u.options = options;
        return u;
    }()));
    add(formsOf("ChangeProxyParams", ChangeProxyParams {QStringLiteral("G"), QStringLiteral("P")}));
    add(formsOf("TestDelayParams", TestDelayParams {QStringLiteral("P"), QStringLiteral("https://t"), 3000}));
    add(formsOf("VpnOptions", VpnOptions {}));
    // These values are matched to members by position, so a member added in the middle shifts the
    // ones after it.
    add(formsOf("VpnOptions", VpnOptions {true, 7890, true, true, AccessControlProps {}, true, true,
        {QStringLiteral("*.local")}, QStringLiteral("gvisor"), {QStringLiteral("0.0.0.0/1")}, 1500,
        QStringLiteral("bbr")}));
    add(formsOf("ServiceCheckParams", ServiceCheckParams {QStringLiteral("P"), {QStringLiteral("netflix")}, 9000}));
    add(formsOf("OutboundIpParams", OutboundIpParams {QStringLiteral("P"), {QStringLiteral("https://ip")}, 9000}));
    // The JSON supplies the starting document for a record that is only read; the default object
    // beside it then serves just to name the type. GeoUpdate below is held the same way.
    add(formsOf("RequestTraffic", RequestTraffic {}, kolven::test_support::j(R"({"id":"a","upload":1,"download":2})")));
    // The outer list holds one route list with a hit and one that is empty, so the stored line
    // shows how each is written.
    add(formsOf("CheckRoutesParams", CheckRoutesParams {{{RouteHit {QStringLiteral("h"), QStringLiteral("p"),
        QStringLiteral("e")}}, {}}}));
    add(formsOf("GeoUpdate", GeoUpdate {},
        kolven::test_support::j(R"({"type":"GeoIP","updating":true,"skipped":true,"error":"e"})")));
    add(formsOf("Script", Script {3, QStringLiteral("label"), QDateTime::fromString(kStampText, Qt::ISODateWithMs),
        QStringLiteral("https://s"), 2}));
    return out;
}

// Gives the test the sealing support from its base fixture, under which the credentials that
// withoutSeals masks are written.
class RecordForms : public kolven::test_support::SealingKeyTest { };

} // namespace

TEST_F(RecordForms, EveryRecordKeepsItsStoredForms)
{
    const QStringList actual = allForms();
    const QString storedPath = QStringLiteral(KOLVEN_FIXTURES_DIR "/models/record_forms.txt");
    QFile stored(storedPath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly | QIODevice::Text)) << storedPath.toStdString();
    // Empty parts are skipped so that the final newline does not count as one more line.
    const QStringList expected = QString::fromUtf8(stored.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // What this build writes, beside the stored copy, for a reader comparing the two.
    QFile written(QStringLiteral(KOLVEN_BINARY_DIR "/record_forms.actual.txt"));
    // Comes before the comparison because the first mismatch leaves the test, and the file is
    // wanted most in that case. Failing to open it is ignored, as no check depends on it.
    if (written.open(QIODevice::WriteOnly | QIODevice::Text))
        written.write(actual.join(QLatin1Char('\n')).toUtf8() + '\n');

    // Stops at the first difference, since one missing line would make those after it differ too.
    // The shorter length bounds the loop, and lines are counted from 1 in the message.
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    // Catches lines added or missing at the end, which the loop above does not reach.
    EXPECT_EQ(actual.size(), expected.size());
}
