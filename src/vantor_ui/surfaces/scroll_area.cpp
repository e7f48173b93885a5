/*
 * Builds scroll areas without frame or background and fits them with the kit's scrollbar, which
 * installScrollbar can also put on an existing area.
 */
#include "vantor_ui/surfaces/scroll_area.h"

#include "vantor_ui/surfaces/list_scrollbar.h"

#include <QScrollArea>

namespace vantor_ui {

QScrollArea* makeScrollArea()
{
    // Created without a parent, so the caller has to take ownership.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    // The viewport fills its background separately from the area.
    scroll->viewport()->setAutoFillBackground(false);
    installScrollbar(scroll);
    return scroll;
}

ListScrollbar* installScrollbar(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    return new ListScrollbar(area, orientation);
}

} // namespace vantor_ui
