#pragma once

#include "models/app_setting_props.h"
#include "models/dav_props.h"
#include "models/hot_key_action.h"
#include "models/json_fields.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "models/theme_props.h"
#include "models/window_props.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::models {

// A theme section missing from the stored document: the defaults with the default seed colour.
[[nodiscard]] ThemeProps documentDefaultThemeProps();

// The persisted settings document (preference key "config").
struct Config {
    std::optional<qint64> currentProfileId;
    std::vector<HotKeyAction> hotKeyActions;
    AppSettingProps appSettingProps;
    std::optional<DAVProps> davProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps = documentDefaultThemeProps();
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps; // stored as "windowGeometry"
    PatchClashConfig patchClashConfig;
    QStringList excludeSSIDs;

    // Runs the legacy migrations and fails with the first error.
    [[nodiscard]] static Config strictFromJson(const json::Json& o);
    // Salvaging: a damaged value costs only itself ("config").
    [[nodiscard]] static Config fromJson(const json::Json& o);
    // None gives the default document, with the five default hot keys.
    [[nodiscard]] static Config realFromJson(const std::optional<json::Json>& o);
    [[nodiscard]] static Config defaultConfig();

    // The stored form: credentials sealed with the local configuration key.
    [[nodiscard]] json::Json toJson() const;
    // Credentials show as asterisks.
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Config&, const Config&) = default;
};

// Legacy migrations of the whole document; each returns the input itself when it has nothing to do.
[[nodiscard]] json::Json withLegacyRouteMode(const json::Json& document);
[[nodiscard]] json::Json withLegacyTestUrl(const json::Json& document);
[[nodiscard]] Config withLegacyOverrideDns(const Config& config, const json::Json& stored);

} // namespace kolven::models
