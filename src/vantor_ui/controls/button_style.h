#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/surfaces/card_surface.h"
#include "vantor_ui/surfaces/press_machine.h"
#include "vantor_ui/theme/theme_data.h"

#include <QMarginsF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vantor_ui {

using InteractionStates = std::set<WidgetState>;

// A value that depends on the interaction states; an empty function is an unset property.
template <class T>
using StateProperty = std::function<std::optional<T>(const InteractionStates&)>;

// An ordered list of (state, value): the first entry whose state is in the set (an absent state
// matches every set) answers, even when its value is absent.
template <class T>
StateProperty<T> stateMap(std::vector<std::pair<std::optional<WidgetState>, std::optional<T>>> entries)
{
    return [entries = std::move(entries)](const InteractionStates& states) -> std::optional<T> {
        for (const auto& [state, value] : entries) {
            if (!state || states.count(*state))
                return value;
        }
        return std::nullopt;
    };
}

template <class T>
StateProperty<T> allStates(T value)
{
    return [value = std::move(value)](const InteractionStates&) -> std::optional<T> { return value; };
}

// {disabled: the disabled colour, any: the colour}; unset when both are absent.
[[nodiscard]] StateProperty<Color> byEnabled(std::optional<Color> color, std::optional<Color> disabledColor);

class WidgetStatesController;

// Wraps the padded content of a button (a glass pane, a hover slot): takes the content, gives the
// widget to place in the button. It may listen to the button's states through the controller.
using ButtonBackgroundBuilder = std::function<QWidget*(QWidget* context, WidgetStatesController* states, QWidget* child)>;

// How a kit button looks; every field may be unset, and unset fields come from the next style
// of the cascade (own style, button theme, the kind's defaults). Padding is directional: left is
// the start edge, right the end edge.
struct ButtonStyle {
    StateProperty<Color> foregroundColor;
    StateProperty<Color> backgroundColor;
    StateProperty<Color> overlayColor;
    std::optional<TextStyle> textStyle;
    StateProperty<BorderSide> side;
    std::optional<AppShape> shape;
    std::optional<QMarginsF> padding;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> fixedSize;
    std::optional<QSizeF> maximumSize;
    std::optional<double> iconSize;
    std::optional<VisualDensity> visualDensity;
    std::optional<TapTargetSize> tapTargetSize;
    ButtonBackgroundBuilder backgroundBuilder;
    std::optional<PressLook> pressLook;
    std::optional<bool> ringStandsOff;

    struct FromArgs {
        ButtonBackgroundBuilder backgroundBuilder;
        std::optional<Color> backgroundColor;
        std::optional<Color> disabledBackgroundColor;
        std::optional<Color> disabledForegroundColor;
        std::optional<QSizeF> fixedSize;
        std::optional<Color> foregroundColor;
        std::optional<double> iconSize;
        std::optional<QSizeF> minimumSize;
        std::optional<QMarginsF> padding;
        std::optional<PressLook> pressLook;
        std::optional<bool> ringStandsOff;
        std::optional<AppShape> shape;
        std::optional<TapTargetSize> tapTargetSize;
        std::optional<TextStyle> textStyle;
        std::optional<VisualDensity> visualDensity;
    };
    // A style from plain colours; overlay, side and maximum size stay unset.
    [[nodiscard]] static ButtonStyle from(FromArgs args);

    // Every unset field filled from other.
    [[nodiscard]] ButtonStyle merge(const std::optional<ButtonStyle>& other) const;
};

// One style per kind of button; unset styles leave the kind's defaults.
struct ButtonThemeData {
    std::optional<ButtonStyle> icon;
    std::optional<ButtonStyle> text;
    std::optional<ButtonStyle> filled;
    std::optional<ButtonStyle> outlined;

    // Replaces the given styles; outlined is always kept.
    [[nodiscard]] ButtonThemeData copyWith(std::optional<ButtonStyle> icon, std::optional<ButtonStyle> text = {},
                                           std::optional<ButtonStyle> filled = {}) const;
    // Per kind, this style merged over other's.
    [[nodiscard]] ButtonThemeData merge(const ButtonThemeData& other) const;
};

using ButtonThemeDataRef = std::shared_ptr<const ButtonThemeData>;

// The button styles of a subtree. A merging theme lays its styles over the theme around its
// host (read when asked, so the host may be placed later); a plain one replaces it. Dependants
// hear of a different data object only. UI thread only.
class ButtonTheme final {
public:
    struct Entry {
        ButtonThemeDataRef data;
        bool merges = false;
        bool operator==(const Entry& o) const { return data == o.data && merges == o.merges; }
    };
    using ScopeType = Scope<Entry, ButtonTheme>;

    static ScopeType* install(QWidget* host, ButtonThemeData data);
    static ScopeType* merge(QWidget* host, ButtonThemeData data);
    // The effective data above the context (empty without a theme).
    [[nodiscard]] static ButtonThemeData of(QWidget* context, bool listen = true);
};

// The compact filled and icon button themes, merged over the host's surroundings.
void installMinFilledButtonTheme(QWidget* host);
void installMinIconButtonTheme(QWidget* host);

// The cascade of one button resolved for a set of states: everything its surface needs.
struct ResolvedButtonStyle {
    Color fill;
    std::optional<Color> foreground;
    BorderSide side;
    AppShape shape;
    QMarginsF padding; // already resolved for the text direction, density applied
    BoxConstraints constraints;
    QSizeF tapTarget;
    std::optional<double> iconSize;
    std::optional<TextStyle> textStyle;
    PressLook pressLook = PressLook::ink;
    bool ringStandsOff = false;
    // The surface's own hover tint stays off when a style paints its own hover overlay.
    bool stylesHover = false;
    ButtonBackgroundBuilder backgroundBuilder;
};

// own, then theme, then defaults; state-dependent fields fall through a level that answers none.
[[nodiscard]] ResolvedButtonStyle resolveButtonStyle(const std::optional<ButtonStyle>& own,
                                                     const std::optional<ButtonStyle>& theme,
                                                     const ButtonStyle& defaults, const InteractionStates& states,
                                                     bool rightToLeft = false);

} // namespace vantor_ui
