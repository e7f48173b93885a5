/*
 * Draws a pill-shaped progress track with one bar for a known value, or two bars travelling in a
 * loop when there is none. barsOf gives the bars as fractions of the width and spanOf turns them
 * into pixels, mirrored for right-to-left layouts. sync starts or stops the loop from the value
 * and the visibility, so it has to run after either changes. The controller's ticks only request
 * repaints; paintEvent reads the loop position itself.
 */
#include "vantor_ui/surfaces/linear_progress.h"

#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

using namespace std::chrono_literals;

namespace LinearProgressPaint {

namespace {
// Progress through one part of the loop: 0 before begin, 1 after end, eased in between.
double within(double t, double begin, double end, const Cubic& curve)
{
    if (t <= begin)
        return 0.0;
    if (t >= end)
        return 1.0;
    return curve.transform((t - begin) / (end - begin));
}
} // namespace

std::vector<Bar> barsOf(std::optional<double> value, double t)
{
    std::vector<Bar> out;
    if (value) {
        // NaN and infinity count as 0, which draws no bar.
        const double v = std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : 0.0;
        if (v > 0)
            out.push_back({0.0, v});
        return out;
    }
    static const Cubic tail1(0.4, 0, 1, 1), head1(0.2, 0, 0.8, 1), tail2(0.1, 0, 0.45, 1), head2(0, 0, 0.65, 1);
    // Each bar's head starts before its tail, so the bar grows, travels and shrinks away at the
    // far end. At t = 0.58 the first is still leaving while the second has just entered. At t = 0
    // and t = 1 both are empty, so the jump back to the start does not show.
    const Bar one{within(t, 0.185, 0.6016666666666667, tail1), within(t, 0.0, 0.4166666666666667, head1)};
    const Bar two{within(t, 0.7038888888888889, 1.0, tail2), within(t, 0.5555555555555556, 0.8705555555555555, head2)};
    for (const Bar& b : {one, two})
        if (b.to - b.from > 0)
            out.push_back(b);
    return out;
}

std::pair<double, double> spanOf(const Bar& bar, double width, bool rtl)
{
    // In a width of 200 the bar from 0.25 to 0.5 covers 50 to 100, mirrored 100 to 150.
    if (rtl)
        return {(1 - bar.to) * width, (1 - bar.from) * width};
    return {bar.from * width, bar.to * width};
}

QString semanticsValueOf(double value)
{
    return QStringLiteral("%1%").arg(std::lround(value * 100));
}

} // namespace LinearProgressPaint

LinearProgressIndicator::LinearProgressIndicator(std::optional<double> value, std::optional<Color> trackColor,
                                                 double minHeight, QWidget* parent)
    : KitWidget(parent), m_value(value), m_trackColor(trackColor), m_minHeight(minHeight)
{
    // The loop is not started here, as the widget is not yet visible; showEvent does that.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(int(std::ceil(minHeight)));
    if (value)
        setAccessibleDescription(LinearProgressPaint::semanticsValueOf(*value));
}

LinearProgressIndicator::~LinearProgressIndicator() = default;

QSize LinearProgressIndicator::sizeHint() const
{
    return QSize(0, int(std::ceil(m_minHeight)));
}

void LinearProgressIndicator::setValue(std::optional<double> value)
{
    if (!assignIfChanged(m_value, value))
        return;
    // Without a value there is no percentage to announce, so the description is cleared.
    setAccessibleDescription(value ? LinearProgressPaint::semanticsValueOf(*value) : QString());
    sync();
    update();
}

void LinearProgressIndicator::sync()
{
    const bool indeterminate = !m_value;
    if (indeterminate && isVisible()) {
        // Created at the first need, so a bar that has always had a value owns no controller;
        // later it is stopped and reused.
        if (!m_controller) {
            m_controller = std::make_unique<AnimationController>(Duration(1800ms));
            connect(m_controller.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
        }
        // A loop already under way is left alone, so a repeated call does not throw the bars back
        // to the start.
        if (!m_controller->isRunning())
            m_controller->repeat();
    } else if (m_controller && m_controller->isRunning()) {
        m_controller->stop();
    }
}

void LinearProgressIndicator::setTrackColorRole(std::function<Color(const ColorScheme&)> role)
{
    m_trackRole = std::move(role);
    update();
}

void LinearProgressIndicator::showEvent(QShowEvent*)
{
    sync();
}

void LinearProgressIndicator::hideEvent(QHideEvent*)
{
    if (m_controller)
        m_controller->stop();
}

void LinearProgressIndicator::paintEvent(QPaintEvent*)
{
    const ColorScheme s = scheme();
    vantor_ui::SmoothPainter p(this);
    const double w = width(), h = height();
    const AppShape pill = AppShape::all(1000);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The travelling bars are cut to the track's rounded ends as they enter and leave.
    if (!m_value)
        pill.clip(p, QRectF(0, 0, w, h));
    // With neither a role nor a fixed colour, the track takes the scheme's secondaryContainer.
    pill.fill(p, QRectF(0, 0, w, h), (m_trackRole ? m_trackRole(s) : m_trackColor.value_or(s.secondaryContainer)).toQColor());
    // Until a controller exists t is 0, where the loop has no bars and only the track shows.
    const double t = m_controller ? m_controller->value() : 0.0;
    for (const auto& bar : LinearProgressPaint::barsOf(m_value, t)) {
        const auto [x0, x1] = LinearProgressPaint::spanOf(bar, w, rtl);
        if (x1 > x0)
            pill.fill(p, QRectF(x0, 0, x1 - x0, h), s.primary.toQColor());
    }
}

} // namespace vantor_ui
