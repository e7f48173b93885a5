/*
 * Makes page lists in two forms, one padded to follow the bar and one held at the height of its
 * content. The second carries an event filter that refits it on Resize; changed rows need a
 * fitListHeight call from the page.
 */
#include "ui/page_lists.h"

#include "ui/bar_bottom.h"
#include "vantor_ui/lists/virtual_list.h"

#include <QEvent>

#include <cmath>

namespace kolven::ui {

namespace {

// Lives as the list's child, so it goes with it.
class FitOnResize final : public QObject {
public:
    explicit FitOnResize(vantor_ui::VirtualList* list) : QObject(list), m_list(list) { list->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Setting the height can bring another Resize; once the computed height is unchanged, the
        // chain ends.
        if (watched == m_list && e->type() == QEvent::Resize)
            fitListHeight(m_list);
        // The event goes on to the list, which still has to handle its own resize.
        return false;
    }

private:
    vantor_ui::VirtualList* m_list;
};

} // namespace

void fitListHeight(vantor_ui::VirtualList* list)
{
    // Laid out first so the extent is current, then rounded up: 100.2 becomes 101, not cutting the
    // last row.
    list->layoutNow();
    list->setFixedHeight(int(std::ceil(list->contentExtent())));
}

vantor_ui::VirtualList* listBelowBar(vantor_ui::ListDelegate* rows, QObject* context,
                                    std::function<void(int from, int to)> reorder)
{
    auto* list = new vantor_ui::VirtualList;
    followContentTop(list, 4, [list](int top) { list->setPadding({16, double(top), 16, 24}); });
    list->setAnimateMoves(true);
    list->setDelegate(rows);
    QObject::connect(list, &vantor_ui::VirtualList::reorderRequested, context, std::move(reorder));
    return list;
}

vantor_ui::VirtualList* fittedList(vantor_ui::ListDelegate* rows, QObject* context,
                                   std::function<void(int from, int to)> reorder)
{
    auto* list = new vantor_ui::VirtualList;
    list->setAnimateMoves(true);
    list->setDelegate(rows);
    new FitOnResize(list);
    QObject::connect(list, &vantor_ui::VirtualList::reorderRequested, context, std::move(reorder));
    return list;
}

} // namespace kolven::ui
