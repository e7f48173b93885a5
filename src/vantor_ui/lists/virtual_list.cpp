/*
 * Implements a vertical scrolling list that builds only the rows near the viewport, either painted
 * straight onto it (kind 0) or shown as pooled widgets. A change to the rows takes an anchor,
 * edits the stored extents and posts one layout. That layout builds the range, measures it,
 * corrects the offset so the anchored row stays put, and then places the widgets. Scrolling sets
 * the offset and runs the same layout at once. Slides and drags move rows only in the rectangles
 * worked out for placing, painting and hit testing, so the stored extents stay those of the
 * resting order.
 */
#include "vantor_ui/lists/virtual_list.h"

#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/assign.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVariant>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// Offsets and extents closer than this count as equal, so rounding in long sums neither starts
// another layout pass nor emits a scroll signal.
constexpr double kListEpsilon = 1e-10;
constexpr Duration kSlideDuration = std::chrono::milliseconds(300);
constexpr Duration kLiftDuration = std::chrono::milliseconds(150);
// Measuring a row can move the offset, which can bring unmeasured rows into range. This bounds how
// often one layout goes round that loop.
constexpr int kMaxLayoutPasses = 8;
// Manhattan distance in pixels that a press must exceed to become a drag: a move of (3, 1) is 4
// and stays a press, (3, 2) is 5 and lifts the row.
constexpr double kDragSlop = 4.0;
// The hold after which a touch lifts a row in drag-from-anywhere mode.
constexpr kolven::runtime::Millis kTouchLiftHold{500};

// A press a touch screen made (Qt hands touches on as mouse events from that device).
bool isTouch(const QMouseEvent* e)
{
    return e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

// Holds one pooled row widget and clips it: an entering row shows its top part only.
class VirtualRowHost final : public QWidget {
public:
    VirtualRowHost(int kind, QWidget* content, QWidget* parent) : QWidget(parent), m_kind(kind), m_content(content)
    {
        // Reparenting hides a widget, so the content has to be shown again explicitly. From here
        // the host owns it, and deleting the host deletes the content too.
        content->setParent(this);
        content->show();
    }
    [[nodiscard]] int kind() const { return m_kind; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    void setContentHeight(int h)
    {
        // The content keeps its full height even when the host is shorter. A 60 pixel row at
        // presence 0.5 gets a 30 pixel host and shows its upper half, without being laid out anew
        // for each step of the animation.
        m_content->setGeometry(0, 0, width(), h);
    }
    void setOpacity(double opacity) { setOpacityEffect(this, opacity); }
    // A transparent cover that takes presses while the list sorts.
    QWidget* catcher()
    {
        // Made on first use, so a row that is never shown while sorting carries no extra widget.
        if (!m_catcher) {
            m_catcher = new QWidget(this);
            m_catcher->setAttribute(Qt::WA_NoSystemBackground);
            m_catcher->setMouseTracking(true);
        }
        return m_catcher;
    }
    void setCatching(bool on, QObject* filter)
    {
        if (on) {
            QWidget* c = catcher();
            // placeRows() comes here again and again while sorting. Qt keeps one entry per filter
            // object, so repeated installs do not deliver an event twice.
            c->installEventFilter(filter);
            c->setGeometry(rect());
            c->raise();
            c->show();
        } else if (m_catcher) {
            m_catcher->hide();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_catcher)
            m_catcher->setGeometry(rect());
    }

private:
    int m_kind;
    QWidget* m_content;
    QWidget* m_catcher = nullptr;
};

// The cast is unchecked, so it may be given only widgets that came from takeWidget().
VirtualRowHost* hostOf(QWidget* w) { return static_cast<VirtualRowHost*>(w); }

double easeOutCubicAt(double t) { return Curves::easeOutCubic()->transform(std::clamp(t, 0.0, 1.0)); }

} // namespace

VirtualList::VirtualList(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_extents([this](std::optional<int> i) { return estimate(i); }),
      m_slideTicker([this](Duration elapsed) { tickSlides(elapsed); })
{
    // Both of Qt's own bars stay hidden. The vertical one still holds range and value (see
    // syncScrollbar()), while ListScrollbar is the one shown and reaches the list through these
    // four callbacks.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_scrollbar = new ListScrollbar({.offset = [this] { return scrollOffset(); },
                                     .maxOffset = [this] { return maxScrollOffset(); },
                                     .viewportExtent = [this] { return double(viewport()->height()); },
                                     .scrollTo = [this](double to) { userScrollTo(to); }},
                                    this, viewport());
}

VirtualList::~VirtualList()
{
    // The filter sits on the application, not on a child, and is there only while rows are being
    // watched.
    if (m_watchingRows)
        qApp->removeEventFilter(this);
    m_slideTicker.stop(true);
}

void VirtualList::setDelegate(ListDelegate* delegate)
{
    // Built rows and rows waiting in m_reuse go to the pool first, so deleting the pool frees each
    // host along with the content it owns. Clearing the containers alone would leave the widgets
    // as children of the viewport.
    for (auto& row : m_built)
        recycle(row);
    m_built.clear();
    for (auto it = m_reuse.begin(); it != m_reuse.end(); ++it)
        recycle(it.value());
    m_reuse.clear();
    // Pooled widgets belong to the old delegate's kinds.
    for (auto& [kind, widgets] : m_pool)
        qDeleteAll(widgets);
    m_pool.clear();
    m_delegate = delegate;
    // reset() clamps the current offset instead of zeroing it, so a new delegate starts at the top
    // only because of this line.
    m_offset = 0.0;
    m_slides.clear();
    m_oldOffsets.clear();
    m_drag.reset();
    m_rowPress.reset();
    m_hold.cancel();
    reset();
}

void VirtualList::setPadding(const QMarginsF& padding)
{
    if (padding == m_padding)
        return;
    // Taken before m_padding changes, because the anchor's y is worked out from the old top of the
    // rows.
    captureAnchor();
    // A list at its top stays there: its first row moves down with a new top padding (a bar's
    // height learned after the first layout) instead of the list scrolling the padding away.
    if (m_anchor && !m_anchor->end && m_offset <= kListEpsilon)
        m_anchor->y += padding.top() - m_padding.top();
    // At offset 0, a top padding going from 0 to 48 has just moved the anchor's y from 0 to 48, so
    // the layout solves for offset 0 again. Left at 0, y would give offset 48 and hide the new
    // padding.
    m_padding = padding;
    requestLayout();
}

void VirtualList::setCacheExtent(double extent)
{
    m_cacheExtent = std::max(0.0, extent);
    requestLayout();
}

double VirtualList::estimate(std::optional<int> index) const
{
    if (!m_delegate)
        return 0.0;
    // A negative m_width means no row width is stored yet, so the estimate falls back on the
    // viewport's present width.
    return m_delegate->estimateExtent(index, std::max(0.0, m_width < 0 ? rowWidth() : m_width));
}

double VirtualList::rowWidth() const
{
    return std::max(0.0, viewport()->width() - m_padding.left() - m_padding.right());
}

double VirtualList::viewportExtent() const { return viewport()->height(); }

double VirtualList::contentExtent() const
{
    return m_padding.top() + m_extents.totalExtent() + m_padding.bottom();
}

double VirtualList::maxScrollOffset() const { return std::max(0.0, contentExtent() - viewportExtent()); }

double VirtualList::clampOffset(double offset) const
{
    // Infinity and NaN go to the end of the list. The check has to come first because std::clamp
    // would hand a NaN straight back.
    if (!std::isfinite(offset))
        return maxScrollOffset();
    return std::clamp(offset, 0.0, maxScrollOffset());
}

// Also true for a list too short to scroll, since its largest offset is 0. Callers that mean a
// list scrolled down to its end must check m_offset as well.
bool VirtualList::isAtEnd() const { return m_offset >= maxScrollOffset() - kListEpsilon; }

double VirtualList::presenceAt(int index) const
{
    // The share of a row's height that counts while it enters or leaves: 0 is none of it, 1 all of
    // it. Values outside that range from the delegate are clamped.
    return m_delegate ? std::clamp(m_delegate->presenceOf(index), 0.0, 1.0) : 1.0;
}

// ---- changes ----

void VirtualList::reset()
{
    // Widgets are kept in the pool here, as the delegate and so its kinds stay the same. The
    // scroll offset survives too, clamped to the new content.
    for (auto& row : m_built)
        recycle(row);
    m_built.clear();
    m_firstBuilt = 0;
    m_anchor.reset();
    m_pending.reset();
    // Set before the extents are resized, as estimate() reads it.
    m_width = rowWidth();
    // Going through 0 drops the stored extents. Resizing straight to n would let rows of the new
    // content inherit heights measured for the old.
    m_extents.resize(0);
    const int n = m_delegate ? m_delegate->count() : 0;
    m_extents.resize(n);
    m_keys.clear();
    // Keys are tracked only once applyKeys() has run. Until then lists that announce their changes
    // by index do not pay for a key per row.
    if (m_trackKeys && m_delegate) {
        m_keys.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            m_keys.push_back(m_delegate->keyOf(i));
    }
    m_offset = clampOffset(m_offset);
    requestLayout();
}

void VirtualList::captureAnchor()
{
    // The first capture holds until a layout or a scroll uses it up. Several changes made before
    // one layout all adjust this same anchor. A new one taken in between would mix edited extents
    // with an offset not yet corrected.
    if (!m_anchor)
        m_anchor = anchorNow();
}

// Finds the row whose place on screen the next layout keeps, and its distance y from the
// viewport's top. With rows of 50 from 0, offset 120 and a 300 high viewport, row 2 is cut off, so
// row 3 is taken with y = 150 - 120 = 30. If 20 pixels are then added above it, the layout gives
// 170 - 30 = 140 and row 3 does not move on screen.
VirtualList::Anchor VirtualList::anchorNow()
{
    Anchor a;
    const int n = m_extents.count();
    // A following list at its end is held by its end instead of by a row, so rows appended later
    // scroll into view.
    a.end = m_following && isAtEnd() && n > 0;
    if (n == 0)
        return a;
    const double listY = m_offset - listTop();
    int index = m_extents.indexForOffset(std::max(0.0, listY)).value_or(n - 1);
    // The first wholly visible row keeps its place.
    if (m_extents.offsetForIndex(index) < listY - kListEpsilon && index + 1 < n
        && m_extents.offsetForIndex(index + 1) < listY + viewportExtent())
        ++index;
    a.index = index;
    a.y = listTop() + m_extents.offsetForIndex(index) - m_offset;
    return a;
}

void VirtualList::rowsInserted(int first, int count)
{
    // The delegate must already hold the new rows when this is called, because their keys and
    // kinds are read from it at the new indexes below.
    if (!m_delegate || count <= 0)
        return;
    captureAnchor();
    first = std::clamp(first, 0, m_extents.count());
    // Rows put in at or before the anchor push its index on, so what is on screen stays: anchor 5
    // with 3 rows inserted at 2 becomes 8. A list resting at its very top is the exception. There
    // the anchor stays at index 0 and the new rows come into view.
    if (m_anchor && first <= m_anchor->index && !(m_anchor->index == 0 && m_offset <= 0 && !m_anchor->end))
        m_anchor->index += count;
    m_extents.insert(first, count);
    if (m_trackKeys) {
        std::vector<RowKey> added;
        added.reserve(static_cast<std::size_t>(count));
        for (int i = first; i < first + count; ++i)
            added.push_back(m_delegate->keyOf(i));
        m_keys.insert(m_keys.begin() + std::min<std::size_t>(first, m_keys.size()), added.begin(), added.end());
    }
    const int bs = m_firstBuilt;
    const int be = m_firstBuilt + static_cast<int>(m_built.size());
    // An insertion at or before the first built row only shifts the run. One past its end needs
    // nothing here. The layout builds whichever new rows fall in range.
    if (first <= bs) {
        m_firstBuilt += count;
    } else if (first < be) {
        // m_built has to stay gapless, since a row's index is m_firstBuilt plus its position. Rows
        // inserted in the middle therefore get entries without widgets, and bindBuilt() fetches
        // those later.
        std::vector<Built> fresh(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            fresh[i].key = m_delegate->keyOf(first + i);
            fresh[i].kind = m_delegate->kindOf(first + i);
        }
        m_built.insert(m_built.begin() + (first - bs), std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
    }
    if (m_pending && first <= m_pending->index)
        m_pending->index += count;
    requestLayout();
}

void VirtualList::rowsRemoved(int first, int count)
{
    if (count <= 0)
        return;
    captureAnchor();
    const int n = m_extents.count();
    // The range is cut to the rows known here, and a removal that is wholly outside ends before
    // anything changes.
    first = std::clamp(first, 0, n);
    count = std::clamp(count, 0, n - first);
    if (count == 0)
        return;
    if (m_anchor && !m_anchor->end) {
        if (m_anchor->index >= first + count) {
            m_anchor->index -= count;
        } else if (m_anchor->index >= first) {
            // The anchor row went: the row that takes its index keeps the place.
            m_anchor->index = first;
        }
    }
    m_extents.remove(first, count);
    if (m_trackKeys && static_cast<int>(m_keys.size()) >= first + count)
        m_keys.erase(m_keys.begin() + first, m_keys.begin() + first + count);
    const int bs = m_firstBuilt;
    const int be = m_firstBuilt + static_cast<int>(m_built.size());
    const int lo = std::max(first, bs);
    const int hi = std::min(first + count, be);
    if (lo < hi) {
        // Widgets go back to the pool before their entries are erased. An erased entry does not
        // hide or delete its widget, which would stay visible in the viewport.
        for (int i = lo; i < hi; ++i)
            recycle(m_built[i - bs]);
        m_built.erase(m_built.begin() + (lo - bs), m_built.begin() + (hi - bs));
    }
    // Moves the run back by the removed rows that lay before it. With the run starting at 10 and
    // rows 8 to 11 removed, min(12, 10) - 8 = 2, so it now starts at 8. Rows 10 and 11 were
    // recycled above, and old row 12 is the new row 8.
    m_firstBuilt = bs - std::max(0, std::min(first + count, bs) - first);
    // A reveal still under way follows its target row, and is given up if that row was removed.
    if (m_pending) {
        if (m_pending->index >= first + count)
            m_pending->index -= count;
        else if (m_pending->index >= first)
            m_pending.reset();
    }
    requestLayout();
}

void VirtualList::rowsChanged(int first, int count)
{
    // Only built rows are marked. The others are read from the delegate when they are built, and
    // until then they keep their stored extents. No extent changes here, so the layout can take
    // its anchor itself.
    const int bs = m_firstBuilt;
    for (int i = std::max(first, bs); i < std::min(first + count, bs + static_cast<int>(m_built.size())); ++i)
        m_built[i - bs].dirty = true;
    if (m_trackKeys && m_delegate) {
        for (int i = std::max(0, first); i < std::min(first + count, static_cast<int>(m_keys.size())); ++i)
            m_keys[i] = m_delegate->keyOf(i);
    }
    requestLayout();
}

// Takes over a new row order of any kind by matching keys: extents, widgets and the anchor all
// follow their rows. If keys A B C D with C as anchor become C A B D, the anchor index goes from 2
// to 0 while its y stays, so C keeps its place on screen as far as clamping allows.
void VirtualList::applyKeys()
{
    if (!m_delegate)
        return;
    // If a slide is already waiting for its layout, the earlier positions are kept. They are what
    // the user last saw, while the built rows may have changed since.
    if (m_animateMoves && !m_slidePending)
        captureOffsets();
    m_slidePending = m_animateMoves;
    captureAnchor();
    std::optional<RowKey> anchorKey;
    // A list at its start stays there whichever row comes first now, as for rows inserted at the top.
    const bool atStart = m_anchor && m_anchor->index == 0 && m_offset <= 0;
    if (m_anchor && !m_anchor->end && !atStart) {
        // The built row's own key is preferred, because m_keys is still empty the first time this
        // runs.
        const int bs = m_firstBuilt;
        if (m_anchor->index >= bs && m_anchor->index < bs + static_cast<int>(m_built.size()))
            anchorKey = m_built[m_anchor->index - bs].key;
        else if (m_anchor->index < static_cast<int>(m_keys.size()))
            anchorKey = m_keys[m_anchor->index];
    }
    // Stored extents by key: measured rows keep theirs wherever they moved.
    QHash<RowKey, double> old;
    if (m_trackKeys) {
        old.reserve(static_cast<qsizetype>(m_keys.size()));
        for (std::size_t i = 0; i < m_keys.size() && static_cast<int>(i) < m_extents.count(); ++i)
            old.insert(m_keys[i], m_extents.extentAt(static_cast<int>(i)));
    }
    // Built rows move into m_reuse by key, from where buildRange() takes them back with their
    // widgets. The position in m_built gives the old index needed to look up the extent.
    for (auto& row : m_built) {
        if (!old.contains(row.key))
            old.insert(row.key, m_extents.extentAt(static_cast<int>(&row - m_built.data()) + m_firstBuilt));
        // A key given twice keeps one widget; the other goes back to the pool.
        if (m_reuse.contains(row.key))
            recycle(row);
        else
            m_reuse.insert(row.key, std::move(row));
    }
    m_built.clear();
    m_trackKeys = true;
    const int n = m_delegate->count();
    std::vector<RowKey> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        keys.push_back(m_delegate->keyOf(i));
    // Drops the extents held by index. Otherwise a row with an unknown key would inherit the
    // height of whatever row stood there before.
    m_extents.resize(0);
    m_extents.resize(n);
    for (int i = 0; i < n; ++i) {
        if (auto it = old.constFind(keys[i]); it != old.constEnd())
            m_extents.setExtent(i, it.value());
        // Clearing anchorKey at the first match settles duplicate keys. If it is still set after
        // the loop, the anchor row is gone, and the row now at its old index takes the place.
        if (anchorKey && keys[i] == *anchorKey) {
            m_anchor->index = i;
            anchorKey.reset();
        }
    }
    if (anchorKey && m_anchor)
        m_anchor->index = std::clamp(m_anchor->index, 0, std::max(0, n - 1));
    m_keys = std::move(keys);
    m_firstBuilt = 0;
    // Indexes moved: the pointer's next move finds its row again.
    m_hoverIndex = -1;
    // Surviving rows get their data again in place.
    for (auto it = m_reuse.begin(); it != m_reuse.end(); ++it)
        it.value().dirty = true;
    if (m_pending)
        m_pending.reset();
    requestLayout();
}

void VirtualList::presenceChanged()
{
    const int bs = m_firstBuilt;
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        Built& row = m_built[k];
        // A dirty row is about to be measured anyway, and the layout applies its presence then.
        if (row.dirty)
            continue;
        const int i = bs + static_cast<int>(k);
        // Presence scales the height measured before, so an animation step needs no new measuring:
        // 60 at presence 0.25 is stored as 15. The anchor is taken before the extent changes, or
        // the rows below would jump.
        const double stored = row.measured * presenceAt(i);
        if (std::abs(stored - m_extents.extentAt(i)) > kListEpsilon) {
            captureAnchor();
            m_extents.setExtent(i, stored);
        }
    }
    requestLayout();
}

// ---- layout ----

void VirtualList::requestLayout()
{
    // Any number of changes lead to one layout. It runs on the posted event or in paintEvent(),
    // whichever comes first. The cleared flag makes the other one do nothing.
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    viewport()->update();
}

// Runs a waiting layout at once, for callers that need indexes and geometry to agree now. It costs
// nothing when none is waiting.
void VirtualList::layoutNow()
{
    if (m_layoutPending)
        doLayout();
}

bool VirtualList::event(QEvent* e)
{
    if (e->type() == QEvent::LayoutRequest) {
        if (m_layoutPending)
            doLayout();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void VirtualList::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    captureAnchor();
    m_scrollbar->relayout();
    // Runs directly instead of being posted, so the rows already have their new width at the next
    // paint.
    doLayout();
}

QWidget* VirtualList::takeWidget(int kind)
{
    // Pooled by kind, since a widget made by createRow() for one kind cannot be bound as another.
    auto& pool = m_pool[kind];
    if (!pool.empty()) {
        QWidget* w = pool.back();
        pool.pop_back();
        return w;
    }
    QWidget* content = m_delegate ? m_delegate->createRow(kind) : nullptr;
    // A delegate that returns no widget gets an empty one, so code that uses a host can rely on
    // its content.
    if (!content)
        content = new QWidget();
    ++m_widgetsCreated;
    auto* host = new VirtualRowHost(kind, content, viewport());
    return host;
}

// Returns a row's widget to the pool for its kind, and does nothing for painted rows. Opacity is
// set back to 1 so the next row to use the widget does not start half faded, and clearing bound
// makes that row bind it afresh.
void VirtualList::recycle(Built& row)
{
    if (!row.widget)
        return;
    row.widget->hide();
    hostOf(row.widget)->setOpacity(1.0);
    m_pool[row.kind].push_back(row.widget);
    row.widget = nullptr;
    row.bound = false;
}

int VirtualList::widgetPoolSize() const
{
    int n = 0;
    for (const auto& [kind, widgets] : m_pool)
        n += static_cast<int>(widgets.size());
    return n;
}

void VirtualList::bindBuilt(Built& row, int index)
{
    if (row.kind != 0) {
        if (!row.widget) {
            row.widget = takeWidget(row.kind);
            row.bound = false;
        }
        // dirty is left set here. doLayout() clears it after measuring, as it decides both things.
        if (!row.bound || row.dirty) {
            m_delegate->bindRow(hostOf(row.widget)->content(), index);
            row.bound = true;
        }
    }
}

// Makes m_built cover exactly first up to but not including last. With rows 10 to 19 built and a
// range of 15 to 24 asked for, 15 to 19 move over, 20 to 24 are taken from m_reuse or started
// empty, and 10 to 14 return to the pool.
void VirtualList::buildRange(int first, int last)
{
    const int bs = m_firstBuilt;
    const int be = bs + static_cast<int>(m_built.size());
    std::vector<Built> next;
    next.reserve(static_cast<std::size_t>(std::max(0, last - first)));
    for (int i = first; i < last; ++i) {
        if (i >= bs && i < be) {
            next.push_back(std::move(m_built[i - bs]));
            // The loop at the end recycles whatever is left in the old vector. Without clearing
            // this pointer it would hide and pool a widget that is still in use.
            m_built[i - bs].widget = nullptr;
            continue;
        }
        Built row;
        row.key = (m_trackKeys && i < static_cast<int>(m_keys.size())) ? m_keys[i] : m_delegate->keyOf(i);
        // A row that survived applyKeys() takes back its own widget, so state inside it stays with
        // the row. It is marked dirty because its data and index may be new.
        if (auto it = m_reuse.find(row.key); it != m_reuse.end()) {
            row = std::move(it.value());
            m_reuse.erase(it);
            row.dirty = true;
        } else {
            row.kind = m_delegate->kindOf(i);
            row.dirty = true;
        }
        next.push_back(std::move(row));
    }
    for (auto& row : m_built)
        recycle(row);
    m_built = std::move(next);
    m_firstBuilt = first;
}

void VirtualList::doLayout()
{
    // Delegate calls made during a layout can lead back here. The pass that is running must not
    // have m_built replaced under it.
    if (m_inLayout)
        return;
    m_inLayout = true;
    // Cleared before the work starts, so a change requested while this layout runs posts another
    // one.
    m_layoutPending = false;
    const double before = m_offset;
    const int n = m_delegate ? m_delegate->count() : 0;
    if (m_extents.count() != n) {
        // A change nobody announced: the tail follows the new count.
        m_extents.resize(n);
        if (m_firstBuilt + static_cast<int>(m_built.size()) > n) {
            const int keep = std::max(0, n - m_firstBuilt);
            for (std::size_t k = static_cast<std::size_t>(keep); k < m_built.size(); ++k)
                recycle(m_built[k]);
            m_built.resize(static_cast<std::size_t>(keep));
        }
        if (m_trackKeys)
            m_keys.resize(static_cast<std::size_t>(n));
    }
    const double width = rowWidth();
    const bool widthChanged = std::abs(width - m_width) > kListEpsilon;
    m_width = width;
    // A stored anchor is preferred, because it was taken before the extents were edited. One taken
    // now describes the rows as they already are.
    Anchor anchor = m_anchor ? *m_anchor : anchorNow();
    m_anchor.reset();
    if (widthChanged) {
        // Heights depend on width, so built rows are measured again. Rows outside the range keep
        // their stored extents until they are built.
        for (auto& row : m_built)
            row.remeasure = true;
        // A list scrolled to its end stays there when the width changes, even if it is not
        // following. The offset check leaves out short lists, for which isAtEnd() is true as well.
        if (!anchor.end && isAtEnd() && m_offset > 0)
            anchor.end = true;
    }

    // Each pass picks a range from the extents known so far, measures what is new in it and then
    // corrects the offset. Real heights can differ from the estimates and shift that range, so it
    // repeats until a pass changes nothing.
    for (int pass = 0; pass < kMaxLayoutPasses && m_delegate; ++pass) {
        const double listY = m_offset - listTop();
        const double top = listY - m_cacheExtent;
        const double bottom = listY + viewportExtent() + m_cacheExtent;
        int first = n;
        int last = n;
        // With bottom at or below 0 the view ends before the first row, for instance inside a
        // large top padding, and the range stays empty.
        if (n > 0 && bottom > 0) {
            first = m_extents.indexForOffset(std::max(0.0, top)).value_or(n);
            last = first;
            double y = first < n ? m_extents.offsetForIndex(first) : 0.0;
            while (last < n && y < bottom) {
                y += m_extents.extentAt(last);
                ++last;
            }
        }
        // The target of a reveal is built even when it is out of view, because its measured height
        // is needed to find the final offset.
        if (m_pending && m_pending->index < n) {
            first = std::min(first, m_pending->index);
            last = std::max(last, m_pending->index + 1);
            if (last - first > 256) {
                // A far jump: build around the target only.
                first = m_pending->index;
                last = m_pending->index + 1;
            }
        }
        buildRange(first, last);

        bool changed = false;
        for (std::size_t k = 0; k < m_built.size(); ++k) {
            Built& row = m_built[k];
            const int i = m_firstBuilt + static_cast<int>(k);
            // Rows measured in an earlier pass or layout are skipped, so scrolling measures only
            // the rows that enter the range.
            if (!row.dirty && !row.remeasure && (row.kind == 0 || row.widget))
                continue;
            // Binding comes first, since measureWidget() measures the content as filled for this
            // row.
            bindBuilt(row, i);
            row.measured = row.kind == 0 ? m_delegate->measure(i, width)
                                         : m_delegate->measureWidget(hostOf(row.widget)->content(), i, width);
            // The gap after a row is part of its extent, so a height of 48 with a gap of 8 gives
            // 56, stored as 28 at presence 0.5. placeRows() and paintRows() take the gap off
            // again.
            row.measured = std::max(0.0, row.measured) + std::max(0.0, m_delegate->trailingGap(i));
            row.dirty = false;
            row.remeasure = false;
            const double stored = row.measured * presenceAt(i);
            if (std::abs(stored - m_extents.extentAt(i)) > kListEpsilon) {
                m_extents.setExtent(i, stored);
                changed = true;
            }
        }

        double next = m_offset;
        if (anchor.end) {
            next = maxScrollOffset();
        } else if (n > 0) {
            const int a = std::clamp(anchor.index, 0, n - 1);
            // Solves for the offset that puts the anchor row's top back at its old distance from
            // the viewport's top.
            next = listTop() + m_extents.offsetForIndex(a) - anchor.y;
        }
        bool resolving = false;
        if (m_pending && m_pending->index >= m_firstBuilt
            && m_pending->index < m_firstBuilt + static_cast<int>(m_built.size())) {
            // A reveal overrides the anchor. Its offset is worked out again in each pass, as rows
            // above or around the target may have turned out taller or shorter than estimated.
            const double revealed =
                clampOffset(m_extents.getOffsetToReveal(m_pending->index, viewportExtent(), listTop()));
            next = revealed;
            resolving = true;
        }
        next = clampOffset(next);
        const bool moved = std::abs(next - m_offset) > kListEpsilon;
        m_offset = next;
        // The reveal is finished only when a pass neither changed an extent nor moved the offset.
        if (resolving && !changed && !moved)
            m_pending.reset();
        if (!changed && !moved)
            break;
        // Keep the row now at the anchor's place for the next pass.
        if (!anchor.end && !resolving && n > 0)
            anchor.y = listTop() + m_extents.offsetForIndex(std::clamp(anchor.index, 0, n - 1)) - m_offset;
        if (resolving)
            anchor = anchorNow();
    }
    // If the passes ran out first, the reveal ends here as long as its row is built, so it cannot
    // pull a later layout back to the target.
    if (m_pending && m_pending->index >= m_firstBuilt
        && m_pending->index < m_firstBuilt + static_cast<int>(m_built.size()))
        m_pending.reset();
    // Leftovers wait until the passes are over, because a later pass may still ask for one of them
    // by key.
    for (auto it = m_reuse.begin(); it != m_reuse.end(); ++it)
        recycle(it.value());
    m_reuse.clear();
    if (n == 0) {
        for (auto& row : m_built)
            recycle(row);
        m_built.clear();
        m_firstBuilt = 0;
    }
    double y = m_firstBuilt < n ? m_extents.offsetForIndex(m_firstBuilt) : 0.0;
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        // Tops are positions in the content, not in the viewport. rectOf() takes off the offset
        // and adds slides and drag shifts.
        m_built[k].top = listTop() + y;
        y += m_extents.extentAt(m_firstBuilt + static_cast<int>(k));
    }
    syncScrollbar();
    m_inLayout = false;
    placeRows();
    // Slides need the new tops, so they start only after these have been stored.
    if (m_slidePending) {
        m_slidePending = false;
        startSlides();
    }
    viewport()->update();
    // This tells of corrections made by the layout itself. applyOffset() sets m_offset before
    // calling here and emits for its own move.
    if (std::abs(before - m_offset) > kListEpsilon)
        emit scrollOffsetChanged(m_offset);
}

void VirtualList::syncScrollbar()
{
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    // Range and value in one step: nothing hears an intermediate value.
    bar->setRange(0, static_cast<int>(std::ceil(maxScrollOffset())));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(20);
    bar->setValue(static_cast<int>(std::lround(m_offset)));
    // A list that cannot scroll leaves the bar's strip to its rows.
    m_scrollbar->setAttribute(Qt::WA_TransparentForMouseEvents, maxScrollOffset() <= 0);
    m_scrollbar->update();
}

double VirtualList::translationOf(const RowKey& key) const
{
    auto it = m_slides.constFind(key);
    if (it == m_slides.constEnd())
        return 0.0;
    // How far a sliding row still is from its resting place. It is the whole starting distance at
    // time 0 and nothing after the full duration.
    const double t = seconds(m_slideNow - it->begin) / seconds(kSlideDuration);
    return it->start * (1.0 - easeOutCubicAt(t));
}

// Makes room for the dragged row by moving the rows between its old place and its target by its
// extent. When row 2 of height 60 is held over row 5, rows 3 to 5 move up by 60. When row 5 is
// held over row 2, rows 2 to 4 move down by the same.
double VirtualList::dragShiftOf(int index) const
{
    if (!m_drag || index == m_drag->from)
        return 0.0;
    const int from = m_drag->from;
    const int to = m_drag->target;
    if (from < to && index > from && index <= to)
        return -m_drag->extent;
    if (to < from && index >= to && index < from)
        return m_drag->extent;
    return 0.0;
}

// The row's rectangle in the viewport as it is seen at this moment. The index must be that of a
// built row, which callers ensure, as it is not checked here.
QRectF VirtualList::rectOf(int index)
{
    const int k = index - m_firstBuilt;
    const Built& row = m_built[static_cast<std::size_t>(k)];
    const double h = m_extents.extentAt(index);
    double y = row.top - m_offset + translationOf(row.key) + dragShiftOf(index);
    if (m_drag && index == m_drag->from)
        y = m_drag->pointerY - m_drag->grab;
    const double dpr = viewport()->devicePixelRatioF();
    // Snaps to device pixels so that edges stay sharp: at a ratio of 1.5, y = 10.4 becomes
    // round(15.6) / 1.5, about 10.67.
    y = std::round(y * dpr) / dpr;
    return QRectF(m_padding.left(), y, m_width, h);
}

void VirtualList::placeRows()
{
    const int bs = m_firstBuilt;
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        Built& row = m_built[k];
        if (!row.widget)
            continue;
        const int i = bs + static_cast<int>(k);
        const QRectF r = rectOf(i);
        auto* host = hostOf(row.widget);
        host->setGeometry(static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y())),
                          static_cast<int>(std::lround(r.width())), static_cast<int>(std::ceil(r.height())));
        const double gap = std::max(0.0, m_delegate->trailingGap(i));
        // The host is as tall as the row's present extent, while the content keeps its measured
        // height without the gap. The host clips the rest.
        host->setContentHeight(static_cast<int>(std::lround(std::max(0.0, row.measured - gap))));
        host->setOpacity(presenceAt(i));
        // Set on each placement, so rows that scroll into view while sorting get their catcher
        // too.
        host->setCatching(m_sorting, this);
        if (m_drag && i == m_drag->from)
            host->raise();
        host->setVisible(r.height() > 0.0);
    }
}

// ---- scrolling ----

void VirtualList::setOffsetInternal(double offset)
{
    offset = clampOffset(offset);
    if (std::abs(offset - m_offset) <= kListEpsilon)
        return;
    applyOffset(offset);
}

void VirtualList::applyOffset(double offset)
{
    m_offset = offset;
    // Moving the view replaces any place held for an earlier change. The layout that follows takes
    // its anchor from the new offset.
    m_anchor.reset();
    m_scrollbar->contentScrolled();
    doLayout();
    emit scrollOffsetChanged(m_offset);
}

void VirtualList::setScrollOffset(double offset)
{
    // An explicit scroll cancels a reveal, which would otherwise pull the view back in the next
    // layout.
    m_pending.reset();
    setOffsetInternal(offset);
}

void VirtualList::scrollBy(double delta) { setScrollOffset(m_offset + delta); }

// Turned into a distance so that the scrollbar goes through the same following rules as the wheel
// and the keys.
void VirtualList::userScrollTo(double offset) { userScrolled(clampOffset(offset) - m_offset); }

void VirtualList::userScrolled(double delta)
{
    m_pending.reset();
    // Scrolling up stops following, and reaching the end by scrolling down starts it again. With
    // m_autoFollow off the list changes nothing itself and only emits the request.
    if (delta < 0 && m_following) {
        if (m_autoFollow)
            m_following = false;
        emit stopFollowingRequested();
    }
    setOffsetInternal(m_offset + delta);
    // The pointer is still but the rows moved under it, so the dragged row may now have another
    // target.
    if (m_drag)
        updateReorder(m_drag->pointerY);
    if (!m_following && delta > 0 && isAtEnd()) {
        if (m_autoFollow)
            m_following = true;
        emit followRequested();
    }
}

void VirtualList::revealIndex(int index)
{
    if (!m_delegate || index < 0 || index >= m_extents.count())
        return;
    layoutNow();
    const double target = clampOffset(m_extents.getOffsetToReveal(index, viewportExtent(), listTop()));
    // Set after layoutNow(), since that layout could resolve and clear it. applyOffset() is called
    // directly because setScrollOffset() would drop the reveal, and it also runs a layout when the
    // offset stays the same, so the target is measured.
    m_pending = Pending{index, target};
    applyOffset(target);
}

void VirtualList::ensureVisible(int index)
{
    if (!m_delegate || index < 0 || index >= m_extents.count())
        return;
    layoutNow();
    const double top = listTop() + m_extents.offsetForIndex(index);
    const double bottom = top + m_extents.extentAt(index);
    // Scrolls as little as needed. With a 300 high viewport at offset 100, a row from 380 to 440
    // ends 40 past the edge, so the offset becomes 140. A row already in full view moves nothing.
    if (top < m_offset)
        setScrollOffset(top);
    else if (bottom > m_offset + viewportExtent())
        setScrollOffset(bottom - viewportExtent());
    // Built now: a measured extent may have moved it.
    const double top2 = listTop() + m_extents.offsetForIndex(index);
    const double bottom2 = top2 + m_extents.extentAt(index);
    // For a row taller than the viewport the smaller value is its top, so its start is shown
    // instead of its end.
    if (bottom2 > m_offset + viewportExtent() && top2 >= m_offset)
        setScrollOffset(std::min(top2, bottom2 - viewportExtent()));
}

void VirtualList::setFollowing(bool following)
{
    if (!assignIfChanged(m_following, following))
        return;
    if (following && !isAtEnd()) {
        layoutNow();
        setOffsetInternal(maxScrollOffset());
    }
}

void VirtualList::scrollContentsBy(int, int)
{
    // Only an outside change of the scrollbar's value arrives here (ours are blocked).
    const double value = verticalScrollBar()->value();
    // The bar holds whole pixels, so at offset 100.4 its value is 100. A smaller difference is
    // this rounding and must not scroll the list.
    if (std::abs(value - std::lround(m_offset)) >= 1)
        userScrolled(value - m_offset);
}

void VirtualList::wheelEvent(QWheelEvent* e)
{
    double delta = 0.0;
    // Exact pixels are used when the device gives them. Otherwise one wheel notch is 120 units,
    // and with 3 lines per notch it scrolls 3 * 20 = 60 pixels.
    if (!e->pixelDelta().isNull())
        delta = -e->pixelDelta().y();
    else
        delta = -e->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * 20.0;
    if (delta == 0.0 || maxScrollOffset() <= 0) {
        // A list with nothing to scroll passes the wheel on, so a scrolling parent can take it.
        e->ignore();
        return;
    }
    userScrolled(delta);
    e->accept();
}

// Focus is stored as a key so that it stays with its row when rows move. Finding the index asks
// the delegate for keys one after another, so the cost grows with the list.
std::optional<int> VirtualList::focusedIndex() const
{
    if (!m_focusKey || !m_delegate)
        return std::nullopt;
    const int n = m_delegate->count();
    for (int i = 0; i < n; ++i) {
        if (m_delegate->keyOf(i) == *m_focusKey)
            return i;
    }
    return std::nullopt;
}

bool VirtualList::focusNextRow(bool next)
{
    if (!m_delegate)
        return false;
    const int n = m_delegate->count();
    const std::optional<int> from = focusedIndex();
    // Starts beside the focused row, or at the first or last row when none has focus. Only painted
    // rows that the delegate calls focusable can stop the walk.
    int i = from ? *from + (next ? 1 : -1) : (next ? 0 : n - 1);
    for (; i >= 0 && i < n; i += next ? 1 : -1) {
        if (m_delegate->kindOf(i) == 0 && m_delegate->isFocusable(i)) {
            m_focusKey = m_delegate->keyOf(i);
            FocusMovedByKey::instance().setMoved(true);
            ensureVisible(i);
            viewport()->update();
            return true;
        }
    }
    // Running off either end clears the row focus and returns false, which lets
    // focusNextPrevChild() move on to the next widget.
    if (m_focusKey) {
        m_focusKey.reset();
        viewport()->update();
    }
    return false;
}

bool VirtualList::focusNextPrevChild(bool next)
{
    // Tab walks the focusable rows first, then leaves the list as usual.
    if (hasFocus() && focusNextRow(next))
        return true;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void VirtualList::focusInEvent(QFocusEvent* e)
{
    // Arriving by Tab stops at the first focusable row (the last one going back).
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) {
        // The old key has to go first, or the walk would carry on from that row instead of from
        // the end the user came in by.
        m_focusKey.reset();
        focusNextRow(e->reason() == Qt::TabFocusReason);
    }
    QAbstractScrollArea::focusInEvent(e);
}

void VirtualList::focusOutEvent(QFocusEvent* e)
{
    // Leaving for another reason, such as a window switch, keeps the key, so the same row has
    // focus on return.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        m_focusKey.reset();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void VirtualList::keyPressEvent(QKeyEvent* e)
{
    // A page is 90 percent of the viewport, so some rows stay in view for orientation: 540 for a
    // height of 600, and at least 40.
    const double page = std::max(40.0, viewportExtent() * 0.9);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        if (const std::optional<int> i = focusedIndex(); i && !m_sorting) {
            m_delegate->activate(*i);
            emit rowActivated(*i);
            e->accept();
            return;
        }
    }
    switch (e->key()) {
    case Qt::Key_Down:
        userScrolled(40);
        break;
    case Qt::Key_Up:
        userScrolled(-40);
        break;
    case Qt::Key_PageDown:
        userScrolled(page);
        break;
    case Qt::Key_PageUp:
        userScrolled(-page);
        break;
    case Qt::Key_Home:
        userScrolled(-m_offset);
        break;
    case Qt::Key_End:
        userScrolled(maxScrollOffset() - m_offset);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

// ---- slides ----

void VirtualList::captureOffsets()
{
    // Records where each built row is seen now, running slides and drag shifts included, so that a
    // new slide starts without a jump. Positions are in content coordinates, so scrolling in
    // between does not count as movement.
    m_oldOffsets.clear();
    const int bs = m_firstBuilt;
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        const Built& row = m_built[k];
        const int i = bs + static_cast<int>(k);
        double y = row.top + translationOf(row.key) + dragShiftOf(i);
        if (m_drag && i == m_drag->from)
            y = m_drag->pointerY - m_drag->grab + m_offset;
        m_oldOffsets.insert(row.key, y);
    }
}

void VirtualList::startSlides()
{
    if (m_oldOffsets.isEmpty())
        return;
    // With motion turned off the duration is zero, and the rows stand at their new places straight
    // away.
    if (motionDuration(kSlideDuration) <= Duration::zero()) {
        m_oldOffsets.clear();
        m_slides.clear();
        return;
    }
    // Slides share one clock. One that joins while the clock runs starts at its present reading.
    // An idle clock starts again from zero.
    const Duration now = m_slideTicker.isActive() ? m_slideNow : Duration::zero();
    const int bs = m_firstBuilt;
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        const Built& row = m_built[k];
        auto it = m_oldOffsets.constFind(row.key);
        // A row that was not built before has no earlier position and appears in place.
        if (it == m_oldOffsets.constEnd())
            continue;
        const int i = bs + static_cast<int>(k);
        // The distance from the resting place back to where the row was seen. A row seen at 200
        // that now rests at 80 gets 120, so it is first drawn at 200 and eases to 80. It replaces
        // a running slide, whose remaining distance is already in the captured position.
        const double d = it.value() - (row.top + dragShiftOf(i));
        if (std::abs(d) >= 1.0)
            m_slides.insert(row.key, Slide{d, now});
        else
            m_slides.remove(row.key);
    }
    m_oldOffsets.clear();
    if (!m_slides.isEmpty() && !m_slideTicker.isActive()) {
        m_slideNow = Duration::zero();
        m_slideTicker.start();
    }
    placeRows();
    viewport()->update();
}

void VirtualList::tickSlides(Duration elapsed)
{
    m_slideNow = elapsed;
    for (auto it = m_slides.begin(); it != m_slides.end();) {
        // Finished slides are removed before the rows are placed, so the last tick puts a row
        // exactly on its resting place.
        if (elapsed - it->begin >= kSlideDuration)
            it = m_slides.erase(it);
        else
            ++it;
    }
    placeRows();
    viewport()->update();
    if (m_slides.isEmpty())
        m_slideTicker.stop();
}

// ---- reorder ----

void VirtualList::setSorting(bool sorting)
{
    if (!assignIfChanged(m_sorting, sorting))
        return;
    // Leaving sort mode during a drag drops the move without asking for a reorder.
    if (!sorting && m_drag)
        endReorder(false);
    syncRowWatch();
    placeRows();
    viewport()->update();
}

void VirtualList::setDragFromAnywhere(bool on)
{
    if (!assignIfChanged(m_dragAnywhere, on))
        return;
    // Only a drag begun by this mode is cancelled. While sorting, the drag belongs to the
    // catchers.
    if (!on && m_drag && !m_sorting)
        endReorder(false);
    syncRowWatch();
}

void VirtualList::syncRowWatch()
{
    // Rows take their own presses here, so the list watches them on their way in; while sorting
    // the rows' catchers bring every press instead.
    const bool watch = m_dragAnywhere && !m_sorting;
    if (!assignIfChanged(m_watchingRows, watch))
        return;
    // A press half seen under the old mode must not lift a row in the new one.
    m_rowPress.reset();
    m_hold.cancel();
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool VirtualList::watchRowPress(QWidget* receiver, QMouseEvent* e)
{
    // The filter sees mouse events for widgets all over the application, so the place is worked
    // out from the global position instead of the receiver's own.
    const QPointF at = viewport()->mapFromGlobal(e->globalPosition());
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        if (e->button() != Qt::LeftButton || m_drag)
            return false;
        // A press climbing to the row's parents passes here again: it is one press.
        if (m_rowPress && m_rowPress->timestamp == e->timestamp() && m_rowPress->viewportPos == at)
            return false;
        m_rowPress.reset();
        m_hold.cancel();
        if (!viewport()->isAncestorOf(receiver))
            return false;
        layoutNow();
        const int i = rowIndexAt(at.y());
        if (i < 0)
            return false;
        // The press is noted but still passed on, so the row's widget handles an ordinary click
        // itself. It becomes a lift on a later move, or for touch when the hold runs out.
        m_rowPress = RowPress{i, at, receiver, e->timestamp(), isTouch(e)};
        if (m_rowPress->touch)
            m_hold.start(kTouchLiftHold, [this] { liftPressedRow(); });
        return false;
    }
    case QEvent::MouseMove:
        if (m_drag && !m_sorting) {
            updateReorder(at.y());
            return true;
        }
        if (!m_rowPress || !(e->buttons() & Qt::LeftButton))
            return false;
        if ((at - m_rowPress->viewportPos).manhattanLength() <= kDragSlop)
            return false;
        if (m_rowPress->touch) {
            // A touch that moves before its hold is not a lift.
            m_rowPress.reset();
            m_hold.cancel();
            return false;
        }
        liftPressedRow();
        // The lift starts from where the press was, and this brings the row up to the pointer. The
        // row is thus held at the point that was pressed.
        updateReorder(at.y());
        return true;
    case QEvent::MouseButtonRelease:
        m_hold.cancel();
        m_rowPress.reset();
        // The release that drops a row is swallowed, as the row's widget has already been sent one
        // by liftPressedRow().
        if (m_drag && !m_sorting) {
            endReorder(true);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void VirtualList::liftPressedRow()
{
    if (!m_rowPress)
        return;
    // Copied and cleared before the release is sent, because that event passes through
    // watchRowPress() too.
    const RowPress press = *m_rowPress;
    m_rowPress.reset();
    m_hold.cancel();
    // The row's own press ends as a press released away from it, so no tap follows the drop.
    if (QWidget* receiver = press.receiver.data()) {
        const QPointF away(-1e6, -1e6);
        QMouseEvent cancel(QEvent::MouseButtonRelease, away, receiver->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &cancel);
    }
    // The drag begins after the release was sent. The other way round, watchRowPress() would take
    // that release as the drop and end the drag at once.
    beginReorder(press.index, press.viewportPos.y());
}

// Checks the indexes and emits the request. The list itself moves nothing. The new order has to
// come back through the delegate.
bool VirtualList::requestReorder(int from, int to)
{
    const int n = m_extents.count();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    emit reorderRequested(from, to);
    return true;
}

std::optional<int> VirtualList::reorderTarget() const
{
    if (!m_drag)
        return std::nullopt;
    return m_drag->target;
}

void VirtualList::beginReorder(int index, double viewportY)
{
    layoutNow();
    if (!m_delegate || index < m_firstBuilt || index >= m_firstBuilt + static_cast<int>(m_built.size()))
        return;
    const QRectF r = rectOf(index);
    Drag d;
    d.from = index;
    d.target = index;
    d.key = m_built[static_cast<std::size_t>(index - m_firstBuilt)].key;
    d.extent = m_extents.extentAt(index);
    // Where in the row it was pressed: at 112 on a row whose top is 100 this is 12. The row's top
    // is then kept 12 above the pointer.
    d.grab = viewportY - r.top();
    d.pointerY = viewportY;
    m_drag = d;
    QWidget* content = widgetAt(index);
    // The content is held through a QPointer, as the widget may be deleted while the lift
    // animation is still running.
    m_lift.start(
        [this, content = QPointer<QWidget>(content)] {
            // A grouped row lifted from its block rounds all its corners as it rises.
            if (auto* item = qobject_cast<DecorationListItem*>(content.data()))
                item->setDragCopy(m_drag ? std::optional<double>(m_lift.value()) : std::nullopt);
            viewport()->update();
        },
        0.0, 1.0, kLiftDuration, Curves::easeOut());
    placeRows();
    viewport()->update();
}

void VirtualList::updateReorder(double viewportY)
{
    if (!m_drag)
        return;
    const int n = m_extents.count();
    m_drag->pointerY = viewportY;
    // The target is the row whose resting place holds the centre of the dragged row. With 40 high
    // rows from 0, no scrolling, the pointer at 170 and a grab of 10, the centre is 180, which is
    // row 4. Past the last row, the last one is taken.
    const double centre = m_offset + viewportY - m_drag->grab + m_drag->extent / 2 - listTop();
    int target = m_extents.indexForOffset(std::max(0.0, centre)).value_or(n - 1);
    target = std::clamp(target, 0, n - 1);
    if (target != m_drag->target) {
        // Positions are captured under the old target and slides started under the new one, so the
        // rows that make way glide from one shift to the other.
        if (m_animateMoves)
            captureOffsets();
        m_drag->target = target;
        if (m_animateMoves)
            startSlides();
    }
    placeRows();
    viewport()->update();
}

void VirtualList::endReorder(bool commit)
{
    if (!m_drag)
        return;
    // Captured while m_drag is still set, so the dropped row slides from the pointer to its place.
    if (m_animateMoves)
        captureOffsets();
    const Drag d = *m_drag;
    if (auto* item = qobject_cast<DecorationListItem*>(widgetAt(d.from)))
        item->setDragCopy(std::nullopt);
    m_drag.reset();
    m_lift.stop();
    // Set before the signal. A handler that calls applyKeys() straight away then finds a slide
    // pending and keeps the positions captured above instead of capturing them without the drag.
    m_slidePending = m_animateMoves;
    if (commit && d.target != d.from)
        emit reorderRequested(d.from, d.target);
    // Needed without a move as well: this layout is what lets the dropped row slide back.
    requestLayout();
}

// ---- queries ----

std::vector<VirtualList::RowInfo> VirtualList::builtRows()
{
    layoutNow();
    std::vector<RowInfo> out;
    out.reserve(m_built.size());
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        const int i = m_firstBuilt + static_cast<int>(k);
        out.push_back({i, m_built[k].key, rectOf(i), m_built[k].widget ? hostOf(m_built[k].widget)->content() : nullptr});
    }
    return out;
}

std::optional<QRectF> VirtualList::rowRect(int index)
{
    layoutNow();
    if (index < m_firstBuilt || index >= m_firstBuilt + static_cast<int>(m_built.size()))
        return std::nullopt;
    // A valid index gives nothing when its row lies outside the built range, so callers must allow
    // for that.
    return rectOf(index);
}

QWidget* VirtualList::widgetAt(int index)
{
    layoutNow();
    if (index < m_firstBuilt || index >= m_firstBuilt + static_cast<int>(m_built.size()))
        return nullptr;
    QWidget* w = m_built[static_cast<std::size_t>(index - m_firstBuilt)].widget;
    return w ? hostOf(w)->content() : nullptr;
}

// Finds the row seen at that height, slides and drag shifts included. The lifted row is skipped so
// that it does not hide those under it. A point on the border between two rows belongs to the
// lower one. Returns -1 for none, and does not run a waiting layout.
int VirtualList::rowIndexAt(double viewportY)
{
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        const int i = m_firstBuilt + static_cast<int>(k);
        if (m_drag && i == m_drag->from)
            continue;
        const QRectF r = rectOf(i);
        if (viewportY >= r.top() && viewportY < r.bottom())
            return i;
    }
    return -1;
}

std::optional<int> VirtualList::indexAt(const QPointF& pos)
{
    layoutNow();
    if (pos.x() < m_padding.left() || pos.x() >= m_padding.left() + m_width)
        return std::nullopt;
    const int i = rowIndexAt(pos.y());
    if (i < 0)
        return std::nullopt;
    return i;
}

bool VirtualList::rowHighlighted(int index) const
{
    // Indexes out of range give false, so painting can ask about the row after the last one.
    if (!m_delegate || index < 0 || index >= m_extents.count())
        return false;
    if (m_delegate->isEmphasized(index) || (m_pressIndex && *m_pressIndex == index))
        return true;
    return m_focusKey && hasFocus() && m_delegate->keyOf(index) == *m_focusKey;
}

// ---- painting and pointer ----

void VirtualList::paintEvent(QPaintEvent* e)
{
    // A paint can come before the posted layout event, and must not use rows that no longer match
    // the delegate.
    if (m_layoutPending)
        doLayout();
    tellShown();
    QPainter p(viewport());
    paintRows(p, e->rect());
}

void VirtualList::tellShown()
{
    // Painted rows are not widgets: what the viewport shows is told to tools that read the screen
    // as its "shownRows" property, each text a map of "label" and "rect" (the row's, where a press
    // opens it).
    if (!m_delegate)
        return;
    QVariantList shown;
    const QRectF area = viewport()->rect();
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        const int i = m_firstBuilt + static_cast<int>(k);
        const QRectF r = rectOf(i);
        if (m_built[k].kind != 0 || !area.contains(r.center()))
            continue;
        for (const QString& text : m_delegate->shownTexts(i))
            shown.push_back(QVariantMap{{QStringLiteral("label"), text}, {QStringLiteral("rect"), r.toRect()}});
    }
    // The property is not created for a list that has had no such text. Once it exists, it is
    // emptied when no such row shows.
    if (shown.isEmpty() && !viewport()->property("shownRows").isValid())
        return;
    if (viewport()->property("shownRows").toList() != shown)
        viewport()->setProperty("shownRows", shown);
}

void VirtualList::paintRows(QPainter& p, const QRect& clip)
{
    if (!m_delegate)
        return;
    const ThemeDataRef theme = Theme::of(this);
    const ColorScheme& scheme = theme->colorScheme();
    const double dpr = viewport()->devicePixelRatioF();
    const double windowY = viewport()->mapTo(window(), QPoint(0, 0)).y();
    const bool byKey = FocusMovedByKey::instance().moved();
    const std::optional<RowKey>& focusKey = m_focusKey;
    std::optional<int> dragged;
    auto paintOne = [&](int i, const QRectF& r, std::optional<double> lift) {
        RowPaintContext ctx;
        ctx.scheme = &scheme;
        ctx.devicePixelRatio = dpr;
        ctx.globalBottom = windowY + r.bottom();
        ctx.hovered = i == m_hoverIndex && !m_drag;
        ctx.pressed = m_pressIndex && *m_pressIndex == i;
        // Also set beside a drag: for the row just above the lifted row's old place, and for the
        // one just before its target.
        ctx.nextHighlighted = rowHighlighted(i + 1) || (m_drag && (i + 1 == m_drag->from || i == m_drag->target - 1));
        ctx.presence = presenceAt(i);
        ctx.lift = lift;
        ctx.focusMovedByKey = byKey;
        ctx.focused = focusKey && hasFocus() && m_delegate->keyOf(i) == *focusKey;
        p.save();
        if (ctx.presence < 1.0) {
            // A row that is entering or leaving is drawn faded at full strength of its own layout
            // and cut to its present height, as hosts do for widget rows.
            p.setOpacity(ctx.presence);
            p.setClipRect(r);
        }
        // The rectangle's height already includes presence, so the gap must be scaled alike: 56
        // with a gap of 8 at presence 0.5 is 28 high, and 24 of that is painted.
        const double gap = std::max(0.0, m_delegate->trailingGap(i)) * ctx.presence;
        m_delegate->paint(p, i, r.adjusted(0, 0, 0, -std::min(gap, r.height())), ctx);
        p.restore();
    };
    for (std::size_t k = 0; k < m_built.size(); ++k) {
        const int i = m_firstBuilt + static_cast<int>(k);
        if (m_drag && i == m_drag->from) {
            // Left for last, so that the lifted row is painted over the others.
            dragged = i;
            continue;
        }
        if (m_built[k].kind != 0)
            continue;
        const QRectF r = rectOf(i);
        if (r.bottom() < clip.top() || r.top() > clip.bottom() || r.height() <= 0)
            continue;
        paintOne(i, r, std::nullopt);
    }
    if (dragged) {
        const QRectF r = rectOf(*dragged);
        const double lift = m_lift.value();
        // The lifted row floats over the others on a soft shadow, 4 below it.
        const double radius = kListItemRadius * lift;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The soft edge comes from eight faint shapes laid over each other, growing by 12 down to
        // 1.5 pixels. Close to the row they all overlap and the shadow is darkest. Offset and
        // strength rise with the lift.
        constexpr int kShadowSteps = 8;
        for (int step = kShadowSteps; step >= 1; --step) {
            const double grow = step * 1.5;
            QColor c = scheme.shadow.toQColor();
            c.setAlphaF(0.035 * lift);
            p.setBrush(c);
            p.drawRoundedRect(r.adjusted(-grow, -grow + 4 * lift, grow, grow + 4 * lift), radius + grow, radius + grow);
        }
        p.restore();
        // A widget row is drawn by its own widget, so only the shadow is painted for it here.
        if (m_built[static_cast<std::size_t>(*dragged - m_firstBuilt)].kind == 0)
            paintOne(*dragged, r, lift);
    }
}

void VirtualList::setHoverIndex(int index)
{
    if (assignIfChanged(m_hoverIndex, index))
        viewport()->update();
}

void VirtualList::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    // A press ends keyboard navigation: the focus mark goes, and the next Tab in the list starts
    // from an end.
    FocusMovedByKey::instance().setMoved(false);
    m_focusKey.reset();
    layoutNow();
    const int i = rowIndexAt(e->position().y());
    m_pressPos = e->position();
    // Presses on widget rows are left to their widgets, except while sorting, when any row can be
    // picked up.
    if (i >= 0 && (m_sorting || m_built[static_cast<std::size_t>(i - m_firstBuilt)].kind == 0)) {
        m_pressIndex = i;
        viewport()->update();
    }
    e->accept();
}

void VirtualList::mouseMoveEvent(QMouseEvent* e)
{
    if (m_drag) {
        updateReorder(e->position().y());
        return;
    }
    if (m_pressIndex && m_sorting && (e->position() - m_pressPos).manhattanLength() > kDragSlop) {
        const int i = *m_pressIndex;
        m_pressIndex.reset();
        // Lifted from where it was pressed, so the few pixels of slop do not shift the row against
        // the pointer.
        beginReorder(i, m_pressPos.y());
        updateReorder(e->position().y());
        return;
    }
    // Hover stays as it is while the left button is down, so it does not wander during a press.
    if (!(e->buttons() & Qt::LeftButton))
        setHoverIndex(rowIndexAt(e->position().y()));
}

void VirtualList::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_drag) {
        endReorder(true);
        return;
    }
    if (m_pressIndex) {
        const int i = *m_pressIndex;
        m_pressIndex.reset();
        viewport()->update();
        // A release over another row, or over none, cancels the click. While sorting, a press
        // without a drag does nothing.
        if (!m_sorting && rowIndexAt(e->position().y()) == i) {
            m_delegate->activate(i);
            emit rowActivated(i);
        }
    }
}

void VirtualList::leaveEvent(QEvent* e)
{
    setHoverIndex(-1);
    QAbstractScrollArea::leaveEvent(e);
}

bool VirtualList::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // The two uses of this filter exclude each other, since m_watchingRows is off while sorting.
    if (m_watchingRows && w
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease))
        return watchRowPress(w, static_cast<QMouseEvent*>(e));
    // Presses on widget rows while sorting arrive through each row's catcher.
    if (!w || !m_sorting)
        return QAbstractScrollArea::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPointF pos = w->mapTo(viewport(), me->position().toPoint());
        // The handlers read position() as a place in the viewport, so the event is rebuilt with
        // the catcher's coordinates translated.
        QMouseEvent forwarded(me->type(), pos, me->scenePosition(), me->globalPosition(), me->button(),
                              me->buttons(), me->modifiers());
        if (e->type() == QEvent::MouseButtonPress)
            mousePressEvent(&forwarded);
        else if (e->type() == QEvent::MouseMove)
            mouseMoveEvent(&forwarded);
        else
            mouseReleaseEvent(&forwarded);
        return true;
    }
    default:
        return QAbstractScrollArea::eventFilter(watched, e);
    }
}

} // namespace vantor_ui
