// Lists: collapsible groups of record rows, open, closed and while one unfolds.
#include "gallery.h"

#include "vantor_ui/lists/collapsible_groups.h"
#include "vantor_ui/lists/decoration_row_painter.h"
#include "vantor_ui/lists/virtual_list.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// Connections grouped by the application that opened them.
class GalleryGroups final : public CollapsibleGroupsDelegate {
public:
    // The list serves both the base class and the row painter, so it must exist before the
    // delegate and outlive its use.
    explicit GalleryGroups(VirtualList* list) : CollapsibleGroupsDelegate(list, 64), m_painter(list)
    {
        // The leading string is the key by which a group is found again: setOpen() below is given
        // "safari", and the hover helper looks for "telegram" behind a "group:" prefix. Toggling
        // goes by position instead, so reordering the groups changes which one unfolds.
        setGroups({{"safari", "Safari", 6, "12.4 MB"}, {"telegram", "Telegram", 3, "860 KB"}, {"curl", "curl", 1, "2 KB"}});
    }
    double measureRow(int group, int row, double width, ItemPosition) override
    {
        // Measuring and painting both go through rowOf(), so the height is worked out from the
        // same texts that are later drawn.
        return m_painter.measure(rowOf(group, row), width);
    }
    void paintRow(QPainter& p, int group, int row, const QRectF& rect, ItemPosition position,
                  const RowPaintContext& context) override
    {
        m_painter.paint(p, rect, rowOf(group, row), position, context);
    }

private:
    // Derives a row's texts from its indices alone, so repeated calls agree and nothing is stored.
    // Group 1, row 2 takes host (1 * 3 + 2) % 7 = 5, "example.org", rule (2 + 1) % 3 = 0, and 12 +
    // 2 * 37 + 1 * 5 = 91 KB. The moduli must match the array lengths, or the index could run past
    // the end.
    PaintedRow rowOf(int group, int row) const
    {
        static const char* hosts[] = {"www.apple.com", "gateway.icloud.com", "cdn.jsdelivr.net", "api.telegram.org",
                                      "149.154.167.51", "example.org", "fonts.gstatic.com"};
        static const char* rules[] = {"DomainSuffix · Proxy", "GeoIP · Direct", "Match · Proxy"};
        return {.title = QString::fromUtf8(hosts[(group * 3 + row) % 7]),
                .subtitle = QString::fromUtf8(rules[(row + group) % 3]),
                .trailing = QStringLiteral("%1 KB").arg(12 + row * 37 + group * 5)};
    }
    DecorationRowPainter m_painter;
};

class GalleryGroupsView final : public QWidget {
public:
    [[nodiscard]] VirtualList* list() const { return m_list; }
    // The list is put in place here but has no delegate until the view is first shown.
    explicit GalleryGroupsView(bool unfolding) : m_unfolding(unfolding)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new VirtualList();
        m_list->setPadding({16, 8, 16, 16});
        layout->addWidget(m_list);
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // A widget can be shown more than once. Without this check a second show would replace the
        // delegate and lose the open state.
        if (m_groups)
            return;
        m_groups = std::make_unique<GalleryGroups>(m_list);
        // The list receives a bare pointer; the view keeps ownership through m_groups.
        m_list->setDelegate(m_groups.get());
        m_groups->setOpen(QStringLiteral("safari"), true, false);
        // Safari is open in both examples, and this toggle of the second group is the whole
        // difference between them.
        if (m_unfolding)
            m_groups->toggle(1);
    }

private:
    bool m_unfolding;
    VirtualList* m_list;
    std::unique_ptr<GalleryGroups> m_groups;
};

// Hover on the second group's header.
void galleryHeaderHover(QWidget* w, const gallery::Shot& shot)
{
    if (shot.state != gallery::State::hover)
        return;
    VirtualList* list = static_cast<GalleryGroupsView*>(w)->list();
    // Rows are laid out now, because the search below reads those that have been built, and there
    // may be none before a layout.
    list->layoutNow();
    // Stays at -1 when no built row has the key. The helper then depends on rowRect() giving no
    // rectangle for it, and leaves without sending anything.
    int header = -1;
    for (const auto& r : list->builtRows())
        if (r.key == QStringLiteral("group:telegram"))
            header = r.index;
    const auto rect = list->rowRect(header);
    if (!rect)
        return;
    const QPointF at = rect->center() + QPointF(0, 6);
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers synchronously, so an event on the stack is enough. It goes to the
    // viewport because the position is in viewport coordinates.
    QApplication::sendEvent(list->viewport(), &move);
}

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-collapsible-groups"),
                  .title = QStringLiteral("Collapsible groups: one open, two closed"),
                  .size = {390, 640},
                  .states = {gallery::State::rest, gallery::State::hover},
                  .make = [](const gallery::Shot&) { return new GalleryGroupsView(false); },
                  .applyState = galleryHeaderHover});
    // How far the group has unfolded in the picture depends on settleFrames, since the toggle
    // happens when the view is shown. Changing the count, or the moment of the toggle, changes the
    // stage that is captured.
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-collapsible-unfolding"),
                  .title = QStringLiteral("A group unfolding (half way)"),
                  .size = {390, 640},
                  .make = [](const gallery::Shot&) { return new GalleryGroupsView(true); },
                  .settleFrames = 5});
});

} // namespace
