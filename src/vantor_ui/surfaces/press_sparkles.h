#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/color.h"

#include <QObject>
#include <QPointF>
#include <QRandomGenerator>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vantor_ui {

// The float uniforms of one sparkle, in the layout the ink sparkle program reads.
using SparkleUniforms = std::array<double, 28>;

// The sparkle's curves of its animation value t.
namespace SparkleCurves {
[[nodiscard]] double radiusScale(double t);
[[nodiscard]] double alpha(double t);
[[nodiscard]] double sparkleAlpha(double t);
} // namespace SparkleCurves

// Uniforms for a w by h surface, the paint shift, the colour, the value t, the seed and the
// press point (none: grows from the centre). Absent for a surface without area.
[[nodiscard]] std::optional<SparkleUniforms> sparkleUniforms(const QSizeF& size, const QPointF& shift,
                                                             const Color& color, double t, double seed,
                                                             std::optional<QPointF> origin);

// The run-time fragment program of the sparkle. This renderer runs no fragment programs, so the
// one load fails, is reported once, and sparkles then never draw.
class SparkleProgram final {
public:
    [[nodiscard]] static bool requested();
    [[nodiscard]] static bool loaded();
    static void request();
    // For tests: behave as if the program had loaded (paint then records uniforms).
    static void setLoadedForTesting(bool loaded);
};

// The running sparkles of one pressable surface. Listeners hear of every tick of any sparkle
// and of every change of the set. UI thread only.
class PressSparkles final : public QObject {
    Q_OBJECT
public:
    using DurationFn = std::function<Duration(Duration)>;
    explicit PressSparkles(QObject* parent = nullptr);
    ~PressSparkles() override;

    void start(std::optional<QPointF> origin, const DurationFn& duration);
    [[nodiscard]] bool isEmpty() const { return m_sparkles.empty(); }
    [[nodiscard]] int count() const { return int(m_sparkles.size()); }
    void clear();
    // Draws every running sparkle into rect; nothing until the program has loaded.
    void paint(QPainter& p, const QRectF& rect, const QPointF& paintOffset, const Color& color);
    // The uniforms the last paint set, per sparkle (tests).
    [[nodiscard]] const std::vector<SparkleUniforms>& lastUniforms() const { return m_lastUniforms; }

signals:
    void changed();

private:
    struct Sparkle {
        std::optional<QPointF> origin;
        double seed;
        std::unique_ptr<AnimationController> controller;
    };
    void remove(AnimationController* controller);

    QRandomGenerator m_random;
    std::vector<Sparkle> m_sparkles;
    std::vector<SparkleUniforms> m_lastUniforms;
};

} // namespace vantor_ui
