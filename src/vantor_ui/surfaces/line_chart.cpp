/*
 * Keeps a fixed-length history of samples, smooths it and draws it as a curve with a tinted area
 * below. setData either appends the newest samples to the current LineSeries or builds a new one,
 * and swaps the shared pointer. paintEvent turns the smoothed samples into paths through
 * lineChartPaths at the current size, so a resize needs no new data. Samples are made finite and
 * non-negative on the way in, and the slope limits in slopesOf depend on that.
 */
#include "vantor_ui/surfaces/line_chart.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
double sane(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0.0;
}
} // namespace

const std::array<double, LineSeries::kRadius + 1>& LineSeries::kernel()
{
    static const std::array<double, kRadius + 1> k = [] {
        std::array<double, kRadius + 1> w{};
        for (int i = 0; i <= kRadius; ++i)
            w[std::size_t(i)] = std::exp(-double(i * i) / 4.5);
        return w;
    }();
    return k;
}

// m_smoothed is computed from m_buffer, so m_buffer must stay declared first in the class.
LineSeries::LineSeries(std::vector<double> buffer) : m_buffer(std::move(buffer)), m_smoothed(blur(m_buffer)) {}

std::shared_ptr<const LineSeries> LineSeries::of(const std::vector<double>& values, int n)
{
    n = std::max(n, 0);
    std::vector<double> buffer(std::size_t(n), 0.0);
    const std::size_t take = std::min(values.size(), std::size_t(n));
    // Three values with n = 5 give 0, 0, a, b, c; seven values with n = 5 lose their first two.
    for (std::size_t i = 0; i < take; ++i)
        buffer[std::size_t(n) - take + i] = sane(values[values.size() - take + i]);
    return std::shared_ptr<const LineSeries>(new LineSeries(std::move(buffer)));
}

std::shared_ptr<const LineSeries> LineSeries::append(const std::vector<double>& values) const
{
    std::vector<double> all = m_buffer;
    for (double v : values)
        all.push_back(sane(v));
    const std::size_t n = m_buffer.size();
    // The joined list is never shorter than n, so this start is valid: 1, 2, 3 followed by 4
    // becomes 2, 3, 4.
    std::vector<double> buffer(all.end() - std::ptrdiff_t(n), all.end());
    return std::shared_ptr<const LineSeries>(new LineSeries(std::move(buffer)));
}

std::vector<double> LineSeries::blur(const std::vector<double>& y)
{
    const int n = int(y.size());
    std::vector<double> out(y.size(), 0.0);
    const auto& w = kernel();
    for (int i = 0; i < n; ++i) {
        double sum = 0, weights = 0;
        // The window is cut at both ends of the buffer. Dividing by the weights really used keeps
        // a constant series constant there instead of sagging towards zero.
        for (int j = std::max(0, i - kRadius); j <= std::min(i + kRadius, n - 1); ++j) {
            const double k = w[std::size_t(std::abs(j - i))];
            sum += y[std::size_t(j)] * k;
            weights += k;
        }
        out[std::size_t(i)] = weights > 0 ? sum / weights : 0.0;
    }
    return out;
}

std::vector<double> LineSeries::slopesOf(const std::vector<double>& v)
{
    const std::size_t n = v.size();
    std::vector<double> s(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double raw = (v[i + 1] - v[i - 1]) / 2;
        // The curve's control points lie a third of the slope above and below the sample, so this
        // limit keeps them between 0 and twice its value and the curve never dips below zero. With
        // neighbours 0 and 10 around a 1, the raw slope 5 becomes 3 and the left control point
        // sits at 0. A negative sample would swap the bounds, which std::clamp does not allow.
        s[i] = std::clamp(raw, -3 * v[i], 3 * v[i]);
    }
    return s;
}

LineChartPaths lineChartPaths(const LineSeries& series, int capacity, double minPeak, double w, double h)
{
    LineChartPaths out;
    const std::vector<double>& v = series.smoothed();
    const int n = int(v.size());
    // At least two points, or the step below would divide by zero.
    capacity = std::max(capacity, 2);
    if (n == 0 || !(w > 0) || !(h > 0))
        return out;
    const std::vector<double> s = LineSeries::slopesOf(v);
    const double c = w / (capacity - 1);
    // Samples beyond the capacity fall left of the chart. With capacity 10, width 90 and 15
    // samples the step is 10: the newest is at 90, index 5 at 0 and the oldest at -50.
    auto x = [&](int k) { return w - (n - 1 - k) * c; };
    QPainterPath path;
    path.moveTo(x(0), -v[0]);
    for (int k = 1; k < n; ++k)
        path.cubicTo(x(k - 1) + c / 3, -(v[k - 1] + s[std::size_t(k - 1)] / 3), x(k) - c / 3,
                     -(v[std::size_t(k)] - s[std::size_t(k)] / 3), x(k), -v[std::size_t(k)]);
    // Values are stored negated because y grows downwards, so the top of the bounds is the highest
    // point. The bounds also take in bulges between samples and the part left of the chart.
    double peak = std::max(-path.boundingRect().top(), minPeak);
    // A flat zero history with no floor still needs a finite scale.
    if (!(peak > 0) || !std::isfinite(peak))
        peak = 1.0;
    out.peak = peak;
    QTransform t;
    t.translate(0, h);
    // The scale acts on the points before the translation does. With h = 50 and a peak of 10, the
    // value 10 lands at 50 - 48 = 2 and the value 0 at 50.
    t.scale(1, (h - 2) / peak);
    out.line = t.map(path);
    out.fill = out.line;
    out.fill.lineTo(x(n - 1), h);
    out.fill.lineTo(x(0), h);
    out.fill.closeSubpath();
    return out;
}

LineChart::LineChart(QWidget* parent) : KitWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A placeholder of zeros. m_capacity is still 0, so the first setData cannot match it and
    // builds a fresh series.
    m_series = LineSeries::of({}, 2 + LineSeries::kRadius + 1);
}

void LineChart::setData(const std::vector<double>& values, long long version, int capacity, double minPeak,
                        const Color& color)
{
    capacity = std::max(capacity, 2);
    // The extra samples stay left of the chart and give the leftmost visible point a full
    // smoothing window, so it does not change shape as samples leave the buffer.
    const int length = capacity + LineSeries::kRadius + 1;
    const long long d = version - m_version;
    const bool sameCapacity = capacity == m_capacity;
    std::shared_ptr<const LineSeries> next = m_series;
    // Going from version 10 to 12 appends the last two values. An equal version keeps the series
    // without looking at the values; a version that went back, or jumped further than the values
    // reach, rebuilds it.
    if (sameCapacity && d >= 0 && d <= (long long)values.size()) {
        if (d > 0)
            next = m_series->append(std::vector<double>(values.end() - std::ptrdiff_t(d), values.end()));
    } else {
        next = LineSeries::of(values, length);
    }
    // Comparing pointers is enough, since an append or a rebuild makes a new object.
    const bool changed = next != m_series || !sameCapacity || !(color == m_color) || minPeak != m_minPeak;
    m_series = next;
    m_version = version;
    m_capacity = capacity;
    m_minPeak = minPeak;
    m_color = color;
    if (changed) {
        ++m_repaints;
        update();
    }
}

void LineChart::setClipShape(const QPainterPath& shape)
{
    if (assignIfChanged(m_clip, shape))
        update();
}

void LineChart::paintEvent(QPaintEvent*)
{
    if (!m_series || m_capacity < 2)
        return;
    const double w = width(), h = height();
    const LineChartPaths paths = lineChartPaths(*m_series, m_capacity, m_minPeak, w, h);
    if (paths.line.isEmpty())
        return;
    vantor_ui::SmoothPainter p(this);
    if (m_clip.isEmpty())
        p.setClipRect(QRectF(0, 0, w, h));
    else
        p.setClipPath(m_clip);
    p.fillPath(paths.fill, m_color.withAlpha(m_color.a * 0.14).toQColor());
    QPen pen(m_color.toQColor(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(paths.line, pen);
}

} // namespace vantor_ui
