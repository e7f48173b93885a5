#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <memory>

namespace vantor_ui {

class AnimationController;

// The expand mark of a disclosure row: a closed triangle pointing down that turns half a turn
// (to point up) as the row expands, easing over 200 ms. Created expanded, it stands turned
// without animating.
class ExpandIcon final : public KitWidget {
    Q_OBJECT
public:
    explicit ExpandIcon(bool expanded = false, QWidget* parent = nullptr);
    ~ExpandIcon() override;

    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The current rotation in turns, 0 (collapsed) to 0.5 (expanded).
    [[nodiscard]] double turns() const;
    // The turns for a controller value (0 collapsed … 1 expanded).
    [[nodiscard]] static double turnsAt(double controllerValue);
    [[nodiscard]] AnimationController* controller() const { return m_controller.get(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_expanded;
    std::unique_ptr<AnimationController> m_controller;
};

} // namespace vantor_ui
