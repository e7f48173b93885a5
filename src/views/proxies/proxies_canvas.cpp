/*
 * Paints groups of proxies on a single widget, as foldable headers with rows in list mode or as
 * bare rows in grid mode, and does its own scrolling, hit testing, focus and tooltips. Setters
 * that affect geometry mark the layout dirty, and ensureLayout() rebuilds the sections and lanes
 * when they are next needed. Painting and hit testing derive positions from those sections and the
 * scroll offset. Mouse and key handlers turn input into a target or a focused card and report
 * actions through m_callbacks. Card statuses come from the last snapshot and are cached for the
 * cards that were looked up.
 */
#include "views/proxies/proxies_canvas.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "models/group_type.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kolven::views::proxies {

using namespace std::chrono_literals;
using vantor_ui::SurfaceLevel;

namespace {

// kSideMargin stays free at the left and right of the widget, kRowMargin insets the cards within a
// list lane, and kGap separates neighbouring card columns.
constexpr double kSideMargin = 16;
constexpr double kRowMargin = 10;
constexpr double kGap = 8;
constexpr auto kFoldDuration = 240ms;
constexpr auto kScrollDuration = 300ms;
constexpr auto kSpinnerLoop = 1000ms;

double canvasSpinnerPhase()
{
    return vantor_ui::ActivityPaint::clockPhase(std::chrono::duration_cast<vantor_ui::Duration>(kSpinnerLoop));
}

} // namespace

// The tick callback just asks for repaints. updateTicking() decides when the ticker runs, so the
// callback does not check whether anything spins at all.
ProxiesCanvas::ProxiesCanvas(Mode mode, QWidget* parent)
    : KitWidget(parent), m_mode(mode), m_card(this), m_header(this), m_spinner([this](vantor_ui::Duration) {
          // Only the cells that show a spinner are painted again.
          for (const CardHit& c : visibleCards())
              if (m_statuses.value(cardKey((*m_groups)[std::size_t(c.group)].name,
                                           (*m_groups)[std::size_t(c.group)].all[std::size_t(c.proxy)].name))
                      .phase == providers::DelayTestPhase::running)
                  update(c.rect.toAlignedRect());
          for (int i : visibleSections())
              if (m_testing.contains((*m_groups)[std::size_t(m_sections[std::size_t(i)].group)].name))
                  update(headerRectOf(m_sections[std::size_t(i)]).toAlignedRect());
      })
{
    // Tracking delivers moves while no button is held, which hover and tooltips need. Strong focus
    // lets both Tab and a click bring the keyboard here.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
}

ProxiesCanvas::~ProxiesCanvas() = default;

QString ProxiesCanvas::cardKey(const QString& group, const QString& proxy)
{
    // The zero character keeps pairs apart: without it group "ab" with proxy "c" and group "a"
    // with proxy "bc" would both give "abc".
    return group + QChar(0) + proxy;
}

void ProxiesCanvas::setGroups(models::GroupList groups)
{
    // A null list turns into an empty one, so the other methods can dereference m_groups without a
    // test.
    m_groups = groups ? std::move(groups) : std::make_shared<const std::vector<models::Group>>();
    // Cached statuses belong to the old groups, and hover and press hold section indices of the
    // old layout, so all three go with the list.
    m_statuses.clear();
    m_hover = {};
    m_press.reset();
    // Focus is kept by position, not by name, and survives as long as both indices still exist.
    // The group is tested first because the second test indexes with it.
    if (m_focus && (m_focus->group >= int(m_groups->size())
                    || m_focus->proxy >= int((*m_groups)[std::size_t(m_focus->group)].all.size())))
        m_focus.reset();
    relayout();
}

void ProxiesCanvas::setUnfolded(const std::set<QString>& unfolded, bool animated)
{
    if (unfolded == m_unfolded)
        return;
    // Collects the names that flipped. With A and B unfolded before and B and C now, it holds A
    // and C, and B is left alone.
    std::set<QString> changed;
    std::set_symmetric_difference(unfolded.begin(), unfolded.end(), m_unfolded.begin(), m_unfolded.end(),
                                  std::inserter(changed, changed.begin()));
    m_unfolded = unfolded;
    for (const QString& name : changed) {
        // With no fold stored, ensureLayout() takes the openness straight from m_unfolded. Grid
        // mode has nothing to animate, as its sections count as open throughout.
        if (!animated || m_mode == Mode::grid) {
            m_folds.erase(name);
            continue;
        }
        const bool open = m_unfolded.contains(name);
        auto& anim = m_folds[name];
        // A fold reversed midway goes on from where it is: a group 0.6 open that gets closed runs
        // from 0.6 to 0 instead of jumping to 1 first.
        double from = open ? 0.0 : 1.0;
        if (anim && anim->animating())
            from = anim->value();
        else
            anim = std::make_unique<vantor_ui::SimpleAnimation>();
        // Ease-out while opening, ease-in while closing.
        // The tick only asks for a new layout; finished folds are dropped there, never here.
        anim->start([this] { relayout(); },
            from, open ? 1.0 : 0.0, kFoldDuration, open ? vantor_ui::Curves::easeOutCubic() : vantor_ui::Curves::easeInCubic());
        // If the animation is over as soon as it starts, its entry goes at once. anim refers into
        // the map and must not be used after the erase.
        if (anim && !anim->animating())
            m_folds.erase(name);
    }
    relayout();
}

void ProxiesCanvas::setStyle(models::ProxyCardType cardType, models::ProxiesLayout layout,
                             models::ProxiesIconStyle iconStyle)
{
    if (cardType == m_cardType && layout == m_layoutStyle && iconStyle == m_iconStyle)
        return;
    m_cardType = cardType;
    m_layoutStyle = layout;
    m_iconStyle = iconStyle;
    relayout();
}

void ProxiesCanvas::setViewMode(int viewModeIndex)
{
    if (viewModeIndex == m_viewMode)
        return;
    m_viewMode = viewModeIndex;
    relayout();
}

void ProxiesCanvas::setPadding(double top, double bottom)
{
    // Both paddings count towards the scroll range, so the offset has to be clamped again, which
    // the next layout does.
    m_topPadding = top;
    m_bottomPadding = bottom;
    relayout();
}

void ProxiesCanvas::setTestingGroups(QSet<QString> testing)
{
    if (testing == m_testing)
        return;
    m_testing = std::move(testing);
    // A group test changes how headers look but not where they are, so a repaint is enough and the
    // layout stays valid.
    update();
    updateTicking();
}

void ProxiesCanvas::setSnapshot(providers::ProxiesSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    // Only the cards on screen are asked again; the others are answered when they scroll in.
    QHash<QString, providers::CardStatus> next;
    int dirty = 0;
    for (const CardHit& c : visibleCards()) {
        const models::Group& g = (*m_groups)[std::size_t(c.group)];
        const models::Proxy& p = g.all[std::size_t(c.proxy)];
        const QString key = cardKey(g.name, p.name);
        providers::CardStatus status = providers::cardStatusOf(m_snapshot, g.name, g.type, p, g.testUrl);
        auto old = m_statuses.constFind(key);
        // A card without a cached status counts as changed, while one whose status is equal is not
        // repainted.
        if (old == m_statuses.constEnd() || !(*old == status)) {
            ++dirty;
            update(c.rect.toAlignedRect());
        }
        next.insert(key, std::move(status));
    }
    // Replaced rather than merged, so no status from the previous snapshot survives for a card
    // that is off screen now.
    m_statuses = std::move(next);
    m_lastDirty = dirty;
    // Headers show the selection of their group.
    if (m_mode == Mode::list)
        for (int i : visibleSections())
            update(headerRectOf(m_sections[std::size_t(i)]).toAlignedRect());
    // Comes after the swap because it scans m_statuses for a running test.
    updateTicking();
}

double ProxiesCanvas::headerHeight() const
{
    return listHeaderHeight(m_card.lines());
}

double ProxiesCanvas::rowExtent() const
{
    return getRowExtent(m_cardType, m_card.lines());
}

double ProxiesCanvas::itemHeight() const
{
    return getItemHeight(m_cardType, m_card.lines());
}

void ProxiesCanvas::relayout()
{
    // The work waits until someone needs the layout, so several setters in a row cost a single
    // pass.
    m_layoutDirty = true;
    update();
}

double ProxiesCanvas::laneWidth() const
{
    // Needs at least one lane. For a width of 832 and two lanes 16 apart, c is 800 and a lane is
    // (800 - 16) / 2 = 392 wide.
    const double c = std::max(width() - 2 * kSideMargin, 0.0);
    return std::max((c - (m_layout.lanes - 1) * m_layout.spacing) / m_layout.lanes, 0.0);
}

double ProxiesCanvas::laneLeft(int lane) const
{
    // In the same example lane 1 starts at 16 + 392 + 16 = 424 and ends at 816, which leaves the
    // side margin free.
    return kSideMargin + lane * (laneWidth() + m_layout.spacing);
}

double ProxiesCanvas::cellWidth() const
{
    // A list lane 392 wide has 372 left between its row margins, so two columns are (372 - 8) / 2
    // = 182 wide each. Grid cards take the widget's width without the row margins.
    const double inner = m_mode == Mode::grid ? std::max(width() - 2 * kSideMargin, 0.0)
                                              : std::max(laneWidth() - 2 * kRowMargin, 0.0);
    const int n = std::max(1, m_layout.columns);
    return std::max((inner - (n - 1) * kGap) / n, 0.0);
}

void ProxiesCanvas::ensureLayout()
{
    if (!m_layoutDirty)
        return;
    // Cleared before the work and not after it: setOffsetInternal() at the end asks for the
    // content extent, which calls this method again and would otherwise recurse without end.
    m_layoutDirty = false;
    if (m_mode == Mode::grid) {
        m_layout = ListLayout{1, tabColumns(width(), m_layoutStyle), std::max(width() - 2 * kSideMargin, 0.0), 0};
    } else {
        const double spacing = cardSpacing(m_viewMode, vantor_ui::adaptiveScaleOf(this));
        m_layout = listLayoutFor(width(), spacing, m_viewMode == 0, m_layoutStyle);
    }
    // Finished folds go before the sections read their openness, which then comes from m_unfolded
    // as exactly 0 or 1.
    std::erase_if(m_folds, [](const auto& f) { return !f.second->animating(); });
    m_sections.clear();
    m_lanes.assign(std::size_t(m_layout.lanes), {});
    std::vector<double> totals(std::size_t(m_layout.lanes), 0.0);
    const double h = m_mode == Mode::grid ? 0 : headerHeight();
    // Sections are stored lane by lane, so a lane's sections lie together; a section's index is
    // therefore not its group's.
    for (int lane = 0; lane < m_layout.lanes; ++lane)
        for (std::size_t i = std::size_t(lane); i < m_groups->size(); i += std::size_t(m_layout.lanes)) {
            // Groups are dealt out in turn. With five groups and two lanes, lane 0 gets groups 0,
            // 2 and 4 as sections 0 to 2, and lane 1 gets groups 1 and 3 as sections 3 and 4.
            Section s;
            s.group = int(i);
            s.lane = lane;
            // Tops count from the end of the top padding and ignore scrolling. Whoever needs a
            // widget position adds the padding and subtracts the offset.
            s.top = totals[std::size_t(lane)];
            s.header = h;
            s.rows = rowsOf(int((*m_groups)[i].all.size()), m_layout.columns);
            if (m_mode == Mode::grid) {
                s.openness = 1;
            } else {
                auto fold = m_folds.find((*m_groups)[i].name);
                s.openness = fold != m_folds.end() && fold->second->animating() ? fold->second->value()
                             : m_unfolded.contains((*m_groups)[i].name)             ? 1.0
                                                                                 : 0.0;
            }
            m_lanes[std::size_t(lane)].push_back(int(m_sections.size()));
            m_sections.push_back(s);
            totals[std::size_t(lane)] += sectionExtent(s);
        }
    // The content may have become shorter, so the old offset is clamped again now that the
    // sections are complete.
    setOffsetInternal(m_offset);
}

double ProxiesCanvas::sectionExtent(const Section& s) const
{
    if (m_mode == Mode::grid)
        return s.rows * rowExtent();
    // The header and the gap keep their size, and just the rows shrink with the fold. A header of
    // 60, a spacing of 8 and 200 of rows at openness 0.5 take 60 + 8 + 100 = 168.
    return s.header + m_layout.spacing + s.openness * s.rowsExtent(rowExtent());
}

double ProxiesCanvas::contentExtent() const
{
    // The cast lets const callers get an extent that fits the present state even if a setter has
    // just marked the layout dirty.
    const_cast<ProxiesCanvas*>(this)->ensureLayout();
    double longest = 0;
    for (const auto& lane : m_lanes)
        if (!lane.empty()) {
            // Sections are stacked within a lane, so its last one tells where the lane ends. The
            // longest lane sets the extent.
            const Section& last = m_sections[std::size_t(lane.back())];
            longest = std::max(longest, last.top + sectionExtent(last));
        }
    return m_topPadding + longest + m_bottomPadding;
}

double ProxiesCanvas::maxScrollOffset() const
{
    // Content shorter than the widget gives 0. A negative value would also break the clamp in
    // setOffsetInternal(), whose upper bound may not lie below its lower one.
    return std::max(0.0, contentExtent() - height());
}

// Leaves a running scroll animation alone, because that animation calls this on its ticks.
// jumpTo(), the wheel and the thumb stop it before they set an offset.
void ProxiesCanvas::setOffsetInternal(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    update();
}

void ProxiesCanvas::jumpTo(double offset)
{
    m_scrollAnimation.stop();
    ensureLayout();
    setOffsetInternal(offset);
}

void ProxiesCanvas::animateTo(double offset)
{
    if (!hasPosition())
        return;
    ensureLayout();
    // Clamped before the start so the easing runs out at a reachable offset instead of hitting the
    // end early. Each tick is clamped again, in case the content shrinks meanwhile.
    const double target = std::clamp(offset, 0.0, maxScrollOffset());
    m_scrollAnimation.start([this] { setOffsetInternal(m_scrollAnimation.value()); }, m_offset, target, kScrollDuration,
                            vantor_ui::Curves::easeOutCubic());
}

GroupOffsets ProxiesCanvas::groupOffsets() const
{
    if (m_mode == Mode::grid)
        return {};
    // Takes m_unfolded and not the running openness, so a fold in progress does not enter the
    // result. Lanes and columns are those of the last layout.
    return groupOffsetsFor(*m_groups, m_unfolded, m_layout.lanes, m_layout.columns, headerHeight(), rowExtent(),
                           m_layout.spacing);
}

QRectF ProxiesCanvas::cellRect(const Section& s, int proxy) const
{
    // Cards fill row by row: with three columns, card 7 sits in row 2, column 1, both counted from
    // 0. Rows advance by rowExtent(), while the card itself is itemHeight() high.
    const int n = std::max(1, m_layout.columns);
    const int row = proxy / n;
    const int col = proxy % n;
    const double cw = cellWidth();
    const double left = m_mode == Mode::grid ? kSideMargin : laneLeft(s.lane) + kRowMargin;
    const double y = m_topPadding + s.top + s.header + row * rowExtent() - m_offset;
    return QRectF(left + col * (cw + kGap), y, cw, itemHeight());
}

// Gives the header's top in content coordinates. It stays at the section's top until that scrolls
// past, then follows the offset, and is finally held back by the section's end. For a top of 100,
// a total of 260 and a header of 60 the limits are 100 and 300, so offset 50 gives 100, offset 180
// gives 180 and offset 400 gives 300.
double ProxiesCanvas::pinnedHeaderTop(const Section& s, double* floating, double* lift) const
{
    const bool unfolded = m_unfolded.contains((*m_groups)[std::size_t(s.group)].name);
    const double total = s.header + s.openness * s.rowsExtent(rowExtent());
    const double rowsUnder = unfolded && s.rows > 0 ? s.rowsExtent(rowExtent()) : 0;
    // How far the section's top has moved under the pinned top box.
    const double b = unfolded ? m_offset - s.top : 0;
    // floating climbs from 0 to 1 over the first 16 pixels. lift does too, but falls again over
    // the last 16 pixels of rows: with 200 of rows, b = 8 gives 0.5 for both, and b = 192 gives
    // floating 1 and lift 0.5. A folded group has b = 0 and gets 0 for both.
    if (floating)
        *floating = std::clamp(b / 16, 0.0, 1.0);
    if (lift)
        *lift = std::clamp(std::min(b, rowsUnder - b) / 16, 0.0, 1.0);
    return std::clamp(m_offset, s.top, std::max(s.top, s.top + total - s.header));
}

QRectF ProxiesCanvas::headerRectOf(const Section& s)
{
    const double top = pinnedHeaderTop(s, nullptr, nullptr);
    return QRectF(laneLeft(s.lane), m_topPadding + top - m_offset, laneWidth(), s.header);
}

std::vector<int> ProxiesCanvas::visibleSections()
{
    // The layout is refreshed here, so the returned indices fit m_sections. They hold until the
    // next layout and should not be kept longer.
    ensureLayout();
    std::vector<int> out;
    // Negative while the top padding is in view, since section tops start after it: offset 0 and a
    // padding of 20 give -20.
    const double from = m_offset - m_topPadding;
    const double to = from + height();
    for (const auto& lane : m_lanes) {
        // Sections of a lane are in offset order: find the first that reaches the viewport.
        auto first = std::partition_point(lane.begin(), lane.end(), [&](int i) {
            const Section& s = m_sections[std::size_t(i)];
            return s.top + sectionExtent(s) <= from;
        });
        for (auto it = first; it != lane.end(); ++it) {
            const Section& s = m_sections[std::size_t(*it)];
            if (s.top >= to)
                break;
            out.push_back(*it);
        }
    }
    return out;
}

std::vector<ProxiesCanvas::CardHit> ProxiesCanvas::visibleCards()
{
    std::vector<CardHit> out;
    const double r = rowExtent();
    for (int i : visibleSections()) {
        const Section& s = m_sections[std::size_t(i)];
        const double rowsTop = m_topPadding + s.top + s.header - m_offset;
        // While a group folds, just this much of its rows is showing, and rows below the cut yield
        // no cards.
        const double shown = m_mode == Mode::grid ? s.rows * r : s.openness * s.rowsExtent(r);
        if (shown <= 0)
            continue;
        // With rows every 50 pixels, 1000 of them shown, rowsTop at -120 and a widget 300 high,
        // the visible part runs from 120 to 420, which is rows 2 to 8.
        const double visibleTop = std::max(0.0, -rowsTop);
        const double visibleBottom = std::min(shown, height() - rowsTop);
        if (visibleBottom <= visibleTop)
            continue;
        const int firstRow = std::max(0, int(std::floor(visibleTop / r)));
        // If the view reaches the end of the rows exactly, the division gives one row too many,
        // hence the limit.
        const int lastRow = std::min(s.rows - 1, int(std::floor(visibleBottom / r)));
        const int n = std::max(1, m_layout.columns);
        const int count = int((*m_groups)[std::size_t(s.group)].all.size());
        for (int row = firstRow; row <= lastRow; ++row)
            for (int col = 0; col < n; ++col) {
                const int proxy = row * n + col;
                // The last row may hold fewer cards than there are columns.
                if (proxy >= count)
                    break;
                out.push_back(CardHit{s.group, proxy, cellRect(s, proxy), i});
            }
    }
    return out;
}

// Fills the cache on a miss. The reference points into the hash, and a later insert can move its
// entries, so copy the status before asking for another card.
const providers::CardStatus& ProxiesCanvas::cachedStatus(const Section& s, int proxy)
{
    const models::Group& g = (*m_groups)[std::size_t(s.group)];
    const models::Proxy& p = g.all[std::size_t(proxy)];
    const QString key = cardKey(g.name, p.name);
    auto it = m_statuses.find(key);
    if (it == m_statuses.end())
        it = m_statuses.insert(key, providers::cardStatusOf(m_snapshot, g.name, g.type, p, g.testUrl));
    return *it;
}

// Reads the cache without filling it: a card that has not been looked up since the cache was last
// replaced gives none.
std::optional<providers::CardStatus> ProxiesCanvas::statusOf(const QString& group, const QString& proxy)
{
    auto it = m_statuses.constFind(cardKey(group, proxy));
    if (it == m_statuses.constEnd())
        return std::nullopt;
    return *it;
}

ProxyCardLook ProxiesCanvas::cardLookOf(const Section& s, int proxy)
{
    const models::Proxy& p = (*m_groups)[std::size_t(s.group)].all[std::size_t(proxy)];
    ProxyCardLook look;
    look.name = p.name;
    look.type = p.type;
    look.status = cachedStatus(s, proxy);
    look.cardType = m_cardType;
    // The index is worked out from the address, so s has to be an element of m_sections itself. A
    // copy would give a meaningless number.
    const int index = int(&s - m_sections.data());
    const bool here = m_hover.section == index && m_hover.proxy == proxy;
    look.hovered = here && !m_hover.delay;
    look.delayHovered = here && m_hover.delay;
    // The pressed look needs the pointer to be on the pressed target still, so it goes away when
    // the pointer is dragged off and returns with it.
    look.pressed = look.hovered && m_press && *m_press == m_hover;
    // Focus set by a click is remembered but not outlined, because m_keyboardFocus is false then.
    if (m_focus && m_keyboardFocus && hasFocus() && m_focus->group == s.group && m_focus->proxy == proxy) {
        look.focused = !m_focus->delay;
        look.delayFocused = m_focus->delay;
    }
    return look;
}

GroupHeaderLook ProxiesCanvas::lookOf(const Section& s, double floating, double lift)
{
    const models::Group& g = (*m_groups)[std::size_t(s.group)];
    GroupHeaderLook look;
    look.name = g.name;
    look.typeName = models::groupTypeName(g.type);
    look.icon = g.icon;
    look.selectedName = providers::selectedNameIn(m_snapshot, g.name).value_or(QString());
    look.unfolded = m_unfolded.contains(g.name);
    // m_unfolded flips as soon as the group is toggled while openness follows the animation, so
    // the unfold counts as complete only at full openness.
    look.unfoldCompleted = look.unfolded && s.openness >= 1.0;
    look.testing = m_testing.contains(g.name);
    look.floating = floating;
    look.lift = lift;
    look.chevron = s.openness;
    look.iconStyle = m_iconStyle;
    const int index = int(&s - m_sections.data());
    if (m_hover.section == index && m_hover.header)
        look.hovered = m_hover.header;
    look.pressed = m_press && *m_press == m_hover && m_hover.section == index;
    return look;
}

// Searches the sections in view, so a group that is scrolled away gives none, just like an unknown
// name.
std::optional<QRectF> ProxiesCanvas::headerRect(const QString& group)
{
    for (int i : visibleSections())
        if ((*m_groups)[std::size_t(m_sections[std::size_t(i)].group)].name == group)
            return headerRectOf(m_sections[std::size_t(i)]);
    return std::nullopt;
}

std::optional<GroupHeaderLook> ProxiesCanvas::headerLook(const QString& group)
{
    for (int i : visibleSections()) {
        const Section& s = m_sections[std::size_t(i)];
        if ((*m_groups)[std::size_t(s.group)].name == group) {
            double floating = 0;
            double lift = 0;
            (void)pinnedHeaderTop(s, &floating, &lift);
            return lookOf(s, floating, lift);
        }
    }
    return std::nullopt;
}

void ProxiesCanvas::paintEvent(QPaintEvent* e)
{
    ensureLayout();
    QPainter p(this);
    p.setClipRect(e->rect());
    const vantor_ui::ColorScheme s = scheme();
    const bool dark = theme()->brightness() == vantor_ui::Brightness::dark;
    const SurfaceLevel surrounding = vantor_ui::SurfaceScope::of(this);
    const SurfaceLevel rowsLevel = vantor_ui::raised(surrounding);
    const double phase = canvasSpinnerPhase();
    const double r = rowExtent();
    const double radius = m_header.radius();
    const std::vector<int> sections = visibleSections();

    tellShown(sections);

    // Rows first, headers over them.
    for (int i : sections) {
        const Section& sec = m_sections[std::size_t(i)];
        const double rowsTop = m_topPadding + sec.top + sec.header - m_offset;
        const double shown = m_mode == Mode::grid ? sec.rows * r : sec.openness * sec.rowsExtent(r);
        if (shown <= 0)
            continue;
        if (m_mode == Mode::list) {
            // Behind the header's bottom corners down to the last row, so header and rows read as one card.
            const QRectF block(laneLeft(sec.lane), rowsTop - radius, laneWidth(), shown + radius);
            vantor_ui::AppShape::vertical(0, radius).fill(p, block, vantor_ui::colorOf(rowsLevel, s).toQColor());
        }
    }
    for (const CardHit& c : visibleCards()) {
        // Hover, focus and spinner updates ask for single cells, and this test keeps such a
        // repaint from drawing every visible card.
        if (!c.rect.intersects(QRectF(e->rect())))
            continue;
        const Section& sec = m_sections[std::size_t(c.section)];
        p.save();
        if (m_mode == Mode::list) {
            const double rowsTop = m_topPadding + sec.top + sec.header - m_offset;
            // Cards keep their full height during a fold and are cut off at its current edge, so
            // rows are uncovered rather than squeezed.
            p.setClipRect(QRectF(0, rowsTop, width(), sec.openness * sec.rowsExtent(r)), Qt::IntersectClip);
        }
        m_card.paint(p, c.rect, cardLookOf(sec, c.proxy), s, m_mode == Mode::list ? rowsLevel : surrounding, phase);
        p.restore();
    }
    if (m_mode == Mode::list) {
        const vantor_ui::Color page = vantor_ui::colorOf(surrounding, s);
        for (int i : sections) {
            const Section& sec = m_sections[std::size_t(i)];
            double floating = 0;
            double lift = 0;
            const double top = pinnedHeaderTop(sec, &floating, &lift);
            const QRectF rect(laneLeft(sec.lane), m_topPadding + top - m_offset, laneWidth(), sec.header);
            // The box is widened by 16 above and at the sides and by 24 below, so a header is
            // painted even if just the strip around it needs it.
            if (!rect.adjusted(-16, -16, 16, 24).intersects(QRectF(e->rect())))
                continue;
            if (floating > 0) {
                // Nothing scrolling underneath shows above or behind the pinned header.
                p.fillRect(QRectF(rect.left() - 1, 0, rect.width() + 2, rect.top() + rect.height() / 2), page.toQColor());
            }
            m_header.paint(p, rect, lookOf(sec, floating, lift), s, dark, surrounding, phase);
        }
    }
    // The scrollbar thumb, while there is something to scroll.
    if (maxScrollOffset() > 0) {
        const QRectF thumb = scrollbarThumb();
        const double emphasis = m_hover.scrollbar || m_thumbGrab ? 1.0 : 0.0;
        p.setRenderHint(QPainter::Antialiasing);
        const double w = vantor_ui::ScrollbarMetrics::thicknessAt(emphasis);
        // The thumb's box is as wide as the grab area. The pill is placed against its right side,
        // 2 pixels in.
        const QRectF pill(thumb.right() - w - 2, thumb.top(), w, thumb.height());
        vantor_ui::AppShape::all(w / 2).fill(
            p, pill, vantor_ui::ScrollbarMetrics::colorAt(s.onSurface, dark, emphasis, 1.0).toQColor());
    }
}

void ProxiesCanvas::tellShown(const std::vector<int>& sections)
{
    // Headers and cards are painted, not widgets: what the canvas shows is told to tools that read
    // the screen as the "shownRows" property, each row a map of "label" and "rect", where a press
    // on that rect does what the label names (a card selects, its delay tests, a header folds).
    const l10n::AppLocalizations tr;
    QVariantList shown;
    // The area begins below the top padding, and add() tests the centre of a box, so a row whose
    // middle lies outside it is not listed.
    const QRectF area = QRectF(rect()).adjusted(0, m_topPadding, 0, 0);
    const auto add = [&](const QString& label, const QRectF& box) {
        if (!label.isEmpty() && area.contains(box.center()))
            shown.push_back(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("rect"), box.toRect()}});
    };
    const double r = rowExtent();
    for (const CardHit& c : visibleCards()) {
        const Section& sec = m_sections[std::size_t(c.section)];
        // Only cards shown whole: an unfolding group's rows are clipped until they are open.
        const double rowsTop = m_topPadding + sec.top + sec.header - m_offset;
        const double shownRows = m_mode == Mode::grid ? sec.rows * r : sec.openness * sec.rowsExtent(r);
        // Half a pixel of slack absorbs rounding in the sums, so the last row of an open group is
        // not dropped by accident.
        if (c.rect.bottom() > rowsTop + shownRows + 0.5)
            continue;
        const ProxyCardLook look = cardLookOf(sec, c.proxy);
        add(look.name, c.rect);
        const QRectF delay = m_card.delayRectOf(c.rect, look);
        // With a test queued or running, a press on the delay display does nothing, so just the
        // card's name is listed.
        if (look.status.phase)
            continue;
        add(look.status.delay ? *l10n::delayText(look.status.delay) : tr.delayTest(), delay);
    }
    if (m_mode == Mode::list) {
        for (int i : sections) {
            const Section& sec = m_sections[std::size_t(i)];
            const QRectF header = headerRectOf(sec);
            const GroupHeaderLook look = lookOf(sec, 0, 0);
            // At openness 0 a header has no room to stay pinned and scrolls off with its section.
            // Once it slides above the padding it is no longer listed.
            if (header.top() < m_topPadding - 0.5 && sec.openness < 1)
                continue;
            const QRectF card = m_header.partRect(header, look, HeaderPart::card);
            add(look.name, card);
            // A group without a selection adds nothing here, because add() skips empty labels.
            add(look.selectedName, card);
            add(tr.delayTest(), m_header.partRect(header, look, HeaderPart::delayTest));
        }
    }
    // This runs on each paint, so the property is written only when the rows differ.
    if (property("shownRows").toList() != shown)
        setProperty("shownRows", shown);
}

QRectF ProxiesCanvas::scrollbarThumb() const
{
    // The track is inset by 2 at both ends: a height of 400 leaves 396, and a thumb that starts at
    // 0 has its top at y = 2. targetAt() tests this full 14 wide box, not the pill that is drawn.
    const double track = height() - 4;
    const vantor_ui::ScrollbarThumb t =
        vantor_ui::ScrollbarMetrics::thumbOf(m_offset, maxScrollOffset(), height(), track);
    return QRectF(width() - 14, 2 + t.start, 14, t.length);
}

void ProxiesCanvas::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    relayout();
    // Done now rather than at the next paint, so the offset is clamped to the new size and
    // groupOffsets(), which does not refresh the layout itself, sees the new columns.
    ensureLayout();
}

void ProxiesCanvas::scopeChanged(const QByteArray& key)
{
    // Row and header heights are computed from the card painter's lines, so the painters have to
    // be refreshed before the next layout reads them.
    m_card.refresh();
    m_header.refresh();
    relayout();
    KitWidget::scopeChanged(key);
}

void ProxiesCanvas::wheelEvent(QWheelEvent* e)
{
    // A device that reports pixels is followed exactly. Otherwise one notch of 120 units moves 64
    // pixels: scrolling down gives -120, so delta is -64 and the offset grows by 64.
    const double delta = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * 64;
    m_scrollAnimation.stop();
    ensureLayout();
    setOffsetInternal(m_offset - delta);
    // The pointer rests on whatever scrolled under it: its highlight and its text, not the last ones.
    setHover(targetAt(e->position()));
    showTooltipAt(e->position());
    e->accept();
}

ProxiesCanvas::Target ProxiesCanvas::targetAt(const QPointF& pos)
{
    Target t;
    // The thumb goes before the content, but the track beside it does not count: a press there
    // falls through to whatever header or card lies below.
    if (maxScrollOffset() > 0 && pos.x() >= width() - 14 && scrollbarThumb().contains(pos)) {
        t.scrollbar = true;
        return t;
    }
    const std::vector<int> sections = visibleSections();
    // Headers lie over rows, so they answer first.
    if (m_mode == Mode::list)
        for (int i : sections) {
            const Section& sec = m_sections[std::size_t(i)];
            const QRectF rect = headerRectOf(sec);
            if (!rect.contains(pos))
                continue;
            double floating = 0;
            double lift = 0;
            (void)pinnedHeaderTop(sec, &floating, &lift);
            t.section = i;
            t.header = m_header.partAt(rect, lookOf(sec, floating, lift), pos);
            return t;
        }
    for (const CardHit& c : visibleCards()) {
        if (!c.rect.contains(pos))
            continue;
        const Section& sec = m_sections[std::size_t(c.section)];
        t.section = c.section;
        t.proxy = c.proxy;
        t.delay = m_card.delayRectOf(c.rect, cardLookOf(sec, c.proxy)).contains(pos);
        return t;
    }
    return t;
}

void ProxiesCanvas::updateTarget(const Target& t)
{
    // A stored target can be older than the present layout, so its section index is tested before
    // use.
    if (t.section < 0 || t.section >= int(m_sections.size()))
        return;
    const Section& sec = m_sections[std::size_t(t.section)];
    if (t.header)
        update(headerRectOf(sec).toAlignedRect());
    else if (t.proxy >= 0)
        update(cellRect(sec, t.proxy).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void ProxiesCanvas::setHover(const Target& t)
{
    if (t == m_hover)
        return;
    const bool scrollbar = t.scrollbar != m_hover.scrollbar;
    updateTarget(m_hover);
    m_hover = t;
    updateTarget(m_hover);
    if (scrollbar)
        update(QRect(width() - 16, 0, 16, height()));
    setCursor(t.section >= 0 || t.scrollbar ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProxiesCanvas::mousePressEvent(QMouseEvent* e)
{
    const Target t = targetAt(e->position());
    setHover(t);
    if (t.scrollbar && e->button() == Qt::LeftButton) {
        // Remembers how far below the thumb's top it was grabbed, so the thumb does not jump under
        // the pointer on the first move.
        m_thumbGrab = e->position().y() - scrollbarThumb().top();
        return;
    }
    if (e->button() == Qt::RightButton) {
        // The menu opens on the press, not on the release, and for cards only. A right press
        // elsewhere does nothing.
        if (t.section >= 0 && t.proxy >= 0 && m_callbacks.menu) {
            const models::Group& g = (*m_groups)[std::size_t(m_sections[std::size_t(t.section)].group)];
            m_callbacks.menu(g, g.all[std::size_t(t.proxy)], e->globalPosition().toPoint());
        }
        return;
    }
    if (e->button() == Qt::LeftButton && t.section >= 0) {
        // Nothing is triggered yet: the release compares its own target with this one and acts if
        // they match.
        m_press = t;
        updateTarget(t);
        // A click moves the focus without outlining it. The next arrow key or Tab turns the
        // outline on.
        m_keyboardFocus = false;
        if (t.proxy >= 0)
            setFocusedCard(FocusedCard{m_sections[std::size_t(t.section)].group, t.proxy, false});
    }
}

void ProxiesCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (m_thumbGrab) {
        const double track = height() - 4;
        const vantor_ui::ScrollbarThumb thumb =
            vantor_ui::ScrollbarMetrics::thumbOf(m_offset, maxScrollOffset(), height(), track);
        // The thumb's travel. A 396 track and a thumb of 96 leave 300: grabbed 10 below its top
        // with the pointer at y = 162, start is 162 - 2 - 10 = 150, which is half the scroll
        // range. The minimum of 1 prevents a division by zero when the thumb fills the track.
        const double room = std::max(1.0, track - thumb.length);
        const double start = std::clamp(e->position().y() - 2 - *m_thumbGrab, 0.0, room);
        m_scrollAnimation.stop();
        setOffsetInternal(start / room * maxScrollOffset());
        return;
    }
    setHover(targetAt(e->position()));
    showTooltipAt(e->position());
}

void ProxiesCanvas::showTooltipAt(const QPointF& pos)
{
    // The kit's bubble, on the parts that carry a text.
    const Target t = targetAt(pos);
    const l10n::AppLocalizations tr;
    QString text;
    if (t.header == HeaderPart::scrollToSelected)
        text = tr.scrollToSelected();
    else if (t.header == HeaderPart::delayTest)
        text = tr.delayTest();
    else if (t.header == HeaderPart::fold && t.section >= 0)
        text = m_unfolded.contains((*m_groups)[std::size_t(m_sections[std::size_t(t.section)].group)].name) ? tr.showLess()
                                                                                                          : tr.showMore();
    else if (t.delay && t.section >= 0 && t.proxy >= 0) {
        const models::Group& g = (*m_groups)[std::size_t(m_sections[std::size_t(t.section)].group)];
        // value() returns a temporary that the reference keeps alive to the end of the block. A
        // card missing from the cache gives a default status.
        const auto& status = m_statuses.value(cardKey(g.name, g.all[std::size_t(t.proxy)].name));
        if (!status.phase && !status.delay)
            text = tr.delayTest();
    }
    vantor_ui::Tooltip::showPart(this, text, pos);
}

void ProxiesCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_thumbGrab) {
        m_thumbGrab.reset();
        update();
        return;
    }
    if (e->button() != Qt::LeftButton || !m_press)
        return;
    // Copied out because m_press has to be empty before the repaint, while the comparison below
    // still needs the target.
    const Target pressed = *m_press;
    m_press.reset();
    updateTarget(pressed);
    // Dragging off before letting go cancels the action, and so does moving from a card to its own
    // delay display, as those are different targets.
    const Target now = targetAt(e->position());
    if (!(now == pressed) || pressed.section < 0)
        return;
    // The index fits the present layout, because targetAt() has just found the same section.
    const models::Group& g = (*m_groups)[std::size_t(m_sections[std::size_t(pressed.section)].group)];
    if (pressed.header) {
        switch (*pressed.header) {
        case HeaderPart::card:
        case HeaderPart::fold:
            if (m_callbacks.toggle)
                m_callbacks.toggle(g.name);
            break;
        case HeaderPart::scrollToSelected:
            if (m_callbacks.scrollToSelected)
                m_callbacks.scrollToSelected(g.name);
            break;
        case HeaderPart::delayTest:
            // Disabled while the group is under test.
            if (!m_testing.contains(g.name) && m_callbacks.testGroup)
                m_callbacks.testGroup(g.name);
            break;
        }
        return;
    }
    if (pressed.proxy < 0)
        return;
    const models::Proxy& proxy = g.all[std::size_t(pressed.proxy)];
    if (pressed.delay) {
        const auto& status = m_statuses.value(cardKey(g.name, proxy.name));
        // A queued or running test takes no tap.
        if (!status.phase && m_callbacks.testProxy)
            m_callbacks.testProxy(g, proxy);
        return;
    }
    if (m_callbacks.select)
        m_callbacks.select(g, proxy);
}

void ProxiesCanvas::leaveEvent(QEvent* e)
{
    KitWidget::leaveEvent(e);
    vantor_ui::Tooltip::showPart(this, QString());
    // A thumb drag continues outside the widget, so its highlight stays meanwhile.
    if (!m_thumbGrab)
        setHover({});
}

bool ProxiesCanvas::event(QEvent* e)
{
    // Card and header measures depend on the scope around the canvas, so they are taken again
    // after a new parent or a show, provided a scope is found.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        && vantor_ui::MeasureScope::ScopeType::maybeOf(this, false)) {
        m_card.refresh();
        m_header.refresh();
        relayout();
    }
    return KitWidget::event(e);
}

int ProxiesCanvas::sectionOfGroup(int group) const
{
    // Sections are stored lane by lane, so a group's index cannot be used directly and has to be
    // searched for.
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].group == group)
            return int(i);
    return -1;
}

std::vector<ProxiesCanvas::FocusedCard> ProxiesCanvas::focusOrder()
{
    ensureLayout();
    std::vector<FocusedCard> out;
    // The order follows the sections: groups 0, 2 and 4 come before 1 and 3 with two lanes, and
    // folded groups of a list are left out. Cards of one group lie together, which moveFocus()
    // relies on to step between groups.
    for (const Section& s : m_sections) {
        if (m_mode == Mode::list && !m_unfolded.contains((*m_groups)[std::size_t(s.group)].name))
            continue;
        const int count = int((*m_groups)[std::size_t(s.group)].all.size());
        for (int p = 0; p < count; ++p)
            out.push_back(FocusedCard{s.group, p, false});
    }
    return out;
}

void ProxiesCanvas::setFocusedCard(std::optional<FocusedCard> focus)
{
    if (focus == m_focus)
        return;
    // Called on both sides of the assignment because it repaints whichever card m_focus names at
    // that moment: first the one losing the focus, then the one getting it.
    updateFocusedCard();
    m_focus = focus;
    updateFocusedCard();
}

void ProxiesCanvas::updateFocusedCard()
{
    if (!m_focus)
        return;
    const int section = sectionOfGroup(m_focus->group);
    if (section >= 0)
        update(cellRect(m_sections[std::size_t(section)], m_focus->proxy).toAlignedRect().adjusted(-4, -4, 4, 4));
}

void ProxiesCanvas::revealFocus()
{
    if (!m_focus)
        return;
    const int section = sectionOfGroup(m_focus->group);
    if (section < 0)
        return;
    const QRectF cell = cellRect(m_sections[std::size_t(section)], m_focus->proxy);
    // Clear of the pinned header above the rows in list mode.
    const double top = m_topPadding + (m_mode == Mode::list ? headerHeight() : 0);
    // Scrolls just far enough. With a padding of 20 and a header of 60, top is 80, so a card at 50
    // moves the offset back by 30. A card already between the limits stays put.
    if (cell.top() < top)
        jumpTo(m_offset - (top - cell.top()));
    else if (cell.bottom() > height() - m_bottomPadding)
        jumpTo(m_offset + cell.bottom() - (height() - m_bottomPadding));
}

void ProxiesCanvas::moveFocus(int key)
{
    // The first arrow key after a click turns the outline on, and the same key still moves the
    // focus.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        updateFocusedCard();
    }
    const std::vector<FocusedCard> order = focusOrder();
    if (order.empty())
        return;
    if (!m_focus) {
        setFocusedCard(order.front());
        revealFocus();
        return;
    }
    FocusedCard at = *m_focus;
    // Entries of the focus order have no delay flag, so it is cleared for the search. m_focus
    // still tells whether the card or its delay display had the focus.
    at.delay = false;
    const auto it = std::find(order.begin(), order.end(), at);
    // The card is missing from the order when its group has been folded, and the focus then
    // restarts at the first card.
    if (it == order.end()) {
        setFocusedCard(order.front());
        revealFocus();
        return;
    }
    const int index = int(it - order.begin());
    const int n = std::max(1, m_layout.columns);
    const int count = int((*m_groups)[std::size_t(at.group)].all.size());
    std::optional<FocusedCard> next;
    switch (key) {
    case Qt::Key_Right:
        // The card's delay display first, then the next card.
        if (!m_focus->delay)
            next = FocusedCard{at.group, at.proxy, true};
        else if (index + 1 < int(order.size()))
            next = order[std::size_t(index + 1)];
        break;
    // From the delay display it returns to the same card. From a card it goes to the previous card
    // itself, not to that card's delay display.
    case Qt::Key_Left:
        if (m_focus->delay)
            next = at;
        else if (index > 0)
            next = order[std::size_t(index - 1)];
        break;
    // With three columns and eight cards, card 4 leads to card 7. Card 5 has nothing below it, but
    // a shorter row follows, so it also leads to card 7. Card 6 is in the last row and moves on by
    // 8 - 6 = 2 places, to the next group.
    case Qt::Key_Down:
        if (at.proxy + n < count)
            next = FocusedCard{at.group, at.proxy + n, false};
        else if (at.proxy / n < (count - 1) / n)
            next = FocusedCard{at.group, count - 1, false};
        else if (index + (count - at.proxy) < int(order.size()))
            next = order[std::size_t(index + (count - at.proxy))]; // the next group's first card
        break;
    // index - at.proxy is the place of this group's first card, so one less is the end of the
    // group before: card 2 at place 10 has its first card at 8 and leads to 7.
    case Qt::Key_Up:
        if (at.proxy - n >= 0)
            next = FocusedCard{at.group, at.proxy - n, false};
        else if (index - at.proxy - 1 >= 0)
            next = order[std::size_t(index - at.proxy - 1)]; // the previous group's last card
        break;
    default:
        break;
    }
    if (!next)
        return;
    setFocusedCard(next);
    revealFocus();
}

void ProxiesCanvas::keyPressEvent(QKeyEvent* e)
{
    // Arrows on the keypad carry their own modifier, which must not count. Any other modifier
    // passes an arrow on to the base class.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods != Qt::NoModifier)
            break;
        moveFocus(e->key());
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select: {
        // Both indices are tested before they are used, and a key that finds no card goes to the
        // base class.
        if (!m_focus || m_focus->group < 0 || m_focus->group >= int(m_groups->size()))
            break;
        const models::Group& g = (*m_groups)[std::size_t(m_focus->group)];
        if (m_focus->proxy < 0 || m_focus->proxy >= int(g.all.size()))
            break;
        const models::Proxy& proxy = g.all[std::size_t(m_focus->proxy)];
        // On the delay display the activate key starts a test even while one is queued or running.
        if (m_focus->delay) {
            if (m_callbacks.testProxy)
                m_callbacks.testProxy(g, proxy);
        } else if (m_callbacks.select) {
            m_callbacks.select(g, proxy);
        }
        e->accept();
        return;
    }
    default:
        break;
    }
    KitWidget::keyPressEvent(e);
}

bool ProxiesCanvas::focusNextPrevChild(bool next)
{
    // Tab walks the cards (never their delay displays), then leaves the canvas at either end.
    if (hasFocus()) {
        const std::vector<FocusedCard> order = focusOrder();
        FocusedCard at = m_focus.value_or(FocusedCard{});
        at.delay = false;
        const auto it = std::find(order.begin(), order.end(), at);
        if (it != order.end()) {
            const auto index = it - order.begin();
            // With five cards, Tab on index 4 gives 5 and Shift+Tab on index 0 gives -1. Both lie
            // outside the order, so the base class moves the focus to another widget.
            const auto target = index + (next ? 1 : -1);
            if (target >= 0 && target < std::ptrdiff_t(order.size())) {
                m_keyboardFocus = true;
                setFocusedCard(order[std::size_t(target)]);
                revealFocus();
                return true;
            }
        }
    }
    return KitWidget::focusNextPrevChild(next);
}

void ProxiesCanvas::focusInEvent(QFocusEvent* e)
{
    KitWidget::focusInEvent(e);
    m_keyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    // A card in a folded group cannot hold the focus, so a new one is chosen. Otherwise the card
    // focused last gets it back.
    if (!m_focus || (m_mode == Mode::list && sectionOfGroup(m_focus->group) >= 0
                     && !m_unfolded.contains((*m_groups)[std::size_t(m_focus->group)].name))) {
        const std::vector<FocusedCard> order = focusOrder();
        if (!order.empty()) {
            // Entering backwards lands on the last card.
            m_focus = e->reason() == Qt::BacktabFocusReason ? order.back() : order.front();
            revealFocus();
        }
    }
    updateFocusedCard();
}

void ProxiesCanvas::focusOutEvent(QFocusEvent* e)
{
    KitWidget::focusOutEvent(e);
    // cardLookOf() tests hasFocus(), so this repaint removes the outline while m_focus remembers
    // the card.
    updateFocusedCard();
}

void ProxiesCanvas::updateTicking()
{
    // A group under test is enough to keep the ticker running. Failing that, the cached statuses
    // are searched for a running test, and a merely queued one does not count.
    bool spinning = !m_testing.isEmpty();
    for (auto it = m_statuses.cbegin(); !spinning && it != m_statuses.cend(); ++it)
        spinning = it->phase == providers::DelayTestPhase::running;
    if (spinning && !m_spinner.isActive())
        m_spinner.start();
    else if (!spinning && m_spinner.isActive())
        m_spinner.stop();
}

} // namespace kolven::views::proxies
