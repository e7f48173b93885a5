/*
 * Builds and runs a popup menu whose rows are painted and hit-tested by hand instead of being
 * child widgets. The entries and the path of opened submenus (m_steps) go through menuLevelsOf
 * into relayout, which rebuilds m_levels; painting, hit testing and keyboard handling read their
 * geometry from there. Pointer input, whether the menu's own or a press carried over from the
 * anchor, becomes a RowHit and ends in runRow, which opens or folds a submenu, toggles an item, or
 * closes the popup and runs the action. The m_unfold animation drives submenu motion, and every
 * change of its value lays the cards out again. After a change to m_steps, relayout has to run
 * before the geometry is read, and pointers or references into m_levels do not outlive it.
 */
#include "vantor_ui/routes/popup_menu.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/card_layers.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/curves.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantList>
#include <QVariantMap>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
// Space between a card's edge and its rows on every side. Other numbers here depend on it: a
// submenu starts 8 above its opening row, and lazyWidthOf stops at 264, which is 280 minus twice
// this padding.
constexpr double kMenuCardPadding = 8.0;
constexpr double kMenuSeparator = 17.0;
constexpr double kRootMinWidth = 160.0;
constexpr double kRootMaxWidth = 280.0;
constexpr double kRowRadius = 16.0;
// Equals kRowRadius plus kMenuCardPadding (16 + 8), so a row highlight in a corner runs parallel
// to the card's edge.
constexpr double kMenuCardRadius = 24.0;

// Drives the closing of a submenu. Zero bounce keeps the card from swinging past its opening row
// when it folds from rest.
const SpringDescription& foldSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(340), 0.0);
    return s;
}

} // namespace

// Draws on a 24-unit grid scaled to the box width, so a 16 wide box uses a factor of 2/3. For
// right-to-left the x values 8.75 and 15.25 swap places, which turns the arrow around and keeps it
// centred.
QPainterPath menuChevronPath(const QRectF& box, bool rtl)
{
    const double k = box.width() / 24.0;
    QPainterPath path;
    auto pt = [&](double x, double y) {
        if (rtl)
            x = 24.0 - x;
        return QPointF(box.left() + x * k, box.top() + y * k);
    };
    path.moveTo(pt(8.75, 5.5));
    path.lineTo(pt(15.25, 12));
    path.lineTo(pt(8.75, 18.5));
    return path;
}

namespace {

// Uses the same 24-unit grid as the chevron but takes no direction: a check mark is not mirrored
// for right-to-left.
QPainterPath checkPath(const QRectF& box)
{
    const double k = box.width() / 24.0;
    QPainterPath path;
    path.moveTo(box.left() + 4.8 * k, box.top() + 12.5 * k);
    path.lineTo(box.left() + 9.6 * k, box.top() + 17.3 * k);
    path.lineTo(box.left() + 19.4 * k, box.top() + 6.7 * k);
    return path;
}

// The text scale above, 1 while the menu is not placed in the tree yet.
double menuTextScaleOf(QWidget* context)
{
    if (!MeasureScope::ScopeType::nearestOf(context))
        return 1.0;
    return MeasureScope::of(context, false)->textScale();
}

TextStyle labelStyleOf(QWidget* context)
{
    return textStyleOf(AppTextStyle::subheadline, context);
}

TextStyle captionStyleOf(QWidget* context)
{
    return textStyleOf(AppTextStyle::footnote, context);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pure parts

std::vector<MenuLevel> menuLevelsOf(const std::vector<PopupMenuItemRef>& entries, const std::vector<MenuStep>& steps)
{
    // Level 0 is the root, and each valid step adds the children of the item it names. A step
    // whose index is out of range, or whose item has no children, ends the walk, so the result can
    // be shorter than steps but is never empty.
    std::vector<MenuLevel> levels;
    MenuLevel root;
    root.entries = entries;
    levels.push_back(root);
    for (const MenuStep& step : steps) {
        // This reference and the item below point into levels, so they are valid only until the
        // push_back at the end of the pass, which may move the storage.
        const MenuLevel& parent = levels.back();
        if (step.index < 0 || step.index >= static_cast<int>(parent.entries.size()))
            break;
        const PopupMenuItemRef& item = parent.entries[step.index];
        if (!item || item->children.empty())
            break;
        MenuLevel level;
        level.entries = item->children;
        level.opener = item;
        level.step = step;
        // The card starts one padding above the opening row, so its header row lands where that
        // row was. A row at 96 gives a card top of 88 and a header at 88 + 8 = 96. Near the menu's
        // top edge the value stops at 0.
        level.top = std::max(step.top - 8.0, 0.0);
        // The submenu starts as wide as the card it came from and grows by 12 %. From a 200 wide
        // card it may be 224 to 280; from a 280 wide one both limits become 313.6, since the
        // maximum never drops below the minimum.
        level.startWidth = std::max(step.width, parent.minWidth);
        level.minWidth = level.startWidth * 1.12;
        level.maxWidth = std::max(level.startWidth * 1.12, 280.0);
        levels.push_back(level);
    }
    return levels;
}

// Decides whether row positions can be computed as index times row height instead of being laid
// out one by one. That needs rows of equal height, so a subtitle or a section rules it out, and so
// does a submenu. Without a visible limit the answer is always no.
bool menuIsLazy(const std::vector<PopupMenuItemRef>& entries, std::optional<int> maxVisible)
{
    if (!maxVisible)
        return false;
    for (const auto& item : entries) {
        if (!item->children.empty() || item->subtitle || item->section)
            return false;
    }
    return true;
}

// Finds the scroll offset that leaves m / 2 rows (whole division) above the first checked one.
// With 20 rows of 44, m = 7 and row 10 checked, the result is (10 - 3) * 44 = 308, under the limit
// of 880 - 330 = 550. With nothing checked k stays -1, the product is negative and the clamp gives
// 0.
double lazyInitialOffset(const std::vector<PopupMenuItemRef>& entries, int m, double e)
{
    int k = -1;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[i]->checked.value_or(false)) {
            k = i;
            break;
        }
    }
    const double count = static_cast<double>(entries.size());
    const double height = std::min(count, m + 0.5) * e;
    return std::clamp((k - m / 2) * e, 0.0, std::max(count * e - height, 0.0));
}

// One cache shared by all menus. It has no lock, so it belongs to the UI thread.
MenuLabelWidths& MenuLabelWidths::instance()
{
    static MenuLabelWidths cache;
    return cache;
}

// Returns the cached advance width of a label and measures it on the first request. relayout asks
// for the widths again on every animation tick, so the cache keeps text measuring out of the
// motion.
double MenuLabelWidths::widthOf(const QString& label, const TextStyle& style, double textScale)
{
    const QFont font = style.toFont(textScale);
    // The unit separator keeps the three parts apart, so a label that ends in text resembling a
    // font key cannot collide with another entry.
    const QString key = label + QChar(0x1F) + font.key() + QChar(0x1F) + QString::number(textScale, 'g', 6);
    auto it = m_widths.constFind(key);
    if (it != m_widths.constEnd())
        return *it;
    // A full cache is emptied as a whole rather than entry by entry; the labels still in use are
    // measured again on their next request.
    if (m_widths.size() >= kLimit)
        m_widths.clear();
    const double w = QFontMetricsF(font).horizontalAdvance(label);
    ++m_measurements;
    m_widths.insert(key, w);
    return w;
}

// Where one row of a card has a glyph, every label of the card starts after the glyph column,
// so the labels share one edge.
bool hasGlyphColumn(const std::vector<PopupMenuItemRef>& entries, const PopupMenuItem* opener)
{
    if (opener && opener->glyph)
        return true;
    return std::any_of(entries.begin(), entries.end(), [](const PopupMenuItemRef& item) { return item->glyph != nullptr; });
}

// Natural width of a lazy root without laying out its rows. The sums match rowWidth in relayout: a
// plain row takes 12 + 12 = 24 around its label, a checked one 12 + 8 + 16 + 8 = 44, written here
// as 20 + 24. A change to one has to be made in the other.
double lazyWidthOf(const std::vector<PopupMenuItemRef>& entries, const TextStyle& style, double textScale)
{
    const bool glyphColumn = hasGlyphColumn(entries, nullptr);
    double widest = 0.0;
    for (const auto& item : entries) {
        const bool checked = item->checked.value_or(false);
        const double w = (checked ? 20.0 : 24.0) + (glyphColumn ? 32.0 : 0.0) +
                         MenuLabelWidths::instance().widthOf(item->label, style, textScale) + (checked ? 24.0 : 0.0);
        widest = std::max(widest, w);
        // 264 plus the padding of 8 on both sides is the root's maximum of 280, so wider labels
        // cannot change the card and the rest of a long list need not be measured.
        if (widest >= 264.0)
            break;
    }
    return widest;
}

// ---------------------------------------------------------------------------------------------
// Laid-out levels

struct PopupMenu::LaidRow {
    // Test kind before using index or item: separators and titles carry index 0 and a null item,
    // so index alone would confuse them with the first entry.
    enum class Kind { row, header, separator, title };
    Kind kind = Kind::row;
    // Not owned. The entry is held by the refs in the level next to it, and relayout replaces rows
    // and level together.
    const PopupMenuItem* item = nullptr;
    int index = 0; // -1 for a header
    QRectF rect;   // in the card's content coordinates (below the card padding)
    QString text;
};

// One card as computed by the last relayout. The root can have a viewport lower than contentHeight
// and then scrolls; a submenu's viewport equals its content.
struct PopupMenu::LaidLevel {
    MenuLevel level;
    std::vector<LaidRow> rows;
    double contentWidth = 0.0;  // natural width of the rows
    double contentHeight = 0.0; // natural height of the rows
    QRectF card;                // in the menu's coordinates
    double viewport = 0.0;      // visible height of the rows
};

// What a point or a key press has found, passed by value so that it survives a relayout. An index
// of -1 means the header of a submenu, which folds it; opensOnHold marks rows that also react to a
// long press.
struct PopupMenu::RowHit {
    int level = 0;
    int index = 0;
    const PopupMenuItem* item = nullptr;
    bool enabled = false;
    bool opensOnHold = false;
};

PopupMenu::PopupMenu(std::vector<PopupMenuItemRef> entries, std::optional<int> maxVisibleItems, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)), m_maxVisible(maxVisibleItems)
{
    setObjectName(QStringLiteral("PopupMenu"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_lazy = menuIsLazy(m_entries, m_maxVisible);
    // Starts at 1, the resting value when no submenu is moving. The controller is unbounded so a
    // spring may carry the value past 1; code that needs a fraction clamps it first.
    m_unfold = AnimationController::unbounded(1.0);
    connect(m_unfold.get(), &Animation::valueChanged, this, [this] {
        relayout();
        update();
    });
    // While a submenu is open the route may not pop, and the refused attempt folds the top submenu
    // instead. Going back therefore closes one level at a time, and the popup itself only once the
    // root is alone.
    m_popScope.canPop = [this] { return m_steps.empty(); };
    m_popScope.onPopInvoked = [this](bool didPop) {
        if (!didPop)
            popSubmenu();
    };
}

PopupMenu::~PopupMenu()
{
    // The route holds a pointer to m_popScope, a member of this menu, so it has to be taken back
    // before the menu goes. The carried press and surface slots are emptied in the same step.
    if (m_route) {
        m_route->removePopScope(&m_popScope);
        CarriedPress& carried = m_route->carriedPress();
        carried = CarriedPress{};
        m_route->surface() = PopupSurface{};
    }
    m_holdTimer.cancel();
}

double PopupMenu::unfoldValue() const
{
    return m_unfold->value();
}

// The item's own state inverted by m_toggled. An item that came in checked reads unchecked after
// one toggle and checked again after the second, without the entry being changed.
bool PopupMenu::isChecked(const PopupMenuItem* item) const
{
    if (!item)
        return false;
    return item->checked.value_or(false) != (m_toggled.count(item) > 0);
}

// Connects the menu to the popup route around it, if there is one. It is called on every show,
// parent change and scope change, so it returns early when the route is the same and does not
// register the pop scope twice.
void PopupMenu::installHooks()
{
    auto scope = PopupScope::maybeOf(this);
    AnchoredPopupRoute* route = scope ? scope->route : nullptr;
    if (route == m_route)
        return;
    if (m_route)
        m_route->removePopScope(&m_popScope);
    m_route = route;
    if (!route)
        return;
    route->addPopScope(&m_popScope);
    // The closures are stored in the route and may be called after this menu has gone, so they
    // hold a guarded pointer and test it first.
    QPointer<PopupMenu> self(this);
    CarriedPress& carried = route->carriedPress();
    carried.slideCarried = [self](QPointF global) {
        if (!self)
            return;
        if (!self->m_carriedEngaged && !(self->m_route && self->m_route->platter()))
            self->m_carriedEngaged = true;
        // The press began on the anchor and may not be over a row yet. startPress is tried on each
        // move until it hits a row; from then on slidePress follows the pointer from row to row.
        if (!self->m_pressTracked)
            self->m_pressTracked = self->startPress(global);
        else
            self->slidePress(global);
    };
    carried.releaseCarried = [self](QPointF global) {
        if (!self)
            return;
        // The flags are reset first because endPress may run a row's action, which can close the
        // popup this menu lives in.
        self->m_carriedEngaged = false;
        self->m_pressTracked = false;
        self->endPress(global);
    };
    carried.cancelCarried = [self] {
        if (!self)
            return;
        self->m_carriedEngaged = false;
        self->m_pressTracked = false;
        self->cancelPress();
    };
    // Tells the popup which card to return from. With no submenu open it answers none, leaving the
    // choice to the caller.
    route->surface().topCardIn = [self](QWidget* in) -> std::optional<QRectF> {
        if (!self || self->m_steps.empty() || self->m_levels.empty() || !in)
            return std::nullopt;
        const QRectF card = self->m_levels.back().card;
        // Both widgets are mapped through the window because neither has to be an ancestor of the
        // other. mapTo needs an ancestor as its target, so the menu and the given widget must
        // share a window.
        const QPoint origin = self->mapTo(in->window(), QPoint(0, 0)) - in->mapTo(in->window(), QPoint(0, 0));
        return card.translated(origin);
    };
}

bool PopupMenu::event(QEvent* e)
{
    // Both events can change which route, text scale or theme surrounds the menu, so the hooks and
    // the geometry are refreshed together.
    if (e->type() == QEvent::ParentChange || e->type() == ScopeChangedEvent::eventType()) {
        installHooks();
        relayout();
    }
    return QWidget::event(e);
}

void PopupMenu::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    installHooks();
    relayout();
    // Scrolling to the checked row happens once in the menu's life, so showing it again keeps the
    // user's scroll position. It waits until after the frame, when the popup has had the chance to
    // give the menu its size.
    if (!m_revealed) {
        m_revealed = true;
        QPointer<PopupMenu> self(this);
        FrameClock::instance().addPostFrameCallback([self] {
            if (self)
                self->revealChecked();
        });
    }
}

void PopupMenu::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    std::optional<double> limit;
    // A height below the hint means the popup could not grant the full card. relayout then
    // shortens the root's viewport but leaves the hint at full height; if the hint shrank too,
    // this test would turn false and the limit would switch on and off with each resize.
    if (!m_hint.isEmpty() && height() < m_hint.height())
        limit = height();
    if (limit != m_heightLimit) {
        m_heightLimit = limit;
        relayout();
    }
}

// Turns m_entries, m_steps and the unfold value into m_levels, the size hint and a valid scroll
// offset. Each card is sized from its rows first, and the cards are aligned with each other once
// the widest is known.
void PopupMenu::relayout()
{
    const TextStyle label = labelStyleOf(this);
    const TextStyle caption = captionStyleOf(this);
    const double scale = menuTextScaleOf(this);
    const double labelLine = label.lineHeight(scale);
    const double captionLine = caption.lineHeight(scale);
    // Height of a row without subtitle: the label line with 12 above and 12 below. Lazy layout,
    // hit testing, wheel steps and painting all multiply by it.
    m_rowExtent = 24.0 + labelLine;
    const int m = m_maxVisible.value_or(7);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    (void)rtl;

    std::vector<MenuLevel> levels = menuLevelsOf(m_entries, m_steps);
    // Every LaidLevel reference and row pointer obtained earlier is invalid from here on.
    m_levels.clear();
    double naturalRoot = 0.0;
    const double u = std::clamp(m_unfold->value(), 0.0, 1.0);
    for (std::size_t li = 0; li < levels.size(); ++li) {
        LaidLevel laid;
        laid.level = levels[li];
        const bool isSub = li > 0;
        double y = 0.0;
        double widest = 0.0;
        const bool glyphColumn = hasGlyphColumn(laid.level.entries, isSub ? laid.level.opener.get() : nullptr);
        // Space a row wants: 12 at the start, 32 for a glyph column (a glyph of 20 and a gap of
        // 12), the label, then 8 + 16 + 8 around a mark or 12 without one. A label of 100 with
        // glyph column and check mark needs 12 + 32 + 100 + 32 = 176.
        auto rowWidth = [&](const PopupMenuItem* item) {
            const bool mark = !item->children.empty() || isChecked(item);
            double w = 12.0 + (glyphColumn ? 32.0 : 0.0) +
                       MenuLabelWidths::instance().widthOf(item->label, label, scale) + (mark ? 8.0 + 16.0 + 8.0 : 12.0);
            if (item->subtitle)
                w = std::max(w, 24.0 + QFontMetricsF(caption.toFont(scale)).horizontalAdvance(*item->subtitle));
            return w;
        };
        // A subtitle reserves two caption lines even when its text fits on one, so the height does
        // not depend on the final card width, which is not known yet.
        auto rowHeight = [&](const PopupMenuItem* item) {
            return item->subtitle ? 24.0 + labelLine + captionLine * 2 : m_rowExtent;
        };
        if (isSub) {
            const PopupMenuItem* opener = laid.level.opener.get();
            // The header repeats the opening item as the first row of its submenu, with index -1.
            // Starting at y = 0 puts it where the opening row was, given the card top chosen in
            // menuLevelsOf.
            laid.rows.push_back({LaidRow::Kind::header, opener, -1, QRectF(0, y, 0, rowHeight(opener)), {}});
            widest = std::max(widest, rowWidth(opener));
            y += rowHeight(opener);
            laid.rows.push_back({LaidRow::Kind::separator, nullptr, 0, QRectF(0, y, 0, kMenuSeparator), {}});
            y += kMenuSeparator;
        }
        if (!(li == 0 && m_lazy)) {
            for (int i = 0; i < static_cast<int>(laid.level.entries.size()); ++i) {
                const PopupMenuItem* item = laid.level.entries[i].get();
                if (item->section) {
                    // A section that starts the list gets no separator: at the root there is
                    // nothing above it, and in a submenu the one below the header already stands
                    // there.
                    if (i > 0) {
                        laid.rows.push_back({LaidRow::Kind::separator, nullptr, 0, QRectF(0, y, 0, kMenuSeparator), {}});
                        y += kMenuSeparator;
                    }
                    if (item->section->title) {
                        // The 8 above and 2 below are taken off again when the title is painted,
                        // so both places have to change together.
                        const double h = 8.0 + captionLine + 2.0;
                        laid.rows.push_back({LaidRow::Kind::title, nullptr, 0, QRectF(0, y, 0, h), *item->section->title});
                        widest = std::max(widest, 24.0 + QFontMetricsF(caption.toFont(scale)).horizontalAdvance(*item->section->title));
                        y += h;
                    }
                }
                const double h = rowHeight(item);
                laid.rows.push_back({LaidRow::Kind::row, item, i, QRectF(0, y, 0, h), {}});
                widest = std::max(widest, rowWidth(item));
                y += h;
            }
            laid.contentHeight = y;
            laid.contentWidth = widest;
        } else {
            // A lazy root stores no rows. rowRect, rowAt and paintEvent derive a row from its
            // index and m_rowExtent instead.
            const double count = static_cast<double>(laid.level.entries.size());
            laid.contentHeight = count * m_rowExtent;
            laid.contentWidth = lazyWidthOf(laid.level.entries, label, scale);
        }
        // Width range (the top submenu widens over the first 30 % of its unfold).
        double minW = laid.level.minWidth;
        double maxW = laid.level.maxWidth;
        // A submenu opens at its parent's width and reaches its own range at an unfold of 0.3.
        // With a start of 200 and a minimum of 224, an unfold of 0.15 gives t = 0.5 and a minimum
        // of 212. Covered submenus keep their full range.
        if (isSub && li + 1 == levels.size()) {
            const double t = std::min(u / 0.3, 1.0);
            minW = lerp(laid.level.startWidth, laid.level.minWidth, t);
            maxW = lerp(laid.level.startWidth, laid.level.maxWidth, t);
        } else if (!isSub) {
            minW = kRootMinWidth;
            maxW = kRootMaxWidth;
        }
        // std::clamp is undefined when the lower bound exceeds the upper one, hence the inner max.
        const double cardW = std::clamp(laid.contentWidth + 2 * kMenuCardPadding, minW, std::max(minW, maxW));
        double viewport = laid.contentHeight;
        // The root shows at most m rows and a half; the cut row hints that there is more. With m =
        // 7 and rows of 44 the limit is 330: nine rows (396) leave 66 hidden and scroll, while
        // eight (352) leave 22, less than a row, and are shown whole.
        if (!isSub) {
            if (m_lazy)
                viewport = std::min(static_cast<double>(laid.level.entries.size()), m + 0.5) * m_rowExtent;
            else
                viewport = std::min(laid.contentHeight, (m + 0.5) * m_rowExtent);
            // When less than a row would stay below the fold (eight rows, or rows under section
            // titles), the cut shows no scrolling, only the last item cut short: the menu shows whole.
            if (laid.contentHeight - viewport < m_rowExtent)
                viewport = laid.contentHeight;
            // Taken before the window limit is applied, so the hint computed below still asks for
            // the full height. At least one row stays visible, however short the window is.
            naturalRoot = viewport + 2 * kMenuCardPadding;
            // A window too short for the card: the rows scroll inside the height the popup got.
            if (m_heightLimit && *m_heightLimit < laid.level.top + naturalRoot)
                viewport = std::max(m_rowExtent, *m_heightLimit - laid.level.top - 2 * kMenuCardPadding);
        }
        laid.viewport = viewport;
        laid.card = QRectF(0, laid.level.top, cardW, viewport + 2 * kMenuCardPadding);
        // Rows were placed with zero width because the card's width depends on the widest of them;
        // now they all get the same one.
        for (LaidRow& row : laid.rows)
            row.rect.setWidth(cardW - 2 * kMenuCardPadding);
        m_levels.push_back(std::move(laid));
    }
    // Cards align on their right edges.
    double width = 0.0;
    double height = 0.0;
    for (const LaidLevel& l : m_levels) {
        width = std::max(width, l.card.width());
        height = std::max(height, l.card.bottom());
    }
    // The narrower cards move right until their right edges meet. This does not depend on the text
    // direction.
    for (LaidLevel& l : m_levels)
        l.card.moveLeft(width - l.card.width());
    // The hint stays the card's own height, so the popup grows back when the window does.
    if (!m_levels.empty())
        height = std::max(height, m_levels.front().card.top() + naturalRoot);
    // Rounded up, since a fraction cut off would make the widget smaller than its cards.
    const QSize hint(std::ceil(width), std::ceil(height));
    if (hint != m_hint) {
        // Stored before the popup is told: placing it may resize this widget or ask for its size
        // hint, and both must find the new value. A nested relayout then computes the same hint
        // and stops there.
        m_hint = hint;
        updateGeometry();
        if (m_route)
            m_route->relayoutPopup();
    }
    // The content may have become shorter or the viewport taller, so the old offset is clamped
    // again.
    setScrollOffset(m_scroll);
}

QSize PopupMenu::sizeHint() const
{
    // A caller may ask for the size before the first show, when nothing has been laid out; the
    // layout is then made on demand.
    if (m_hint.isEmpty())
        const_cast<PopupMenu*>(this)->relayout();
    return m_hint;
}

// Size of the root card alone, which can be smaller than the widget once submenus reach beyond it.
QSizeF PopupMenu::rootCardSize() const
{
    if (m_levels.empty())
        const_cast<PopupMenu*>(this)->relayout();
    return m_levels.empty() ? QSizeF() : m_levels.front().card.size();
}

// The one place that writes m_scroll. It keeps the offset between 0 and the hidden part of the
// root, so callers may pass any computed value, and it repaints only when the offset really
// changed.
void PopupMenu::setScrollOffset(double offset)
{
    if (m_levels.empty())
        return;
    const LaidLevel& root = m_levels.front();
    const double maxOffset = std::max(0.0, root.contentHeight - root.viewport);
    const double clamped = std::clamp(offset, 0.0, maxOffset);
    if (clamped != m_scroll) {
        m_scroll = clamped;
        update();
    }
}

// Scrolls the root so the first item that came in checked has about m / 2 rows above it. Toggles
// made in this menu do not count here.
void PopupMenu::revealChecked()
{
    if (m_levels.empty())
        return;
    const int m = m_maxVisible.value_or(7);
    if (m_lazy) {
        setScrollOffset(lazyInitialOffset(m_entries, m, m_rowExtent));
        return;
    }
    const LaidLevel& root = m_levels.front();
    for (const LaidRow& row : root.rows) {
        if (row.kind == LaidRow::Kind::row && row.item->checked.value_or(false)) {
            // With a viewport of m + 0.5 equal rows this puts exactly m / 2 rows above the checked
            // one, as lazyInitialOffset does. For m = 7 it is 3 / 6.5, and times 330 - 44 = 286
            // that gives 132, three rows of 44.
            const double alignment = (m / 2) / (m - 0.5);
            setScrollOffset(row.rect.top() - alignment * (root.viewport - row.rect.height()));
            return;
        }
    }
}

// Rectangle of a row of the top card in the menu's coordinates, with scrolling applied; -1 asks
// for the submenu's header. A row scrolled out of view still gets a rectangle, so callers that
// need visible rows have to check that themselves.
std::optional<QRectF> PopupMenu::rowRect(int index) const
{
    if (m_levels.empty())
        return std::nullopt;
    const LaidLevel& top = m_levels.back();
    const double scroll = m_levels.size() == 1 ? m_scroll : 0.0;
    if (m_lazy && m_levels.size() == 1) {
        if (index < 0 || index >= static_cast<int>(top.level.entries.size()))
            return std::nullopt;
        return QRectF(top.card.left() + kMenuCardPadding, top.card.top() + kMenuCardPadding + index * m_rowExtent - scroll,
                      top.card.width() - 2 * kMenuCardPadding, m_rowExtent);
    }
    for (const LaidRow& row : top.rows) {
        if ((row.kind == LaidRow::Kind::row && row.index == index) || (row.kind == LaidRow::Kind::header && index == -1))
            return row.rect.translated(top.card.left() + kMenuCardPadding, top.card.top() + kMenuCardPadding - scroll);
    }
    return std::nullopt;
}

// Finds the row of the top card under a point. Covered cards never answer; mousePressEvent deals
// with them. Separators, section titles and the gaps around rows give none, while a disabled row
// is returned with enabled off.
std::optional<PopupMenu::RowHit> PopupMenu::rowAt(QPointF local) const
{
    if (m_levels.empty())
        return std::nullopt;
    const int topLevel = static_cast<int>(m_levels.size()) - 1;
    const LaidLevel& top = m_levels.back();
    const double scroll = topLevel == 0 ? m_scroll : 0.0;
    if (!top.card.contains(local))
        return std::nullopt;
    const QPointF p = local - QPointF(top.card.left() + kMenuCardPadding, top.card.top() + kMenuCardPadding - scroll);
    auto hitOf = [&](const PopupMenuItem* item, int index) {
        RowHit hit;
        hit.level = topLevel;
        hit.index = index;
        hit.item = item;
        if (index == -1) {
            hit.enabled = true;
            // While the submenu folds, its header stays the one enabled row, so a press can
            // reverse the motion. A long press is off during that time.
            hit.opensOnHold = !m_folding;
        } else if (!item->children.empty()) {
            hit.enabled = true;
            hit.opensOnHold = true;
        } else {
            hit.enabled = static_cast<bool>(item->onPressed);
        }
        if (m_folding && index != -1)
            hit.enabled = false;
        return hit;
    };
    if (m_lazy && topLevel == 0) {
        // floor instead of a plain cast: a point just above the first row must give -1 and be
        // rejected, where truncation would round it to row 0. The range check has to come before
        // hitOf, which reads -1 as a header.
        const int index = static_cast<int>(std::floor(p.y() / m_rowExtent));
        if (index < 0 || index >= static_cast<int>(top.level.entries.size()) || p.x() < 0 || p.x() > top.card.width())
            return std::nullopt;
        return hitOf(top.level.entries[index].get(), index);
    }
    for (const LaidRow& row : top.rows) {
        if ((row.kind == LaidRow::Kind::row || row.kind == LaidRow::Kind::header) && row.rect.contains(p))
            return hitOf(row.item, row.kind == LaidRow::Kind::header ? -1 : row.index);
    }
    return std::nullopt;
}

// Returns true when a row was hit, even a disabled one. The press is then tracked and can slide on
// to an enabled row.
bool PopupMenu::startPress(QPointF global)
{
    const auto row = rowAt(mapFromGlobal(global));
    if (!row)
        return false;
    hold(row);
    return true;
}

// Makes the given row the pressed one and restarts the long-press timer. Every change of row
// passes through here, so a long press has to rest 400 ms on one row.
void PopupMenu::hold(const std::optional<RowHit>& row)
{
    m_holdTimer.cancel();
    m_holdFired = false;
    m_pressedIndex = (row && row->enabled) ? std::optional<int>(row->index) : std::nullopt;
    update();
    if (row && row->enabled && row->opensOnHold) {
        const int index = row->index;
        QPointer<PopupMenu> self(this);
        const RowHit hit = *row;
        m_holdTimer.start(kolven::runtime::Millis(400), [self, index, hit] {
            // The press may have moved on, ended or lost its menu since the timer started; a
            // different pressed index means this long press no longer counts.
            if (!self || self->m_pressedIndex != index)
                return;
            self->runRow(hit);
            // After a submenu opens, its header lies under the pointer, so the press now belongs
            // to -1. m_holdFired stops the release from running that header, which would fold the
            // submenu again at once. Sliding to another row goes through hold, which clears the
            // flag, so a single press can open a submenu and pick inside it.
            self->m_pressedIndex = -1;
            self->m_holdFired = true;
            self->update();
        });
    }
}

// Nothing happens while the pointer stays on the same row, so the long-press timer keeps running.
// Disabled rows and empty space share the key none and clear the highlight.
void PopupMenu::slidePress(QPointF global)
{
    const auto row = rowAt(mapFromGlobal(global));
    const std::optional<int> key = (row && row->enabled) ? std::optional<int>(row->index) : std::nullopt;
    if (key == m_pressedIndex)
        return;
    hold(row);
}

// Runs the row under the release point, unless a long press has already acted. The row is read
// before cancelPress, which resets m_holdFired, and runRow comes last because an action may close
// the menu.
void PopupMenu::endPress(QPointF global)
{
    std::optional<RowHit> row;
    if (!m_holdFired)
        row = rowAt(mapFromGlobal(global));
    cancelPress();
    if (row && row->enabled)
        runRow(*row);
}

void PopupMenu::cancelPress()
{
    m_holdTimer.cancel();
    m_holdFired = false;
    if (m_pressedIndex) {
        m_pressedIndex.reset();
        update();
    }
}

// Children are checked before the action, so an item that has both opens its submenu and its
// action does not run from here.
void PopupMenu::runRow(const RowHit& row)
{
    if (row.index == -1) {
        toggleTop();
        return;
    }
    const PopupMenuItem* item = row.item;
    if (!item)
        return;
    if (!item->children.empty()) {
        pushSubmenu(row.index);
        return;
    }
    if (!item->onPressed)
        return;
    if (item->keepsOpen) {
        toggle(item, item->onPressed);
        return;
    }
    select(item->onPressed);
}

// Closes the popup first and then passes the action on. An anchored route decides in runPicked
// whether to run it now or after the return into the anchor. In another kind of route the action
// runs right after the pop, and without a route it simply runs.
void PopupMenu::select(const std::function<void()>& action)
{
    QPointer<AnchoredPopupRoute> route = m_route;
    if (route && route->navigator()) {
        route->navigator()->popRoute(route);
        route->runPicked(action);
        return;
    }
    if (Navigator* nav = Navigator::maybeOf(this); nav && Route::of(this))
        nav->popRoute(Route::of(this));
    if (action)
        action();
}

// Flips the item's place in m_toggled and leaves the menu open. The repaint is requested first,
// since the action is foreign code and runs last.
void PopupMenu::toggle(const PopupMenuItem* item, const std::function<void()>& action)
{
    if (m_toggled.count(item))
        m_toggled.erase(item);
    else
        m_toggled.insert(item);
    update();
    if (action)
        action();
}

void PopupMenu::pushSubmenu(int index)
{
    if (m_levels.empty())
        return;
    // These sizes are used when the row has no rectangle. Otherwise the opening row is measured
    // now, before m_steps grows, because rowRect answers for the top level and would soon mean the
    // new card.
    MenuStep step{index, 0.0, 0.0, 160.0};
    if (auto r = rowRect(index)) {
        step.top = r->top();
        step.height = r->height();
        // Row width plus the padding on both sides gives the width of the opening card, from which
        // the submenu starts to widen.
        step.width = r->width() + 16.0;
    }
    // From here on the content draws its own cards. The flag is not taken back when the submenu
    // folds.
    if (m_route)
        m_route->setUnfolded(true);
    m_folding = false;
    // Added before the unfold value is set to 0, because a value change triggers relayout, which
    // then already has to see the new level.
    m_steps.push_back(step);
    m_unfold->setValue(0.0);
    relayout();
    unfoldTop();
}

void PopupMenu::unfoldTop()
{
    // Starts from the current value and velocity, so a submenu caught in the middle of folding
    // turns around without a jump.
    auto sim = std::make_shared<SpringSimulation>(unfoldSpring(), m_unfold->value(), 1.0, m_unfold->velocity());
    QPointer<PopupMenu> self(this);
    m_unfold->animateWith(sim).whenDone(this, [self](bool) {
        // The value is pinned to exactly 1 at the end, unless a fold has taken over the controller
        // in the meantime.
        if (self && !self->m_folding)
            self->m_unfold->setValue(1.0);
    });
}

// Starts folding the top submenu. Its step stays in m_steps until the spring has finished, so the
// card is laid out and drawn while it shrinks. A call during a fold, or with no submenu open, does
// nothing.
void PopupMenu::popSubmenu()
{
    if (m_steps.empty() || m_folding)
        return;
    m_folding = true;
    auto sim = std::make_shared<SpringSimulation>(foldSpring(), m_unfold->value(), 0.0, m_unfold->velocity());
    QPointer<PopupMenu> self(this);
    m_unfold->animateWith(sim).whenDone(this, [self](bool) {
        // m_folding is off when toggleTop has reversed the fold; the submenu then has to stay.
        if (!self || !self->m_folding)
            return;
        self->m_folding = false;
        const MenuStep removed = self->m_steps.back();
        self->m_steps.pop_back();
        // A press still resting on the header now lies over the row that opened the submenu, so
        // the highlight moves there.
        if (self->m_pressedIndex == -1)
            self->m_pressedIndex = removed.index;
        // The card below is now the top one and must count as fully open. The step has to be gone
        // before this, or the folded card would be laid out at full size again.
        self->m_unfold->setValue(1.0);
        self->relayout();
        self->update();
    });
    update();
}

// A press on the header folds the submenu, or opens it again from where it stands when it is
// already folding.
void PopupMenu::toggleTop()
{
    if (m_folding) {
        m_folding = false;
        unfoldTop();
        return;
    }
    popSubmenu();
}

// How deep a card lies below the top one, as a fraction that follows the animation. With three
// cards and an unfold of 0.4 the root has 1.4, the middle card 0.4 and the top one 0. A new level
// enters with unfold 0, so the depths of cards already covered continue from their old values.
double PopupMenu::cardDepth(int level) const
{
    const int n = static_cast<int>(m_levels.size());
    if (level == n - 1)
        return 0.0;
    const double u = std::clamp(m_unfold->value(), 0.0, 1.0);
    return (n - 1 - level) - 1 + u;
}

// ---------------------------------------------------------------------------------------------
// Input

void PopupMenu::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QPointF p = e->position();
    bool onCard = false;
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i].card.contains(p)) {
            onCard = true;
            // Cards overlap, so a point may lie on a covered card and on the top one; it then
            // belongs to the top one and counts as a normal press.
            if (i + 1 < m_levels.size() && !m_levels.back().card.contains(p)) {
                popSubmenu(); // a covered card folds the top one
                e->accept();
                return;
            }
        }
    }
    if (!onCard) {
        e->ignore(); // reaches the route's dismiss layer
        return;
    }
    e->accept();
    // False on padding, separators and titles: such a press is swallowed, but sliding from it does
    // not select a row.
    m_mousePressed = startPress(e->globalPosition());
}

void PopupMenu::mouseMoveEvent(QMouseEvent* e)
{
    if (m_mousePressed) {
        slidePress(e->globalPosition());
        return;
    }
    const auto row = rowAt(e->position());
    // -2 stands for no row, because -1 is already the header.
    const int hover = row && row->enabled ? row->index : -2;
    if (hover != m_hoverRow) {
        m_hoverRow = hover;
        update();
    }
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_mousePressed) {
        e->ignore();
        return;
    }
    // Cleared before endPress, which may run an action that closes the menu.
    m_mousePressed = false;
    endPress(e->globalPosition());
}

void PopupMenu::leaveEvent(QEvent*)
{
    m_hoverRow = -2;
    update();
}

void PopupMenu::wheelEvent(QWheelEvent* e)
{
    // Only the root scrolls, and only while no submenu covers it. One wheel notch of 120 units
    // moves by one row.
    if (m_levels.size() == 1) {
        setScrollOffset(m_scroll - e->angleDelta().y() / 120.0 * m_rowExtent);
        e->accept();
    }
}

void PopupMenu::keyPressEvent(QKeyEvent* e)
{
    if (m_levels.empty())
        return;
    const LaidLevel& top = m_levels.back();
    // Indices the arrow keys can stop at, in visual order, with the submenu's header (-1) first.
    // Disabled items are left out.
    std::vector<int> enabled;
    if (m_levels.size() > 1)
        enabled.push_back(-1);
    for (int i = 0; i < static_cast<int>(top.level.entries.size()); ++i) {
        const PopupMenuItem* item = top.level.entries[i].get();
        if (item->onPressed || !item->children.empty())
            enabled.push_back(i);
    }
    if (enabled.empty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    auto it = std::find(enabled.begin(), enabled.end(), m_focusRow);
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Tab:
        // Moves on by one and wraps around at the end. When the focused index is not in this list,
        // as before the first key press, the focus goes to the first row, and for the opposite
        // direction to the last.
        m_focusRow = (it == enabled.end() || it + 1 == enabled.end()) ? enabled.front() : *(it + 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        m_focusRow = (it == enabled.end() || it == enabled.begin()) ? enabled.back() : *(it - 1);
        break;
    case Qt::Key_Left:
        if (m_levels.size() > 1)
            popSubmenu();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
        if (it != enabled.end()) {
            const PopupMenuItem* item = m_focusRow == -1 ? top.level.opener.get() : top.level.entries[m_focusRow].get();
            // The right arrow opens submenus but does not trigger a plain item's action.
            if (e->key() == Qt::Key_Right && m_focusRow != -1 && item->children.empty())
                return;
            RowHit hit{static_cast<int>(m_levels.size()) - 1, m_focusRow, item, true, false};
            // This can lay the menu out again or close it, which leaves top and item dangling, so
            // the function returns right after it.
            runRow(hit);
        }
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Brings the focused root row into view by the smallest step. With a viewport of 330 and rows
    // of 44, row 7 ends 352 below the first row's top, so the offset grows by 22.
    if (m_levels.size() == 1 && m_focusRow >= 0) {
        if (auto r = rowRect(m_focusRow)) {
            const double top0 = top.card.top() + kMenuCardPadding;
            if (r->top() < top0)
                setScrollOffset(m_scroll - (top0 - r->top()));
            else if (r->bottom() > top0 + top.viewport)
                setScrollOffset(m_scroll + (r->bottom() - top0 - top.viewport));
        }
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// Painting

void PopupMenu::paintEvent(QPaintEvent*)
{
    if (m_levels.empty())
        return;
    // The rows are painted, not widgets: what a paint shows is told to tools that read the
    // screen as the "shownRows" property, each row a map of "label" and "rect".
    QVariantList shown;
    const std::vector<MenuLevel> levels = menuLevelsOf(m_entries, m_steps);
    const auto& front = levels.back().entries;
    for (int i = 0; i < int(front.size()); ++i) {
        // A row counts as shown when its centre lies inside the widget, so one that is barely cut
        // is still listed.
        if (const std::optional<QRectF> r = rowRect(i); r && rect().contains(r->center().toPoint()))
            shown.push_back(QVariantMap{{QStringLiteral("label"), front[std::size_t(i)]->label}, {QStringLiteral("rect"), r->toRect()}});
    }
    // Setting a dynamic property sends an event, so it is set only when the rows differ from the
    // last paint.
    if (property("shownRows").toList() != shown)
        setProperty("shownRows", shown);
    vantor_ui::SmoothPainter p(this);
    const ColorScheme& s = Theme::of(this)->colorScheme();
    const bool dark = s.isDark();
    const double scale = menuTextScaleOf(this);
    const TextStyle label = labelStyleOf(this);
    const TextStyle caption = captionStyleOf(this);
    const QFont labelFont = label.toFont(scale);
    const QFont captionFont = caption.toFont(scale);
    const QFontMetricsF lfm(labelFont);
    const QFontMetricsF cfm(captionFont);
    const bool glass = LiquidGlassScope::of(this);
    const bool platter = m_route && m_route->platter();
    const Color fill = colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, s);
    const double u = std::clamp(m_unfold->value(), 0.0, 1.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int n = static_cast<int>(m_levels.size());
    // Counts the rows drawn in this paint; paintRow raises it after its visibility test.
    m_builtRows = 0;

    // Drawn from the root upwards, so that each card covers the ones below it.
    for (int li = 0; li < n; ++li) {
        const LaidLevel& laid = m_levels[li];
        const bool topLevel = li == n - 1;
        const double c = cardDepth(li);
        if (!topLevel && platter)
            continue; // covered cards are invisible while the route draws the platter
        p.save();
        // Covered cards shrink towards the row their submenu came from.
        QPointF pivot = laid.card.topRight();
        if (!topLevel && li + 1 < n && m_levels[li + 1].level.step)
            pivot.ry() += m_levels[li + 1].level.step->top - laid.level.top;
        // A card shrinks by 5 % for each level of depth: 0.95 under one open submenu, 0.9 under
        // two.
        const double k = std::max(1.0 - 0.05 * c, 0.0);
        p.translate(pivot);
        p.scale(k, k);
        p.translate(-pivot);
        // The top submenu grows from its opening row's band.
        QRectF card = laid.card;
        if (topLevel && li > 0 && laid.level.step) {
            // Not clamped, so an overshooting spring is visible in the card's edges. For a row at
            // 96 with height 44 the card runs from 96 to 156 at progress 0 and reaches its
            // laid-out rectangle at 1.
            const double progress = m_unfold->value();
            const double bandTop = laid.card.top() + laid.level.step->top - laid.level.top;
            const double top = lerp(bandTop, laid.card.top(), progress);
            const double bottom = lerp(bandTop + laid.level.step->height + 2 * kMenuCardPadding, laid.card.bottom(), progress);
            card = QRectF(QPointF(laid.card.left(), top), QPointF(laid.card.right(), std::max(bottom, top + 1)));
        }
        const QPainterPath shape = AppShape::all(kMenuCardRadius).path(card);
        // Shadow: covered cards weaker, the unfolding one grows in with it.
        const double shadow = topLevel ? (li == 0 ? 1.0 : u) : std::max(1.0 - c / 3.0, 1.0 / 6.0);
        // A single root card gets no background while the platter is on, as the route draws the
        // surface and only the rows are painted here.
        if (!(topLevel && li == 0 && platter)) {
            // The root card's shadow is drawn by the popup around it (the menu's own box would
            // cut it); stacked cards get a thin edge instead.
            const bool stacked = li > 0 || n > 1;
            if (stacked && !dark && topLevel) {
                // White on white: the card over a covered one needs a soft drop below it to read
                // as lifted, not only the thin edge.
                // The menu's own box ends close to the card: the drop stays inside it, or its
                // edge would cut the shadow flat.
                const QRectF placed = p.transform().mapRect(card);
                const double side = std::min(placed.left(), width() - placed.right());
                const double below = height() - placed.bottom();
                // The drop reaches down by its spread plus an offset of 0.75 times the spread, so
                // a spread of 8 needs 14 below the card. With 7 below, the spread becomes 4 and
                // the offset 3, which just fits.
                const double spread = std::clamp(std::min(side, below * 8.0 / 14.0), 0.0, 8.0);
                paintSoftShadow(p, card, kMenuCardRadius, 0.2 * shadow, spread, spread * 0.75);
            } else if (stacked) {
                p.fillPath(shape.translated(0, 1.5), QColor::fromRgbF(0, 0, 0, static_cast<float>((dark ? 0.3 : 0.1) * shadow)));
            }
            if (glass) {
                // Tint and edge of an unfolding glass card reach full strength at an unfold of
                // 0.35; the other cards have them in full.
                const double g = topLevel && li > 0 ? std::clamp(m_unfold->value() / 0.35, 0.0, 1.0) : 1.0;
                p.fillPath(shape, paintedGlassFill(s, LiquidGlassStyle::menu(s).tint).toQColor());
                p.fillPath(shape, Color::lerp(fill.withAlpha(0.0), fill.withAlpha(0.55), g).toQColor());
                p.setPen(QPen(QColor::fromRgbF(dark ? 1 : 0, dark ? 1 : 0, dark ? 1 : 0, (dark ? 0.22 : 0.16) * g), 1.0));
                p.drawPath(shape);
                p.setPen(Qt::NoPen);
            } else if (stacked && !dark) {
                // Covered cards sink a shade below the white of the top one, and every stacked
                // card carries a hairline, so their edges show where they overlap.
                const Color shaded = topLevel ? fill : Color::lerp(fill, s.onSurface, std::min(0.045 * c, 0.09));
                p.fillPath(shape, shaded.toQColor());
                p.setPen(QPen(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.13 * shadow)), 1.0));
                p.setBrush(Qt::NoBrush);
                p.drawPath(shape);
                p.setPen(Qt::NoPen);
            } else {
                p.fillPath(shape, fill.toQColor());
            }
        }
        // Clips to the card as it is now, while the rows below are placed from its final
        // rectangle. An unfolding card therefore uncovers its rows instead of moving them.
        p.setClipPath(shape);
        const double scroll = li == 0 ? m_scroll : 0.0;
        const QPointF origin(laid.card.left() + kMenuCardPadding, laid.card.top() + kMenuCardPadding - scroll);
        const QRectF visible(laid.card.left(), laid.card.top() + kMenuCardPadding, laid.card.width(), laid.viewport);
        // Rows of an opening submenu fade in between unfold 0.05 and 0.40; at 0.225 they are half
        // visible.
        const double itemsOpacity = topLevel && li > 0 ? std::clamp((m_unfold->value() - 0.05) / 0.35, 0.0, 1.0) : 1.0;

        const bool glyphColumn = hasGlyphColumn(laid.level.entries, li > 0 ? laid.level.opener.get() : nullptr);
        // Paints one row for both the lazy and the laid-out path. The header flag makes the row
        // count as enabled even when its item has no action.
        auto paintRow = [&](const PopupMenuItem* item, int index, QRectF r, bool header) {
            if (!r.intersects(visible))
                return;
            ++m_builtRows;
            const bool opensAbove = !topLevel && li + 1 < n && m_levels[li + 1].level.step &&
                                    m_levels[li + 1].level.step->index == index && !header;
            if (opensAbove)
                return; // the submenu's header stands exactly where it was
            const bool enabled = header || !item->children.empty() || static_cast<bool>(item->onPressed);
            Color fg = item->destructive ? s.error : s.onSurface;
            if (!enabled)
                fg = fg.withAlpha(0.3);
            const QPainterPath rowShape = AppShape::all(kRowRadius).path(r);
            // A pressed row wins over hover and focus, and covered cards show none of these
            // states.
            if (topLevel && m_pressedIndex && *m_pressedIndex == index && enabled)
                p.fillPath(rowShape, QColor::fromRgba(dark ? 0x40CCCCCC : 0x66BCBCBC));
            else if (topLevel && enabled && (m_hoverRow == index || (hasFocus() && m_focusRow == index)))
                p.fillPath(rowShape, (item->destructive ? s.error.withAlpha(0.1) : s.onSurface.withAlpha(0.08)).toQColor());
            const bool hasMark = !item->children.empty() || isChecked(item);
            double x = r.left() + 12.0;
            // x and right close in on the label as glyph and mark take their space. For
            // right-to-left the label's box is computed from the row's edges further down.
            double right = r.right() - (hasMark ? 8.0 : 12.0);
            if (glyphColumn) {
                const QRectF g(rtl ? r.right() - 12 - 20 : x, r.center().y() - 10, 20, 20);
                if (item->glyph)
                    paintGlyph(p, *item->glyph, g, fg);
                if (!rtl)
                    x += 32.0;
                else
                    right -= 32.0;
            }
            if (hasMark) {
                const QRectF markBox(rtl ? r.left() + 8 : right - 16, r.center().y() - 8, 16, 16);
                QPen pen(fg.toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                if (!item->children.empty()) {
                    p.save();
                    double turns = 0.0;
                    // The header's arrow turns a quarter circle while the submenu unfolds, until
                    // it points down. It follows the spring up to 1.25, or 112.5 degrees, and a
                    // covered card's header keeps the full quarter turn. Right-to-left turns the
                    // other way, so the mirrored arrow also ends pointing down.
                    if (header)
                        turns = topLevel ? 0.25 * std::clamp(m_unfold->value(), 0.0, 1.25) : 0.25;
                    p.translate(markBox.center());
                    p.rotate(turns * 360.0 * (rtl ? -1 : 1));
                    p.translate(-markBox.center());
                    p.drawPath(menuChevronPath(markBox, rtl));
                    p.restore();
                } else {
                    p.drawPath(checkPath(markBox));
                }
                p.setPen(Qt::NoPen);
                if (!rtl)
                    right -= 16.0 + 8.0;
            }
            const double textLeft = rtl ? r.left() + (hasMark ? 8 + 16 + 8 : 12) : x;
            const double textRight = rtl ? r.right() - 12 - (glyphColumn ? 32 : 0) : right;
            // The width stops at 0 when glyph and mark leave no room, as in a very narrow row.
            const QRectF textBox(textLeft, r.top() + 12, std::max(0.0, textRight - textLeft), lfm.height());
            p.setFont(labelFont);
            p.setPen(fg.toQColor());
            p.drawText(textBox, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       vantor_ui::elidedText(lfm, item->label, textBox.width()));
            if (item->subtitle) {
                p.setFont(captionFont);
                p.setPen((enabled ? s.onSurfaceVariant : s.onSurfaceVariant.withAlpha(0.3)).toQColor());
                // Two caption lines, matching the height that relayout reserves; the text is
                // shortened to twice the box width for the same reason.
                const QRectF sub(textLeft, textBox.bottom(), textBox.width(), cfm.height() * 2);
                p.drawText(sub, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap,
                           vantor_ui::elidedText(cfm, *item->subtitle, textBox.width() * 2));
            }
            p.setPen(Qt::NoPen);
        };

        if (li == 0 && m_lazy) {
            // Only the rows in view are built.
            const int first = std::max(0, static_cast<int>(std::floor(scroll / m_rowExtent)));
            // Rounding up can include one row too many, which paintRow drops. At scroll 308,
            // viewport 330 and rows of 44, the loop runs from 7 to 15; row 15 starts at 660, below
            // the visible end of 638.
            const int last = std::min(static_cast<int>(laid.level.entries.size()) - 1,
                                      static_cast<int>(std::ceil((scroll + laid.viewport) / m_rowExtent)));
            for (int i = first; i <= last; ++i) {
                const QRectF r(origin.x(), origin.y() + i * m_rowExtent, laid.card.width() - 2 * kMenuCardPadding, m_rowExtent);
                paintRow(laid.level.entries[i].get(), i, r, false);
            }
        } else {
            for (const LaidRow& row : laid.rows) {
                const QRectF r = row.rect.translated(origin);
                // The header does not fade because it takes the place of the opening row, which
                // the card below has stopped drawing.
                const bool fades = row.kind != LaidRow::Kind::header && topLevel && li > 0;
                if (fades)
                    p.setOpacity(itemsOpacity);
                switch (row.kind) {
                case LaidRow::Kind::row:
                    paintRow(row.item, row.index, r, false);
                    break;
                case LaidRow::Kind::header:
                    paintRow(row.item, -1, r, true);
                    break;
                case LaidRow::Kind::separator:
                    p.fillRect(QRectF(r.left() + 12, r.center().y() - 0.5, r.width() - 24, 1.0),
                               s.outlineVariant.withAlpha(dark ? 0.5 : 0.7).toQColor());
                    break;
                case LaidRow::Kind::title:
                    if (r.intersects(visible)) {
                        p.setFont(captionFont);
                        p.setPen(s.onSurfaceVariant.toQColor());
                        const QRectF t = r.adjusted(12, 8, -12, -2);
                        p.drawText(t, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                                   vantor_ui::elidedText(cfm, row.text, t.width()));
                        p.setPen(Qt::NoPen);
                    }
                    break;
                }
                if (fades)
                    p.setOpacity(1.0);
            }
        }
        // Covered cards are veiled with the surface colour.
        if (!topLevel)
            p.fillPath(shape, s.surface.withAlpha(std::min(0.2 * c, 0.4)).toQColor());
        p.restore();
    }
}

// ---------------------------------------------------------------------------------------------

RouteFuture showPopupMenuAt(QWidget* context, QPointF localPoint, std::vector<PopupMenuItemRef> entries,
                            std::optional<QRectF> avoidLocal, bool modal)
{
    Navigator* nav = popupNavigatorOf(context);
    // Without a navigator nothing is shown and the caller gets an empty future.
    if (!nav)
        return RouteFuture::none();
    const QPointF at = context->mapTo(nav, localPoint.toPoint());
    AnchoredPopupRoute::Options options;
    options.modal = modal;
    if (avoidLocal)
        options.avoid = QRectF(context->mapTo(nav, avoidLocal->topLeft().toPoint()), avoidLocal->size());
    const QRectF anchor(at, QSizeF(0, 0));
    // The point is captured by value, so the popup stays where it was opened even if context moves
    // or goes away. No source image is set, so a picked action runs at once rather than after a
    // return motion. The menu is built without a row limit and therefore lays out every row.
    auto* route = new AnchoredPopupRoute([anchor]() -> std::optional<QRectF> { return anchor; },
                                         UiLocalizations::of(context)->close(),
                                         [entries](QWidget*) { return new PopupMenu(entries); },
                                         PopupPlacement::belowPoint, options);
    return nav->pushRoute(route);
}

} // namespace vantor_ui
