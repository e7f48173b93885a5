#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPixmap>

#include <memory>
#include <optional>

namespace vantor_ui {

// 0.75 + 0.25 cos(2π t): 1 at the ends of the 1600 ms loop, 0.5 in the middle.
[[nodiscard]] double skeletonPulse(double t);
// Where the loop stands for a wall-clock time, so every pill pulses in step.
[[nodiscard]] double skeletonPhaseAt(std::int64_t wallClockMs);

// A pill-shaped placeholder that pulses gently, in step with every other one on screen. It
// ticks only while shown and animations are on. An infinite width takes the width offered.
class SkeletonPill final : public KitWidget {
    Q_OBJECT
public:
    SkeletonPill(double width, double height, QWidget* parent = nullptr);
    ~SkeletonPill() override;
    void setPillHeight(double height);
    [[nodiscard]] double opacity() const;
    [[nodiscard]] bool ticking() const { return m_controller->isRunning(); }
    QSize sizeHint() const override;

    // Paints a pill of the kit's look at an opacity; lists draw rows of placeholders with it.
    static void paintPill(QPainter& p, const QRectF& rect, const Color& color, double opacity);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void sync();
    double m_width;
    double m_height;
    std::unique_ptr<AnimationController> m_controller;
    // Read once per change of scope, not on every frame of the pulse.
    std::optional<Color> m_color;
    bool m_still = false;
    // The pill drawn once per size, colour and pixel ratio; each frame only blends it.
    QPixmap m_picture;
    QRectF m_pictureRect;
    Color m_pictureColor;
};

// A pill one text line high, as tall as the style's scaled font size, centred in the line.
class SkeletonText final : public KitWidget {
    Q_OBJECT
public:
    SkeletonText(double width, std::optional<TextStyle> style = std::nullopt, QWidget* parent = nullptr);
    [[nodiscard]] double lineHeight();
    [[nodiscard]] double pillHeight();
    [[nodiscard]] SkeletonPill* pill() const { return m_pill; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    double m_width;
    std::optional<TextStyle> m_style;
    SkeletonPill* m_pill;
};

} // namespace vantor_ui
