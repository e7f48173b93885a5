/*
 * Shows the proxy groups of one custom profile under a header and lets the user add, edit, select,
 * sort, copy and delete them. The groups live in a provider; refresh copies them and brings the
 * rows, the header's buttons and the back layer in line with the copy. Changes to groups go to the
 * provider and return through the subscription, while selection and sorting are held here, and the
 * methods that change them call refresh themselves. The list's delegate reads the section's fields
 * directly, so the list must let go of it before they are destroyed.
 */
#include "views/custom/custom_groups_section.h"

#include "l10n/app_localizations.h"
#include "providers/custom_issues_state.h"
#include "providers/custom_profile_data.h"
#include "providers/profile_action.h"
#include "providers/stored_lists.h"
#include "ui/page_lists.h"
#include "ui/dialogs.h"
#include "ui/forms/nested_form_sheet.h"
#include "ui/list_item.h"
#include "ui/mode_back_layer.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "ui/target_icon.h"
#include "util/snowflake.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/context_menu.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "views/custom/custom_glyphs.h"
#include "views/custom/custom_pages.h"
#include "views/custom/edit_proxy_group_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::custom {

QString duplicateGroupName(const QString& name, QSet<QString>& taken)
{
    // Takes off an earlier copy's number, so that a copy of HK-01 becomes HK-02 and not HK-01-01.
    // One digit is not enough: HK-1 stays whole and its copy is HK-1-01.
    static const QRegularExpression suffix(QStringLiteral("-\\d{2,}$"));
    QString base = name;
    base.remove(suffix);
    for (int n = 1;; ++n) {
        // Two digits are the least width, not a limit: 7 gives -07 and 100 gives -100.
        const QString candidate = base + QLatin1Char('-') + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!taken.contains(candidate)) {
            // The new name is taken at once, so the next copy made with the same set gets another
            // one.
            taken.insert(candidate);
            return candidate;
        }
    }
}

QCoro::Task<void> showProxyGroupEditor(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                       std::optional<models::ProxyGroup> group)
{
    // Without a group the editor starts from a fresh one. The override below seeds the sheet's
    // proxyGroupProvider with this value.
    const models::ProxyGroup start = group ? *group : providers::newEditedProxyGroup();
    co_await ui::showNestedFormSheet<models::ProxyGroup>(
        context, container,
        [](reactive::ProviderContainer& c) { return c.read(providers::proxyGroupProvider); },
        [profileId](QWidget* context) -> QWidget* {
            // The view takes its container from the sheet around it, not the one passed in, so
            // that it works on the sheet's own draft.
            return new EditProxyGroupView(*ui::NestedFormSheet::containerOf(context), profileId);
        },
        {providers::proxyGroupProvider.overrideWithValue(start)}, profileId);
}

namespace {

// The far end of a group row: its issue mark when it has issues, then its check box. It stays
// with its row, so the sort handle can take its place while the section sorts.
class GroupRowTrailing final : public vantor_ui::KitWidget {
public:
    GroupRowTrailing()
    {
        setObjectName(QStringLiteral("group-row-trailing"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // A fixed slot for the mark. The row is bound many times, and set changes what is in the
        // slot while the slot and the check box stay.
        m_mark = new QWidget;
        auto* markLayout = new QHBoxLayout(m_mark);
        markLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_mark);
        m_check = new vantor_ui::Checkbox(false, {}, true);
        m_check->setObjectName(QStringLiteral("group-check"));
        layout->addWidget(m_check);
    }
    void set(QWidget* mark, bool selected, std::function<void(bool)> onChanged)
    {
        QLayout* layout = m_mark->layout();
        // takeAt hands over the layout item but not its widget, so both are let go here. The
        // widget goes through the event loop, the item at once.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
        if (mark)
            layout->addWidget(mark);
        // With no mark the slot is hidden, so it takes no width beside the check box.
        m_mark->setVisible(mark != nullptr);
        m_check->setValue(selected);
        // The handler is replaced at each binding, as the old one holds the id of the group the
        // row showed before.
        m_check->setOnChanged(std::move(onChanged));
        updateGeometry();
    }
    [[nodiscard]] vantor_ui::Checkbox* check() const { return m_check; }

private:
    QWidget* m_mark;
    vantor_ui::Checkbox* m_check;
};

} // namespace

// One widget row per group, in its context-menu region; the group's id is its key.
class CustomProxyGroupsSection::Rows final : public vantor_ui::ListDelegate {
public:
    static constexpr int kGroupRow = 1;
    explicit Rows(CustomProxyGroupsSection& section) : m_section(section) {}

    int count() const override { return int(m_section.m_groups.size()); }
    // The id stays the same when a group is renamed or moved, so the row can be followed through
    // both.
    vantor_ui::RowKey keyOf(int index) const override { return QString::number(m_section.m_groups[std::size_t(index)].id); }
    // The kit's two-line row: long lists lay out without measuring rows.
    double estimateExtent(std::optional<int>, double) const override { return kRowExtent; }
    int kindOf(int) const override { return kGroupRow; }
    // Builds only what is the same for all groups; the index is ignored, and bindRow fills in the
    // rest, including the real sort index.
    QWidget* createRow(int) override
    {
        auto* item = new vantor_ui::DecorationListItem();
        item->row()->setTrailing(new GroupRowTrailing);
        item->setSortIndex(0);
        QPointer<CustomProxyGroupsSection> section(&m_section);
        QPointer<vantor_ui::DecorationListItem> row(item);
        return new vantor_ui::ContextMenuRegion(
            [section, row]() -> std::vector<vantor_ui::PopupMenuItemRef> {
                if (!section || !row)
                    return {};
                // The id is read when the menu opens, not when the row is made, because the same
                // row may show another group by then. A group that has gone gives an empty menu.
                const qint64 id = row->property("groupId").toLongLong();
                for (const models::ProxyGroup& g : section->m_groups)
                    if (g.id == id)
                        return section->menuItems(g);
                return {};
            },
            item);
    }
    void bindRow(QWidget* widget, int index) override
    {
        // These casts rely on createRow building exactly this nesting, a menu region around a list
        // item. Change the two together.
        auto* region = static_cast<vantor_ui::ContextMenuRegion*>(widget);
        auto* item = static_cast<vantor_ui::DecorationListItem*>(region->child());
        const models::ProxyGroup& g = m_section.m_groups[std::size_t(index)];
        const auto& issues = m_section.m_container.read(providers::customProfileIssuesProvider(m_section.m_profileId));
        const auto it = issues.proxyGroups.find(g.id);
        // An entry with an empty list counts as no issues. The flag also guards the later use of
        // the iterator, which is followed only when it is set.
        const bool hasIssues = it != issues.proxyGroups.end() && !it->second.empty();
        const QSet<qint64> selection = m_section.selection();
        const bool selected = selection.contains(g.id);
        const bool selecting = !selection.isEmpty();
        item->setProperty("groupId", g.id);
        item->setProperty("hasIssues", hasIssues);
        item->setAccessibleName(g.name);
        vantor_ui::Tooltip::set(item, g.name);
        QWidget* fallback = new vantor_ui::GlyphIcon(groupGlyph());
        QWidget* icon = g.icon && !g.icon->isEmpty() ? new ui::CommonTargetIcon(*g.icon, fallback) : fallback;
        icon->setFixedSize(32, 32);
        item->row()->setLeading(icon);
        item->row()->setTitleText(g.name);
        item->row()->setSubtitleText(models::groupTypeName(g.type));
        QPointer<CustomProxyGroupsSection> section(&m_section);
        const qint64 id = g.id;
        // Found by name: the sort slot holds it once the row is sortable.
        if (auto* trailing = static_cast<GroupRowTrailing*>(item->findChild<QWidget*>(QStringLiteral("group-row-trailing"))))
            trailing->set(hasIssues ? issueMark(it->second) : nullptr, selected, [section, id](bool) {
                if (section)
                    section->toggleSelected(id);
            });
        item->setPosition(vantor_ui::itemPositionInGroup(count(), index));
        item->setSortIndex(index);
        item->setSorting(m_section.m_sorting, false);
        // A copy for the tap handler: refresh replaces the whole vector, and a reference into it
        // would dangle. The selecting flag is fixed at binding too, and holds because refresh
        // reports all rows as changed after each change of selection.
        const models::ProxyGroup group = g;
        item->setOptions({.selected = selected, .hasError = hasIssues, .onTap = [section, group, selecting] {
                              if (!section)
                                  return;
                              if (selecting)
                                  section->toggleSelected(group.id);
                              else
                                  (void)section->addOrUpdate(group);
                          }});
    }

    static constexpr double kRowExtent = 72.0;

private:
    CustomProxyGroupsSection& m_section;
};

CustomProxyGroupsSection::CustomProxyGroupsSection(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
    , m_layout(new QVBoxLayout(this))
    , m_rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("custom-groups-section"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const auto l10n = l10n::currentAppLocalizations();
    m_header = new vantor_ui::ListHeader(l10n.proxyGroup(), this);
    m_layout->addWidget(m_header);
    auto* empty = new vantor_ui::TextLabel(l10n.proxyGroupEmpty());
    empty->setObjectName(QStringLiteral("custom-groups-empty"));
    empty->setAlignment(Qt::AlignHCenter);
    empty->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    empty->setContentsMargins(0, 24, 0, 24);
    m_empty = empty;
    // The label and the list share the layout, and refresh shows at most one of them.
    m_layout->addWidget(m_empty);
    // The editor's page scrolls, so the list is as tall as its rows.
    m_list = ui::fittedList(m_rows.get(), this, [this](int from, int to) { reorder(from, to); });
    m_list->setObjectName(QStringLiteral("custom-groups-rows"));
    m_layout->addWidget(m_list);
    // Both subscriptions go through one refreshSoon callback. The call at the end of the
    // constructor is direct, so groups already there are shown from the start.
    auto refreshOn = [soon = refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::proxyGroupsProvider(profileId), refreshOn);
    container.listen(this, providers::customProfileIssuesProvider(profileId), refreshOn);
    refresh();
}

// Members are destroyed before the child widgets, which the base destructor deletes. The list
// would therefore outlive its delegate, and has to be parted from it here.
CustomProxyGroupsSection::~CustomProxyGroupsSection()
{
    // Comes first, since the guarded coroutines use this section's fields once they resume.
    m_scope.dropAll();
    // The list asks its delegate while it goes.
    m_list->setDelegate(nullptr);
    delete m_backLayer;
}

QWidget* CustomProxyGroupsSection::rows() const
{
    // Null means the groups are not there yet, which is different from a profile with no groups,
    // where the label is returned.
    if (!m_loaded)
        return nullptr;
    return m_groups.empty() ? m_empty : m_list;
}

QSet<qint64> CustomProxyGroupsSection::selection() const
{
    // Ids of groups that went count for nothing.
    QSet<qint64> out;
    for (const models::ProxyGroup& g : m_groups)
        if (m_selection.contains(g.id))
            out.insert(g.id);
    return out;
}

QCoro::Task<void> CustomProxyGroupsSection::addOrUpdate(std::optional<models::ProxyGroup> group)
{
    // Nothing follows the wait: when the groups change in the provider, the subscription brings
    // the section up to date.
    co_await m_scope.guard(showProxyGroupEditor(this, m_container, m_profileId, std::move(group)));
}

void CustomProxyGroupsSection::refresh()
{
    const auto value = m_container.read(providers::proxyGroupsProvider(m_profileId));
    const auto* groups = value.valueOrNull();
    // Kept apart from the vector, which is empty both before loading and for a profile without
    // groups. Until the value is there, neither the label nor the list shows.
    m_loaded = groups != nullptr;
    m_groups = groups ? *groups : std::vector<models::ProxyGroup>{};
    // Has to follow the new groups, because selection filters by them. With 1 and 2 selected and
    // groups 2 and 3 left, only 2 stays selected.
    m_selection = selection();
    m_empty->setVisible(m_loaded && m_groups.empty());
    m_list->setVisible(!m_groups.empty());
    m_list->setSorting(m_sorting);
    // The keys are applied first, for rows that came, went or moved. All rows are then reported as
    // changed, since a new selection, issue or sorting state leaves the keys as they are. The
    // height is fitted last, when the row count is settled.
    m_list->applyKeys();
    m_list->rowsChanged(0, m_rows->count());
    ui::fitListHeight(m_list);
    updateHeader();
    syncBackLayer();
}

void CustomProxyGroupsSection::updateHeader()
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<CustomProxyGroupsSection> self(this);
    std::vector<QWidget*> actions;
    // A selection takes the header over even while sorting: the sort and add buttons come back
    // when it is empty.
    if (!selection().isEmpty()) {
        auto* del = new vantor_ui::IconButton({.glyph = &ui::deleteGlyph(),
                                               .onPressed = [self] { if (self) (void)self->remove(self->selection(), false); },
                                               .tooltip = l10n.delete_()});
        del->setObjectName(QStringLiteral("custom-delete-groups"));
        actions.push_back(del);
        auto* all = new vantor_ui::IconButton({.glyph = &vantor_ui::Glyphs::selectAll(),
                                               .onPressed = [self] { if (self) self->selectAll(); },
                                               .tooltip = l10n.selectAll()});
        all->setObjectName(QStringLiteral("custom-select-all-groups"));
        actions.push_back(all);
    } else {
        // One group needs no sorting, but the button stays while sorting is on, so the mode can
        // still be left after the groups have shrunk to one.
        if (m_sorting || m_groups.size() > 1) {
            auto* sort = new vantor_ui::IconButton({.glyph = &ui::scaffoldSortGlyph(),
                                                    .onPressed = [self] { if (self) self->toggleSorting(); },
                                                    .isSelected = m_sorting,
                                                    .tooltip = l10n.sort()});
            sort->setObjectName(QStringLiteral("custom-sort-groups"));
            actions.push_back(sort);
        }
        auto* add = new vantor_ui::IconButton({.glyph = &ui::addCircleGlyph(),
                                               .onPressed = [self] { if (self) (void)self->addOrUpdate(); },
                                               .tooltip = l10n.add()});
        add->setObjectName(QStringLiteral("custom-add-group"));
        add->setAccessibleName(l10n.addProxyGroup());
        actions.push_back(add);
    }
    // Icon buttons have no text, so the tooltip also serves as the accessible name. The add button
    // has its own, fuller name already and keeps it.
    for (QWidget* button : actions)
        if (button->accessibleName().isEmpty())
            if (auto* b = qobject_cast<vantor_ui::IconButton*>(button); b && b->tooltipObject())
                b->setAccessibleName(b->tooltipObject()->message());
    m_header->setActions(std::move(actions));
}

// The condition names the same two states that leaveModes clears, so after that call no layer is
// wanted.
void CustomProxyGroupsSection::syncBackLayer()
{
    // While selecting or sorting, back leaves the mode and keeps the editor open.
    ui::syncModeBackLayer(this, m_backLayer, m_sorting || !selection().isEmpty(), [this] { leaveModes(); });
}

void CustomProxyGroupsSection::leaveModes()
{
    m_selection.clear();
    m_sorting = false;
    // The layer that called us is spent.
    if (m_backLayer)
        m_backLayer->deleteLater();
    // Cleared before refresh, which reaches syncBackLayer and must not find the spent layer there.
    m_backLayer = nullptr;
    refresh();
}

void CustomProxyGroupsSection::toggleSelected(qint64 id)
{
    QSet<qint64> next = selection();
    // remove tells whether the id was in the set, so one call tests and takes out. From 1 and 2,
    // toggling 2 leaves 1, and toggling 3 gives 1, 2 and 3.
    if (!next.remove(id))
        next.insert(id);
    m_selection = next;
    refresh();
}

void CustomProxyGroupsSection::selectAll()
{
    QSet<qint64> all;
    for (const models::ProxyGroup& g : m_groups)
        all.insert(g.id);
    // When all groups are selected already, the same button clears the selection.
    m_selection = selection() == all ? QSet<qint64>() : all;
    refresh();
}

void CustomProxyGroupsSection::toggleSorting()
{
    m_sorting = !m_sorting;
    refresh();
}

void CustomProxyGroupsSection::reorder(int from, int to)
{
    const int n = int(m_groups.size());
    if (from < 0 || from >= n || to < 0 || from == to)
        return;
    // The target may lie past the end and is held to the last index: with 4 groups, a move from 1
    // to 4 becomes 1 to 3. The local copy is left alone and follows when the provider changes.
    m_container.read(providers::proxyGroupsProvider(m_profileId).notifier())->order(from, std::min(to, n - 1));
}

void CustomProxyGroupsSection::duplicate(const QSet<qint64>& ids)
{
    // A copy must not take one of these names, nor that of a proxy or another group, so all of
    // them go into one set.
    static const QStringList reserved{QStringLiteral("DIRECT"),     QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"),
                                      QStringLiteral("COMPATIBLE"), QStringLiteral("PASS"),   QStringLiteral("PASS-RULE")};
    QSet<QString> taken(reserved.begin(), reserved.end());
    if (const auto data = m_container.read(providers::customProfileDataProvider(m_profileId)))
        for (const QString& p : data->proxies)
            taken.insert(p);
    for (const models::ProxyGroup& g : m_groups)
        taken.insert(g.name);
    // Keyed by the id of the source group, which tells insertAfterEach where each copy belongs.
    std::map<qint64, models::ProxyGroup> copies;
    for (const models::ProxyGroup& g : m_groups) {
        if (!ids.contains(g.id))
            continue;
        models::ProxyGroup copy = g;
        copy.id = util::snowflake().id();
        // Names found earlier in the loop count as taken. Copying A and A-01 together gives A-02
        // for the first and A-03 for the second.
        copy.name = duplicateGroupName(g.name, taken);
        copies.emplace(g.id, std::move(copy));
    }
    // When no id matches a group, the provider is not touched.
    if (!copies.empty())
        m_container.read(providers::proxyGroupsProvider(m_profileId).notifier())->insertAfterEach(copies);
}

QCoro::Task<void> CustomProxyGroupsSection::remove(QSet<qint64> ids, bool fromMenu)
{
    const auto l10n = l10n::currentAppLocalizations();
    auto action = m_container.read(providers::profilesActionProvider.notifier());
    const QSet<QString> inUse = co_await m_scope.guard(action->groupsInUse(m_profileId, ids));
    // Gathered after the wait from the groups as they are now, and in list order, which the set of
    // names in use does not have.
    QStringList names;
    for (const models::ProxyGroup& g : m_groups)
        if (inUse.contains(g.name))
            names << g.name;
    // Use elsewhere changes the wording but does not forbid the deletion. Otherwise the text
    // depends on whether the menu or the header's button asked.
    const QString text = !names.isEmpty() ? l10n.proxyGroupInUse(names.join(QStringLiteral(", ")))
                         : fromMenu       ? l10n.deleteProxyGroupTip()
                                          : l10n.deleteSelectedProxyGroupsTip();
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        text, {.title = l10n.tip(), .confirmText = l10n.delete_(), .destructive = true}));
    // Anything but a clear yes leaves the groups as they are.
    if (answer != true)
        co_return;
    // Deletes the ids given at the start, which are the coroutine's own copy, even if the
    // selection changed while the dialog was open.
    std::vector<qint64> gone(ids.begin(), ids.end());
    m_container.read(providers::proxyGroupsProvider(m_profileId).notifier())->delAll(gone);
    m_selection.clear();
    refresh();
}

std::vector<vantor_ui::PopupMenuItemRef> CustomProxyGroupsSection::menuItems(const models::ProxyGroup& group)
{
    // While groups are selected the header's buttons act on them, and the rows offer no menu.
    if (!selection().isEmpty())
        return {};
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<CustomProxyGroupsSection> self(this);
    // The items hold the id and not the group, which is a reference into a vector that refresh
    // replaces. Both actions take a set, so the menu passes a set of one.
    const qint64 id = group.id;
    return {vantor_ui::PopupMenuItem::make({.label = l10n.copy(),
                                            .glyph = &vantor_ui::Glyphs::copy(),
                                            .onPressed = [self, id] { if (self) self->duplicate({id}); }}),
            vantor_ui::PopupMenuItem::make({.label = l10n.delete_(),
                                            .glyph = &ui::deleteGlyph(),
                                            .onPressed = [self, id] { if (self) (void)self->remove({id}, true); },
                                            .destructive = true})};
}

} // namespace kolven::views::custom
