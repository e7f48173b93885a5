/*
 * Turns the application settings into JSON and back, driven by one table of fields per record.
 * Most entries just name a key and a member; those with a history or a nested shape bring their
 * own readers, which look at the current key first and then at an older one. Stored dashboard
 * lists take a longer path: each name is mapped to a present card, repeats are dropped, and lists
 * without the current-outbound card are brought up to today's layout. The default lists here serve
 * both as member defaults and as the fallback when a stored value is null.
 */
#include "models/app_setting_props.h"

#include "util/salvage.h"
#include "models/record_fields.h"

#include <set>

namespace kolven::models {

namespace {

using W = DashboardWidget;

// Several old cards were folded into one, so different names can give the same card:
// "connections", "requests" and "dnsQueries" all become connectionStats. Callers that build a list
// must therefore drop repeats.
std::optional<W> legacyWidget(const std::string& name)
{
    static const std::map<std::string, W> kLegacy {
        {"networkDetection", W::intranetIp},
        {"outboundModeV2", W::outboundMode},
        {"systemProxyButton", W::networkTakeover},
        {"tunButton", W::networkTakeover},
        {"connections", W::connectionStats},
        {"requests", W::connectionStats},
        {"dnsQueries", W::connectionStats},
        {"trafficUsage", W::networkSpeed},
    };
    auto it = kLegacy.find(name);
    if (it != kLegacy.end())
        return it->second;
    return std::nullopt;
}

// Gives nothing for an element that is not a string or whose name is unknown, so one odd entry is
// skipped without failing the list.
std::optional<W> widgetOf(const Json& element)
{
    if (!element.is_string())
        return std::nullopt;
    const auto& name = element.get_ref<const std::string&>();
    if (auto w = legacyWidget(name))
        return w;
    return kDashboardWidgetNames.find(std::string_view(name));
}

// Keeps the position of the first occurrence; a linear search is enough for lists this short.
void appendUnique(DashboardWidgets& out, W w)
{
    if (std::find(out.begin(), out.end(), w) == out.end())
        out.push_back(w);
}

// Legacy keys: the current key wins whenever present, even as null.
Json readSidebarExpanded(const Json& o)
{
    if (o.contains("sidebarExpanded"))
        return o.at("sidebarExpanded");
    // A legacy value that is not a boolean counts as absent and does not fail the read, unlike a
    // damaged current key.
    const Json& legacy = json::at(o, "showLabel");
    return legacy.is_boolean() ? legacy : Json(nullptr);
}

Json readTabAnimation(const Json& o)
{
    if (o.contains("tabAnimation"))
        return o.at("tabAnimation");
    // The old switch was a boolean: true becomes "slide" and false "fade". Null tells the table's
    // reader to take its default.
    const Json& legacy = json::at(o, "isAnimateToPage");
    if (legacy.is_boolean())
        return legacy.get<bool>() ? "slide" : "fade";
    return nullptr;
}

Json readUserAgents(const Json& o)
{
    if (o.contains("userAgents"))
        return o.at("userAgents");
    const Json& legacy = json::at(o, "customUserAgent");
    if (!legacy.is_string())
        return nullptr;
    // The old setting held one custom agent. It is added after the defaults, so " my-agent " gives
    // three entries ending in "my-agent"; a blank one or one equal to a default adds nothing and
    // gives null.
    const QString custom = QString::fromStdString(legacy.get<std::string>()).trimmed();
    if (custom.isEmpty() || defaultUserAgents().contains(custom))
        return nullptr;
    return json::strList(QStringList(defaultUserAgents()) << custom);
}

Json widgetsJson(const DashboardWidgets& widgets)
{
    // Starts as an array so that no cards are written as [] and not as null: null reads back as
    // the fallback list, [] as the current-outbound card alone.
    Json a = Json::array();
    for (auto w : widgets)
        a.push_back(kDashboardWidgetNames.name(w));
    return a;
}

QString widgetsText(const DashboardWidgets& widgets)
{
    QStringList parts;
    for (auto w : widgets)
        parts << enumText("DashboardWidget", kDashboardWidgetNames, w);
    return text::show(parts);
}

// Null takes the fallback, which runs through the same mapping as a stored list; any other value
// that is not an array is a type error under this key.
DashboardWidgets widgetsField(const Json& o, const char* key, const std::optional<Json>& fallback)
{
    const Json& v = json::at(o, key);
    if (v.is_null())
        return dashboardWidgetsFromJson(fallback);
    if (!v.is_array())
        json::failType(key, "array", v);
    return dashboardWidgetsFromJson(v);
}

// Builds the reader, the writer and the text form for one card list, so both dashboards share the
// same rules. The lambdas keep the key as a bare pointer, so it must outlive the table, as a
// string literal does. The fallback is a function, called at each read.
fieldtable::Field<AppSettingProps> widgetsEntry(const char* key, DashboardWidgets AppSettingProps::*member,
                                            std::optional<Json> (*fallback)())
{
    return {key, key, [key, member, fallback](AppSettingProps& a, const Json& o) { a.*member = widgetsField(o, key, fallback()); },
        [member](const AppSettingProps& a) { return widgetsJson(a.*member); },
        [member](const AppSettingProps& a) { return widgetsText(a.*member); }};
}

// Reads table name to column name to width, as in {"rules": {"type": 120}}. Null gives an empty
// map; a level that is not an object fails.
TableColumnWidths columnWidthsOf(const Json& o)
{
    TableColumnWidths out;
    const Json& widths = json::at(o, "tableColumnWidths");
    if (widths.is_null())
        return out;
    json::requireObject(widths, "tableColumnWidths");
    for (auto it = widths.begin(); it != widths.end(); ++it) {
        json::requireObject(it.value(), "tableColumnWidths");
        // Creates the table's entry even if it has no columns, so an empty table survives a read
        // and a write.
        auto& columns = out[QString::fromStdString(it.key())];
        for (auto c = it.value().begin(); c != it.value().end(); ++c)
            columns[QString::fromStdString(c.key())] = json::toReal(c.value(), "tableColumnWidths");
    }
    return out;
}

Json columnWidthsJson(const TableColumnWidths& tables)
{
    // An explicit object, so an empty map is written as {} and not as null.
    Json widths = Json::object();
    for (const auto& [table, columns] : tables) {
        Json c = Json::object();
        for (const auto& [column, width] : columns)
            c[column.toStdString()] = width;
        widths[table.toStdString()] = std::move(c);
    }
    return widths;
}

const fieldtable::LazyRecordFields<Filter> kFilterFields {[] {
    return fieldtable::RecordFields<Filter> {"Filter", "filter", {
        {"label", &Filter::label, fieldtable::Need::required},
        {"regex", &Filter::regex, fieldtable::Need::required},
    }};
}};

// Legacy keys and the dashboard lists are read by hand; the rest follows the shared rules.
const fieldtable::LazyRecordFields<AppSettingProps> kAppSettingPropsFields {[] {
    // The first text of each entry is the key in stored settings; renaming one loses the saved
    // value unless the reader also accepts the old key, as the tabAnimation, sidebarExpanded and
    // userAgents readers do.
    return fieldtable::RecordFields<AppSettingProps> {"AppSettingProps", "appSettingProps", {
        {"locale", &AppSettingProps::locale},
        widgetsEntry("dashboardWidgets", &AppSettingProps::dashboardWidgets, [] { return std::optional<Json>(); }),
        widgetsEntry("xboardDashboardWidgets", &AppSettingProps::xboardDashboardWidgets,
            [] { return std::optional<Json>(widgetsJson(defaultXboardDashboardWidgets())); }),
        {"adaptiveXboardDashboard", &AppSettingProps::adaptiveXboardDashboard},
        {"onlyStatisticsProxy", &AppSettingProps::onlyStatisticsProxy},
        {"showNotificationStopAction", &AppSettingProps::showNotificationStopAction},
        {"autoLaunch", &AppSettingProps::autoLaunch},
        {"silentLaunch", &AppSettingProps::silentLaunch},
        {"autoRun", &AppSettingProps::autoRun},
        {"openLogs", &AppSettingProps::openLogs},
        {"closeConnections", &AppSettingProps::closeConnections},
        {"requestFeed", &AppSettingProps::requestFeed, kRequestFeedNames, "RequestFeed"},
        {"delayTestTimeout", &AppSettingProps::delayTestTimeout},
        {"tabAnimation", "tabAnimation",
            [](AppSettingProps& a, const Json& o) {
                const Json tab = readTabAnimation(o);
                // Null stands for both a missing and a null setting. The fallback repeats the
                // member's default in the header, so change the two together; the same holds for
                // sidebarExpanded and userAgents.
                a.tabAnimation = tab.is_null() ? TabAnimation::fade : json::enumValue(kTabAnimationNames, tab);
            },
            [](const AppSettingProps& a) { return Json(kTabAnimationNames.name(a.tabAnimation)); },
            [](const AppSettingProps& a) { return enumText("TabAnimation", kTabAnimationNames, a.tabAnimation); }},
        {"floatingNavigationBar", &AppSettingProps::floatingNavigationBar},
        {"autoCheckUpdate", &AppSettingProps::autoCheckUpdate},
        {"skippedUpdateVersions", &AppSettingProps::skippedUpdateVersions},
        {"sidebarExpanded", &AppSettingProps::sidebarExpanded,
            [](const Json& o) {
                const Json sidebar = readSidebarExpanded(o);
                return sidebar.is_null() ? true : json::toBool(sidebar, "sidebarExpanded");
            }},
        {"acceptedDisclaimerVersion", &AppSettingProps::acceptedDisclaimerVersion},
        {"minimizeOnExit", &AppSettingProps::minimizeOnExit},
        {"hidden", &AppSettingProps::hidden},
        {"developerMode", &AppSettingProps::developerMode},
        {"restoreStrategy", &AppSettingProps::restoreStrategy, kRestoreStrategyNames, "RestoreStrategy"},
        {"showTrayTitle", &AppSettingProps::showTrayTitle},
        {"monochromeTrayIcon", &AppSettingProps::monochromeTrayIcon},
        {"checkCertificate", &AppSettingProps::checkCertificate},
        {"userAgents", &AppSettingProps::userAgents,
            [](const Json& o) {
                const Json agents = readUserAgents(o);
                return agents.is_null() ? defaultUserAgents() : json::toTextList(agents, "userAgents");
            }},
        {"filters", &AppSettingProps::filters},
        {"hideIp", &AppSettingProps::hideIp},
        {"editorLineWrap", &AppSettingProps::editorLineWrap},
        {"editorFontSize", &AppSettingProps::editorFontSize, kEditorFontSizeNames, "EditorFontSize"},
        {"serviceOrder", &AppSettingProps::serviceOrder},
        {"disabledServices", &AppSettingProps::disabledServices},
        {"tableColumnWidths", "tableColumnWidths",
            [](AppSettingProps& a, const Json& o) { a.tableColumnWidths = columnWidthsOf(o); },
            [](const AppSettingProps& a) { return columnWidthsJson(a.tableColumnWidths); },
            [](const AppSettingProps& a) { return text::show(a.tableColumnWidths); }},
        {"recordGroupings", &AppSettingProps::recordGroupings},
    }};
}};

} // namespace

const DashboardWidgets& platformDefaultDashboardWidgets()
{
    // The order is the layout order. Ten of the eleven cards are here; memoryInfo is left out.
    static const DashboardWidgets kDefault {W::currentOutbound, W::networkSpeed, W::outboundMode, W::vpnButton,
        W::networkTakeover, W::intranetIp, W::serviceStatus, W::profiles, W::proxyGroups, W::connectionStats};
    return kDefault;
}

const DashboardWidgets& defaultXboardDashboardWidgets()
{
    // Must keep currentOutbound: this list also passes through dashboardWidgetsFromJson as a
    // fallback, which would otherwise put that card in front.
    static const DashboardWidgets kDefault {W::currentOutbound, W::outboundMode, W::profiles};
    return kDefault;
}

// Checks run from the surest sign to the weakest: no list, a list with the current-outbound card,
// the exact former default, nothing recognised, and last a customised older list. For example
// ["tunButton", "requests", "connections"] becomes currentOutbound, networkTakeover,
// connectionStats.
DashboardWidgets dashboardWidgetsFromJson(const std::optional<Json>& stored)
{
    if (!stored || !stored->is_array())
        return platformDefaultDashboardWidgets();
    const Json& list = *stored;

    bool hasCurrentOutbound = false;
    for (const auto& e : list)
        if (e == "currentOutbound")
            hasCurrentOutbound = true;

    DashboardWidgets mapped;
    for (const auto& e : list)
        if (auto w = widgetOf(e))
            appendUnique(mapped, *w);
    // The card's presence marks a current layout, so its order and its position for that card are
    // kept as stored.
    if (hasCurrentOutbound)
        return mapped;

    // A list from before the current-outbound card existed.
    std::set<std::string> names;
    // Both spellings of the outbound card count as one here, so either matches the former default.
    // A set is used because order and repeats do not matter for that test.
    for (const auto& e : list)
        if (e.is_string())
            names.insert(e == "outboundModeV2" ? std::string("outboundMode") : e.get<std::string>());
    // An untouched former default is replaced by today's ten cards; plain mapping would leave just
    // five, since its seven names fold into four and currentOutbound is added.
    const std::set<std::string> kFormerDefault {"networkSpeed", "systemProxyButton", "tunButton", "outboundMode",
        "networkDetection", "trafficUsage", "intranetIp"};
    // The set above skips elements that are not strings, so without this check a list with a stray
    // number could still pass as the former default.
    bool allStrings = std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_string(); });
    if (allStrings && names == kFormerDefault)
        return platformDefaultDashboardWidgets();

    if (mapped.empty()) {
        // True for an empty list as well, so [] and ["runTime"] both give the current-outbound
        // card alone, while ["foo"] gives the platform default.
        const bool onlyRemoved = std::all_of(list.begin(), list.end(), [](const Json& e) {
            return e == "runTime" || e == "overrideDnsButton" || e == "overrideNtpButton";
        });
        return onlyRemoved ? DashboardWidgets {W::currentOutbound} : platformDefaultDashboardWidgets();
    }
    DashboardWidgets out {W::currentOutbound};
    for (auto w : mapped)
        appendUnique(out, w);
    return out;
}

KOLVEN_RECORD_BY_FIELDS(Filter, kFilterFields)

const std::vector<Filter>& defaultFilters()
{
    // The patterns ignore case. Look-arounds keep short codes from matching inside words: "US-1"
    // matches the United States filter, "Russia" does not. The last four presets pick out notices
    // listed among the nodes, not regions.
    static const std::vector<Filter> kFilters {
        {QStringLiteral("Hong Kong"), QStringLiteral(u"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong")},
        {QStringLiteral("Taiwan"), QStringLiteral(u"(?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan")},
        {QStringLiteral("Japan"),
            QStringLiteral(u"(?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka")},
        {QStringLiteral("Singapore"), QStringLiteral(u"(?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore")},
        {QStringLiteral("United States"),
            QStringLiteral(
                u"(?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\\s*states")},
        {QStringLiteral("South Korea"),
            QStringLiteral(u"(?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul")},
        {QStringLiteral("United Kingdom"),
            QStringLiteral(
                u"(?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\\s*kingdom|britain|london")},
        {QStringLiteral("Remaining Traffic"), QStringLiteral(u"(?i)剩余|剩餘|已用|流量\\s*[:：]|traffic|remaining")},
        {QStringLiteral("Expiry Date"), QStringLiteral(u"(?i)到期|过期|過期|有效期|expir")},
        {QStringLiteral("Traffic Reset"), QStringLiteral(u"(?i)重置|reset")},
        {QStringLiteral("Website & Notices"),
            QStringLiteral(u"(?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z])")},
    };
    return kFilters;
}

const QStringList& defaultUserAgents()
{
    static const QStringList kAgents {QStringLiteral("clash-verge/v2.4.2"), QStringLiteral("ClashforWindows/0.19.23")};
    return kAgents;
}

KOLVEN_RECORD_BY_FIELDS(AppSettingProps, kAppSettingPropsFields)

AppSettingProps AppSettingProps::safeFromJson(const Json& o)
{
    // Null settings are read as an empty object, so each field falls back to its default instead
    // of failing on the type.
    return util::decodeSalvaging(QStringLiteral("app settings"), o.is_null() ? Json::object() : o,
        [](const Json& d) { return fromJson(d); });
}

} // namespace kolven::models
