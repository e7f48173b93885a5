#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantor_ui::shapes {

// Tolerances shared by the shape library.
inline constexpr double kDistanceEpsilon = 1e-5;
inline constexpr double kAngleEpsilon = 1e-6;

struct Point {
    double x = 0.0;
    double y = 0.0;

    [[nodiscard]] Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    [[nodiscard]] Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    [[nodiscard]] Point operator*(double s) const { return {x * s, y * s}; }
    [[nodiscard]] Point operator/(double s) const { return {x / s, y / s}; }
    [[nodiscard]] double dot(const Point& o) const { return x * o.x + y * o.y; }
    [[nodiscard]] double distance() const;
    [[nodiscard]] double distanceSquared() const { return x * x + y * y; }
    [[nodiscard]] Point rotate90() const { return {-y, x}; }
    // The point divided by its length (a zero point gives non-finite values).
    [[nodiscard]] Point getDirection() const { return *this / distance(); }
    // Rotated by degrees about the unit-square centre (0.5, 0.5).
    [[nodiscard]] Point rotate(double degrees) const;
    bool operator==(const Point&) const = default;
};

inline constexpr Point kCenter{0.5, 0.5};

// (x, y) → (x', y'): how shapes are moved, scaled, normalised and rotated.
using PointTransformer = std::function<std::pair<double, double>(double x, double y)>;

[[nodiscard]] Point directionVector(double x, double y);
[[nodiscard]] Point directionVectorFromAngle(double radians);
[[nodiscard]] inline double interpolate(double a, double b, double t) { return a * (1 - t) + b * t; }
[[nodiscard]] inline Point interpolate(const Point& p, const Point& q, double t) { return p * (1 - t) + q * t; }

// One cubic Bézier segment: anchor0, control0, control1, anchor1 as eight numbers.
class Cubic {
public:
    Cubic() = default;
    Cubic(double a0x, double a0y, double c0x, double c0y, double c1x, double c1y, double a1x, double a1y)
        : m_points{a0x, a0y, c0x, c0y, c1x, c1y, a1x, a1y}
    {
    }
    explicit Cubic(const std::array<double, 8>& points) : m_points(points) {}

    [[nodiscard]] static Cubic fromPoints(const Point& a0, const Point& c0, const Point& c1, const Point& a1);
    [[nodiscard]] static Cubic straightLine(double x0, double y0, double x1, double y1);
    [[nodiscard]] static Cubic circularArc(double centerX, double centerY, double x0, double y0, double x1, double y1);
    // A cubic with all eight values at one point.
    [[nodiscard]] static Cubic empty(double x, double y) { return Cubic(x, y, x, y, x, y, x, y); }

    [[nodiscard]] const std::array<double, 8>& points() const { return m_points; }
    [[nodiscard]] double anchor0X() const { return m_points[0]; }
    [[nodiscard]] double anchor0Y() const { return m_points[1]; }
    [[nodiscard]] double control0X() const { return m_points[2]; }
    [[nodiscard]] double control0Y() const { return m_points[3]; }
    [[nodiscard]] double control1X() const { return m_points[4]; }
    [[nodiscard]] double control1Y() const { return m_points[5]; }
    [[nodiscard]] double anchor1X() const { return m_points[6]; }
    [[nodiscard]] double anchor1Y() const { return m_points[7]; }
    [[nodiscard]] Point anchor0() const { return {m_points[0], m_points[1]}; }
    [[nodiscard]] Point control0() const { return {m_points[2], m_points[3]}; }
    [[nodiscard]] Point control1() const { return {m_points[4], m_points[5]}; }
    [[nodiscard]] Point anchor1() const { return {m_points[6], m_points[7]}; }

    [[nodiscard]] Point pointOnCurve(double t) const;
    [[nodiscard]] std::pair<Cubic, Cubic> split(double t) const;
    [[nodiscard]] Cubic reverse() const;
    // Anchors closer than the distance tolerance in both coordinates; controls are not looked at.
    [[nodiscard]] bool zeroLength() const;
    [[nodiscard]] Cubic transformed(const PointTransformer& f) const;
    // minX, minY, maxX, maxY of the anchors and controls (the anchor alone for a zero-length cubic).
    void calculateBounds(std::array<double, 4>& bounds) const;
    // The same cubic ending elsewhere.
    [[nodiscard]] Cubic withAnchor1(double x, double y) const;

    bool operator==(const Cubic&) const = default;

private:
    std::array<double, 8> m_points{};
};

// How one corner of a polygon is rounded: radius and smoothing (0 arc only, 1 all the room).
struct CornerRounding {
    double radius = 0.0;
    double smoothing = 0.0;
    bool operator==(const CornerRounding&) const = default;
};
inline constexpr CornerRounding kUnrounded{0.0, 0.0};

// One vertex with its neighbours turned into the cubics of a rounded corner.
class RoundedCorner {
public:
    RoundedCorner(const Point& p0, const Point& p1, const Point& p2, const CornerRounding& rounding);

    [[nodiscard]] double expectedRoundCut() const { return m_expectedRoundCut; }
    [[nodiscard]] double expectedCut() const { return (1 + m_smoothing) * m_expectedRoundCut; }
    [[nodiscard]] double smoothing() const { return m_smoothing; }
    [[nodiscard]] double cornerRadius() const { return m_cornerRadius; }
    [[nodiscard]] double sinAngle() const { return m_sinAngle; }
    [[nodiscard]] const Point& center() const { return m_center; }
    [[nodiscard]] const Point& vertex() const { return m_p1; }

    // One zero-length cubic, or flanking curve, arc, flanking curve. w0 and w1 are the room on
    // the sides towards p0 and p2.
    [[nodiscard]] std::vector<Cubic> getCubics(double allowedWidth0, double allowedWidth1);

private:
    [[nodiscard]] double actualSmoothing(double allowedCut) const;
    [[nodiscard]] Cubic flankingCurve(double actualRoundCut, double actualSmoothing, const Point& corner,
                                      const Point& sideStart, const Point& circleSegmentIntersection,
                                      const Point& otherCircleSegmentIntersection, const Point& circleCenter,
                                      double actualR) const;

    Point m_p0, m_p1, m_p2;
    CornerRounding m_rounding;
    Point m_d1, m_d2;
    double m_cornerRadius = 0.0;
    double m_smoothing = 0.0;
    double m_cosAngle = 0.0;
    double m_sinAngle = 0.0;
    double m_expectedRoundCut = 0.0;
    Point m_center;
};

// Where the lines (p0, d0) and (p1, d1) cross; none when (nearly) parallel.
[[nodiscard]] std::optional<Point> lineIntersection(const Point& p0, const Point& d0, const Point& p1,
                                                    const Point& d1);

} // namespace vantor_ui::shapes
