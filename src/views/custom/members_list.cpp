/*
 * Shows the edited record's members as rows and turns drags and remove clicks into new member
 * lists. refresh() reads the members and their looks and merges them with the rows still fading
 * out into m_entries, which the row delegate then binds by index. m_shown holds just the current
 * members, so m_entries can be longer than m_shown while a removed row fades. reorder() and
 * remove() leave the rows alone: they hand a new list to store, and the rows follow at the next
 * refresh(). The transitions object drives the motion by calling fade(), and handleLeft() when a
 * row has left.
 */
#include "views/custom/members_list.h"

#include "ui/page_lists.h"
#include "ui/forms/entry_button.h"
#include "ui/forms/form_row.h"
#include "ui/forms/info_message_button.h"
#include "ui/list_item.h"
#include "ui/refresh_soon.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::custom {

namespace {

// The chip colours of a kind: filters tertiary, exclude filters the error pair, the rest secondary.
std::pair<vantor_ui::Color, vantor_ui::Color> chipColorsOf(MemberKind kind, const vantor_ui::ColorScheme& s)
{
    if (kind == MemberKind::filter)
        return {s.tertiaryContainer, s.onTertiaryContainer};
    if (kind == MemberKind::excludeFilter)
        return {s.errorContainer, s.onErrorContainer};
    return {s.secondaryContainer, s.onSecondaryContainer};
}

// The kind comes first so that equal names of different kinds stay apart: name "HK" under kinds 0
// and 1 gives "0:HK" and "1:HK". Transitions, rows and lookups all go by this key, so it must not
// depend on the look or the position.
vantor_ui::RowKey memberKey(const Member& m)
{
    return QString::number(int(m.kind)) + QLatin1Char(':') + m.name;
}

} // namespace

// One widget row per member; the same member is the same row across updates.
class MembersList::Rows final : public vantor_ui::ListDelegate {
public:
    static constexpr int kMemberRow = 1;
    explicit Rows(MembersList& view) : m_view(view) {}

    int count() const override { return int(m_view.m_entries.size()); }
    vantor_ui::RowKey keyOf(int index) const override { return memberKey(m_view.m_entries[std::size_t(index)].member); }
    double estimateExtent(std::optional<int>, double) const override { return ui::ListItem::kMinHeight + 8; }
    int kindOf(int) const override { return kMemberRow; }
    QWidget* createRow(int) override { return new vantor_ui::DecorationListItem(); }
    void bindRow(QWidget* widget, int index) override
    {
        auto* item = static_cast<vantor_ui::DecorationListItem*>(widget);
        // Copied, since the remove handler below keeps it after m_entries has changed; the look is
        // needed just during the binding and can stay a reference.
        const Member member = m_view.m_entries[std::size_t(index)].member;
        const MemberLook& look = m_view.m_entries[std::size_t(index)].look;
        // A row on its way out takes no press or drag.
        item->setAttribute(Qt::WA_TransparentForMouseEvents, m_view.isLeaving(member));
        vantor_ui::setOpacityEffect(item, m_view.presenceOf(member));
        // A click can arrive after the view is gone, hence the guarded pointer. The handler names
        // the member and not its index, so it still means the same member after rows have moved.
        QPointer<MembersList> view(&m_view);
        auto* remove = new ui::EntryButton([view, member] {
            if (view)
                view->remove(member);
        }, false);
        item->row()->setLeading(remove);
        item->row()->setTitleText(look.title);
        vantor_ui::Tooltip::set(item, look.title);
        item->setAccessibleName(look.title);
        if (look.chip) {
            const auto [background, foreground] = chipColorsOf(member.kind, m_view.scheme());
            // The chip hugs its text at the start of the subtitle line.
            auto* line = new QWidget;
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 2, 0, 0);
            lineLayout->addWidget(new vantor_ui::TonalChip(*look.chip, background, foreground));
            lineLayout->addStretch(1);
            item->row()->setSubtitle(line);
        } else {
            // Set in this branch too, because the same widget can be bound again after its look
            // has lost the chip. The trailing button, the property and the error option below are
            // likewise set for both outcomes.
            item->row()->setSubtitle(nullptr);
        }
        item->row()->setTrailing(look.invalid ? new ui::InfoMessageButton(*look.invalid) : nullptr);
        item->setProperty("hasIssues", look.invalid.has_value());
        item->setOptions({.hasError = look.invalid.has_value()});
        // A leaving row asks the transitions for its position, while the others are placed as if
        // it were already gone. With A, B leaving and C, C has staying index 1 in a group of 2 and
        // is thus placed as its last row.
        item->setPosition(m_view.m_transitions->isLeaving(memberKey(member))
                              ? m_view.m_transitions->positionOf(memberKey(member))
                              : vantor_ui::itemPositionInGroup(int(m_view.m_shown.size()), stayingIndex(index)));
    }

private:
    // The row's place among the rows that stay.
    int stayingIndex(int index) const
    {
        // Adds 1 for each earlier row that stays, the negated bool counting as 0 or 1.
        int n = 0;
        for (int i = 0; i < index; ++i)
            n += !m_view.isLeaving(m_view.m_entries[std::size_t(i)].member);
        return n;
    }

    MembersList& m_view;
};

// members, lookOf and store are called without a check, so they must be set; onAdd may be empty.
// The closing refresh() needs m_list, m_rows and m_transitions, so it has to stay after they are
// set up.
MembersList::MembersList(Args args, QWidget* parent)
    : KitWidget(parent), m_args(std::move(args)), m_rows(std::make_unique<Rows>(*this))
    , m_transitions(std::make_unique<vantor_ui::EntryTransitions>(
          [this](const vantor_ui::RowKey& key) { handleLeft(key); },
          [this] { fade(); }))
{
    setObjectName(QStringLiteral("members-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new vantor_ui::ListHeader(m_args.title));
    // Members drag from anywhere on their rows, with no sort mode; the page scrolls, so the list
    // is as tall as its rows.
    m_list = ui::fittedList(m_rows.get(), this, [this](int from, int to) { reorder(from, to); });
    m_list->setObjectName(QStringLiteral("members-rows"));
    m_list->setDragFromAnywhere(true);
    column->addWidget(m_list);
    QPointer<MembersList> self(this);
    // The leading button and the row itself run the same action, so a press on either opens the
    // add step.
    auto* add = new ui::FormRow({.title = m_args.addTitle,
                                 .leading = new ui::EntryButton([self] {
                                     if (self && self->m_args.onAdd)
                                         self->m_args.onAdd();
                                 }, true),
                                 .onPressed = [self] {
                                     if (self && self->m_args.onAdd)
                                         self->m_args.onAdd();
                                 }});
    add->setObjectName(QStringLiteral("members-add"));
    add->setAccessibleName(m_args.addTitle);
    column->addWidget(vantor_ui::generateGroup({add}));
    refresh();
}

MembersList::~MembersList()
{
    // Goes first, because its callbacks reach into this object's entries and list. The list is a
    // child widget and is deleted by the base class after m_rows is destroyed, so it must let go
    // of the delegate here.
    m_transitions.reset();
    // The list asks its delegate while it goes.
    m_list->setDelegate(nullptr);
}

void MembersList::refresh()
{
    std::vector<Member> next = m_args.members();
    // Runs parallel to next, the same index meaning the same member; the comparison and the
    // entries below rely on that.
    std::vector<MemberLook> looks;
    looks.reserve(next.size());
    for (const Member& m : next)
        looks.push_back(m_args.lookOf(m));
    // Other fields of the record (its name as it is typed) leave the rows alone.
    if (m_built && next == m_shown && looks == m_looks)
        return;
    std::vector<Entry> entries;
    entries.reserve(next.size());
    for (std::size_t i = 0; i < next.size(); ++i)
        entries.push_back({next[i], looks[i]});
    const auto keyOf = [](const Entry& e) { return memberKey(e.member); };
    // The first members are there at once; later ones come and go with motion.
    m_entries = m_built ? m_transitions->sync(m_entries, entries, keyOf, kFade) : std::move(entries);
    m_built = true;
    // Replaced before showEntries(), because binding a row reads the size of m_shown to place it
    // in the group.
    m_shown = std::move(next);
    m_looks = std::move(looks);
    std::vector<vantor_ui::RowKey> keys;
    for (const Entry& e : m_entries)
        keys.push_back(keyOf(e));
    // Gets the keys of all entries, leaving ones included, before the rows are bound, as bindRow()
    // asks the transitions for the position of a leaving row.
    m_transitions->place(keys);
    showEntries();
}

// Sets the opacity directly on the existing widgets instead of binding the rows again at each
// step. An index without a widget is skipped; bindRow() gives it the current opacity once it gets
// one.
void MembersList::fade()
{
    // Only the opacity moves: the rows keep their height, so the list's own height stays put.
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (QWidget* row = m_list->widgetAt(i))
            vantor_ui::setOpacityEffect(row, presenceOf(m_entries[std::size_t(i)].member));
}

// Reports the full range as changed, since one member coming or going can alter the group position
// of its neighbours. The height is fitted last, when the list knows its new rows, and an empty
// list is hidden.
void MembersList::showEntries()
{
    m_list->setVisible(!m_entries.empty());
    m_list->applyKeys();
    m_list->rowsChanged(0, m_rows->count());
    ui::fitListHeight(m_list);
}

void MembersList::handleLeft(const vantor_ui::RowKey& key)
{
    // Gone for good unless it came back meanwhile.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&key](const Entry& e) { return memberKey(e.member) == key; });
    // A key with no entry is ignored. A member found in m_shown was added again during its fade,
    // so its row must stay.
    if (it == m_entries.end() || std::find(m_shown.begin(), m_shown.end(), it->member) != m_shown.end())
        return;
    m_entries.erase(it);
    showEntries();
}

std::vector<Member> MembersList::displayed() const
{
    std::vector<Member> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.push_back(e.member);
    return out;
}

bool MembersList::isLeaving(const Member& member) const
{
    return m_transitions->isLeaving(memberKey(member));
}

// A member with no running transition has no value and counts as fully opaque.
double MembersList::presenceOf(const Member& member) const
{
    return m_transitions->valueOf(memberKey(member)).value_or(1.0);
}

// Both indexes count displayed rows, including those fading out, so movedMember() also gets a flag
// for each row that is leaving. With A, B leaving and C, dragging C to the top passes the flags
// false, true, false and the move from 2 to 0. The result goes to store, and the rows on screen
// change when refresh() runs.
void MembersList::reorder(int from, int to)
{
    if (from < 0 || from >= int(m_entries.size()) || from == to)
        return;
    const std::vector<Member> rows = displayed();
    std::vector<bool> leaving;
    leaving.reserve(rows.size());
    for (const Member& m : rows)
        leaving.push_back(isLeaving(m));
    m_args.store(movedMember(rows, leaving, from, to));
}

void MembersList::remove(const Member& member)
{
    // Starts from the record's present list and not from m_shown, so a change that has not been
    // refreshed yet is kept. A member already gone, as on a second click, stores nothing.
    std::vector<Member> next = m_args.members();
    const auto it = std::find(next.begin(), next.end(), member);
    if (it == next.end())
        return;
    next.erase(it);
    m_args.store(std::move(next));
}

} // namespace kolven::views::custom
