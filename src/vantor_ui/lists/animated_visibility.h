#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

// How an optional part of the chrome moves: the sidebar slides towards the start edge while its
// width collapses; the bottom navigation slides down while its height collapses.
enum class VisibilityMotion { sidebar, bottomNavigation };

// Shows or hides one child with a fade, a slide and a collapse along the motion's axis (300 ms,
// standard decelerate in, standard accelerate out). A hidden child leaves the tree once the
// motion ends; while hiding it keeps its last content and takes no input or focus. UI thread only.
class AnimatedVisibility final : public KitWidget {
    Q_OBJECT
public:
    static constexpr Duration kDuration = std::chrono::milliseconds(300);

    AnimatedVisibility(QWidget* child, bool visible, VisibilityMotion motion, QWidget* parent = nullptr);

    void setShown(bool visible);
    [[nodiscard]] bool shown() const { return m_visible; }
    // Replaces the child (shown at once when visible; a hiding child keeps its last content).
    void setChild(QWidget* child);
    // The eased value: 0 hidden … 1 shown.
    [[nodiscard]] double value() const;
    [[nodiscard]] bool childIncluded() const { return m_included; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    void ticked();

    QWidget* m_child;
    VisibilityMotion m_motion;
    bool m_visible;
    bool m_included;
    SimpleAnimation m_value;
};

} // namespace vantor_ui
