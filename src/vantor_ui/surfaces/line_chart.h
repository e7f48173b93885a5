#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>

#include <array>
#include <memory>
#include <vector>

namespace vantor_ui {

// The chart's buffer of samples and its smoothed form. Immutable once built.
class LineSeries final {
public:
    static constexpr int kRadius = 4;
    // The Gaussian weights exp(-k² / 4.5), k = 0..4.
    [[nodiscard]] static const std::array<double, kRadius + 1>& kernel();

    // n samples: zeros, then the newest values right-aligned. Values that are not finite or are
    // negative count as 0, so the curve's slope limits always hold.
    [[nodiscard]] static std::shared_ptr<const LineSeries> of(const std::vector<double>& values, int n);
    // The buffer followed by the new values, cut to its last n.
    [[nodiscard]] std::shared_ptr<const LineSeries> append(const std::vector<double>& values) const;

    [[nodiscard]] const std::vector<double>& buffer() const { return m_buffer; }
    [[nodiscard]] const std::vector<double>& smoothed() const { return m_smoothed; }
    [[nodiscard]] static std::vector<double> blur(const std::vector<double>& y);
    [[nodiscard]] static std::vector<double> slopesOf(const std::vector<double>& v);

private:
    explicit LineSeries(std::vector<double> buffer);
    std::vector<double> m_buffer;
    std::vector<double> m_smoothed;
};

// The line and fill of a series drawn over w by h: the last point at the right edge, capacity
// points across the width, the top of the curve (at least minPeak) 2 pixels below the top edge.
struct LineChartPaths {
    QPainterPath line;
    QPainterPath fill;
    double peak = 0;
};
[[nodiscard]] LineChartPaths lineChartPaths(const LineSeries& series, int capacity, double minPeak, double w, double h);

// A short history of a non-negative quantity as a smoothed curve over a translucent fill. It is
// told how many samples were appended since the last data (version) and shifts them in.
class LineChart final : public KitWidget {
    Q_OBJECT
public:
    explicit LineChart(QWidget* parent = nullptr);
    // capacity is at least 2 (smaller values count as 2).
    void setData(const std::vector<double>& values, long long version, int capacity, double minPeak, const Color& color);
    [[nodiscard]] const std::shared_ptr<const LineSeries>& series() const { return m_series; }
    [[nodiscard]] int repaintsRequested() const { return m_repaints; }
    // The shape the curve and its fill keep inside, in the chart's coordinates (a rounded tile
    // it stands in); empty: the chart's rectangle.
    void setClipShape(const QPainterPath& shape);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const LineSeries> m_series;
    long long m_version = 0;
    int m_capacity = 0;
    double m_minPeak = 0;
    Color m_color;
    int m_repaints = 0;
    QPainterPath m_clip;
};

} // namespace vantor_ui
