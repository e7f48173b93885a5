#include "models/theme_props.h"

#include "util/salvage.h"
#include "models/record_text.h"

namespace kolven::models {

namespace {

// A present "colorStyle" wins even when null; otherwise the legacy scheme variant maps over.
Json readColorStyle(const Json& o)
{
    if (o.contains("colorStyle"))
        return o.at("colorStyle");
    const Json& variant = json::at(o, "schemeVariant");
    if (variant == "monochrome")
        return "monochrome";
    if (variant == "tonalSpot" || variant == "neutral")
        return "soft";
    return nullptr;
}

Json readLiquidGlass(const Json& o)
{
    const Json& v = json::at(o, "liquidGlass");
    if (v.is_boolean())
        return v.get<bool>() ? "standard" : "none";
    return v;
}

} // namespace

const std::vector<qint64>& defaultPrimaryColors()
{
    static const std::vector<qint64> kColors {0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C, 0xFFFF8D28, 0xFFFFCC00,
        0xFF34C759, 0xFF8E8E93};
    return kColors;
}

TextScale TextScale::fromJson(const Json& o)
{
    json::requireObject(o, "textScale");
    return {json::boolean(o, "enable"), json::real(o, "scale", 1.0)};
}

Json TextScale::toJson() const
{
    Json o = Json::object();
    o["enable"] = enable;
    o["scale"] = scale;
    return o;
}

QString TextScale::toString() const { return text::Record("TextScale").add("enable", enable).add("scale", scale).str(); }

ThemeProps ThemeProps::fromJson(const Json& o)
{
    json::requireObject(o, "themeProps");
    ThemeProps t;
    t.primaryColor = json::optInteger(o, "primaryColor");
    const Json& colors = json::at(o, "primaryColors");
    if (!colors.is_null()) {
        if (!colors.is_array())
            json::failType("primaryColors", "array", colors);
        t.primaryColors.clear();
        for (const auto& c : colors)
            t.primaryColors.push_back(json::toInteger(c, "primaryColors"));
    }
    t.themeMode = json::enumField(o, "themeMode", kThemeModeNames, ThemeMode::system);
    const Json style = readColorStyle(o);
    t.colorStyle = style.is_null() ? ColorStyle::vivid : json::enumValue(kColorStyleNames, style);
    t.pureBlack = json::boolean(o, "pureBlack");
    t.sidebarBlur = json::boolean(o, "sidebarBlur");
    const Json glass = readLiquidGlass(o);
    t.liquidGlass = glass.is_null() ? LiquidGlassMode::ultra : json::enumValue(kLiquidGlassModeNames, glass);
    const Json& scale = json::at(o, "textScale");
    if (!scale.is_null())
        t.textScale = TextScale::fromJson(scale);
    t.fontFamily = json::optText(o, "systemFontFamily");
    return t;
}

ThemeProps ThemeProps::safeFromJson(const Json& o)
{
    if (o.is_null())
        return {};
    return util::decodeSalvaging(QStringLiteral("theme settings"), o, [](const Json& d) { return fromJson(d); });
}

Json ThemeProps::toJson() const
{
    Json o = Json::object();
    o["primaryColor"] = json::opt(primaryColor);
    Json colors = Json::array();
    for (auto c : primaryColors)
        colors.push_back(c);
    o["primaryColors"] = std::move(colors);
    o["themeMode"] = kThemeModeNames.name(themeMode);
    o["colorStyle"] = kColorStyleNames.name(colorStyle);
    o["pureBlack"] = pureBlack;
    o["sidebarBlur"] = sidebarBlur;
    o["liquidGlass"] = kLiquidGlassModeNames.name(liquidGlass);
    o["textScale"] = textScale.toJson();
    o["systemFontFamily"] = json::optStr(fontFamily);
    return o;
}

QString ThemeProps::toString() const
{
    return text::Record("ThemeProps")
        .add("primaryColor", primaryColor)
        .add("primaryColors", primaryColors)
        .add("themeMode", enumText("ThemeMode", kThemeModeNames, themeMode))
        .add("colorStyle", enumText("ColorStyle", kColorStyleNames, colorStyle))
        .add("pureBlack", pureBlack)
        .add("sidebarBlur", sidebarBlur)
        .add("liquidGlass", enumText("LiquidGlassMode", kLiquidGlassModeNames, liquidGlass))
        .add("textScale", textScale)
        .add("fontFamily", fontFamily)
        .str();
}

ProxyCardType proxyCardTypeSafeFromJson(const Json& value)
{
    if (value == "loose" || value == "expand")
        return ProxyCardType::loose;
    if (value == "compact" || value == "min")
        return ProxyCardType::compact;
    return ProxyCardType::standard;
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value)
{
    if (value == "plain" || value == "icon")
        return ProxiesIconStyle::plain;
    if (value == "hidden" || value == "none")
        return ProxiesIconStyle::hidden;
    return ProxiesIconStyle::filled;
}

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json& o)
{
    if (o.is_null())
        return {};
    json::requireObject(o, "proxiesStyleProps");
    ProxiesStyleProps p;
    p.type = json::enumField(o, "type", kProxiesTypeNames, ProxiesType::list);
    p.sortType = json::enumField(o, "sortType", kProxiesSortTypeNames, ProxiesSortType::none);
    p.layout = json::enumField(o, "layout", kProxiesLayoutNames, ProxiesLayout::standard);
    p.iconStyle = proxiesIconStyleSafeFromJson(json::at(o, "iconStyle"));
    p.cardType = proxyCardTypeSafeFromJson(json::at(o, "cardType"));
    return p;
}

Json ProxiesStyleProps::toJson() const
{
    Json o = Json::object();
    o["type"] = kProxiesTypeNames.name(type);
    o["sortType"] = kProxiesSortTypeNames.name(sortType);
    o["layout"] = kProxiesLayoutNames.name(layout);
    o["iconStyle"] = kProxiesIconStyleNames.name(iconStyle);
    o["cardType"] = kProxyCardTypeNames.name(cardType);
    return o;
}

QString ProxiesStyleProps::toString() const
{
    return text::Record("ProxiesStyleProps")
        .add("type", enumText("ProxiesType", kProxiesTypeNames, type))
        .add("sortType", enumText("ProxiesSortType", kProxiesSortTypeNames, sortType))
        .add("layout", enumText("ProxiesLayout", kProxiesLayoutNames, layout))
        .add("iconStyle", enumText("ProxiesIconStyle", kProxiesIconStyleNames, iconStyle))
        .add("cardType", enumText("ProxyCardType", kProxyCardTypeNames, cardType))
        .str();
}

} // namespace kolven::models
