#pragma once

#include "vantor_ui/runtime/animation.h"

#include <QPointer>

namespace vantor_ui {

// Follows another animation that can be swapped; without one it rests at a fallback value,
// dismissed. Swapping announces a change only when the value or status differs.
class ProxyAnimation final : public Animation {
    Q_OBJECT
public:
    explicit ProxyAnimation(double fallback = 0.0, QObject* owner = nullptr);
    double value() const override;
    AnimationStatus status() const override;
    [[nodiscard]] Animation* parentAnimation() const { return m_parent; }
    void setParentAnimation(Animation* parent);

private:
    QPointer<Animation> m_parent;
    double m_fallback;
    QMetaObject::Connection m_value;
    QMetaObject::Connection m_status;
};

} // namespace vantor_ui
