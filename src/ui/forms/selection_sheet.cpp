/*
 * Shows choices in sections and turns taps into picks. A search, a fold, a changed status or an
 * item that has gone all end in rebuild(), which works out the matches again, hands the sections
 * to the list through the Rows delegate and decides what the body shows. Two numberings meet here:
 * a Position counts in the caller's own sections and stays the same for the life of the view,
 * while the delegate's section and row count in m_matching and shift with each rebuild. In removal
 * mode a pick first fades in m_leaving, then moves to m_left, which the matching leaves out.
 */
#include "ui/forms/selection_sheet.h"

#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/context.h"

#include <QStackedLayout>

namespace kolven::ui {

namespace {

constexpr int kSelectionRowKind = 1;
constexpr vantor_ui::Duration kLeaveDuration = std::chrono::milliseconds(300);

} // namespace

// The shown sections as the list's grouped sections, one widget row per item.
class SelectionSheetView::Rows final : public vantor_ui::SectionedListDelegate {
public:
    explicit Rows(SelectionSheetView& view) : SectionedListDelegate(&view), m_view(view) {}

    // Translates the list's numbering into the view's own. If section 0 has no match and section 1
    // matches with items 2 and 5, the list's section 0, row 1 is position {1, 5}. The numbers must
    // belong to the present m_matching.
    [[nodiscard]] Position positionOf(int section, int row) const
    {
        const Match& m = m_view.m_matching[std::size_t(section)];
        return {m.section, m.items[std::size_t(row)]};
    }
    // The key names the item and not its place in the list, so an item keeps its key when a search
    // or a removal moves it.
    vantor_ui::RowKey rowKey(int section, int row) const override
    {
        const Position p = positionOf(section, row);
        return m_view.m_keys[std::size_t(p.first)][std::size_t(p.second)];
    }
    int rowKind(int, int) const override { return kSelectionRowKind; }
    double estimateRow(double) const override { return kEstimatedRow; }
    QWidget* createRow(int) override
    {
        auto* item = new vantor_ui::DecorationListItem();
        item->setObjectName(QStringLiteral("SelectionRow"));
        return item;
    }
    // Sets each part of the row on each call, clearing the subtitle and the check mark when there
    // are none, so that nothing of an earlier item stays on a widget that is bound again.
    void bindRow(QWidget* widget, int section, int row, vantor_ui::ItemPosition position) override
    {
        auto* item = static_cast<vantor_ui::DecorationListItem*>(widget);
        const Position p = positionOf(section, row);
        const SelectionSheetView::Item& data = m_view.m_args.sections[std::size_t(p.first)].items[std::size_t(p.second)];
        auto* label = new vantor_ui::TooltipText(data.label, vantor_ui::BuildContextExtension::listTitleStyle(item), 1);
        // A title builder receives the finished label and returns the widget to use as title;
        // without one the label itself is the title.
        item->row()->setTitle(m_view.m_args.titleBuilder ? m_view.m_args.titleBuilder(p, label) : label);
        if (data.subtitle)
            item->row()->setSubtitle(
                new vantor_ui::TooltipText(*data.subtitle, vantor_ui::BuildContextExtension::listSubtitleStyle(item), 2));
        else
            item->row()->setSubtitle(nullptr);
        const bool current = m_view.m_args.isCurrent && m_view.m_args.isCurrent(p);
        item->row()->setTrailing(current ? new vantor_ui::SelectionCheck() : nullptr);
        item->setAccessibleName(data.label);
        item->setPosition(position);
        // The tap keeps the position rather than section and row, which may name another item
        // after the next rebuild.
        auto* view = &m_view;
        item->setOptions({.selected = current,
                          .hasError = false,
                          .onTap = m_view.m_scope.bind([view, p] { view->select(p); })});
    }
    // m_open holds the view's own section numbers, so the shown number is translated before the
    // toggle.
    void activateHeader(int section) override
    {
        m_view.toggleSection(m_view.m_matching[std::size_t(section)].section);
    }
    // A row follows its own item's fade, a header or a gap the fade of its whole section; other
    // entries are fully present.
    double presenceOf(int index) const override
    {
        const Item& i = itemAt(index);
        if (i.type == Item::Type::row)
            return m_view.presenceOf(positionOf(i.section, i.row));
        if (i.type == Item::Type::header || i.type == Item::Type::gap)
            return m_view.headerPresence(i.section);
        return 1.0;
    }

private:
    SelectionSheetView& m_view;
};

SelectionSheetView::SelectionSheetView(Args args, QWidget* parent)
    : KitWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("SelectionSheet"));
    for (const Section& s : m_args.sections) {
        m_total += int(s.items.size());
        // The searched text of each item is made once: the lists can be long.
        std::vector<QString> texts;
        std::vector<QString> keys;
        texts.reserve(s.items.size());
        keys.reserve(s.items.size());
        // The sections handled so far give the number: in the second section m_texts.size() is 1,
        // so its third item gets the key "1:2".
        const QString section = QString::number(m_texts.size()) + QLatin1Char(':');
        for (const Item& item : s.items) {
            texts.push_back(util::SearchQuery::textOf({item.label, item.subtitle}));
            // Every keystroke asks every shown row for its key: the keys are made once too.
            keys.push_back(section + QString::number(keys.size()));
        }
        m_texts.push_back(std::move(texts));
        m_keys.push_back(std::move(keys));
    }
    m_rows = std::make_unique<Rows>(*this);
    m_body = new QWidget;
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    m_stack = new QStackedLayout(m_body);
    m_list = new vantor_ui::VirtualList;
    m_list->setDelegate(m_rows.get());
    m_stack->addWidget(m_list);
    if (m_args.status) {
        m_status = m_args.status;
        m_stack->addWidget(m_status);
    }
    Scaffold::Args bar;
    bar.title = m_args.title;
    bar.body = m_body;
    m_scaffold = new Scaffold(std::move(bar), this);
    rebuild();
}

// Members are destroyed before the QObject base deletes the child widgets, so m_rows would be gone
// while the list still stood. Deleting the scaffold here takes the list away while its delegate is
// alive.
SelectionSheetView::~SelectionSheetView()
{
    // The list asks its delegate while it goes.
    delete m_scaffold;
}

// An empty query matches every item. The texts are indexed like the sections in m_args, because
// the constructor fills both in the same order.
bool SelectionSheetView::matches(const Position& p) const
{
    return !m_query.isNotEmpty() || m_query.matchesText(m_texts[std::size_t(p.first)][std::size_t(p.second)]);
}

// Items still fading are kept, since only m_left is left out; their rows must stay in the list
// until the motion ends. Dropping empty sections is what makes shown and own section numbers
// differ.
std::vector<SelectionSheetView::Match> SelectionSheetView::matchingSections() const
{
    std::vector<Match> out;
    for (int s = 0; s < int(m_args.sections.size()); ++s) {
        Match m{s, {}};
        const int n = int(m_args.sections[std::size_t(s)].items.size());
        m.items.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            if (!m_left.count({s, i}) && matches({s, i}))
                m.items.push_back(i);
        if (!m.items.empty())
            out.push_back(std::move(m));
    }
    return out;
}

int SelectionSheetView::matchingCount() const
{
    int n = 0;
    for (const Match& m : m_matching)
        n += int(m.items.size());
    return n;
}

// Looks only at what m_matching holds, so a current value that the search hides gives no result.
std::optional<SelectionSheetView::Position> SelectionSheetView::located() const
{
    if (!m_args.isCurrent)
        return std::nullopt;
    for (const Match& m : m_matching)
        for (int i : m.items)
            if (m_args.isCurrent({m.section, i}))
                return Position{m.section, i};
    return std::nullopt;
}

// m_total counts the items given at the start, so removals do not take the search away: of 12
// items with 5 gone, 7 remain and the search is still offered.
bool SelectionSheetView::offersSearch() const
{
    return m_query.isNotEmpty() || m_total >= kSearchThreshold;
}

void SelectionSheetView::rebuild()
{
    // Replaced before the list hears of a change, because the delegate's keys, rows and presence
    // values are all read through m_matching.
    m_matching = matchingSections();
    std::vector<vantor_ui::ListSection> sections;
    for (const Match& m : m_matching) {
        const auto& title = m_args.sections[std::size_t(m.section)].title;
        // Stays unset for a section that cannot fold, which is one without a title or any section
        // of a sheet that is not collapsible.
        std::optional<bool> open;
        if (m_args.collapsible && title)
            open = isOpen(m.section);
        sections.push_back(
            {.key = QString::number(m.section), .title = title.value_or(QString()), .count = int(m.items.size()), .open = open});
    }
    m_rows->setSections(std::move(sections));
    m_list->applyKeys();
    m_list->rowsChanged(0, m_rows->count());

    // The body: the status while there is one, the empty or no-results state, else the list.
    const int count = matchingCount();
    // A status wins over everything else. With no matches, no query and no empty text the list
    // itself stays, showing nothing. Items in folded sections count as matches, so folding them
    // all does not bring up the empty state.
    Showing showing = Showing::list;
    if (m_status)
        showing = Showing::status;
    else if (count == 0 && (m_args.emptyText || m_query.isNotEmpty()))
        showing = m_query.isNotEmpty() ? Showing::noResults : Showing::empty;
    // The empty and no-results widgets are made anew on each rebuild, even if the state is
    // unchanged. After this block m_empty is set exactly when one of these two states is shown,
    // which the stack below relies on.
    if (showing != m_showing || (showing != Showing::list && showing != Showing::status)) {
        if (m_empty) {
            m_stack->removeWidget(m_empty);
            m_empty->deleteLater();
            m_empty = nullptr;
        }
        if (showing == Showing::noResults)
            m_empty = new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n::currentAppLocalizations().noSearchResults());
        else if (showing == Showing::empty)
            m_empty = new vantor_ui::NullStatus(dataIllustration(), m_args.emptyText);
        if (m_empty)
            m_stack->addWidget(m_empty);
    }
    m_showing = showing;
    m_stack->setCurrentWidget(showing == Showing::status ? m_status.data()
                              : (showing == Showing::list ? static_cast<QWidget*>(m_list) : m_empty));

    // Search in the bar from ten choices on, and for as long as something is typed.
    if (offersSearch()) {
        auto* self = this;
        m_scaffold->setSearchState(AppBarSearchState{.onSearch = m_scope.bind([self](const QString& t) { self->search(t); })});
    } else {
        m_scaffold->setSearchState(std::nullopt);
    }

    // The first time the current value is shown, it is brought into view once.
    if (!m_revealScheduled && !m_status && located()) {
        // The first rebuild runs in the constructor, before the list has a size, so the scroll
        // waits until after a frame. The flag is set now so that later rebuilds schedule no second
        // one. While a status is shown nothing is scheduled, and the rebuild after its removal
        // does it.
        m_revealScheduled = true;
        vantor_ui::FrameClock::instance().addPostFrameCallback(m_scope.bind([this] { revealSelected(); }));
    }
}

void SelectionSheetView::revealSelected()
{
    // Asked again, because a search or a new current value may have come between the scheduling
    // and this call.
    const auto at = located();
    if (!at)
        return;
    int section = -1;
    int row = -1;
    // The way back from positionOf: with section 1 shown first and its items 2 and 5 matching,
    // position {1, 5} becomes section 0, row 1.
    for (int s = 0; s < int(m_matching.size()); ++s) {
        if (m_matching[std::size_t(s)].section != at->first)
            continue;
        const auto& items = m_matching[std::size_t(s)].items;
        const auto it = std::find(items.begin(), items.end(), at->second);
        section = s;
        row = int(it - items.begin());
    }
    const int index = m_rows->indexOf(section, row);
    if (index < 0)
        return;
    if (const auto rect = m_list->rowRect(index)) {
        // Entirely visible: leave it where it is.
        if (rect->top() >= 0 && rect->bottom() <= m_list->viewport()->height())
            return;
    }
    m_list->revealIndex(index);
}

void SelectionSheetView::search(const QString& text)
{
    m_query = util::SearchQuery(text);
    rebuild();
}

bool SelectionSheetView::isOpen(int section) const
{
    return !m_args.collapsible || m_query.isNotEmpty() || m_open.count(section) > 0;
}

void SelectionSheetView::toggleSection(int section)
{
    // While searching every section stays open.
    if (!m_args.collapsible || m_query.isNotEmpty())
        return;
    // erase returns how many entries it removed: an open section is folded by it, and a zero means
    // it was folded and is now opened.
    if (!m_open.erase(section))
        m_open.insert(section);
    rebuild();
}

// The current value affects neither the matches nor the keys, so the rows are bound again without
// a rebuild.
void SelectionSheetView::refreshCurrent()
{
    m_list->rowsChanged(0, m_rows->count());
}

void SelectionSheetView::setStatus(QWidget* status)
{
    if (m_status) {
        m_stack->removeWidget(m_status);
        m_status->deleteLater();
    }
    m_status = status;
    if (m_status)
        m_stack->addWidget(m_status);
    rebuild();
}

double SelectionSheetView::presenceOf(const Position& p) const
{
    const auto it = m_leaving.find(p);
    return it == m_leaving.end() ? 1.0 : it->second->value();
}

// Takes the shown section number. One item that is not leaving keeps the header whole. If A starts
// to leave and then B, the last one, the header stays at 1.0 until B starts and then follows B.
// m_leaveOrder keeps finished items too, hence the check against m_leaving.
double SelectionSheetView::headerPresence(int shownSection) const
{
    // A section whose every item is leaving fades with the last of them to start leaving.
    if (shownSection < 0 || shownSection >= int(m_matching.size()))
        return 1.0;
    const Match& m = m_matching[std::size_t(shownSection)];
    for (int i : m.items)
        if (!m_leaving.count({m.section, i}))
            return 1.0;
    for (auto it = m_leaveOrder.rbegin(); it != m_leaveOrder.rend(); ++it)
        if (it->first == m.section && m_leaving.count(*it))
            return presenceOf(*it);
    return 1.0;
}

void SelectionSheetView::select(const Position& position)
{
    if (m_args.onSelected)
        m_args.onSelected(position);
    if (!m_args.removeOnSelect)
        return;
    // Counts items hidden by the search as well, but not those already fading. With two items, A
    // fading and B tapped, nothing is left and the sheet closes at once.
    bool anyLeft = false;
    for (int s = 0; s < int(m_args.sections.size()) && !anyLeft; ++s)
        for (int i = 0; i < int(m_args.sections[std::size_t(s)].items.size()); ++i) {
            const Position p{s, i};
            if (p != position && !m_left.count(p) && !m_leaving.count(p)) {
                anyLeft = true;
                break;
            }
        }
    if (!anyLeft) {
        // The last choice: the sheet closes instead of animating it away.
        if (vantor_ui::Route* route = vantor_ui::Route::of(this); route && route->navigator())
            route->navigator()->popRoute(route);
        return;
    }
    if (m_leaving.count(position) || m_left.count(position))
        return;
    auto animation = std::make_unique<vantor_ui::SimpleAnimation>();
    vantor_ui::SimpleAnimation* a = animation.get();
    // The map owns the motion before it starts, so presenceOf and left() can find it from the
    // first step. The plain pointer stays valid for the callback until left() takes the entry out.
    m_leaving.emplace(position, std::move(animation));
    m_leaveOrder.push_back(position);
    a->start(m_scope.bind([this, a, position] {
                 m_list->presenceChanged();
                 if (!a->animating())
                     left(position);
             }),
             1.0, 0.0, vantor_ui::BuildContextExtension::motionDuration(this, kLeaveDuration),
             vantor_ui::Curves::easeInOut());
}

void SelectionSheetView::left(const Position& position)
{
    m_left.insert(position);
    // The animation is still on the stack of its own callback: let it go after this turn.
    auto it = m_leaving.find(position);
    if (it != m_leaving.end()) {
        // The queued empty function holds the last reference and frees the animation once it has
        // run. The pointer is shared because a function object holding a unique_ptr could not be
        // copied.
        std::shared_ptr<vantor_ui::SimpleAnimation> done(std::move(it->second));
        m_leaving.erase(it);
        QMetaObject::invokeMethod(this, [done] {}, Qt::QueuedConnection);
    }
    rebuild();
}

// No layout manages the scaffold, so it is sized by hand. The list's padding is worked out again
// here, since it depends on the insets around the list.
void SelectionSheetView::resizeEvent(QResizeEvent*)
{
    m_scaffold->setGeometry(rect());
    const double top = vantor_ui::BuildContextExtension::sectionsTopPadding(m_list);
    const double bottom = vantor_ui::BuildContextExtension::bottomInset(m_list) + 20;
    m_list->setPadding({16, top, 16, bottom});
}

} // namespace kolven::ui
