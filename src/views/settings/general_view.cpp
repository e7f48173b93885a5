/*
 * Builds the general settings page from grouped rows bound to the provider container. The helpers
 * at the top pair a selected value with a write that passes the settings through a function and
 * hands the result to the notifier. The constructor makes the rows, gathers them into sections,
 * puts these on a form page and then listens for the two switches that decide whether the secret,
 * account and password rows show. Row callbacks run long after the constructor has returned, so
 * they hold the container's address or guarded pointers.
 */
#include "l10n/app_localizations.h"
#include "views/settings/general_view.h"

#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "ui/config_rows.h"
#include "ui/forms/form_page.h"
#include "ui/list_item.h"
#include "views/dashboard/core_status_button.h"
#include "views/settings/about_view.h"
#include "views/settings/added_rules_view.h"
#include "views/settings/override_view.h"
#include "views/settings/scripts_view.h"
#include "views/settings/setting_writer.h"
#include "ui/shell_pages.h"
#include "l10n/l10n_labels.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "views/settings/inbound_settings.h"
#include "views/settings/on_demand_view.h"
#include "views/settings/port_form.h"
#include "vantor_ui/lists/sectioned_list.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::settings {

namespace {

using l10n::AppLocalizations;
using models::AppSettingProps;
using models::PatchClashConfig;

// A switch over one field of the application settings: the write copies the settings and sets
// only that field.
QWidget* appSettingToggle(reactive::ProviderContainer& c, bool AppSettingProps::*field, ui::ConfigTitle title)
{
    // The member pointer names the field once for both directions: the selector reads it and
    // settingWriter sets the same one. Both lambdas capture it by value, since they run after this
    // function has returned.
    return ui::configToggleItem(
        c, providers::appSettingProvider.select([field](const AppSettingProps& p) { return p.*field; }),
        std::move(title),
        [field](reactive::ProviderContainer& c, bool value) { settingWriter(c, providers::appSettingProvider, field)(value); },
        {.grouped = true});
}

// The same over the core settings.
QWidget* clashToggle(reactive::ProviderContainer& c, std::function<bool(const PatchClashConfig&)> read,
                     std::function<PatchClashConfig(PatchClashConfig, bool)> write, ui::ConfigTitle title)
{
    return ui::configToggleItem(
        c, providers::patchClashConfigProvider.select(std::move(read)), std::move(title),
        [write](reactive::ProviderContainer& c, bool value) {
            // write turns the config that update hands it into the next one, so it must return the
            // whole record with the fields it does not own left as they came. Both closures hold
            // write by copy, because the parameter is gone by the time the switch is tapped.
            c.read(providers::patchClashConfigProvider.notifier())->update([write, value](PatchClashConfig p) {
                return write(std::move(p), value);
            });
        },
        {.grouped = true});
}

void updateNetwork(reactive::ProviderContainer& c, std::function<models::NetworkProps(models::NetworkProps)> fn)
{
    // fn gets the whole props and must return them whole; a caller that built fresh props instead
    // would lose the fields it did not set.
    c.read(providers::networkSettingProvider.notifier())->update(std::move(fn));
}

// A row with a chevron that opens a screen beside itself.
QWidget* openerRow(const QString& title, const char* key, std::function<void(QWidget* from)> open)
{
    // The tap callback needs the row, but it has to be passed in before the row exists. The shared
    // holder solves this: the callback keeps one reference and the row is put in afterwards. The
    // QPointer inside turns null when the row is destroyed, and a tap then does nothing.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QWidget* row = ui::ListItem::plain({.title = title,
                                        .trailing = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight()),
                                        .onTap = [holder, open = std::move(open)] {
                                            if (QWidget* from = holder->data())
                                                open(from);
                                        },
                                        .grouped = true});
    *holder = row;
    row->setObjectName(QString::fromLatin1(key));
    row->setAccessibleName(title);
    return row;
}

} // namespace

// The order of the blocks matters. Rows are made before the sections that take them, sections
// before the page, and refreshInbound() comes last because it uses three of the rows without a
// null check.
GeneralView::GeneralView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("GeneralView"));
    const auto l10n = l10n::currentAppLocalizations();
    auto& c = container;

    // The on-demand entry gets a function that makes its view, not a finished view. Here and
    // below, cp holds the address of the container itself, so the container must outlive this
    // page.
    QWidget* startup = vantor_ui::generateSection(
        {appSettingToggle(c, &AppSettingProps::autoLaunch, [](const AppLocalizations& l) { return l.autoLaunch(); }),
         appSettingToggle(c, &AppSettingProps::silentLaunch, [](const AppLocalizations& l) { return l.silentLaunch(); }),
         appSettingToggle(c, &AppSettingProps::autoRun, [](const AppLocalizations& l) { return l.autoRun(); }),
         ui::ListItem::open({.title = l10n.onDemand(), .grouped = true},
                            [cp = &c]() -> QWidget* { return new OnDemandView(*cp); }),
         appSettingToggle(c, &AppSettingProps::minimizeOnExit,
                          [](const AppLocalizations& l) { return l.minimizeOnExit(); })},
        l10n.startupAndBackground(), l10n.autoRunDesc());

    std::vector<QWidget*> sections{startup};
    std::vector<QWidget*> advanced{ui::ListItem::open({.title = l10n.addedRules(), .grouped = true},
                                                      [cp = &c]() -> QWidget* { return new AddedRulesView(*cp); })};
    // The local profiles, the scripts and the application-wide DNS and TUN entries: the panel's
    // navigation has no place of its own for them.
    if (auto profiles = ui::shellPageContent(l10n::PageLabel::profiles)) {
        // An empty function from the shell means there is no profiles page to open, and the row is
        // left out. The lambda keeps its own copy of the function, because the local one ends with
        // this block.
        advanced.push_back(ui::ListItem::open({.title = l10n.profiles(), .grouped = true},
                                              [profiles]() -> QWidget* { return profiles(nullptr); }));
        // back() is the row pushed just above, so nothing may be pushed between the two lines.
        advanced.back()->setObjectName(QStringLiteral("settings-profiles"));
    }
    advanced.push_back(openerRow(l10n.script(), "settings-scripts",
                                 [cp = &c](QWidget* from) { openScripts(from, *cp); }));
    // from is the row itself, handed back by openerRow as the place to open from.
    advanced.push_back(openerRow(QStringLiteral("DNS"), "settings-dns", [cp = &c](QWidget* from) {
        openDnsOverrides(from, *cp, OverrideScope::appWide());
    }));
    advanced.push_back(openerRow(l10n.tun(), "settings-tun", [cp = &c](QWidget* from) {
        openTunOverrides(from, *cp, OverrideScope::appWide());
    }));
    // TUN is switched here only where proxy and TUN go together.
    if (c.read(providers::unifiedProxyControlProvider)) {
        // The condition is read once while the page is built, so this class neither adds nor
        // removes the row later. The write changes the nested tun record inside the config copy
        // and returns the whole config.
        advanced.push_back(clashToggle(
            c, [](const PatchClashConfig& p) { return p.tun.enable; },
            [](PatchClashConfig p, bool on) {
                p.tun.enable = on;
                return p;
            },
            [](const AppLocalizations& l) { return l.virtualNetworkTun(); }));
    }
    // This comes after the conditional pushes, so that the profiles and TUN rows are among those
    // passed on.
    sections.push_back(vantor_ui::generateSection(advanced, l10n.advancedConfig()));

    // Turns null when the view is destroyed, so a tap that arrives after that does not call into a
    // dead object.
    QPointer<GeneralView> self(this);
    m_portRow = ui::ListItem::plain({.title = l10n.port(),
                                     .subtitle = QString::number(c.read(providers::patchClashConfigProvider).mixedPort),
                                     .onTap = [self] { if (self) self->openPortForm(); },
                                     .grouped = true});
    QPointer<QWidget> portGuard(m_portRow);
    // The subtitle above comes from a single read, so this listener keeps it current whichever
    // code changes the port. When mixedPort goes from 7890 to 7891, the row's subtitle is
    // rewritten to "7891" without rebuilding the row.
    c.listen(m_portRow, providers::patchClashConfigProvider.select([](const PatchClashConfig& p) { return p.mixedPort; }),
             [portGuard](qint64 port) {
                 if (portGuard)
                     ui::config_rows_detail::setRowSubtitle(portGuard, QString::number(port));
             });

    QWidget* lan = clashToggle(
        c, [](const PatchClashConfig& p) { return p.allowLan; },
        [](PatchClashConfig p, bool on) {
            p.allowLan = on;
            return p;
        },
        [](const AppLocalizations& l) { return l.allowLan(); });
    // The status is an enum, shown as on only when it equals open. Writing through
    // withExternalController changes status and secret in one update, so listeners are not given
    // an open controller with the secret still to follow.
    QWidget* controller = clashToggle(
        c, [](const PatchClashConfig& p) { return p.externalController == models::ExternalControllerStatus::open; },
        [](PatchClashConfig p, bool open) { return withExternalController(std::move(p), open); },
        [](const AppLocalizations& l) { return l.externalController(); });
    // The normalizer trims outer spaces and always returns a value, so it never turns a text down.
    // Spaces alone become an empty secret, for which emptyText supplies the wording.
    m_secretRow = ui::configTextItem(
        c, providers::patchClashConfigProvider.select([](const PatchClashConfig& p) { return p.secret; }),
        [](const AppLocalizations& l) { return l.externalControllerSecret(); },
        [](reactive::ProviderContainer& c, QString secret) {
            c.read(providers::patchClashConfigProvider.notifier())->update([secret](PatchClashConfig p) {
                p.secret = secret;
                return p;
            });
        },
        {.maxLength = kControllerSecretMaxLength,
         .keyboardType = vantor_ui::KeyboardType::visiblePassword,
         .normalize = [](const QString& t) { return std::optional<QString>(t.trimmed()); },
         .emptyText = [](const AppLocalizations& l) { return l.externalControllerSecretEmpty(); },
         .secret = true},
        {.grouped = true});

    // Switching on can also fill in the user name and password, so the two rows below may get new
    // values from this same write.
    QWidget* authentication = ui::configToggleItem(
        c, providers::networkSettingProvider.select([](const models::NetworkProps& p) { return p.authentication.enable; }),
        [](const AppLocalizations& l) { return l.authentication(); },
        [](reactive::ProviderContainer& c, bool on) {
            updateNetwork(c, [on](models::NetworkProps p) { return withAuthenticationEnabled(std::move(p), on); });
        },
        {.grouped = true});
    // Colons go as well as outer spaces: " a:b " becomes "ab".
    m_accountRow = ui::configTextItem(
        c, providers::networkSettingProvider.select([](const models::NetworkProps& p) { return p.authentication.username; }),
        [](const AppLocalizations& l) { return l.account(); },
        [](reactive::ProviderContainer& c, QString name) {
            updateNetwork(c, [name](models::NetworkProps p) { return withAuthenticationUsername(std::move(p), name); });
        },
        {.maxLength = kAccountMaxLength,
         .keyboardType = vantor_ui::KeyboardType::text,
         .normalize = [](const QString& t) { return std::optional<QString>(normalizedAccount(t)); },
         .emptyText = [](const AppLocalizations& l) { return l.accountEmpty(); }},
        {.grouped = true});
    // Unlike the account, a password keeps its colons, since only outer spaces are trimmed: " a:b
    // " becomes "a:b".
    m_passwordRow = ui::configTextItem(
        c, providers::networkSettingProvider.select([](const models::NetworkProps& p) { return p.authentication.password; }),
        [](const AppLocalizations& l) { return l.password(); },
        [](reactive::ProviderContainer& c, QString password) {
            updateNetwork(c, [password](models::NetworkProps p) { return withAuthenticationPassword(std::move(p), password); });
        },
        {.maxLength = kPasswordMaxLength,
         .keyboardType = vantor_ui::KeyboardType::visiblePassword,
         .normalize = [](const QString& t) { return std::optional<QString>(t.trimmed()); },
         .emptyText = [](const AppLocalizations& l) { return l.passwordEmpty(); },
         .secret = true},
        {.grouped = true});

    // The button sits at the end of the restart row, and a tap on the row is passed on to its
    // press(). Row and button thus share one action, and the restart logic stays in the button.
    // The guard covers a button destroyed before the row's callback.
    auto* status = new dashboard::CoreStatusButton(c);
    QPointer<dashboard::CoreStatusButton> statusGuard(status);
    QWidget* restart = ui::ListItem::plain({.title = l10n.forceRestartCore(),
                                            .trailing = status,
                                            .onTap = [statusGuard] { if (statusGuard) statusGuard->press(); },
                                            .grouped = true});
    restart->setObjectName(QStringLiteral("force-restart-core"));

    // The rows that come and go stay in place and are only hidden, so their neighbours keep the
    // section's shape.
    sections.push_back(vantor_ui::generateSection(
        {m_portRow, lan, controller, m_secretRow, authentication, m_accountRow, m_passwordRow, restart}, l10n.inbound(),
        l10n.externalControllerDesc()));
    sections.push_back(vantor_ui::generateSection({ui::ListItem::open(
        {.title = l10n.about(), .grouped = true}, [cp = &c]() -> QWidget* { return new AboutView(*cp); })}));

    m_page = new ui::FormPage({.title = l10n.generalSettings(), .showSave = false, .children = sections});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // These two listeners select the very fields refreshInbound() reads. A row made to depend on
    // another field needs a listener here as well, or it would keep its old visibility until one
    // of these two changes.
    c.listen(this, providers::patchClashConfigProvider.select([](const PatchClashConfig& p) { return p.externalController; }),
             [this](models::ExternalControllerStatus) { refreshInbound(); });
    c.listen(this, providers::networkSettingProvider.select([](const models::NetworkProps& p) { return p.authentication.enable; }),
             [this](bool) { refreshInbound(); });
    // Sets the starting visibility from the current values. The rows are already handed to their
    // section by now, which matters because Qt shows a widget without a parent as a window of its
    // own.
    refreshInbound();
}

GeneralView::~GeneralView() = default;

// Reads both switches afresh instead of taking a listener's value, so the same code serves either
// listener and the first call. It changes visibility only: a hidden row's stored secret, account
// or password is kept and is there again when the switch goes back on.
void GeneralView::refreshInbound()
{
    const bool open = m_container.read(providers::patchClashConfigProvider).externalController
                      == models::ExternalControllerStatus::open;
    const bool auth = m_container.read(providers::networkSettingProvider).authentication.enable;
    m_secretRow->setVisible(open);
    m_accountRow->setVisible(auth);
    m_passwordRow->setVisible(auth);
}

// Reached by a tap on the port row and open to outside callers. The new port comes back to the row
// through the mixedPort listener, not from this call, so the result is dropped.
void GeneralView::openPortForm()
{
    (void)PortForm::show(this, m_container);
}

} // namespace kolven::views::settings
