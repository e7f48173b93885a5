/*
 * Draws placeholder pills whose opacity pulses at a phase taken from the wall clock. A
 * SkeletonPill runs its loop while visible with animations on; every tick asks for a repaint,
 * which blends a cached picture at the current opacity. SkeletonText owns one pill and sizes it
 * from the text style. Scope changes drop the cached colour and decide again whether the loop
 * runs.
 */
#include "vantor_ui/surfaces/skeleton.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/media.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace vantor_ui {

using namespace std::chrono_literals;

double skeletonPulse(double t)
{
    return 0.75 + 0.25 * std::cos(2 * std::numbers::pi * t);
}

double skeletonPhaseAt(std::int64_t ms)
{
    // Adding a period before the second modulo brings negative times into range: -400 becomes 1200
    // and gives phase 0.75, while 4000 becomes 800 and gives 0.5.
    const std::int64_t m = ((ms % 1600) + 1600) % 1600;
    return double(m) / 1600.0;
}

namespace {
bool animationsOff(QWidget* w)
{
    return MediaQuery::of(w).disableAnimations || !MotionPolicy::instance().animationsEnabled();
}
} // namespace

SkeletonPill::SkeletonPill(double width, double height, QWidget* parent)
    : KitWidget(parent), m_width(width), m_height(height)
{
    // The loop's length must equal the period in skeletonPhaseAt, or pills started at different
    // times would drift out of step.
    m_controller = std::make_unique<AnimationController>(
        Duration(1600ms), nullptr, 0.0, 1.0, skeletonPhaseAt(kolven::runtime::Scheduler::instance().wallClockMs()));
    connect(m_controller.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(std::isfinite(width) ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

SkeletonPill::~SkeletonPill() = default;

void SkeletonPill::setPillHeight(double height)
{
    m_height = height;
    updateGeometry();
    update();
}

QSize SkeletonPill::sizeHint() const
{
    // An infinite width cannot be converted to int, so the hint is 0 and the Expanding policy set
    // in the constructor claims the room.
    return QSize(std::isfinite(m_width) ? int(std::ceil(m_width)) : 0, int(std::ceil(m_height)));
}

double SkeletonPill::opacity() const
{
    // The policy is asked again here because m_still is refreshed only in sync(), on show or a
    // scope change.
    if (m_still || !MotionPolicy::instance().animationsEnabled())
        return 1.0;
    return skeletonPulse(m_controller->value());
}

void SkeletonPill::sync()
{
    m_still = animationsOff(this);
    if (m_still || !isVisible()) {
        m_controller->stop();
        return;
    }
    // A loop already running is left alone, so a scope change does not restart it.
    if (!m_controller->isRunning()) {
        // Back in step with the wall clock, whenever it starts.
        m_controller->setValue(skeletonPhaseAt(kolven::runtime::Scheduler::instance().wallClockMs()));
        m_controller->repeat();
    }
}

void SkeletonPill::showEvent(QShowEvent*)
{
    sync();
}

void SkeletonPill::hideEvent(QHideEvent*)
{
    m_controller->stop();
}

void SkeletonPill::scopeChanged(const QByteArray& key)
{
    m_color.reset();
    sync();
    KitWidget::scopeChanged(key);
}

void SkeletonPill::paintPill(QPainter& p, const QRectF& rect, const Color& color, double opacity)
{
    if (rect.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity so a caller's fade still counts: 0.5 times 0.8
    // gives 0.4.
    p.setOpacity(p.opacity() * opacity);
    AppShape::all(1000).fill(p, rect, color.toQColor());
    p.restore();
}

void SkeletonPill::paintEvent(QPaintEvent*)
{
    if (!m_color)
        m_color = scheme().surfaceContainerHighest;
    // The pill never exceeds the widget and is centred in any spare height: 14 in a widget 20 high
    // starts at 3.
    const double h = std::min(double(height()), m_height);
    const QRectF r(0, (height() - h) / 2, width(), h);
    if (r.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // Opacity is not part of the cache key because it is applied when blending. The pixmap is
    // sized in device pixels, 200 by 28 for a 100 by 14 pill at ratio 2, and its ratio is set
    // before painting so the drawing below stays in logical units.
    if (r != m_pictureRect || !(*m_color == m_pictureColor) || m_picture.devicePixelRatio() != dpr) {
        m_pictureRect = r;
        m_pictureColor = *m_color;
        m_picture = QPixmap((r.size() * dpr).toSize());
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter pp(&m_picture);
        pp.setRenderHint(QPainter::Antialiasing);
        AppShape::all(1000).fill(pp, QRectF(QPointF(0, 0), r.size()), m_color->toQColor());
    }
    QPainter p(this);
    p.setOpacity(opacity());
    p.drawPixmap(r.topLeft(), m_picture);
}

SkeletonText::SkeletonText(double width, std::optional<TextStyle> style, QWidget* parent)
    : KitWidget(parent), m_width(width), m_style(std::move(style))
{
    m_pill = new SkeletonPill(std::numeric_limits<double>::infinity(), 14, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double SkeletonText::lineHeight()
{
    const TextStyle s = m_style ? DefaultTextStyle::merged(this, *m_style) : DefaultTextStyle::of(this);
    return s.lineHeight(textScaleOf(this));
}

double SkeletonText::pillHeight()
{
    const TextStyle s = m_style ? DefaultTextStyle::merged(this, *m_style) : DefaultTextStyle::of(this);
    // A style without a font size counts as 14, so a text scale of 1.5 gives a pill 21 high.
    return s.fontSize.value_or(14.0) * textScaleOf(this);
}

QSize SkeletonText::sizeHint() const
{
    auto* self = const_cast<SkeletonText*>(this);
    return QSize(int(std::ceil(m_width)), int(std::ceil(self->lineHeight())));
}

void SkeletonText::resizeEvent(QResizeEvent*)
{
    const double h = pillHeight();
    m_pill->setPillHeight(h);
    m_pill->setGeometry(QRectF(0, (height() - h) / 2, width(), h).toAlignedRect());
}

void SkeletonText::scopeChanged(const QByteArray& key)
{
    updateGeometry();
    // A new font size or text scale may leave this widget's size unchanged, in which case no
    // resize event would come. The handler ignores its argument, so null is fine.
    resizeEvent(nullptr);
    KitWidget::scopeChanged(key);
}

} // namespace vantor_ui
