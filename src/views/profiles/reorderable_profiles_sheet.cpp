/*
 * Lets the user drag profiles into a new order on a private copy and writes the result back on
 * save. The list draws its rows through Rows, which reads the sheet's vector directly; a drop
 * comes back as reorderRequested, move() changes the vector, and applyKeys() makes the list
 * follow. Only save() touches the stored profiles.
 */
#include "views/profiles/reorderable_profiles_sheet.h"

#include "l10n/app_localizations.h"
#include "providers/stored_lists.h"
#include "ui/scaffold.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "views/profiles/profile_texts.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::profiles {

class ReorderableProfilesSheet::Rows final : public vantor_ui::ListDelegate {
public:
    explicit Rows(ReorderableProfilesSheet& sheet) : m_sheet(sheet) { }
    int count() const override { return int(m_sheet.m_profiles.size()); }
    // The key is the profile's id, not its index, so a row keeps its identity when its place
    // changes.
    vantor_ui::RowKey keyOf(int index) const override { return QString::number(m_sheet.m_profiles[std::size_t(index)].id); }
    double estimateExtent(std::optional<int>, double) const override { return 56; }
    // A widget row: kind 0 is painted by the delegate, which would leave the rows blank.
    int kindOf(int) const override { return 1; }
    QWidget* createRow(int) override
    {
        auto* item = new vantor_ui::DecorationListItem();
        item->setSortIndex(0);
        return item;
    }
    void bindRow(QWidget* row, int index) override
    {
        auto* item = static_cast<vantor_ui::DecorationListItem*>(row);
        item->row()->setTitleText(m_sheet.m_profiles[std::size_t(index)].realLabel());
        item->setPosition(vantor_ui::itemPositionInGroup(count(), index));
        // The index is set on each bind because a row can be bound again at another place after a
        // move.
        item->setSortIndex(index);
        item->setSorting(true, false);
    }

private:
    ReorderableProfilesSheet& m_sheet;
};

ReorderableProfilesSheet::ReorderableProfilesSheet(reactive::ProviderContainer& container,
                                                   std::vector<models::Profile> profiles, QWidget* parent)
    : KitWidget(parent), m_container(container), m_profiles(std::move(profiles)), m_rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("profiles-sort"));
    const auto t = l10n::currentAppLocalizations();
    m_list = new vantor_ui::VirtualList;
    m_list->setPadding({16, ui::Scaffold::kBarHeight + 4, 16, 24});
    m_list->setAnimateMoves(true);
    m_list->setDelegate(m_rows.get());
    m_list->setSorting(true);
    connect(m_list, &vantor_ui::VirtualList::reorderRequested, this, [this](int from, int to) { move(from, to); });
    QPointer<ReorderableProfilesSheet> self(this);
    auto* scaffold = new ui::Scaffold({.title = t.profilesSort(), .body = m_list,
                                       .primaryAction = ui::IconButtonData{.glyph = &vantor_ui::Glyphs::check(),
                                                                           .onPressed = [self] { if (self) self->save(); },
                                                                           .tooltip = t.save()}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
}

ReorderableProfilesSheet::~ReorderableProfilesSheet()
{
    // The list holds a plain pointer to the delegate. m_rows is a member and dies before QWidget
    // deletes its children, so without this the list would outlive its delegate while still
    // pointing to it.
    m_list->setDelegate(nullptr);
}

void ReorderableProfilesSheet::open(QWidget* context, reactive::ProviderContainer& container,
                                    std::vector<models::Profile> profiles)
{
    (void)vantor_ui::showSheetRoute(
        [&container, profiles](QWidget*) -> QWidget* { return new ReorderableProfilesSheet(container, profiles); }, context);
}

void ReorderableProfilesSheet::move(int from, int to)
{
    // Here to is the index the profile has afterwards, counted with it already taken out: in A B C
    // D, moving 0 to 2 gives B C D, then B C A D. The last index, n - 1, is then the end of the
    // shortened vector, still valid for insert.
    const int n = int(m_profiles.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    models::Profile moved = m_profiles[std::size_t(from)];
    m_profiles.erase(m_profiles.begin() + from);
    m_profiles.insert(m_profiles.begin() + to, std::move(moved));
    m_list->applyKeys();
}

void ReorderableProfilesSheet::save()
{
    // Copied to locals since closing the route may destroy the sheet; nothing after the pop reads
    // a member.
    const std::vector<models::Profile> order = m_profiles;
    auto& container = m_container;
    // The sheet closes first; the order is taken from the list as it is then.
    if (auto* navigator = vantor_ui::Navigator::maybeOf(this))
        if (auto* route = vantor_ui::Route::of(this))
            navigator->popRoute(route);
    const auto profiles = container.read(providers::profilesProvider.notifier());
    // Merges with the present list: if the sheet holds C A B while B has been deleted and D added,
    // C A D is stored.
    profiles->reorder(sortedProfileOrder(order, profiles->value()));
}

} // namespace kolven::views::profiles
