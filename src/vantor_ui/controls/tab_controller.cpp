/*
 * Holds the selected index beside an animation value in the same units and keeps the two in step.
 * Both index setters go through changeIndex, which drops repeated or out-of-range requests, while
 * setOffset moves only the value, around a fixed index. After dispose() the animation is gone, so
 * each path here tests for that first.
 */
#include "vantor_ui/controls/tab_controller.h"

#include <QPointer>

#include <algorithm>

namespace vantor_ui {

TabController::TabController(int initialIndex, int length, QObject* parent)
    : QObject(parent),
      m_length(std::max(0, length)),
      m_index(std::clamp(initialIndex, 0, std::max(0, m_length - 1))),
      m_previousIndex(m_index)
{
    m_animation = AnimationController::unbounded(double(m_index));
}

TabController::~TabController() = default;

void TabController::animateTo(int value)
{
    changeIndex(value, kAnimationDuration, Curves::ease());
}

void TabController::setIndexImmediately(int value)
{
    changeIndex(value);
}

void TabController::changeIndex(int value, std::optional<Duration> duration, CurveRef curve)
{
    if (m_disposed || value == m_index || m_length < 2 || value < 0 || value >= m_length)
        return;
    m_previousIndex = m_index;
    m_index = value;
    if (!duration || *duration < Duration(1)) {
        ++m_changing;
        m_animation->setValue(double(m_index));
        --m_changing;
        notify();
        return;
    }
    // The count rises before notify(), so listeners already see indexIsChanging() as true. It is a
    // count and not a flag because a second run can start before the first has reported its end.
    ++m_changing;
    notify();
    TickerFuture run = m_animation->animateTo(double(m_index), duration, std::move(curve));
    QPointer<TabController> self(this);
    run.whenDone(this, [self](bool) {
        if (!self || self->m_disposed)
            return;
        --self->m_changing;
        self->notify();
    });
}

double TabController::offset() const
{
    return m_animation ? m_animation->value() - m_index : 0.0;
}

void TabController::setOffset(double value)
{
    if (!m_animation || indexIsChanging() || value == offset())
        return;
    // With index 2, an offset of -0.4 puts the value at 1.6.
    m_animation->setValue(m_index + std::clamp(value, -1.0, 1.0));
}

void TabController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_animation.reset();
}

void TabController::notify()
{
    if (!m_disposed)
        emit changed();
}

} // namespace vantor_ui
