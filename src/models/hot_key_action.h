#pragma once

#include "models/config_json.h"
#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QString>

#include <optional>
#include <vector>

namespace kolven::models {

enum class HotAction {
    start,
    view,
    mode,
    proxy,
    tun,
    ruleMode,
    globalMode,
    directMode,
    delayTest,
    updateProfiles,
    copyEnv,
    exit,
};
inline constexpr EnumNames<HotAction, 12> kHotActionNames {{"start", "view", "mode", "proxy", "tun", "ruleMode",
    "globalMode", "directMode", "delayTest", "updateProfiles", "copyEnv", "exit"}};

enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };
inline constexpr EnumNames<KeyboardModifier, 6> kKeyboardModifierNames {{"alt", "capsLock", "control", "fn", "meta",
    "shift"}};

// One global key combination: the USB HID usage of the key (page 7 << 16 | usage id) and the
// modifiers that must be held, compared as a set.
struct HotKeyAction {
    HotAction action = HotAction::start;
    std::optional<qint64> key;
    OrderedSet<KeyboardModifier> modifiers;

    [[nodiscard]] static HotKeyAction fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const HotKeyAction&, const HotKeyAction&) = default;
};

// The five bindings of a fresh installation, each with control and alt.
[[nodiscard]] const std::vector<HotKeyAction>& defaultHotKeyActions();

} // namespace kolven::models
