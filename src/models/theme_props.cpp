/*
 * Maps the appearance settings to and from JSON through field tables that pair a JSON key with a
 * member, and defines the default colour list. Where a stored form has changed, the table entry
 * carries its own reader; it receives the whole object, so one member can draw on two keys. Icon
 * style and card type use a lookup that tries today's names, then the former ones, then a
 * fallback. ThemeProps::safeFromJson passes the plain reader to the salvage helper.
 */
#include "models/theme_props.h"

#include "util/salvage.h"
#include "models/record_fields.h"

namespace kolven::models {

namespace {

// A present "colorStyle" wins even when null; otherwise the legacy scheme variant maps over.
Json readColorStyle(const Json& o)
{
    // Tests for the key, not for a usable value, so a stored null hides "schemeVariant"
    // completely.
    if (o.contains("colorStyle"))
        return o.at("colorStyle");
    const Json& variant = json::at(o, "schemeVariant");
    if (variant == "monochrome")
        return "monochrome";
    // Two variants fold into one style here, so writing the record back cannot restore which of
    // them was stored.
    if (variant == "tonalSpot" || variant == "neutral")
        return "soft";
    return nullptr;
}

Json readLiquidGlass(const Json& o)
{
    // The older switch maps true to "standard", not to the current default "ultra". Null passes
    // through, and the table entry decides what it means.
    const Json& v = json::at(o, "liquidGlass");
    if (v.is_boolean())
        return v.get<bool>() ? "standard" : "none";
    return v;
}

const fieldtable::LazyRecordFields<TextScale> kTextScaleFields {[] {
    return fieldtable::RecordFields<TextScale> {"TextScale", "textScale", {
        {"enable", &TextScale::enable},
        {"scale", &TextScale::scale},
    }};
}};

const fieldtable::LazyRecordFields<ThemeProps> kThemePropsFields {[] {
    return fieldtable::RecordFields<ThemeProps> {"ThemeProps", "themeProps", {
        {"primaryColor", &ThemeProps::primaryColor},
        {"primaryColors", &ThemeProps::primaryColors},
        {"themeMode", &ThemeProps::themeMode, kThemeModeNames, "ThemeMode"},
        {"colorStyle", &ThemeProps::colorStyle, kColorStyleNames, "ColorStyle",
            [](const Json& o) {
                // Null means no choice was found and becomes vivid: {"colorStyle": null,
                // "schemeVariant": "monochrome"} gives vivid, while the same object without
                // "colorStyle" gives monochrome.
                const Json style = readColorStyle(o);
                return style.is_null() ? ColorStyle::vivid : json::enumValue(kColorStyleNames, style);
            }},
        {"pureBlack", &ThemeProps::pureBlack},
        {"sidebarBlur", &ThemeProps::sidebarBlur},
        {"liquidGlass", &ThemeProps::liquidGlass, kLiquidGlassModeNames, "LiquidGlassMode",
            [](const Json& o) {
                const Json glass = readLiquidGlass(o);
                // This fallback repeats the member's initial value in the header; change both
                // together.
                return glass.is_null() ? LiquidGlassMode::ultra : json::enumValue(kLiquidGlassModeNames, glass);
            }},
        {"textScale", &ThemeProps::textScale},
        {"systemFontFamily", "fontFamily", &ThemeProps::fontFamily},
    }};
}};

// Former names of the icon style and card type read as today's.
const fieldtable::LazyRecordFields<ProxiesStyleProps> kProxiesStylePropsFields {[] {
    return fieldtable::RecordFields<ProxiesStyleProps> {"ProxiesStyleProps", "proxiesStyleProps", {
        {"type", &ProxiesStyleProps::type, kProxiesTypeNames, "ProxiesType"},
        {"sortType", &ProxiesStyleProps::sortType, kProxiesSortTypeNames, "ProxiesSortType"},
        {"layout", &ProxiesStyleProps::layout, kProxiesLayoutNames, "ProxiesLayout"},
        {"iconStyle", &ProxiesStyleProps::iconStyle, kProxiesIconStyleNames, "ProxiesIconStyle",
            [](const Json& o) { return proxiesIconStyleSafeFromJson(json::at(o, "iconStyle")); }},
        {"cardType", &ProxiesStyleProps::cardType, kProxyCardTypeNames, "ProxyCardType",
            [](const Json& o) { return proxyCardTypeSafeFromJson(json::at(o, "cardType")); }},
    }, fieldtable::Whole::objectOrNull};
}};

} // namespace

const std::vector<qint64>& defaultPrimaryColors()
{
    // Built on the first call, so static objects elsewhere can use it during their own
    // initialisation. The first entry equals kDefaultPrimaryColor.
    static const std::vector<qint64> kColors {0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C, 0xFFFF8D28, 0xFFFFCC00,
        0xFF34C759, 0xFF8E8E93};
    return kColors;
}

KOLVEN_RECORD_BY_FIELDS(TextScale, kTextScaleFields)

KOLVEN_RECORD_BY_FIELDS(ThemeProps, kThemePropsFields)

ThemeProps ThemeProps::safeFromJson(const Json& o)
{
    if (o.is_null())
        return {};
    // The lambda decodes its argument d, not o, so the helper decides which document is read.
    return util::decodeSalvaging(QStringLiteral("theme settings"), o, [](const Json& d) { return fromJson(d); });
}

namespace {

// The names older versions stored, by member.
constexpr EnumNames<ProxyCardType, 3> kFormerCardTypeNames {{"expand", "standard", "min"}};
// The position makes the link: "icon" stands second and reads as plain, "none" third and reads as
// hidden. In the card table "expand" becomes loose and "min" becomes compact.
constexpr EnumNames<ProxiesIconStyle, 3> kFormerIconStyleNames {{"filled", "icon", "none"}};

// Today's or a former name; anything else reads as fallback.
template<typename E, std::size_t N>
E nameOrFormer(const Json& value, const EnumNames<E, N>& names, const EnumNames<E, N>& former, E fallback)
{
    // Must come first, since get_ref throws when the value holds another type. The view below
    // borrows the string inside value and makes no copy.
    if (!value.is_string())
        return fallback;
    const std::string_view text = value.get_ref<const std::string&>();
    if (auto e = names.find(text))
        return *e;
    // For a card type, "min" misses today's names and is found here as compact; "huge" misses both
    // tables and gives the fallback.
    return former.find(text).value_or(fallback);
}

} // namespace

ProxyCardType proxyCardTypeSafeFromJson(const Json& value)
{
    return nameOrFormer(value, kProxyCardTypeNames, kFormerCardTypeNames, ProxyCardType::standard);
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value)
{
    return nameOrFormer(value, kProxiesIconStyleNames, kFormerIconStyleNames, ProxiesIconStyle::filled);
}

KOLVEN_RECORD_BY_FIELDS(ProxiesStyleProps, kProxiesStylePropsFields)

} // namespace kolven::models
