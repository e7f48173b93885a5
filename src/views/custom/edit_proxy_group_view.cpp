/*
 * Edits one proxy group in a form that writes changes straight to proxyGroupProvider and puts the
 * group into the profile's stored list on save. Widgets call update(), the provider's change comes
 * back through one listener, and that listener redraws the rows and starts the checks again.
 * Issues come from two sources, the group check and the delayed filter check, and are merged
 * before the banner and the invalid marks show them. The options section follows m_shown, kept
 * beside the group because a shown option may hold no value. save() repeats both checks on the
 * group it is about to store.
 */
#include "views/custom/edit_proxy_group_view.h"
#include "views/custom/group_options.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "providers/stored_lists.h"
#include "providers/custom_issues.h"
#include "providers/custom_profile_data.h"
#include "providers/profile_action.h"
#include "ui/dialogs.h"
#include "ui/forms/custom_issues_banner.h"
#include "ui/forms/entry_button.h"
#include "ui/forms/filter_parts.h"
#include "ui/forms/form_page.h"
#include "ui/list_edit_view_quick_edit.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/forms/issue_messages.h"
#include "ui/forms/nested_form_sheet.h"
#include "ui/forms/selection_sheet.h"
#include "ui/target_icon.h"
#include "util/rule_target.h"
#include "util/shared_helpers.h"
#include "util/snowflake.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/custom/custom_pages.h"
#include "views/custom/filter_members.h"
#include "providers/settings_state.h"
#include "views/custom/icon_picker_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

namespace {

// A section swapped inside its holder does not resize the page's scrolling column by itself: the
// column is fitted to its content again once the new rows are laid out.
void refitPage(ui::FormPage* page)
{
    // Setting the flag makes the scroll area size its widget again even when it is already
    // resizable. The call is queued so that it runs after the swap that asked for it, and with the
    // scroll area as its context it is dropped if the area is destroyed first. A null page or
    // scroll area does nothing.
    if (QScrollArea* scroll = page ? page->scrollArea() : nullptr)
        QMetaObject::invokeMethod(scroll, [scroll] { scroll->setWidgetResizable(true); }, Qt::QueuedConnection);
}

} // namespace


using models::CustomIssue;
using models::IssueList;
using models::ProxyGroup;

// Sorts the issues that stop a save from those the banner merely shows. Invalid filters are not in
// this list: save() adds them itself, and only when the core has answered. A new issue kind does
// not block until it is named here.
bool blocksSave(const CustomIssue& issue)
{
    return std::holds_alternative<models::DialerLoopIssue>(issue)
           || std::holds_alternative<models::InvalidEmptyFallbackIssue>(issue)
           || std::holds_alternative<models::GroupLoopIssue>(issue)
           || std::holds_alternative<models::NoProxySourceIssue>(issue)
           || std::holds_alternative<models::DuplicateNameIssue>(issue)
           || std::holds_alternative<models::ReservedNameIssue>(issue)
           || std::holds_alternative<models::EmptyNameIssue>(issue);
}

// Keeps a fresh form from complaining about fields nobody has filled in yet: a new group starts
// with no name and no members, so those two issues wait for the first save attempt. Other issues,
// such as a duplicate name, show at once, and an existing group shows everything.
IssueList visibleGroupIssues(const IssueList& issues, bool isNew, bool saveAttempted)
{
    if (!isNew || saveAttempted)
        return issues;
    IssueList out;
    for (const CustomIssue& i : issues)
        if (!std::holds_alternative<models::EmptyNameIssue>(i) && !std::holds_alternative<models::NoProxySourceIssue>(i))
            out.push_back(i);
    return out;
}

// The callback is kept twice: in m_onIssues for results computed on the spot, and inside m_check
// for those from the background. The input pair holds the data first and the group second, the
// reverse of the argument order of proxyGroupIssues, hence in.second before in.first.
ProxyGroupIssueCheck::ProxyGroupIssueCheck(std::function<void(IssueList)> onIssues)
    : m_onIssues(onIssues)
    , m_check([](Input in) { return providers::proxyGroupIssues(in.second, in.first); },
              [onIssues](IssueList issues) { onIssues(std::move(issues)); })
{
}

// Chooses by the size of the profile's data where the check runs. From kBackgroundIssueWork
// upwards, the threshold itself included, it goes through m_check and the result comes later;
// below it the callback has already run when this returns, so a caller must be ready for it during
// the call.
void ProxyGroupIssueCheck::run(const ProxyGroup& group, const models::CustomProfileData& data)
{
    if (providers::groupWorkOf(data) >= providers::kBackgroundIssueWork) {
        m_check.run({data, group});
        return;
    }
    // A background check may still be under way for an earlier, larger state of the data. It is
    // cancelled before the direct answer is given, so that its older result does not replace this
    // one.
    m_check.cancel();
    m_onIssues(providers::proxyGroupIssues(group, data));
}

void ProxyGroupIssueCheck::cancel()
{
    m_check.cancel();
}

// The awaited form of the check, for a caller that needs the result itself rather than a callback.
// Both arguments are taken by value: a coroutine keeps its own parameters across a suspension,
// while a reference could dangle. It uses the same threshold as run().
QCoro::Task<IssueList> ProxyGroupIssueCheck::once(ProxyGroup group, models::CustomProfileData data)
{
    if (providers::groupWorkOf(data) < providers::kBackgroundIssueWork)
        co_return providers::proxyGroupIssues(group, data);
    co_return co_await runtime::runInWorker(
        [group = std::move(group), data = std::move(data)] { return providers::proxyGroupIssues(group, data); });
}

namespace {



// What kind of member a name is, as the members list shows it: the group's core type, the local
// proxy's type, or "Basic strategies".
QString memberChip(const QString& name, const std::vector<ProxyGroup>& groups,
                   const std::vector<models::CustomProxy>& proxies)
{
    // The order decides when a name occurs more than once: a group wins over a local proxy, and a
    // proxy over a basic strategy. A name found nowhere gives an empty string, which memberLook()
    // turns into no chip.
    for (const ProxyGroup& g : groups)
        if (g.name == name)
            return models::groupTypeStored(g.type);
    for (const models::CustomProxy& p : proxies)
        if (p.name() == name)
            return proxyTypeOf(p);
    if (util::baseTargets().contains(name))
        return l10n::currentAppLocalizations().basicStrategy();
    return {};
}


// One offer of the member picker: the member it adds and how its row reads.
struct MemberOffer {
    Member member;
    QString title;
    std::optional<QString> subtitle;
    // Equality covers the title and subtitle too. The picker's ticks do not use it: they compare
    // the member alone, so a different wording of a row does not lose its tick.
    friend bool operator==(const MemberOffer&, const MemberOffer&) = default;
};

} // namespace

EditProxyGroupView::EditProxyGroupView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
    , m_isNew(container.read(providers::proxyGroupProvider).id == -1)
    , m_check([this](IssueList issues) { showIssues(std::move(issues)); })
    , m_name(new vantor_ui::TextEditingController(container.read(providers::proxyGroupProvider).name, this))
{
    setObjectName(QStringLiteral("edit-proxy-group-view"));
    const auto l10n = l10n::currentAppLocalizations();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_banner = new ui::CustomIssuesBanner({}, false);
    m_banner->setObjectName(QStringLiteral("group-issues"));
    auto* nameField = new ui::FormRowTextField({.controller = m_name,
                                                .hint = l10n.inputProxyGroupName(),
                                                .inputFormatters = {[](const vantor_ui::TextEditingValue&,
                                                                       const vantor_ui::TextEditingValue& next) {
                                                    // Cuts what was typed to what policyName allows with
                                                    // a limit of 64. If that changed the text, the old
                                                    // caret could lie beyond its end, so the caret is
                                                    // put at the end; unchanged text keeps its
                                                    // selection.
                                                    vantor_ui::TextEditingValue v = next;
                                                    v.text = util::TextInputLimits::policyName(next.text, 64);
                                                    if (v.text != next.text)
                                                        v.selection = vantor_ui::TextSelection::collapsed(int(v.text.size()));
                                                    return v;
                                                }},
                                                .obscureText = false,
                                                .autofocus = false,
                                                .autocorrect = false,
                                                .enableSuggestions = false,
                                                .onFieldSubmitted = [this](const QString&) { (void)save(); }});
    nameField->setAccessibleName(l10n.name());
    // Typed or set, the name goes into the edited group as it stands (no trimming).
    connect(m_name, &vantor_ui::TextEditingController::changed, this, [this] {
        // Setting the controller's text from refreshRows() also lands here. The loop ends because
        // refreshRows() sets the text only when it differs from the group's name, and here both
        // are the same again.
        const QString text = m_name->text();
        update([&](ProxyGroup& g) { g.name = text; });
    });
    m_nameRow = new ui::FormRow({.title = l10n.name(), .trailing = nameField});
    m_typeRow = new ui::FormRow({.title = l10n.proxyType(),
                                 .trailing = valueWithChevron(models::groupTypeName(group().type), false),
                                 .onPressed = [this] { openTypePicker(); }});
    m_iconValue = new QWidget;
    auto* iconLayout = new QHBoxLayout(m_iconValue);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(4);
    m_iconRow = new ui::FormRow({.title = l10n.icon(), .trailing = m_iconValue, .onPressed = [this] { openIconPicker(); }});
    m_iconRow->setObjectName(QStringLiteral("group-icon"));
    m_iconRow->setAccessibleName(l10n.icon());
    // m_iconValue must have its layout by now, since refreshIcon() empties and fills that layout.
    refreshIcon();
    QWidget* general = vantor_ui::generateSection({m_nameRow, m_typeRow, m_iconRow}, l10n.general());

    m_membersHolder = new QWidget;
    m_membersLayout = new QVBoxLayout(m_membersHolder);
    m_membersLayout->setContentsMargins(0, 0, 0, 0);

    m_optionsHolder = new QWidget;
    auto* optionsLayout = new QVBoxLayout(m_optionsHolder);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    // Taken from the group once, before the first rebuildOptions() reads it. From then on rows
    // come and go through addOption() and removeOption(), and a quick edit replaces the whole set;
    // clearing a value in a row does not take the row away.
    m_shown = shownGroupOptions(group());

    std::vector<QWidget*> children{m_banner, general, m_membersHolder, m_optionsHolder};
    // An id of -1 marks a group that has not been stored, so there is nothing to delete. m_isNew
    // is read once at construction and also picks the title and the issues that are held back.
    if (!m_isNew) {
        auto* del = new ui::FormRow({.leading = tintedTitle(l10n.delete_(), true), .onPressed = [this] { (void)remove(); }});
        del->setObjectName(QStringLiteral("group-delete"));
        del->setAccessibleName(l10n.delete_());
        children.push_back(vantor_ui::generateSection({del}, l10n.action()));
    }
    std::vector<ui::IconButtonData> actions;
    // Offered only where an editor page exists to take the text.
    if (ui::quickEditAvailable())
        actions.push_back({.glyph = &ui::quickEditGlyph(), .onPressed = [this] { (void)quickEdit(); }, .tooltip = l10n.quickEdit()});
    m_page = new ui::FormPage({.title = m_isNew ? l10n.addProxyGroup() : l10n.editProxyGroup(),
                               .onSave = [this] { (void)save(); },
                               .actions = std::move(actions),
                               .children = std::move(children)},
                              this);
    layout->addWidget(m_page);

    ui::NestedFormSheet::bindSave(this, [this]() -> QCoro::Task<void> { co_await m_scope.guard(save()); });
    // One reaction serves both the edited group and the profile's data, since either can change
    // the issues and the look of the members. The filter check asks the core, so it is started
    // again only when the filters differ from the pair last scheduled; typing a name does not
    // restart it.
    auto changed = refreshSoon(this, [this] {
        refreshRows();
        checkGroup();
        const ProxyGroup g = group();
        if (std::pair(g.filter, g.excludeFilter) != m_checkedFilters)
            scheduleFilterCheck();
    });
    container.listen(this, providers::proxyGroupProvider, [changed](const ProxyGroup&) { changed(); });
    container.listen(this, providers::customProfileDataProvider(profileId),
                     [changed](const std::optional<models::CustomProfileData>&) { changed(); });
    // The first fill is done by hand. The members and options holders are still empty here, and
    // the banner, the name row and the page that these calls touch have all been created above.
    rebuildMembers();
    rebuildOptions();
    checkGroup();
    scheduleFilterCheck();
}

EditProxyGroupView::~EditProxyGroupView() = default;

ProxyGroup EditProxyGroupView::group() const
{
    return m_container.read(providers::proxyGroupProvider);
}

// The way the form's rows write a change: the change is applied to a copy of the current group,
// and the copy becomes the provider's new state. Nothing reaches the profile's stored list from
// here. The change runs during the call, so callers may capture locals by reference.
void EditProxyGroupView::update(const std::function<void(ProxyGroup&)>& change)
{
    m_container.read(providers::proxyGroupProvider.notifier())->update([&](ProxyGroup g) {
        change(g);
        return g;
    });
}

void EditProxyGroupView::checkGroup()
{
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    // Without the profile's data there is nothing to check against, so an outstanding check is
    // cancelled and the group issues are emptied. Filter errors are held separately and stay
    // visible.
    if (!data) {
        m_check.cancel();
        showIssues({});
        return;
    }
    m_check.run(group(), *data);
}

// The index is the filter's position in the list handed to the check: 0 is the filter, anything
// else the exclude filter. An answer of {1: "bad"} therefore becomes one issue labelled as the
// exclude filter. Callers of checkFilters must keep that order. The map is sorted by key, so the
// filter's issue comes first.
IssueList filterIssuesOf(const std::map<int, QString>& errors)
{
    const auto l10n = l10n::currentAppLocalizations();
    IssueList out;
    for (const auto& [index, message] : errors)
        out.push_back(models::InvalidFilterIssue{index == 0 ? l10n.filter() : l10n.excludeFilter(), message});
    return out;
}

// Merges the two sources afresh on each call. They are stored apart because they arrive at
// different times, and a new result of one must not wipe out the other.
IssueList EditProxyGroupView::allIssues() const
{
    IssueList all = m_issues;
    for (CustomIssue& i : filterIssuesOf(m_filterErrors))
        all.push_back(std::move(i));
    return all;
}

void EditProxyGroupView::showIssues(IssueList issues)
{
    m_issues = std::move(issues);
    showIssues();
}

// Redraws everything that depends on issues from the stored state. The marks use the visible
// issues, not the full list, so an empty name on a new form leaves its row unmarked until a save
// is tried.
void EditProxyGroupView::showIssues()
{
    const IssueList visible = visibleGroupIssues(allIssues(), m_isNew, m_saveAttempted);
    m_banner->setIssues(visible);
    bool badName = false;
    for (const CustomIssue& i : visible)
        badName = badName || std::holds_alternative<models::DuplicateNameIssue>(i)
                  || std::holds_alternative<models::ReservedNameIssue>(i)
                  || std::holds_alternative<models::EmptyNameIssue>(i);
    m_nameRow->setInvalid(badName);
    bool badFallback = false;
    for (const CustomIssue& i : visible)
        badFallback = badFallback || std::holds_alternative<models::InvalidEmptyFallbackIssue>(i);
    // The options are rebuilt only when the fallback mark flips, because a rebuild replaces their
    // text fields and would disturb someone typing in one. The flag is stored first: both the
    // picker row and optionsKey() read it during the rebuild.
    if (badFallback != m_badFallback) {
        m_badFallback = badFallback;
        rebuildOptions();
    }
}

// Waits 400 ms after the last change of the filters before asking the core. Each call stops the
// pending timer and raises the generation, which also disowns a request already sent: if request 3
// is still out when an edit makes the generation 4, the answer to 3 is dropped.
void EditProxyGroupView::scheduleFilterCheck()
{
    const ProxyGroup g = group();
    m_checkedFilters = {g.filter, g.excludeFilter};
    m_filterTimer.cancel();
    // Raised before the early return below, so that emptying both filters also discards an answer
    // still on its way; otherwise that answer could bring back complaints about text that is gone.
    const int generation = ++m_filterGeneration;
    const QStringList filters{g.filter.value_or(QString()), g.excludeFilter.value_or(QString())};
    if (filters[0].isEmpty() && filters[1].isEmpty()) {
        // Nothing to ask the core about: old complaints go at once.
        if (!m_filterErrors.empty()) {
            m_filterErrors.clear();
            showIssues();
        }
        return;
    }
    m_filterTimer.start(std::chrono::milliseconds(400), [this, filters, generation] { (void)runFilterCheck(filters, generation); });
}

QCoro::Task<void> EditProxyGroupView::runFilterCheck(QStringList filters, int generation)
{
    const auto answer = co_await m_scope.guard(ui::checkFilters(m_container, std::move(filters)));
    // Superseded by a later edit of the filters.
    if (generation != m_filterGeneration)
        co_return;
    // No answer counts as no errors: older messages are cleared rather than left standing against
    // filters they were not given for.
    m_filterErrors = answer.value_or(std::map<int, QString>{});
    showIssues();
}

QCoro::Task<void> EditProxyGroupView::quickEdit()
{
    const auto l10n = l10n::currentAppLocalizations();
    const ProxyGroup g = group();
    QPointer<EditProxyGroupView> self(this);
    ui::QuickEditRequest request{.title = g.name.isEmpty() ? l10n.quickEdit() : g.name,
                                 .initialText = g.definitionYaml(),
                                 .schema = QStringLiteral("proxyGroup"),
                                 .invalidMessage = l10n.definitionNotMap()};
    request.apply = [self](QString text) -> QCoro::Task<void> {
        // A form closed meanwhile has nothing left to write to.
        if (EditProxyGroupView* view = self.data()) {
            // The text is applied to the group as it is now, not to the copy the editor was opened
            // with, so whatever withDefinitionYaml() carries over comes from the current state.
            const ProxyGroup next = view->group().withDefinitionYaml(text);
            view->m_container.read(providers::proxyGroupProvider.notifier())->setState(next);
            // Every row is built afresh from the new values, text fields included.
            view->m_shown = shownGroupOptions(next);
            view->refreshRows();
            view->rebuildOptions();
        }
        co_return;
    };
    co_await m_scope.guard(ui::showQuickEdit(this, std::move(request)));
}

// Brings the rows in line with the group after any change, whether it came from this form, a
// picker or a quick edit. It runs after each keystroke too, so each part is touched only as far as
// needed: the name if it differs, the icon if it changed, the options if their key did.
void EditProxyGroupView::refreshRows()
{
    const ProxyGroup g = group();
    if (m_name->text() != g.name)
        m_name->setText(g.name);
    if (auto* value = m_typeRow->trailing() ? m_typeRow->trailing()->findChild<vantor_ui::TextLabel*>(QStringLiteral("row-value")) : nullptr)
        value->setText(models::groupTypeName(g.type));
    refreshIcon();
    rebuildMembers();
    if (optionsKey() != m_optionsKey)
        rebuildOptions();
}

// Two equal keys mean the options section need not be rebuilt. Unset switches count as their
// default, so lazy unset and lazy true both give 1. For the fallback, the default selection and
// the hash key, unset gives "-" and an empty string gives nothing, so those two states differ. The
// numbers, the URL and the expected status are left out because they are typed.
QString EditProxyGroupView::optionsKey() const
{
    // What the options section shows besides typed text: typing must not rebuild the field.
    const ProxyGroup g = group();
    QStringList key{models::groupTypeName(g.type), g.strategy ? models::kLoadBalanceStrategyValues.text(*g.strategy) : QString(),
                    g.emptyFallback.value_or(QStringLiteral("-")), g.defaultSelected.value_or(QStringLiteral("-")),
                    g.hashKey.value_or(QStringLiteral("-")), QString::number(int(g.lazy.value_or(true))),
                    QString::number(int(g.hidden.value_or(false))), QString::number(int(g.disableUDP.value_or(false))),
                    QString::number(int(m_badFallback))};
    for (const GroupOption o : m_shown)
        key << QString::number(int(o));
    return key.join(QLatin1Char('|'));
}

void EditProxyGroupView::rebuildOptions()
{
    const auto l10n = l10n::currentAppLocalizations();
    const ProxyGroup g = group();
    // Stored up front so that the next refreshRows() finds nothing changed. This matters when the
    // rebuild came from showIssues() or addOption() rather than from a changed key.
    m_optionsKey = optionsKey();
    QPointer<EditProxyGroupView> self(this);
    std::vector<QWidget*> rows;
    std::vector<GroupOption> addable;
    for (const GroupOption o : allGroupOptions()) {
        // An option that does not fit the type or strategy gets neither a row nor an offer, but it
        // stays in m_shown and keeps its value. Switching the type there and back therefore brings
        // its row back as it was.
        if (!groupOptionAppliesTo(o, g.type, g.strategy))
            continue;
        if (std::find(m_shown.begin(), m_shown.end(), o) == m_shown.end()) {
            addable.push_back(o);
            continue;
        }
        rows.push_back(optionRow(o, g));
    }
    if (!addable.empty())
        rows.push_back(addSettingRow([self, addable] {
            if (self)
                self->openAddOptions(addable);
        }));
    QWidget* section = vantor_ui::generateSection(rows, l10n.options());
    QLayout* layout = m_optionsHolder->layout();
    // The rebuild can be started by a button inside one of these very rows, such as its remove
    // button, so the widgets are deleted later and not under their own handler. Until then they
    // are hidden, since leaving the layout does not stop them being drawn. The layout item itself
    // belongs to the caller of takeAt().
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    layout->addWidget(section);
    refitPage(m_page);
}

// Builds the row of one option: its remove button, its label and an editor of the fitting kind.
// The row helpers below capture this call's locals by reference and must not outlive it; the
// callbacks they hand to the widgets copy what they need and reach the form through the QPointer.
QWidget* EditProxyGroupView::optionRow(GroupOption option, const ProxyGroup& g)
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<EditProxyGroupView> self(this);
    auto* remove = new ui::EntryButton([self, option] {
        if (self)
            self->removeOption(option);
    }, false);
    const QString title = groupOptionLabel(option);
    const auto write = [self](std::function<void(ProxyGroup&)> change) {
        if (self)
            self->update(change);
    };
    const auto switchRow = [&](bool on, std::function<void(ProxyGroup&, bool)> set) {
        return optionSwitchRow(title, remove, on, [write, set](bool v) { write([set, v](ProxyGroup& x) { set(x, v); }); });
    };
    const auto numberRow = [&](std::optional<qint64> value, const QString& unit,
                               std::function<void(ProxyGroup&, std::optional<qint64>)> set) {
        return optionNumberRow(title, remove, value, unit,
                               [write, set](std::optional<qint64> v) { write([set, v](ProxyGroup& x) { set(x, v); }); });
    };
    const auto textRow = [&](std::optional<QString> value, int limit, bool url,
                             std::function<void(ProxyGroup&, std::optional<QString>)> set) {
        return optionTextRow(title, remove, value, limit, url,
                             [write, set](std::optional<QString> v) { write([set, v](ProxyGroup& x) { set(x, v); }); });
    };
    const auto pickerRow = [&](const QString& value, bool invalid, std::function<void()> open) {
        return optionPickerRow(title, remove, value, invalid, std::move(open));
    };
    switch (option) {
    case GroupOption::lazy: return switchRow(g.lazy.value_or(true), [](ProxyGroup& x, bool v) { x.lazy = v; });
    case GroupOption::hidden: return switchRow(g.hidden.value_or(false), [](ProxyGroup& x, bool v) { x.hidden = v; });
    case GroupOption::disableUDP: return switchRow(g.disableUDP.value_or(false), [](ProxyGroup& x, bool v) { x.disableUDP = v; });
    case GroupOption::hashKey:
        // The switch stands for a string: on writes "in-user", and off writes an empty string
        // rather than unsetting the value. Any other hash key also shows as off, and turning the
        // switch on replaces it.
        return switchRow(g.hashKey == QStringLiteral("in-user"),
                         [](ProxyGroup& x, bool v) { x.hashKey = v ? QStringLiteral("in-user") : QString(); });
    case GroupOption::interval:
        return numberRow(g.interval, QStringLiteral("s"), [](ProxyGroup& x, std::optional<qint64> v) { x.interval = v; });
    case GroupOption::timeout:
        return numberRow(g.timeout, QStringLiteral("ms"), [](ProxyGroup& x, std::optional<qint64> v) { x.timeout = v; });
    case GroupOption::maxFailedTimes:
        return numberRow(g.maxFailedTimes, QString(), [](ProxyGroup& x, std::optional<qint64> v) { x.maxFailedTimes = v; });
    case GroupOption::tolerance:
        return numberRow(g.tolerance, QStringLiteral("ms"), [](ProxyGroup& x, std::optional<qint64> v) { x.tolerance = v; });
    case GroupOption::url: return textRow(g.url, 2048, true, [](ProxyGroup& x, std::optional<QString> v) { x.url = v; });
    case GroupOption::expectedStatus:
        return textRow(g.expectedStatus, 128, false, [](ProxyGroup& x, std::optional<QString> v) { x.expectedStatus = v; });
    case GroupOption::strategy:
        // An unset strategy reads as consistent hashing, here and in the picker's selected mark.
        // The two defaults must agree, or the row would name one strategy and the sheet tick
        // another.
        return pickerRow(models::kLoadBalanceStrategyValues.text(g.strategy.value_or(models::LoadBalanceStrategy::consistentHashing)),
                         false, [self, option] { if (self) self->openOptionPicker(option); });
    case GroupOption::defaultSelected:
        return pickerRow(g.defaultSelected && !g.defaultSelected->isEmpty() ? *g.defaultSelected : l10n.defaultText(), false,
                         [self, option] { if (self) self->openOptionPicker(option); });
    case GroupOption::emptyFallback:
        // The invalid mark comes from m_badFallback, which showIssues() keeps, so this row follows
        // the last check and not a test of its own.
        return pickerRow(emptyFallbackOf(g), m_badFallback, [self, option] { if (self) self->openOptionPicker(option); });
    }
    return nullptr;
}

void EditProxyGroupView::openAddOptions(std::vector<GroupOption> addable)
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<EditProxyGroupView> self(this);
    (void)vantor_ui::showInSheetRoute(this, [self, l10n, addable](QWidget*) -> QWidget* {
        // Sections in the order of their first option.
        std::vector<ui::SelectionSection<GroupOption>> sections;
        for (const GroupOption o : addable) {
            const QString name = groupOptionSection(o);
            // Groups the offers by section name while keeping their order: options from sections
            // A, B and A give A with two items, then B with one. After the push_back the iterator
            // is taken anew, because growing the vector can invalidate it.
            auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.title == name; });
            if (it == sections.end()) {
                sections.push_back({name, {}, {}});
                it = sections.end() - 1;
            }
            it->items.push_back(o);
        }
        ui::SelectionSheetArgs<GroupOption> args;
        args.title = l10n.addSettingEntry();
        args.sections = std::move(sections);
        args.labelOf = [](const GroupOption& o) { return groupOptionLabel(o); };
        args.removeOnSelect = true;
        args.onSelected = [self](const GroupOption& o) {
            if (self)
                self->addOption(o);
        };
        return ui::makeSelectionSheet(std::move(args));
    });
}

// Gives an option its row and its starting value. showOption() works on m_shown first; if it
// returns false, neither the group nor the section is touched. The group is written before the
// rebuild, which reads both.
void EditProxyGroupView::addOption(GroupOption option)
{
    if (!showOption(m_shown, option, allGroupOptions()))
        return;
    const ProxyGroup next = resetGroupOption(group(), option);
    m_container.read(providers::proxyGroupProvider.notifier())->update([next](const ProxyGroup&) { return next; });
    rebuildOptions();
}

void EditProxyGroupView::removeOption(GroupOption option)
{
    // Both halves are needed: without this the row would stay although its value is cleared, and
    // without clearing the group the setting would still be stored although its row is gone.
    std::erase(m_shown, option);
    const ProxyGroup next = clearGroupOption(group(), option);
    m_container.read(providers::proxyGroupProvider.notifier())->update([next](const ProxyGroup&) { return next; });
    rebuildOptions();
}

// optionRow() opens this for the strategy, the default selection and the empty fallback; the last
// is served by the default branch. The items are a snapshot from the moment of opening, while
// selectedOf reads the provider each time it is asked, so the mark follows the current value.
void EditProxyGroupView::openOptionPicker(GroupOption option)
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<EditProxyGroupView> self(this);
    auto* c = &m_container;
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    // The close callback has to exist before the sheet it closes. The shared pointer lets it look
    // the view up later: it is empty while the arguments are built and is filled once
    // makeSelectionSheet() has returned. The QPointer inside turns null if the view is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    const ProxyGroup g = group();
    // Stays empty while the profile's data has not loaded; the fallback picker then offers the
    // basic strategies alone.
    QStringList named;
    if (data)
        for (const QString& name : data->namedProxies())
            named << name;
    named.sort();
    (void)vantor_ui::showInSheetRoute(this, [=](QWidget*) -> QWidget* {
        ui::SelectionSheetArgs<QString> args;
        args.title = groupOptionLabel(option);
        const auto close = [holder] { closePageOf(*holder); };
        switch (option) {
        case GroupOption::strategy: {
            std::vector<QString> items;
            for (const auto s : {models::LoadBalanceStrategy::consistentHashing, models::LoadBalanceStrategy::roundRobin,
                                 models::LoadBalanceStrategy::stickySessions})
                items.push_back(models::kLoadBalanceStrategyValues.text(s));
            args.sections = {{std::nullopt, items, {}}};
            args.labelOf = [](const QString& v) { return v; };
            args.selectedOf = [c]() -> std::optional<QString> {
                const auto s = c->read(providers::proxyGroupProvider).strategy;
                return models::kLoadBalanceStrategyValues.text(s.value_or(models::LoadBalanceStrategy::consistentHashing));
            };
            args.onSelected = [self, close](const QString& v) {
                // The sheet deals in texts, so the chosen one is turned back into its strategy by
                // comparing it with the text of each of the three. This list must match the one
                // the items were built from, or a pick would close the sheet without storing
                // anything.
                for (const auto s : {models::LoadBalanceStrategy::consistentHashing, models::LoadBalanceStrategy::roundRobin,
                                     models::LoadBalanceStrategy::stickySessions})
                    if (self && models::kLoadBalanceStrategyValues.text(s) == v)
                        self->update([s](ProxyGroup& x) { x.strategy = s; });
                close();
            };
            break;
        }
        case GroupOption::defaultSelected: {
            const QStringList members = g.proxies.value_or(QStringList{});
            // The empty string stands for the default and is listed first. An unset value is read
            // as an empty string as well, so the default entry is ticked in both cases; choosing
            // it stores the empty string, not an unset value.
            args.sections = {{std::nullopt, {QString()}, {}},
                             {l10n.proxies(), std::vector<QString>(members.begin(), members.end()), {}}};
            args.labelOf = [def = l10n.defaultText()](const QString& v) { return v.isEmpty() ? def : v; };
            args.selectedOf = [c]() -> std::optional<QString> {
                return c->read(providers::proxyGroupProvider).defaultSelected.value_or(QString());
            };
            args.onSelected = [self, close](const QString& v) {
                if (self)
                    self->update([v](ProxyGroup& x) { x.defaultSelected = v; });
                close();
            };
            break;
        }
        default: {
            std::vector<QString> basic{QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"),
                                       QStringLiteral("COMPATIBLE"), QStringLiteral("PASS"), QStringLiteral("PASS-RULE")};
            args.sections = {{l10n.basicStrategy(), basic, {}},
                             {l10n.proxies(), std::vector<QString>(named.begin(), named.end()), {}}};
            args.labelOf = [](const QString& v) { return v; };
            args.selectedOf = [c]() -> std::optional<QString> { return emptyFallbackOf(c->read(providers::proxyGroupProvider)); };
            args.onSelected = [self, close](const QString& v) {
                if (self)
                    self->update([v](ProxyGroup& x) { x.emptyFallback = v; });
                close();
            };
            break;
        }
        }
        auto* view = ui::makeSelectionSheet(std::move(args));
        *holder = view;
        return view;
    });
}

// Gives a member's title, chip and error text for the members list. Only proxies and providers can
// be flagged as invalid: a proxy name is valid if it is among the profile's rule targets or its
// proxies, a provider name if it is among the proxy providers. The include-all entries and the
// filters are never flagged here.
MemberLook EditProxyGroupView::memberLook(const Member& m) const
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    switch (m.kind) {
    case MemberKind::proxy: {
        const auto groups = m_container.read(providers::proxyGroupsProvider(m_profileId));
        const QString chip = memberChip(m.name, groups.valueOrNull() ? *groups.valueOrNull() : std::vector<ProxyGroup>{},
                                        customProxiesOf(m_container));
        // While the profile's data loads nothing is flagged.
        const bool valid = !data || data->ruleTargets.contains(m.name) || data->proxies.contains(m.name);
        return {m.name, chip.isEmpty() ? std::nullopt : std::optional(chip),
                valid ? std::nullopt : std::optional(l10n.invalidProxy(m.name))};
    }
    case MemberKind::provider: {
        const bool valid = !data || data->proxyProviders.contains(m.name);
        return {m.name, l10n.proxyProviders(), valid ? std::nullopt : std::optional(l10n.invalidProxyProvider(m.name))};
    }
    case MemberKind::allProxies: return {l10n.allReferencedProxies(), l10n.autoInclude(), std::nullopt};
    case MemberKind::allProviders: return {l10n.allReferencedProxyProviders(), l10n.autoInclude(), std::nullopt};
    case MemberKind::filter:
    case MemberKind::excludeFilter:
        return {filterMemberTitle(m.name, m_container.read(providers::appSettingProvider).filters),
                m.kind == MemberKind::filter ? l10n.filters() : l10n.excludeFilter(), std::nullopt};
    }
    return {m.name, std::nullopt, std::nullopt};
}

void EditProxyGroupView::rebuildMembers()
{
    // The list is built once and from then on only refreshed. That is enough because its callbacks
    // read the group each time they are called instead of holding a copy.
    if (m_members) {
        m_members->refresh();
        return;
    }
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<EditProxyGroupView> self(this);
    m_members = new MembersList({.title = l10n.nodes(),
                                 .addTitle = l10n.addNodes(),
                                 .members = [self] { return self ? membersOf(self->group()) : std::vector<Member>{}; },
                                 .store = [self](std::vector<Member> members) {
                                     if (self)
                                         self->update([&](ProxyGroup& g) { g = withMembers(g, members); });
                                 },
                                 .lookOf = [self](const Member& m) { return self ? self->memberLook(m) : MemberLook{m.name, std::nullopt, std::nullopt}; },
                                 .onAdd = [self] {
                                     if (self)
                                         self->openMemberPicker();
                                 }});
    if (QWidget* add = m_members->findChild<QWidget*>(QStringLiteral("members-add")))
        add->setObjectName(QStringLiteral("group-add-members"));
    m_membersLayout->addWidget(m_members);
    refitPage(m_page);
}

void EditProxyGroupView::openTypePicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<EditProxyGroupView> self(this);
    auto* c = &m_container;
    auto holder = std::make_shared<QPointer<QWidget>>();
    (void)vantor_ui::showInSheetRoute(this, [self, c, l10n, holder](QWidget*) -> QWidget* {
        ui::SelectionSheetArgs<models::GroupType> args;
        args.title = l10n.proxyType();
        args.sections = {{std::nullopt, models::groupTypeSelectableValues(), {}}};
        args.labelOf = [](const models::GroupType& t) { return models::groupTypeName(t); };
        args.selectedOf = [c] { return std::optional(c->read(providers::proxyGroupProvider).type); };
        args.onSelected = [self, holder](const models::GroupType& t) {
            if (!self)
                return;
            // Only the type is written. Options that no longer apply keep their values in the
            // group; the listener then sees a changed options key and rebuilds the section for the
            // new type.
            self->update([t](ProxyGroup& g) { g.type = t; });
            closePageOf(*holder);
        };
        auto* view = ui::makeSelectionSheet(std::move(args));
        *holder = view;
        return view;
    });
}

void EditProxyGroupView::refreshIcon()
{
    const QString icon = group().icon.value_or(QString());
    // m_shownIcon is optional so that the first call builds the row even for a group without an
    // icon: unset differs from the empty string. Later calls with the same icon return early,
    // which spares the picture from being rebuilt on each keystroke elsewhere in the form.
    if (m_shownIcon && *m_shownIcon == icon)
        return;
    m_shownIcon = icon;
    QLayout* layout = m_iconValue->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (icon.isEmpty()) {
        auto* optional = new vantor_ui::TextLabel(l10n::currentAppLocalizations().optional());
        optional->setMaxLines(1);
        optional->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
        layout->addWidget(optional);
    } else {
        auto* picture = new ui::CommonTargetIcon(icon);
        picture->setFixedSize(28, 28);
        layout->addWidget(picture);
    }
    layout->addWidget(new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight()));
}

void EditProxyGroupView::openIconPicker()
{
    const ProxyGroup g = group();
    QPointer<EditProxyGroupView> self(this);
    auto* c = &m_container;
    (void)vantor_ui::showInSheetRoute(this, [self, c, g](QWidget*) -> QWidget* {
        // An empty icon string and an unset icon mean the same here: both open the picker with no
        // icon, and an empty pick is stored as unset.
        std::optional<QString> icon = g.icon && !g.icon->isEmpty() ? g.icon : std::nullopt;
        return new IconPickerView(*c, icon, g.name, [self](const QString& picked) {
            if (self)
                self->update([picked](ProxyGroup& x) { x.icon = picked.isEmpty() ? std::nullopt : std::optional(picked); });
        });
    });
}

QWidget* EditProxyGroupView::makeMemberPicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Offers come from the group as it was when the picker opened, so a pick stays listed, marked.
    const ProxyGroup origin = group();
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    const auto groups = m_container.read(providers::proxyGroupsProvider(m_profileId));
    const auto proxies = customProxiesOf(m_container);
    // Sets, not lists: a group of thousands of members over tens of thousands of offers.
    const QStringList memberList = origin.proxies.value_or(QStringList{});
    const QSet<QString> members(memberList.begin(), memberList.end());
    const QStringList useList = origin.use.value_or(QStringList{});
    const QSet<QString> uses(useList.begin(), useList.end());
    // The group's own name counts as taken, so it is not offered as a member of itself. Providers
    // are tested against uses instead, since a provider may share its name with a proxy.
    auto taken = [&](const QString& name) { return members.contains(name) || name == origin.name; };

    std::vector<ui::SelectionSection<MemberOffer>> sections;
    const auto offer = [](MemberKind kind, const QString& name, const QString& title,
                          std::optional<QString> subtitle = std::nullopt) {
        return MemberOffer{{kind, name}, title, std::move(subtitle)};
    };
    ui::SelectionSection<MemberOffer> basic{l10n.basicStrategy(), {}, {}};
    for (const QString& t : util::baseTargetNames())
        if (t != QStringLiteral("GLOBAL") && !taken(t))
            basic.items.push_back(offer(MemberKind::proxy, t, t));
    sections.push_back(basic);
    ui::SelectionSection<MemberOffer> auto_{l10n.autoInclude(), {}, {}};
    if (!proxies.empty() && !origin.includeAllProxies.value_or(false))
        auto_.items.push_back(offer(MemberKind::allProxies, QStringLiteral("*"), l10n.allReferencedProxies()));
    // The include-all offers appear only if there is something to include and the group does not
    // include it already. Their name is a bare "*"; what they do is told by the kind.
    if (data && !data->proxyProviders.empty() && !origin.includeAllProviders.value_or(false))
        auto_.items.push_back(offer(MemberKind::allProviders, QStringLiteral("*"), l10n.allReferencedProxyProviders()));
    sections.push_back(auto_);
    ui::SelectionSection<MemberOffer> local{l10n.localProxies(), {}, {}};
    for (const models::CustomProxy& p : proxies)
        if (!taken(p.name()))
            local.items.push_back(offer(MemberKind::proxy, p.name(), p.name(), proxyTypeOf(p)));
    sections.push_back(local);
    ui::SelectionSection<MemberOffer> ofGroups{l10n.proxyGroup(), {}, {}};
    // The id is compared as well as the name because the name may have been edited: if a stored
    // group A is being renamed to B, the list still holds A, which taken() would let through, and
    // only the id shows that it is the same group. While the groups are loading this section stays
    // empty.
    if (const auto* list = groups.valueOrNull())
        for (const ProxyGroup& other : *list)
            if (other.id != origin.id && !taken(other.name))
                ofGroups.items.push_back(offer(MemberKind::proxy, other.name, other.name, models::groupTypeStored(other.type)));
    sections.push_back(ofGroups);
    ui::SelectionSection<MemberOffer> providersSection{l10n.proxyProviders(), {}, {}};
    if (data)
        for (const QString& p : data->proxyProviders)
            if (!uses.contains(p))
                providersSection.items.push_back(offer(MemberKind::provider, p, p));
    sections.push_back(providersSection);
    // Saved name filters, for the filters and for the exclude filters.
    ui::SelectionSection<MemberOffer> filterSection{l10n.filters(), {}, {}};
    ui::SelectionSection<MemberOffer> excludeSection{l10n.excludeFilter(), {}, {}};
    for (const FilterOffer& o : filterOffers(filterFieldsOf(origin), m_container.read(providers::appSettingProvider).filters)) {
        const bool exclude = o.kind == FilterKind::excludeFilter;
        (exclude ? excludeSection : filterSection)
            .items.push_back(offer(exclude ? MemberKind::excludeFilter : MemberKind::filter, o.filter.regex, o.filter.label,
                                   o.filter.regex));
    }
    sections.push_back(filterSection);
    sections.push_back(excludeSection);
    for (auto& s : sections)
        s.subtitleOf = [](const MemberOffer& o) { return o.subtitle; };

    QPointer<EditProxyGroupView> self(this);
    // Shared by the two callbacks, which outlive this function: onSelected changes the picks and
    // isSelected reads them for the ticks. The list starts empty, so only what was picked in this
    // sheet is ticked.
    auto picks = std::make_shared<std::vector<Member>>();
    auto holder = std::make_shared<QPointer<ui::SelectionSheetView>>();
    ui::SelectionSheetArgs<MemberOffer> args;
    args.title = l10n.addNodes();
    args.sections = sections;
    args.labelOf = [](const MemberOffer& o) { return o.title; };
    args.emptyText = l10n.noData();
    args.collapsible = true;
    args.isSelected = [picks](const MemberOffer& o) {
        return std::find(picks->begin(), picks->end(), o.member) != picks->end();
    };
    args.onSelected = [self, origin, picks, holder](const MemberOffer& o) {
        if (!self)
            return;
        togglePick(*picks, o.member);
        // The group is rebuilt each time from the one the picker opened with plus the current
        // picks, so taking a pick back needs no undo step. The order matters: the picks are
        // changed first, then written to the group, and the sheet is refreshed last so that its
        // ticks match.
        self->update([&](ProxyGroup& g) { g = withPicks(origin, *picks); });
        if (*holder)
            (*holder)->refreshCurrent();
    };
    auto* view = ui::makeSelectionSheet(std::move(args));
    *holder = view;
    return view;
}

void EditProxyGroupView::openMemberPicker()
{
    QPointer<EditProxyGroupView> self(this);
    (void)vantor_ui::showInSheetRoute(this, [self](QWidget*) -> QWidget* { return self ? self->makeMemberPicker() : nullptr; });
}

// Checks, then stores, the edited group; true means stored. Missing profile data, a blocking issue
// or a refused put gives false and leaves the form open. The group is copied at the start of each
// round, and that same copy is checked and stored, so an unchecked edit cannot slip in.
QCoro::Task<bool> EditProxyGroupView::save()
{
    // Set before the checks so that the issues held back on a new form appear with this attempt.
    // It is not reset, so they go on showing as the group is edited further.
    m_saveAttempted = true;
    for (;;) {
        const ProxyGroup edited = group();
        const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
        if (!data)
            co_return false;
        const IssueList all = co_await m_scope.guard(ProxyGroupIssueCheck::once(edited, *data));
        // The core's word on the filters: no answer never blocks.
        const auto filterAnswer = co_await m_scope.guard(ui::checkFilters(
            m_container, {edited.filter.value_or(QString()), edited.excludeFilter.value_or(QString())}));
        showIssues(all);
        // Changed while the checks ran: check what is there now.
        if (!(group() == edited))
            continue;
        IssueList blocking;
        for (const CustomIssue& i : all)
            if (blocksSave(i))
                blocking.push_back(i);
        // An answer without errors passes here too: it clears old messages and adds nothing to the
        // blocking list. With no answer at all, messages already shown stay, but they do not
        // block.
        if (filterAnswer) {
            m_filterErrors = *filterAnswer;
            showIssues();
            for (CustomIssue& i : filterIssuesOf(*filterAnswer))
                blocking.push_back(std::move(i));
        }
        if (!blocking.empty()) {
            co_await m_scope.guard(ui::showSaveBlocked(this, ui::customIssuesMessage(blocking)));
            co_return false;
        }
        ProxyGroup stored = edited;
        // A new group gets its id only now, when nothing blocks any more, so an abandoned form
        // uses none. An existing group keeps its id.
        if (stored.id == -1)
            stored.id = util::snowflake().id();
        stored.profileId = m_profileId;
        // The stored list has the last word: put() can refuse a group that passed the checks, and
        // the refusal is reported as a duplicate name. The edited group has not been changed by
        // then, so a new one still has the id -1 and can be saved again under another name.
        if (!m_container.read(providers::proxyGroupsProvider(m_profileId).notifier())->put(stored)) {
            co_await m_scope.guard(
                ui::showSaveBlocked(this, ui::customIssueMessage(models::DuplicateNameIssue{stored.name})));
            co_return false;
        }
        // Gives the form the stored group with its id and profile, so that another save writes to
        // the same id instead of creating a second group. This comes before the sheet is closed.
        // Outside a form sheet there is nothing to close, but the result is still true.
        m_container.read(providers::proxyGroupProvider.notifier())->setState(stored);
        if (auto* sheet = ui::NestedFormSheet::of(this))
            sheet->close();
        co_return true;
    }
}

// Deletes the stored group after a confirmation, at once and without waiting for Save. A group
// still in use can be deleted as well; the use only changes the question asked. The id and name
// are copied before the first wait, so the question and the deletion concern the same group.
QCoro::Task<void> EditProxyGroupView::remove()
{
    const auto l10n = l10n::currentAppLocalizations();
    const ProxyGroup g = group();
    auto action = m_container.read(providers::profilesActionProvider.notifier());
    const QSet<QString> inUse = co_await m_scope.guard(action->groupsInUse(m_profileId, {g.id}));
    const QString text = inUse.isEmpty() ? l10n.deleteProxyGroupTip() : l10n.proxyGroupInUse(g.name);
    const auto confirmed = co_await m_scope.guard(
        ui::Dialogs::instance().showMessage(text, {.confirmText = l10n.delete_(), .destructive = true}));
    // Both an empty result and a plain no leave the group alone; only an explicit yes goes on to
    // the deletion.
    if (!confirmed || !*confirmed)
        co_return;
    m_container.read(providers::proxyGroupsProvider(m_profileId).notifier())->delAll({g.id});
    if (auto* sheet = ui::NestedFormSheet::of(this))
        sheet->close();
}

} // namespace kolven::views::custom
