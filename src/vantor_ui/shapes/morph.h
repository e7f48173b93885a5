#pragma once

#include "vantor_ui/shapes/rounded_polygon.h"

#include <QPainterPath>

#include <stdexcept>
#include <vector>

namespace vantor_ui::shapes {

// Approximates a cubic's length by three chords.
class LengthMeasurer {
public:
    [[nodiscard]] double measureCubic(const Cubic& c) const;
    // The parameter at which that length along the cubic is reached.
    [[nodiscard]] double findCubicCutPoint(const Cubic& c, double m) const;

private:
    // (progress, length) up to a threshold.
    [[nodiscard]] std::pair<double, double> closestProgressTo(const Cubic& c, double threshold) const;
};

class MeasuredCubic {
public:
    MeasuredCubic(Cubic cubic, double startOutlineProgress, double endOutlineProgress);
    [[nodiscard]] const Cubic& cubic() const { return m_cubic; }
    [[nodiscard]] double startOutlineProgress() const { return m_start; }
    [[nodiscard]] double endOutlineProgress() const { return m_end; }
    [[nodiscard]] double measuredSize() const { return m_measuredSize; }
    void updateProgressRange(std::optional<double> start, std::optional<double> end);
    [[nodiscard]] std::pair<MeasuredCubic, MeasuredCubic> cutAtProgress(double cutOutlineProgress) const;

private:
    Cubic m_cubic;
    double m_start;
    double m_end;
    double m_measuredSize;
};

struct ProgressableFeature {
    double progress;
    const Feature* feature;
};

// An outline measured by length, with the progress of each corner.
class MeasuredPolygon {
public:
    [[nodiscard]] static MeasuredPolygon measurePolygon(const RoundedPolygon& polygon);
    // The outline re-started at the cutting point (0..1).
    [[nodiscard]] MeasuredPolygon cutAndShift(double cuttingPoint) const;
    [[nodiscard]] const std::vector<ProgressableFeature>& features() const { return m_features; }
    [[nodiscard]] std::size_t size() const { return m_cubics.size(); }
    [[nodiscard]] const MeasuredCubic& operator[](std::size_t i) const { return m_cubics[i]; }
    [[nodiscard]] const MeasuredCubic* getOrNull(std::size_t i) const { return i < m_cubics.size() ? &m_cubics[i] : nullptr; }

private:
    MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                    const std::vector<double>& outlineProgress);
    std::vector<MeasuredCubic> m_cubics;
    std::vector<ProgressableFeature> m_features;
};

// A monotone piecewise-linear mapping of outline progress between two shapes.
class DoubleMapper {
public:
    // Each of (source, target) pairs; throws std::invalid_argument when the lists are not valid.
    explicit DoubleMapper(const std::vector<std::pair<double, double>>& mappings);
    [[nodiscard]] double map(double x) const;
    [[nodiscard]] double mapBack(double x) const;
    [[nodiscard]] static const DoubleMapper& identity();

private:
    std::vector<double> m_source;
    std::vector<double> m_target;
};

[[nodiscard]] double positiveModulo(double num, double mod = 1.0);
[[nodiscard]] double progressDistance(double p1, double p2);
[[nodiscard]] bool progressInRange(double progress, double progressFrom, double progressTo);
[[nodiscard]] double linearMap(const std::vector<double>& xValues, const std::vector<double>& yValues, double x);
void validateProgress(const std::vector<double>& p);
[[nodiscard]] DoubleMapper featureMapper(const std::vector<ProgressableFeature>& features1,
                                         const std::vector<ProgressableFeature>& features2);

// Pairs the cubics of two outlines so that each frame is a straight interpolation of the pairs.
// The polygons must outlive nothing: the morph keeps only the pairs.
class Morph {
public:
    Morph(const RoundedPolygon& start, const RoundedPolygon& end);
    [[nodiscard]] std::vector<Cubic> asCubics(double progress) const;
    [[nodiscard]] QPainterPath toPath(double progress) const { return pathFromCubics(asCubics(progress)); }
    [[nodiscard]] const std::vector<std::pair<Cubic, Cubic>>& pairs() const { return m_morphMatch; }

private:
    std::vector<std::pair<Cubic, Cubic>> m_morphMatch;
};

} // namespace vantor_ui::shapes
