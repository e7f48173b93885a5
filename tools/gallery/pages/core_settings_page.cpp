// Settings: "System settings" fresh and with the controller and authentication on (in English,
// Japanese and Spanish), the port form at rest and with conflicting ports, the overrides, the added
// rules (and their help in a short window), the scripts (in every language) and the Wi-Fi exclusions.
#include "gallery.h"

#include "database/app_database.h"
#include "database/rule_notifiers.h"
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/ip_quality_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "providers/stored_lists.h"
#include "views/settings/added_rules_view.h"
#include "views/settings/general_view.h"
#include "views/settings/inbound_settings.h"
#include "views/settings/on_demand_view.h"
#include "views/settings/override_view.h"
#include "views/settings/port_form.h"
#include "views/settings/scripts_view.h"
#include "views/editor/quick_edit_page.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/sheets/sheet.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include <functional>

namespace {

using namespace kolven;

// A settings page as the root of its own navigator, over its own settings.
class SettingsStage final : public QWidget {
public:
    // Only sets the stage up; the page is made later, in start(). The overrides are moved into the
    // container, so each stage has settings that no other stage shares.
    SettingsStage(std::function<QWidget*(SettingsStage*)> make, QSize size, std::vector<reactive::Override> overrides = {})
        : m_owned(std::make_unique<reactive::ProviderContainer>(std::move(overrides)))
        , container(*m_owned)
        , m_make(std::move(make))
    {
        // Comes before the navigator and the page, so both are created under a stage that already
        // has its view scope.
        gallery::installViewScope(this, size);
        // A child of the stage but in no layout, so start() and resizeEvent have to give it its
        // size.
        navigator = new vantor_ui::Navigator(this);
        // As in the application, the pages with a quick edit offer it.
        views::editor::installQuickEditPage(container);
    }
    // The body of a destructor runs before the members are destroyed, and child widgets go only
    // after that, in the base class. The order below depends on this.
    ~SettingsStage() override
    {
        // The pages hold references into the container. Left to Qt, they would be deleted as
        // children after m_owned had already freed it, so they have to go here, while it still
        // stands.
        delete navigator;
        views::editor::uninstallQuickEditPage();
    }
    // Kept apart from the constructor so that the caller can load a language first. It is meant to
    // be called once for a stage, since each call makes another page and adds another route.
    void start()
    {
        // The navigator gets the stage's present size before a page enters it, so the first layout
        // already has the right room.
        navigator->setGeometry(rect());
        // The page is made here and not inside the route's builder, so its texts are read while
        // the language loaded by the caller is still in place. The builder only hands the finished
        // page over. During make the page is not yet under the navigator, which is why anything
        // that opens a sheet or a route is put off by a timer.
        QWidget* page = m_make(this);
        navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    }
private:
    // Must be declared before the reference below: members are set up in the order of declaration,
    // and the reference is bound to what this points to.
    std::unique_ptr<reactive::ProviderContainer> m_owned;

public:
    // For the functions that make pages: they change settings through it before they build a view.
    // It stays valid as long as the stage.
    reactive::ProviderContainer& container;
    vantor_ui::Navigator* navigator = nullptr;

protected:
    // No layout looks after the navigator, so it is made to fill the stage by hand. The
    // constructor has already set the pointer before a resize can arrive.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }

private:
    std::function<QWidget*(SettingsStage*)> m_make;
};

// Changes three separate settings models. Each update takes the present model by value, alters the
// copy and returns it, so fields not named here keep what they had.
void switchEverythingOn(reactive::ProviderContainer& c)
{
    // The secret is filled in before the controller is switched on, so the helper is handed a
    // model that already has one and the picture comes out the same each time.
    c.read(providers::patchClashConfigProvider.notifier())->update([](models::PatchClashConfig p) {
        p.allowLan = true;
        p.mixedPort = 7893;
        // Switching these on makes up a secret and an account at random: the pictures give theirs.
        p.secret = QStringLiteral("k7Qm2xWd");
        return views::settings::withExternalController(std::move(p), true);
    });
    // The same order as for the secret: first the name and password, then the switch that would
    // otherwise make them up.
    c.read(providers::networkSettingProvider.notifier())->update([](models::NetworkProps p) {
        p.authentication.username = QStringLiteral("mira");
        p.authentication.password = QStringLiteral("t4Nc8pLe");
        return views::settings::withAuthenticationEnabled(std::move(p), true);
    });
    c.read(providers::appSettingProvider.notifier())->update([](models::AppSettingProps p) {
        p.autoRun = true;
        return p;
    });
}

// Registers one settings page with a narrow variant 390 wide and as high as the main one. The
// locale is kept as a bare pointer until the shot is taken, so it must be a string literal or live
// as long. The id and title are copied at once and read as Latin-1.
void addSettingsStage(const char* id, const char* title, const char* locale, QSize size,
                      std::function<QWidget*(SettingsStage*)> make,
                      std::function<std::vector<reactive::Override>()> overrides = {})
{
    gallery::add({.page = QStringLiteral("Settings"),
                  .id = QString::fromLatin1(id),
                  .title = QString::fromLatin1(title),
                  .size = size,
                  .make =
                      [make, overrides](const gallery::Shot& shot) {
                          // The shot's size is used and not the entry's, because a variant has its
                          // own. The overrides are made anew for each stage, and the test is
                          // needed because calling an empty std::function throws.
                          return new SettingsStage(make, shot.size, overrides ? overrides() : std::vector<reactive::Override>{});
                      },
                  .applyState =
                      [locale](QWidget* w, const gallery::Shot& shot) {
                          // A shot in one of every language has its language loaded already.
                          if (!shot.locale.isEmpty()) {
                              // Returns before the loading below, which would replace the shot's
                              // language by the entry's own.
                              static_cast<SettingsStage*>(w)->start();
                              return;
                          }
                          // The texts are read while the page is made.
                          l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QString::fromLatin1(locale)));
                          // Has to stand between the two loads: the first brings the entry's
                          // language, the page reads its texts, and the second puts English back
                          // for the shots that follow. A text bound later, when a list lays out
                          // its rows, would therefore be English even in a Japanese entry.
                          static_cast<SettingsStage*>(w)->start();
                          l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
                      },
                  .variants = {{QStringLiteral("narrow"), {390, size.height()}}},
                  .settleFrames = 90,
                  .fullBleed = true});
}

QWidget* generalView(SettingsStage* s, bool on)
{
    // Done before the view is built, so it starts from the changed settings and has no change to
    // animate or follow.
    if (on)
        switchEverythingOn(s->container);
    return new views::settings::GeneralView(s->container);
}

// A custom profile whose NTP and sniffer overrides hold a few keys, for the per-profile pages.
// Taps the row with that title as a pointer does, to open what it opens.
void tapRowTitled(QWidget* in, const QString& title)
{
    // Rows whose title is not a plain TextLabel give a null cast and are skipped. The text has to
    // match exactly, and when no row matches nothing is tapped.
    for (auto* row : in->findChildren<vantor_ui::ListRow*>()) {
        auto* label = qobject_cast<vantor_ui::TextLabel*>(row->title());
        if (!label || label->text() != title)
            continue;
        // In the row's own coordinates, as a mouse event wants it: a row 300 by 56 is tapped at
        // (150, 28). The global position is mapped from the same point.
        const QPointF at = QRectF(row->rect()).center();
        // The button appears twice: as the one that caused the event and among those held down.
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack.
        QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &press);
        // On release no button is held any longer, so the second button argument is empty while
        // the first still names the left one.
        QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &release);
        // Only the first match is tapped. Going on would also be risky, since the tap may have
        // changed the rows that the list was gathered from.
        return;
    }
}

// Gives a container a fixed profile list holding one custom profile. Its id, 7, is repeated
// wherever an entry below asks for the overrides of a profile, and the two must agree.
std::vector<reactive::Override> customProfileOverrides()
{
    models::Profile profile;
    profile.id = 7;
    profile.label = QStringLiteral("Custom");
    profile.type = models::ProfileType::custom;
    auto& o = profile.overrides;
    // The keys say which settings the profile overrides, and the model beside them holds the
    // values. The interval and writeToSystem are listed but given no value, so they stand at the
    // model's defaults.
    o.ntpOverrideKeys = {models::NtpOverrideKey::enable, models::NtpOverrideKey::server, models::NtpOverrideKey::interval,
                         models::NtpOverrideKey::writeToSystem};
    o.ntp.enable = true;
    o.ntp.server = QStringLiteral("pool.ntp.org");
    // As with NTP, a listed key need not have a value set: TLS is listed here, and only HTTP gets
    // its ports below.
    o.snifferOverrideKeys = {models::SnifferOverrideKey::enable, models::SnifferOverrideKey::forceDnsMapping,
                             models::SnifferOverrideKey::skipDomain, models::SnifferOverrideKey::sniffHttp,
                             models::SnifferOverrideKey::sniffTls};
    o.sniffer.enable = true;
    // withSniff returns a changed model instead of altering the one it is called on, so the result
    // has to be assigned back. HTTP gets one single port and one range.
    o.sniffer = o.sniffer.withSniff(models::SnifferOverrideKey::sniffHttp, {{QStringLiteral("80"), QStringLiteral("8080-8880")}, true});
    o.sniffer.skipDomain = {QStringLiteral("+.push.apple.com")};
    // Here each of the four keys has its value set below.
    o.dnsOverrideKeys = {models::DnsOverrideKey::ipv6, models::DnsOverrideKey::enhancedMode,
                         models::DnsOverrideKey::nameserverPolicy, models::DnsOverrideKey::nameserver};
    o.dns.ipv6 = true;
    o.dns.enhancedMode = models::DnsMode::fakeIp;
    o.dns.nameserverPolicy = {{QStringLiteral("+.corp.example"), QStringLiteral("10.0.0.53")}};
    o.dns.nameserver = {QStringLiteral("https://doh.pub/dns-query"), QStringLiteral("tls://1.1.1.1:853")};
    // The provider takes this value inside the container it is given to, so the list does not have
    // to come from a database.
    return {providers::profilesProvider.overrideWithValue(std::vector<models::Profile>{profile})};
}

// The added rules over a database of their own, filled with a few presets.
QWidget* addedRulesView(SettingsStage* s, bool selecting)
{
    // Made on the first call and then kept for the whole run. SQLite's in-memory name keeps it off
    // the disk, so the pictures cannot touch a user's rules.
    static auto* database = new database::AppDatabase([] { return QStringLiteral(":memory:"); });
    // A static setting that scriptsView changes as well, so it is set again on each call. It comes
    // before the notifier is read below, which then finds the right database.
    database::RuleListNotifier::setDatabase(database);
    auto rules = s->container.read(providers::globalRulesProvider.notifier());
    std::vector<models::Rule> added;
    qint64 id = 100;
    // The id is raised before it is used, so starting from 100 the six lines get 101 to 106. The
    // lines differ on purpose: one has a fourth field, and the last has commas inside its
    // brackets.
    for (const char* line : {"DOMAIN-SUFFIX,google.com,MATCH", "GEOSITE,private,DIRECT", "GEOIP,LAN,DIRECT,no-resolve",
                             "DST-PORT,853,REJECT", "PROCESS-NAME,curl,Streaming", "AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"})
        added.push_back(models::Rule::parse(QString::fromLatin1(line), ++id));
    // The database outlives a single shot, so the rules of an earlier one may still be there. They
    // are cleared by id first. The list must name each id given above, so a seventh preset would
    // need 107 here.
    rules->delAll({101, 102, 103, 104, 105, 106});
    rules->putAll(added);
    auto* view = new views::settings::AddedRulesView(s->container);
    if (selecting) {
        // By the numbering above these are the GEOSITE and the GEOIP rule, next to each other in
        // the list.
        view->toggleSelected(102);
        view->toggleSelected(103);
    }
    return view;
}

// Scripts over a database of their own: a local one, a remote one and a remote one downloading.
QWidget* scriptsView(SettingsStage* s, bool filled)
{
    // A database apart from the one for the added rules, also in memory and kept for the whole
    // run.
    static auto* database = new database::AppDatabase([] { return QStringLiteral(":memory:"); });
    database::RuleListNotifier::setDatabase(database);
    if (filled) {
        auto scripts = s->container.read(providers::scriptsProvider.notifier());
        const QDateTime now = runtime::currentDateTime();
        // The ids are fixed because 203 comes back in the key "script_203" further down, which
        // marks that script as downloading. Changing one without the other would lose the mark.
        const struct {
            qint64 id;
            const char* label;
            // Null for a script that exists only locally.
            const char* url;
            // An age instead of a date, so the text about the last update reads the same on
            // whatever day the picture is taken. For example, 60 * 26 is 1560 minutes, or 26
            // hours.
            int minutesAgo;
        } rows[] = {{201, "Rename nodes", nullptr, 5},
                    {202, "Region groups", "https://example.com/scripts/regions.js", 60 * 26},
                    {203, "Ad block rules from a very long subscription name", "https://example.com/adblock.js", 3}};
        for (const auto& r : rows) {
            models::Script script;
            script.id = r.id;
            script.label = QString::fromUtf8(r.label);
            // A row without an address leaves the model's url at its default, which is what makes
            // the script a local one.
            if (r.url)
                script.url = QString::fromLatin1(r.url);
            // The age is turned into seconds and taken off the time read once above: 5 minutes
            // become -300. The LL suffix makes the product 64 bits wide, as addSecs takes it.
            script.lastUpdateTime = now.addSecs(-60LL * r.minutesAgo);
            scripts->put(script);
        }
        (void)s->container.read(providers::updatingKeysProvider.notifier())->start(QStringLiteral("script_203"));
    }
    // Built after the rows and the download mark are in place, so it starts from the full list.
    auto* view = new views::settings::ScriptsView(s->container);
    // The empty state stands once the empty table has been read on the database's worker, as the
    // view reads it (before, a run now and then caught the view still waiting, with nothing shown).
    if (!filled)
        gallery::waitUntil([s] { return s->container.read(providers::scriptsProvider).hasValue(); }, 5000);
    return view;
}

// The pages that need more than a constructor follow one pattern: change the container, build the
// view, then leave anything that opens over the view to a zero timer.
const gallery::Registrar settingsRegistrar([] {
    const QSize wide{720, 1180};
    addSettingsStage("settings-general", "System settings on a fresh settings document", "en", wide,
                     [](SettingsStage* s) { return generalView(s, false); });
    // back() is the entry just added, so this line has to follow its addSettingsStage call
    // directly. Another entry put between them would get the flag instead.
    gallery::entries().back().everyLanguage = true;
    addSettingsStage("settings-general-inbound", "System settings with the controller and authentication on", "en",
                     wide, [](SettingsStage* s) { return generalView(s, true); });
    // The same page as the one before in a language of its own; the settings are switched on
    // afresh, as each stage has its own container.
    addSettingsStage("settings-general-inbound-ja", "System settings with the controller on, in Japanese", "ja", wide,
                     [](SettingsStage* s) { return generalView(s, true); });
    addSettingsStage("settings-general-inbound-es", "System settings with the controller on, in Spanish", "es", wide,
                     [](SettingsStage* s) { return generalView(s, true); });
    addSettingsStage("settings-port-form", "Port form with the current ports", "en", {720, 620},
                     [](SettingsStage* s) { return new views::settings::PortForm(s->container); });
    addSettingsStage("settings-port-form-errors", "Port form: a shared port and one out of range", "en", {720, 620},
                     [](SettingsStage* s) {
                         auto* form = new views::settings::PortForm(s->container);
                         // These two texts bring about the two errors in the title: 7890 is the
                         // shared port, and 80 the one out of range. They are set through the
                         // form's own controllers, as if typed.
                         form->controller(views::settings::PortField::http)->setText(QStringLiteral("7890"));
                         form->controller(views::settings::PortField::redir)->setText(QStringLiteral("80"));
                         return form;
                     });
    addSettingsStage("settings-port-form-sheet", "Port form in its form sheet over System settings", "en", {900, 760},
                     [](SettingsStage* s) {
                         auto* view = new views::settings::GeneralView(s->container);
                         // While this function runs, the view is not yet in the navigator; start()
                         // puts it there after the return. The zero timer waits for the event
                         // loop, by which time the route stands. With the view as context, the
                         // call is dropped if the view is gone first.
                         QTimer::singleShot(0, view, [view] { view->openPortForm(); });
                         return view;
                     });
    addSettingsStage("settings-general-page", "System settings opened as its row opens it: a page over the added rules",
                     "en", {1100, 760}, [](SettingsStage* s) {
                         QWidget* page = addedRulesView(s, false);
                         // The address is taken so that the lambdas can copy it. It stays good
                         // while the page lives, because the stage deletes its navigator before
                         // the container.
                         auto* c = &s->container;
                         // Put off until the added rules stand in the navigator, since the new
                         // route is opened from that page.
                         QTimer::singleShot(0, page, [page, c] {
                             (void)vantor_ui::showExtendRoute(
                                 page, [c](QWidget*) -> QWidget* { return new views::settings::GeneralView(*c); },
                                 {.forceFull = true});
                         });
                         return page;
                     });
    // A laptop window gives the page its narrowest width: a long title (ru) still reads whole.
    gallery::entries().back().variants.push_back({QStringLiteral("laptop"), {848, 640}});
    // Still the same entry: adding a variant changes the entry, not the order of the list, so
    // back() has not moved.
    gallery::entries().back().everyLanguage = true;
    // No override is added to the section, which is what leaves the page in its empty state.
    addSettingsStage("settings-dns-empty", "DNS overrides: none yet", "en", {720, 760}, [](SettingsStage* s) {
        return new views::settings::OverrideView(views::settings::dnsOverrideSection(s->container, views::settings::OverrideScope::appWide()));
    });
    // The locale pointers are kept until the shots are taken; they point to literals, so they
    // outlast the loop.
    for (const char* locale : {"en", "ja", "es"}) {
        // English keeps the plain id, and the others get their locale at the end: settings-dns,
        // settings-dns-ja and settings-dns-es.
        const QByteArray id = QByteArrayLiteral("settings-dns") + (qstrcmp(locale, "en") == 0 ? QByteArray() : QByteArray("-") + locale);
        addSettingsStage(qstrdup(id.constData()), "DNS overrides: mode, hosts, nameservers and a policy", locale, {720, 1100},
                         [](SettingsStage* s) {
                             using models::DnsOverrideKey;
                             // The section is filled first and then moved into the view, so
                             // nothing may use the variable after that. The keys are passed as
                             // plain integers because DNS and TUN sections have different key
                             // types but the same add call.
                             auto section = views::settings::dnsOverrideSection(s->container, views::settings::OverrideScope::appWide());
                             for (auto key : {DnsOverrideKey::ipv6, DnsOverrideKey::enhancedMode, DnsOverrideKey::listen,
                                              DnsOverrideKey::fakeIpFilter, DnsOverrideKey::nameserver, DnsOverrideKey::defaultNameserver})
                                 section->add(int(key));
                             return new views::settings::OverrideView(std::move(section));
                         });
    }
    addSettingsStage("settings-dns-add-sheet", "DNS overrides: the add sheet", "en", {720, 900}, [](SettingsStage* s) {
        auto* view = new views::settings::OverrideView(
            views::settings::dnsOverrideSection(s->container, views::settings::OverrideScope::appWide()));
        // One override is added through the view's own section before the sheet opens, so the
        // sheet appears over a list that is not empty.
        view->section().add(int(models::DnsOverrideKey::enhancedMode));
        // Waits until the view is in the navigator, as the port form sheet does.
        QTimer::singleShot(0, view, [view] { (void)view->openAddSheet(); });
        return view;
    });
    addSettingsStage("settings-tun", "TUN overrides: MTU, stack options and routes", "en", {720, 900}, [](SettingsStage* s) {
        using models::TunOverrideKey;
        // Built in the same way as the DNS section: five keys added by number, then the section
        // moved into its view.
        auto section = views::settings::tunOverrideSection(s->container, views::settings::OverrideScope::appWide());
        for (auto key : {TunOverrideKey::mtu, TunOverrideKey::congestionController, TunOverrideKey::dnsHijack,
                         TunOverrideKey::udpTimeout, TunOverrideKey::disableIcmpForwarding})
            section->add(int(key));
        return new views::settings::OverrideView(std::move(section));
    });
    addSettingsStage(
        "settings-ntp", "NTP overrides of a custom profile", "en", {720, 760},
        [](SettingsStage* s) { return new views::settings::OverrideView(views::settings::ntpOverrideSection(s->container, 7)); },
        customProfileOverrides);
    addSettingsStage(
        "settings-sniffer", "Sniffer overrides of a custom profile: options and protocols", "en", {720, 900},
        [](SettingsStage* s) { return new views::settings::OverrideView(views::settings::snifferOverrideSection(s->container, 7)); },
        customProfileOverrides);
    addSettingsStage(
        "settings-sniffer-protocol", "A sniffed protocol's page: its ports and override destination", "en", {720, 620},
        [](SettingsStage* s) {
            auto* view = new views::settings::OverrideView(views::settings::snifferOverrideSection(s->container, 7));
            // The tap needs rows that exist and have their size, which they do not while the page
            // is still being made. The title must equal the row's text exactly, or no page opens.
            QTimer::singleShot(0, view, [view] { tapRowTitled(view, QStringLiteral("HTTP")); });
            return view;
        },
        customProfileOverrides);
    addSettingsStage(
        "settings-sniffer-quick-edit", "Sniffer overrides of a custom profile in quick edit", "en", {720, 760},
        [](SettingsStage* s) {
            // Initialisation is done once for the process and waited for here, before the view is
            // built. The test is needed because the narrow variant and the DNS quick edit come
            // this way as well.
            if (!velkar::VelkarLib::isInitialized())
                runtime::blockOn(velkar::VelkarLib::init());
            auto* view = new views::settings::OverrideView(views::settings::snifferOverrideSection(s->container, 7));
            QTimer::singleShot(0, view, [view] { (void)view->quickEdit(); });
            return view;
        },
        customProfileOverrides);
    addSettingsStage(
        "settings-dns-profile", "DNS overrides of a custom profile", "en", {720, 900},
        [](SettingsStage* s) {
            // DNS and TUN sections take a scope, which is either the whole application or one
            // profile, while the NTP and sniffer sections take the profile's id directly. The 7 is
            // the id set in customProfileOverrides.
            return new views::settings::OverrideView(views::settings::dnsOverrideSection(s->container, views::settings::OverrideScope::profile(7)));
        },
        customProfileOverrides);
    addSettingsStage(
        "settings-dns-quick-edit", "DNS overrides of a custom profile in quick edit", "en", {720, 760},
        [](SettingsStage* s) {
            // The same guard as for the sniffer: either entry may be the first one to be drawn.
            if (!velkar::VelkarLib::isInitialized())
                runtime::blockOn(velkar::VelkarLib::init());
            auto* view = new views::settings::OverrideView(
                views::settings::dnsOverrideSection(s->container, views::settings::OverrideScope::profile(7)));
            QTimer::singleShot(0, view, [view] { (void)view->quickEdit(); });
            return view;
        },
        customProfileOverrides);
    addSettingsStage(
        "settings-tun-profile", "TUN overrides of a custom profile: none yet", "en", {720, 760},
        [](SettingsStage* s) {
            // The custom profile is given no TUN keys, so its page is empty although the other
            // sections are filled.
            return new views::settings::OverrideView(views::settings::tunOverrideSection(s->container, views::settings::OverrideScope::profile(7)));
        },
        customProfileOverrides);
    addSettingsStage("settings-added-rules", "Added rules: built-in targets, a group name marked, MATCH spelt out", "en",
                     {720, 760}, [](SettingsStage* s) { return addedRulesView(s, false); });
    addSettingsStage("settings-added-rules-selecting", "Added rules: two selected", "en", {720, 760},
                     [](SettingsStage* s) { return addedRulesView(s, true); });
    addSettingsStage("settings-added-rules-search", "Added rules: searching for direct", "en", {720, 760}, [](SettingsStage* s) {
        auto* view = addedRulesView(s, false);
        // addedRulesView returns a plain QWidget but always builds an AddedRulesView, so the cast
        // holds. Two presets, 102 and 103, have DIRECT as their target; the search is typed in
        // lower case.
        static_cast<views::settings::AddedRulesView*>(view)->search(QStringLiteral("direct"));
        return view;
    });
    addSettingsStage("settings-added-rules-help-short", "Added rules: the help sheet in a short window, scrolled", "en",
                     {1100, 560}, [](SettingsStage* s) {
                         auto* view = static_cast<views::settings::AddedRulesView*>(addedRulesView(s, false));
                         // Opened by timer for the same reason as the other sheets. The window is
                         // only 560 high, which leaves the help too little room to show whole.
                         QTimer::singleShot(0, view, [view] { view->showHelp(); });
                         return view;
                     });
    addSettingsStage("settings-scripts-empty", "Scripts: none yet", "en", {720, 760},
                     [](SettingsStage* s) { return scriptsView(s, false); });
    addSettingsStage("settings-scripts", "Scripts: local and remote, one downloading", "en", {720, 760},
                     [](SettingsStage* s) { return scriptsView(s, true); });
    // In every language: the rows bind their texts as the list lays them out, after the page is made.
    gallery::entries().back().everyLanguage = true;
    addSettingsStage("settings-on-demand-empty", "On demand: no excluded Wi-Fi names yet", "en", {720, 760},
                     [](SettingsStage* s) { return new views::settings::OnDemandView(s->container); });
    addSettingsStage("settings-on-demand", "On demand: excluded Wi-Fi names, one selected, permission granted", "en",
                     {720, 760}, [](SettingsStage* s) {
                         auto& c = s->container;
                         // The old list is ignored and replaced, so the picture does not depend on
                         // what the settings start with.
                         c.read(providers::excludeSSIDsProvider.notifier())->update([](QStringList) {
                             return QStringList{QStringLiteral("Home-WiFi"), QStringLiteral("Office 5G"),
                                                QStringLiteral("A very long network name that wraps")};
                         });
                         // The state is set directly, so the picture shows the granted case
                         // whatever the system would answer.
                         c.read(providers::locationPermissionsProvider.notifier())
                             ->setState(providers::WifiSsidPermission::granted);
                         auto* view = new views::settings::OnDemandView(c);
                         // The name must be spelt as in the list above, as it is the text itself
                         // that identifies the entry.
                         view->toggleSelected(QStringLiteral("Office 5G"));
                         return view;
                     });
});

} // namespace
