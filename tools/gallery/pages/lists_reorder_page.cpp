// Lists: a reorderable list in sort mode, with one row lifted and dragged two places down.
#include "gallery.h"

#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"

#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// Profiles as widget rows: a trailing value that the sort handle replaces in sort mode.
class GalleryProfiles final : public ListDelegate {
public:
    GalleryProfiles()
    {
        // The two lists run in parallel: entry i of one belongs to entry i of the other. count()
        // looks at the names alone, so a shorter details list would be read past its end in
        // bindRow().
        m_names = {"Work subscription", "Home", "Travel backup", "Local file", "Custom rules", "Office LAN"};
        m_details = {"Updated 2 h ago", "Updated yesterday", "Expires in 12 days", "profiles/local.yaml",
                     "18 rules · 3 groups", "Updated 5 min ago"};
    }
    int count() const override { return static_cast<int>(m_names.size()); }
    // The names double as row keys, so they must stay unique.
    RowKey keyOf(int index) const override { return m_names[index]; }
    double estimateExtent(std::optional<int>, double) const override { return 64; }
    // A single kind for the whole list means that a widget from createRow() can stand for any
    // index.
    int kindOf(int) const override { return 1; }
    // Ignores the index and sets up what the rows have in common. The sort index of 0 is a
    // placeholder that bindRow() replaces.
    QWidget* createRow(int) override
    {
        auto* item = new DecorationListItem();
        item->row()->setTrailing(new TextLabel(QString(), BuildContextExtension::listCaptionStyle(item)));
        item->setSortIndex(0);
        item->setOptions({.onTap = [] {}});
        return item;
    }
    // Sets everything that depends on the index, so a widget bound earlier to another row carries
    // over no title, subtitle, position or sort index. The cast relies on createRow() making
    // nothing but DecorationListItem.
    void bindRow(QWidget* row, int index) override
    {
        auto* item = static_cast<DecorationListItem*>(row);
        item->row()->setTitleText(m_names[index]);
        item->row()->setSubtitleText(m_details[index]);
        // The whole list counts as one group, so index 0 of the six is its first item and index 5
        // its last.
        item->setPosition(itemPositionInGroup(count(), index));
        item->setSortIndex(index);
        item->setSorting(true, false);
    }

private:
    QStringList m_names;
    QStringList m_details;
};

class GalleryReorderView final : public QWidget {
public:
    explicit GalleryReorderView(bool dragging) : m_dragging(dragging)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new VirtualList();
        m_list->setPadding({16, 16, 16, 16});
        m_list->setAnimateMoves(true);
        layout->addWidget(m_list);
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // Later show events stop here; otherwise showing the view again would start a second drag
        // on top of the first.
        if (m_started)
            return;
        m_started = true;
        m_list->setDelegate(&m_rows);
        m_list->setSorting(true);
        // The rows need their places before rowRect() can be asked for one, so the layout is
        // forced after the delegate and the sort mode are set.
        m_list->layoutNow();
        if (!m_dragging)
            return;
        const auto r = m_list->rowRect(1);
        if (!r)
            return;
        // The second row is gripped at its vertical centre and pulled down by 1.8 of its heights.
        // With rows of 64 that is 115.2 px, and 0.5 + 1.8 = 2.3 rows below its own top, so the
        // pointer lands in the row two places further on. No call ends the drag, which leaves the
        // row lifted for the picture.
        m_list->beginReorder(1, r->center().y());
        m_list->updateReorder(r->center().y() + r->height() * 1.8);
    }

private:
    bool m_dragging;
    bool m_started = false;
    VirtualList* m_list;
    // Held by value, with its address given to the list, so the delegate belongs to the view and
    // needs no separate allocation.
    GalleryProfiles m_rows;
};

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-reorder-in-progress"),
                  .title = QStringLiteral("Reorder in progress: a lifted row two places down"),
                  .size = {390, 560},
                  .make = [](const gallery::Shot&) { return new GalleryReorderView(true); }});
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-sort-mode"),
                  .title = QStringLiteral("Sort mode: handles in place of the trailing values"),
                  .size = {390, 560},
                  .make = [](const gallery::Shot&) { return new GalleryReorderView(false); }});
});

} // namespace
