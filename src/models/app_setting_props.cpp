#include "models/app_setting_props.h"

#include "util/salvage.h"
#include "models/record_text.h"

#include <set>

namespace kolven::models {

namespace {

using W = DashboardWidget;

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

std::optional<W> widgetOf(const Json& element)
{
    if (!element.is_string())
        return std::nullopt;
    const auto& name = element.get_ref<const std::string&>();
    if (auto w = legacyWidget(name))
        return w;
    return kDashboardWidgetNames.find(std::string_view(name));
}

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
    const Json& legacy = json::at(o, "showLabel");
    return legacy.is_boolean() ? legacy : Json(nullptr);
}

Json readTabAnimation(const Json& o)
{
    if (o.contains("tabAnimation"))
        return o.at("tabAnimation");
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
    const QString custom = QString::fromStdString(legacy.get<std::string>()).trimmed();
    if (custom.isEmpty() || defaultUserAgents().contains(custom))
        return nullptr;
    return json::strList(QStringList(defaultUserAgents()) << custom);
}

Json widgetsJson(const DashboardWidgets& widgets)
{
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

DashboardWidgets widgetsField(const Json& o, const char* key, const std::optional<Json>& fallback)
{
    const Json& v = json::at(o, key);
    if (v.is_null())
        return dashboardWidgetsFromJson(fallback);
    if (!v.is_array())
        json::failType(key, "array", v);
    return dashboardWidgetsFromJson(v);
}

} // namespace

const DashboardWidgets& platformDefaultDashboardWidgets()
{
    static const DashboardWidgets kDefault {W::currentOutbound, W::networkSpeed, W::outboundMode, W::vpnButton,
        W::networkTakeover, W::intranetIp, W::serviceStatus, W::profiles, W::proxyGroups, W::connectionStats};
    return kDefault;
}

const DashboardWidgets& defaultXboardDashboardWidgets()
{
    static const DashboardWidgets kDefault {W::currentOutbound, W::outboundMode, W::profiles};
    return kDefault;
}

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
    if (hasCurrentOutbound)
        return mapped;

    // A list from before the current-outbound card existed.
    std::set<std::string> names;
    for (const auto& e : list)
        if (e.is_string())
            names.insert(e == "outboundModeV2" ? std::string("outboundMode") : e.get<std::string>());
    const std::set<std::string> kFormerDefault {"networkSpeed", "systemProxyButton", "tunButton", "outboundMode",
        "networkDetection", "trafficUsage", "intranetIp"};
    bool allStrings = std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_string(); });
    if (allStrings && names == kFormerDefault)
        return platformDefaultDashboardWidgets();

    if (mapped.empty()) {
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

Filter Filter::fromJson(const Json& o)
{
    json::requireObject(o, "filter");
    return {json::requiredText(o, "label"), json::requiredText(o, "regex")};
}

Json Filter::toJson() const
{
    Json o = Json::object();
    o["label"] = json::str(label);
    o["regex"] = json::str(regex);
    return o;
}

QString Filter::toString() const { return text::Record("Filter").add("label", label).add("regex", regex).str(); }

const std::vector<Filter>& defaultFilters()
{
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

AppSettingProps AppSettingProps::fromJson(const Json& o)
{
    json::requireObject(o, "appSettingProps");
    AppSettingProps a;
    a.locale = json::optText(o, "locale");
    a.dashboardWidgets = widgetsField(o, "dashboardWidgets", std::nullopt);
    a.xboardDashboardWidgets = widgetsField(o, "xboardDashboardWidgets", widgetsJson(defaultXboardDashboardWidgets()));
    a.adaptiveXboardDashboard = json::boolean(o, "adaptiveXboardDashboard", false);
    a.onlyStatisticsProxy = json::boolean(o, "onlyStatisticsProxy", false);
    a.showNotificationStopAction = json::boolean(o, "showNotificationStopAction", true);
    a.autoLaunch = json::boolean(o, "autoLaunch", false);
    a.silentLaunch = json::boolean(o, "silentLaunch", false);
    a.autoRun = json::boolean(o, "autoRun", false);
    a.openLogs = json::boolean(o, "openLogs", false);
    a.closeConnections = json::boolean(o, "closeConnections", true);
    a.requestFeed = json::enumField(o, "requestFeed", kRequestFeedNames, RequestFeed::live);
    a.delayTestTimeout = json::integer(o, "delayTestTimeout", 8000);
    const Json tab = readTabAnimation(o);
    a.tabAnimation = tab.is_null() ? TabAnimation::fade : json::enumValue(kTabAnimationNames, tab);
    a.floatingNavigationBar = json::boolean(o, "floatingNavigationBar", true);
    a.autoCheckUpdate = json::boolean(o, "autoCheckUpdate", true);
    a.skippedUpdateVersions = json::textList(o, "skippedUpdateVersions");
    const Json sidebar = readSidebarExpanded(o);
    a.sidebarExpanded = sidebar.is_null() ? true : json::toBool(sidebar, "sidebarExpanded");
    a.acceptedDisclaimerVersion = json::integer(o, "acceptedDisclaimerVersion", 0);
    a.minimizeOnExit = json::boolean(o, "minimizeOnExit", true);
    a.hidden = json::boolean(o, "hidden", false);
    a.developerMode = json::boolean(o, "developerMode", false);
    a.restoreStrategy = json::enumField(o, "restoreStrategy", kRestoreStrategyNames, RestoreStrategy::compatible);
    a.showTrayTitle = json::boolean(o, "showTrayTitle", true);
    a.monochromeTrayIcon = json::boolean(o, "monochromeTrayIcon", false);
    a.checkCertificate = json::boolean(o, "checkCertificate", true);
    const Json agents = readUserAgents(o);
    if (!agents.is_null())
        a.userAgents = json::toTextList(agents, "userAgents");
    const Json& filters = json::at(o, "filters");
    if (!filters.is_null()) {
        if (!filters.is_array())
            json::failType("filters", "array", filters);
        a.filters.clear();
        for (const auto& f : filters)
            a.filters.push_back(Filter::fromJson(f));
    }
    a.hideIp = json::boolean(o, "hideIp", false);
    a.editorLineWrap = json::boolean(o, "editorLineWrap", false);
    a.editorFontSize = json::enumField(o, "editorFontSize", kEditorFontSizeNames, EditorFontSize::standard);
    a.serviceOrder = json::textList(o, "serviceOrder");
    a.disabledServices = json::textList(o, "disabledServices");
    const Json& widths = json::at(o, "tableColumnWidths");
    if (!widths.is_null()) {
        json::requireObject(widths, "tableColumnWidths");
        for (auto it = widths.begin(); it != widths.end(); ++it) {
            json::requireObject(it.value(), "tableColumnWidths");
            auto& columns = a.tableColumnWidths[QString::fromStdString(it.key())];
            for (auto c = it.value().begin(); c != it.value().end(); ++c)
                columns[QString::fromStdString(c.key())] = json::toReal(c.value(), "tableColumnWidths");
        }
    }
    a.recordGroupings = json::textMap(o, "recordGroupings");
    return a;
}

AppSettingProps AppSettingProps::safeFromJson(const Json& o)
{
    return util::decodeSalvaging(QStringLiteral("app settings"), o.is_null() ? Json::object() : o,
        [](const Json& d) { return fromJson(d); });
}

Json AppSettingProps::toJson() const
{
    Json o = Json::object();
    o["locale"] = json::optStr(locale);
    o["dashboardWidgets"] = widgetsJson(dashboardWidgets);
    o["xboardDashboardWidgets"] = widgetsJson(xboardDashboardWidgets);
    o["adaptiveXboardDashboard"] = adaptiveXboardDashboard;
    o["onlyStatisticsProxy"] = onlyStatisticsProxy;
    o["showNotificationStopAction"] = showNotificationStopAction;
    o["autoLaunch"] = autoLaunch;
    o["silentLaunch"] = silentLaunch;
    o["autoRun"] = autoRun;
    o["openLogs"] = openLogs;
    o["closeConnections"] = closeConnections;
    o["requestFeed"] = kRequestFeedNames.name(requestFeed);
    o["delayTestTimeout"] = delayTestTimeout;
    o["tabAnimation"] = kTabAnimationNames.name(tabAnimation);
    o["floatingNavigationBar"] = floatingNavigationBar;
    o["autoCheckUpdate"] = autoCheckUpdate;
    o["skippedUpdateVersions"] = json::strList(skippedUpdateVersions);
    o["sidebarExpanded"] = sidebarExpanded;
    o["acceptedDisclaimerVersion"] = acceptedDisclaimerVersion;
    o["minimizeOnExit"] = minimizeOnExit;
    o["hidden"] = hidden;
    o["developerMode"] = developerMode;
    o["restoreStrategy"] = kRestoreStrategyNames.name(restoreStrategy);
    o["showTrayTitle"] = showTrayTitle;
    o["monochromeTrayIcon"] = monochromeTrayIcon;
    o["checkCertificate"] = checkCertificate;
    o["userAgents"] = json::strList(userAgents);
    Json filterList = Json::array();
    for (const auto& f : filters)
        filterList.push_back(f.toJson());
    o["filters"] = std::move(filterList);
    o["hideIp"] = hideIp;
    o["editorLineWrap"] = editorLineWrap;
    o["editorFontSize"] = kEditorFontSizeNames.name(editorFontSize);
    o["serviceOrder"] = json::strList(serviceOrder);
    o["disabledServices"] = json::strList(disabledServices);
    Json widths = Json::object();
    for (const auto& [table, columns] : tableColumnWidths) {
        Json c = Json::object();
        for (const auto& [column, width] : columns)
            c[column.toStdString()] = width;
        widths[table.toStdString()] = std::move(c);
    }
    o["tableColumnWidths"] = std::move(widths);
    o["recordGroupings"] = json::strMap(recordGroupings);
    return o;
}

QString AppSettingProps::toString() const
{
    return text::Record("AppSettingProps")
        .add("locale", locale)
        .add("dashboardWidgets", widgetsText(dashboardWidgets))
        .add("xboardDashboardWidgets", widgetsText(xboardDashboardWidgets))
        .add("adaptiveXboardDashboard", adaptiveXboardDashboard)
        .add("onlyStatisticsProxy", onlyStatisticsProxy)
        .add("showNotificationStopAction", showNotificationStopAction)
        .add("autoLaunch", autoLaunch)
        .add("silentLaunch", silentLaunch)
        .add("autoRun", autoRun)
        .add("openLogs", openLogs)
        .add("closeConnections", closeConnections)
        .add("requestFeed", enumText("RequestFeed", kRequestFeedNames, requestFeed))
        .add("delayTestTimeout", delayTestTimeout)
        .add("tabAnimation", enumText("TabAnimation", kTabAnimationNames, tabAnimation))
        .add("floatingNavigationBar", floatingNavigationBar)
        .add("autoCheckUpdate", autoCheckUpdate)
        .add("skippedUpdateVersions", skippedUpdateVersions)
        .add("sidebarExpanded", sidebarExpanded)
        .add("acceptedDisclaimerVersion", acceptedDisclaimerVersion)
        .add("minimizeOnExit", minimizeOnExit)
        .add("hidden", hidden)
        .add("developerMode", developerMode)
        .add("restoreStrategy", enumText("RestoreStrategy", kRestoreStrategyNames, restoreStrategy))
        .add("showTrayTitle", showTrayTitle)
        .add("monochromeTrayIcon", monochromeTrayIcon)
        .add("checkCertificate", checkCertificate)
        .add("userAgents", userAgents)
        .add("filters", filters)
        .add("hideIp", hideIp)
        .add("editorLineWrap", editorLineWrap)
        .add("editorFontSize", enumText("EditorFontSize", kEditorFontSizeNames, editorFontSize))
        .add("serviceOrder", serviceOrder)
        .add("disabledServices", disabledServices)
        .add("tableColumnWidths", tableColumnWidths)
        .add("recordGroupings", recordGroupings)
        .str();
}

} // namespace kolven::models
