/*
 * Shows the overridden keys of one settings section as a page of editable rows, for a single
 * profile or for the application-wide settings. An opener pushes a route with an OverrideView,
 * which owns an OverrideSection; BoundSection implements that interface by joining a spec, which
 * describes the keys, with an OverrideStore, which reads and writes the pair of keys and model. An
 * edit goes from the row through the store to the provider's notifier, and the rows listen to the
 * same provider for the value they show. A change in the set of shown keys makes the view build
 * its page anew, while new issues just update the banner. Keys cross the interface as int, so the
 * view itself needs no template parameters.
 */
#include "views/settings/override_view.h"

#include "l10n/app_localizations.h"
#include "providers/custom_issues_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_action.h"
#include "providers/profile_state.h"
#include "providers/setup_state.h"
#include "ui/config_rows.h"
#include "ui/forms/custom_issues_banner.h"
#include "ui/forms/entry_button.h"
#include "ui/forms/form_page.h"
#include "ui/forms/map_edit_view.h"
#include "ui/forms/selection_sheet.h"
#include "ui/layout_swap.h"
#include "ui/list_edit_view_quick_edit.h"
#include "ui/list_item.h"
#include "ui/refresh_soon.h"
#include "ui/shell_glyphs.h"
#include "views/settings/override_specs.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/null_status.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::settings {

namespace {

using L = l10n::AppLocalizations;
using models::PatchClashConfig;
using models::ProfileOverrides;

// Where one section sits in a profile's overrides and, when it has one, in the application-wide
// core settings.
template <class K, class T>
struct OverrideBinding {
    // Together with update this serves the profile scope, so every binding fills both.
    std::function<OverridePair<K, T>(const ProfileOverrides&)> select;
    // Takes the whole overrides by value and returns them with this section's pair replaced, so
    // the other sections of the profile stay as they were.
    std::function<ProfileOverrides(ProfileOverrides, const OverridePair<K, T>&)> update;
    // This and updateApp stay empty for a section that profiles alone override. Calling an empty
    // std::function throws, so such a section must be given a profile scope, which is why the NTP
    // and sniffer functions below take a profile id.
    std::function<OverridePair<K, T>(const PatchClashConfig&)> selectApp;
    std::function<PatchClashConfig(PatchClashConfig, const OverridePair<K, T>&)> updateApp;
    // A profile's problems with the section (DNS and NTP have them).
    std::function<models::IssueList(const models::CustomProfileIssues&)> issuesOf;
};

// The pair kept in two members of a record: the keys and the section.
template <class Owner, class K, class T>
auto readMembers(models::KeySet<K> Owner::*keys, T Owner::*model)
{
    return [keys, model](const Owner& o) { return OverridePair<K, T>{o.*keys, o.*model}; };
}

// Stores the keys and the model in one step, so a record never holds the keys of one update with
// the model of another. K and T are deduced from the member pointers.
template <class Owner, class K, class T>
auto writeMembers(models::KeySet<K> Owner::*keys, T Owner::*model)
{
    return [keys, model](Owner o, const OverridePair<K, T>& p) {
        o.*keys = p.keys;
        o.*model = p.model;
        return o;
    };
}

// A section a profile alone overrides.
template <class K, class T>
OverrideBinding<K, T> bindOverride(models::KeySet<K> ProfileOverrides::*keys, T ProfileOverrides::*model)
{
    // The members not named here stay empty, and callers test or avoid them accordingly.
    return {.select = readMembers(keys, model), .update = writeMembers(keys, model)};
}

// A section the application-wide core settings override as well.
template <class K, class T>
OverrideBinding<K, T> bindOverride(models::KeySet<K> ProfileOverrides::*keys, T ProfileOverrides::*model,
                                   models::KeySet<K> PatchClashConfig::*appKeys, T PatchClashConfig::*appModel)
{
    OverrideBinding<K, T> b = bindOverride(keys, model);
    b.selectApp = readMembers(appKeys, appModel);
    b.updateApp = writeMembers(appKeys, appModel);
    return b;
}

// What the rows write through: one update of the scope's stored pair.
template <class K, class T>
struct OverrideStore {
    // Not owned. Copies of the store live on in row and page closures, so the container has to
    // outlive those as well.
    reactive::ProviderContainer* c;
    OverrideScope scope;
    OverrideBinding<K, T> binding;

    // Without a profile the pair comes from default overrides, so a page whose profile is missing
    // reads as one with the default state instead of failing.
    [[nodiscard]] OverridePair<K, T> ofProfile(const std::optional<models::Profile>& p) const
    {
        return binding.select(p ? p->overrides : ProfileOverrides{});
    }
    [[nodiscard]] OverridePair<K, T> read() const
    {
        if (scope.profileId)
            return ofProfile(c->read(providers::profileProvider(scope.profileId)));
        return binding.selectApp(c->read(providers::patchClashConfigProvider));
    }
    // f receives the pair that is stored at the time of the update, not one read earlier by the
    // caller. It can therefore change one key and leave intact whatever other rows have written
    // since. The callbacks hold this and f by reference and are valid just for the duration of
    // this call.
    void update(const std::function<OverridePair<K, T>(OverridePair<K, T>)>& f) const
    {
        if (scope.profileId) {
            c->read(providers::profilesActionProvider.notifier())
                ->updateProfileOverrides(*scope.profileId, [this, &f](const ProfileOverrides& o) {
                    return binding.update(o, f(binding.select(o)));
                });
            return;
        }
        c->read(providers::patchClashConfigProvider.notifier())->update([this, &f](PatchClashConfig p) {
            return binding.updateApp(p, f(binding.selectApp(p)));
        });
    }
    // Hands use() a listenable of sel(pair) over the scope's source.
    template <class Sel, class Use>
    auto withSource(Sel sel, Use use) const
    {
        // The two scopes give providers of different types, so use is a generic callable that is
        // instantiated for both and must return the same type from each. The binding is copied
        // into the selector, so the provider does not depend on the lifetime of this store.
        if (scope.profileId) {
            return use(providers::profileProvider(scope.profileId).select([b = binding, sel](const std::optional<models::Profile>& p) {
                return sel(b.select(p ? p->overrides : ProfileOverrides{}));
            }));
        }
        return use(providers::patchClashConfigProvider.select([b = binding, sel](const PatchClashConfig& p) { return sel(b.selectApp(p)); }));
    }
};

// Returns an optional to fit the normalize option of the text rows, though it always holds a
// value. A text of spaces becomes an empty one.
std::optional<QString> trimmedText(const QString& text)
{
    return text.trimmed();
}

// A row that opens the map editor over a policy map and writes a changed map back.
template <class Prov>
QWidget* policyRow(reactive::ProviderContainer& c, const Prov& provider, QString title, ui::ConfigTitle description,
                   std::function<void(models::StringMap)> write, ui::ListItemArgs args)
{
    // One shared map for the editor, the result handler and the listener below. The listener
    // renews it, so an editor opened later starts from the stored map and not from the one known
    // when the row was made.
    auto current = std::make_shared<models::StringMap>(c.read(provider));
    const auto summary = [](const models::StringMap& map) {
        const auto l10n = l10n::currentAppLocalizations();
        return map.empty() ? l10n.none() : l10n.itemsCount(qint64(map.size()));
    };
    args.title = title;
    args.subtitle = summary(*current);
    // The first closure runs when the row is opened and the second when the editor returns. The
    // result is compared with the current map, and nothing is written unless that yields a change.
    QWidget* row = ui::ListItem::open(
        std::move(args),
        [current, title, description]() -> QWidget* {
            return new ui::MapEditView({.title = title,
                                        .description = description ? std::optional<QString>(description(l10n::currentAppLocalizations()))
                                                                   : std::nullopt,
                                        .map = *current});
        },
        [current, write](std::any result) {
            if (auto change = ui::mapEditChange(result, *current))
                write(*change);
        });
    // Empties itself when the row is destroyed, so a late notification still renews the map but
    // touches no widget.
    QPointer<QWidget> guard(row);
    new ui::config_rows_detail::RowSubscription(row, c.listen(provider, [current, guard, summary](const models::StringMap& map) {
        *current = map;
        if (guard)
            ui::config_rows_detail::setRowSubtitle(guard, summary(map));
    }));
    return row;
}

// Ties one spec to one store behind the interface the view uses. Int keys are cast straight back
// to K, so callers must pass on just the keys they were given by shownKeys or addableKeys.
template <class K, class T>
class BoundSection final : public OverrideSection {
public:
    BoundSection(OverrideSpec<K, T> spec, OverrideStore<K, T> store, std::optional<QString> description)
        : m_shared(std::make_shared<const OverrideSpec<K, T>>(std::move(spec)))
        , m_spec(*m_shared)
        , m_store(std::move(store))
        , m_description(std::move(description))
    {
    }

    QString title() const override { return m_spec.title(l10n::currentAppLocalizations()); }
    QString pageDescription() const override { return m_description.value_or(QString()); }
    QString label(int key) const override { return m_spec.label(K(key), l10n::currentAppLocalizations()); }
    std::optional<QString> description(int key) const override
    {
        return m_spec.description(K(key), l10n::currentAppLocalizations());
    }
    // Read from the store at each call and not cached, so after a change the next call already
    // gives the new list. The same goes for addableKeys.
    std::vector<int> shownKeys() const override { return ints(shownOverrideKeys(m_spec, m_store.read().keys)); }
    std::vector<int> addableKeys() const override { return ints(addableOverrideKeys(m_spec, m_store.read().keys)); }
    std::vector<std::pair<QString, std::vector<int>>> sectionsOf(const std::vector<int>& keys) const override
    {
        std::vector<std::pair<QString, std::vector<int>>> out;
        for (auto& [title, ks] : overrideSectionsOf(m_spec, enums(keys), l10n::currentAppLocalizations()))
            out.push_back({title, ints(ks)});
        return out;
    }
    std::optional<QString> footerOf(const std::vector<int>& keys) const override
    {
        return overrideFooterOf(m_spec, enums(keys), l10n::currentAppLocalizations());
    }
    // The key is added to the pair handed over by the update, not to a pair read before it, so
    // overrides stored in the meantime are kept.
    void add(int key) override
    {
        m_store.update([this, key](OverridePair<K, T> p) { return withOverrideKey(m_spec, std::move(p), K(key)); });
    }
    void remove(int key) override
    {
        m_store.update([this, key](OverridePair<K, T> p) { return withoutOverrideKeys(m_spec, std::move(p), {K(key)}); });
    }
    bool hasQuickEdit() const override { return m_spec.hasQuickEdit(); }
    QString schema() const override { return m_spec.schema; }
    QString quickEditText() const override
    {
        // A single read supplies both the model and the keys, so the text describes one state of
        // the section.
        const auto pair = m_store.read();
        return m_spec.overrideYaml(pair.model, pair.keys);
    }
    void applyQuickEdit(const QString& opening, const QString& edited) override
    {
        // Folded before the write, so a text that does not read stores nothing.
        const OverridePair<K, T> folded = foldOverrideYaml(m_spec, m_store.read(), opening, edited);
        // Replaces the stored pair as a whole and ignores the one passed in, because the fold
        // already started from the pair read just above.
        m_store.update([folded](OverridePair<K, T>) { return folded; });
    }
    std::optional<models::IssueList> issues() const override
    {
        // Gives nullopt for a section without issues and for the application-wide scope, in which
        // case the view shows no banner. listenIssues tests the same condition and must stay in
        // step with it.
        if (!m_store.binding.issuesOf || !m_store.scope.profileId)
            return std::nullopt;
        return m_store.binding.issuesOf(m_store.c->read(providers::customProfileIssuesProvider(*m_store.scope.profileId)));
    }
    reactive::Subscription listenIssues(std::function<void(const models::IssueList&)> onChange) override
    {
        if (!m_store.binding.issuesOf || !m_store.scope.profileId)
            return {};
        return m_store.c->listen(providers::customProfileIssuesProvider(*m_store.scope.profileId).select(m_store.binding.issuesOf),
                                 [onChange](const models::IssueList& issues) { onChange(issues); });
    }
    reactive::Subscription listenKeys(std::function<void()> onChange) override
    {
        // The selector keeps a reference to the spec held by m_shared, so the subscription must
        // not outlive the last holder of that spec.
        const auto& spec = m_spec;
        // Watches the list of shown keys and not the whole pair, as a changed value is the matter
        // of its own row and needs no new page.
        return m_store.withSource([&spec](const OverridePair<K, T>& p) { return ints(shownOverrideKeys(spec, p.keys)); },
                                  [this, onChange](const auto& provider) {
                                      return m_store.c->listen(provider, [onChange](const std::vector<int>&) { onChange(); });
                                  });
    }

    // Builds the row for one key according to the kind of its field. Each kind pairs a selector
    // that takes the value out of the stored pair with the shared writer that puts a new one back.
    // The remove button becomes the leading widget of the row.
    QWidget* buildRow(int key, QWidget* removeButton) override
    {
        const K k = K(key);
        const OverrideField<T> field = m_spec.fieldOf(k);
        // Resolved once for this row: the title returns this text whatever localization it is
        // given, so another language shows after the row is built again.
        const QString label = this->label(key);
        const ui::ConfigTitle title = [label](const L&) { return label; };
        ui::ListItemArgs args{.leading = removeButton, .grouped = true};
        // The writer holds what it needs: rows may be asked after the section went.
        const auto spec = m_shared;
        const auto store = m_store;
        // The value is captured by reference in the inner closure, which is enough because the
        // update uses it during the call. The key, the spec and the store are copies, so the
        // writer does not need this section.
        const auto write = [spec, store, k](OverrideValue value) {
            store.update([spec, k, &value](OverridePair<K, T> p) { return withOverrideValue(*spec, std::move(p), k, value); });
        };
        auto& c = *m_store.c;
        const auto read = field.read;
        switch (field.kind) {
        case OverrideFieldKind::toggle:
            // The type asked for must be the alternative the field's read produces, here a bool;
            // any other would throw. The closures passed to withSource may capture by reference
            // because it calls them before it returns.
            return m_store.withSource([read](const OverridePair<K, T>& p) { return std::get<bool>(read(p.model)); },
                                      [&](const auto& provider) {
                                          return ui::configToggleItem(
                                              c, provider, title, [write](reactive::ProviderContainer&, bool v) { write(v); }, args);
                                      });
        case OverrideFieldKind::options: {
            // A choice is its own label, so the row works on plain texts and the field's write
            // turns the chosen text back into the enumeration value.
            std::vector<QString> choices(field.choices.begin(), field.choices.end());
            return m_store.withSource([read](const OverridePair<K, T>& p) { return std::get<QString>(read(p.model)); },
                                      [&](const auto& provider) {
                                          return ui::configOptionsItem<QString>(
                                              c, provider, title, choices, [](const QString& s) { return s; },
                                              [write](reactive::ProviderContainer&, QString v) { write(v); }, args);
                                      });
        }
        case OverrideFieldKind::number: {
            const qint64 min = field.minimum;
            const qint64 max = field.maximum;
            const OverrideNumberTexts says = field.numberTexts;
            // A blank is allowed both here and by overrideNumberIssue. "1500" is written as the
            // number 1500, while a cleared row sends an empty QString, which isEmptyOverrideValue
            // recognises as blank. No number could play that part, since 0 is a valid value for
            // some fields.
            ui::ConfigTextOptions options{.maxLength = field.maxLength,
                                          .keyboardType = vantor_ui::KeyboardType::number,
                                          .validator = [says, min, max](const QString& t, const L& l) {
                                              return overrideNumberIssue(t, says, min, max, l);
                                          },
                                          .normalize = trimmedText,
                                          .allowEmpty = true};
            return m_store.withSource(
                [read](const OverridePair<K, T>& p) { return QString::number(std::get<qint64>(read(p.model))); },
                [&](const auto& provider) {
                    return ui::configTextItem(
                        c, provider, title,
                        [write](reactive::ProviderContainer&, QString text) {
                            // Cleared: the key goes back to its default.
                            if (text.isEmpty())
                                write(QString());
                            else
                                write(text.toLongLong());
                        },
                        options, args);
                });
        }
        case OverrideFieldKind::text: {
            // The field's own validator is used as it is, and it may be empty, as for a dialer
            // proxy, where just the length limits the text.
            ui::ConfigTextOptions options{.maxLength = field.maxLength,
                                          .keyboardType = vantor_ui::KeyboardType::text,
                                          .validator = field.validator,
                                          .normalize = trimmedText,
                                          .allowEmpty = true};
            return m_store.withSource([read](const OverridePair<K, T>& p) { return std::get<QString>(read(p.model)); },
                                      [&](const auto& provider) {
                                          return ui::configTextItem(
                                              c, provider, title, [write](reactive::ProviderContainer&, QString v) { write(v); },
                                              options, args);
                                      });
        }
        case OverrideFieldKind::list: {
            // The length and the validator go to the single items. The description travels with
            // the list options instead of the row's arguments.
            ui::ConfigListOptions options{.itemMaxLength = field.maxLength,
                                          .itemValidator = field.validator,
                                          .description = field.description};
            return m_store.withSource([read](const OverridePair<K, T>& p) { return std::get<QStringList>(read(p.model)); },
                                      [&](const auto& provider) {
                                          return ui::configListEditItem(
                                              c, provider, title, [write](reactive::ProviderContainer&, QStringList v) { write(v); },
                                              options, args);
                                      });
        }
        case OverrideFieldKind::policy:
            // Uses the map row defined above instead of a stock config row. The field's
            // description is passed on to be shown in the map editor.
            return m_store.withSource([read](const OverridePair<K, T>& p) { return std::get<models::StringMap>(read(p.model)); },
                                      [&](const auto& provider) {
                                          return policyRow(c, provider, label, field.description,
                                                           [write](models::StringMap v) { write(std::move(v)); }, args);
                                      });
        case OverrideFieldKind::sniff:
            return sniffRow(k, label, write, args);
        }
        // Reached just for a kind that matches no case. Each kind above returns its own row.
        return nullptr;
    }

private:
    static std::vector<int> ints(const std::vector<K>& keys)
    {
        std::vector<int> out;
        for (const K k : keys)
            out.push_back(int(k));
        return out;
    }
    static std::vector<K> enums(const std::vector<int>& keys)
    {
        std::vector<K> out;
        for (const int k : keys)
            out.push_back(K(k));
        return out;
    }

    // A sniff protocol: its ports ("Default" without any) open a page of the ports and the
    // override destination. Emptying the ports keeps the protocol overridden.
    QWidget* sniffRow(K k, const QString& label, std::function<void(OverrideValue)> write, ui::ListItemArgs args)
    {
        // Just the sniffer model has sniffOf, so the branch has to be discarded at compile time;
        // an ordinary if would not compile for the other models. For those the function returns no
        // widget.
        if constexpr (std::is_same_v<T, models::Sniffer>) {
            auto& c = *m_store.c;
            // A copy for the closures below, so that an opened page works on even when the section
            // that built the row is gone.
            const auto store = m_store;
            const auto configOf = [k](const OverridePair<K, T>& p) { return p.model.sniffOf(k); };
            const auto summary = [](const models::SnifferConfig& config) {
                return sniffPortsText(l10n::currentAppLocalizations(), config.ports);
            };
            args.title = label;
            args.subtitle = summary(configOf(m_store.read()));
            // The page is built when the row is opened, from the configuration stored at that
            // moment.
            QWidget* row = ui::ListItem::open(std::move(args), [store, configOf, label, write]() -> QWidget* {
                auto& c = *store.c;
                // Read again at each write, because the ports and the destination are stored
                // together as one config. If the user first adds port 8443 and then enables the
                // destination, the second write finds 8443 in the store; a copy taken when the
                // page opened would drop it.
                const auto currentConfig = [store, configOf] { return configOf(store.read()); };
                QWidget* ports = store.withSource(
                    [configOf](const OverridePair<K, T>& p) { return configOf(p).ports; }, [&](const auto& provider) {
                        // An item may have 11 characters, enough for the longest range of two
                        // ports: "65535-65535" is 5 + 1 + 5.
                        return ui::configListEditItem(
                            c, provider, [](const L& l) { return l.ports(); },
                            [write, currentConfig](reactive::ProviderContainer&, QStringList v) {
                                // Starts from the stored config so that the destination is kept
                                // while the ports are replaced. An empty list is stored like any
                                // other and does not remove the key.
                                models::SnifferConfig config = currentConfig();
                                config.ports = std::move(v);
                                write(config);
                            },
                            {.itemMaxLength = 11,
                             .itemValidator = [](const QString& t, const L& l) { return ui::validatePortRange(t, l); },
                             .summary = sniffPortsText},
                            {.grouped = true});
                    });
                // The order in which the choices are offered, with the inherited setting first.
                const std::vector<SniffDestination> destinations{SniffDestination::inherit, SniffDestination::enabled,
                                                                 SniffDestination::disabled};
                QWidget* destination = store.withSource(
                    [configOf](const OverridePair<K, T>& p) { return sniffDestinationOf(configOf(p)); }, [&](const auto& provider) {
                        return ui::configOptionsItem<SniffDestination>(
                            c, provider, [](const L& l) { return l.overrideDestination(); }, destinations,
                            [](const SniffDestination& d) { return sniffDestinationLabel(d, l10n::currentAppLocalizations()); },
                            [write, currentConfig](reactive::ProviderContainer&, SniffDestination d) {
                                write(withSniffDestination(currentConfig(), d));
                            },
                            {.grouped = true});
                    });
                // Needs no save button, since both rows write each change at once.
                return new ui::FormPage({.title = label,
                                         .showSave = false,
                                         .children = {vantor_ui::generateSection({ports, destination})}});
            });
            // The listener may be called after the row is gone; the guard is then null and the
            // summary is not set.
            QPointer<QWidget> guard(row);
            new ui::config_rows_detail::RowSubscription(
                row, m_store.withSource(configOf, [&](const auto& provider) {
                    return c.listen(provider, [guard, summary](const models::SnifferConfig& config) {
                        if (guard)
                            ui::config_rows_detail::setRowSubtitle(guard, summary(config));
                    });
                }));
            return row;
        } else {
            (void)k;
            (void)label;
            (void)write;
            (void)args;
            return nullptr;
        }
    }

    // Shared with the writers of the rows, which may run after this section is destroyed.
    std::shared_ptr<const OverrideSpec<K, T>> m_shared;
    // Refers into m_shared and must be declared after it, because members are initialised in the
    // order of their declaration.
    const OverrideSpec<K, T>& m_spec;
    OverrideStore<K, T> m_store;
    std::optional<QString> m_description;
};

// Keeps the address of the container, which therefore has to outlive the section and all closures
// made from it.
template <class K, class T>
std::unique_ptr<OverrideSection> makeSection(OverrideSpec<K, T> spec, reactive::ProviderContainer& c, OverrideScope scope,
                                             OverrideBinding<K, T> binding, std::optional<QString> description)
{
    return std::make_unique<BoundSection<K, T>>(spec, OverrideStore<K, T>{&c, scope, std::move(binding)}, std::move(description));
}

} // namespace

std::unique_ptr<OverrideSection> dnsOverrideSection(reactive::ProviderContainer& c, OverrideScope scope)
{
    auto b = bindOverride(&ProfileOverrides::dnsOverrideKeys, &ProfileOverrides::dns, &PatchClashConfig::dnsOverrideKeys,
                          &PatchClashConfig::dns);
    b.issuesOf = [](const models::CustomProfileIssues& i) { return i.dns; };
    const auto l10n = l10n::currentAppLocalizations();
    // A copy, because the keys are filtered below for the application-wide scope and the shared
    // spec must keep its full list.
    OverrideSpec<models::DnsOverrideKey, models::Dns> spec = dnsOverrideSpec();
    if (!scope.profileId) {
        // Application-wide, only the keys the configuration build lays over every profile.
        PatchClashConfig probe;
        // Every key is switched on in a probe and sent through appWideOverrides; the keys that
        // come out are the ones it lets pass. The page thus follows that function and needs no
        // second list. The keys that remain keep their order.
        for (const auto key : spec.values)
            probe.dnsOverrideKeys.insert(key);
        const auto applied = providers::appWideOverrides(probe).dnsOverrideKeys;
        std::erase_if(spec.values, [&applied](models::DnsOverrideKey key) { return !applied.contains(key); });
    }
    return makeSection(std::move(spec), c, scope, std::move(b),
                       scope.profileId ? std::optional<QString>(l10n.profileSettingsDesc()) : std::nullopt);
}

std::unique_ptr<OverrideSection> tunOverrideSection(reactive::ProviderContainer& c, OverrideScope scope)
{
    // The two records name the model differently: a profile keeps it in tun, the application-wide
    // settings in tunOverride.
    auto b = bindOverride(&ProfileOverrides::tunOverrideKeys, &ProfileOverrides::tun, &PatchClashConfig::tunOverrideKeys,
                          &PatchClashConfig::tunOverride);
    const auto l10n = l10n::currentAppLocalizations();
    return makeSection(tunOverrideSpec(), c, scope, std::move(b),
                       scope.profileId ? std::optional<QString>(l10n.profileTunSettingsDesc()) : std::nullopt);
}

std::unique_ptr<OverrideSection> ntpOverrideSection(reactive::ProviderContainer& c, qint64 profileId)
{
    // Binds the profile members alone, so the section is always made with a profile scope;
    // selectApp and updateApp are empty.
    auto b = bindOverride(&ProfileOverrides::ntpOverrideKeys, &ProfileOverrides::ntp);
    b.issuesOf = [](const models::CustomProfileIssues& i) { return i.ntp; };
    return makeSection(ntpOverrideSpec(), c, OverrideScope::profile(profileId), std::move(b),
                       l10n::currentAppLocalizations().profileSettingsDesc());
}

std::unique_ptr<OverrideSection> snifferOverrideSection(reactive::ProviderContainer& c, qint64 profileId)
{
    // No issuesOf is set, so this section has no issues to report and its page shows no banner.
    auto b = bindOverride(&ProfileOverrides::snifferOverrideKeys, &ProfileOverrides::sniffer);
    return makeSection(snifferOverrideSpec(), c, OverrideScope::profile(profileId), std::move(b),
                       l10n::currentAppLocalizations().profileSettingsDesc());
}

// Builds the first page before it subscribes, so a notification finds a page in place. Key changes
// lead to a rebuild, issue changes to an update of the existing banner.
OverrideView::OverrideView(std::unique_ptr<OverrideSection> section, QWidget* parent)
    : KitWidget(parent)
    , m_section(std::move(section))
{
    setObjectName(QStringLiteral("OverrideView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The closures below hold this guard instead of this and do nothing once the view is
    // destroyed.
    QPointer<OverrideView> self(this);
    // The page reads its section again to rebuild: never while the profile is being published.
    m_keys = m_section->listenKeys(ui::refreshSoon(this, [self] {
        if (self)
            self->rebuild();
    }));
    // m_banner is null while the empty state is shown, so it has to be tested along with the view.
    m_issues = m_section->listenIssues([self](const models::IssueList& issues) {
        if (self && self->m_banner)
            self->m_banner->setIssues(issues);
    });
}

OverrideView::~OverrideView()
{
    // The add sheet and the quick edit both wait under this scope. They are dropped here, before
    // the members they would come back to are destroyed.
    m_scope.dropAll();
}

// Makes a whole new page from the section's present state and swaps it in. Without shown keys it
// holds an empty state with an add button; otherwise the banner if there are issues to follow, the
// grouped rows, and the page description as a footer.
void OverrideView::rebuild()
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<OverrideView> self(this);
    const std::vector<int> shown = m_section->shownKeys();
    const bool canAdd = !m_section->addableKeys().empty();
    const auto openAdd = [self] {
        if (self)
            (void)self->openAddSheet();
    };
    std::vector<ui::IconButtonData> actions;
    // The empty state has its own add button, so the action appears just when there are rows. With
    // no key left to add it stays in place but gets an empty handler.
    if (!shown.empty())
        actions.push_back({.glyph = &ui::addCircleGlyph(), .onPressed = canAdd ? openAdd : std::function<void()>(),
                           .tooltip = l10n.addSettingEntry()});
    // Needs both a section that can be edited as text and an editor that is available.
    if (m_section->hasQuickEdit() && ui::quickEditAvailable())
        actions.push_back({.glyph = &ui::quickEditGlyph(), .onPressed = [self] { if (self) (void)self->quickEdit(); },
                           .tooltip = l10n.quickEdit()});
    std::vector<QWidget*> children;
    // Both pointers refer to widgets of the page about to be replaced. They are cleared first
    // because each branch sets just one of them, and the issue listener would otherwise reach a
    // widget of the old page.
    m_empty = nullptr;
    m_banner = nullptr;
    if (shown.empty()) {
        auto* add = new vantor_ui::TonalButton(vantor_ui::TonalButtonSize::bar, &ui::addCircleGlyph(), l10n.addSettingEntry(), openAdd);
        const QString description = m_section->pageDescription();
        m_empty = new vantor_ui::NullStatus(ui::dataIllustration(), l10n.noSettingEntriesYet(),
                                            description.isEmpty() ? std::nullopt : std::optional<QString>(description), add);
        // In a scrolling column there is no height to fill: the empty state takes a block of its own.
        m_empty->setMinimumHeight(360);
        children.push_back(m_empty);
    } else {
        if (auto issues = m_section->issues()) {
            m_banner = new ui::CustomIssuesBanner(std::move(*issues));
            children.push_back(m_banner);
        }
        for (const auto& [title, keys] : m_section->sectionsOf(shown)) {
            std::vector<QWidget*> rows;
            for (const int key : keys) {
                // Removing changes the stored keys, which the key listener answers with a rebuild;
                // the handler itself does not touch the page.
                auto* remove = new ui::EntryButton([self, key] { if (self) self->m_section->remove(key); }, false);
                rows.push_back(m_section->buildRow(key, remove));
            }
            children.push_back(vantor_ui::generateSection(rows, title, m_section->footerOf(keys).value_or(QString())));
        }
        if (const QString description = m_section->pageDescription(); !description.isEmpty())
            children.push_back(new vantor_ui::ListFooter(description));
    }
    auto* page = new ui::FormPage({.title = m_section->title(), .showSave = false, .actions = std::move(actions),
                                   .children = std::move(children)});
    // The old page stays in the layout until the new one is complete.
    ui::swapInLayout(layout(), m_page, page);
}

// Offers the keys that are not overridden yet and adds each one picked. It returns at once when
// there are none, so no empty sheet is opened.
QCoro::Task<void> OverrideView::openAddSheet()
{
    const auto l10n = l10n::currentAppLocalizations();
    const std::vector<int> candidates = m_section->addableKeys();
    if (candidates.empty())
        co_return;
    ui::SelectionSheetArgs<int> args;
    args.title = l10n.addSettingEntry();
    // A plain pointer for the label and description closures of the sheet. The view owns the
    // section, so the pointer is good for as long as the view exists.
    OverrideSection* section = m_section.get();
    for (auto& [title, keys] : section->sectionsOf(candidates))
        args.sections.push_back({title, keys, [section](const int& k) { return section->description(k); }});
    args.labelOf = [section](const int& k) { return section->label(k); };
    QPointer<OverrideView> self(this);
    args.onSelected = [self](const int& k) {
        // A pick after the page went is dropped.
        if (self && self->isVisible())
            self->m_section->add(k);
    };
    // The candidates were read once when the sheet opened, so a picked key has to leave the list
    // here or it could be picked a second time.
    args.removeOnSelect = true;
    co_await m_scope.guard(vantor_ui::showSheet<int>(
        [args](QWidget*) -> QWidget* { return ui::makeSelectionSheet<int>(args); }, this));
}

// Opens the section as text. The opening text is used twice: as the start of the editor and, on
// apply, as the base against which the edited text is folded into what is then stored.
QCoro::Task<void> OverrideView::quickEdit()
{
    const QString opening = m_section->quickEditText();
    QPointer<OverrideView> page(this);
    ui::QuickEditRequest request{.title = m_section->title(), .initialText = opening, .schema = m_section->schema()};
    request.apply = [page, opening](QString text) -> QCoro::Task<void> {
        // A page closed meanwhile has nothing left to write to.
        if (OverrideView* view = page.data())
            view->m_section->applyQuickEdit(opening, text);
        // Makes the lambda a coroutine, which it has to be to return a task, even though it waits
        // for nothing.
        co_return;
    };
    co_await m_scope.guard(ui::showQuickEdit(this, std::move(request)));
}

namespace {

// Takes a factory and not a finished section, so the section is created when the route builds its
// page, and the view made there becomes its owner.
void openOverrideView(QWidget* context, std::function<std::unique_ptr<OverrideSection>()> make)
{
    (void)vantor_ui::showExtendRoute(context, [make](QWidget*) -> QWidget* { return new OverrideView(make()); });
}

} // namespace

// The scope is copied into the factory but the container is held by reference, so it must live at
// least as long as the route. This holds for the other three openers too.
void openDnsOverrides(QWidget* context, reactive::ProviderContainer& c, OverrideScope scope)
{
    openOverrideView(context, [&c, scope] { return dnsOverrideSection(c, scope); });
}

void openTunOverrides(QWidget* context, reactive::ProviderContainer& c, OverrideScope scope)
{
    openOverrideView(context, [&c, scope] { return tunOverrideSection(c, scope); });
}

// Takes a profile id instead of a scope, because there is no application-wide pair for this
// section to fall back on. The sniffer opener does the same for the same reason.
void openNtpOverrides(QWidget* context, reactive::ProviderContainer& c, qint64 profileId)
{
    openOverrideView(context, [&c, profileId] { return ntpOverrideSection(c, profileId); });
}

void openSnifferOverrides(QWidget* context, reactive::ProviderContainer& c, qint64 profileId)
{
    openOverrideView(context, [&c, profileId] { return snifferOverrideSection(c, profileId); });
}

} // namespace kolven::views::settings
