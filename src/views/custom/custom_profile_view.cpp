/*
 * Runs the editor page of one custom profile: a column with an issues banner, an overview of
 * section rows and the groups section. Changes in five providers lead to refresh, which only sets
 * the title until data and rules have loaded; it then records a baseline once, adds the groups
 * section and from there on rebuilds the overview each time. Both import entries meet in
 * importWith, which reads a plan, asks before replacing content and then applies it. When the view
 * is destroyed, leave compares the state with the baseline and deletes, updates or keeps the
 * profile.
 */
#include "views/custom/custom_profile_view.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/stored_lists.h"
#include "providers/custom_issues_state.h"
#include "providers/custom_profile_data.h"
#include "providers/custom_profile_import.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/profile_import_action.h"
#include "providers/profile_state.h"
#include "providers/setup_action.h"
#include "ui/dialogs.h"
#include "ui/forms/error_banner.h"
#include "ui/picker.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/routes/popup_menu.h"
#include "views/custom/custom_dialers_view.h"
#include "views/custom/custom_glyphs.h"
#include "views/custom/custom_groups_section.h"
#include "views/custom/custom_pages.h"
#include "views/custom/custom_providers_view.h"
#include "views/custom/custom_rules_view.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/profiles/profile_rename.h"
#include "views/settings/override_view.h"
#include "platform/runtime/common_print.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

namespace {

// Turns a provider's state into "value or not known yet", so callers need not tell loading from
// failure.
template<typename V>
std::optional<V> loadedValue(const reactive::AsyncValue<V>& v)
{
    // Only a first load counts as unknown. During a reload the previous value is still there and
    // is returned, so counts do not flicker away.
    if (v.isLoading() && !v.hasValue())
        return std::nullopt;
    if (const V* value = v.valueOrNull())
        return *value;
    return std::nullopt;
}

// The number in the banner. Referenced providers that are not declared are counted in
// refreshOverview and are not part of this sum.
qint64 issueTotal(const models::CustomProfileIssues& issues)
{
    return qint64(issues.proxyGroups.size() + issues.rules.size() + issues.dialers.size() + issues.dns.size()
                  + issues.ntp.size());
}

} // namespace

// The profile is read once up front: its label is what later tells whether the user has renamed
// it, and its name still serves as the title should the profile disappear.
CustomProfileView::CustomProfileView(reactive::ProviderContainer& container, qint64 profileId, bool isNew, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
    , m_isNew(isNew)
    , m_initialProfile(container.read(providers::profileProvider(profileId)))
{
    setObjectName(QStringLiteral("custom-profile-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QScrollArea* scroll = pageBody(m_column);
    QWidget* content = scroll->widget();
    // Replaces the -1 that pageBody passed for the spacing, since this column holds whole sections
    // and not single rows.
    m_column->setSpacing(8);

    const auto l10n = l10n::currentAppLocalizations();
    ui::Scaffold::Args args;
    args.title = m_initialProfile ? m_initialProfile->realLabel() : QString();
    args.body = scroll;
    args.actions = {{.glyph = &importGlyph(), .onPressed = [this] { openImportMenu(); }, .tooltip = l10n.import()}};
    args.menuItems = {
        vantor_ui::PopupMenuItem::make({.label = l10n.rename(), .glyph = &renameGlyph(), .onPressed = [this] {
            // Read again at the press, because the profile may have changed or gone since the menu
            // was built.
            if (auto p = m_container.read(providers::profileProvider(m_profileId)))
                (void)profiles::renameProfile(m_container, *p);
        }}),
        vantor_ui::PopupMenuItem::make({.label = l10n.runtimeConfig(), .glyph = &previewGlyph(), .onPressed = [this] {
            auto p = m_container.read(providers::profileProvider(m_profileId));
            // The opener is a callback that may be unset, so it is tested before the call.
            if (p && dashboard::dashboardOpeners().previewProfile)
                dashboard::dashboardOpeners().previewProfile(this, *p);
        }})};
    m_scaffold = new ui::Scaffold(std::move(args));
    if (m_isNew) {
        // A new profile that got content under its first name is offered a name on the way out.
        QPointer<CustomProfileView> self(this);
        // The guard holds self as a QPointer because the view can be destroyed while the guard
        // still has the callback. Once the wait is over the answer is true whatever the user did
        // with the name: the question can delay leaving but does not refuse it.
        layout->addWidget(new vantor_ui::PopGuard(m_scaffold, [self](QWidget*) -> QCoro::Task<bool> {
            if (self)
                co_await runtime::endWhenDropped(self->nameBeforeLeaving());
            co_return true;
        }));
    } else {
        layout->addWidget(m_scaffold);
    }

    m_banner = new ui::ErrorBanner(std::nullopt, nullptr, QMarginsF(0, 8, 0, 0), content);
    m_banner->setObjectName(QStringLiteral("custom-issues-summary"));
    // Index count() - 1 is the place before pageBody's closing stretch. The column goes from
    // [stretch] to [banner, stretch].
    m_column->insertWidget(m_column->count() - 1, m_banner);

    // One callback serves all five providers and ignores the value it is given, since refresh
    // reads the current state of each itself.
    auto refreshOn = [soon = refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::profileProvider(profileId), refreshOn);
    container.listen(this, providers::customProfileDataProvider(profileId), refreshOn);
    container.listen(this, providers::profileRulesProvider(profileId), refreshOn);
    container.listen(this, providers::customProfileIssuesProvider(profileId), refreshOn);
    container.listen(this, providers::customReferencedProvidersProvider(profileId), refreshOn);
    // Called directly as well, so data that is already loaded shows without waiting for a change.
    refresh();
}

CustomProfileView::~CustomProfileView()
{
    // Decided here rather than on hide: a sheet closing takes the page with it. Nothing of it may
    // throw out of a destructor; a state already gone leaves the profile as it is.
    if (m_discarded)
        return;
    try {
        leave();
    } catch (...) {
        runtime::logWarning(QStringLiteral("Leaving the custom profile editor: %1").arg(runtime::errorText(std::current_exception())));
    }
}

// Called from the destructor, so nothing here waits. There are three outcomes: a new profile left
// untouched is deleted, one that differs from the baseline is marked and applied, and otherwise
// nothing happens.
void CustomProfileView::leave()
{
    auto* c = &m_container;
    const qint64 id = m_profileId;
    if (m_isNew && isUntouched()) {
        m_discarded = true;
        // A destructor cannot co_await, so the deletion's task is started and let go.
        auto action = c->read(providers::profilesActionProvider.notifier());
        (void)action->deleteProfile(id);
        return;
    }
    // Without a baseline the editor never finished loading and there is nothing to compare. The
    // comparison is by value, so an edit that was taken back again counts as no change.
    if (m_baseline && *m_baseline != inputs()) {
        auto profiles = c->read(providers::profilesActionProvider.notifier());
        auto setup = c->read(providers::setupActionProvider.notifier());
        // The view is gone by the time the microtask runs, so it captures the two notifiers and
        // the id, never this.
        runtime::Scheduler::instance().microtask([profiles, setup, id] {
            profiles->touchProfile(id);
            setup->autoApplyProfile();
        });
    }
}

QCoro::Task<void> CustomProfileView::nameBeforeLeaving()
{
    const auto profile = m_container.read(providers::profileProvider(m_profileId));
    // No question when the profile is gone, when it already has another label, or when it is
    // untouched, because leave will then delete it.
    if (!profile || !m_initialProfile || profile->label != m_initialProfile->label || isUntouched())
        co_return;
    co_await m_scope.guard(profiles::renameProfile(m_container, *profile, true));
}

// The state that leave compares: profile, data and rules. Rules go through loadedValue so that a
// reload in progress with the same rules does not look like an edit.
CustomProfileView::Inputs CustomProfileView::inputs() const
{
    return {m_container.read(providers::profileProvider(m_profileId)),
            m_container.read(providers::customProfileDataProvider(m_profileId)),
            loadedValue(m_container.read(providers::profileRulesProvider(m_profileId)))};
}

bool CustomProfileView::isUntouched() const
{
    if (!m_loaded)
        return true;
    const auto profile = m_container.read(providers::profileProvider(m_profileId));
    // A new label or any override that differs from the default is enough to keep a new profile.
    if (!profile || !m_initialProfile || profile->label != m_initialProfile->label
        || !(profile->overrides == models::ProfileOverrides{}))
        return false;
    const auto groups = loadedValue(m_container.read(providers::proxyGroupsProvider(m_profileId)));
    const auto rules = loadedValue(m_container.read(providers::profileRulesProvider(m_profileId)));
    // A list that is not known gives false here, so after the first load a missing value does not
    // lead to a deletion.
    return groups && groups->empty() && rules && rules->empty();
}

// Tells importWith whether an import would overwrite something. The label plays no part, so a
// profile that was only renamed is still empty. A list still loading counts as content, and the
// user is then asked.
bool CustomProfileView::isEmpty() const
{
    const auto profile = m_container.read(providers::profileProvider(m_profileId));
    if (!profile || !(profile->overrides == models::ProfileOverrides{}))
        return false;
    const auto groups = loadedValue(m_container.read(providers::proxyGroupsProvider(m_profileId)));
    const auto rules = loadedValue(m_container.read(providers::profileRulesProvider(m_profileId)));
    const auto dialers = loadedValue(m_container.read(providers::proxyDialersProvider(m_profileId)));
    return groups && groups->empty() && rules && rules->empty() && dialers && dialers->empty();
}

// The title is updated on each call, even before the load is complete. The part under m_loaded
// runs once: a later reload neither takes the groups section away nor moves the baseline.
void CustomProfileView::refresh()
{
    const auto profile = m_container.read(providers::profileProvider(m_profileId));
    const QString title = profile ? profile->realLabel() : m_initialProfile ? m_initialProfile->realLabel() : QString();
    if (auto* bar = m_scaffold->appBar())
        bar->setTitleText(title);
    if (!m_loaded) {
        const bool data = m_container.read(providers::customProfileDataProvider(m_profileId)).has_value();
        const auto rules = m_container.read(providers::profileRulesProvider(m_profileId));
        // Waits for both the data and the rules. Rules that failed are no longer loading, so they
        // do not hold the page back; their count is then simply left out.
        if (!data || (rules.isLoading() && !rules.hasValue()))
            return;
        m_loaded = true;
        // Taken before the groups section exists, so edits made there are measured against the
        // state the editor opened with.
        m_baseline = inputs();
        m_groups = new CustomProxyGroupsSection(m_container, m_profileId);
        // Inserted before the stretch, giving [banner, groups, stretch]; refreshOverview then puts
        // the overview between banner and groups.
        m_column->insertWidget(m_column->count() - 1, m_groups);
    }
    refreshOverview();
}

// Makes all four section rows anew from the current provider values, because a row keeps the texts
// and colours it was built with.
void CustomProfileView::refreshOverview()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto& issues = m_container.read(providers::customProfileIssuesProvider(m_profileId));
    const qint64 total = issueTotal(issues);
    // No message when the total is zero, which also clears an earlier one.
    m_banner->setMessage(total > 0 ? std::optional(l10n.customIssuesSummary(int(total))) : std::nullopt);

    const auto rules = loadedValue(m_container.read(providers::profileRulesProvider(m_profileId)));
    const std::optional<qint64> ruleCount = rules ? std::optional(qint64(rules->size())) : std::nullopt;
    const qint64 ruleIssues = qint64(issues.rules.size());
    auto* c = &m_container;
    const qint64 id = m_profileId;
    // The More row counts the sections that differ from their defaults.
    const auto profile = m_container.read(providers::profileProvider(m_profileId));
    // A missing profile is treated as one with default overrides, so DNS shows as disabled and
    // nothing counts as in effect.
    const models::ProfileOverrides overrides = profile ? profile->overrides : models::ProfileOverrides{};
    const int dialers = dialerCountOf(m_container.read(providers::customProfileDataProvider(m_profileId)));
    // Each condition adds 0 or 1. Three dialers, NTP on, the sniffer off and two tun keys give 1 +
    // 1 + 0 + 1 = 3: the sections are counted, not their entries.
    const int inEffect = (dialers > 0) + overrides.customNtpEnabled() + overrides.customSnifferEnabled()
                         + (overrides.tunOverrideKeys.size() > 0);
    const bool moreIssues = !issues.dialers.empty() || !issues.ntp.empty();
    // Referenced providers, and those of them the profile's data does not declare.
    const auto referenced = m_container.read(providers::customReferencedProvidersProvider(m_profileId));
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    const std::optional<qint64> providerCount = qint64(referenced.proxy.size() + referenced.rule.size());
    // Two proxy providers and one rule provider referenced, with only one of the proxy providers
    // declared, give 2 issues of 3 and the text "2 / 3". Without data the number stays 0, so names
    // are not reported as undeclared before that can be known.
    qint64 providerIssues = 0;
    if (data) {
        for (const QString& name : referenced.proxy)
            providerIssues += !data->proxyProviders.contains(name);
        for (const QString& name : referenced.rule)
            providerIssues += !data->ruleProviders.contains(name);
    }
    // The page factories capture the container's address and the id, not this view. For the
    // colours an issue outranks "enabled": DNS that is on but has issues still reads as enabled,
    // in the error colour.
    QWidget* overview = vantor_ui::generateGroup(
        {sectionRow(rulesGlyph(), l10n.rule(), countText(ruleCount, ruleIssues),
                    ruleIssues > 0 ? StatusTone::error : StatusTone::plain,
                    [c, id] { return new CustomRulesView(*c, id); }),
         sectionRow(boxesGlyph(), l10n.providers(), countText(providerCount, providerIssues),
                    providerIssues > 0 ? StatusTone::error : StatusTone::plain,
                    [c, id] { return new CustomProvidersView(*c, id); }),
         sectionRow(serversGlyph(), QStringLiteral("DNS"),
                    overrides.customDnsEnabled() ? l10n.enabled() : l10n.disabled(),
                    !issues.dns.empty() ? StatusTone::error
                                        : overrides.customDnsEnabled() ? StatusTone::enabled : StatusTone::plain,
                    [c, id] {
                        return new settings::OverrideView(
                            settings::dnsOverrideSection(*c, settings::OverrideScope::profile(id)));
                    }),
         sectionRow(moreGlyph(), l10n.more(), inEffect == 0 ? l10n.defaultText() : l10n.sectionsInEffect(inEffect),
                    moreIssues ? StatusTone::error : inEffect > 0 ? StatusTone::enabled : StatusTone::plain,
                    [c, id] { return new CustomMoreSectionsView(*c, id); })});
    overview->setObjectName(QStringLiteral("custom-overview"));
    // A later overview takes the exact place of the old one, so the groups section below is not
    // touched. The first one goes right under the banner.
    if (m_overview) {
        m_column->replaceWidget(m_overview, overview);
        m_overview->deleteLater();
    } else {
        m_column->insertWidget(m_column->indexOf(m_banner) + 1, overview);
    }
    m_overview = overview;
}

// Stays shut before the first load, when isEmpty cannot judge the content yet, and while an import
// is running. The menu is anchored 24 from the right edge: in a view 400 wide at x = 376.
void CustomProfileView::openImportMenu()
{
    if (!m_loaded || m_importing)
        return;
    const auto l10n = l10n::currentAppLocalizations();
    std::vector<vantor_ui::PopupMenuItemRef> items{
        vantor_ui::PopupMenuItem::make(
            {.label = l10n.importUrl(), .glyph = &importGlyph(), .onPressed = [this] { (void)importFromUrl(); }}),
        vantor_ui::PopupMenuItem::make(
            {.label = l10n.importFile(), .glyph = &importGlyph(), .onPressed = [this] { (void)importFromFile(); }})};
    (void)vantor_ui::showPopupMenuAt(this, QPointF(width() - 24, 56), std::move(items));
}

QCoro::Task<void> CustomProfileView::importFromUrl()
{
    const auto l10n = l10n::currentAppLocalizations();
    const std::optional<QString> url = co_await m_scope.guard(ui::Dialogs::instance().showUrlInput(l10n.importUrl()));
    // No URL means the input was cancelled, and nothing has been changed so far.
    if (!url)
        co_return;
    auto action = m_container.read(providers::profileImportActionProvider.notifier());
    const qint64 id = m_profileId;
    const QString address = *url;
    // The lambda holds copies and only passes on the notifier's task; importWith keeps it in its
    // own frame, so it lives as long as the read does.
    co_await m_scope.guard(importWith([action, id, address] { return action->readCustomImportFromUrl(id, address); }));
}

QCoro::Task<void> CustomProfileView::importFromFile()
{
    const std::optional<ui::PickedFile> file = co_await m_scope.guard(ui::Picker::instance().pickerFile());
    if (!file)
        co_return;
    auto action = m_container.read(providers::profileImportActionProvider.notifier());
    const qint64 id = m_profileId;
    // The bytes are copied out of the picked file, so the read does not depend on file.
    const QByteArray bytes = file->bytes;
    co_await m_scope.guard(importWith([action, id, bytes] { return action->readCustomImport(id, bytes); }));
}

// read yields a plan, and the profile's content is handed over for replacement only after the
// check below. Busy state covers the read, the question and the import.
QCoro::Task<void> CustomProfileView::importWith(std::function<QCoro::Task<providers::CustomProfileImport>()> read)
{
    const auto l10n = l10n::currentAppLocalizations();
    m_importing = true;
    m_scaffold->setLoading(true);
    // A path that leaves without calling this keeps the page in its loading state and the import
    // menu shut.
    auto finish = [this] {
        m_importing = false;
        m_scaffold->setLoading(false);
    };
    auto action = m_container.read(providers::profileImportActionProvider.notifier());
    const qint64 id = m_profileId;
    std::optional<providers::CustomProfileImport> plan;
    try {
        plan = co_await m_scope.guard(read());
    } catch (...) {
        // A failed read ends here with an alert. C++ does not allow co_await inside a handler, so
        // the alert's task is let go; finish runs first, so the page is not loading behind it.
        const QString message = runtime::errorText(std::current_exception());
        finish();
        (void)ui::Dialogs::instance().showAlert(message, l10n.import());
        co_return;
    }
    // Tested after the read and not before, so content that arrived in the meantime is asked about
    // too.
    if (!isEmpty()) {
        const auto confirmed = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
            l10n.importConfigReplaceTip(), {.confirmText = l10n.replace(), .destructive = true}));
        // Two ways of saying no: no answer at all, and an answer of false.
        if (!confirmed || !*confirmed) {
            finish();
            co_return;
        }
    }
    // Copied now because the plan is moved from in the next step and must not be read afterwards.
    const int dropped = plan->droppedSubRules;
    try {
        co_await m_scope.guard(action->importCustomProfile(id, std::move(*plan)));
    } catch (...) {
        finish();
        // Unlike a failed read, a failed import is passed on to the caller once the busy state is
        // cleared.
        throw;
    }
    finish();
    // The import has succeeded by now; the alert only tells how many sub-rules were left out of
    // it.
    if (dropped > 0)
        (void)ui::Dialogs::instance().showAlert(providers::customImportDroppedSubRules(dropped), l10n.import());
}

} // namespace kolven::views::custom
