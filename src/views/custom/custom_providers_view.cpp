/*
 * Lists the proxy and rule providers one custom profile refers to, and edits the options it keeps
 * for each proxy provider. Tapping a valid proxy row or its pencil opens a sheet on a draft, held
 * in proxyProviderOptionsProvider and seeded from the stored record. The page's rows and pickers
 * write to that draft, and a text key built from it decides when the rows are built anew. Saving
 * copies the draft into the profile and closes the sheet. Testing, starting and clearing an option
 * share one switch that maps it to its field.
 */
#include "views/custom/custom_providers_view.h"
#include "views/custom/members_list.h"

#include "l10n/app_localizations.h"
#include "providers/action.h"
#include "providers/custom_profile_data.h"
#include "providers/stored_lists.h"
#include "ui/display_pieces.h"
#include "providers/profile_state.h"
#include "ui/forms/entry_button.h"
#include "ui/forms/form_page.h"
#include "ui/forms/nested_form_sheet.h"
#include "ui/forms/selection_sheet.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "views/proxies/proxies_glyphs.h"
#include "ui/forms/info_message_button.h"
#include "ui/layout_swap.h"
#include "ui/scaffold.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/surfaces/null_status.h"
#include "views/custom/custom_pages.h"
#include "views/custom/filter_members.h"
#include "providers/settings_state.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/theme/context.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

using models::IpVersion;
using models::ProxyProviderOptions;

// The order here is the order of the rows when the page opens and of the entries in the add sheet.
// An option left out of this list gets neither, and the list's size tells the page when nothing is
// left to add.
const std::vector<ProviderOption>& allProviderOptions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers.
    static const std::vector<ProviderOption> all{ProviderOption::url,
                                                 ProviderOption::interval,
                                                 ProviderOption::timeout,
                                                 ProviderOption::lazy,
                                                 ProviderOption::expectedStatus,
                                                 ProviderOption::additionalPrefix,
                                                 ProviderOption::additionalSuffix,
                                                 ProviderOption::udp,
                                                 ProviderOption::skipCertVerify,
                                                 ProviderOption::ipVersion};
    return all;
}

// The switch has no default, which lets a compiler warn when an enumerator is added without a
// label. A value outside the enum gets an empty label.
QString providerOptionLabel(ProviderOption option)
{
    const auto l10n = l10n::currentAppLocalizations();
    switch (option) {
    case ProviderOption::url: return l10n.testUrl();
    case ProviderOption::interval: return l10n.testInterval();
    case ProviderOption::timeout: return l10n.timeout();
    case ProviderOption::lazy: return l10n.testWhenUsed();
    case ProviderOption::expectedStatus: return l10n.expectedStatus();
    case ProviderOption::additionalPrefix: return l10n.additionalPrefix();
    case ProviderOption::additionalSuffix: return l10n.additionalSuffix();
    case ProviderOption::udp: return QStringLiteral("UDP");
    case ProviderOption::skipCertVerify: return l10n.skipCertVerify();
    case ProviderOption::ipVersion: return l10n.ipVersion();
    }
    return {};
}

// The returned title doubles as the grouping key in openAddOptions, so options meant to stand
// together must return the same text. An option not named here falls under the health check.
QString providerOptionSection(ProviderOption option)
{
    const auto l10n = l10n::currentAppLocalizations();
    switch (option) {
    case ProviderOption::additionalPrefix:
    case ProviderOption::additionalSuffix: return l10n.name();
    case ProviderOption::udp:
    case ProviderOption::skipCertVerify:
    case ProviderOption::ipVersion: return l10n.connection();
    default: return l10n.healthCheck();
    }
}

namespace {

// Calls visit with the options' field for option and the value the option starts from once shown.
template <class Options, class Visit>
void visitProviderOption(Options& o, ProviderOption option, const Visit& visit)
{
    // Options is deduced as const for a test and as mutable for a change, so one switch serves
    // both. The fields differ in type, which is why visitors are generic lambdas. A new option
    // needs a case here, or testing it gives false and starting or clearing it does nothing.
    switch (option) {
    case ProviderOption::url: visit(o.healthCheck.url, QString::fromLatin1(models::kDefaultTestUrl)); break;
    case ProviderOption::interval: visit(o.healthCheck.interval, 300); break;
    case ProviderOption::timeout: visit(o.healthCheck.timeout, 5000); break;
    case ProviderOption::lazy: visit(o.healthCheck.lazy, true); break;
    case ProviderOption::expectedStatus: visit(o.healthCheck.expectedStatus, QString()); break;
    case ProviderOption::additionalPrefix: visit(o.proxyOverride.additionalPrefix, QString()); break;
    case ProviderOption::additionalSuffix: visit(o.proxyOverride.additionalSuffix, QString()); break;
    case ProviderOption::udp: visit(o.proxyOverride.udp, true); break;
    case ProviderOption::skipCertVerify: visit(o.proxyOverride.skipCertVerify, true); break;
    case ProviderOption::ipVersion: visit(o.proxyOverride.ipVersion, IpVersion::dual); break;
    }
}

} // namespace

// Set means that the field holds a value, even one equal to the start value: lazy stored as true
// counts as set, an absent lazy doesn't.
bool providerOptionIsSet(const ProxyProviderOptions& o, ProviderOption option)
{
    bool set = false;
    visitProviderOption(o, option, [&set](const auto& field, const auto&) { set = field.has_value(); });
    return set;
}

// Works on its own copy and overwrites whatever the field held. Starting interval gives 300 and
// starting timeout gives 5000, and providerOptionIsSet is true for the option afterwards.
ProxyProviderOptions resetProviderOption(ProxyProviderOptions o, ProviderOption option)
{
    visitProviderOption(o, option, [](auto& field, const auto& start) { field = start; });
    return o;
}

// Empties the field instead of storing a default, so a record with every field cleared can equal a
// default one and be dropped by withProviderOptions.
ProxyProviderOptions clearProviderOption(ProxyProviderOptions o, ProviderOption option)
{
    visitProviderOption(o, option, [](auto& field, const auto&) { field.reset(); });
    return o;
}

// Builds the map afresh without the provider's old entry, then adds the new one if it differs from
// default options. With entries a and b, saving default options for a leaves b alone; saving a
// changed filter for a leaves both. Other providers' entries are carried over as they are.
models::Profile withProviderOptions(models::Profile profile, const QString& provider, const ProxyProviderOptions& options)
{
    models::TextMap<ProxyProviderOptions> next;
    for (const auto& [name, value] : profile.overrides.proxyProviders)
        if (name != provider)
            next.insert(name, value);
    if (!(options == ProxyProviderOptions{}))
        next.insert(provider, options);
    profile.overrides.proxyProviders = std::move(next);
    return profile;
}

// The id and the name are taken by value because this coroutine is suspended while the sheet is
// open, and a reference to a caller's string could dangle by then. The container is held by
// reference, so it has to outlive the sheet.
QCoro::Task<void> showProxyProviderOptions(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                           QString provider)
{
    const auto profile = container.read(providers::profileProvider(std::optional<qint64>(profileId)));
    // Stays at the defaults when the profile isn't found or has nothing stored for this provider;
    // the sheet opens in both cases.
    ProxyProviderOptions start;
    if (profile)
        if (const ProxyProviderOptions* stored = profile->overrides.proxyProviders.find(provider))
            start = *stored;
    // The override gives the sheet its own draft, so edits don't touch the profile until save. The
    // page must therefore be built on the container that containerOf returns, not on the one
    // passed in here, or it would read and write outside the draft.
    co_await ui::showNestedFormSheet<ProxyProviderOptions>(
        context, container, [](reactive::ProviderContainer& c) { return c.read(providers::proxyProviderOptionsProvider); },
        [profileId, provider](QWidget* context) -> QWidget* {
            return new ProxyProviderOptionsView(*ui::NestedFormSheet::containerOf(context), profileId, provider);
        },
        {providers::proxyProviderOptionsProvider.overrideWithValue(start)}, profileId);
}

ProxyProviderOptionsView::ProxyProviderOptionsView(reactive::ProviderContainer& container, qint64 profileId, QString provider,
                                                   QWidget* parent)
    : KitWidget(parent), m_container(container), m_profileId(profileId), m_provider(std::move(provider))
{
    setObjectName(QStringLiteral("provider-options-view"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Which rows show is worked out from the draft once, here. From then on m_shown is kept by
    // addOption and removeOption, so a row can stay on the page while its field is empty.
    const ProxyProviderOptions o = options();
    for (const ProviderOption option : allProviderOptions())
        if (providerOptionIsSet(o, option))
            m_shown.push_back(option);
    // The sheet's own save runs the same save() as the page's button, here tied to m_scope.
    ui::NestedFormSheet::bindSave(this, [this]() -> QCoro::Task<void> { co_await m_scope.guard(save()); });
    // Every change of the draft arrives here, keystrokes included, but the rows are rebuilt only
    // if the key has moved. After addOption or removeOption has rebuilt the page itself, m_key is
    // already current and a later check finds nothing to do.
    auto soon = refreshSoon(this, [this] {
        if (key() != m_key)
            rebuild();
    });
    container.listen(this, providers::proxyProviderOptionsProvider, [soon](const ProxyProviderOptions&) { soon(); });
    rebuild();
}

ProxyProviderOptions ProxyProviderOptionsView::options() const
{
    return m_container.read(providers::proxyProviderOptionsProvider);
}

// The change is applied to a copy that the notifier hands in, and the returned copy becomes the
// new draft. The change is called by reference within this call, so callers may capture locals by
// reference.
void ProxyProviderOptionsView::update(const std::function<void(ProxyProviderOptions&)>& change)
{
    m_container.read(providers::proxyProviderOptionsProvider.notifier())->update([&](ProxyProviderOptions o) {
        change(o);
        return o;
    });
}

QString ProxyProviderOptionsView::key() const
{
    // What the rows show besides typed text: typing must not rebuild its field.
    const ProxyProviderOptions o = options();
    // Unset fields read as the same defaults the rows show, so going from unset to true changes
    // nothing on screen and nothing in the key. Turning lazy off moves the first part from 1 to 0
    // and causes a rebuild; typing 60 over 300 in the interval doesn't, as no number or text
    // option is in the key.
    QStringList key{QString::number(int(o.healthCheck.lazy.value_or(true))), QString::number(int(o.proxyOverride.udp.value_or(true))),
                    QString::number(int(o.proxyOverride.skipCertVerify.value_or(true))),
                    models::kIpVersionValues.text(o.proxyOverride.ipVersion.value_or(IpVersion::dual))};
    // The options shown are part of the key because each one stands for a row.
    for (const ProviderOption s : m_shown)
        key << QString::number(int(s));
    // The filter fields belong to the key although they are text: they are changed through the
    // member list and the picker, not typed into a row here, and the list has to follow them.
    key << o.filter.value_or(QStringLiteral("-")) << o.excludeFilter.value_or(QStringLiteral("-"))
        << o.memberLayout.value_or(QStringList{}).join(QLatin1Char(','));
    return key.join(QLatin1Char('|'));
}

// Replaces the whole page with one built from the current draft and m_shown. A focused text field
// is lost with the old page, which is why the listener compares keys before calling this.
void ProxyProviderOptionsView::rebuild()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Stored before the rows are built, so that later comparisons are made against the state these
    // rows show.
    m_key = key();
    const ProxyProviderOptions o = options();
    // The callbacks below live in child widgets and sheets, so they hold a guarded pointer and do
    // nothing once this view is gone.
    QPointer<ProxyProviderOptionsView> self(this);
    std::vector<QWidget*> rows;
    for (const ProviderOption option : m_shown)
        rows.push_back(optionRow(option, o));
    // The add row is left out once every option has its row, since its sheet would have nothing to
    // offer.
    if (m_shown.size() < allProviderOptions().size())
        rows.push_back(addSettingRow([self] {
            if (self)
                self->openAddOptions();
        }));
    // Dropping the task doesn't cut the save short: save() awaits nothing, so it has run to its
    // end by the time the call returns.
    auto* page = new ui::FormPage({.title = m_provider,
                                   .onSave = [self] { if (self) (void)self->save(); },
                                   .children = {filtersSection(o), vantor_ui::generateSection(rows, l10n.options())}});
    ui::swapInLayout(m_layout, m_page, static_cast<QWidget*>(page));
}

// The list keeps no copy of the members: it reads them from the live draft through membersOf and
// writes them back through withMembers. That is why the options passed in aren't used. The look of
// a member is also resolved when asked for, from the filters then in the app settings.
QWidget* ProxyProviderOptionsView::filtersSection(const ProxyProviderOptions&)
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<ProxyProviderOptionsView> self(this);
    auto* c = &m_container;
    auto* list = new MembersList({.title = l10n.filters(),
                                  .addTitle = l10n.addFilters(),
                                  .members = [self] { return self ? membersOf(self->options()) : std::vector<Member>{}; },
                                  .store = [self](std::vector<Member> members) {
                                      if (self)
                                          self->update([&](ProxyProviderOptions& x) { x = withMembers(x, members); });
                                  },
                                  .lookOf = [c, l10n](const Member& m) {
                                      return MemberLook{filterMemberTitle(m.name, c->read(providers::appSettingProvider).filters),
                                                        m.kind == MemberKind::filter ? l10n.filters() : l10n.excludeFilter(),
                                                        std::nullopt};
                                  },
                                  .onAdd = [self] {
                                      if (self)
                                          self->openFilterPicker();
                                  }});
    // The shared list names its add button the same wherever it is used; renaming it gives this
    // page's button a name of its own to be found by.
    if (QWidget* add = list->findChild<QWidget*>(QStringLiteral("members-add")))
        add->setObjectName(QStringLiteral("provider-add-filters"));
    return list;
}

void ProxyProviderOptionsView::openFilterPicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Both the offers and every later result are worked out from this one snapshot. Reading the
    // live draft instead would mix picks already written with the state they are to be applied to.
    const ProxyProviderOptions origin = options();
    const std::vector<FilterOffer> offers
        = filterOffers(filterFieldsOf(origin), m_container.read(providers::appSettingProvider).filters);
    QPointer<ProxyProviderOptionsView> self(this);
    (void)vantor_ui::showInSheetRoute(this, [self, l10n, origin, offers](QWidget*) -> QWidget* {
        ui::SelectionSection<FilterOffer> filters{l10n.filters(), {}, {}};
        ui::SelectionSection<FilterOffer> excluded{l10n.excludeFilter(), {}, {}};
        // Each offer goes to the section of its kind, and its pattern is shown below its label.
        for (const FilterOffer& o : offers)
            (o.kind == FilterKind::filter ? filters : excluded).items.push_back(o);
        const auto pattern = [](const FilterOffer& o) -> std::optional<QString> { return o.filter.regex; };
        filters.subtitleOf = pattern;
        excluded.subtitleOf = pattern;
        ui::SelectionSheetArgs<FilterOffer> args;
        args.title = l10n.addFilters();
        // A section without offers is dropped, so with no offers at all the sheet has no sections
        // and shows its empty text.
        for (const auto& section : {filters, excluded})
            if (!section.items.empty())
                args.sections.push_back(section);
        args.labelOf = [](const FilterOffer& o) { return o.filter.label; };
        args.emptyText = l10n.noData();
        args.collapsible = true;
        // Each tap picks or un-picks one offer, worked out afresh from the record as it was when
        // the picker opened; picks stay listed, marked.
        const auto memberOf = [](const FilterOffer& o) {
            return Member{o.kind == FilterKind::filter ? MemberKind::filter : MemberKind::excludeFilter, o.filter.regex};
        };
        // Shared by the two callbacks below, which outlive this function: one changes the picks,
        // the other reads them to mark the entries.
        auto picks = std::make_shared<std::vector<Member>>();
        // The tap callback needs the view, but the view is made from args, which already contain
        // the callback. The shared holder is filled in once the view exists and turns null when it
        // is destroyed.
        auto holder = std::make_shared<QPointer<ui::SelectionSheetView>>();
        args.isSelected = [picks, memberOf](const FilterOffer& o) {
            return std::find(picks->begin(), picks->end(), memberOf(o)) != picks->end();
        };
        // Tapping A, then B, then A again takes the picks from A to A and B to B alone, and the
        // draft is then computed from origin with just B. Nothing has to be undone for A. The
        // picks must be toggled before the draft is written and the sheet refreshed, as both steps
        // read them.
        args.onSelected = [self, origin, picks, holder, memberOf](const FilterOffer& o) {
            togglePick(*picks, memberOf(o));
            if (self)
                self->update([&](ProxyProviderOptions& x) { x = withPicks(origin, *picks); });
            if (*holder)
                (*holder)->refreshCurrent();
        };
        auto* view = ui::makeSelectionSheet(std::move(args));
        *holder = view;
        return view;
    });
}

// Builds the row of one option in three layers: the control reports a value, the option's setter
// puts it in its field, and write passes that change to the draft. Typing 60 for the interval ends
// in healthCheck.interval = 60.
QWidget* ProxyProviderOptionsView::optionRow(ProviderOption option, const ProxyProviderOptions& o)
{
    QPointer<ProxyProviderOptionsView> self(this);
    auto* remove = new ui::EntryButton([self, option] {
        if (self)
            self->removeOption(option);
    }, false);
    const QString title = providerOptionLabel(option);
    using O = ProxyProviderOptions;
    // The one way from a row to the draft, so the check that the view still exists is made in one
    // place.
    const auto write = [self](std::function<void(O&)> change) {
        if (self)
            self->update(change);
    };
    // This helper and the next two capture by reference, which holds because they are called
    // before this function returns. The callbacks they hand to the rows run later and so copy
    // write and set.
    const auto flag = [&](bool on, std::function<void(O&, bool)> set) {
        return optionSwitchRow(title, remove, on, [write, set](bool v) { write([set, v](O& x) { set(x, v); }); });
    };
    // The value is optional in both directions: an empty one from the control unsets the field.
    // The row stays because m_shown isn't touched, but the option isn't listed when the page is
    // next opened from a saved record.
    const auto number = [&](std::optional<qint64> value, const QString& unit, std::function<void(O&, std::optional<qint64>)> set) {
        return optionNumberRow(title, remove, value, unit, [write, set](std::optional<qint64> v) { write([set, v](O& x) { set(x, v); }); });
    };
    const auto text = [&](const std::optional<QString>& value, int limit, bool url, std::function<void(O&, std::optional<QString>)> set) {
        return optionTextRow(title, remove, value, limit, url,
                             [write, set](std::optional<QString> v) { write([set, v](O& x) { set(x, v); }); });
    };
    // The defaults given to value_or must match those in key(); otherwise a row could change its
    // look without a rebuild, or be rebuilt without a change. The numbers passed to text are
    // length limits, and its flag is true for the URL alone.
    switch (option) {
    case ProviderOption::url:
        return text(o.healthCheck.url, 2048, true, [](O& x, std::optional<QString> v) { x.healthCheck.url = v; });
    case ProviderOption::interval:
        return number(o.healthCheck.interval, QStringLiteral("s"), [](O& x, std::optional<qint64> v) { x.healthCheck.interval = v; });
    case ProviderOption::timeout:
        return number(o.healthCheck.timeout, QStringLiteral("ms"), [](O& x, std::optional<qint64> v) { x.healthCheck.timeout = v; });
    case ProviderOption::lazy: return flag(o.healthCheck.lazy.value_or(true), [](O& x, bool v) { x.healthCheck.lazy = v; });
    case ProviderOption::expectedStatus:
        return text(o.healthCheck.expectedStatus, 128, false, [](O& x, std::optional<QString> v) { x.healthCheck.expectedStatus = v; });
    case ProviderOption::additionalPrefix:
        return text(o.proxyOverride.additionalPrefix, 255, false,
                    [](O& x, std::optional<QString> v) { x.proxyOverride.additionalPrefix = v; });
    case ProviderOption::additionalSuffix:
        return text(o.proxyOverride.additionalSuffix, 255, false,
                    [](O& x, std::optional<QString> v) { x.proxyOverride.additionalSuffix = v; });
    case ProviderOption::udp: return flag(o.proxyOverride.udp.value_or(true), [](O& x, bool v) { x.proxyOverride.udp = v; });
    case ProviderOption::skipCertVerify:
        return flag(o.proxyOverride.skipCertVerify.value_or(true), [](O& x, bool v) { x.proxyOverride.skipCertVerify = v; });
    case ProviderOption::ipVersion:
        return optionPickerRow(title, remove, models::kIpVersionValues.text(o.proxyOverride.ipVersion.value_or(IpVersion::dual)),
                               false, [self] { if (self) self->openIpVersionPicker(); });
    }
    return nullptr;
}

// Nothing changes when showOption refuses the option, so a value already typed for it isn't reset
// to the start value. The rebuild comes last because it reads both the draft and m_shown.
void ProxyProviderOptionsView::addOption(ProviderOption option)
{
    if (!showOption(m_shown, option, allProviderOptions()))
        return;
    const ProxyProviderOptions next = resetProviderOption(options(), option);
    m_container.read(providers::proxyProviderOptionsProvider.notifier())->update([next](const ProxyProviderOptions&) { return next; });
    rebuild();
}

// Clears the field as well as hiding the row. If the value stayed in the draft, it would be saved
// and the row would be back at the next opening.
void ProxyProviderOptionsView::removeOption(ProviderOption option)
{
    std::erase(m_shown, option);
    const ProxyProviderOptions next = clearProviderOption(options(), option);
    m_container.read(providers::proxyProviderOptionsProvider.notifier())->update([next](const ProxyProviderOptions&) { return next; });
    rebuild();
}

// Groups the options not yet shown by section title, in the order the titles first turn up. With
// url and udp shown, the sheet offers four health check entries, two for the name and two for the
// connection; a section with nothing left doesn't appear.
void ProxyProviderOptionsView::openAddOptions()
{
    const auto l10n = l10n::currentAppLocalizations();
    std::vector<ui::SelectionSection<ProviderOption>> sections;
    for (const ProviderOption o : allProviderOptions()) {
        if (std::find(m_shown.begin(), m_shown.end(), o) != m_shown.end())
            continue;
        const QString name = providerOptionSection(o);
        auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.title == name; });
        if (it == sections.end()) {
            sections.push_back({name, {}, {}});
            // Adding a section can move the vector's storage, so the iterator is taken again
            // before it is used.
            it = sections.end() - 1;
        }
        it->items.push_back(o);
    }
    QPointer<ProxyProviderOptionsView> self(this);
    (void)vantor_ui::showInSheetRoute(this, [self, l10n, sections](QWidget*) -> QWidget* {
        ui::SelectionSheetArgs<ProviderOption> args;
        args.title = l10n.addSettingEntry();
        args.sections = sections;
        args.labelOf = [](const ProviderOption& o) { return providerOptionLabel(o); };
        args.removeOnSelect = true;
        // The sections were worked out before the sheet opened and aren't recomputed after a
        // choice; addOption checks the option against m_shown itself.
        args.onSelected = [self](const ProviderOption& o) {
            if (self)
                self->addOption(o);
        };
        return ui::makeSelectionSheet(std::move(args));
    });
}

void ProxyProviderOptionsView::openIpVersionPicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    auto* c = &m_container;
    ui::SelectionSheetArgs<IpVersion> args;
    args.title = l10n.ipVersion();
    args.sections = {{std::nullopt, {IpVersion::dual, IpVersion::ipv4, IpVersion::ipv6, IpVersion::ipv4Prefer, IpVersion::ipv6Prefer}, {}}};
    args.labelOf = [](const IpVersion& v) { return models::kIpVersionValues.text(v); };
    // Reads the draft each time it is asked, so the mark follows the current value; an unset
    // version counts as dual, as it does in the row.
    args.selectedOf = [c]() -> std::optional<IpVersion> {
        return c->read(providers::proxyProviderOptionsProvider).proxyOverride.ipVersion.value_or(IpVersion::dual);
    };
    QPointer<ProxyProviderOptionsView> self(this);
    // The version is part of the key, so writing it to the draft is enough to have the row rebuilt
    // with the new text.
    showPickerPage<IpVersion>(this, std::move(args), [self](const IpVersion& v) {
        if (self)
            self->update([v](ProxyProviderOptions& x) { x.proxyOverride.ipVersion = v; });
    });
}

// Writes the draft into the profile, then closes the surrounding sheet if there is one.
QCoro::Task<void> ProxyProviderOptionsView::save()
{
    const ProxyProviderOptions o = options();
    const QString provider = m_provider;
    // The change is applied to the profile as the notifier hands it over, not to a copy read when
    // the sheet opened, so other edits made meanwhile are kept. The lambda holds copies and
    // doesn't depend on this view.
    m_container.read(providers::profilesProvider.notifier())->updateProfile(m_profileId, [provider, o](const models::Profile& p) {
        return withProviderOptions(p, provider, o);
    });
    if (auto* sheet = ui::NestedFormSheet::of(this))
        sheet->close();
    // Nothing is awaited here; this statement is what makes the function a coroutine, as its
    // return type requires.
    co_return;
}

CustomProvidersView::CustomProvidersView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : CustomRowsPage(container, profileId, QStringLiteral("custom-providers-view"),
                     l10n::currentAppLocalizations().providers(), parent)
{
    // These four are the sources refresh() reads, so a change in any of them rebuilds the rows. A
    // source newly read there needs its own line here.
    refreshOn(providers::customReferencedProvidersProvider(profileId));
    refreshOn(providers::customProfileDataProvider(profileId));
    refreshOn(providers::profilesProvider);
    refreshOn(database::clashProvidersProvider);
    refresh();
}

// Builds every row anew from the current state. If the profile refers to a and b but its data
// defines just a, then a gets its date, pencil and tap, while b is marked as an error with a
// button that explains it.
void CustomProvidersView::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto referenced = m_container.read(providers::customReferencedProvidersProvider(m_profileId));
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    if (referenced.proxy.isEmpty() && referenced.rule.isEmpty()) {
        setRows(new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n.noExternalResourcesYet()));
        return;
    }
    // Profiles by the name they serve under; a later one wins a shared name.
    QHash<QString, models::Profile> byName;
    // Custom profiles are left out, so a reference that shares its name with one gets no date from
    // it.
    for (const models::Profile& p : m_container.read(providers::profilesProvider))
        if (p.type != models::ProfileType::custom)
            byName.insert(p.realLabel(), p);
    // The name on one line, cut with an ellipsis and offered whole as a tooltip; the date below it.
    const auto row = [](const QString& name, bool invalid, const QString& message, QWidget* subtitle, QWidget* trailing,
                        std::function<void()> onTap) -> QWidget* {
        auto* r = new vantor_ui::DecorationListItem();
        r->row()->setTitle(new vantor_ui::TooltipText(name, vantor_ui::BuildContextExtension::listTitleStyle(r), 1));
        if (subtitle) {
            // The date text keeps to its own width, so it starts under the name.
            auto* line = new QWidget;
            auto* box = new QHBoxLayout(line);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(subtitle);
            box->addStretch(1);
            subtitle = line;
        }
        // Null when there is no date to show.
        r->row()->setSubtitle(subtitle);
        // An invalid row swaps the trailing widget for the message button and loses its tap. A
        // trailing widget passed along with it would be left without an owner, so callers pass
        // null in that case.
        r->row()->setTrailing(invalid ? new ui::InfoMessageButton(message) : trailing);
        r->setOptions({.hasError = invalid, .onTap = invalid ? std::function<void()>{} : std::move(onTap)});
        r->setAccessibleName(name);
        return r;
    };
    std::vector<QWidget*> proxyRows;
    for (const QString& name : referenced.proxy) {
        // While the data loads nothing is marked.
        const bool invalid = data && !data->proxyProviders.contains(name);
        QWidget* updated = nullptr;
        // The date needs a valid reference, a profile of that name and a recorded update; if one
        // is missing, the row shows the name alone.
        if (const auto it = byName.constFind(name); !invalid && it != byName.constEnd() && it->lastUpdateDate)
            updated = new ui::LastUpdateTimeText(it->lastUpdateDate, true);
        QPointer<CustomProvidersView> self(this);
        // Used by both the row and its pencil. The task is dropped on purpose: the sheet's
        // coroutine carries on by itself.
        const auto edit = [self, name] {
            if (self)
                (void)showProxyProviderOptions(self, self->m_container, self->m_profileId, name);
        };
        QWidget* button = nullptr;
        // Made for valid rows only, because row() wouldn't take it over for an invalid one.
        if (!invalid) {
            auto* b = new vantor_ui::IconButton({.glyph = &proxies::pencilGlyph(), .onPressed = edit, .tooltip = l10n.edit()});
            b->setAccessibleName(l10n.edit() + QStringLiteral(" ") + name);
            button = b;
        }
        proxyRows.push_back(row(name, invalid, l10n.invalidProxyProvider(name), updated, button, edit));
    }
    // Managed rule providers by label; a later one wins a shared label.
    QHash<QString, models::ClashProvider> byLabel;
    // Kept in a local because the list pointer taken from it below must stay valid through the
    // loop. Without a value the map stays empty and the rule rows show no dates.
    const auto managed = m_container.read(database::clashProvidersProvider);
    if (const auto* list = managed.valueOrNull())
        for (const models::ClashProvider& p : *list)
            byLabel.insert(p.label, p);
    std::vector<QWidget*> ruleRows;
    for (const QString& name : referenced.rule) {
        const bool invalid = data && !data->ruleProviders.contains(name);
        // When the provider's file was last written; nothing before its first download.
        QWidget* updated = nullptr;
        if (const auto it = byLabel.constFind(name); !invalid && it != byLabel.constEnd()) {
            const QFileInfo file(it->path(providers::actionDataDir()));
            if (file.exists())
                updated = new ui::LastUpdateTimeText(file.lastModified(), true);
        }
        // Rule rows have no options page here, so they get neither a button nor a tap.
        ruleRows.push_back(row(name, invalid, l10n.invalidRuleSet(name), updated, nullptr, {}));
    }
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A kind with no references gets no section. The early return above ensures that at least one
    // of the two is added.
    if (!proxyRows.empty())
        column->addWidget(vantor_ui::generateSection(proxyRows, l10n.proxies()));
    if (!ruleRows.empty())
        column->addWidget(vantor_ui::generateSection(ruleRows, l10n.rules()));
    setRows(box);
}

} // namespace kolven::views::custom
