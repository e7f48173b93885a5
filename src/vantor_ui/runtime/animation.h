#pragma once

#include "vantor_ui/runtime/curves.h"

#include <QObject>

#include <QPointer>

#include <optional>

namespace vantor_ui {

enum class AnimationStatus { dismissed, forward, reverse, completed };
// The status of the same animation run backwards: forward and reverse swap, so do the two ends.
[[nodiscard]] AnimationStatus reversed(AnimationStatus status);

// A value that changes over time with a direction. Listeners connect to the signals.
class Animation : public QObject {
    Q_OBJECT
public:
    explicit Animation(QObject* parent = nullptr) : QObject(parent) {}
    [[nodiscard]] virtual double value() const = 0;
    [[nodiscard]] virtual AnimationStatus status() const = 0;

    [[nodiscard]] bool isDismissed() const { return status() == AnimationStatus::dismissed; }
    [[nodiscard]] bool isCompleted() const { return status() == AnimationStatus::completed; }
    [[nodiscard]] bool isAnimating() const
    {
        return status() == AnimationStatus::forward || status() == AnimationStatus::reverse;
    }
    // Moving forward or resting at the end.
    [[nodiscard]] bool isForwardOrCompleted() const
    {
        return status() == AnimationStatus::forward || status() == AnimationStatus::completed;
    }

signals:
    void valueChanged();
    void statusChanged(vantor_ui::AnimationStatus status);
};

// An animation that never moves.
class ConstantAnimation final : public Animation {
    Q_OBJECT
public:
    ConstantAnimation(double value, AnimationStatus status, QObject* parent = nullptr)
        : Animation(parent), m_value(value), m_status(status)
    {
    }
    double value() const override { return m_value; }
    AnimationStatus status() const override { return m_status; }

    // Shared instances: value 1 completed, value 0 dismissed.
    [[nodiscard]] static Animation* alwaysComplete();
    [[nodiscard]] static Animation* alwaysDismissed();

private:
    double m_value;
    AnimationStatus m_status;
};

// A parent animation seen through a curve; the reverse curve, when given, applies to runs that
// start in reverse. The curve a run started with stays until the parent rests, so turning round
// mid-run does not make the value jump.
class CurvedAnimation final : public Animation {
    Q_OBJECT
public:
    CurvedAnimation(Animation* parent, CurveRef curve, CurveRef reverseCurve = nullptr, QObject* owner = nullptr);
    double value() const override;
    AnimationStatus status() const override { return m_parent ? m_parent->status() : AnimationStatus::dismissed; }
    [[nodiscard]] Animation* parentAnimation() const { return m_parent; }

private:
    void track(AnimationStatus s);
    QPointer<Animation> m_parent;
    CurveRef m_curve;
    CurveRef m_reverseCurve;
    std::optional<AnimationStatus> m_direction;
};

// 1 - parent, with the status mirrored.
class ReverseAnimation final : public Animation {
    Q_OBJECT
public:
    explicit ReverseAnimation(Animation* parent, QObject* owner = nullptr);
    double value() const override { return m_parent ? 1.0 - m_parent->value() : 1.0; }
    AnimationStatus status() const override;

private:
    QPointer<Animation> m_parent;
};

} // namespace vantor_ui
