#pragma once

#include "models/app_setting_props.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace kolven::views::settings {

// What a painted miniature of the window shows: pages 0 dashboard, 1 proxies, 2 profiles,
// 3 tools; a transition from previous to page at progress, drawn with the tab animation.
struct MiniScreenSpec {
    vantor_ui::ColorScheme scheme;
    bool floating = true;
    bool glass = false;
    int page = 0;
    std::optional<int> previousPage;
    double progress = 1.0;
    models::TabAnimation animation = models::TabAnimation::slide;
    // Drawn in the scheme of the screen it stands on instead of scheme.
    bool screenScheme = false;
};

// Paints the miniature into box (the caller clips the corners). No state, no allocation beyond paths.
void paintMiniScreen(QPainter& p, const QRectF& box, const MiniScreenSpec& spec);
// The bar's four destinations inside a box of that size, left to right.
[[nodiscard]] QRectF miniScreenDestination(const QRectF& box, bool floating, int index);

// A miniature as a widget: clipped to radius, with destination taps when onDestination is set.
class MiniScreen final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    MiniScreen(MiniScreenSpec spec, QSize size, double radius, QWidget* parent = nullptr);
    void setSpec(MiniScreenSpec spec);
    [[nodiscard]] const MiniScreenSpec& spec() const { return m_spec; }
    void setOnDestination(std::function<void(int)> onDestination) { m_onDestination = std::move(onDestination); }
    // Drawn at this opacity (a cross-fade of two keys).
    void setOpacity(double opacity);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    MiniScreenSpec m_spec;
    QSize m_size;
    double m_radius;
    double m_opacity = 1.0;
    std::function<void(int)> m_onDestination;
};

// A choice's thumbnail: one miniature, or two split along a diagonal (the dark one over the light).
class MiniScreenThumb final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    // The strip around the bar of a 96 x 128 screen, its bottom 66 rows, scaled to 30 high.
    static constexpr double kScreenWidth = 96;
    static constexpr double kScreenHeight = 128;
    static constexpr double kStripHeight = 66;
    static constexpr int kHeight = 30;
    static constexpr double kPaintedWidth = kScreenWidth * kHeight / kStripHeight;
    static constexpr int kWidth = 44;
    explicit MiniScreenThumb(MiniScreenSpec spec, std::optional<MiniScreenSpec> split = std::nullopt,
                             QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MiniScreenSpec m_spec;
    std::optional<MiniScreenSpec> m_split;
};

} // namespace kolven::views::settings
