/*
 * Presents records as table rows when the window is wide and as painted cards when it is narrow.
 * Changes to records, widths, sort or text scale lead to refresh(), which rebuilds the column
 * layout if it is out of date, sorts, hands the result to the flat or the grouped delegate and
 * lays the list out at once. Both delegates call back into the frame to measure, paint and
 * activate a row, and the presence of m_table decides there between row and card. While the code
 * itself moves or relays the list a flag is up, so that this scrolling is not taken for the user
 * leaving or reaching the feed's end.
 */
#pragma once

#include "l10n/app_localizations.h"
#include "util/format.h"
#include "views/records/record_feed_index.h"
#include "views/records/record_painter.h"
#include "views/records/record_settings.h"
#include "vantor_ui/lists/collapsible_groups.h"
#include "vantor_ui/lists/table_header.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::views::records {

// A number no other record view of this run has. UI thread only.
inline quint64 recordViewSerial()
{
    // The local static of an inline function is one object for the whole program, so the files
    // that include this header share the counter. The first call returns 1, which leaves 0 free to
    // mean "no view".
    static quint64 next = 0;
    return ++next;
}

// How a screen shows its records: the identity of a row, its card, what a tap and the context
// menu do, and the trailing text of a group header.
template<typename T>
struct RecordRowsLook {
    // Called without a check, so it must be set. The result serves as the row key and matches a
    // record in a new list with the same one in the old list, so it has to stay the same between
    // updates and differ between records.
    std::function<QString(const T&)> keyOf;
    // Must be set as well. On narrow windows it runs anew for each measuring, painting and
    // activation of a row, so slow work here is felt while scrolling.
    std::function<RecordCard(const T&)> cardOf;
    std::function<void(const T&)> onOpen;
    // May be left empty; an unset function or an empty result means that no menu opens.
    std::function<std::vector<vantor_ui::PopupMenuItemRef>(const T&)> menuOf;
    // May be left empty. It runs when groups are handed over, not while painting, so the text
    // stays as it was until the next setRecords() or refresh().
    std::function<QString(const RecordGroup<T>&)> groupTrailing;
};

// The rounded strip on the raised surface that holds the table header.
class RecordHeaderStrip final : public vantor_ui::KitWidget {
public:
    // Adding the header to the layout makes it a child of the strip; the member pointer is there
    // only to set its height.
    explicit RecordHeaderStrip(vantor_ui::TableHeader* header, QWidget* parent = nullptr) : KitWidget(parent), m_header(header)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(int(kRecordRowInset), 0, int(kRecordRowInset), 0);
        l->addWidget(header);
    }
    void setHeaderHeight(double h)
    {
        // Both heights are rounded the same way, so the header fills the strip with no spare pixel
        // row.
        m_header->setFixedHeight(int(std::round(h)));
        setFixedHeight(int(std::round(h)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto s = vantor_ui::Theme::of(this)->colorScheme();
        QPainterPath path;
        // The same inset as the layout's side margins, so the rounded background ends where the
        // header ends.
        const QRectF r = QRectF(rect()).adjusted(kRecordRowInset, 0, -kRecordRowInset, 0);
        path.addRoundedRect(r, 12, 12);
        p.fillPath(path, vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, s).toQColor());
    }

private:
    vantor_ui::TableHeader* m_header;
};

// A sortable, resizable table of records on wide windows and cards on narrow ones (below 720),
// flat or in folding groups. Feeds shown bottom-up (reverse) put their last record at the top,
// the end they follow; column widths live in the settings under the table key. UI thread only.
template<typename T>
class RecordTableFrame final : public vantor_ui::KitWidget {
public:
    using List = std::shared_ptr<const std::vector<T>>;
    using ColumnsOf = std::function<std::vector<RecordColumn<T>>(double width)>;

    // The container may be null, in which case column widths are neither loaded nor saved. The
    // order matters: the list must exist before the delegates, because the grouped one passes it
    // to its base class when constructed.
    RecordTableFrame(reactive::ProviderContainer* container, QString tableKey, bool reverse, ColumnsOf columnsOf,
                     RecordRowsLook<T> look, QWidget* parent = nullptr)
        : KitWidget(parent), m_container(container), m_tableKey(std::move(tableKey)), m_reverse(reverse),
          m_columnsOf(std::move(columnsOf)), m_look(std::move(look)), m_painter(this)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        m_header = new vantor_ui::TableHeader({});
        m_strip = new RecordHeaderStrip(m_header);
        layout->addWidget(m_strip);
        m_list = new vantor_ui::VirtualList();
        m_list->setPadding({0, 4, 0, 16});
        // Row moves are animated only in lists that are not reversed.
        m_list->setAnimateMoves(!reverse);
        layout->addWidget(m_list, 1);
        m_flat = std::make_unique<Flat>(this);
        m_grouped = std::make_unique<Grouped>(this);
        m_list->setDelegate(m_flat.get());
        m_list->viewport()->installEventFilter(&m_filter);
        m_filter.frame = this;
        if (m_container)
            m_widths = savedColumnWidths(*m_container, m_tableKey);
        m_header->setStoredWidths(m_widths);

        QObject::connect(m_header, &vantor_ui::TableHeader::sortRequested, this, [this](const QString& id) { sortBy(id); });
        // Comes while a column edge is dragged: the table is dropped so that refresh() builds it
        // with the new widths. Nothing is written to the settings until the drag ends.
        QObject::connect(m_header, &vantor_ui::TableHeader::resized, this, [this](const vantor_ui::StoredColumnWidths& w) {
            m_widths = w;
            m_table.reset();
            refresh();
        });
        QObject::connect(m_header, &vantor_ui::TableHeader::resizeEnded, this,
                         [this](const vantor_ui::StoredColumnWidths& w) {
                             m_widths = w;
                             saveWidths();
                         });
        // The empty widths are saved too, so a reset still holds the next time the table is made.
        QObject::connect(m_header, &vantor_ui::TableHeader::resetRequested, this, [this] {
            m_widths.clear();
            m_header->setStoredWidths(m_widths);
            m_table.reset();
            refresh();
            saveWidths();
        });
        QObject::connect(m_list, &vantor_ui::VirtualList::scrollOffsetChanged, this, [this](double) { scrolled(); });
        // Hidden until a refresh() has built a table to put titles over.
        m_strip->hide();
    }

    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    // The scrollbar's thumb names the time of the record at the scrolled fraction of the list
    // shown (the first record of the group there, when grouped).
    void setScrollLabel(std::function<QDateTime(const T&)> timeOf)
    {
        m_list->scrollbar()->setLabelBuilder([this, timeOf = std::move(timeOf)](double f) -> QString {
            // Scaling by count - 1 makes a fraction of 1 land on the last index: with 11 entries,
            // 0.25 gives 2.5, which rounds to 3. The callers rule out an empty list first, since
            // count - 1 would wrap around at 0; their std::min covers fractions above 1.
            const auto at = [f](std::size_t count) { return std::size_t(std::lround(f * double(count - 1))); };
            if (m_groups) {
                if (m_groups->empty())
                    return {};
                const RecordGroup<T>& g = (*m_groups)[std::min(at(m_groups->size()), m_groups->size() - 1)];
                return g.records.empty() ? QString() : util::showFull(timeOf(g.records.front()));
            }
            if (!m_shown || m_shown->empty())
                return {};
            return util::showFull(timeOf((*m_shown)[std::min(at(m_shown->size()), m_shown->size() - 1)]));
        });
    }
    [[nodiscard]] vantor_ui::TableHeader* header() const { return m_header; }
    // Null while the records are shown as cards, and before the first refresh on a wide window.
    [[nodiscard]] std::shared_ptr<const RecordTable<T>> table() const { return m_table; }
    [[nodiscard]] const std::optional<RecordSort>& sort() const { return m_sort; }
    [[nodiscard]] const vantor_ui::StoredColumnWidths& columnWidths() const { return m_widths; }
    [[nodiscard]] const List& shown() const { return m_shown; }
    [[nodiscard]] bool grouped() const { return m_groups.has_value(); }
    [[nodiscard]] RecordRowPainter& painter() { return m_painter; }

    // The records (already filtered), or groups of them.
    void setRecords(List records, std::optional<std::vector<RecordGroup<T>>> groups = std::nullopt)
    {
        // The plain list is needed even when groups are given, because column widths are measured
        // on it.
        m_records = std::move(records);
        m_groups = std::move(groups);
        refresh();
    }

    // The feed's end: following keeps the newest end in view; leaving and returning are reported.
    void setFollowing(std::function<bool()> following, std::function<void()> onLeave, std::function<void()> onReturn)
    {
        // All three may be empty. Without the first one the list neither holds its end nor reports
        // scrolling.
        m_following = std::move(following);
        m_onLeave = std::move(onLeave);
        m_onReturn = std::move(onReturn);
    }

    // A header tap.
    void sortBy(const QString& columnId)
    {
        // On a narrow window there is no table to take the columns from, so they are made for the
        // present width. An unknown id leaves the sort as it was.
        const auto cols = m_table ? m_table->columns : m_columnsOf(width());
        for (const auto& c : cols) {
            if (c.column.id == columnId) {
                m_sort = nextRecordSort(m_sort, c);
                break;
            }
        }
        refresh();
    }

    // Shows the newest end (the top of a reversed feed, the first row otherwise).
    void jumpToEnd()
    {
        // Setting the offset can signal a scroll, and scrolled() would read that as the user's
        // doing. The flag has to go up before the call and come down after it.
        m_programmatic = true;
        m_list->setScrollOffset(0);
        m_programmatic = false;
    }

    // Lays out again for the current width, records, sort and widths.
    void refresh()
    {
        const double w = width();
        const bool wide = isRecordTableWidth(w);
        // Dropping the table is what turns rows into cards: painting, measuring and tapping check
        // m_table, not the width. On a wide window it is rebuilt if missing, if width or text
        // scale changed, or if cells need more room; that last test comes last because it may
        // measure many cells.
        if (!wide) {
            m_table.reset();
        } else if (!m_table || m_tableWidth != w || m_tableScale != m_painter.textScale() || needsGrew()) {
            // Widths kept from earlier records are forgotten only when the table's own width or
            // the text scale changes. A rebuild caused by dragging a column keeps them.
            if (m_tableWidth != w || m_tableScale != m_painter.textScale())
                m_needs.clear();
            std::vector<RecordColumn<T>> columns = m_columnsOf(w);
            measureNeeds(columns);
            m_table = buildRecordTable<T>(columns, m_widths, w, m_painter.textScale());
            m_tableWidth = w;
            m_tableScale = m_painter.textScale();
            std::vector<vantor_ui::TableColumn> cols = m_table->tableColumns;
            m_header->setColumns(cols);
            m_header->setStoredWidths(m_widths);
        }
        showHeader();
        if (wide) {
            m_strip->setHeaderHeight(recordHeaderHeight(m_painter.textScale()));
            std::optional<vantor_ui::TableSort> ts;
            // The two sorts store opposite flags: a descending sort is passed on as false.
            if (m_sort)
                ts = vantor_ui::TableSort{m_sort->columnId, !m_sort->descending};
            m_header->setSort(ts);
        }
        // Narrow windows show the records in their own order.
        m_shown = wide ? m_sorter.sort(m_records, m_table->columns, m_sort, m_reverse) : m_records;
        // The flat delegate reads the size of the list without a null check, so a missing list
        // becomes an empty one here.
        if (!m_shown)
            m_shown = std::make_shared<const std::vector<T>>();
        // Swapping delegates, applying keys and laying out can all shift the offset. The flag
        // stays up until the end of refresh() so that none of this reaches the leave and return
        // callbacks.
        m_programmatic = true;
        if (m_groups) {
            if (m_list->delegate() != m_grouped.get())
                m_list->setDelegate(m_grouped.get());
            // Passed as a copy, because m_groups stays in use here: the scroll label reads it, and
            // its being set marks the list as grouped.
            m_grouped->setRecordGroups(*m_groups);
            // Asked a second time because the call above still saw the delegate's old groups, and
            // the answer depends on whether one of the new groups is open.
            showHeader();
            m_list->applyKeys();
        } else {
            if (m_list->delegate() != m_flat.get())
                m_list->setDelegate(m_flat.get());
            m_flat->setList(m_shown);
            m_list->applyKeys();
        }
        m_list->layoutNow();
        // Following: the newest end stays in view once the rows have settled.
        if (!m_groups && m_following && m_following()) {
            // Done after the first layout, when the new row heights are known; the second layout
            // then places the rows that belong at offset 0.
            m_list->setScrollOffset(0);
            m_list->layoutNow();
        }
        m_list->viewport()->update();
        m_programmatic = false;
    }

protected:
    // Made before it stands under the kit's measurer, the group headers measure once placed.
    bool event(QEvent* e) override
    {
        if ((e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
            && vantor_ui::MeasureScope::ScopeType::nearestOf(this)) {
            m_grouped->refresh();
            // The list is told of changed rows only if the grouped delegate is the one it is
            // showing; row numbers of a delegate that is not installed would mean nothing to it.
            if (m_list->delegate() == m_grouped.get())
                m_list->rowsChanged(0, m_grouped->count());
            followTextScale();
        }
        return KitWidget::event(e);
    }
    // The rows' fonts follow the text scale (and the theme's faces) once placed and when they change.
    void scopeChanged(const QByteArray& key) override
    {
        KitWidget::scopeChanged(key);
        followTextScale();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // Columns and cards depend on the width alone, so a change of height needs no new layout
        // here.
        if (e->oldSize().width() != e->size().width())
            refresh();
    }

private:
    void followTextScale()
    {
        // The painter is refreshed in any case, but the costly new layout happens only if the
        // scale really differs from before.
        const double before = m_painter.textScale();
        m_painter.refresh();
        if (m_painter.textScale() != before) {
            m_table.reset();
            refresh();
        }
    }

    // Column titles stand over table rows only: not on cards, nor over groups that are all folded.
    void showHeader()
    {
        m_strip->setVisible(m_table && (!m_groups || m_grouped->anyOpen()));
    }

    // Records a column's width is measured on: enough to see what the screen shows, few enough
    // to measure on every change of a busy feed.
    static constexpr std::size_t kMeasuredRecords = 200;

    // The widest title or cell of each column among the records measured, kept at its largest
    // while the table's width stays, so that columns do not shift back and forth as records pass.
    void measureNeeds(std::vector<RecordColumn<T>>& columns)
    {
        const double pad = 2 * vantor_ui::TableHeader::kCellPadding;
        // Visits at most kMeasuredRecords entries of the unsorted list, starting at the end shown
        // first. With 1000 records a reversed feed measures indices 999 down to 800, other lists 0
        // to 199.
        const auto each = [&](const std::function<void(const T&)>& f) {
            if (!m_records)
                return;
            const std::size_t n = m_records->size();
            const std::size_t k = std::min(n, kMeasuredRecords);
            // Feeds show their newest (last) records first.
            for (std::size_t i = 0; i < k; ++i)
                f((*m_records)[m_reverse ? n - 1 - i : i]);
        };
        for (auto& c : columns) {
            double need = m_header->titleWidth(c.column.title);
            each([&](const T& r) { need = std::max(need, std::ceil(m_painter.tableCellWidth(c.cell(r))) + pad); });
            double& kept = m_needs[c.column.id];
            // The kept width only grows: after a need of 120, a later need of 90 leaves 120 in
            // place. Clearing m_needs is the one way to get narrower columns again.
            kept = std::max(kept, need);
            c.column.needed = kept;
        }
        // Remembers which list was measured, so the next refresh with the same list can skip the
        // work. Holding the pointer also keeps that list alive, so a new list cannot turn up at
        // the same address and pass for it.
        m_measured = m_records;
    }
    // Whether records measured since the table was laid out need more room than it gave.
    bool needsGrew()
    {
        // Lists are compared by pointer, not by content, so a refresh with the same list costs
        // nothing here.
        if (!m_table || m_records == m_measured)
            return false;
        // Measuring writes into the columns, and those of the finished table are const, so a copy
        // is used.
        std::vector<RecordColumn<T>> columns = m_table->columns;
        const QMap<QString, double> before = m_needs;
        // This updates m_needs as a side effect. Since kept widths can only rise, any difference
        // from the copy means that a column needs more room.
        measureNeeds(columns);
        return m_needs != before;
    }

    void saveWidths()
    {
        if (m_container)
            saveColumnWidths(*m_container, m_tableKey, m_widths);
    }

    void scrolled()
    {
        // Grouped lists do not follow an end, and the frame's own scrolling is not the user's.
        if (m_programmatic || m_groups || !m_following)
            return;
        // The small tolerance absorbs rounding in the offset; a negative offset counts as the end
        // too.
        const bool atEnd = m_list->scrollOffset() <= 1e-10;
        const bool following = m_following();
        // A callback fires only when position and state disagree, so it is expected to change what
        // m_following() returns. If it did not, it would be called again on the next scroll.
        if (following && !atEnd && m_onLeave)
            m_onLeave();
        else if (!following && atEnd && m_onReturn)
            m_onReturn();
    }

    // Mouse presses on the viewport: where, so that a tap on a label filters instead of opening;
    // and the context menu of a row.
    struct ViewportFilter final : QObject {
        RecordTableFrame* frame = nullptr;
        QPointF pressAt;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The press is only noted, and the event goes on to the list. The delegates get no
            // position when a row is activated, so this is where the tap's place comes from.
            if (e->type() == QEvent::MouseButtonPress)
                pressAt = static_cast<QMouseEvent*>(e)->position();
            if (e->type() == QEvent::ContextMenu) {
                const QPointF at = static_cast<QContextMenuEvent*>(e)->pos();
                frame->openMenuAt(at);
                // Returning true ends the event here, even when no menu was opened.
                return true;
            }
            return false;
        }
    };

    // Null for group headers and for rows out of range. The pointer leads into the delegate's list
    // and is good only until new records are set.
    const T* recordAtRow(int index) const
    {
        if (m_groups)
            return m_grouped->recordAt(index);
        return m_flat->recordAt(index);
    }

    void openMenuAt(const QPointF& at)
    {
        if (!m_look.menuOf)
            return;
        const auto index = m_list->indexAt(at);
        if (!index)
            return;
        const T* record = recordAtRow(*index);
        if (!record)
            return;
        auto items = m_look.menuOf(*record);
        if (items.empty())
            return;
        vantor_ui::showPopupMenuAt(m_list->viewport(), at, std::move(items));
    }

    // Checks first whether the press hit a filter label; if so the filter is added and the record
    // is not opened. The card is used only when there is no table. Without a row rectangle, labels
    // cannot be tested and the record simply opens.
    void activateRecord(int index, const T& record, const RecordCard* card)
    {
        const auto rect = m_list->rowRect(index);
        if (rect) {
            std::optional<RecordFilter> f;
            if (m_table)
                f = m_painter.tableFilterAt(*rect, m_table->tableColumns, m_table->widths, m_table->cellsOf(record),
                                            m_filter.pressAt);
            else if (card)
                f = m_painter.cardFilterAt(*rect, *card, m_filter.pressAt);
            if (f) {
                RecordFilterScope::add(this, *f);
                return;
            }
        }
        if (m_look.onOpen)
            m_look.onOpen(record);
    }

    // The raised stripe applies to table rows only; cards are painted without it.
    void paintRecord(QPainter& p, const T& record, const QRectF& rect, bool raised, const vantor_ui::RowPaintContext& ctx)
    {
        if (m_table)
            m_painter.paintTableRow(p, rect, m_table->tableColumns, m_table->widths, m_table->cellsOf(record), raised, ctx);
        else
            m_painter.paintCard(p, rect, m_look.cardOf(record), ctx);
    }
    // What a record's row shows, one text per cell or card line.
    QStringList shownTextsOf(const T& record) const
    {
        QStringList out;
        const auto add = [&out](const RecordCell& cell) {
            QString text;
            // The parts of a cell are joined before trimming, so spaces between parts survive.
            // Blank cells are left out, which means the result can be shorter than the number of
            // columns.
            for (const CellPart& part : cell)
                text += part.text;
            if (!text.trimmed().isEmpty())
                out << text.trimmed();
        };
        if (m_table) {
            for (const RecordCell& cell : m_table->cellsOf(record))
                add(cell);
            return out;
        }
        const RecordCard card = m_look.cardOf(record);
        add(card.header);
        for (const auto& line : card.lines)
            add(line.second);
        return out;
    }
    double measureRecord(const T& record)
    {
        // Table rows share one height, while a card has to be built to learn its own.
        return m_table ? m_table->rowHeight : m_painter.cardHeight(m_look.cardOf(record));
    }

    // Delegate for the ungrouped list. Rows count from the top of the screen and records from the
    // start of the list; recordIndex() converts between them, and mixing the two up shows the
    // wrong record in a reversed feed.
    class Flat final : public vantor_ui::ListDelegate {
    public:
        explicit Flat(RecordTableFrame* frame) : m_frame(frame) {}
        void setList(const List& list)
        {
            // The same pointer means the same records, so the index need not be rebuilt on a
            // refresh caused by width or scale.
            if (list == m_list)
                return;
            // The old list is held here because m_list already points to the new one when the
            // index asks where a key used to be.
            const List old = m_list;
            m_list = list;
            const auto& look = m_frame->m_look;
            m_index.setList(int(list->size()), [this](int i) { return m_frame->m_look.keyOf((*m_list)[std::size_t(i)]); },
                            [&](const QString& key) -> std::optional<int> {
                                if (!old)
                                    return std::nullopt;
                                // A linear search, so a key that is not in the old list costs a
                                // walk through all of it.
                                for (std::size_t i = 0; i < old->size(); ++i) {
                                    if (look.keyOf((*old)[i]) == key)
                                        return int(i);
                                }
                                return std::nullopt;
                            });
        }
        [[nodiscard]] int recordIndex(int row) const
        {
            const int n = count();
            // With 5 records reversed, row 0 is record 4 and row 4 is record 0; the same formula
            // works in both directions.
            return m_frame->m_reverse ? n - 1 - row : row;
        }
        [[nodiscard]] const T* recordAt(int row) const
        {
            if (!m_list || row < 0 || row >= count())
                return nullptr;
            return &(*m_list)[std::size_t(recordIndex(row))];
        }
        int count() const override { return m_list ? int(m_list->size()) : 0; }
        // The record is dereferenced without a test, here and in measure() and paint(), so the
        // index must lie between 0 and count() - 1.
        vantor_ui::RowKey keyOf(int index) const override { return m_frame->m_look.keyOf(*recordAt(index)); }
        double estimateExtent(std::optional<int>, double) const override
        {
            // Exact for table rows; for cards, 100 is only a guess that stands until measure() is
            // called.
            return m_frame->m_table ? m_frame->m_table->rowHeight : 100.0;
        }
        double measure(int index, double) override { return m_frame->measureRecord(*recordAt(index)); }
        void paint(QPainter& p, int index, const QRectF& rect, const vantor_ui::RowPaintContext& ctx) override
        {
            // The index of stripes is kept per record and not per row, so it needs the converted
            // number.
            const int r = recordIndex(index);
            // Feeds keep each record's stripe while older ones fall off; the live list stripes by place.
            const bool raised = m_frame->m_table && (m_frame->m_reverse ? m_index.built(r) : (index & 1) != 0);
            m_frame->paintRecord(p, *recordAt(index), rect, raised, ctx);
        }
        QStringList shownTexts(int index) const override
        {
            const T* r = recordAt(index);
            return r ? m_frame->shownTextsOf(*r) : QStringList();
        }
        void activate(int index) override
        {
            if (const T* r = recordAt(index)) {
                // In a table the empty card is a placeholder that activateRecord() does not look
                // at, which spares building a real one.
                const RecordCard card = m_frame->m_table ? RecordCard{} : m_frame->m_look.cardOf(*r);
                m_frame->activateRecord(index, *r, &card);
            }
        }

    private:
        RecordTableFrame* m_frame;
        List m_list;
        RecordFeedIndex<QString> m_index;
    };

    // Delegate for folding groups. The base class deals with headers and folding and addresses
    // records by group and row, while the frame does the drawing and measuring, as for the flat
    // list.
    class Grouped final : public vantor_ui::CollapsibleGroupsDelegate {
    public:
        explicit Grouped(RecordTableFrame* frame) : CollapsibleGroupsDelegate(frame->m_list, 64.0), m_frame(frame) {}
        void setRecordGroups(std::vector<RecordGroup<T>> groups)
        {
            // Replaced before setGroups() is called, so that any row the base class asks about
            // during that call is looked up in the new records.
            m_groups = std::move(groups);
            std::vector<vantor_ui::CollapsibleGroup> out;
            // An empty key gets a translated title, but the key itself stays empty, and the open
            // state is looked up by key.
            const QString other = l10n::currentAppLocalizations().other();
            for (const auto& g : m_groups) {
                out.push_back({g.key, g.key.isEmpty() ? other : g.key, int(g.records.size()),
                               m_frame->m_look.groupTrailing ? m_frame->m_look.groupTrailing(g) : QString()});
            }
            setGroups(std::move(out));
        }
        [[nodiscard]] const T* recordAt(int index) const
        {
            // Rows follow their headers; walk the open groups.
            int i = 0;
            // A header takes one row, and its records follow only if it is open. With A open with
            // 3 records, B folded and C open with 2, the headers are rows 0, 4 and 5, and row 6 is
            // the first record of C.
            for (std::size_t g = 0; g < m_groups.size(); ++g) {
                if (i == index)
                    return nullptr;
                ++i;
                if (!isOpen(m_groups[g].key))
                    continue;
                const int n = int(m_groups[g].records.size());
                if (index < i + n)
                    return &m_groups[g].records[std::size_t(index - i)];
                i += n;
            }
            return nullptr;
        }
        QStringList shownTexts(int index) const override
        {
            const T* r = recordAt(index);
            return r ? m_frame->shownTextsOf(*r) : QStringList();
        }
        vantor_ui::RowKey rowKey(int group, int row) const override
        {
            return m_frame->m_look.keyOf(m_groups[std::size_t(group)].records[std::size_t(row)]);
        }
        double measureRow(int group, int row, double, vantor_ui::ItemPosition) override
        {
            return m_frame->measureRecord(m_groups[std::size_t(group)].records[std::size_t(row)]);
        }
        void paintRow(QPainter& p, int group, int row, const QRectF& rect, vantor_ui::ItemPosition,
                      const vantor_ui::RowPaintContext& ctx) override
        {
            // Stripes start anew in each group: its first row is plain and its second raised.
            m_frame->paintRecord(p, m_groups[std::size_t(group)].records[std::size_t(row)], rect, (row & 1) != 0, ctx);
        }
        void activateRow(int group, int row) override
        {
            const T& r = m_groups[std::size_t(group)].records[std::size_t(row)];
            const RecordCard card = m_frame->m_table ? RecordCard{} : m_frame->m_look.cardOf(r);
            // The base class reports group and row but not the place in the list, so that is found
            // again from the last press. If no row lies there, -1 is passed on.
            const int at = list()->indexAt(m_frame->m_filter.pressAt).value_or(-1);
            m_frame->activateRecord(at, r, &card);
        }

    protected:
        // Folding the last open group hides the column titles, and opening one brings them back.
        void openChanged() override { m_frame->showHeader(); }

    private:
        RecordTableFrame* m_frame;
        std::vector<RecordGroup<T>> m_groups;
    };

    reactive::ProviderContainer* m_container;
    QString m_tableKey;
    bool m_reverse;
    ColumnsOf m_columnsOf;
    RecordRowsLook<T> m_look;
    RecordRowPainter m_painter;
    vantor_ui::TableHeader* m_header = nullptr;
    RecordHeaderStrip* m_strip = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    std::unique_ptr<Flat> m_flat;
    std::unique_ptr<Grouped> m_grouped;
    ViewportFilter m_filter;
    vantor_ui::StoredColumnWidths m_widths;
    // Set for table rows, null for cards.
    std::shared_ptr<const RecordTable<T>> m_table;
    // Width and scale the table was built for; -1 matches no real value, so the first comparison
    // fails.
    double m_tableWidth = -1;
    double m_tableScale = -1;
    // Largest width needed so far, by column id.
    QMap<QString, double> m_needs;
    List m_measured;
    std::optional<RecordSort> m_sort;
    RecordSorter<T> m_sorter;
    List m_records;
    List m_shown;
    // Having a value means grouped, even if the vector inside is empty.
    std::optional<std::vector<RecordGroup<T>>> m_groups;
    std::function<bool()> m_following;
    std::function<void()> m_onLeave;
    std::function<void()> m_onReturn;
    bool m_programmatic = false;
};

} // namespace kolven::views::records
