/*
 * Turns card options, the theme and the surrounding surface level into the arguments of a
 * PressSurface. The child sits in a layer widget, on which build() installs the surface level,
 * icon theme and text style that the content inherits. New options and context changes both run
 * build() again and hand the result to setArgs(). A separate key handler moves focus from the card
 * to an action with the right arrow.
 */
#include "vantor_ui/surfaces/card.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include <algorithm>

namespace vantor_ui {

// The base starts with empty Args because build() needs the finished base object and m_content;
// the real ones follow at the end.
Card::Card(Options options, QWidget* child, QWidget* parent)
    : PressSurface(Args{}, nullptr, parent), m_options(std::move(options))
{
    m_content = new LayerWidget(nullptr, "CardContent");
    m_content->setChild(child);
    m_content->installEventFilter(this);
    setChild(m_content);
    setArgs(build());
}

bool Card::eventFilter(QObject* watched, QEvent* event)
{
    // The content's height changed (a field grew by a line): the holder lends the content's
    // size, so the card hears of it as if the content were its own child.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        m_content->updateGeometry();
    return PressSurface::eventFilter(watched, event);
}

QWidget* Card::content() const
{
    return m_content ? m_content->child() : nullptr;
}

void Card::setOptions(Options options)
{
    m_options = std::move(options);
    setArgs(build());
}

void Card::contextChanged()
{
    // build() installs scopes on the content, and a change reported back during that work must not
    // start a second build inside the first.
    if (m_building || !m_content)
        return;
    setArgs(build());
}

QMarginsF Card::paddingOf(QWidget* context, const QMarginsF& p)
{
    const QPointF adj = Theme::of(context)->visualDensity().baseSizeAdjustment();
    // With a density adjustment of -4 on both axes, a left padding of 8 stays 8 and a top padding
    // of 2 becomes 0, not -2.
    const double dx = std::max(0.0, adj.x()), dy = adj.y();
    auto z = [](double v) { return std::max(0.0, v); };
    return {z(p.left() + dx), z(p.top() + dy), z(p.right() + dx), z(p.bottom() + dy)};
}

BoxConstraints Card::minimumOf(QWidget* context)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Both maximums are open; 64 and 40 are the least width and height before density.
    return effectiveConstraints(Theme::of(context)->visualDensity(), BoxConstraints{64, inf, 40, inf});
}

QSizeF Card::tapTargetOf(const ThemeData& theme)
{
    // A zero size asks for no extra tap area. Otherwise an adjustment of -8 turns 48 into 40.
    if (theme.tapTargetSize() != TapTargetSize::padded)
        return {0, 0};
    const QPointF adj = theme.visualDensity().baseSizeAdjustment();
    return {48 + adj.x(), 48 + adj.y()};
}

Card::ContentColors Card::contentColorsOf(const Options& o, const ColorScheme& s)
{
    // The order sets the priority: disabled wins over danger, and danger over selected. An inert
    // card keeps its normal colours although it has no action.
    if (!o.onPressed && !o.inert) {
        const Color c = s.onSurface.withAlpha(0.38);
        return {c, c};
    }
    if (o.danger)
        return {s.onErrorContainer, s.onErrorContainer};
    if (o.selected && o.filledWhenSelected)
        return {s.onPrimary, s.onPrimary};
    return {s.primary, s.onSurfaceVariant};
}

PressSurface::Args Card::build()
{
    m_building = true;
    const ColorScheme s = Theme::of(this)->colorScheme();
    const SurfaceLevel level = SurfaceScope::raisedOf(this);
    // The copy only steers the colours: without an action, a disabled card takes the faded case
    // unless it is inert. The Args below still get the action from m_options.
    Options shown = m_options;
    if (!isEnabled())
        shown.onPressed = {};
    const ContentColors colors = contentColorsOf(shown, s);
    Args a;
    // The cases must keep the order of contentColorsOf(), or text could land on a fill it was not
    // chosen for.
    a.color = m_options.danger ? s.errorContainer
              : m_options.selected && m_options.filledWhenSelected ? s.primary
                                                                   : colorOf(level, s);
    // A given shape wins, and the radius is then ignored.
    a.shape = m_options.shape.value_or(AppShape::all(m_options.radius.value_or(16.0)));
    a.look = PressLook::ink;
    a.side = BorderSide::none();
    if (m_options.danger)
        a.focusColor = s.error;
    a.standsOff = false;
    if (m_options.selected && m_options.filledWhenSelected)
        a.inkColor = colors.text;
    a.padding = paddingOf(this, m_options.padding.value_or(QMarginsF()));
    a.minimum = minimumOf(this);
    a.tapTarget = tapTargetOf(*Theme::of(this));
    a.onPressed = m_options.onPressed;
    a.inert = m_options.inert;
    a.selected = m_options.selected;
    a.statesController = m_options.statesController;
    a.reportsHover = false;
    a.hoverTint = true;
    if (m_options.actionOnRight)
        a.onKeyEvent = [](PressSurface*, QKeyEvent* e) { return enterActionOnRight(e); };
    a.childFills = false;
    a.clipsChild = false;
    // The content: one level up, icons at 20 in the icon colour, emphasised subheadline text.
    if (m_content) {
        // Installed on the content and not on the card, which reads its own level from its
        // surroundings; on itself, each build could raise it one level further.
        SurfaceScope::install(m_content, level);
        IconThemeData icons;
        icons.size = 20;
        icons.color = colors.icon;
        IconTheme::install(m_content, IconTheme::merged(this, icons));
        DefaultTextStyle::install(m_content, textStyleOf(AppTextStyle::subheadline, this, true).withColor(colors.text));
    }
    m_building = false;
    return a;
}

bool Card::enterActionOnRight(QKeyEvent* e)
{
    if (e->type() != QEvent::KeyPress || e->key() != Qt::Key_Right)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // Matches widgets that accept focus but not by Tab, such as those with Qt::ClickFocus.
    auto skipped = [](const QWidget* w) {
        const Qt::FocusPolicy p = w->focusPolicy();
        return p != Qt::NoFocus && (p & Qt::TabFocus) == 0;
    };
    // Trailing actions are focusable but left out of Tab: the right arrow is the way in.
    const QList<QWidget*> below = focus->findChildren<QWidget*>();
    for (QWidget* w : below) {
        if (skipped(w) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    // Focus already on such an action, with no other below it, leaves the key unhandled.
    if (skipped(focus))
        return false;
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (w->inherits("vantor_ui::IconButton"))
            return false;
    QWidget* before = QApplication::focusWidget();
    QWidget* next = focus->nextInFocusChain();
    // The focus chain is a ring, so coming back to the start means there is no other candidate.
    // The search is not limited to this card.
    while (next && next != focus && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    if (!next || next == focus)
        return false;
    next->setFocus(Qt::TabFocusReason);
    // setFocus() need not move the focus, so the key counts as handled only if the focus widget
    // really changed.
    return QApplication::focusWidget() != before;
}

} // namespace vantor_ui
