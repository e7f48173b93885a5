#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>

#include <functional>

namespace vantor_ui {

class PressRegion;

// The tick of an 18-wide check drawn up to progress t: the first t of the polyline's length.
[[nodiscard]] QPainterPath checkTickPath(double side, double t);

// A two-state box (or circle) whose tick draws itself in over 150 ms; no mixed state. Without
// onChanged it is disabled. It never changes its own value. UI thread only.
class Checkbox final : public KitWidget {
    Q_OBJECT
public:
    explicit Checkbox(bool value = false, std::function<void(bool)> onChanged = {}, bool circular = false,
                      QWidget* parent = nullptr);
    void setValue(bool value);
    [[nodiscard]] bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);
    [[nodiscard]] bool isInteractive() const { return static_cast<bool>(m_onChanged); }
    [[nodiscard]] double progress() const { return m_progress.value(); }
    [[nodiscard]] PressRegion* region() const { return m_region; }
    QSize sizeHint() const override { return QSize(48, 48); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    friend class CheckboxFace;
    bool m_value;
    std::function<void(bool)> m_onChanged;
    bool m_circular;
    SimpleAnimation m_progress;
    PressRegion* m_region = nullptr;
    QWidget* m_face = nullptr;
};

} // namespace vantor_ui
