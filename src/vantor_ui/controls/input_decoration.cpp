/*
 * Computes and draws the frame around an editor widget: fill, border, icons, hint, affixes and the
 * error and counter line. Each pass first completes the decoration from the nearest installed
 * theme, picks a border for the current state, and turns both into metrics. Those metrics feed the
 * size hint as well as the layout, so the height asked for and the height laid out follow the same
 * rules. Layout stores the container and input rectangles, and painting reads them back, so a
 * change that affects geometry must go through relayout() before the next paint. State changes go
 * through retarget(), which animates from the border on screen to the new one.
 */
#include "vantor_ui/controls/input_decoration.h"

#include "vantor_ui/controls/button_style.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/runtime/scope_refresher.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
// Used for the border, affix and error animations; the hint has its own, much shorter time, so it
// is gone almost as soon as text arrives.
constexpr auto kStateDuration = std::chrono::milliseconds(167);
constexpr auto kHintDuration = std::chrono::milliseconds(20);

// Draws a text in a box: elided after maxLines, plain text always.
void drawPlainText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const Color& color,
                   Qt::Alignment align, int maxLines)
{
    p.setFont(font);
    p.setPen(color.toQColor());
    const QFontMetricsF fm(font);
    QString shown = text;
    if (maxLines <= 1) {
        // simplified() turns line breaks into spaces first, so "a\nb" is measured and drawn as "a
        // b" on one line.
        shown = vantor_ui::elidedText(fm, text.simplified(), box.width());
        p.drawText(box, int(align) | Qt::TextSingleLine, shown);
        return;
    }
    p.drawText(box, int(align) | Qt::TextWordWrap, shown);
}
} // namespace

// Borders.

InputBorder InputBorder::copyWith(std::optional<BorderSide> side, std::optional<double> radius) const
{
    InputBorder b = *this;
    if (side)
        b.borderSide = *side;
    if (radius)
        b.borderRadius = *radius;
    return b;
}

// Scales line width and radius together: a 2-wide line at radius 16 scaled by 0.5 becomes 1 wide
// at radius 8. A border of kind none comes back unchanged.
InputBorder InputBorder::scale(double t) const
{
    if (!isApp())
        return *this;
    InputBorder b = *this;
    b.borderSide.width *= t;
    b.borderRadius *= t;
    return b;
}

InputBorder InputBorder::lerp(const InputBorder& a, const InputBorder& b, double t)
{
    if (a.isApp() && b.isApp()) {
        // Starting from a copy of b keeps its kind; the side and the radius are then the
        // interpolated ones.
        InputBorder out = b;
        out.borderSide = BorderSide::lerp(a.borderSide, b.borderSide, t);
        out.borderRadius = vantor_ui::lerp(a.borderRadius, b.borderRadius, t);
        return out;
    }
    return t < 0.5 ? a : b;
}

AppShape InputBorder::shape() const
{
    return isApp() ? AppShape::all(borderRadius) : AppShape{};
}

void InputBorder::paintInterior(QPainter& p, const QRectF& rect, const Color& fill) const
{
    if (fill.isTransparent())
        return;
    if (isApp())
        shape().fill(p, rect, fill.toQColor());
    else
        p.fillRect(rect, fill.toQColor());
}

void InputBorder::paint(QPainter& p, const QRectF& rect) const
{
    if (isApp())
        paintBorder(p, shape(), rect, borderSide);
}

// Decoration and theme.

InputDecoration applyDefaults(InputDecoration d, const InputDecorationThemeData& t)
{
    inherit(d.contentPadding, t.contentPadding);
    inherit(d.filled, t.filled);
    inherit(d.fillColor, t.fillColor);
    inherit(d.hoverColor, t.hoverColor);
    // The theme's border is not optional, so a completed decoration has a base border even when
    // neither side set one explicitly.
    inherit(d.border, t.border);
    inherit(d.enabledBorder, t.enabledBorder);
    inherit(d.disabledBorder, t.disabledBorder);
    inherit(d.focusedBorder, t.focusedBorder);
    inherit(d.errorBorder, t.errorBorder);
    inherit(d.focusedErrorBorder, t.focusedErrorBorder);
    inherit(d.isDense, false);
    inherit(d.isCollapsed, false);
    return d;
}

// Each call wraps the data in a new shared object, so it counts as different data for dependants
// even when all values are equal.
InputDecorationTheme::ScopeType* InputDecorationTheme::install(QWidget* host, InputDecorationThemeData data)
{
    return installScope<ScopeType>(host, Ref(std::make_shared<const InputDecorationThemeData>(std::move(data))));
}

// Returns a copy. Without a scope above the context, or with a null pointer in it, the default
// theme data applies: unfilled, with the default rounded border.
InputDecorationThemeData InputDecorationTheme::of(QWidget* context, bool listen)
{
    const auto v = ScopeType::maybeOf(context, listen);
    if (v && *v)
        return **v;
    return InputDecorationThemeData{};
}

namespace {
// Declared ahead because the refresher's lambda below calls it before its definition.
void applyFilledInputTheme(QWidget* host, double borderRadius, QMarginsF contentPadding, std::optional<Color> fillColor);
} // namespace

// Applies the theme at once and registers a refresher that applies it again with the same captured
// arguments, reading the scheme and surface level anew each time.
void installFilledInputTheme(QWidget* host, double borderRadius, QMarginsF contentPadding, std::optional<Color> fillColor)
{
    // The theme's colours come from the scheme above the host.
    ScopeRefresher::install(host, QStringLiteral("vantor_ui.FilledThemeRefresher"),
                            InputDecorationTheme::ScopeType::staticKey(),
                            [borderRadius, contentPadding, fillColor](QWidget* h) {
                                applyFilledInputTheme(h, borderRadius, contentPadding, fillColor);
                            });
    applyFilledInputTheme(host, borderRadius, contentPadding, fillColor);
}

namespace {
void applyFilledInputTheme(QWidget* host, double borderRadius, QMarginsF contentPadding, std::optional<Color> fillColor)
{
    const ColorScheme s = Theme::of(host)->colorScheme();
    const InputBorder base = InputBorder::app(BorderSide::none(), borderRadius);
    InputDecorationThemeData d;
    d.contentPadding = contentPadding;
    d.filled = true;
    d.fillColor = fillColor ? *fillColor : colorOf(SurfaceScope::raisedOf(host), s);
    // Giving a hover colour here keeps hoverTint() from falling back to its 8% onSurface tint.
    d.hoverColor = Color{};
    d.border = base;
    d.enabledBorder = base;
    d.disabledBorder = base;
    d.errorBorder = base;
    // The two focused borders must be given explicitly: effectiveInputBorder() returns a base of
    // style none as it is, so without them focus would show no line.
    d.focusedBorder = base.copyWith(BorderSide::solid(s.primary, 2.0));
    d.focusedErrorBorder = base.copyWith(BorderSide::solid(s.error, 2.0));
    InputDecorationTheme::install(host, std::move(d));
}
} // namespace

// Disabled is tested before focus, so a disabled field that still has focus takes the disabled or
// error border. A disabled field in error uses errorBorder, not disabledBorder.
InputBorder effectiveInputBorder(const InputDecoration& d, const DecoratorState& st, const ColorScheme& s)
{
    std::optional<InputBorder> chosen;
    if (!st.enabled)
        chosen = st.error ? d.errorBorder : d.disabledBorder;
    else if (st.focused)
        chosen = st.error ? d.focusedErrorBorder : d.focusedBorder;
    else
        chosen = st.error ? d.errorBorder : d.enabledBorder;
    if (chosen)
        return *chosen;
    // Reached when no border was given for this state. The fallback matters for decorations that
    // did not pass through applyDefaults().
    const InputBorder base = d.border.value_or(InputBorder::app());
    if (!base.isApp())
        return InputBorder::noBorder();
    // A base without a line stays without one in all states; colouring it below would replace its
    // side with a solid one.
    if (base.borderSide.style == BorderSide::Style::none)
        return base;
    const bool active = st.focused && st.enabled;
    Color c;
    if (st.enabled && !st.error) {
        // Focus wins over hover, and hover over fill. For example, a focused and hovered field
        // without an error gets a 2-wide primary line, and a filled one at rest a 1-wide
        // onSurfaceVariant line.
        c = active ? s.primary : st.hovering ? s.onSurface : st.filled ? s.onSurfaceVariant : s.outline;
    } else if (st.enabled) {
        // While focused, hovering leaves the error colour alone; only an unfocused field in error
        // changes to onErrorContainer under the pointer.
        c = st.hovering ? (active ? s.error : s.onErrorContainer) : s.error;
    } else {
        c = s.onSurface.withAlpha(st.filled ? 0.38 : 0.12);
    }
    return base.copyWith(BorderSide::solid(c, active ? 2.0 : 1.0));
}

// The tests run in order of precedence: collapsed beats outlined, and outlined beats filled. A
// filled field with a rounded border therefore gets the outlined padding, for example 12, 20, 12,
// 12 when not dense.
QMarginsF defaultContentPadding(bool collapsed, bool outlined, bool dense, bool filled)
{
    if (collapsed)
        return {};
    if (outlined)
        return dense ? QMarginsF(12, 16, 12, 8) : QMarginsF(12, 20, 12, 12);
    if (filled)
        return dense ? QMarginsF(12, 4, 12, 4) : QMarginsF(12, 8, 12, 8);
    return dense ? QMarginsF(0, 4, 0, 4) : QMarginsF(0, 8, 0, 8);
}

// The decorator.

struct InputDecorator::Metrics {
    InputDecoration d;
    // The border being animated to, not the one on screen, so sizes do not move along with the
    // border animation.
    InputBorder border;
    // Added to the horizontal padding at an end that has no icon, and to both ends of the line
    // under the container.
    double extra = 0;
    QMarginsF padding; // physical left/right
    // The space above and below the editor after density and vertical alignment have been applied.
    double top = 0;
    double bottom = 0;
    double minHeight = 48;
    TextStyle inputStyle;
    TextStyle subStyle;
    // Includes the 4-pixel gap above the text; zero when there is no error or counter.
    double subHeight = 0;
};

struct InputDecorator::Box {
    QSizeF prefix;
    QSizeF suffix;
    double childHeight = 0;
    double containerHeight = 0;
};

// Takes the editor as a child widget but holds it through a QPointer, so the layout and paint code
// must cope with it being deleted elsewhere. The border target stays unset until the first
// retarget().
InputDecorator::InputDecorator(InputDecoration decoration, QWidget* child, QWidget* parent)
    : KitWidget(parent), m_decoration(std::move(decoration)), m_child(child)
{
    setAttribute(Qt::WA_Hover);
    if (m_child)
        m_child->setParent(this);
    rebuildIcons();
    m_empty = true;
}

InputDecorator::~InputDecorator() = default;

void InputDecorator::setDecoration(InputDecoration decoration)
{
    // Builders are std::function objects and cannot be compared, so only their presence is.
    // Replacing one builder with another keeps the icon widget already built.
    const bool iconsChanged = static_cast<bool>(decoration.prefixIcon) != static_cast<bool>(m_decoration.prefixIcon) ||
                              static_cast<bool>(decoration.suffixIcon) != static_cast<bool>(m_decoration.suffixIcon);
    // Must be read before the new decoration overwrites the old one.
    const bool hadError = m_decoration.errorText.has_value();
    m_decoration = std::move(decoration);
    if (iconsChanged)
        rebuildIcons();
    // The fade runs when an error arrives on a line that was not already up. m_errorShown stays
    // set while counter text remains, so an error that clears and returns above a "3/10" counter
    // appears without a new fade.
    if (m_decoration.errorText && !hadError && !m_errorShown) {
        m_errorShown = true;
        m_errorAnim.start([this] { update(); }, 0.0, 1.0,
                          BuildContextExtension::motionDuration(this, Duration(kStateDuration)), Curves::fastOutSlowIn());
    } else if (!m_decoration.errorText && !(m_decoration.counterText && !m_decoration.counterText->isEmpty())) {
        m_errorShown = false;
    }
    // These calls read m_decoration, so they must follow the assignment. updateGeometry() is
    // needed because an error or counter line changes the size hint.
    retarget(true);
    relayout();
    updateGeometry();
    update();
}

// Deleting through the QPointers also clears them, so an absent builder, or one that returns null,
// leaves a null icon that the layout skips.
void InputDecorator::rebuildIcons()
{
    delete m_prefixIcon;
    delete m_suffixIcon;
    auto build = [this](const ElementBuilder& builder) -> QWidget* {
        QWidget* icon = builder ? builder() : nullptr;
        if (icon) {
            icon->setParent(this);
            // A widget without its own cursor inherits its parent's; setting one keeps the arrow
            // over the icon whatever the decorator shows.
            icon->setCursor(Qt::ArrowCursor);
            // Qt does not show a child added to a parent that is already visible, so icons rebuilt
            // later need this call.
            icon->show();
        }
        return icon;
    };
    m_prefixIcon = build(m_decoration.prefixIcon);
    m_suffixIcon = build(m_decoration.suffixIcon);
}

void InputDecorator::setBaseStyle(std::optional<TextStyle> style)
{
    m_baseStyle = std::move(style);
    relayout();
}

void InputDecorator::setTextAlign(Qt::Alignment align)
{
    m_textAlign = align;
    update();
}

void InputDecorator::setTextAlignVertical(std::optional<Qt::Alignment> align)
{
    m_textAlignVertical = align;
    relayout();
}

void InputDecorator::setFocused(bool focused)
{
    if (assignIfChanged(m_focused, focused))
        retarget(true);
}

void InputDecorator::setHovering(bool hovering)
{
    if (assignIfChanged(m_hovering, hovering))
        retarget(true);
}

// Hint and affixes cross over: when typing begins the hint goes from 1 to 0 while the prefix and
// suffix text go from 0 to 1, and clearing the text reverses both.
void InputDecorator::setEmpty(bool empty)
{
    if (!assignIfChanged(m_empty, empty))
        return;
    m_hintAnim.start([this] { update(); }, empty ? 0.0 : 1.0, empty ? 1.0 : 0.0,
                     BuildContextExtension::motionDuration(this, Duration(kHintDuration)));
    m_affixAnim.start([this] { update(); }, empty ? 1.0 : 0.0, empty ? 0.0 : 1.0,
                      BuildContextExtension::motionDuration(this, Duration(kStateDuration)), Curves::fastOutSlowIn());
    relayout();
}

double InputDecorator::hintOpacity() const
{
    // The argument equals the end value that setEmpty() animates to; the two must stay in step, as
    // they must in affixOpacity().
    return m_hintAnim.value(m_empty ? 1.0 : 0.0);
}

double InputDecorator::affixOpacity() const
{
    return m_affixAnim.value(m_empty ? 0.0 : 1.0);
}

double InputDecorator::errorFade() const
{
    return m_errorAnim.value(1.0);
}

// Recomputed on each call instead of cached. The lookup listens by default, which ties this widget
// to the theme scope.
InputDecoration InputDecorator::completed()
{
    return applyDefaults(m_decoration, InputDecorationTheme::of(this));
}

DecoratorState InputDecorator::state()
{
    const InputDecoration d = completed();
    // Filled positionally, so the order must match the fields of DecoratorState. The fill flag
    // comes from the completed decoration because the theme can supply it.
    return {m_focused, m_hovering, d.enabled, m_decoration.errorText.has_value(), d.filled.value_or(false)};
}

InputBorder InputDecorator::targetBorder()
{
    return effectiveInputBorder(completed(), state(), scheme());
}

// Before any target exists this is the default border; without a running animation it is the
// target itself.
InputBorder InputDecorator::shownBorder() const
{
    if (!m_toBorder)
        return InputBorder::app();
    if (!m_fromBorder || !m_borderAnim.animating())
        return *m_toBorder;
    return InputBorder::lerp(*m_fromBorder, *m_toBorder, m_borderAnim.value());
}

void InputDecorator::retarget(bool animate)
{
    const InputBorder next = targetBorder();
    // An unchanged target returns early, which leaves a running animation towards it undisturbed.
    if (m_toBorder && *m_toBorder == next)
        return;
    // The first target, and any set before the widget has been shown, is taken at once, so a field
    // does not appear in mid-transition.
    if (!m_toBorder || !animate || !m_shown) {
        m_fromBorder.reset();
        m_toBorder = next;
        m_borderAnim.stop();
        update();
        return;
    }
    // Must come before m_toBorder changes, since shownBorder() reads it. A change halfway from a
    // 1-wide to a 2-wide line then starts at the interpolated width instead of jumping.
    m_fromBorder = shownBorder();
    m_toBorder = next;
    m_borderAnim.start([this] { update(); }, 0.0, 1.0,
                       BuildContextExtension::motionDuration(this, Duration(kStateDuration)), Curves::fastOutSlowIn());
    update();
}

std::optional<Color> InputDecorator::fillColor()
{
    const InputDecoration d = completed();
    if (!d.filled.value_or(false))
        return std::nullopt;
    return d.fillColor.value_or(scheme().surfaceContainerHighest);
}

std::optional<Color> InputDecorator::hoverTint()
{
    const InputDecoration d = completed();
    // The tint is laid over the fill, so an unfilled field has none, and neither does a disabled
    // one.
    if (!d.filled.value_or(false) || !m_hovering || !d.enabled)
        return std::nullopt;
    return d.hoverColor.value_or(scheme().onSurface.withAlpha(0.08));
}

TextStyle InputDecorator::inputStyle()
{
    TextStyle s = textStyleOf(AppTextStyle::body, this);
    if (m_baseStyle)
        s = mergeTextStyle(s, *m_baseStyle);
    return s;
}

bool InputDecorator::hasSubtext() const
{
    // An empty error text counts too: it reserves the line and sets the error state, though
    // paintEvent() draws no text for it.
    return m_decoration.errorText || m_decoration.counter ||
           (m_decoration.counterText && !m_decoration.counterText->isEmpty());
}

QString InputDecorator::shownCounterText() const
{
    return m_decoration.counterText.value_or(QString());
}

// Measures everything that does not depend on the widget's own size, which lets sizeHint() use it
// before any layout has happened.
InputDecorator::Metrics InputDecorator::metrics()
{
    Metrics m;
    m.d = completed();
    const bool collapsed = m.d.isCollapsed.value_or(false);
    const bool dense = m.d.isDense.value_or(false);
    const bool filled = m.d.filled.value_or(false);
    m.border = targetBorder();
    // Zero when collapsed, or when there is neither a rounded border nor a fill to keep the text
    // away from.
    m.extra = collapsed || (!m.border.isApp() && !filled) ? 0.0 : 4.0;
    QMarginsF p = m.d.contentPadding.value_or(defaultContentPadding(collapsed, m.border.isApp(), dense, filled));
    // Decoration paddings are start and end; from here on left and right are physical.
    if (layoutDirection() == Qt::RightToLeft)
        p = QMarginsF(p.right(), p.top(), p.left(), p.bottom());
    m.padding = p;
    const double dy = collapsed ? 0.0 : theme()->visualDensity().baseSizeAdjustment().y();
    const Qt::Alignment va = m_textAlignVertical.value_or(m.border.isApp() ? Qt::AlignVCenter : Qt::AlignTop);
    if (va & Qt::AlignVCenter) {
        // Centring shares the total evenly: vertical paddings of 20 and 12 with no density
        // adjustment become 16 and 16. Top alignment below keeps 20 and 12, each taking half of
        // the adjustment.
        m.top = m.bottom = std::max(0.0, (p.top() + p.bottom() + dy) / 2.0);
    } else {
        m.top = std::max(0.0, p.top() + dy / 2.0);
        m.bottom = std::max(0.0, p.bottom() + dy / 2.0);
    }
    m.minHeight = collapsed || dense ? 0.0 : 48.0;
    m.inputStyle = inputStyle();
    m.subStyle = textStyleOf(AppTextStyle::footnote, this);
    if (hasSubtext()) {
        const double lh = m.subStyle.lineHeight(textScaleOf(this));
        // Room for the maximum number of error lines is reserved however short the text is: 2
        // lines of 16 give 4 + 32 = 36.
        const int lines = m.d.errorText ? std::max(1, m.d.errorMaxLines.value_or(1)) : 1;
        m.subHeight = 4.0 + lh * lines;
    }
    return m;
}

namespace {
// Without constraints a slot is at least 48 plus the density adjustment and has no upper limit: at
// zero adjustment a 24-pixel icon gets 48, a 60-pixel one 60.
QSizeF iconSlotSize(QWidget* icon, const std::optional<BoxConstraints>& c, double densityX, double densityY)
{
    // An invalid size hint is -1 by -1 in Qt; this raises it to zero.
    const QSize hint = icon->sizeHint().expandedTo(QSize(0, 0));
    BoxConstraints k = c.value_or(BoxConstraints{48.0 + densityX, std::numeric_limits<double>::infinity(),
                                                 48.0 + densityY, std::numeric_limits<double>::infinity()});
    // std::clamp needs its lower bound not to exceed the upper, hence the max; a minimum above the
    // maximum wins.
    const double w = std::clamp<double>(hint.width(), k.minWidth, std::max(k.minWidth, k.maxWidth));
    const double h = std::clamp<double>(hint.height(), k.minHeight, std::max(k.minHeight, k.maxHeight));
    return {w, h};
}
} // namespace

// Places the editor and icons and stores the rectangles that paintEvent() uses. Anything that
// changes metrics, child hints or the widget's size has to end up here.
void InputDecorator::relayout()
{
    Metrics m = metrics();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    {
        // The icon themes go in before boxOf(), which reads the icons' size hints, as those can
        // depend on the theme.
        const ColorScheme s = scheme();
        const Color iconColor = m.d.enabled ? s.onSurfaceVariant : s.onSurface.withAlpha(0.38);
        IconThemeData icons;
        icons.size = 24.0;
        icons.color = iconColor;
        if (m_prefixIcon)
            IconTheme::install(m_prefixIcon, icons);
        if (m_suffixIcon) {
            // Only the suffix icon takes the error colour; the prefix icon keeps its normal one.
            icons.color = m_decoration.errorText && m.d.enabled ? s.error : iconColor;
            IconTheme::install(m_suffixIcon, icons);
        }
    }
    const Box box = boxOf(m);
    const QSizeF pre = box.prefix;
    const QSizeF suf = box.suffix;
    const double childH = box.childHeight;
    double containerH = box.containerHeight;
    if (m_expands)
        containerH = std::max(containerH, height() - m.subHeight);
    // The subtext keeps its height and the container gives way. With a 56-high container and 20 of
    // subtext, a height of 60 leaves the container 40. A height of 100 leaves it at 56, or 80 when
    // it expands.
    const double fieldH = std::max(0.0, std::min<double>(containerH, height() - m.subHeight));
    m_container = QRectF(0, 0, width(), fieldH);
    m_subtextTop = fieldH;
    // An icon slot replaces the content padding at its end with a 4-pixel gap. Left to right, a
    // 48-wide prefix slot starts the input at 52; without an icon, padding 12 plus extra 4 starts
    // it at 16.
    const double startPad = m_prefixIcon ? 4.0 : m.padding.left() + m.extra;
    const double endPad = m_suffixIcon ? 4.0 : m.padding.right() + m.extra;
    double left = (rtl ? suf.width() : pre.width()) + (rtl ? endPad : startPad);
    double right = width() - (rtl ? pre.width() : suf.width()) - (rtl ? startPad : endPad);
    // Affixes sit inside the input slot; the editor takes what remains.
    const QFont font = m.inputStyle.toFont(textScaleOf(this));
    const QFontMetricsF fm(font);
    // The width is taken even while the affix is faded out, so the editor does not shift when the
    // first character arrives.
    if (m_decoration.prefixText)
        left += fm.horizontalAdvance(*m_decoration.prefixText);
    if (m_decoration.suffixText)
        right -= fm.horizontalAdvance(*m_decoration.suffixText);
    const double inner = std::max(0.0, fieldH - m.top - m.bottom);
    // The editor gets its own height, at least 1 and at most the inner space, and is then centred:
    // 24 in an inner height of 40 leaves 8 above and below.
    const double h = m_expands ? inner : std::min(inner, std::max(childH, 1.0));
    const double top = m.top + (inner - h) / 2.0;
    m_inputRect = QRectF(left, top, std::max(0.0, right - left), h).toRect();
    if (m_child)
        m_child->setGeometry(m_inputRect);
    // Each icon centred in its slot at its hint, no larger than the slot.
    const auto placeIcon = [fieldH](QWidget* icon, double x, const QSizeF& slot) {
        if (!icon)
            return;
        const QSize hint = icon->sizeHint();
        const double w = std::min<double>(slot.width(), std::max(hint.width(), 0));
        const double hh = std::min<double>(slot.height(), std::max(hint.height(), 0));
        icon->setGeometry(QRectF(x + (slot.width() - w) / 2, (fieldH - hh) / 2, w, hh).toRect());
    };
    placeIcon(m_prefixIcon, rtl ? width() - pre.width() : 0.0, pre);
    placeIcon(m_suffixIcon, rtl ? 0.0 : width() - suf.width(), suf);
    update();
}

// Shared by sizeHint() and relayout(), so it must not depend on the widget's current size.
InputDecorator::Box InputDecorator::boxOf(const Metrics& m)
{
    const QPointF dens = theme()->visualDensity().baseSizeAdjustment();
    Box box;
    if (m_prefixIcon)
        box.prefix = iconSlotSize(m_prefixIcon, m.d.prefixIconConstraints, dens.x(), dens.y());
    if (m_suffixIcon)
        box.suffix = iconSlotSize(m_suffixIcon, m.d.suffixIconConstraints, dens.x(), dens.y());
    box.childHeight = m_child ? std::max(m_child->sizeHint().height(), m_child->minimumSizeHint().height()) : 0;
    // A child with a small or missing hint still gets the height of one text line.
    const double inputH = std::max(box.childHeight, m.inputStyle.lineHeight(textScaleOf(this)));
    double h = std::max({m.minHeight, inputH + m.top + m.bottom, box.prefix.height(), box.suffix.height()});
    // The constraints cover the whole decorator, so the subtext is subtracted: a fixed height of
    // 80 with 20 of subtext leaves 60 for the container. The inner max keeps the clamp range in
    // order.
    if (m.d.constraints)
        h = std::clamp(h, m.d.constraints->minHeight - m.subHeight,
                       std::max(m.d.constraints->minHeight, m.d.constraints->maxHeight) - m.subHeight);
    box.containerHeight = h;
    return box;
}

void InputDecorator::setExpands(bool expands)
{
    if (assignIfChanged(m_expands, expands))
        relayout();
}

QSize InputDecorator::sizeHint() const
{
    // metrics() is not const, as it resolves themes through lookups that can register this widget
    // as a dependant; the cast lets the const override use it.
    auto* self = const_cast<InputDecorator*>(this);
    const Metrics m = self->metrics();
    const double w = 240.0;
    return QSize(int(std::ceil(w)), int(std::ceil(self->boxOf(m).containerHeight + m.subHeight)));
}

QSize InputDecorator::minimumSizeHint() const
{
    const QSize s = sizeHint();
    // The height is the full hinted one, so a layout that respects minimum sizes narrows the field
    // but does not cut its height.
    return QSize(80, s.height());
}

void InputDecorator::resizeEvent(QResizeEvent*)
{
    relayout();
}

void InputDecorator::scopeChanged(const QByteArray& key)
{
    // Theme colours may have changed, so the border is aimed again, with animation only once the
    // field has been shown.
    retarget(m_shown);
    relayout();
    // Styles of another size give the decoration another height.
    updateGeometry();
    KitWidget::scopeChanged(key);
}

bool InputDecorator::event(QEvent* e)
{
    // Runs for the first show only; m_shown is not reset on hiding, so later state changes
    // animate.
    if (e->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        retarget(false);
        relayout();
        updateGeometry();
    } else if (e->type() == QEvent::LayoutDirectionChange) {
        relayout();
    } else if (e->type() == QEvent::LayoutRequest) {
        // Qt posts this to a parent without a layout when a visible child calls updateGeometry(),
        // so the editor and icons are placed again when their hints change.
        relayout();
    }
    return KitWidget::event(e);
}

void InputDecorator::paintEvent(QPaintEvent*)
{
    // Covers a paint that arrives before anything has set a border target.
    if (!m_toBorder)
        retarget(false);
    vantor_ui::SmoothPainter p(this);
    const ColorScheme s = scheme();
    const InputDecoration d = completed();
    const InputBorder border = shownBorder();
    const auto fill = fillColor();
    const auto tint = hoverTint();
    // The tint is blended into the fill first, so the shape is painted once with a single colour.
    if (fill)
        border.paintInterior(p, m_container, tint ? Color::over(*tint, *fill) : *fill);
    border.paint(p, m_container);

    const double scale = textScaleOf(this);
    Metrics m = metrics();
    const Color textColor = d.enabled ? s.onSurfaceVariant : s.onSurface.withAlpha(0.38);
    const QFont font = m.inputStyle.toFont(scale);
    const QFontMetricsF fm(font);
    const QRectF input(m_inputRect);

    // Hint under the editor, fading out once text arrives.
    const double ho = hintOpacity();
    // Hint text is not drawn when the decoration has a hint builder.
    if (ho > 0.0 && !m_decoration.hint && m_decoration.hintText) {
        p.save();
        p.setOpacity(ho);
        QRectF box = input;
        // Start the hint after the caret, which stands where typed text starts (a line edit keeps
        // 2 pixels on each side of its text), so the caret never covers the hint's first letter.
        const double side = qobject_cast<QLineEdit*>(m_child.data()) ? 2.0 : 0.0;
        double caret = 0;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(m_child.data()))
            caret = plain->cursorWidth();
        else if (m_child)
            caret = m_child->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, m_child);
        const bool leading = !(m_textAlign & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignTrailing));
        // Only text aligned to the leading edge moves past the caret. In a left-to-right line edit
        // with a 1-pixel caret, the hint is inset by 2 + 1 = 3 on the left and 2 on the right.
        if (leading)
            box.adjust(layoutDirection() == Qt::RightToLeft ? side : side + caret, 0,
                       layoutDirection() == Qt::RightToLeft ? -side - caret : -side, 0);
        else
            box.adjust(side, 0, -side, 0);
        // relayout() moved the input past the prefix, which is faded out while the field is empty;
        // this gives that space back to the hint.
        if (m_decoration.prefixText)
            box.setLeft(box.left() - fm.horizontalAdvance(*m_decoration.prefixText));
        drawPlainText(p, box, *m_decoration.hintText, font, textColor, m_textAlign | Qt::AlignVCenter,
                      d.hintMaxLines.value_or(1));
        p.restore();
    }
    const double ao = affixOpacity();
    if (ao > 0.0) {
        p.save();
        p.setOpacity(ao);
        p.setFont(font);
        p.setPen(textColor.toQColor());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (m_decoration.prefixText) {
            const double w = fm.horizontalAdvance(*m_decoration.prefixText);
            // The prefix ends where the input begins, in the width that relayout() set aside for
            // it in a left-to-right field.
            const QRectF r(rtl ? input.right() : input.left() - w, input.top(), w, input.height());
            p.drawText(r, Qt::AlignVCenter | Qt::TextSingleLine, *m_decoration.prefixText);
        }
        if (m_decoration.suffixText) {
            const double w = fm.horizontalAdvance(*m_decoration.suffixText);
            const QRectF r(rtl ? input.left() - w : input.right(), input.top(), w, input.height());
            p.drawText(r, Qt::AlignVCenter | Qt::TextSingleLine, *m_decoration.suffixText);
        }
        p.restore();
    }

    // The line under the container: error at the start, counter at the end.
    if (hasSubtext()) {
        const QFont sf = m.subStyle.toFont(scale);
        const QFontMetricsF sfm(sf);
        const double start = m.padding.left() + m.extra;
        const double end = m.padding.right() + m.extra;
        QRectF line(start, m_subtextTop + 4.0, std::max(0.0, width() - start - end), m.subHeight - 4.0);
        double counterW = 0;
        // A counter builder suppresses the counter text, though it still reserves the line through
        // hasSubtext().
        const QString counter = m_decoration.counter ? QString() : m_decoration.counterText.value_or(QString());
        if (!counter.isEmpty()) {
            TextStyle cs = m.subStyle;
            cs.color = d.enabled ? s.onSurfaceVariant : s.onSurface.withAlpha(0.38);
            if (m_decoration.counterStyle)
                cs = mergeTextStyle(cs, *m_decoration.counterStyle);
            // The extra pixel is slack against rounding, so a counter that fits is not elided; the
            // width still stops at that of the line.
            counterW = std::min(line.width(), QFontMetricsF(cs.toFont(scale)).horizontalAdvance(counter) + 1.0);
            const QRectF cr = layoutDirection() == Qt::RightToLeft
                                  ? QRectF(line.left(), line.top(), counterW, sfm.height())
                                  : QRectF(line.right() - counterW, line.top(), counterW, sfm.height());
            drawPlainText(p, cr, counter, cs.toFont(scale), *cs.color, Qt::AlignRight | Qt::AlignTop, 1);
        }
        if (m_decoration.errorText && !m_decoration.errorText->isEmpty()) {
            const double v = errorFade();
            p.save();
            p.setOpacity(v);
            // Keeps 16 pixels between error and counter: on a 200-wide line with a 30-wide
            // counter, the error gets 154.
            QRectF er = line.adjusted(0, 0, counter.isEmpty() ? 0 : -(counterW + 16), 0);
            if (layoutDirection() == Qt::RightToLeft)
                er = line.adjusted(counter.isEmpty() ? 0 : counterW + 16, 0, 0, 0);
            // The error slides down as it fades in, from a quarter of its height above its place
            // at v = 0 to its final place at v = 1.
            er.translate(0, -(1.0 - v) * 0.25 * er.height());
            drawPlainText(p, er, *m_decoration.errorText, sf, s.error, m_textAlign | Qt::AlignTop,
                          d.errorMaxLines.value_or(1));
            p.restore();
        }
    }
}

} // namespace vantor_ui
