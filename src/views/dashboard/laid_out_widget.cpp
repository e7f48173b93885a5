/*
 * Has a subclass lay itself out again once the base has handled a resize or scope change.
 */
#include "views/dashboard/laid_out_widget.h"

namespace kolven::views::dashboard {

void LaidOutWidget::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    relayout();
}

void LaidOutWidget::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    relayout();
}

} // namespace kolven::views::dashboard
