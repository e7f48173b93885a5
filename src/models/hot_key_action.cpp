#include "models/hot_key_action.h"

#include "models/record_text.h"

namespace kolven::models {

HotKeyAction HotKeyAction::fromJson(const Json& o)
{
    json::requireObject(o, "hotKeyAction");
    HotKeyAction h;
    h.action = json::enumValue(kHotActionNames, json::at(o, "action"));
    h.key = json::optInteger(o, "key");
    const Json& mods = json::at(o, "modifiers");
    if (!mods.is_null()) {
        if (!mods.is_array())
            json::failType("modifiers", "array", mods);
        for (const auto& m : mods)
            h.modifiers.insert(json::enumValue(kKeyboardModifierNames, m));
    }
    return h;
}

Json HotKeyAction::toJson() const
{
    Json o = Json::object();
    o["action"] = kHotActionNames.name(action);
    o["key"] = json::opt(key);
    Json mods = Json::array();
    for (auto m : modifiers)
        mods.push_back(kKeyboardModifierNames.name(m));
    o["modifiers"] = std::move(mods);
    return o;
}

QString HotKeyAction::toString() const
{
    QStringList mods;
    for (auto m : modifiers)
        mods << enumText("KeyboardModifier", kKeyboardModifierNames, m);
    return text::Record("HotKeyAction")
        .add("action", enumText("HotAction", kHotActionNames, action))
        .add("key", key)
        .add("modifiers", QLatin1Char('{') + mods.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .str();
}

const std::vector<HotKeyAction>& defaultHotKeyActions()
{
    static const std::vector<HotKeyAction> kDefaults = [] {
        const OrderedSet<KeyboardModifier> mods {KeyboardModifier::control, KeyboardModifier::alt};
        return std::vector<HotKeyAction> {
            {HotAction::view, 0x70019, mods},
            {HotAction::start, 0x70016, mods},
            {HotAction::mode, 0x70010, mods},
            {HotAction::proxy, 0x70013, mods},
            {HotAction::delayTest, 0x70007, mods},
        };
    }();
    return kDefaults;
}

} // namespace kolven::models
