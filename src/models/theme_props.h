/*
 * Declares the appearance records together with their enums and the texts that stand for them in
 * JSON. Each enum is followed by a name table in the same order, and the field tables use these to
 * translate members. The member initialisers are the defaults, and some readers repeat them for
 * null or unknown input, so a default may have to change in two places.
 */
#pragma once

#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QString>

#include <optional>
#include <vector>

namespace kolven::models {

// Enumerators and texts correspond by position, here and in the pairs below. A new enumerator
// needs its text at the same index and a higher count in the table type.
enum class ThemeMode { system, light, dark };
inline constexpr EnumNames<ThemeMode, 3> kThemeModeNames {{"system", "light", "dark"}};
enum class ColorStyle { vivid, tinted, soft, monochrome };
inline constexpr EnumNames<ColorStyle, 4> kColorStyleNames {{"vivid", "tinted", "soft", "monochrome"}};
enum class LiquidGlassMode { none, standard, ultra };
inline constexpr EnumNames<LiquidGlassMode, 3> kLiquidGlassModeNames {{"none", "standard", "ultra"}};

enum class ProxiesType { tab, list };
inline constexpr EnumNames<ProxiesType, 2> kProxiesTypeNames {{"tab", "list"}};
enum class ProxiesSortType { none, delay, name };
inline constexpr EnumNames<ProxiesSortType, 3> kProxiesSortTypeNames {{"none", "delay", "name"}};
enum class ProxiesLayout { loose, standard, tight };
inline constexpr EnumNames<ProxiesLayout, 3> kProxiesLayoutNames {{"loose", "standard", "tight"}};
// These texts are what settings store. When one is renamed, its old text belongs in the matching
// former-name table, or stored values fall back to the default.
enum class ProxiesIconStyle { filled, plain, hidden };
inline constexpr EnumNames<ProxiesIconStyle, 3> kProxiesIconStyleNames {{"filled", "plain", "hidden"}};
enum class ProxyCardType { loose, standard, compact };
inline constexpr EnumNames<ProxyCardType, 3> kProxyCardTypeNames {{"loose", "standard", "compact"}};

// Needs the 64-bit type: the value is 4278221567, beyond the range of a signed 32-bit integer.
inline constexpr qint64 kDefaultPrimaryColor = 0xFF007AFF;
[[nodiscard]] const std::vector<qint64>& defaultPrimaryColors();

// The factor is kept apart from the switch, so turning scaling off does not lose it.
struct TextScale {
    bool enable = false;
    double scale = 1.0;

    [[nodiscard]] static TextScale fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TextScale&, const TextScale&) = default;
};

struct ThemeProps {
    std::optional<qint64> primaryColor; // none follows the system accent colour
    // Each instance gets its own copy, so editing the list leaves the shared defaults alone.
    std::vector<qint64> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::system;
    ColorStyle colorStyle = ColorStyle::vivid;
    bool pureBlack = false;
    bool sidebarBlur = false;
    // Applies when the stored value is null; an older boolean true reads as standard instead.
    LiquidGlassMode liquidGlass = LiquidGlassMode::ultra;
    TextScale textScale;
    std::optional<QString> fontFamily; // stored as "systemFontFamily"

    // Understands the legacy "schemeVariant" and a boolean "liquidGlass".
    [[nodiscard]] static ThemeProps fromJson(const json::Json& o);
    // Null gives the defaults; otherwise a damaged value costs only itself ("theme settings").
    [[nodiscard]] static ThemeProps safeFromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ThemeProps&, const ThemeProps&) = default;
};

struct ProxiesStyleProps {
    ProxiesType type = ProxiesType::list;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
    ProxyCardType cardType = ProxyCardType::standard;

    // Strict for type, sort type and layout; lenient for icon style and card type.
    [[nodiscard]] static ProxiesStyleProps fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxiesStyleProps&, const ProxiesStyleProps&) = default;
};

// Accepts today's and former names. A value that is not a string, or an unknown name, gives
// standard.
[[nodiscard]] ProxyCardType proxyCardTypeSafeFromJson(const json::Json& value);
// Works like the card type reader, with filled as the fallback.
[[nodiscard]] ProxiesIconStyle proxiesIconStyleSafeFromJson(const json::Json& value);

} // namespace kolven::models
