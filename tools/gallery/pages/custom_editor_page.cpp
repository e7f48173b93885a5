// The custom profile editor: its overview with the proxy groups, the group editor, the member
// picker, the rules list and the rule form, each over a profile with and without issues; and a
// subscription's extension: its added rules with the match target, script mode and the global
// rules switched per profile.
#include "gallery.h"

#include "database/app_database.h"
#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/group_notifiers.h"
#include "database/icon_rows.h"
#include "database/resource_notifiers.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "providers/setup_state.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/custom/custom_groups_section.h"
#include "views/custom/custom_pages.h"
#include "views/custom/custom_dialers_view.h"
#include "views/custom/custom_profile_view.h"
#include "views/custom/custom_providers_view.h"
#include "views/custom/custom_rules_view.h"
#include "views/custom/edit_proxy_group_view.h"
#include "views/custom/icon_picker_view.h"
#include "views/profiles/extend_view.h"
#include "providers/custom_profile_data.h"
#include "ui/forms/selection_sheet.h"
#include "ui/scaffold.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QElapsedTimer>

#include <algorithm>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using namespace kolven;
using views::custom::CustomProfileView;
using views::custom::CustomRuleFormView;
using views::custom::CustomRulesView;

// Id of the edited profile. The seeded rows, the provider families and the page constructors all
// use it, so a page built for another id would find none of this data. The subscription below has
// id 8 and stays a separate profile.
constexpr qint64 kProfile = 7;

// Members are given by name, not by id: a name may stand for a proxy, another group such as
// "Auto", or a built-in target such as DIRECT. Nothing here checks that the name exists, which
// lets the stage seed a group with a missing member.
models::ProxyGroup group(qint64 id, const char* name, models::GroupType type, QStringList members)
{
    models::ProxyGroup g;
    g.id = id;
    g.profileId = kProfile;
    g.name = QString::fromUtf8(name);
    g.type = type;
    g.proxies = members;
    return g;
}

models::Rule rule(qint64 id, models::RuleAction action, const char* content, const char* target)
{
    models::Rule r;
    r.id = id;
    r.ruleAction = action;
    // An empty string leaves the content at its default instead of storing an empty text; the
    // MATCH rule relies on this, as it has nothing to compare with. The pointer is dereferenced,
    // so it must not be null.
    if (*content)
        r.content = QString::fromUtf8(content);
    r.ruleTarget = QString::fromUtf8(target);
    return r;
}

// The name lives inside the definition map, next to the type and address, and it is this name that
// groups list as a member. Renaming a proxy where it is seeded therefore means renaming it in the
// groups too.
models::CustomProxy proxy(qint64 id, const char* name, const char* type)
{
    models::CustomProxy p;
    p.id = id;
    p.definition = {{"name", name}, {"type", type}, {"server", "203.0.113.10"}, {"port", 443}};
    return p;
}

// The subscription a custom profile's group takes proxies from.
models::Profile subscriptionProfile()
{
    // The name is what ties this profile to the groups: "Auto" lists "Tokyo Sub" among the
    // subscriptions it uses. A different name here would turn that reference into one that is
    // gone.
    models::Profile p = models::Profile::normal(QStringLiteral("Tokyo Sub"), QStringLiteral("https://sub.example.com/t"));
    p.id = 8;
    p.type = models::ProfileType::url;
    // A fixed time instead of the current one, so the stored value is the same on each run.
    p.lastUpdateDate = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    return p;
}

// A profile's rows in a database of its own, and a navigator over a container that reads it.
class CustomStage final : public QWidget {
public:
    // extend: a subscription in the given mode instead, whose rules are its added rules; with
    // issues it keeps a match target and one global rule switched off.
    CustomStage(bool withIssues, QSize size, std::optional<models::ExtendType> extend = std::nullopt)
    {
        gallery::installViewScope(this, size);
        models::Profile profile = models::Profile::normal(QStringLiteral("My routing"));
        profile.id = kProfile;
        // The stage has one seeding path for both kinds of profile. The type set here decides
        // further down whether global rules are written as well.
        profile.type = extend ? models::ProfileType::url : models::ProfileType::custom;
        if (extend) {
            profile.label = QStringLiteral("Journey Sub");
            profile.url = QStringLiteral("https://sub.example.com/s");
            profile.extendType = *extend;
            // Script 31 is not a row yet at this point; start() adds it under the same id before
            // the page is built. Without issues the profile has no script chosen, though both
            // scripts are still added.
            profile.scriptId = withIssues ? std::optional<qint64>(31) : std::nullopt;
            if (withIssues)
                profile.matchTarget = QStringLiteral("REJECT");
        }
        // The database lives in memory, so each stage starts empty and leaves no file behind.
        m_database = std::make_unique<database::AppDatabase>([] { return QStringLiteral(":memory:"); });
        // The write is waited for, so the rows exist before a provider can read them. The lambda
        // takes its own copies of the profile and the flag, because it runs on the database's side
        // and not in this function's flow.
        runtime::blockOn(m_database->sql().write([profile, withIssues](sql::Connection& c, sql::UpdateSink& s) {
            database::putProfile(c, s, profile);
            database::putCustomProxy(c, s, proxy(101, "Tokyo 01", "vmess"));
            database::putCustomProxy(c, s, proxy(102, "Osaka 02", "trojan"));
            database::putCustomProxy(c, s, proxy(103, "Seoul 03", "ss"));
            // Positions and ids differ: index 0 is group 11, index 1 is group 12. With issues,
            // "Streaming" lists "Frankfurt 09", which is none of the three proxies above and none
            // of the groups; without issues the name is "Seoul 03", which exists.
            std::vector<models::ProxyGroup> groups{
                group(11, "Auto", models::GroupType::URLTest, {QStringLiteral("Tokyo 01"), QStringLiteral("Osaka 02")}),
                group(12, "Streaming", models::GroupType::Selector,
                      withIssues ? QStringList{QStringLiteral("Auto"), QStringLiteral("Frankfurt 09")}
                                 : QStringList{QStringLiteral("Auto"), QStringLiteral("Seoul 03")}),
                group(13, "Fallback", models::GroupType::Fallback, {QStringLiteral("Auto"), QStringLiteral("DIRECT")})};
            // The edited group carries a few options: a number, a switch and a picker.
            groups[1].interval = 600;
            groups[1].hidden = false;
            groups[1].defaultSelected = QStringLiteral("Auto");
            groups[1].filter = QStringLiteral("(?i)netflix");
            // Auto takes the proxies of a subscription, and with issues of one that is gone.
            groups[0].use = withIssues ? QStringList{QStringLiteral("Tokyo Sub"), QStringLiteral("Old Sub")}
                                       : QStringList{QStringLiteral("Tokyo Sub")};
            // Has to come after the changes to groups[0] and groups[1], since it stores the vector
            // as it is at this moment.
            database::setProfileGroups(c, s, kProfile, groups);
            // Osaka 02 sits in Auto: dialing through Auto loops.
            database::putAllProxyDialers(c, s, {models::ProxyDialer{kProfile, 102, withIssues ? QStringLiteral("Auto") : QStringLiteral("DIRECT")}});
            // The same four rules serve as the rules of a custom profile and as the added rules of
            // a subscription. With issues the last one targets "Proxies", a name no seeded group
            // has; otherwise it targets the group "Fallback".
            std::vector<models::Rule> rules{
                rule(21, models::RuleAction::DOMAIN_SUFFIX, "netflix.com", "Streaming"),
                rule(22, models::RuleAction::DOMAIN_KEYWORD, "google", "Auto"),
                rule(23, models::RuleAction::IP_CIDR, "192.168.0.0/16", "DIRECT"),
                rule(24, models::RuleAction::MATCH, "", withIssues ? "Proxies" : "Fallback")};
            for (std::size_t i = 0; i < rules.size(); ++i) {
                // The order is a text key: the rules get a0, a1, a2 and a3. Compared as text this
                // holds for up to ten rules, since a10 would sort before a2.
                rules[i].order = QStringLiteral("a%1").arg(i);
                database::putRule(c, s, rules[i], kProfile);
            }
            // Global rules are written without a profile id, unlike the rules above. They are
            // seeded just for a subscription, whose page can switch them per profile.
            if (profile.type != models::ProfileType::custom) {
                std::vector<models::Rule> global{rule(41, models::RuleAction::GEOSITE, "private", "DIRECT"),
                                                 rule(42, models::RuleAction::DST_PORT, "853", "REJECT")};
                for (std::size_t i = 0; i < global.size(); ++i) {
                    global[i].order = QStringLiteral("b%1").arg(i);
                    database::putRule(c, s, global[i]);
                }
                // Rule 42 is the second global rule, port 853. The row switches it off for this
                // profile while the rule itself stays in the global list, so the page shows one
                // rule on and one off.
                if (withIssues)
                    database::putDisabled(c, s, kProfile, 42);
            }
        }));
        // A static setter, so the pointer is not held per stage. The destructor resets it before
        // the database it points to is freed.
        database::RuleListNotifier::setDatabase(m_database.get());
        // The profile list is given as a fixed value and does not come from the database. This is
        // how the subscription with id 8 becomes visible to the pages although no row was written
        // for it.
        m_container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            providers::appDatabaseProvider.overrideWithValue(m_database.get()),
            database::profilesProvider.overrideWithValue({profile, subscriptionProfile()})});
        m_navigator = new vantor_ui::Navigator(this);
        m_extend = extend.has_value();
        // Page builders receive just the stage, so the flag is left as a property for the one that
        // needs it, the icon picker.
        setProperty("issues", withIssues);
    }
    ~CustomStage() override
    {
        // The order matters. The navigator goes first, because the pages under it were built on
        // references to the scopes and the container. The scopes follow, as they are children of
        // the container, then the subscriptions made on the container, then the container. The
        // database is a member and is freed after this body, when nothing here reads it any more.
        delete m_navigator;
        scopes.clear();
        m_keep.clear();
        m_container.reset();
        database::RuleListNotifier::setDatabase(nullptr);
    }

    // Runs after the constructor, when the gallery applies the state. It subscribes to the data,
    // waits for it, builds the page, shows it as the root route and then waits until the page has
    // finished loading. The builders can therefore read a provider's value directly without
    // waiting themselves.
    void start(const std::function<QWidget*(CustomStage&)>& build)
    {
        m_navigator->setGeometry(rect());
        // The rows arrive from the database's worker before the page is built.
        // Held for the stage's life, so that none is disposed while it loads.
        m_keep.push_back(m_container->listen(database::proxyGroupsProvider(kProfile), [](const auto&) { }));
        // The callbacks are empty because nothing reacts to a change here; the subscription itself
        // is what is wanted. Each one is taken before its future is waited for.
        m_keep.push_back(m_container->listen(database::profileRulesProvider(kProfile), [](const auto&) { }));
        m_keep.push_back(m_container->listen(database::customProxiesProvider, [](const auto&) { }));
        (void)runtime::blockOn(m_container->read(database::proxyGroupsProvider(kProfile).future()));
        (void)runtime::blockOn(m_container->read(database::profileRulesProvider(kProfile).future()));
        (void)runtime::blockOn(m_container->read(database::customProxiesProvider.future()));
        // These three are needed for the extension pages alone, so a custom profile's stage does
        // not load them.
        if (m_extend) {
            m_keep.push_back(m_container->listen(database::scriptsProvider, [](const auto&) { }));
            m_keep.push_back(m_container->listen(database::globalRulesProvider, [](const auto&) { }));
            m_keep.push_back(m_container->listen(database::profileDisabledRuleIdsProvider(kProfile), [](const auto&) { }));
            (void)runtime::blockOn(m_container->read(database::scriptsProvider.future()));
            (void)runtime::blockOn(m_container->read(database::globalRulesProvider.future()));
            (void)runtime::blockOn(m_container->read(database::profileDisabledRuleIdsProvider(kProfile).future()));
            // Scripts are added through the notifier and not in the constructor's write, after the
            // provider's first load has been waited for. Id 31 is the one the profile points to
            // when it has issues.
            for (const auto& [id, label] : {std::pair{31, "Rewrite DNS"}, std::pair{32, "Strip ads"}}) {
                models::Script script;
                script.id = id;
                script.label = QString::fromUtf8(label);
                script.order = id;
                m_container->read(database::scriptsProvider.notifier())->put(script);
            }
        }
        // Built after the waits above, since several builders pick a group or a rule out of the
        // loaded lists and would fall back to a blank one if the lists were still empty.
        m_page = build(*this);
        // A local copy lets the route's builder capture the widget alone. The builder hands over
        // the page that already exists instead of creating one.
        QWidget* page = m_page;
        m_navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
        // The page's own rows come from providers that read the database on its worker: the
        // picture waits until the profile's data is there and no bar on the page says it loads.
        gallery::waitUntil([this] {
            // Without the combined profile data there is no point in looking at the bars yet, so
            // the wait goes on.
            if (!m_container->read(providers::customProfileDataProvider(kProfile)))
                return false;
            // Searched afresh on each try, because a page may add scaffolds while it loads. A page
            // without a scaffold passes at once, as none_of is true for an empty list.
            const auto bars = m_navigator->findChildren<ui::Scaffold*>();
            return std::none_of(bars.begin(), bars.end(), [](const ui::Scaffold* bar) { return bar->isLoading(); });
        });
    }
    [[nodiscard]] reactive::ProviderContainer& container() { return *m_container; }
    // The scopes of sheet pages shown as roots; they go before the stage's container.
    std::vector<std::unique_ptr<reactive::ProviderContainer>> scopes;
    // Null until start() has built the page.
    [[nodiscard]] QWidget* page() const { return m_page; }
    // For builders that listen to further providers: the subscription then lives as long as those
    // from start().
    void keep(reactive::Subscription subscription) { m_keep.push_back(std::move(subscription)); }

protected:
    // The navigator is placed by hand, not by a layout. start() sets the same geometry once, so
    // the page is built at the right size.
    void resizeEvent(QResizeEvent*) override { m_navigator->setGeometry(rect()); }

private:
    std::unique_ptr<database::AppDatabase> m_database;
    std::unique_ptr<reactive::ProviderContainer> m_container;
    // Keeps the listened providers alive. It has to be emptied before the container goes, which
    // the destructor does.
    std::vector<reactive::Subscription> m_keep;
    vantor_ui::Navigator* m_navigator = nullptr;
    // Not owned through this pointer; it is kept for the accessor.
    QWidget* m_page = nullptr;
    bool m_extend = false;
};

void addStage(const QString& id, const QString& title, std::function<QWidget*(CustomStage&)> build,
              std::optional<models::ExtendType> extend = std::nullopt)
{
    // Registers two entries per call: "custom-rules" becomes "custom-rules-issues" and
    // "custom-rules-clean", each at 1280 by 800 with a narrow variant of 390 by 780. The builder
    // is copied into the entry, since it runs later, when the state is applied. The cast there
    // relies on the same entry's make function having returned a CustomStage.
    for (const bool issues : {true, false}) {
        gallery::add({.page = extend ? QStringLiteral("Profile extension") : QStringLiteral("Custom profile"),
                      .id = id + (issues ? QStringLiteral("-issues") : QStringLiteral("-clean")),
                      .title = title + (issues ? QStringLiteral(", with issues") : QStringLiteral(", without issues")),
                      .size = {1280, 800},
                      .make = [issues, extend](const gallery::Shot& shot) { return new CustomStage(issues, shot.size, extend); },
                      .applyState =
                          [build](QWidget* w, const gallery::Shot&) { static_cast<CustomStage*>(w)->start(build); },
                      .variants = {{QStringLiteral("narrow"), {390, 780}}},
                      .settleFrames = 90,
                      .fullBleed = true});
    }
}

QWidget* editorPage(CustomStage& s)
{
    return new CustomProfileView(s.container(), kProfile, false);
}

QWidget* rulesPage(CustomStage& s)
{
    return new CustomRulesView(s.container(), kProfile);
}

// A sheet's page as the root of the stage's navigator, over the sheet's own scope.
QWidget* groupEditorPage(CustomStage& s)
{
    reactive::ProviderContainer& c = s.container();
    auto& scopes = s.scopes;
    // start() has already waited for this provider, so the value is there without another wait.
    const auto groups = c.read(database::proxyGroupsProvider(kProfile));
    // Takes the second group, "Streaming", which carries the extra options. The size is checked
    // first because at(1) needs two groups; with fewer, the editor opens on a new group.
    models::ProxyGroup edited = groups.valueOrNull() && groups.valueOrNull()->size() > 1 ? groups.valueOrNull()->at(1)
                                                                                        : providers::newEditedProxyGroup();
    // A child container overrides the edited group for this page and leaves the stage's own
    // container as it is. It is held through a pointer so that the reference given to the view
    // stays valid when the vector of scopes grows.
    scopes.push_back(std::make_unique<reactive::ProviderContainer>(
        c, std::vector<reactive::Override>{providers::proxyGroupProvider.overrideWithValue(edited)}));
    return new views::custom::EditProxyGroupView(*scopes.back(), kProfile);
}

QWidget* memberPickerPage(CustomStage& s)
{
    // The cast depends on groupEditorPage() returning exactly this view, so the two have to change
    // together.
    auto* editor = static_cast<views::custom::EditProxyGroupView*>(groupEditorPage(s));
    // The picker reads the editor's group; the editor itself stays off screen.
    editor->setParent(&s);
    // The editor must outlive the picker made from it, and it is not the page handed to the
    // navigator; that is why it was given to the stage as its parent. Hiding it keeps it from
    // being drawn over the picker.
    editor->hide();
    return editor->makeMemberPicker();
}

// The proxy groups section in a page of its own, in selection mode or in sort mode.
QWidget* groupsModePage(CustomStage& s, bool sorting)
{
    QVBoxLayout* column = nullptr;
    // pageBody() sets column to the layout inside the scroll area it returns; the pointer is null
    // before this call.
    QScrollArea* body = views::custom::pageBody(column);
    auto* section = new views::custom::CustomProxyGroupsSection(s.container(), kProfile);
    // Inserted at the front, ahead of whatever the body's layout already holds.
    column->insertWidget(0, section);
    // The two modes are reached through the section's own toggles, so each is called once on a
    // fresh section. Ids 11 and 13 are "Auto" and "Fallback"; "Streaming" stays unselected between
    // them, so the picture shows both looks of a row.
    if (sorting) {
        section->toggleSorting();
    } else {
        section->toggleSelected(11);
        section->toggleSelected(13);
    }
    return new kolven::ui::Scaffold(QStringLiteral("My routing"), body);
}

QWidget* groupsSelectingPage(CustomStage& s)
{
    return groupsModePage(s, false);
}

QWidget* groupsSortingPage(CustomStage& s)
{
    return groupsModePage(s, true);
}

// The member picker after its first section was opened and two taps: the picks stay listed, marked.
QWidget* memberPickedPage(CustomStage& s)
{
    auto* picker = static_cast<kolven::ui::SelectionSheetView*>(memberPickerPage(s));
    // A copy taken before the picks, so the section and its items named below stay the same
    // whatever select() does to the picker's own lists.
    const auto sections = picker->matchingSections();
    // Two items are needed for the two picks. With fewer, the picker is shown as it opened.
    if (!sections.empty() && sections.front().items.size() > 1) {
        // The sections start folded: the first is opened by hand.
        picker->toggleSection(sections.front().section);
        picker->select({sections.front().section, sections.front().items[0]});
        picker->select({sections.front().section, sections.front().items[1]});
    }
    return picker;
}

QWidget* ruleFormPage(CustomStage& s)
{
    reactive::ProviderContainer& c = s.container();
    const auto rules = c.read(database::profileRulesProvider(kProfile));
    // The last rule by the seeded order is the MATCH rule, a3. With issues the form thus opens on
    // the missing target "Proxies", otherwise on "Fallback". An empty list gives a fresh rule, as
    // back() must not be called on it.
    models::Rule edited = rules.valueOrNull() && !rules.valueOrNull()->empty() ? rules.valueOrNull()->back() : models::Rule::init();
    s.scopes.push_back(std::make_unique<reactive::ProviderContainer>(
        c, std::vector<reactive::Override>{providers::ruleProvider.overrideWithValue(edited)}));
    // The form reads its rule from the scope just added, so an edit goes to the scope's value
    // first and not straight into the stage's list.
    return new CustomRuleFormView(*s.scopes.back(), kProfile);
}

QWidget* dialersPage(CustomStage& s)
{
    return new views::custom::CustomProxyDialersView(s.container(), kProfile);
}

QWidget* providersPage(CustomStage& s)
{
    return new views::custom::CustomProvidersView(s.container(), kProfile);
}

QWidget* providerOptionsPage(CustomStage& s)
{
    // Filled in here and passed through a scope; nothing is written to the database. The issues
    // flag is not consulted, so both entries of this page start from the same options.
    models::ProxyProviderOptions options;
    options.healthCheck.interval = 600;
    options.healthCheck.lazy = true;
    options.proxyOverride.additionalPrefix = QStringLiteral("TYO | ");
    options.proxyOverride.ipVersion = models::IpVersion::ipv4Prefer;
    options.filter = QStringLiteral("(?i)tokyo`JP");
    options.excludeFilter = QStringLiteral("(?i)expire");
    s.scopes.push_back(std::make_unique<reactive::ProviderContainer>(
        s.container(), std::vector<reactive::Override>{providers::proxyProviderOptionsProvider.overrideWithValue(options)}));
    // The last argument is the name of the subscription profile, the same one that "Auto" uses.
    return new views::custom::ProxyProviderOptionsView(*s.scopes.back(), kProfile, QStringLiteral("Tokyo Sub"));
}

// A square of one colour with a letter, as an inline PNG address.
QString inlineIcon(QRgb colour, QChar letter)
{
    // A new QImage holds undefined pixels, so it is filled with transparency before painting; the
    // corners outside the rounded square stay clear.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(colour));
    p.setPen(Qt::NoPen);
    // The square starts at 4 and is 56 wide, so it ends at 60 and leaves a margin of 4 on each
    // side of the 64 pixels.
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    // The pen was switched off so that the square has no outline, but text is drawn with the pen,
    // so it has to be set again.
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(32);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QString(letter));
    // Painting must be finished before the image is saved.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The picture travels inside the address itself, so showing it takes no network request.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Two icon sets and a used icon; with issues the group already carries an icon of the second set.
QWidget* iconPickerPage(CustomStage& s)
{
    std::vector<models::IconSet> sets(2);
    sets[0].id = 51;
    sets[0].name = QStringLiteral("Flags");
    sets[1].id = 52;
    sets[1].name = QStringLiteral("Services");
    const struct {
        // An index into the sets above, 0 or 1, not the ids 51 and 52. It is used unchecked, so an
        // entry for a third set needs the vector enlarged first.
        int set;
        const char* name;
        QRgb colour;
    } icons[] = {{0, "tokyo.png", 0xffd32f2f}, {0, "osaka_castle.png", 0xffc2185b}, {0, "seoul.png", 0xff1976d2},
                 {0, "frankfurt.png", 0xff455a64}, {0, "singapore.png", 0xffe64a19}, {0, "london.png", 0xff303f9f},
                 {1, "streaming.png", 0xff7b1fa2}, {1, "stream_music.png", 0xff388e3c}, {1, "netflix.png", 0xffb71c1c},
                 {1, "youtube.png", 0xfff44336}, {1, "telegram.png", 0xff0288d1}, {1, "openai.png", 0xff00796b},
                 {1, "github.png", 0xff212121}, {1, "steam.png", 0xff1a237e}};
    for (const auto& i : icons) {
        const QString name = QString::fromLatin1(i.name);
        // The letter is the first of the file name: "tokyo.png" gives T. The name must not be
        // empty, as front() needs a character.
        sets[std::size_t(i.set)].icons.push_back({name, inlineIcon(i.colour, name.front().toUpper())});
    }
    // Belongs to neither set, so it reaches the picker just through the record of used icons.
    const QString used = QStringLiteral("https://icons.example.com/sets/stream-alt.png");
    auto* database = s.container().read(providers::appDatabaseProvider);
    // The lambda copies the sets, so the local ones can still be read below for the preselected
    // icon.
    runtime::blockOn(database->sql().write([sets, used](sql::Connection& c, sql::UpdateSink& sink) {
        for (const auto& set : sets)
            database::putIconSet(c, sink, set);
        database::putIconRecord(c, sink, used, 1'700'000'000'000);
    }));
    // start() does not load the icon sets, so this builder does it itself: after the write,
    // listen, then wait, in the same way as there.
    s.keep(s.container().listen(database::iconSetsProvider, [](const auto&) { }));
    (void)runtime::blockOn(s.container().read(database::iconSetsProvider.future()));
    const bool withIcon = s.property("issues").toBool();
    // The first icon of the second set, "streaming.png". Its address is the inline picture made
    // above, so the value equals that of an icon in the list. Without issues there is no icon yet.
    std::optional<QString> value = withIcon ? std::optional(sets[1].icons[0].url) : std::nullopt;
    return new views::custom::IconPickerView(s.container(), value, QStringLiteral("Streaming"), [](const QString&) { });
}

QWidget* extendPage(CustomStage& s)
{
    // Serves both the standard and the script entry. The mode is not passed here; it comes from
    // the profile's extendType, which the stage set.
    return new views::profiles::ExtendView(s.container(), kProfile);
}

QWidget* globalRulesPage(CustomStage& s)
{
    // With issues, rule 42 appears switched off here through the row the constructor wrote.
    return new views::profiles::EditGlobalAddedRulesView(s.container(), kProfile);
}

// The builders above are reached through this object alone: constructing it hands the
// registrations to the gallery. A new page needs its builder and a line here, with an id of its
// own, since the suffixes just tell its two entries apart.
const gallery::Registrar customRegistrar([] {
    addStage(QStringLiteral("custom-overview"), QStringLiteral("Custom profile: overview and proxy groups"), editorPage);
    addStage(QStringLiteral("custom-group-editor"), QStringLiteral("Custom profile: the proxy group editor"), groupEditorPage);
    addStage(QStringLiteral("custom-member-picker"), QStringLiteral("Custom profile: the member picker"), memberPickerPage);
    addStage(QStringLiteral("custom-member-picked"), QStringLiteral("Custom profile: the member picker with two picks marked"),
             memberPickedPage);
    addStage(QStringLiteral("custom-groups-selecting"), QStringLiteral("Custom profile: proxy groups in selection mode"),
             groupsSelectingPage);
    addStage(QStringLiteral("custom-groups-sorting"), QStringLiteral("Custom profile: proxy groups in sort mode"),
             groupsSortingPage);
    addStage(QStringLiteral("custom-icon-picker"), QStringLiteral("Custom profile: the icon picker"), iconPickerPage);
    addStage(QStringLiteral("custom-rules"), QStringLiteral("Custom profile: the rules list"), rulesPage);
    addStage(QStringLiteral("custom-rule-form"), QStringLiteral("Custom profile: the rule form"), ruleFormPage);
    addStage(QStringLiteral("custom-dialers"), QStringLiteral("Custom profile: the dialer proxies"), dialersPage);
    addStage(QStringLiteral("custom-providers"), QStringLiteral("Custom profile: external resources"), providersPage);
    addStage(QStringLiteral("custom-provider-options"), QStringLiteral("Custom profile: a proxy provider's options"),
             providerOptionsPage);
    // The extra argument makes the stage a subscription in that mode and moves the entry under
    // "Profile extension". Left out, as in the calls above, it gives a custom profile.
    addStage(QStringLiteral("extend-standard"), QStringLiteral("Profile extension: added rules and match target"), extendPage,
             models::ExtendType::standard);
    addStage(QStringLiteral("extend-script"), QStringLiteral("Profile extension: script mode"), extendPage,
             models::ExtendType::script);
    addStage(QStringLiteral("extend-global-rules"), QStringLiteral("Profile extension: global rules for one profile"),
             globalRulesPage, models::ExtendType::standard);
});

} // namespace
