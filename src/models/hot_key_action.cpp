/*
 * Ties the members of a hot key record to their JSON keys, with only the action marked as
 * required, and builds the default bindings once as a shared list.
 */
#include "models/hot_key_action.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

const fieldtable::LazyRecordFields<HotKeyAction> kHotKeyActionFields {[] {
    return fieldtable::RecordFields<HotKeyAction> {"HotKeyAction", "hotKeyAction", {
        {"action", &HotKeyAction::action, kHotActionNames, "HotAction", fieldtable::Need::required},
        {"key", &HotKeyAction::key},
        {"modifiers", &HotKeyAction::modifiers, kKeyboardModifierNames, "KeyboardModifier"},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(HotKeyAction, kHotKeyActionFields)

const std::vector<HotKeyAction>& defaultHotKeyActions()
{
    static const std::vector<HotKeyAction> kDefaults = [] {
        // One modifier set is copied into every binding below. The key codes follow the layout
        // given in the header: 7 << 16 is 0x70000, so 0x70019 is usage 0x19.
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
