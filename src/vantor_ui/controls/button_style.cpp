/*
 * Combines partial button styles into one complete look. Unset fields are what drive it: merging
 * fills them from another style, and resolveButtonStyle searches the button's own style, then the
 * theme's, then the defaults. Theme data reaches that search through scopes installed on host
 * widgets, which ButtonTheme::of collects from the inside out. Colours and borders are looked up
 * for the current interaction states, while sizes, padding and the rest do not depend on them.
 * Visual density is applied during resolution, so the stored styles stay unadjusted.
 */
#include "vantor_ui/controls/button_style.h"

#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/theme/context.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantor_ui {

// With neither colour given the property itself stays empty, so merging and resolving treat the
// field as unset and move on to the next style.
StateProperty<Color> byEnabled(std::optional<Color> color, std::optional<Color> disabledColor)
{
    if (!color && !disabledColor)
        return {};
    return stateMap<Color>({{WidgetState::disabled, disabledColor}, {std::nullopt, color}});
}

// Overlay colour, side and maximum size are not filled in here and have to be set on the returned
// style.
ButtonStyle ButtonStyle::from(FromArgs args)
{
    ButtonStyle s;
    s.foregroundColor = byEnabled(args.foregroundColor, args.disabledForegroundColor);
    s.backgroundColor = byEnabled(args.backgroundColor, args.disabledBackgroundColor);
    s.textStyle = args.textStyle;
    s.shape = args.shape;
    s.padding = args.padding;
    s.minimumSize = args.minimumSize;
    s.fixedSize = args.fixedSize;
    s.iconSize = args.iconSize;
    s.visualDensity = args.visualDensity;
    s.tapTargetSize = args.tapTargetSize;
    s.backgroundBuilder = std::move(args.backgroundBuilder);
    s.pressLook = args.pressLook;
    s.ringStandsOff = args.ringStandsOff;
    return s;
}

namespace {
// Works for optionals and for callables, as both test false when empty. An optional holding false
// or 0 counts as set and is kept.
template <class T>
void fillFrom(T& field, const T& other)
{
    if (!field)
        field = other;
}
} // namespace

// This style wins and the other fills its gaps, field by field. Fields are taken whole: a text
// style that sets only a size hides the other's text style completely, and a state property that
// gives nothing for some state still blocks the other's. A field added to ButtonStyle needs its
// line here, or merging loses it.
ButtonStyle ButtonStyle::merge(const std::optional<ButtonStyle>& other) const
{
    if (!other)
        return *this;
    ButtonStyle s = *this;
    fillFrom(s.foregroundColor, other->foregroundColor);
    fillFrom(s.backgroundColor, other->backgroundColor);
    fillFrom(s.overlayColor, other->overlayColor);
    fillFrom(s.textStyle, other->textStyle);
    fillFrom(s.side, other->side);
    fillFrom(s.shape, other->shape);
    fillFrom(s.padding, other->padding);
    fillFrom(s.minimumSize, other->minimumSize);
    fillFrom(s.fixedSize, other->fixedSize);
    fillFrom(s.maximumSize, other->maximumSize);
    fillFrom(s.iconSize, other->iconSize);
    fillFrom(s.visualDensity, other->visualDensity);
    fillFrom(s.tapTargetSize, other->tapTargetSize);
    fillFrom(s.backgroundBuilder, other->backgroundBuilder);
    fillFrom(s.pressLook, other->pressLook);
    fillFrom(s.ringStandsOff, other->ringStandsOff);
    return s;
}

// An absent argument means keep, so this cannot clear a style. The outlined style is carried over
// unchanged.
ButtonThemeData ButtonThemeData::copyWith(std::optional<ButtonStyle> iconStyle, std::optional<ButtonStyle> textStyle,
                                          std::optional<ButtonStyle> filledStyle) const
{
    ButtonThemeData d = *this;
    if (iconStyle)
        d.icon = std::move(iconStyle);
    if (textStyle)
        d.text = std::move(textStyle);
    if (filledStyle)
        d.filled = std::move(filledStyle);
    return d;
}

namespace {
std::optional<ButtonStyle> mergeKind(const std::optional<ButtonStyle>& mine, const std::optional<ButtonStyle>& other)
{
    if (!mine)
        return other;
    return mine->merge(other);
}
} // namespace

ButtonThemeData ButtonThemeData::merge(const ButtonThemeData& other) const
{
    // The values are positional and must follow the member order of ButtonThemeData.
    return {mergeKind(icon, other.icon), mergeKind(text, other.text), mergeKind(filled, other.filled),
            mergeKind(outlined, other.outlined)};
}

// The false flag makes this scope final: lookups stop here and outer button themes have no effect
// below the host.
ButtonTheme::ScopeType* ButtonTheme::install(QWidget* host, ButtonThemeData data)
{
    return installScope<ScopeType>(host, Entry{std::make_shared<const ButtonThemeData>(std::move(data)), false});
}

// The true flag lets a lookup continue outward, so outer themes fill what this data leaves unset.
ButtonTheme::ScopeType* ButtonTheme::merge(QWidget* host, ButtonThemeData data)
{
    return installScope<ScopeType>(host, Entry{std::make_shared<const ButtonThemeData>(std::move(data)), true});
}

// Walks from the context outward and stops after the first scope that does not merge. Inner values
// win: an inner merging scope with padding 8 inside an outer one with padding 24 and icon size 18
// yields padding 8 and size 18. A null context or no scope at all gives an empty theme.
ButtonThemeData ButtonTheme::of(QWidget* context, bool listen)
{
    ButtonThemeData out;
    bool first = true;
    QWidget* at = context;
    while (at) {
        ScopeType* s = ScopeType::nearestOf(at);
        if (!s)
            break;
        const auto v = ScopeType::maybeOf(at, listen && context);
        if (v && v->data) {
            out = first ? *v->data : out.merge(*v->data);
            first = false;
            if (!v->merges)
                break;
        }
        // Going on from the host's parent moves past the scope just read; starting at the host
        // could find it again and never end.
        at = s->host() ? s->host()->parentWidget() : nullptr;
    }
    return out;
}

void installMinFilledButtonTheme(QWidget* host)
{
    ButtonThemeData d;
    ButtonStyle s;
    s.padding = QMarginsF(8, 0, 8, 0);
    s.visualDensity = VisualDensity::compact();
    s.tapTargetSize = TapTargetSize::shrinkWrap;
    d.filled = s;
    // Merged, not installed, so the other kinds and the unset fields still come from the themes
    // around the host.
    ButtonTheme::merge(host, d);
}

void installMinIconButtonTheme(QWidget* host)
{
    ButtonThemeData d;
    ButtonStyle s;
    s.padding = QMarginsF(4, 0, 4, 0);
    // The scale is read once, at installation; a factor of 1.5 stores 30, and a later change of
    // scale needs a new call.
    s.iconSize = 20.0 * adaptiveScaleOf(host);
    s.visualDensity = VisualDensity::compact();
    s.tapTargetSize = TapTargetSize::shrinkWrap;
    d.icon = s;
    ButtonTheme::merge(host, d);
}

namespace {

// Returns the first value that is set, in the order own, theme, defaults. The states play no part.
template <class T, class Get>
std::optional<T> resolvePlain(const std::optional<ButtonStyle>& own, const std::optional<ButtonStyle>& theme,
                              const ButtonStyle& defaults, Get get)
{
    if (own) {
        if (auto v = get(*own))
            return v;
    }
    if (theme) {
        if (auto v = get(*theme))
            return v;
    }
    return get(defaults);
}

// Unlike resolvePlain, a property that is set but has no value for the current states does not end
// the search. If the own style colours only the disabled state, an enabled button takes the
// theme's colour.
template <class T, class Get>
std::optional<T> resolveFor(const std::optional<ButtonStyle>& own, const std::optional<ButtonStyle>& theme,
                            const ButtonStyle& defaults, const InteractionStates& states, Get get)
{
    for (const ButtonStyle* s : {own ? &*own : nullptr, theme ? &*theme : nullptr}) {
        if (!s)
            continue;
        const StateProperty<T>& p = get(*s);
        if (p) {
            if (auto v = p(states))
                return v;
        }
    }
    const StateProperty<T>& p = get(defaults);
    return p ? p(states) : std::nullopt;
}

} // namespace

ResolvedButtonStyle resolveButtonStyle(const std::optional<ButtonStyle>& own, const std::optional<ButtonStyle>& theme,
                                       const ButtonStyle& defaults, const InteractionStates& states, bool rightToLeft)
{
    ResolvedButtonStyle r;
    const VisualDensity density =
        resolvePlain<VisualDensity>(own, theme, defaults, [](const ButtonStyle& s) { return s.visualDensity; })
            .value_or(VisualDensity{});
    const QPointF adj = density.baseSizeAdjustment();
    const double dx = adj.x(), dy = adj.y();

    QMarginsF pad = resolvePlain<QMarginsF>(own, theme, defaults, [](const ButtonStyle& s) { return s.padding; })
                        .value_or(QMarginsF());
    // Density may widen the sides but not narrow them, while top and bottom follow it both ways;
    // nothing goes below zero. With 8 on all sides and an adjustment of -8 on both axes, the sides
    // stay 8 and top and bottom become 0.
    pad = QMarginsF(std::max(0.0, pad.left() + std::max(0.0, dx)), std::max(0.0, pad.top() + dy),
                    std::max(0.0, pad.right() + std::max(0.0, dx)), std::max(0.0, pad.bottom() + dy));
    // Styles store left as the leading side, so 16 left and 24 right become 24 left and 16 right.
    if (rightToLeft)
        pad = QMarginsF(pad.right(), pad.top(), pad.left(), pad.bottom());
    r.padding = pad;

    const TapTargetSize tap =
        resolvePlain<TapTargetSize>(own, theme, defaults, [](const ButtonStyle& s) { return s.tapTargetSize; })
            .value_or(TapTargetSize::padded);
    // Shrink-wrap asks for no extra touch area. Otherwise the target is 48 plus the density's
    // adjustment, so -8 on both axes gives 40 by 40.
    r.tapTarget = tap == TapTargetSize::shrinkWrap ? QSizeF(0, 0) : QSizeF(48 + dx, 48 + dy);

    const auto b = resolveFor<Color>(own, theme, defaults, states, [](const ButtonStyle& s) -> const auto& {
        return s.backgroundColor;
    });
    const auto o = resolveFor<Color>(own, theme, defaults, states, [](const ButtonStyle& s) -> const auto& {
        return s.overlayColor;
    });
    // A visible overlay is blended into the fill, over a transparent base if no background is set.
    if (o && o->a > 0.0)
        r.fill = Color::over(*o, b.value_or(Color{}));
    else
        r.fill = b.value_or(Color{});

    r.shape = resolvePlain<AppShape>(own, theme, defaults, [](const ButtonStyle& s) { return s.shape; })
                  .value_or(AppShape{});
    r.pressLook = resolvePlain<PressLook>(own, theme, defaults, [](const ButtonStyle& s) { return s.pressLook; })
                      .value_or(PressLook::ink);
    r.side = resolveFor<BorderSide>(own, theme, defaults, states, [](const ButtonStyle& s) -> const auto& {
                 return s.side;
             }).value_or(BorderSide::none());
    r.ringStandsOff =
        resolvePlain<bool>(own, theme, defaults, [](const ButtonStyle& s) { return s.ringStandsOff; }).value_or(false);
    // Stays optional: no value means that none of the three styles names a colour for these
    // states.
    r.foreground = resolveFor<Color>(own, theme, defaults, states, [](const ButtonStyle& s) -> const auto& {
        return s.foregroundColor;
    });
    r.iconSize = resolvePlain<double>(own, theme, defaults, [](const ButtonStyle& s) { return s.iconSize; });
    r.textStyle = resolvePlain<TextStyle>(own, theme, defaults, [](const ButtonStyle& s) { return s.textStyle; });
    if (own && own->backgroundBuilder)
        r.backgroundBuilder = own->backgroundBuilder;
    else if (theme && theme->backgroundBuilder)
        r.backgroundBuilder = theme->backgroundBuilder;
    else
        r.backgroundBuilder = defaults.backgroundBuilder;

    // Constraints: min and max, the density's adjustment of the minimum, then a fixed size pins.
    const auto mn = resolvePlain<QSizeF>(own, theme, defaults, [](const ButtonStyle& s) { return s.minimumSize; });
    const auto mx = resolvePlain<QSizeF>(own, theme, defaults, [](const ButtonStyle& s) { return s.maximumSize; });
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A missing minimum becomes 0 and a missing maximum unbounded.
    BoxConstraints c{mn ? mn->width() : 0.0, mx ? mx->width() : inf, mn ? mn->height() : 0.0, mx ? mx->height() : inf};
    c = effectiveConstraints(density, c);
    // Each axis is pinned separately, and an infinite one stays flexible. The fixed value still
    // respects the limits: 30 with a minimum of 64 becomes 64. The inner max keeps the clamp's
    // bounds in order when the minimum exceeds the maximum.
    if (const auto fixed = resolvePlain<QSizeF>(own, theme, defaults, [](const ButtonStyle& s) { return s.fixedSize; })) {
        if (std::isfinite(fixed->width())) {
            const double w = std::clamp(fixed->width(), c.minWidth, std::max(c.minWidth, c.maxWidth));
            c.minWidth = c.maxWidth = w;
        }
        if (std::isfinite(fixed->height())) {
            const double h = std::clamp(fixed->height(), c.minHeight, std::max(c.minHeight, c.maxHeight));
            c.minHeight = c.maxHeight = h;
        }
    }
    r.constraints = c;

    // A style that paints its own hover overlay turns the surface's tint off.
    InteractionStates hovered = states;
    // Asks for the overlay as if the pointer were over the button, whatever the real state, so the
    // answer does not flip as the pointer enters or leaves. The other current states still count.
    hovered.insert(WidgetState::hovered);
    const auto h = resolveFor<Color>(own, theme, defaults, hovered, [](const ButtonStyle& s) -> const auto& {
        return s.overlayColor;
    });
    r.stylesHover = h && h->a > 0.0;
    return r;
}

} // namespace vantor_ui
