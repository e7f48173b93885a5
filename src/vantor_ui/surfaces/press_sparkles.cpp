/*
 * Runs press sparkles as a list of seeded animations and turns the progress of each into shader
 * uniforms. start adds an entry with its own controller, whose ticks are passed on as changed and
 * whose completion removes the entry. paint maps the entries through sparkleUniforms and keeps the
 * results for lastUniforms, but only while the loaded flag is set. That flag and the requested
 * flag are shared by all surfaces in the process.
 */
#include "vantor_ui/surfaces/press_sparkles.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {
bool g_requested = false;
// request leaves this false; only setLoadedForTesting changes it.
bool g_loaded = false;
} // namespace

namespace SparkleCurves {
double radiusScale(double t)
{
    static const TweenSequence s({{Tween{0.0, 1.0, Curves::fastOutSlowIn()}, 75}, {Tween{1.0, 1.0, nullptr}, 25}});
    return s.transform(t);
}
double alpha(double t)
{
    // The weights add up to 100 and read as percentages: full from t = 0.13 to 0.40, then falling,
    // so t = 0.7 gives 0.5.
    static const TweenSequence s({{Tween{0.0, 1.0, nullptr}, 13}, {Tween{1.0, 1.0, nullptr}, 27}, {Tween{1.0, 0.0, nullptr}, 60}});
    return s.transform(t);
}
double sparkleAlpha(double t)
{
    // The weights add up to 90 here, as the last stretch is 50 and not 60, so this table can't be
    // shared with alpha.
    static const TweenSequence s({{Tween{0.0, 1.0, nullptr}, 13}, {Tween{1.0, 1.0, nullptr}, 27}, {Tween{1.0, 0.0, nullptr}, 50}});
    return s.transform(t);
}
} // namespace SparkleCurves

std::optional<SparkleUniforms> sparkleUniforms(const QSizeF& size, const QPointF& shift, const Color& c, double t,
                                               double seed, std::optional<QPointF> origin)
{
    const double w = size.width(), h = size.height();
    // Written as a negation so that NaN is turned away too; the divisions by w and h below rely on
    // it.
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    const double q = SparkleCurves::radiusScale(t);
    QPointF centre(w / 2, h / 2);
    if (origin) {
        const QPointF from = *origin + shift;
        // The centre drifts from the press point to the middle and arrives when q reaches 0.5. On
        // a 200 by 100 surface pressed at (20, 30), q = 0.25 gives f = 0.5 and the centre (60,
        // 40).
        const double f = std::min(2 * q, 1.0);
        centre = from + (centre - from) * f;
    }
    const double pi = std::numbers::pi;
    // The seed sets sparkles apart, and q moves each one on by at most 1 over its run.
    const double phase = seed + q;
    const double d = phase * pi / 128;
    const double r1 = 1.7 * pi + d, r2 = 2 * pi - d, r3 = 2.75 * pi + d;
    // The values are positional, so their order must stay as the program reads it. The radius is
    // 2.3 times half the diagonal: 300 by 400 gives 250 * 2.3 = 575.
    return SparkleUniforms{c.r,
                           c.g,
                           c.b,
                           c.a,
                           SparkleCurves::alpha(t),
                           SparkleCurves::sparkleAlpha(t),
                           1.0,
                           q,
                           centre.x(),
                           centre.y(),
                           std::sqrt(w * w + h * h) / 2 * 2.3,
                           1 / w,
                           1 / h,
                           2.1 / w,
                           2.1 / h,
                           phase / 1000,
                           0.75 + 0.01 * phase * std::cos(0.825),
                           0.75 + 0.01 * phase * std::sin(0.825),
                           0.3 - 0.0066 * phase * std::cos(0.675),
                           0.3 - 0.0066 * phase * std::sin(0.675),
                           1.5 - 0.0066 * phase * std::cos(0.525),
                           1.5 - 0.0066 * phase * std::sin(0.525),
                           std::cos(r1),
                           std::sin(r1),
                           std::cos(r2),
                           std::sin(r2),
                           std::cos(r3),
                           std::sin(r3)};
}

bool SparkleProgram::requested()
{
    return g_requested;
}

bool SparkleProgram::loaded()
{
    return g_loaded;
}

void SparkleProgram::request()
{
    if (g_requested)
        return;
    g_requested = true;
    // Asked once per process; a failure is never retried.
    qWarning() << "vantor_ui: fragment program \"packages/vantor_ui/shaders/ink_sparkle.frag\" is not supported by "
                  "this renderer; press sparkles are off";
}

void SparkleProgram::setLoadedForTesting(bool loaded)
{
    // Marked as requested too, so that a later start does not log the warning.
    g_requested = true;
    g_loaded = loaded;
}

PressSparkles::PressSparkles(QObject* parent) : QObject(parent), m_random(QRandomGenerator::securelySeeded()) {}

PressSparkles::~PressSparkles()
{
    m_sparkles.clear();
}

void PressSparkles::start(std::optional<QPointF> origin, const DurationFn& duration)
{
    SparkleProgram::request();
    const double seed = m_random.generateDouble() * 1000;
    const Duration d = duration ? duration(std::chrono::milliseconds(617)) : Duration(std::chrono::milliseconds(617));
    auto controller = std::make_unique<AnimationController>(d);
    // The vector may move its entries as it grows, but the controller's address stays the same, so
    // the completion handler finds its entry by this pointer.
    AnimationController* raw = controller.get();
    connect(raw, &Animation::valueChanged, this, &PressSparkles::changed);
    m_sparkles.push_back(Sparkle{origin, seed, std::move(controller)});
    connect(raw, &Animation::statusChanged, this, [this, raw](AnimationStatus s) {
        if (s == AnimationStatus::completed)
            remove(raw);
    });
    emit changed();
    // Started last: a run of zero length may complete inside this call, and remove must then find
    // the entry stored and the handler connected.
    raw->forward(0.0);
}

void PressSparkles::remove(AnimationController* controller)
{
    auto it = std::find_if(m_sparkles.begin(), m_sparkles.end(),
                           [&](const Sparkle& s) { return s.controller.get() == controller; });
    if (it == m_sparkles.end())
        return;
    // Removed from within its own status signal: let the controller go once that returns.
    it->controller.release()->deleteLater();
    // The entry no longer owns the controller, so erasing it does not delete the object that is
    // still emitting.
    m_sparkles.erase(it);
    emit changed();
}

// Unlike remove, this destroys the controllers at once, so it must not run inside a signal from
// one of them. Listeners hear changed after the list is empty.
void PressSparkles::clear()
{
    if (m_sparkles.empty())
        return;
    for (Sparkle& s : m_sparkles) {
        s.controller->stop();
        disconnect(s.controller.get(), nullptr, this, nullptr);
    }
    m_sparkles.clear();
    emit changed();
}

void PressSparkles::paint(QPainter& p, const QRectF& rect, const QPointF& paintOffset, const Color& color)
{
    m_lastUniforms.clear();
    if (!SparkleProgram::loaded())
        return;
    // Moves press points into the rect's own coordinates: offset (10, 10) and top left (4, 6) give
    // (6, 4), so a press at (20, 30) becomes (26, 34).
    const QPointF shift = paintOffset - rect.topLeft();
    for (const Sparkle& s : m_sparkles) {
        if (auto u = sparkleUniforms(rect.size(), shift, color, s.controller->value(), s.seed, s.origin))
            m_lastUniforms.push_back(*u);
    }
    (void)p;
}

} // namespace vantor_ui
