/*
 * Turns button settings into a styled press surface. A change of callback, selection, style,
 * interaction states or context ends in refreshStyle, which asks the theme and default callbacks
 * for their styles, resolves them with the button's own and passes the result to the surface as
 * one set of arguments. The label and icon variants supply those callbacks and a content widget,
 * then keep their gap or glyph in step. Config is written first, states second and the restyle
 * comes last, because resolving reads both.
 */
#include "vantor_ui/controls/button.h"

#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/runtime/curves.h"

#include <QApplication>
#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr double kPill = 1000.0;

StateProperty<Color> disabledOr(const ColorScheme& s, Color c)
{
    return stateMap<Color>({{WidgetState::disabled, s.onSurface.withAlpha(0.38)}, {std::nullopt, c}});
}

} // namespace

// The surface starts with empty arguments because the real ones come from the resolved style. The
// states controller must exist before the first restyle, and the restyle must precede the content,
// since the resolved style decides whether a background builder wraps it. That builder runs once,
// here; later restyles do not wrap the content again.
StyledButton::StyledButton(Config config, QWidget* child, QWidget* parent)
    : PressSurface(PressSurface::Args{}, nullptr, parent), m_config(std::move(config)), m_content(child)
{
    m_states = new WidgetStatesController(this);
    connect(m_states, &WidgetStatesController::changed, this, [this] { refreshStyle(); });
    writeStates();
    // Called explicitly because writeStates restyles only through the changed signal, which need
    // not fire when the initial states already match.
    refreshStyle();
    QWidget* shown = m_content;
    if (m_resolved.backgroundBuilder && m_content)
        shown = m_resolved.backgroundBuilder(this, m_states, m_content);
    setChild(shown);
    setTooltip(m_config.tooltip);
}

StyledButton::~StyledButton()
{
    // Focus lost while the base widget tears down would restyle this half-destroyed button, and a
    // restyle now would ask its style of an owner that may already be going (its parent's
    // children go after the parent's own destructor).
    disconnect(m_states, nullptr, this, nullptr);
    if (QWidget* f = QApplication::focusWidget(); f && (f == this || isAncestorOf(f)))
        f->clearFocus();
}

const InteractionStates& StyledButton::states() const
{
    return m_states->states();
}

// Derives the two states the config owns; hover, focus and press are left alone. An empty callback
// is what makes a button disabled.
void StyledButton::writeStates()
{
    m_states->update(WidgetState::disabled, !m_config.onPressed);
    m_states->update(WidgetState::selected, m_config.selected);
}

// The restyle is needed even when one callback replaces another: the disabled state stays the same
// then, but the surface holds the callback it was last given in its arguments.
void StyledButton::setOnPressed(std::function<void()> onPressed)
{
    m_config.onPressed = std::move(onPressed);
    writeStates();
    refreshStyle();
}

void StyledButton::setSelected(bool selected)
{
    if (m_config.selected == selected)
        return;
    m_config.selected = selected;
    writeStates();
    refreshStyle();
}

// Passing nullopt drops the button's own layer, so theme and defaults decide alone.
void StyledButton::setStyle(std::optional<ButtonStyle> style)
{
    m_config.style = std::move(style);
    refreshStyle();
}

// The old tooltip is deleted before a new one is attached, so the button never holds two; empty
// text leaves it with none.
void StyledButton::setTooltip(const QString& tooltip)
{
    m_config.tooltip = tooltip;
    delete m_tooltip;
    m_tooltip = tooltip.isEmpty() ? nullptr : Tooltip::attach(this, tooltip, true);
}

// Needs both a callback and an enabled widget. It goes through the surface's machine instead of
// calling the callback directly.
void StyledButton::click()
{
    if (m_config.onPressed && isEnabled())
        machine().activate();
}

void StyledButton::contextChanged()
{
    refreshStyle();
}

void StyledButton::refreshStyle()
{
    // A restyle requested while one is running is dropped, not queued. Code called from here, such
    // as aboutToResolve, must therefore not count on a nested refreshStyle.
    if (m_resolving)
        return;
    m_resolving = true;
    aboutToResolve();
    const auto theme = m_config.themeStyle ? m_config.themeStyle(this) : std::nullopt;
    // Without a default callback the last layer is an empty style, and resolveButtonStyle falls
    // back to its built-in values.
    const ButtonStyle defaults = m_config.defaultStyle ? m_config.defaultStyle(this) : ButtonStyle{};
    m_resolved = resolveButtonStyle(m_config.style, theme, defaults, m_states->states(),
                                    layoutDirection() == Qt::RightToLeft);
    PressSurface::Args a;
    a.color = m_resolved.fill;
    a.shape = m_resolved.shape;
    a.look = m_resolved.pressLook;
    a.side = m_resolved.side;
    a.standsOff = m_resolved.ringStandsOff;
    a.foregroundColor = m_resolved.foreground;
    a.iconSize = m_resolved.iconSize;
    a.textStyle = m_resolved.textStyle;
    a.padding = m_resolved.padding;
    a.minimum = m_resolved.constraints;
    a.tapTarget = m_resolved.tapTarget;
    a.onPressed = m_config.onPressed;
    a.selected = m_config.selected;
    a.statesController = m_states;
    a.reportsHover = true;
    // The surface tints on hover only when the style brings no visible hover overlay, so the two
    // effects do not add up.
    a.hoverTint = !m_resolved.stylesHover;
    a.childFills = true;
    a.clipsChild = static_cast<bool>(m_resolved.backgroundBuilder);
    setArgs(std::move(a));
    // A ring that stands off needs 6 extra units in the widget's maximum size. The limit also
    // never falls below the tap target: a maximum width of 30 with a 48 wide target and a ring
    // gives 54. An infinite limit must not reach the int conversion, hence the finite checks.
    const double ring = m_resolved.ringStandsOff ? 6.0 : 0.0;
    const BoxConstraints& c = m_resolved.constraints;
    setMaximumSize(std::isfinite(c.maxWidth) ? int(std::ceil(std::max(c.maxWidth, m_resolved.tapTarget.width()) + ring))
                                             : QWIDGETSIZE_MAX,
                   std::isfinite(c.maxHeight)
                       ? int(std::ceil(std::max(c.maxHeight, m_resolved.tapTarget.height()) + ring))
                       : QWIDGETSIZE_MAX);
    m_resolving = false;
}

// Label buttons.

double scaledPadding(double p1, double p2, double p3, double t)
{
    // Piecewise linear between the values for scales 1, 2 and 3, constant outside. With 24, 12, 6
    // a scale of 1.5 gives 18, 2.5 gives 9, and 3 or more gives 6.
    if (t <= 1.0)
        return p1;
    if (t < 2.0)
        return lerp(p1, p2, t - 1.0);
    if (t < 3.0)
        return lerp(p2, p3, t - 2.0);
    return p3;
}

// Left stands for the leading side here; resolveButtonStyle swaps the sides for right-to-left.
// Vertical padding is zero, so the height comes from the minimum size and the content.
QMarginsF filledPaddingOf(bool hasIcon, double t)
{
    if (hasIcon)
        return QMarginsF(scaledPadding(16, 8, 4, t), 0, scaledPadding(24, 12, 6, t), 0);
    const double h = scaledPadding(24, 12, 6, t);
    return QMarginsF(h, 0, h, 0);
}

QMarginsF textButtonPaddingOf(bool hasIcon, double t)
{
    // With an icon the padding reaches its smallest value at scale 2 already, not 3. At 1.5 it is
    // 8 left, 10 right and 4 above and below.
    if (hasIcon) {
        if (t <= 1.0)
            return QMarginsF(12, 8, 16, 8);
        if (t < 2.0)
            return QMarginsF(lerp(12, 4, t - 1), lerp(8, 0, t - 1), lerp(16, 4, t - 1), lerp(8, 0, t - 1));
        return QMarginsF(4, 0, 4, 0);
    }
    return QMarginsF(scaledPadding(12, 8, 4, t), scaledPadding(8, 0, 0, t), scaledPadding(12, 8, 4, t),
                     scaledPadding(8, 0, 0, t));
}

double LabelButton::iconGap(double scale)
{
    // The clamp keeps the gap within 4 to 8: scale 1.5 gives 6, and anything above 2 stays at 4.
    return lerp(8.0, 4.0, std::clamp(scale, 1.0, 2.0) - 1.0);
}

ButtonStyle LabelButton::defaultsOf(LabelButtonKind kind, bool hasIcon, QWidget* context)
{
    const ColorScheme s = Theme::of(context)->colorScheme();
    const ThemeDataRef theme = Theme::of(context);
    const TextStyle text = textStyleOf(AppTextStyle::subheadline, context, true);
    // The scaled font size relative to 14, so a larger font narrows the padding just as a larger
    // text scale does. A size that scales to 21 gives 1.5.
    const double t = MediaQuery::of(context).scale(text.fontSize.value_or(14.0)) / 14.0;
    ButtonStyle d;
    d.textStyle = text;
    d.shape = AppShape::all(kPill);
    d.minimumSize = QSizeF(64, 40);
    d.iconSize = 18;
    d.visualDensity = theme->visualDensity();
    d.tapTargetSize = theme->tapTargetSize();
    d.pressLook = PressLook::tint;
    // The filled button is a primary pill; the outlined and the text button are transparent with
    // primary text, the outlined one ringed.
    const bool filled = kind == LabelButtonKind::filled;
    d.backgroundColor = filled ? stateMap<Color>({{WidgetState::disabled, s.onSurface.withAlpha(0.12)},
                                                  {std::nullopt, s.primary}})
                               : allStates(Color{});
    d.foregroundColor = disabledOr(s, filled ? s.onPrimary : s.primary);
    d.ringStandsOff = filled;
    d.padding = kind == LabelButtonKind::text ? textButtonPaddingOf(hasIcon, t) : filledPaddingOf(hasIcon, t);
    // Other kinds leave the side unset, which resolves to no border unless the theme or the
    // button's own style gives one.
    if (kind == LabelButtonKind::outlined)
        d.side = stateMap<BorderSide>({{WidgetState::disabled, BorderSide::solid(s.onSurface.withAlpha(0.12))},
                                       {std::nullopt, BorderSide::solid(s.outline)}});
    return d;
}

namespace {
std::optional<ButtonStyle> labelThemeStyle(LabelButtonKind kind, QWidget* context)
{
    // The button itself listens, so a theme changed above reaches it.
    const ButtonThemeData d = ButtonTheme::of(context);
    switch (kind) {
    case LabelButtonKind::filled:
        return d.filled;
    case LabelButtonKind::outlined:
        return d.outlined;
    case LabelButtonKind::text:
        return d.text;
    }
    return std::nullopt;
}

// Returns a parentless widget for the button to adopt. The equal stretches at both ends keep icon
// and label centred together when the button is wider than they need.
QWidget* makeLabelContent(const LabelButton::Args& args)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    if (args.icon) {
        auto* icon = new GlyphIcon(*args.icon, box);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* gap = new QWidget(box);
        // The constructor finds the gap by this name, so both strings must change together. The
        // width of 8 is a start value that aboutToResolve replaces.
        gap->setObjectName(QStringLiteral("iconGap"));
        gap->setFixedWidth(8);
        row->addWidget(gap);
    }
    auto* label = new TextLabel(args.label, TextStyle{}, box);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return box;
}
} // namespace

// The config lambda and makeLabelContent both read args, in no guaranteed order, so neither may
// move from it. The style callbacks outlive this call and therefore capture kind and hasIcon by
// value.
LabelButton::LabelButton(LabelButtonKind kind, Args args, QWidget* parent)
    : StyledButton(
          [&] {
              Config c;
              c.style = args.style;
              c.onPressed = args.onPressed;
              const bool hasIcon = args.icon != nullptr;
              c.themeStyle = [kind](QWidget* ctx) { return labelThemeStyle(kind, ctx); };
              c.defaultStyle = [kind, hasIcon](QWidget* ctx) { return defaultsOf(kind, hasIcon, ctx); };
              return c;
          }(),
          makeLabelContent(args), parent),
      m_kind(kind)
{
    // The search is recursive, so it also finds the parts inside a background builder's wrapper.
    // Icon and gap stay null for a button without an icon.
    m_label = child()->findChild<TextLabel*>();
    m_icon = child()->findChild<GlyphIcon*>();
    m_gap = child()->findChild<QWidget*>(QStringLiteral("iconGap"));
    // The base constructor's restyle could not reach this class's aboutToResolve, as virtual calls
    // there stop at the base. This second pass sizes the gap.
    refreshStyle();
}

void LabelButton::aboutToResolve()
{
    if (!m_gap)
        return;
    const auto& own = config().style;
    // Only a font size in the button's own style counts; otherwise 14 is used. If that scales to
    // 21, the factor is 1.5 and the gap becomes 6.
    const double fs = own && own->textStyle && own->textStyle->fontSize ? *own->textStyle->fontSize : 14.0;
    const double s = std::clamp(MediaQuery::of(this).scale(fs) / 14.0, 1.0, 2.0);
    m_gap->setFixedWidth(int(std::round(iconGap(s))));
}

// No restyle is needed because the style does not depend on the text; the layout only has to learn
// of the new size.
void LabelButton::setLabel(const QString& label)
{
    m_label->setText(label);
    updateGeometry();
}

QString LabelButton::label() const
{
    return m_label->text();
}

// Icon button.

ButtonStyle IconButton::defaultsOf(bool filled, QWidget* context)
{
    const ColorScheme s = Theme::of(context)->colorScheme();
    ButtonStyle d;
    // The order of the checks sets the priority: disabled beats everything, and a filled button
    // keeps onPrimary even when selected. The scheme is captured by value, so a new theme takes
    // effect only when a restyle calls defaultsOf again.
    d.foregroundColor = [s, filled](const InteractionStates& st) -> std::optional<Color> {
        if (st.count(WidgetState::disabled))
            return s.onSurface.withAlpha(0.38);
        if (filled)
            return s.onPrimary;
        if (st.count(WidgetState::selected))
            return s.primary;
        return s.onSurfaceVariant;
    };
    d.backgroundColor = [s, filled](const InteractionStates& st) -> std::optional<Color> {
        if (!filled)
            return Color{};
        return st.count(WidgetState::disabled) ? s.onSurface.withAlpha(0.12) : s.primary;
    };
    d.shape = AppShape::all(kPill);
    d.padding = QMarginsF(8, 8, 8, 8);
    d.minimumSize = QSizeF(40, 40);
    d.iconSize = 24;
    d.visualDensity = VisualDensity{};
    d.tapTargetSize = Theme::of(context)->tapTargetSize();
    d.pressLook = PressLook::tint;
    d.ringStandsOff = false;
    return d;
}

namespace {
std::optional<ButtonStyle> iconThemeStyle(QWidget* context)
{
    std::optional<ButtonStyle> fromIcons;
    // Takes from the surrounding icon theme only what differs from the toolkit's colour and from
    // size 24. Otherwise a theme that merely repeats those would override the button's
    // state-dependent default colours.
    if (const auto around = IconTheme::above(context)) {
        const IconThemeData& icons = *around;
        const IconThemeData toolkit = Theme::of(context)->iconTheme();
        ButtonStyle s;
        if (icons.color && !(icons.color == toolkit.color))
            s.foregroundColor = allStates(*icons.color);
        if (icons.size && *icons.size != 24.0)
            s.iconSize = icons.size;
        fromIcons = s;
    }
    const ButtonThemeData d = ButtonTheme::of(context);
    // The button theme wins; the icon theme fills only the fields it leaves unset.
    if (d.icon)
        return d.icon->merge(fromIcons);
    return fromIcons;
}

// The separate size and padding arguments fill gaps and do not override: a style with icon size 20
// keeps it even when iconSize is 32.
std::optional<ButtonStyle> iconOwnStyle(const IconButton::Args& a)
{
    if (!a.iconSize && !a.padding)
        return a.style;
    ButtonStyle extra;
    extra.iconSize = a.iconSize;
    extra.padding = a.padding;
    return a.style.value_or(ButtonStyle{}).merge(extra);
}
} // namespace

// The base is initialised before m_args, so args is still intact when the config and content are
// built from it. A given icon widget takes precedence over the glyph.
IconButton::IconButton(Args args, QWidget* parent)
    : StyledButton(
          [&] {
              Config c;
              c.style = iconOwnStyle(args);
              c.onPressed = args.onPressed;
              c.selected = args.isSelected.value_or(false);
              c.tooltip = args.tooltip;
              const bool filled = args.filled;
              c.themeStyle = [](QWidget* ctx) { return iconThemeStyle(ctx); };
              c.defaultStyle = [filled](QWidget* ctx) { return defaultsOf(filled, ctx); };
              return c;
          }(),
          args.icon ? args.icon : (args.glyph ? new GlyphIcon(*args.glyph) : nullptr), parent),
      m_args(std::move(args))
{
    // Only an icon made here is tracked, so a caller's own widget is never given another glyph,
    // even if it is a GlyphIcon.
    if (!m_args.icon)
        m_glyphIcon = qobject_cast<GlyphIcon*>(child());
    // The widget belongs to the button's content now; clearing the pointer avoids keeping a second
    // one that could dangle.
    m_args.icon = nullptr;
    showGlyph();
}

void IconButton::aboutToResolve() {}

// Falls back to the normal glyph when selected without a selected one. Glyphs are compared by
// address and kept as pointers, so they must outlive the button. A null choice leaves the current
// drawing in place.
void IconButton::showGlyph()
{
    if (!m_glyphIcon)
        return;
    const Glyph* g = isSelected() && m_args.selectedGlyph ? m_args.selectedGlyph : m_args.glyph;
    if (g && &m_glyphIcon->glyph() != g)
        m_glyphIcon->setGlyph(*g);
}

void IconButton::setGlyph(const Glyph* glyph)
{
    m_args.glyph = glyph;
    showGlyph();
}

void IconButton::setSelectedGlyph(const Glyph* glyph)
{
    m_args.selectedGlyph = glyph;
    showGlyph();
}

void IconButton::setIsSelected(bool selected)
{
    m_args.isSelected = selected;
    // Must come before showGlyph, which reads the selection from the config.
    setSelected(selected);
    showGlyph();
}

QString IconButtonData::toString() const
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    // All values go into one arg call, which substitutes in a single pass, so a tooltip containing
    // %4 is printed as it is.
    return QStringLiteral("IconButtonData(glyph: %1, onPressed: %2, tooltip: %3, isLoading: %4, isSelected: %5)")
        .arg(glyph ? QStringLiteral("Glyph") : QStringLiteral("null"),
             onPressed ? QStringLiteral("Closure") : QStringLiteral("null"), tooltip, flag(isLoading),
             isSelected ? flag(*isSelected) : QStringLiteral("null"));
}

} // namespace vantor_ui
