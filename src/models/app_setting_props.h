/*
 * Defines the application settings record, the enums it uses and the names under which their
 * values are stored. The member initialisers are the settings of a fresh record, partly taken from
 * the shared default lists declared here. Strict and salvaging reads both produce this record, and
 * equality covers all its members.
 */
#pragma once

#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kolven::models {

// Names are paired with values by position, here and in the tables below, so reorder an enum and
// its table together. The names are what gets stored, so changing one breaks saved settings.
enum class RequestFeed { recent, live };
inline constexpr EnumNames<RequestFeed, 2> kRequestFeedNames {{"recent", "live"}};
enum class TabAnimation { slide, fade };
inline constexpr EnumNames<TabAnimation, 2> kTabAnimationNames {{"slide", "fade"}};
enum class RestoreStrategy { compatible, override };
inline constexpr EnumNames<RestoreStrategy, 2> kRestoreStrategyNames {{"compatible", "override"}};
enum class EditorFontSize { standard, large, extraLarge };
inline constexpr EnumNames<EditorFontSize, 3> kEditorFontSizeNames {{"standard", "large", "extraLarge"}};

// The order here has to match the name table and does not set the layout; that comes from the
// default lists. A new card needs a value, a name at the same place and a higher table size.
enum class DashboardWidget {
    currentOutbound,
    networkSpeed,
    outboundMode,
    vpnButton,
    networkTakeover,
    serviceStatus,
    profiles,
    proxyGroups,
    connectionStats,
    intranetIp,
    memoryInfo,
};
inline constexpr EnumNames<DashboardWidget, 11> kDashboardWidgetNames {{"currentOutbound", "networkSpeed",
    "outboundMode", "vpnButton", "networkTakeover", "serviceStatus", "profiles", "proxyGroups", "connectionStats",
    "intranetIp", "memoryInfo"}};

using DashboardWidgets = std::vector<DashboardWidget>;
// The default lists are returned as references to function-local statics, valid for the rest of
// the run; copy before changing one.
[[nodiscard]] const DashboardWidgets& platformDefaultDashboardWidgets();
[[nodiscard]] const DashboardWidgets& defaultXboardDashboardWidgets();
// A stored card list (or none) as cards, with the legacy names and layouts mapped over.
[[nodiscard]] DashboardWidgets dashboardWidgetsFromJson(const std::optional<json::Json>& stored);

// A named node-name filter preset.
struct Filter {
    // Both texts must be present when a filter is read; there is no default for either.
    QString label;
    QString regex;

    [[nodiscard]] static Filter fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Filter&, const Filter&) = default;
};

[[nodiscard]] const std::vector<Filter>& defaultFilters();
[[nodiscard]] const QStringList& defaultUserAgents();

using TableColumnWidths = std::map<QString, std::map<QString, double>>;

struct AppSettingProps {
    std::optional<QString> locale;
    DashboardWidgets dashboardWidgets = platformDefaultDashboardWidgets();
    DashboardWidgets xboardDashboardWidgets = defaultXboardDashboardWidgets();
    bool adaptiveXboardDashboard = false;
    bool onlyStatisticsProxy = false;
    bool showNotificationStopAction = true;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    RequestFeed requestFeed = RequestFeed::live;
    qint64 delayTestTimeout = 8000;
    // The reader for this key has its own fallback, which must stay equal to this value; so do
    // those for sidebarExpanded and userAgents.
    TabAnimation tabAnimation = TabAnimation::fade;
    bool floatingNavigationBar = true;
    bool autoCheckUpdate = true;
    QStringList skippedUpdateVersions;
    bool sidebarExpanded = true;
    qint64 acceptedDisclaimerVersion = 0;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;
    bool monochromeTrayIcon = false;
    bool checkCertificate = true;
    QStringList userAgents = defaultUserAgents();
    std::vector<Filter> filters = defaultFilters();
    bool hideIp = false;
    bool editorLineWrap = false;
    EditorFontSize editorFontSize = EditorFontSize::standard;
    QStringList serviceOrder;
    QStringList disabledServices;
    // Outer key is the table, inner key the column, value the width.
    TableColumnWidths tableColumnWidths;
    std::map<QString, QString> recordGroupings;

    // Fails on the first damaged value; reads the legacy "showLabel", "isAnimateToPage" and
    // "customUserAgent".
    [[nodiscard]] static AppSettingProps fromJson(const json::Json& o);
    // A damaged value costs only itself ("app settings").
    [[nodiscard]] static AppSettingProps safeFromJson(const json::Json& o);
    // Writes the current keys alone, so saving a record read from legacy keys completes its move
    // to the new ones.
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const AppSettingProps&, const AppSettingProps&) = default;
};

} // namespace kolven::models
