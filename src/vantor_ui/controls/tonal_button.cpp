/*
 * Styles and draws tonal buttons, alone or grouped on one shared pill. The theme installs button
 * styles on a host widget, and buttons below it pick them up; a contained button has no fill of
 * its own because the widget around it paints the raised pill. A group forwards its children's
 * enter and leave events to a hover mark, which asks for repaints while its springs run and is
 * read back in the group's paint event. A single button is wrapped in a pill of its own, inside
 * the elastic press effect.
 */
#include "vantor_ui/controls/tonal_button.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/runtime/scope_refresher.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vantor_ui {

namespace {
// The empty tag gives this bool scope a type of its own, apart from other scopes that carry a
// bool.
struct GlassButtonsTag {};
using GlassButtonsScope = Scope<bool, GlassButtonsTag>;

const SpringDescription& markSlideSpring()
{
    static const SpringDescription s{1.0, 2350.0, 92.10591729091024};
    return s;
}

const SpringDescription& markFadeSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(380), 0.0);
    return s;
}

// Moves each edge on its own, so position and size change together: left edges 2 and 46 give 24 at
// t = 0.5. t is not clamped, and a value above 1 carries the result past b.
QRectF lerpRect(const QRectF& a, const QRectF& b, double t)
{
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(l(a.left(), b.left()), l(a.top(), b.top())),
                  QPointF(l(a.right(), b.right()), l(a.bottom(), b.bottom())));
}
} // namespace

double extentOf(TonalButtonSize size)
{
    switch (size) {
    case TonalButtonSize::bar:
        return 44;
    case TonalButtonSize::docked:
        return 48;
    case TonalButtonSize::section:
        return 36;
    case TonalButtonSize::compact:
        return 32;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new size is not handled.
    return 44;
}

double iconSizeOf(TonalButtonSize size)
{
    return size == TonalButtonSize::bar || size == TonalButtonSize::docked ? 24 : 20;
}

// Builds the icon and filled styles from the scheme and surface found at context, so the result is
// only right for the place where that widget sits now. Glass counts only when the button is not
// contained. The filled style sets its colours just for contained or glass buttons; otherwise they
// stay unset for other styles to supply.
ButtonThemeData TonalButtonTheme::stylesFor(QWidget* context, TonalButtonSize size, bool contained, bool glass)
{
    const ColorScheme s = Theme::of(context)->colorScheme();
    const double e = extentOf(size);
    const bool g = glass && !contained;
    const Color iconBackground = contained || g ? Color{} : colorOf(SurfaceScope::raisedOf(context), s);

    ButtonStyle icon;
    icon.backgroundColor = allStates(iconBackground);
    icon.foregroundColor = stateMap<Color>({{WidgetState::disabled, s.onSurface.withAlpha(0.38)}, {std::nullopt, s.onSurface}});
    icon.fixedSize = QSizeF(e, e);
    icon.minimumSize = QSizeF(e, e);
    icon.padding = QMarginsF();
    icon.iconSize = iconSizeOf(size);
    icon.visualDensity = VisualDensity{};
    icon.tapTargetSize = TapTargetSize::shrinkWrap;
    icon.pressLook = PressLook::none;
    icon.ringStandsOff = g;

    ButtonStyle filled;
    if (contained || g)
        filled.backgroundColor = allStates(Color{});
    if (contained)
        filled.foregroundColor =
            stateMap<Color>({{WidgetState::disabled, s.onSurface.withAlpha(0.38)}, {std::nullopt, s.onSurface}});
    else if (g)
        filled.foregroundColor = stateMap<Color>({{WidgetState::disabled, std::nullopt}, {std::nullopt, s.onPrimary}});
    // Only a minimum, where the icon style also fixes its size: a label can widen the button
    // beyond its extent.
    filled.minimumSize = QSizeF(e, e);
    filled.padding = QMarginsF(14, 0, 14, 0);
    filled.visualDensity = VisualDensity{};
    filled.tapTargetSize = TapTargetSize::shrinkWrap;
    filled.pressLook = PressLook::none;
    filled.ringStandsOff = !contained;
    return ButtonThemeData{}.copyWith(icon, std::nullopt, filled);
}

void TonalButtonTheme::install(QWidget* host, TonalButtonSize size, bool contained, bool glass)
{
    // Styles carry colours of the scheme above the host: they are made again once the host is
    // placed (widgets are built before they are parented) and whenever a scope they read changes.
    ScopeRefresher::install(host, QStringLiteral("vantor_ui.TonalThemeRefresher"), ButtonTheme::ScopeType::staticKey(),
                            [size, contained, glass](QWidget* h) {
                                ButtonTheme::merge(h, TonalButtonTheme::stylesFor(h, size, contained, glass));
                            });
    // Same rule as in stylesFor, so glassOf answers false below a contained host even when glass
    // was asked for.
    const bool g = glass && !contained;
    installScope<GlassButtonsScope>(host, g);
    ButtonTheme::merge(host, stylesFor(host, size, contained, glass));
    IconThemeData icons;
    icons.fill = 1.0;
    IconTheme::install(host, icons);
}

bool TonalButtonTheme::glassOf(QWidget* context)
{
    return GlassButtonsScope::of(context, false);
}

// Hover mark.

HoverMark::HoverMark(std::function<void()> repaint) : m_slide(1.0, repaint), m_fade(0.0, repaint) {}

// A visible mark slides from where it was last painted, even in the middle of another slide:
// caught at left edge 24 on its way to 46, it sets off from 24. A hidden mark has no start, so it
// appears directly on the target and only fades in.
void HoverMark::enter(QWidget* slot, QRectF rect)
{
    m_slot = slot;
    m_target = rect;
    m_start = hidden() ? std::nullopt : m_lastPainted;
    if (!m_start) {
        m_slide.jumpTo(1.0);
    } else {
        m_slide.jumpTo(0.0);
        m_slide.springTo(1.0, markSlideSpring());
    }
    m_fade.springTo(1.0, markFadeSpring());
}

void HoverMark::leave(QWidget* slot)
{
    // Only the slot that holds the mark can release it. If the next button is entered before the
    // old one reports its leave, that late leave is ignored and the mark stays.
    if (!slot || slot != m_slot)
        return;
    m_slot = nullptr;
    m_target.reset();
    // With the target gone, rect() answers this start, so the mark fades out where it stands.
    m_start = m_lastPainted;
    m_fade.springTo(0.0, markFadeSpring());
}

// Meant to be called from painting: it also records the answer as the last painted place, from
// which enter and leave go on. Once hidden, that record is dropped so that a later mark does not
// slide in from an old position.
std::optional<QRectF> HoverMark::rect()
{
    if (hidden()) {
        m_lastPainted.reset();
        return std::nullopt;
    }
    std::optional<QRectF> r;
    const std::optional<QRectF> target = m_slot ? m_target : std::nullopt;
    if (!target)
        r = m_start;
    else if (!m_start)
        r = target;
    else
        r = lerpRect(*m_start, *target, m_slide.value());
    m_lastPainted = r;
    return r;
}

// Group.

TonalButtonGroup::TonalButtonGroup(TonalButtonSize size, std::vector<QWidget*> children, QWidget* parent)
    : KitWidget(parent), m_size(size), m_children(std::move(children))
{
    TonalButtonTheme::install(this, size, true, false);
    // With fewer than two children there is nothing to slide between, so no mark is made and the
    // event filter passes everything on.
    if (m_children.size() >= 2)
        m_mark = std::make_unique<HoverMark>([this] { update(); });
    for (QWidget* c : m_children) {
        // Reparenting hides a widget in Qt, which is why each child is shown again below. The
        // group becomes the owner of its children.
        c->setParent(this);
        c->setAttribute(Qt::WA_Hover);
        c->installEventFilter(this);
        c->show();
    }
}

TonalButtonGroup::~TonalButtonGroup() = default;

bool TonalButtonGroup::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (m_mark && w) {
        if (event->type() == QEvent::Enter) {
            auto* button = qobject_cast<StyledButton*>(w);
            // A child that is not a StyledButton counts as enabled.
            const bool enabled = !button || button->isEnabledButton();
            const auto* enter = static_cast<QEnterEvent*>(event);
            // A touch also sends an enter event but does not hover, so it gets no mark. The device
            // is checked for null first.
            const bool touch = enter->pointingDevice() && enter->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
            if (enabled && !touch)
                m_mark->enter(w, QRectF(w->geometry()).adjusted(2, 4, -2, -4));
        } else if (event->type() == QEvent::Leave) {
            m_mark->leave(w);
        } else if (event->type() == QEvent::EnabledChange || event->type() == QEvent::Hide) {
            // A button disabled or hidden under the pointer gives up the mark without waiting for
            // a leave event.
            m_mark->leave(w);
        }
    }
    return KitWidget::eventFilter(watched, event);
}

// Lays the children out from the left at their hinted sizes, each centred vertically: a 44 high
// child in a 48 high group sits at y = 2. Spare width stays empty on the right.
void TonalButtonGroup::resizeEvent(QResizeEvent*)
{
    double x = 0;
    for (QWidget* c : m_children) {
        const QSize hint = c->sizeHint();
        c->setGeometry(QRectF(x, (height() - hint.height()) / 2.0, hint.width(), hint.height()).toRect());
        x += hint.width();
    }
}

// The height never falls below the extent of the size, so a group without children still asks for
// 0 by 44 at bar size.
QSize TonalButtonGroup::sizeHint() const
{
    int w = 0;
    int h = int(extentOf(m_size));
    for (QWidget* c : m_children) {
        const QSize hint = c->sizeHint();
        w += hint.width();
        h = std::max(h, hint.height());
    }
    return QSize(w, h);
}

void TonalButtonGroup::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const ColorScheme s = scheme();
    const AppShape pill = AppShape::all(1000);
    pill.fill(p, rect(), colorOf(SurfaceScope::raisedOf(this), s).toQColor());
    // Drawn after the pill so that it tints it. The fade is capped at 1 to hold the opacity at
    // 0.08 at most; half faded in, it is 0.04.
    if (m_mark) {
        // The mark covers only the visible part of its button.
        if (auto r = m_mark->rect(); r && r->width() > 0 && r->height() > 0)
            pill.fill(p, r->intersected(QRectF(rect())), s.onSurface.withAlpha(0.08 * std::min(m_mark->fade(), 1.0)).toQColor());
    }
}

// Single tonal button.

namespace {
// The raised pill under a tonal button's transparent fill.
class TonalButtonPill final : public KitWidget {
public:
    TonalButtonPill(TonalButtonSize size, FilledButton* button) : m_button(button)
    {
        // The host is this pill, so the button placed under it finds the contained style and
        // leaves the background to paintEvent.
        TonalButtonTheme::install(this, size, true, false);
        button->setParent(this);
    }
    QSize sizeHint() const override { return m_button->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { m_button->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        AppShape::all(1000).fill(p, rect(), colorOf(SurfaceScope::raisedOf(this), scheme()).toQColor());
    }

private:
    FilledButton* m_button;
};
} // namespace

// An empty onPressed also turns the elastic press off.
TonalButton::TonalButton(TonalButtonSize size, const Glyph* glyph, const QString& label, std::function<void()> onPressed,
                         QWidget* parent)
    : ElasticPress({.enabled = bool(onPressed), .pullFromEdges = false, .swell = 16.0},
                   new TonalButtonPill(size, new FilledButton({label, glyph, onPressed, std::nullopt})), parent)
{
    // The button is created inside the base class initialiser, before this member exists, so it is
    // looked up in the widget tree afterwards.
    m_button = child()->findChild<FilledButton*>();
    // Focus given to the pill lands on its button, which shows the ring.
    setFocusProxy(m_button);
}

} // namespace vantor_ui
