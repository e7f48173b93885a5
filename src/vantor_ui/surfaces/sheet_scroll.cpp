/*
 * Tracks the scroll areas under one controller and carries the vertical offset over when one area
 * replaces another. Areas are held by weak pointers, so a deleted one stops counting at once and
 * its entry is swept by a later attach or detach.
 */
#include "vantor_ui/surfaces/sheet_scroll.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

PageScrollController::PageScrollController(double initialScrollOffset, QObject* parent)
    : QObject(parent), m_initialOffset(initialScrollOffset)
{
}

PageScrollController::~PageScrollController() = default;

void PageScrollController::attach(QAbstractScrollArea* area, QAbstractScrollArea* previous)
{
    if (!area)
        return;
    double start = m_initialOffset;
    if (previous && previous != area) {
        start = previous->verticalScrollBar()->value();
        detach(previous);
    }
    // Removing the area before adding it keeps it from being listed twice when it is attached
    // again.
    std::erase_if(m_areas, [area](const QPointer<QAbstractScrollArea>& a) { return !a || a == area; });
    m_areas.emplace_back(area);
    // A scroll bar clamps to its current range, so a large offset holds only if the area already
    // has its content's range.
    area->verticalScrollBar()->setValue(int(std::lround(start)));
}

void PageScrollController::detach(QAbstractScrollArea* area)
{
    std::erase_if(m_areas, [area](const QPointer<QAbstractScrollArea>& a) { return !a || a == area; });
}

bool PageScrollController::hasClients() const
{
    return std::any_of(m_areas.begin(), m_areas.end(), [](const auto& a) { return !a.isNull(); });
}

double PageScrollController::offset() const
{
    for (const auto& a : m_areas)
        if (a)
            return a->verticalScrollBar()->value();
    return m_initialOffset;
}

std::shared_ptr<PageScrollController> sheetScrollController(QWidget* context, double initialScrollOffset)
{
    // The scope, its function pointer, the function itself and the controller it returns may each
    // be empty; any of these falls through to the plain controller.
    if (const auto sheet = SheetScrollScope::maybeOf(context, false); sheet && sheet->make && *sheet->make)
        if (auto made = (*sheet->make)(initialScrollOffset))
            return made;
    return std::make_shared<PageScrollController>(initialScrollOffset);
}

} // namespace vantor_ui
