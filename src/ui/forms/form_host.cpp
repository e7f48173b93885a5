/*
 * Keeps one form page in a margin-free layout and answers size questions from that page, falling
 * back to the base class until one is set.
 */
#include "ui/forms/form_host.h"

#include "ui/forms/form_page.h"
#include "ui/layout_swap.h"

#include <QVBoxLayout>

namespace kolven::ui {

QSize FormHost::sizeHint() const
{
    return m_page ? m_page->sizeHint() : KitWidget::sizeHint();
}

int FormHost::heightForWidth(int width) const
{
    return m_page ? m_page->heightForWidth(width) : KitWidget::heightForWidth(width);
}

void FormHost::setPage(FormPage* page, QWidget* frame)
{
    QLayout* box = layout();
    if (!box) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    // The layout holds the frame when there is one, while sizes still come from the page.
    swapInLayout(box, m_shown, frame ? frame : static_cast<QWidget*>(page));
    m_page = page;
}

} // namespace kolven::ui
