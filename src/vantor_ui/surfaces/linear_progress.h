#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {

namespace LinearProgressPaint {
struct Bar {
    double from;
    double to;
};
// The bars drawn over the track: the value's bar, or the two travelling bars at loop value t
// (a bar whose head is not ahead of its tail is left out).
[[nodiscard]] std::vector<Bar> barsOf(std::optional<double> value, double t);
// The pixel span of a bar in a width, growing from the right edge in right-to-left text.
[[nodiscard]] std::pair<double, double> spanOf(const Bar& bar, double width, bool rightToLeft);
// "37%" for 0.374; the number before clamping.
[[nodiscard]] QString semanticsValueOf(double value);
} // namespace LinearProgressPaint

// The kit's progress bar: a pill track with a primary bar showing the value, or two travelling
// bars when there is none (ticking only while shown).
class LinearProgressIndicator final : public KitWidget {
    Q_OBJECT
public:
    explicit LinearProgressIndicator(std::optional<double> value = std::nullopt,
                                     std::optional<Color> trackColor = std::nullopt, double minHeight = 4,
                                     QWidget* parent = nullptr);
    ~LinearProgressIndicator() override;
    void setValue(std::optional<double> value);
    // The track as a role of the scheme above, read when it paints (so it follows the theme);
    // it wins over the fixed track colour.
    void setTrackColorRole(std::function<Color(const ColorScheme&)> role);
    [[nodiscard]] std::optional<double> value() const { return m_value; }
    [[nodiscard]] bool ticking() const { return m_controller && m_controller->isRunning(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void sync();
    std::optional<double> m_value;
    std::optional<Color> m_trackColor;
    std::function<Color(const ColorScheme&)> m_trackRole;
    double m_minHeight;
    std::unique_ptr<AnimationController> m_controller;
};

} // namespace vantor_ui
