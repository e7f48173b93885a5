/*
 * Gives the view states their text form and derives the theme selector state from the theme
 * settings. Each toString() builds a text::Record from the type's name, adds labelled values in a
 * fixed order and closes it with str(), while enum values first pass through enumText() with their
 * name table. The labels and field lists are written by hand, so a new member shows up in the text
 * only once it is added here as well.
 */
#include "models/view_states.h"

#include "models/record_text.h"

namespace kolven::models {

namespace {

// The list state and the tab state both print a card type; going through one helper keeps their
// wording the same.
QString cardText(ProxyCardType t) { return enumText("ProxyCardType", kProxyCardTypeNames, t); }

} // namespace

// Both this list and TrayState's operator== name the fields one by one. A new field has to be
// added to both, or it is missing from the text and a change in it alone leaves two states equal.
QString TrayState::toString() const
{
    // Rekeyed by action name for printing. The entries therefore come out sorted by name instead
    // of by enum value, and if two actions gave the same text, emplace would keep the first.
    std::map<QString, HotKeyAction> keys;
    for (const auto& [action, binding] : hotKeys)
        keys.emplace(enumText("HotAction", kHotActionNames, action), binding);
    return text::Record("TrayState")
        .add("mode", enumText("Mode", kModeNames, mode))
        .add("port", port)
        .add("autoLaunch", autoLaunch)
        .add("systemProxy", systemProxy)
        .add("tunEnable", tunEnable)
        .add("isStart", isStart)
        .add("suspended", suspended)
        .add("groups", groups)
        .add("selectedMap", selectedMap)
        .add("selectedNames", selectedNames)
        .add("showTrayTitle", showTrayTitle)
        .add("monochromeTrayIcon", monochromeTrayIcon)
        .add("safeMode", safeMode)
        .add("hotKeys", keys)
        .str();
}

QString TrayTitleState::toString() const
{
    return text::Record("TrayTitleState").add("traffic", traffic).add("showTrayTitle", showTrayTitle).str();
}

QString GroupsState::toString() const
{
    return text::Record("GroupsState").add("value", value).str();
}

QString ProxiesListState::toString() const
{
    return text::Record("ProxiesListState")
        .add("groups", groups)
        .add("currentUnfoldSet", currentUnfoldSet)
        .add("proxyCardType", cardText(proxyCardType))
        .str();
}

QString ProxiesTabState::toString() const
{
    return text::Record("ProxiesTabState")
        .add("groups", groups)
        .add("currentGroupName", currentGroupName)
        .add("proxyCardType", cardText(proxyCardType))
        .str();
}

QString ProxiesTabControllerState::toString() const
{
    return text::Record("ProxiesTabControllerState")
        .add("groupNames", groupNames)
        .add("currentGroupName", currentGroupName)
        .str();
}

QString ProxyState::toString() const
{
    return text::Record("ProxyState")
        .add("isStart", isStart)
        .add("systemProxy", systemProxy)
        .add("bassDomain", bassDomain)
        .add("port", port)
        .str();
}

QString SystemProxySelectorState::toString() const
{
    return text::Record("SystemProxySelectorState")
        .add("systemProxy", systemProxy)
        .add("bypassDomain", bypassDomain)
        .str();
}

// Unlike the other states here, group is a flag and not a group's name, so it prints as a bool.
QString SelectedProxyState::toString() const
{
    return text::Record("SelectedProxyState")
        .add("proxyName", proxyName)
        .add("group", group)
        .add("testUrl", testUrl)
        .str();
}

QString ComputeGroupsState::toString() const
{
    return text::Record("ComputeGroupsState")
        .add("proxiesData", proxiesData)
        .add("sortType", enumText("ProxiesSortType", kProxiesSortTypeNames, sortType))
        .add("delayMap", delayMap)
        .add("selectedMap", selectedMap)
        .add("defaultTestUrl", defaultTestUrl)
        .str();
}

QString ProfilesState::toString() const
{
    return text::Record("ProfilesState").add("profiles", profiles).add("currentProfileId", currentProfileId).str();
}

ThemeColorsSelectorState ThemeColorsSelectorState::of(const ThemeProps& theme)
{
    // All three parts must match: the default colours with a style other than vivid give false,
    // and so do the default swatches in another order. The result is a snapshot, so changing a
    // field of the returned state later does not update isDefault.
    const bool isDefault = theme.primaryColor == kDefaultPrimaryColor && theme.primaryColors == defaultPrimaryColors()
        && theme.colorStyle == ColorStyle::vivid;
    // Filled by position, so this order must follow the member order in the struct.
    return {theme.primaryColor, theme.primaryColors, theme.colorStyle, isDefault};
}

QString ThemeColorsSelectorState::toString() const
{
    return text::Record("ThemeColorsSelectorState")
        .add("primaryColor", primaryColor)
        .add("primaryColors", primaryColors)
        .add("colorStyle", enumText("ColorStyle", kColorStyleNames, colorStyle))
        .add("isDefault", isDefault)
        .str();
}

} // namespace kolven::models
