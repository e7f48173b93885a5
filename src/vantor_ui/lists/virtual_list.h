#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/lists/extent_manager.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/runtime/ticker.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QMarginsF>
#include <QPointer>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vantor_ui {

class ListScrollbar;

// The one scrolling list of the kit: every long list of the application (proxies, rules,
// connections, logs, DNS queries, settings sections) runs on it. It builds only the rows in and
// around the viewport and keeps one extent per row in an ExtentManager (measured once built,
// estimated before), so the total, the row at an offset and the offset of a row are logarithmic.
//
// When rows above the viewport turn out taller or shorter than stored, the first visible row
// stays where it is on screen: the scroll offset is corrected and the scrollbar gets its new
// range and value in one step. Wheel and drag scrolling add to the corrected offset, so a
// correction never fights the user's scrolling. A change of width re-measures only the rows that
// are built; the others keep their stored extents until they are built again.
//
// Rows are either painted by the delegate (no widget per row: feeds, record lists) or widgets
// from a small pool per kind, recycled as rows leave the viewport. Keyed updates (applyKeys)
// keep every surviving row's widget and extent, bind the widget again in place and let moved
// rows slide to their new place. UI thread only.
class VirtualList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Where a built row lies, in viewport coordinates, with what it shows.
    struct RowInfo {
        int index = -1;
        RowKey key;
        QRectF rect;
        QWidget* widget = nullptr;
    };

    explicit VirtualList(QWidget* parent = nullptr);
    ~VirtualList() override;

    // Not owned; the delegate must outlive the list or be replaced first. Resets the list.
    void setDelegate(ListDelegate* delegate);
    [[nodiscard]] ListDelegate* delegate() const { return m_delegate; }
    // Room around the rows that scrolls with them.
    void setPadding(const QMarginsF& padding);
    [[nodiscard]] const QMarginsF& padding() const { return m_padding; }
    // Rows built beyond each edge of the viewport.
    void setCacheExtent(double extent);
    // Rows slide to their new place after keyed updates and reorders (300 ms, ease-out cubic).
    void setAnimateMoves(bool animate) { m_animateMoves = animate; }

    // Changes of the delegate's rows. Each keeps the first visible row where it is.
    void reset();
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    // The rows' content changed: they are measured (and bound) again when built.
    void rowsChanged(int first, int count);
    // Re-reads the whole list and matches the rows by key: surviving rows keep their extents and
    // widgets (bound again in place), new rows take estimates, moved rows slide.
    void applyKeys();
    // The presence of entering and leaving rows changed (see ListDelegate::presenceOf): extents
    // of built rows follow without measuring again.
    void presenceChanged();

    // Scrolling, in logical pixels from the top of the content (padding included).
    [[nodiscard]] double scrollOffset() const { return m_offset; }
    [[nodiscard]] double maxScrollOffset() const;
    [[nodiscard]] double contentExtent() const;
    void setScrollOffset(double offset);
    void scrollBy(double delta);
    // A scroll made by the user (thumb drag, keys): it can stop or restart following the end.
    void userScrollTo(double offset);
    // Shows the row centred, measuring what lies before it as needed; corrected once the row
    // itself is built and measured, unless the user scrolls meanwhile.
    void revealIndex(int index);
    // Scrolls as little as needed to show the whole row.
    void ensureVisible(int index);

    // Following the end: while following and at the end, new or taller rows keep the end in view.
    void setFollowing(bool following);
    [[nodiscard]] bool following() const { return m_following; }
    // The list turns following off when the user scrolls towards the start and on again when a
    // user scroll ends at the end (the feeds' behaviour); off: only the signals tell.
    void setAutoFollow(bool autoFollow) { m_autoFollow = autoFollow; }
    [[nodiscard]] bool isAtEnd() const;

    // Reordering: while sorting, a press on a row lifts it; moving drags it and the rows between
    // open its gap; release asks the owner to move the row (reorderRequested).
    void setSorting(bool sorting);
    [[nodiscard]] bool sorting() const { return m_sorting; }
    void beginReorder(int index, double viewportY);
    void updateReorder(double viewportY);
    void endReorder(bool commit = true);
    [[nodiscard]] bool isReordering() const { return m_drag.has_value(); }
    // Reordering without a sort mode: a widget row is lifted from anywhere on it, by a mouse as
    // soon as the press moves, by touch after a 500 ms hold; a press that does not lift stays the
    // row's own (its tap, its check box). Off while sorting, which catches every press.
    void setDragFromAnywhere(bool on);
    [[nodiscard]] bool dragFromAnywhere() const { return m_dragAnywhere; }
    // A move asked for from the keyboard (a grabbed sort handle): emits reorderRequested when
    // both indexes are rows of the list.
    bool requestReorder(int from, int to);
    // The index the dragged row would land at, while reordering.
    [[nodiscard]] std::optional<int> reorderTarget() const;

    // What is built now (runs a pending layout first).
    [[nodiscard]] std::vector<RowInfo> builtRows();
    [[nodiscard]] std::optional<QRectF> rowRect(int index);
    [[nodiscard]] QWidget* widgetAt(int index);
    [[nodiscard]] std::optional<int> indexAt(const QPointF& viewportPos);
    [[nodiscard]] ExtentManager& extents() { return m_extents; }
    // Runs a pending layout now (it otherwise runs before the next paint).
    void layoutNow();
    [[nodiscard]] int widgetPoolSize() const;
    [[nodiscard]] int widgetsCreated() const { return m_widgetsCreated; }
    [[nodiscard]] ListScrollbar* scrollbar() const { return m_scrollbar; }
    // The painted row Tab has stopped at, if it still exists.
    [[nodiscard]] std::optional<int> focusedIndex() const;
    // Moves the key focus to the next (or previous) focusable painted row; false past the last.
    bool focusNextRow(bool next);

signals:
    void scrollOffsetChanged(double offset);
    // The user scrolled towards the start while following / a user scroll ended at the end.
    void stopFollowingRequested();
    void followRequested();
    void reorderRequested(int from, int to);
    void rowActivated(int index);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Built {
        RowKey key;
        int kind = 0;
        QWidget* widget = nullptr;
        // Measured extent before presence scaling.
        double measured = 0.0;
        // Content top, set by the layout.
        double top = 0.0;
        bool dirty = true;
        bool bound = false;
        bool remeasure = false;
    };
    struct Slide {
        double start = 0.0;
        Duration begin{0};
    };
    struct Drag {
        int from = 0;
        RowKey key;
        double extent = 0.0;
        double grab = 0.0;   // pointer to row top, when lifted
        double pointerY = 0.0;
        int target = 0;
    };
    struct Pending {
        int index = 0;
        double target = 0.0;
    };
    // The row that keeps its place on screen through a change: its index and its top in
    // viewport coordinates; or the end of the content.
    struct Anchor {
        int index = 0;
        double y = 0.0;
        bool end = false;
    };

    void requestLayout();
    void tellShown();
    void captureAnchor();
    [[nodiscard]] Anchor anchorNow();
    void buildRange(int first, int last);
    void bindBuilt(Built& row, int index);
    void doLayout();
    void placeRows();
    void syncScrollbar();
    [[nodiscard]] double estimate(std::optional<int> index) const;
    [[nodiscard]] double listTop() const { return m_padding.top(); }
    [[nodiscard]] double rowWidth() const;
    [[nodiscard]] double viewportExtent() const;
    [[nodiscard]] double clampOffset(double offset) const;
    [[nodiscard]] double presenceAt(int index) const;
    [[nodiscard]] double translationOf(const RowKey& key) const;
    [[nodiscard]] double dragShiftOf(int index) const;
    [[nodiscard]] QRectF rectOf(int index);
    [[nodiscard]] QWidget* takeWidget(int kind);
    void recycle(Built& row);
    void userScrolled(double delta);
    void setOffsetInternal(double offset);
    // Scrolls to offset as it is, the anchor dropped, and tells of it.
    void applyOffset(double offset);
    void paintRows(QPainter& p, const QRect& clip);
    void tickSlides(Duration elapsed);
    void captureOffsets();
    void startSlides();
    [[nodiscard]] int rowIndexAt(double viewportY);
    [[nodiscard]] bool rowHighlighted(int index) const;
    void setHoverIndex(int index);
    // Watches a row's own presses in drag-from-anywhere mode; true when the event is eaten.
    bool watchRowPress(QWidget* receiver, QMouseEvent* e);
    void liftPressedRow();
    void syncRowWatch();

    ListDelegate* m_delegate = nullptr;
    ExtentManager m_extents;
    QMarginsF m_padding;
    double m_cacheExtent = 250.0;
    double m_offset = 0.0;
    double m_width = -1.0;
    bool m_layoutPending = false;
    bool m_inLayout = false;

    int m_firstBuilt = 0;
    std::vector<Built> m_built;
    std::unordered_map<int, std::vector<QWidget*>> m_pool;
    int m_widgetsCreated = 0;

    // Keys of every row, kept once keyed updates are used.
    bool m_trackKeys = false;
    std::vector<RowKey> m_keys;

    bool m_animateMoves = false;
    QHash<RowKey, double> m_oldOffsets;
    QHash<RowKey, Slide> m_slides;
    Ticker m_slideTicker;
    Duration m_slideNow{0};

    bool m_following = false;
    bool m_autoFollow = false;
    std::optional<Pending> m_pending;
    std::optional<Anchor> m_anchor;
    QHash<RowKey, Built> m_reuse;
    bool m_slidePending = false;

    bool m_sorting = false;
    std::optional<Drag> m_drag;
    SimpleAnimation m_lift;
    std::optional<int> m_pressIndex;
    // Key focus among painted rows, by key so that it survives updates.
    std::optional<RowKey> m_focusKey;
    QPointF m_pressPos;
    int m_hoverIndex = -1;

    // A press a row took while rows drag from anywhere: where it went and whether it may lift yet.
    struct RowPress {
        int index = 0;
        QPointF viewportPos;
        QPointer<QWidget> receiver;
        ulong timestamp = 0;
        bool touch = false;
    };
    bool m_dragAnywhere = false;
    bool m_watchingRows = false;
    std::optional<RowPress> m_rowPress;
    kolven::runtime::Timer m_hold;

    ListScrollbar* m_scrollbar = nullptr;
};

} // namespace vantor_ui
