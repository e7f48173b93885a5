/*
 * Stretches a child over itself and passes size changes to a callback once the frame is done.
 */
#include "vantor_ui/controls/measure_size.h"

#include "vantor_ui/runtime/frame_clock.h"

namespace vantor_ui {

MeasureSize::MeasureSize(std::function<void(QSize)> onChange, QWidget* child, QWidget* parent)
    : QWidget(parent), m_onChange(std::move(onChange)), m_child(child)
{
    if (child)
        child->setParent(this);
}

void MeasureSize::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    // The last size starts unset, so the first resize is reported even if it is empty.
    if (m_lastSize == size())
        return;
    m_lastSize = size();
    // The widget may be gone when the frame ends, hence the guarded pointer.
    QPointer<MeasureSize> self(this);
    const QSize reported = size();
    FrameClock::instance().addPostFrameCallback([self, reported] {
        // A later change has its own report; only the size still current is told.
        if (self && self->m_onChange && self->size() == reported)
            self->m_onChange(reported);
    });
}

QSize MeasureSize::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize MeasureSize::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

} // namespace vantor_ui
