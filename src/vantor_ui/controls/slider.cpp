/*
 * Turns mouse and arrow-key input into values of a range and paints the track, handle and value
 * bubble. Input positions become a fraction of the track, SliderMath snaps and scales that
 * fraction, and the result goes to onChanged. The slider does not adopt the value itself: the host
 * has to hand it back through setValue(), and painting follows from there. A press also runs the
 * activation controller, which thins the handle and scales the bubble. The bubble is a child of
 * the window that paintEvent() creates, places and hides, so its state depends on the slider being
 * repainted.
 */
#include "vantor_ui/controls/slider.h"

#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr auto kActivationDuration = std::chrono::milliseconds(100);

// A segment with outer corners of 8 and corners of 2 towards the handle.
QPainterPath sliderSegment(const QRectF& r, bool handleOnRight)
{
    const AppRadius radius = handleOnRight ? AppRadius{8, 2, 2, 8} : AppRadius{2, 8, 8, 2};
    return AppShape::of(radius).path(r);
}

// The value bubble floats above the slider, outside its box, on the window.
class SliderBubble final : public QWidget {
public:
    explicit SliderBubble(QWidget* window) : QWidget(window)
    {
        // The bubble may lie over other controls and must not take their presses.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text;
    double scale = 0;
    Color fill;
    Color color;
    QFont font;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (scale <= 0)
            return;
        vantor_ui::SmoothPainter p(this);
        // Scales about the middle of the bottom edge, so the bubble grows up from the slider. At
        // scale 0.5, a bubble of 60 by 32 covers x 15 to 45 and y 16 to 32.
        p.translate(width() / 2.0, height());
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height());
        AppShape::all(16).fill(p, QRectF(rect()), fill.toQColor());
        p.setFont(font);
        p.setPen(color.toQColor());
        p.drawText(QRectF(8, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
};
} // namespace

namespace SliderMath {
// An empty or infinite range, or a value that is not finite, gives 0, so painting gets a usable
// fraction. For 20 to 40, a value of 30 gives 0.5, and 50 is held at 1.
double normalized(double value, double min, double max)
{
    if (max == min || !std::isfinite(max - min))
        return 0.0;
    const double n = (value - min) / (max - min);
    return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

// The result is not clamped: a drag past the end gives less than 0 or more than 1, and snapped()
// limits it. With a width of 104 and an inset of 2, x = 27 gives 0.25, or 0.75 from right to left.
double normalizedAt(double x, double width, double inset, bool rightToLeft)
{
    const double l = width - 2.0 * inset;
    // Written as a negation so that a NaN length is caught as well as an empty track.
    if (!(l > 0.0))
        return 0.0;
    const double n = (x - inset) / l;
    return rightToLeft ? 1.0 - n : n;
}

// Clamps first, then rounds to the nearest step. With 4 divisions over 0 to 100, 0.6 becomes
// round(2.4) / 4 = 0.5 and yields 50.
double snapped(double n, std::optional<int> divisions, double min, double max)
{
    n = std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
    if (divisions && *divisions > 0)
        n = std::round(n * *divisions) / *divisions;
    return min + n * (max - min);
}
} // namespace SliderMath

// The handle's centre stays 2 away from each end. At a width of 240 and value 0.5 the centre is
// 120 and the handle is 4 wide, so the segments end at 112 and start again at 128. Fully pressed,
// the handle is 2 wide and they move to 113 and 127.
GappedSliderShape::Geometry GappedSliderShape::geometryOf(const QSizeF& size, std::optional<int> divisions,
                                                          bool rightToLeft, double activation, double value)
{
    Geometry g;
    const double W = size.width();
    const double D = std::max(0.0, W - 4.0);
    const double v = rightToLeft ? 1.0 - value : value;
    g.handleX = 2.0 + D * v;
    g.handleWidth = 4.0 - 2.0 * activation;
    g.leftEnd = g.handleX - g.handleWidth / 2.0 - 6.0;
    g.rightStart = g.handleX + g.handleWidth / 2.0 + 6.0;
    if (divisions && *divisions > 0) {
        const int n = *divisions;
        for (int i = 0; i <= n; ++i) {
            const double x = 2.0 + D * i / n;
            // Leaves out dots that would reach into the gap round the handle. With 4 divisions in
            // the case above they fall at 2, 61, 120, 179 and 238, and 120 is skipped.
            if (x > g.leftEnd - 2.0 && x < g.rightStart + 2.0)
                continue;
            g.dots.push_back(x);
        }
    }
    return g;
}

void GappedSliderShape::paint(QPainter& p, const QSizeF& size, std::optional<int> divisions, bool enabled,
                              bool rightToLeft, double activation, double value) const
{
    const ColorScheme& s = m_scheme;
    const Color active = enabled ? s.primary : s.onSurface.withAlpha(0.38);
    const Color inactive = enabled ? s.secondaryContainer : s.onSurface.withAlpha(0.12);
    const Geometry g = geometryOf(size, divisions, rightToLeft, activation, value);
    const double W = size.width(), H = size.height();
    const double top = (H - 16.0) / 2.0;
    const Color leftColor = rightToLeft ? inactive : active;
    const Color rightColor = rightToLeft ? active : inactive;
    p.setPen(Qt::NoPen);
    // Near the start the segment's end is negative: at value 0 it is 2 - 2 - 6 = -6, and nothing
    // is drawn on that side.
    if (g.leftEnd > 0) {
        p.setBrush(leftColor.toQColor());
        p.drawPath(sliderSegment(QRectF(0, top, g.leftEnd, 16), true));
    }
    if (W - g.rightStart > 0) {
        p.setBrush(rightColor.toQColor());
        p.drawPath(sliderSegment(QRectF(g.rightStart, top, W - g.rightStart, 16), false));
    }
    for (double x : g.dots) {
        // The active side lies right of the handle when running right to left, and a dot's colour
        // must contrast with the segment under it.
        const bool onActive = rightToLeft ? x > g.handleX : x < g.handleX;
        const Color c = onActive ? (enabled ? s.onPrimary : s.inverseOnSurface)
                                 : (enabled ? s.onSecondaryContainer : s.onSurface);
        p.setBrush(c.toQColor());
        p.drawEllipse(QPointF(x, H / 2.0), 2.0, 2.0);
    }
    p.setBrush(active.toQColor());
    // The ring goes round the handle, so the handle gives up 3 above and below to keep it inside
    // the widget: 38 in a height of 44.
    const double handleHeight = m_focusRing ? std::min(44.0, H - 6.0) : 44.0;
    const QRectF handle(g.handleX - g.handleWidth / 2.0, (H - handleHeight) / 2.0, g.handleWidth, handleHeight);
    AppShape::all(1000).fill(p, handle, (enabled ? s.primary : s.onSurface.withAlpha(0.38)).toQColor());
    if (m_focusRing)
        paintBorder(p, AppShape::all(1000), handle, focusRingSide(s, true));
}

Slider::Slider(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    m_activation = std::make_unique<AnimationController>(Duration(kActivationDuration));
    connect(m_activation.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    setFocusPolicy(isInteractive() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("Slider"));
    // Whether the ring shows depends on how the focus moved as well as on having it, so a change
    // of that alone must also repaint.
    connect(&FocusMovedByKey::instance(), &FocusMovedByKey::changed, this, [this] {
        if (hasFocus())
            update();
    });
}

Slider::~Slider() = default;

void Slider::setValue(double value)
{
    // No callback is made here, so a host that answers onChanged with setValue() does not start a
    // loop.
    if (value == m_args.value)
        return;
    m_args.value = value;
    update();
}

void Slider::setLabel(std::optional<QString> label)
{
    m_args.label = std::move(label);
    update();
}

double Slider::normalized() const
{
    return SliderMath::normalized(m_args.value, m_args.min, m_args.max);
}

double Slider::activation() const
{
    return m_activation->value();
}

QSize Slider::sizeHint() const
{
    return QSize(240, m_args.shape ? 28 : 44);
}

// Remembers the value for end() even if it is unchanged, so a press without movement still ends in
// onChangeEnd. The comparison is with the host's value: as long as the host does not accept a new
// one, each move reports again.
void Slider::set(double n)
{
    const double v = SliderMath::snapped(n, m_args.divisions, m_args.min, m_args.max);
    m_pendingEnd = v;
    if (v != m_args.value && m_args.onChanged)
        m_args.onChanged(v);
}

void Slider::start(double x)
{
    // The press itself already sets the value: the handle goes to the pointer without waiting for
    // a move.
    m_activation->forward();
    set(SliderMath::normalizedAt(x, width(), inset(), rightToLeft()));
}

void Slider::end()
{
    m_activation->reverse();
    if (m_pendingEnd) {
        const double v = *m_pendingEnd;
        // Cleared before the callback, so a call back into the slider finds nothing left to
        // report.
        m_pendingEnd.reset();
        if (m_args.onChangeEnd)
            m_args.onChangeEnd(v);
    }
}

void Slider::adjust(int direction)
{
    if (!isInteractive())
        return;
    // Without divisions a key press moves a tenth of the range: over 0 to 50, 20 goes to 25.
    const int steps = m_args.divisions && *m_args.divisions > 0 ? *m_args.divisions : 10;
    const double v = SliderMath::snapped(normalized() + double(direction) / steps, m_args.divisions, m_args.min, m_args.max);
    // At either end the clamped result equals the current value, and no callback runs.
    if (v == m_args.value)
        return;
    // Called without a check for an empty function, so isInteractive() must be true only if
    // onChanged is set.
    m_args.onChanged(v);
    if (m_args.onChangeEnd)
        m_args.onChangeEnd(v);
}

void Slider::mousePressEvent(QMouseEvent* e)
{
    if (!isInteractive() || e->button() != Qt::LeftButton) {
        // Passes the press on to the parent, as a disabled slider or another button has no use for
        // it.
        e->ignore();
        return;
    }
    m_held = true;
    start(e->position().x());
}

void Slider::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_held || !isInteractive())
        return;
    set(SliderMath::normalizedAt(e->position().x(), width(), inset(), rightToLeft()));
}

void Slider::mouseReleaseEvent(QMouseEvent*)
{
    // Ends only a drag that began on this slider.
    if (!m_held)
        return;
    m_held = false;
    end();
}

void Slider::keyPressEvent(QKeyEvent* e)
{
    if (isInteractive() && (e->key() == Qt::Key_Right || e->key() == Qt::Key_Left)) {
        // The keys follow the screen, not the value: right to left, the left arrow raises it.
        int k = e->key() == Qt::Key_Right ? 1 : -1;
        if (rightToLeft())
            k = -k;
        adjust(k);
        e->accept();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void Slider::focusInEvent(QFocusEvent* e)
{
    // The focus ring is part of the painting, so gaining or losing focus needs a repaint.
    update();
    KitWidget::focusInEvent(e);
}

void Slider::focusOutEvent(QFocusEvent* e)
{
    update();
    KitWidget::focusOutEvent(e);
}

bool Slider::showsFocusRing() const
{
    return hasFocus() && FocusMovedByKey::instance().moved();
}

void Slider::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const double a = std::clamp(m_activation->value(), 0.0, 1.0);
    const double v = normalized();
    const bool enabled = isInteractive();
    const bool ring = showsFocusRing();
    if (m_args.shape) {
        m_args.shape->paint(p, QSizeF(size()), m_args.divisions, enabled, rightToLeft(), a, v);
        // A shape of its own knows no handle: the ring goes round the whole slider.
        if (ring)
            paintBorder(p, AppShape::all(1000), QRectF(rect()), focusRingSide(scheme()));
    } else {
        // Built for each paint from the current scheme, so it holds no stale colours after a theme
        // change.
        GappedSliderShape(scheme(), ring).paint(p, QSizeF(size()), m_args.divisions, enabled, rightToLeft(), a, v);
    }

    // The bubble lives on the window above the slider while it is held.
    QWidget* win = window();
    // The slider's address in the name tells its bubble from those of other sliders on the same
    // window.
    auto* bubble = win ? win->findChild<SliderBubble*>(QStringLiteral("sliderBubble%1").arg(quintptr(this)),
                                                       Qt::FindDirectChildrenOnly)
                       : nullptr;
    // The bubble needs both a label and divisions. It outlasts the release until the activation is
    // back at 0, and the repaint for that last step hides it.
    const bool wanted = m_args.label && m_args.divisions && a > 0.0 && win && win != this;
    if (!wanted) {
        if (bubble)
            bubble->hide();
        return;
    }
    if (!bubble) {
        bubble = new SliderBubble(win);
        bubble->setObjectName(QStringLiteral("sliderBubble%1").arg(quintptr(this)));
        // The window owns the bubble, which would otherwise remain there after the slider is gone.
        connect(this, &QObject::destroyed, bubble, &QObject::deleteLater);
    }
    const ColorScheme s = scheme();
    const TextStyle ts = textStyleOf(AppTextStyle::subheadline, this, true);
    bubble->font = ts.toFont(MediaQuery::of(this).textScale);
    bubble->text = *m_args.label;
    bubble->fill = s.inverseSurface;
    bubble->color = s.inverseOnSurface;
    bubble->scale = a;
    // The 16 is the padding of 8 on each side that the bubble's own painting leaves round the
    // text.
    const double bw = QFontMetricsF(bubble->font).horizontalAdvance(bubble->text) + 16.0;
    const double i = inset();
    const double cx = i + (width() - 2 * i) * (rightToLeft() ? 1.0 - v : v);
    const QPoint origin = mapTo(win, QPoint(0, 0));
    // Centred over the handle, with its lower edge 10 above the slider (-42 + 32). With a width of
    // 240, an inset of 2 and v = 0.25, the centre is at 61, and a bubble 40 wide runs from 41 to
    // 81.
    bubble->setGeometry(QRectF(origin.x() + cx - bw / 2.0, origin.y() - 42.0, bw, 32.0).toRect());
    bubble->show();
    bubble->raise();
    // A new text or scale with unchanged geometry would not cause a repaint by itself.
    bubble->update();
}

} // namespace vantor_ui
