/*
 * Passes its size on to the child and its scope changes to restyle, and copes with no child being
 * set.
 */
#include "vantor_ui/theme/wrapper_widget.h"

namespace vantor_ui {

QSize WrapperWidget::sizeHint() const
{
    return m_child ? m_child->sizeHint() : KitWidget::sizeHint();
}

void WrapperWidget::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

void WrapperWidget::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    restyle();
}

} // namespace vantor_ui
