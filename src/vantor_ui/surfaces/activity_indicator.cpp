/*
 * Draws two loading signs: an indicator, either a turning arc or a row of three hopping shapes,
 * and a thin bar with running segments. The paint functions hold no widget state and work from a
 * phase between 0 and 1, while the widgets own the controllers that advance it and repaint on each
 * tick. Indicators take their phase from one shared clock, so those with the same loop length move
 * together. Showing a widget starts its loop and hiding it stops it. With reduced motion the
 * movement is replaced by a pulse in opacity.
 */
#include "vantor_ui/surfaces/activity_indicator.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantor_ui {

using namespace std::chrono_literals;

namespace {
constexpr double kPi = std::numbers::pi;

double illustrationDimension(QWidget* context)
{
    return MediaQuery::of(context).size.height() >= 560 ? 160.0 : 120.0;
}

// fmod keeps the sign of its first argument, so negative results are lifted by m: -0.25 with m 1
// gives 0.75.
double positiveMod(double a, double m)
{
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

// The relay's three outlines, 96 points each, made once.
const std::array<QPainterPath, 3>& relayShapes()
{
    static const std::array<QPainterPath, 3> shapes = [] {
        auto outline = [](auto radius) {
            QPainterPath path;
            for (int k = 0; k < 96; ++k) {
                // Stops one step short of a full turn; closing the path joins the last point to
                // the first without a duplicate.
                const double theta = k / 96.0 * 2 * kPi;
                const double r = radius(theta);
                const QPointF pt(r * std::cos(theta), r * std::sin(theta));
                if (k == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
            path.closeSubpath();
            return path;
        };
        // Unit-sized outlines: a circle, then a wave with twelve bumps and a radius from 0.945 to
        // 1.055, then a rounded square. They are scaled when painted.
        return std::array<QPainterPath, 3>{
            outline([](double) { return 1.0; }),
            outline([](double t) { return 1.0 + 0.055 * std::cos(12 * t); }),
            outline([](double t) {
                // The outer power, 2/9, is the inverse of the inner 4.5. The radius is 0.92 along
                // the axes and about 1.115 on the diagonals, which pushes the corners out.
                return 0.92 / std::pow(std::pow(std::abs(std::cos(t)), 4.5) + std::pow(std::abs(std::sin(t)), 4.5), 2.0 / 9.0);
            }),
        };
    }();
    return shapes;
}

const Cubic& hopCurve()
{
    static const Cubic c(0.3, 0, 0.3, 1);
    return c;
}

QColor withAlphaScaled(const Color& c, double factor)
{
    return c.withAlpha(std::clamp(c.a * factor, 0.0, 1.0)).toQColor();
}

} // namespace

ActivityPresence::ScopeType* ActivityPresence::install(QWidget* host, Animation* animation)
{
    return installScope<ScopeType>(host, animation);
}

Animation* ActivityPresence::maybeOf(QWidget* context)
{
    return ScopeType::of(context, nullptr);
}

namespace ActivityPaint {

// Returns how far the shared clock is into a loop, from 0 up to but not including 1. With 4000 ms
// elapsed and a loop of 3200 ms the phase is 0.25. The scheduler counts milliseconds and Duration
// microseconds, hence the factor of 1000.
double clockPhase(Duration loop)
{
    // The stopwatch starts the first time any indicator needs it and never stops.
    static const kolven::runtime::Millis start = kolven::runtime::Scheduler::instance().now();
    const double elapsedUs = double((kolven::runtime::Scheduler::instance().now() - start).count()) * 1000.0;
    const double loopUs = double(loop.count());
    // A loop of zero length has no phase, so it gives 0 instead of dividing by zero.
    return loopUs <= 0 ? 0.0 : positiveMod(elapsedUs, loopUs) / loopUs;
}

Arc arcOf(double s, double t)
{
    Arc a;
    a.stroke = std::clamp(s / 9.0, 1.5, 4.0);
    // The stroke lies half outside the radius, so the outer diameter is five sixths of s: for 24
    // the stroke is about 2.67, the radius about 8.67 and the outside 20.
    a.radius = (s * 5.0 / 6.0 - a.stroke) / 2.0;
    const double c = std::cos(4 * kPi * t);
    a.sweepTurns = lerp(0.1, 0.62, 0.5 - 0.5 * c);
    a.startTurns = 3 * t + 0.14 * (0.5 - 0.5 * c);
    return a;
}

void paintArc(QPainter& p, const QRectF& area, double t, const Color& color, bool reduceMotion)
{
    const double s = std::min(area.width(), area.height());
    const Arc a = arcOf(s, t);
    // With the stroke held at 1.5 or more, a very small area leaves no positive radius and nothing
    // is drawn. This form of the test also catches NaN.
    if (!(a.radius > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QRectF circle(area.center() - QPointF(a.radius, a.radius), QSizeF(2 * a.radius, 2 * a.radius));
    // A faint full ring at a fifth of the alpha lies under the moving arc.
    p.setPen(QPen(withAlphaScaled(color, 0.2), a.stroke));
    p.drawEllipse(circle);
    if (reduceMotion) {
        // The whole ring pulses between 0.3 and 0.8 of the alpha in place of turning.
        p.setPen(QPen(withAlphaScaled(color, (0.5 - 0.5 * std::cos(4 * kPi * t)) * 0.5 + 0.3), a.stroke));
        p.drawEllipse(circle);
    } else {
        p.setPen(QPen(color.toQColor(), a.stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles anticlockwise in sixteenths of a degree; ours grow clockwise.
        p.drawArc(circle, int(std::lround(-a.startTurns * 360 * 16)), int(std::lround(-a.sweepTurns * 360 * 16)));
    }
    p.restore();
}

// Gives the eased growth over the first 240 ms after start. Phases wrap: with start 0.9, a current
// phase of 0 and a loop of 1200 ms, 120 ms have passed, so the curve is read at 0.5. After a full
// loop the result would begin again from 0, so the caller has to remember that it finished.
double riseOf(double parentValue, double start, Duration loop)
{
    const double e = positiveMod(parentValue - start, 1.0) * (double(loop.count()) / 1000.0);
    if (e >= 240)
        return 1.0;
    return Curves::easeOutCubic()->transform(e / 240.0);
}

// Each shape runs a sixth of a loop behind the one before. It rises in its first quarter, falls in
// the second and rests for the other half. At t 0.25 the first shape is at the top, 30 units up,
// the second is on its way up and the third is resting.
double relayLift(double t, int i)
{
    const double phase = positiveMod(t - i / 6.0, 1.0);
    double lift = 0;
    if (phase < 0.25)
        lift = hopCurve().transform(phase / 0.25);
    else if (phase < 0.5)
        lift = 1 - hopCurve().transform(phase / 0.25 - 1);
    return lift * 30;
}

void paintRelay(QPainter& p, const QRectF& area, double t, double rise, std::optional<double> presence,
                const Color& color, bool reduceMotion)
{
    // The smaller of entrance and presence wins, so a sign that is leaving shrinks even if its own
    // entrance is complete.
    const double v = std::min(rise, presence.value_or(1.0));
    const double s = std::min(area.width(), area.height());
    if (!(s > 0) || !(v > 0))
        return;
    const double a = color.a;
    // Opacity runs three times as fast as size and is full once v reaches a third.
    const double b = std::min(3 * v, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.center());
    // All measures below are in a drawing 160 units wide around the centre; an area of 128 scales
    // them by 0.8, and v shrinks the whole towards its middle.
    p.scale(s / 160 * v, s / 160 * v);
    const QColor plate = color.withAlpha(a * 0.4 * b).toQColor();
    const auto& shapes = relayShapes();
    for (int i = 0; i < 3; ++i) {
        const double phase = positiveMod(t - i / 6.0, 1.0);
        const double x = (i - 1) * 52.0;
        // The plates stay on the ground while the shapes lift. They are 44 wide, 6 high and
        // centred at -52, 0 and 52.
        AppShape::all(3).fill(p, QRectF(QPointF(x - 22, 38), QPointF(x + 22, 44)), plate);
        // With reduced motion each shape stays down and fades between 0.4 and 1.0 of its alpha,
        // still a sixth of a loop apart.
        const double alpha = reduceMotion ? a * b * ((0.5 - 0.5 * std::cos(2 * kPi * phase)) * 0.6 + 0.4) : a * b;
        const double lift = reduceMotion ? 0.0 : relayLift(t, i);
        QTransform tr;
        // Qt applies the later call to the points first: the unit outline is scaled to a radius of
        // 20 and then moved to its place.
        tr.translate(x, 6 - lift);
        tr.scale(20, 20);
        p.fillPath(tr.map(shapes[std::size_t(i)]), color.withAlpha(alpha).toQColor());
    }
    p.restore();
}

// The first segment runs from t 0 to 0.6 and the second from 0.45 to 1, so they overlap for a
// while. Values are fractions of the width.
std::pair<Segment, Segment> loadingBarSegments(double t)
{
    static const Cubic first(0.65, 0.8, 0.35, 0.95);
    static const Cubic second(0.15, 0.55, 0.5, 1);
    const double p1 = std::clamp(t / 0.6, 0.0, 1.0);
    const double e1 = first.transform(p1);
    const double p2 = std::clamp((t - 0.45) / 0.55, 0.0, 1.0);
    const double e2 = second.transform(p2);
    // Both segments begin left of 0 and end right of 1, so nothing is visible where the loop
    // wraps. The ends move at different rates, which stretches and shortens each segment.
    return {{lerp(-0.35, 1, e1), lerp(0, 1.9, e1)}, {lerp(-2, 1.07, e2), lerp(0, 1.08, e2)}};
}

void paintLoadingBar(QPainter& p, const QSizeF& size, double h, double t, const Color& color, bool reduceMotion)
{
    const double w = size.width();
    if (!(h > 0) || !(w > 0))
        return;
    // Colour comes in four times as fast as height: at h 0.1 the bar has 0.4 of its opacity, and
    // it is full from a quarter of the height on.
    const double f = std::min(4 * h, 1.0);
    const double H = size.height() * h;
    const double a = color.a;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, w, H), color.withAlpha(a * 0.2 * f).toQColor());
    if (reduceMotion) {
        // The full width pulses between 0.3 and 0.8 in place of the segments, on top of the faint
        // track.
        p.fillRect(QRectF(0, 0, w, H), color.withAlpha(a * f * ((0.5 - 0.5 * std::cos(2 * kPi * t)) * 0.5 + 0.3)).toQColor());
        p.restore();
        return;
    }
    const QColor bar = color.withAlpha(a * f).toQColor();
    auto segment = [&](Segment s) {
        // Cuts the segment to the bar; one that lies wholly outside collapses to nothing and is
        // skipped.
        const double from = std::clamp(s.from, 0.0, 1.0) * w, to = std::clamp(s.to, 0.0, 1.0) * w;
        if (!(from < to))
            return;
        AppShape::all(H / 2).fill(p, QRectF(from, 0, to - from, H), bar);
    };
    const auto [one, two] = loadingBarSegments(t);
    segment(one);
    segment(two);
    p.restore();
}

} // namespace ActivityPaint

ActivityIndicator::ActivityIndicator(std::optional<double> size, std::optional<Color> color, bool large, QWidget* parent)
    : KitWidget(parent), m_size(size), m_color(color), m_large(large)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ActivityIndicator::~ActivityIndicator() = default;

// The shared clock and the controller must both use this length, or the phase taken from the clock
// would not fit the controller.
Duration ActivityIndicator::loop() const
{
    return m_large ? Duration(1200ms) : Duration(3200ms);
}

// The large form takes its side from the window height and ignores a given size: 128 when the
// height is 560 or more, otherwise 96. The small form uses the given size, then the icon theme,
// then 24.
double ActivityIndicator::side()
{
    if (m_large)
        return 0.8 * illustrationDimension(this);
    if (m_size)
        return *m_size;
    return IconTheme::of(this).size.value_or(24.0);
}

QSize ActivityIndicator::sizeHint() const
{
    const int s = int(std::ceil(const_cast<ActivityIndicator*>(this)->side()));
    return {s, s};
}

bool ActivityIndicator::ticking() const
{
    return m_progress && m_progress->isRunning();
}

// Before the first show there is no controller, so the phase is read straight from the shared
// clock.
double ActivityIndicator::progress() const
{
    return m_progress ? m_progress->value() : ActivityPaint::clockPhase(loop());
}

double ActivityIndicator::rise() const
{
    if (MotionPolicy::instance().animationsEnabled() == false)
        return 1.0;
    // Not yet started counts as 0, so the large sign is invisible until its first show; once
    // finished it stays at 1.
    if (m_riseDone || !m_riseStart)
        return m_riseDone ? 1.0 : 0.0;
    const double r = ActivityPaint::riseOf(progress(), *m_riseStart, loop());
    // Remembered because progress wraps at the end of each loop and the entrance would otherwise
    // play again.
    if (r >= 1.0)
        const_cast<ActivityIndicator*>(this)->m_riseDone = true;
    return r;
}

void ActivityIndicator::start()
{
    if (!m_progress) {
        // The controller begins at the shared phase rather than 0, and that same value marks the
        // start of the entrance. Later shows do not reset the mark, so the entrance is not
        // replayed.
        m_progress = std::make_unique<AnimationController>(loop(), nullptr, 0.0, 1.0, ActivityPaint::clockPhase(loop()));
        connect(m_progress.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
        m_riseStart = m_progress->value();
    } else {
        // Back in step with every other indicator after a pause.
        m_progress->setValue(ActivityPaint::clockPhase(loop()));
    }
    // A second show event while running must not start the loop again.
    if (!m_progress->isRunning())
        m_progress->repeat();
}

void ActivityIndicator::showEvent(QShowEvent*)
{
    start();
}

void ActivityIndicator::hideEvent(QHideEvent*)
{
    // A hidden indicator costs nothing per frame.
    if (m_progress)
        m_progress->stop();
}

void ActivityIndicator::scopeChanged(const QByteArray& key)
{
    // The colour, the motion setting and the side come from surrounding scopes, so a change in one
    // of them drops all three; the next paint reads them again.
    m_resolved.reset();
    KitWidget::scopeChanged(key);
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    if (!m_resolved)
        m_resolved = Resolved{m_color.value_or(scheme().primary), MediaQuery::of(this).disableAnimations, side()};
    const Color color = m_resolved->color;
    // The media setting is cached with the rest, but the policy is asked at each paint because its
    // changes do not arrive as scope changes.
    const bool reduceMotion = m_resolved->reduceMotion || !MotionPolicy::instance().animationsEnabled();
    QPainter p(this);
    const double s = m_resolved->side;
    // The drawing is centred, and keeps its side even if the widget is given more room.
    const QRectF area((width() - s) / 2, (height() - s) / 2, s, s);
    if (m_large) {
        Animation* presence = ActivityPresence::maybeOf(this);
        // The presence found can change when the widget gets another parent. The old connection is
        // dropped first, so a former presence no longer causes repaints.
        if (presence != m_presence) {
            if (m_presence)
                disconnect(m_presence, nullptr, this, nullptr);
            m_presence = presence;
            if (presence)
                connect(presence, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
        }
        const double r = reduceMotion ? 1.0 : rise();
        // Without a presence around it the painter gets no value and treats it as 1.0.
        ActivityPaint::paintRelay(p, area, progress(), r, presence ? std::optional<double>(presence->value()) : std::nullopt,
                                  color, reduceMotion);
    } else {
        ActivityPaint::paintArc(p, area, progress(), color, reduceMotion);
    }
}

LoadingBar::LoadingBar(bool loading, QWidget* parent) : KitWidget(parent), m_loading(loading)
{
    // Starts at its end value, so a bar created while loading appears at full height without
    // growing.
    m_presence = std::make_unique<AnimationController>(Duration(240ms), nullptr, 0.0, 1.0, loading ? 1.0 : 0.0);
    m_presence->setReverseDuration(Duration(200ms));
    // Wraps the presence to ease the height: one curve for growing, another for shrinking. It
    // reads m_presence, which must exist first.
    m_height = std::make_unique<CurvedAnimation>(m_presence.get(), Curves::easeOutCubic(), Curves::easeInOut());
    m_loop = std::make_unique<AnimationController>(Duration(1800ms));
    connect(m_presence.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_loop.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_presence.get(), &Animation::statusChanged, this, [this](AnimationStatus s) {
        // Once the bar has shrunk completely the loop has nothing to show, so it stops and the
        // widget gives up its height. Until then the segments keep running.
        if (s == AnimationStatus::dismissed) {
            m_loop->stop();
            applyHeight();
        }
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    applyHeight();
}

LoadingBar::~LoadingBar() = default;

double LoadingBar::presence() const
{
    return m_presence->value();
}

bool LoadingBar::looping() const
{
    return m_loop->isRunning();
}

void LoadingBar::applyHeight()
{
    // The space stays at 3 pixels while the bar shrinks and drops to 0 at the end, so the layout
    // around it changes once, not on each tick.
    const bool shown = m_loading || !m_presence->isDismissed();
    setFixedHeight(shown ? 3 : 0);
    updateGeometry();
}

QSize LoadingBar::sizeHint() const
{
    // Must follow the same condition as applyHeight, or the hint and the fixed height would
    // disagree.
    const bool shown = m_loading || !m_presence->isDismissed();
    return shown ? QSize(0, 3) : QSize(0, 0);
}

void LoadingBar::setLoading(bool loading)
{
    if (!assignIfChanged(m_loading, loading))
        return;
    if (loading) {
        // A bar that is not visible leaves the loop off; showEvent starts it later.
        if (isVisible() && !m_loop->isRunning())
            m_loop->repeat();
        m_presence->forward();
    } else {
        // Runs back from the current value, so a load that ends early shrinks from the height
        // reached so far. The loop is left running for the way out.
        m_presence->reverse();
    }
    // Comes after m_loading and the animation are set, since the height depends on both.
    applyHeight();
}

void LoadingBar::showEvent(QShowEvent*)
{
    // Also covers a bar shown again while it was still shrinking, whose segments should go on
    // moving.
    if ((m_loading || !m_presence->isDismissed()) && !m_loop->isRunning())
        m_loop->repeat();
}

void LoadingBar::hideEvent(QHideEvent*)
{
    // Presence is not stopped, so a change begun before hiding can still finish.
    m_loop->stop();
}

void LoadingBar::paintEvent(QPaintEvent*)
{
    if (!m_loading && m_presence->isDismissed())
        return;
    const bool reduceMotion = MediaQuery::of(this).disableAnimations || !MotionPolicy::instance().animationsEnabled();
    QPainter p(this);
    // The eased height goes in as a factor of the widget's fixed 3 pixels, so the bar grows down
    // from the top edge.
    ActivityPaint::paintLoadingBar(p, QSizeF(size()), m_height->value(), m_loop->value(), scheme().primary, reduceMotion);
}

} // namespace vantor_ui
