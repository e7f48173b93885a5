#pragma once

#include "vantor_ui/runtime/simple_animation.h"

#include "platform/runtime/scheduler.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantor_ui {

// The pill beside a dragged scrollbar thumb that names the place scrolled to (a row's time, a
// line number): it fades in when the drag starts, stays a moment after release and fades out.
// The owner places it on every step of the fade and whenever the place changes. UI thread only.
class ScrollbarHint final {
public:
    // host holds the pill; place is asked to call put() with the current label and position.
    ScrollbarHint(QWidget* host, std::function<void()> place);
    ~ScrollbarHint();
    ScrollbarHint(const ScrollbarHint&) = delete;
    ScrollbarHint& operator=(const ScrollbarHint&) = delete;

    void setShown(bool shown);
    // The pill with the label, its right edge at right (host coordinates) and its middle at
    // centre, kept between top and bottom.
    void put(const QString& label, double right, double centre, double top, double bottom);
    [[nodiscard]] bool isShown() const;
    [[nodiscard]] double opacity() const { return m_opacity.value(); }

private:
    QWidget* m_host;
    std::function<void()> m_place;
    QPointer<QWidget> m_pill;
    SimpleAnimation m_opacity;
    kolven::runtime::Timer m_linger;
};

} // namespace vantor_ui
