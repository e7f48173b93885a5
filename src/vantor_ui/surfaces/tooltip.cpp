/*
 * Shows a short text bubble for a widget, either driven by the pointer or on request. A Tooltip is
 * a child of its target and watches the target's events through an event filter; the TooltipBox it
 * creates on first show is a child of the window and only paints. Pointer events set the point and
 * lead to showNow or hideNow, which fade the bubble through one shared animation, while two timers
 * handle the delayed hide and the long press. Manual tooltips skip the pointer handling and react
 * to little more than the target being hidden.
 */
#include "vantor_ui/surfaces/tooltip.h"

#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

using namespace std::chrono_literals;

// Coordinates are those of the overlay, and the result is the bubble's top left corner. With an
// overlay of 400 by 300, a bubble of 100 by 24 and a target at (200, 280), below would end at 328,
// past 290, while above starts at 232, so the result is (150, 232).
QPointF tooltipPosition(const QSizeF& overlay, const QSizeF& bubble, const QPointF& target, bool preferBelow)
{
    constexpr double offset = 24, margin = 10;
    const double W = overlay.width(), H = overlay.height(), w = bubble.width(), h = bubble.height();
    const double tx = target.x(), ty = target.y();
    const bool fitsBelow = ty + offset + h <= H - margin;
    const bool fitsAbove = ty - offset - h >= margin;
    // Equal answers mean it fits on both sides or on neither, and only then does the preference
    // decide.
    const bool below = (fitsBelow == fitsAbove) ? preferBelow : fitsBelow;
    const double y = below ? std::min(ty + offset, H - margin) : std::max(ty - offset - h, margin);
    const double free = W - w;
    // std::clamp needs its lower bound not above the upper one, so a bubble too wide for both
    // margins is centred instead. In an overlay of 400, a bubble of 390 leaves 10 free and starts
    // at 5. Otherwise it is centred on the target and pushed inside the margins: a target at x 20
    // with a bubble of 100 gives -30, moved to 10.
    const double x = free <= 2 * margin ? free / 2 : std::clamp(tx - w / 2, margin, free - margin);
    return {x, y};
}

TooltipBox::TooltipBox(QString message, QWidget* parent) : KitWidget(parent), m_message(std::move(message))
{
    // The bubble lies over other widgets of the window, so pointer events must pass through. If it
    // took them, appearing under the pointer would make the target receive a leave and hide it
    // again.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// The colour is set in every case, which paintEvent relies on when it reads it unchecked. The size
// of 12 is before the text scale, which toFont applies.
TextStyle TooltipBox::textStyle()
{
    const bool dark = theme()->brightness() == Brightness::dark;
    TextStyle s = textStyleOf(AppTextStyle::subheadline, this);
    s.fontSize = 12;
    s.color = Color::fromArgb32(dark ? 0xFF000000 : 0xFFFFFFFF);
    return s;
}

Color TooltipBox::fillColor()
{
    return Color::fromArgb32(theme()->brightness() == Brightness::dark ? 0xE6FFFFFF : 0xE6616161);
}

void TooltipBox::setMessage(QString message)
{
    m_message = std::move(message);
    setAccessibleName(m_message);
    updateGeometry();
    update();
}

void TooltipBox::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

// The added 16 and 8 are the insets of 8 at each side and 4 above and below that paintEvent takes
// off again, so the two must change together. A line height of 18 gives 26; one of 14 gives 22,
// raised to the minimum of 24.
QSize TooltipBox::sizeHint() const
{
    auto* self = const_cast<TooltipBox*>(this);
    const TextStyle s = self->textStyle();
    const double scale = textScaleOf(self);
    const QFontMetricsF fm(s.toFont(scale));
    const double h = std::max(24.0, s.lineHeight(scale) + 8);
    return QSize(int(std::ceil(fm.horizontalAdvance(m_message) + 16)), int(std::ceil(h)));
}

void TooltipBox::paintEvent(QPaintEvent*)
{
    const TextStyle s = textStyle();
    vantor_ui::SmoothPainter p(this);
    p.setOpacity(m_opacity);
    AppShape::all(4).fill(p, QRectF(rect()), fillColor().toQColor());
    p.setFont(s.toFont(textScaleOf(this)));
    p.setPen(s.color->toQColor());
    p.drawText(QRectF(rect()).adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextSingleLine, m_message);
}

// Makes a new tooltip at each call without looking for one already there; set does that check. The
// target owns the result.
Tooltip* Tooltip::attach(QWidget* target, const QString& message, bool preferBelow)
{
    if (!target || message.isEmpty())
        return nullptr;
    return new Tooltip(target, message, preferBelow, false);
}

// preferBelow counts only when this call attaches the tooltip; one already there keeps its side.
void Tooltip::set(QWidget* target, const QString& message, bool preferBelow)
{
    if (!target)
        return;
    Tooltip* existing = of(target);
    if (message.isEmpty()) {
        if (existing) {
            // The destructor leaves the target's description alone, so it has to be cleared here.
            target->setAccessibleDescription(QString());
            delete existing;
        }
        return;
    }
    if (existing)
        existing->setMessage(message);
    else
        (void)attach(target, message, preferBelow);
}

// The part tooltip is found again by its object name, which keeps it apart from other manual
// tooltips on the same target. It is made once and reused for all the parts.
void Tooltip::showPart(QWidget* target, const QString& message, const QPointF& point)
{
    if (!target)
        return;
    Tooltip* part = nullptr;
    for (auto* t : target->findChildren<Tooltip*>(QStringLiteral("partTooltip"), Qt::FindDirectChildrenOnly))
        part = t;
    if (message.isEmpty()) {
        if (part)
            part->hideNow();
        return;
    }
    if (!part) {
        part = manual(target);
        part->setObjectName(QStringLiteral("partTooltip"));
    }
    // Repeated calls with the same message, as while the pointer moves within one part, leave a
    // visible bubble where it is instead of moving it and restarting its fade.
    if (!part->shown() || part->m_message != message)
        part->showAt(message, point);
}

Tooltip* Tooltip::of(const QWidget* target)
{
    if (!target)
        return nullptr;
    // Manual tooltips are passed over, so set never changes or deletes a part's bubble.
    for (auto* t : target->findChildren<Tooltip*>(QString(), Qt::FindDirectChildrenOnly))
        if (!t->m_manual)
            return t;
    return nullptr;
}

void Tooltip::setMessage(const QString& message)
{
    if (!assignIfChanged(m_message, message))
        return;
    if (!m_manual && m_target)
        m_target->setAccessibleDescription(m_message);
    if (m_bubble) {
        m_bubble->setMessage(m_message);
        m_bubble->setAccessibleName(m_message);
        // A new text has a new width, and no layout sizes the bubble, so it is placed again. A
        // hidden one is placed by showNow.
        if (m_bubble->isVisible())
            place();
    }
}

Tooltip* Tooltip::manual(QWidget* target, bool preferBelow)
{
    return target ? new Tooltip(target, QString(), preferBelow, true) : nullptr;
}

// A manual tooltip returns early and leaves the target's accessible description untouched, since
// its message comes later and may belong to only one part.
Tooltip::Tooltip(QWidget* target, QString message, bool preferBelow, bool manual)
    : QObject(target), m_target(target), m_message(std::move(message)), m_preferBelow(preferBelow), m_manual(manual)
{
    target->installEventFilter(this);
    if (manual)
        return;
    target->setAttribute(Qt::WA_Hover);
    // The message reaches accessibility as the target's description.
    target->setAccessibleDescription(m_message);
}

Tooltip::~Tooltip()
{
    // The bubble stands on the window, which may outlive the target.
    delete m_bubble;
}

void Tooltip::showAt(const QString& message, const QPointF& point)
{
    m_message = message;
    m_point = point;
    if (m_bubble)
        m_bubble->setMessage(m_message);
    showNow();
}

// m_point is in the target's coordinates and is mapped to the window, where the bubble lives. The
// bubble's size is set here too, from its size hint.
void Tooltip::place()
{
    if (!m_target || !m_bubble)
        return;
    QWidget* overlay = m_bubble->parentWidget();
    const QSize size = m_bubble->sizeHint();
    const QPointF point = m_target->mapTo(overlay, m_point.toPoint());
    const QPointF at = tooltipPosition(QSizeF(overlay->size()), QSizeF(size), point, m_preferBelow);
    m_bubble->setGeometry(QRectF(at, QSizeF(size)).toRect());
}

void Tooltip::showNow()
{
    // Cancelled first, so that a hide still pending from an earlier leave or release cannot close
    // the bubble just shown.
    m_hideTimer.cancel();
    if (!m_target)
        return;
    if (!m_bubble) {
        // The bubble lives on the window so it can stand over anything.
        m_bubble = new TooltipBox(m_message, m_target->window());
        m_bubble->setAccessibleName(m_message);
    }
    // A null point means none was given and stands for the middle of the target. Exactly (0, 0)
    // counts as null too.
    if (m_point.isNull())
        m_point = QPointF(m_target->width() / 2.0, m_target->height() / 2.0);
    place();
    m_bubble->show();
    m_bubble->raise();
    m_fade.start([this] {
        if (m_bubble)
            m_bubble->setOpacity(m_fade.value());
    }, m_fade.value(0.0), 1.0, motionDuration(150ms));
    // Applied at once so that the first paint has the fade's starting opacity, not the one left on
    // the box.
    m_bubble->setOpacity(m_fade.value());
}

void Tooltip::hideNow()
{
    m_hideTimer.cancel();
    if (!m_bubble || !m_bubble->isVisible())
        return;
    m_fade.start([this] {
        if (!m_bubble)
            return;
        m_bubble->setOpacity(m_fade.value());
        // The box is hidden only when the fade reaches zero, so a showNow during the fade turns it
        // around without the bubble vanishing.
        if (m_fade.value() <= 0.0)
            m_bubble->hide();
    }, m_fade.value(1.0), 0.0, motionDuration(75ms));
    // Covers a fade that is already at zero when start returns.
    if (m_fade.value() <= 0.0)
        m_bubble->hide();
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    // Manual tooltips let only Hide through to the switch below, so hover and long press never
    // show them.
    if (m_manual && event->type() != QEvent::Hide) {
        // A tap dismisses a part's bubble too: what the part says may not hold after the tap
        // (a fold button that now collapses), and a menu it opens must not stand under it.
        if (event->type() == QEvent::MouseButtonPress && objectName() == QLatin1String("partTooltip"))
            hideNow();
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        m_point = static_cast<QEnterEvent*>(event)->position();
        showNow();
        break;
    case QEvent::Leave:
        // After a long press the release decides when the bubble goes, so leaving the target must
        // not start the shorter delay. On plain hover, coming back within 100 ms cancels the hide
        // through showNow.
        if (!m_longPressed)
            m_hideTimer.start(kolven::runtime::Millis(100), [this] { hideNow(); });
        break;
    case QEvent::MouseButtonPress: {
        // A tap dismisses; a press held long enough shows the bubble at the press.
        auto* e = static_cast<QMouseEvent*>(event);
        hideNow();
        m_longPressed = false;
        m_pressAt = e->position();
        // The press position is kept apart in m_pressAt and becomes the bubble's point only if the
        // timer fires, that is, if no release, drag or hide cancels it first.
        m_longPress.start(kolven::runtime::Millis(500), [this] {
            m_longPressed = true;
            m_point = m_pressAt;
            showNow();
        });
        break;
    }
    case QEvent::MouseMove:
        // Moving away from the press is a drag, not a long press.
        if (m_longPress.isActive()
            && (static_cast<QMouseEvent*>(event)->position() - m_pressAt).manhattanLength() > 18)
            m_longPress.cancel();
        break;
    case QEvent::MouseButtonRelease:
        m_longPress.cancel();
        if (m_longPressed) {
            m_longPressed = false;
            m_hideTimer.start(kolven::runtime::Millis(1500), [this] { hideNow(); });
        }
        break;
    case QEvent::ToolTip:
        // The kit's bubble stands in for the platform's.
        return true;
    case QEvent::Hide:
        m_longPress.cancel();
        m_longPressed = false;
        // Hidden at once without a fade, as the bubble belongs to the window and would otherwise
        // linger over a target no longer there.
        if (m_bubble)
            m_bubble->hide();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vantor_ui
