#pragma once

#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/runtime/simple_animation.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace vantor_ui {

class VirtualList;

// One group of rows under a collapsible header.
struct CollapsibleGroup {
    QString key;
    QString title;
    int count = 0;
    // A short value after the title (a total, a rate).
    QString trailing;
};

// The staggered fan-out of a group's rows while it unfolds.
namespace UnfoldMotion {
inline constexpr Duration kDuration = std::chrono::milliseconds(240);
// How far row j's centre lies from the middle of a block of v visible rows: 0 middle, 1 edges.
[[nodiscard]] double centreDistance(int j, double visibleCount);
// The row's opacity at animation value a: it fades in over [0.5 c, 0.5 + 0.5 c].
[[nodiscard]] double opacityAt(int j, double visibleCount, double a);
// The row's vertical shift in units of its own height: from -(j + 0.5) to 0.
[[nodiscard]] double slideAt(int j, double a);
// Rows built while unfolding in a view of that height: at most floor(H / 48) + 1.
[[nodiscard]] int unfoldingRows(int count, double viewHeight);
} // namespace UnfoldMotion

// The header of a folding group, for any list whose sections fold: the hover, press and focus
// shape while it reacts, the title with its count, an optional trailing value and the chevron,
// pointing right when closed (openness 0) and down when open (1).
struct FoldHeader {
    QString title;
    int count = 0;
    const TextLayoutCache::Entry* trailing = nullptr;
    double openness = 1.0;
    bool interactive = true;
};
void paintFoldHeader(QPainter& p, const QRectF& rect, const FoldHeader& header, const QFont& titleFont,
                     const RowPaintContext& context);
[[nodiscard]] double foldHeaderHeight(double titleLine);

// Several groups of rows in one VirtualList, each under a header with its title, count and a
// chevron. Activating a header folds or unfolds its rows: the body grows or shrinks under the
// header in 240 ms while the rows fan out with a staggered fade; while it moves, the body is one
// list row holding only what fits the view, however long the group. With collapsible off every
// group is open and the headers do not react. Rows are painted by the subclass. UI thread only.
class CollapsibleGroupsDelegate : public ListDelegate {
public:
    explicit CollapsibleGroupsDelegate(VirtualList* list, double estimatedExtent = 64.0);
    ~CollapsibleGroupsDelegate() override;

    void setGroups(std::vector<CollapsibleGroup> groups);
    [[nodiscard]] const std::vector<CollapsibleGroup>& groups() const { return m_groups; }
    void setCollapsible(bool collapsible);
    [[nodiscard]] bool collapsible() const { return m_collapsible; }
    [[nodiscard]] bool isOpen(const QString& key) const;
    // Whether any group shows its rows.
    [[nodiscard]] bool anyOpen() const;
    [[nodiscard]] bool isAnimating(const QString& key) const { return m_motion.contains(key); }
    // 0 closed … 1 open, eased.
    [[nodiscard]] double openness(const QString& key) const;
    void toggle(int group);
    // Opens or closes a group by key: instantly (state restored at start-up) or with the fold.
    void setOpen(const QString& key, bool open, bool animated = true);
    void refresh();

    // Rows.
    [[nodiscard]] virtual RowKey rowKey(int group, int row) const;
    [[nodiscard]] virtual double measureRow(int group, int row, double width, ItemPosition position);
    virtual void paintRow(QPainter& p, int group, int row, const QRectF& rect, ItemPosition position,
                          const RowPaintContext& context);
    virtual void activateRow(int group, int row);

    // ListDelegate
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] RowKey keyOf(int index) const override;
    [[nodiscard]] double estimateExtent(std::optional<int> index, double width) const override;
    [[nodiscard]] double measure(int index, double width) override;
    void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& context) override;
    void activate(int index) override;
    [[nodiscard]] bool isFocusable(int index) const override;

protected:
    [[nodiscard]] VirtualList* list() const { return m_list; }
    // A group was opened or closed.
    virtual void openChanged() {}

private:
    struct Item {
        enum class Type { header, unfolding, row };
        Type type = Type::header;
        int group = 0;
        int row = 0;
    };
    struct Motion {
        bool opening = true;
        SimpleAnimation value;
        double raw = 0.0;
    };
    void rebuild();
    void move(const QString& key, bool open);
    void settle(const QString& key);
    void paintHeader(QPainter& p, const QRectF& rect, int group, const RowPaintContext& context);
    void paintUnfolding(QPainter& p, const QRectF& rect, int group, const RowPaintContext& context);
    [[nodiscard]] double headerHeight() const;
    [[nodiscard]] int itemIndexOf(Item::Type type, int group) const;

    VirtualList* m_list;
    double m_estimate;
    bool m_collapsible = true;
    std::vector<CollapsibleGroup> m_groups;
    std::vector<Item> m_items;
    QSet<QString> m_open;
    QHash<QString, std::shared_ptr<Motion>> m_motion;
    // Measured heights of the rows drawn while unfolding, by row key.
    QHash<RowKey, double> m_rowHeights;
    TextLayoutCache m_title;
    TextLayoutCache m_trailing;
};

} // namespace vantor_ui
