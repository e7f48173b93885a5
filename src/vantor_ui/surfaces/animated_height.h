#pragma once

#include "vantor_ui/runtime/simple_animation.h"

#include <QWidget>

#include <functional>

namespace vantor_ui {

// A box around one child whose height follows the child's: when the child's height changes (a
// stack shows another page), the box moves from the old height to the new one over the duration,
// anchored at the top, the child clipped below it. UI thread only.
class AnimatedHeight final : public QWidget {
    Q_OBJECT
public:
    // The child's height at a width; the default asks the child (height for width, else its hint).
    using HeightOf = std::function<int(int width)>;

    explicit AnimatedHeight(QWidget* child, Duration duration, CurveRef curve = Curves::easeOutCubic(),
                            HeightOf heightOf = {}, QWidget* parent = nullptr);

    // Takes the child's height again: moving there, or at once (also while the box is not shown).
    void refit(bool animated = true);
    [[nodiscard]] bool animating() const { return m_motion.animating(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    [[nodiscard]] int targetAt(int width) const;
    void capHeight();

    QWidget* m_child;
    Duration m_duration;
    CurveRef m_curve;
    HeightOf m_heightOf;
    double m_from = 0.0;
    SimpleAnimation m_motion;
};

} // namespace vantor_ui
