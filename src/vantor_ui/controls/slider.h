#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace vantor_ui {

class AnimationController;

// Paints a slider's track for a normalised value v (0..1) and an activation a (0 idle, 1 held).
class SliderShape {
public:
    virtual ~SliderShape() = default;
    virtual void paint(QPainter& p, const QSizeF& size, std::optional<int> divisions, bool enabled, bool rightToLeft,
                       double activation, double value) const = 0;
};

// The kit's track: 16 high, split by a thin handle with a 6 gap on each side and division dots.
// With the focus ring the handle is 6 shorter, so the ring standing round it stays inside.
class GappedSliderShape final : public SliderShape {
public:
    explicit GappedSliderShape(const ColorScheme& scheme, bool focusRing = false)
        : m_scheme(scheme), m_focusRing(focusRing)
    {
    }
    void paint(QPainter& p, const QSizeF& size, std::optional<int> divisions, bool enabled, bool rightToLeft,
               double activation, double value) const override;
    // The handle's centre, the segment ends beside it, and which division dots show.
    struct Geometry {
        double handleX = 0;
        double handleWidth = 4;
        double leftEnd = 0;
        double rightStart = 0;
        std::vector<double> dots;
    };
    [[nodiscard]] static Geometry geometryOf(const QSizeF& size, std::optional<int> divisions, bool rightToLeft,
                                             double activation, double value);

private:
    ColorScheme m_scheme;
    bool m_focusRing;
};

namespace SliderMath {
// (value - min) / (max - min) in 0..1; 0 when max equals min.
[[nodiscard]] double normalized(double value, double min, double max);
// (x - inset) / (width - 2 inset), mirrored right to left; 0 for no room; not clamped.
[[nodiscard]] double normalizedAt(double x, double width, double inset, bool rightToLeft);
// Clamped, snapped to the divisions, mapped back into min..max.
[[nodiscard]] double snapped(double n, std::optional<int> divisions, double min, double max);
} // namespace SliderMath

// The kit's horizontal slider. It never stores the value: it reports changes through onChanged
// and the end of an interaction, once, through onChangeEnd. Without onChanged it is disabled.
// UI thread only.
class Slider final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        double value = 0;
        std::function<void(double)> onChanged;
        std::function<void(double)> onChangeEnd;
        double min = 0;
        double max = 1;
        std::optional<int> divisions;
        // The value bubble's text; shown only with divisions.
        std::optional<QString> label;
        std::shared_ptr<const SliderShape> shape;
    };
    explicit Slider(Args args, QWidget* parent = nullptr);
    ~Slider() override;

    void setValue(double value);
    void setLabel(std::optional<QString> label);
    [[nodiscard]] double value() const { return m_args.value; }
    [[nodiscard]] double normalized() const;
    [[nodiscard]] double activation() const;
    [[nodiscard]] double inset() const { return m_args.shape ? 14.0 : 2.0; }
    [[nodiscard]] bool isInteractive() const { return static_cast<bool>(m_args.onChanged); }
    // A keyboard step in a direction (+1 or -1).
    void adjust(int direction);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    [[nodiscard]] bool showsFocusRing() const;
    void start(double x);
    void set(double n);
    void end();
    [[nodiscard]] bool rightToLeft() const { return layoutDirection() == Qt::RightToLeft; }
    Args m_args;
    std::unique_ptr<AnimationController> m_activation;
    std::optional<double> m_pendingEnd;
    bool m_held = false;
};

} // namespace vantor_ui
