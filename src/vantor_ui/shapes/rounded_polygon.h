#pragma once

#include "vantor_ui/shapes/cubic.h"

#include <QPainterPath>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantor_ui::shapes {

// A run of cubics of an outline: a rounded corner (convex or not) or the edge between two corners.
class Feature {
public:
    enum class Kind { corner, edge };
    Feature(Kind kind, std::vector<Cubic> cubics, bool convex = false)
        : m_kind(kind), m_cubics(std::move(cubics)), m_convex(convex)
    {
    }
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isCorner() const { return m_kind == Kind::corner; }
    [[nodiscard]] bool convex() const { return m_convex; }
    [[nodiscard]] const std::vector<Cubic>& cubics() const { return m_cubics; }
    [[nodiscard]] Feature transformed(const PointTransformer& f) const;

private:
    Kind m_kind;
    std::vector<Cubic> m_cubics;
    bool m_convex;
};

// A closed outline of cubics built from rounded vertices, with its features and centre.
// Immutable; the outline is computed once.
class RoundedPolygon {
public:
    // The mark of a centre coordinate that is not given.
    static constexpr double kNotGiven = std::numeric_limits<double>::denorm_min();

    // Throws std::invalid_argument with the library's messages on bad input.
    [[nodiscard]] static RoundedPolygon fromVertices(const std::vector<double>& vertices,
                                                     const std::optional<std::vector<CornerRounding>>& perVertexRounding = std::nullopt,
                                                     double centerX = kNotGiven, double centerY = kNotGiven,
                                                     CornerRounding rounding = kUnrounded);
    // Missing (NaN) centre coordinates come from the average of the cubics' start points.
    [[nodiscard]] static RoundedPolygon fromFeatures(std::vector<Feature> features,
                                                     double centerX = std::numeric_limits<double>::quiet_NaN(),
                                                     double centerY = std::numeric_limits<double>::quiet_NaN());
    // n vertices on a circle, the first on the positive x axis.
    [[nodiscard]] static RoundedPolygon fromVerticesNum(int numVertices, double radius, double centerX, double centerY,
                                                        CornerRounding rounding = kUnrounded);
    [[nodiscard]] static RoundedPolygon circle();
    [[nodiscard]] static RoundedPolygon star(int numVerticesPerRadius);
    [[nodiscard]] static RoundedPolygon rectangle();

    [[nodiscard]] const std::vector<Feature>& features() const { return m_features; }
    [[nodiscard]] const std::vector<Cubic>& cubics() const { return m_cubics; }
    [[nodiscard]] double centerX() const { return m_center.x; }
    [[nodiscard]] double centerY() const { return m_center.y; }

    // minX, minY, maxX, maxY of the outline (controls included).
    [[nodiscard]] std::array<double, 4> calculateBounds() const;
    [[nodiscard]] RoundedPolygon transformed(const PointTransformer& f) const;
    // Scaled and moved so the longer side spans 0..1 and the shorter one is centred.
    [[nodiscard]] RoundedPolygon normalized() const;
    [[nodiscard]] QPainterPath toPath() const;

private:
    RoundedPolygon(std::vector<Feature> features, Point center);
    void initCubics();

    std::vector<Feature> m_features;
    Point m_center;
    std::vector<Cubic> m_cubics;
};

// Move to the first anchor, one cubic segment per cubic, close.
[[nodiscard]] QPainterPath pathFromCubics(const std::vector<Cubic>& cubics);

} // namespace vantor_ui::shapes
