#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class AnimationController;
class CurvedAnimation;

// The thumb at travel t (0..1), curved position p and press amount v inside the track: a 24
// circle stretching to 34 × 22 halfway, 40 × 40 when pressed at an end.
[[nodiscard]] QRectF switchThumbRect(double t, double p, double v, const QRectF& track, bool rightToLeft);

// The kit's on/off switch. It never changes its own value: a tap, a drag past the middle or the
// keyboard ask onChanged for the opposite value, and the thumb goes wherever the owner's next
// setValue leaves it. Without onChanged it is disabled. UI thread only.
class Switch final : public KitWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 60;
    static constexpr double kTrackWidth = 52;
    static constexpr double kTrackHeight = 32;

    explicit Switch(bool value = false, std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);
    ~Switch() override;

    void setValue(bool value);
    // The value without the slide or lift: for a switch that is about to be shown.
    void jumpTo(bool value);
    [[nodiscard]] bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);
    [[nodiscard]] bool isInteractive() const { return static_cast<bool>(m_onChanged); }
    // The semantic label.
    void setLabel(const QString& label);
    [[nodiscard]] const QString& label() const { return m_label; }

    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] QRectF thumbRect() const;
    [[nodiscard]] double toggleValue() const;
    [[nodiscard]] double positionValue() const;
    [[nodiscard]] double pressValue() const;
    [[nodiscard]] bool dragging() const { return m_dragging; }
    [[nodiscard]] bool focusHighlight() const { return m_focusHighlight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scopeChanged(const QByteArray& key) override;
    bool event(QEvent* e) override;

private:
    void press();
    void liftAcross();
    void flip();
    void settle();
    void release();
    void cancel();
    void useDragCurve(bool dragging);
    void refreshDurations();
    [[nodiscard]] bool rightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

    bool m_value;
    std::function<void(bool)> m_onChanged;
    QString m_label;
    std::unique_ptr<AnimationController> m_toggle;
    std::unique_ptr<CurvedAnimation> m_position;
    std::unique_ptr<AnimationController> m_pressController;
    std::unique_ptr<CurvedAnimation> m_press;
    kolven::runtime::Timer m_liftTimer;
    bool m_dragging = false;
    bool m_focusHighlight = false;
    std::optional<QPointF> m_downAt;
    double m_lastX = 0;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace vantor_ui
