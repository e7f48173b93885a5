// The profiles screen: the grid (current, updating, usage and expiry), the empty state, a card's
// menu, the add menu, the link form, the editor and the rename dialog. `--locale ja` (or ru)
// renders them in another language.
#include "gallery.h"
#include "platform/runtime/wall_clock.h"
#include "screen_samples.h"

#include "database/profile_notifiers.h"
#include "providers/busy_state.h"
#include "providers/settings_state.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/profiles/add_profile_menu.h"
#include "views/profiles/edit_profile_view.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profile_rename.h"
#include "views/profiles/profiles_view.h"

#include <QResizeEvent>

#include <functional>
#include <memory>

namespace {

using namespace kolven;
using models::Profile;
using models::ProfileType;

// The order matters to the examples below: index 0 is used for the remote menu and the editor, and
// index 3, the local file, for the local menu and the rename dialog. Dates are offsets from the
// runtime clock, so the ages shown stay the same whenever the pictures are rendered.
std::vector<Profile> sampleProfiles()
{
    std::vector<Profile> out;
    out.push_back(gallery::sampleProfile());
    Profile ending = Profile::normal(QStringLiteral("Osaka Lite"), QStringLiteral("https://osaka.example.net/api/sub"));
    // Ties this entry to the updating example, which marks the key "profile_2" as busy. Ids have
    // to differ from one another.
    ending.id = 2;
    ending.type = ProfileType::url;
    ending.lastUpdateDate = kolven::runtime::currentDateTime().addDays(-3);
    // The three amounts are 9, 90 and 100 times 2^30. The LL suffix is needed: 9 << 30 is
    // 9663676416, which does not fit a 32-bit int. The end is given in seconds since the epoch,
    // two days ahead.
    ending.subscriptionInfo = models::SubscriptionInfo{9LL << 30, 90LL << 30, 100LL << 30,
                                                       kolven::runtime::currentDateTime().addDays(2).toSecsSinceEpoch()};
    out.push_back(ending);
    Profile plain = Profile::normal(QString(), QStringLiteral("https://nodes.example.org/clash"));
    plain.id = 3;
    plain.type = ProfileType::url;
    // Minus 1200 seconds, so twenty minutes ago.
    plain.lastUpdateDate = kolven::runtime::currentDateTime().addSecs(-20 * 60);
    out.push_back(plain);
    Profile local = Profile::normal(QStringLiteral("Home lab.yaml"));
    local.id = 4;
    // Set explicitly, like the type of the two subscriptions above; this profile is also created
    // without an address.
    local.type = ProfileType::file;
    local.lastUpdateDate = kolven::runtime::currentDateTime().addDays(-12);
    out.push_back(local);
    return out;
}

// A navigator with the profiles screen as its first page, over its own container.
class ProfilesStage final : public QWidget {
public:
    ProfilesStage(std::vector<Profile> profiles, QSize size, bool busy = false)
    {
        gallery::installViewScope(this, size);
        // The overrides replace the profile list and the current id with fixed values, so the
        // screen shows the sample data. Id 1 is the one marked as current.
        m_container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            database::profilesProvider.overrideWithValue(profiles),
            providers::currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1))});
        // The busy key is started once the container exists and before any page is built, so the
        // page finds the update already running. The result of start() is dropped on purpose.
        if (busy)
            (void)m_container->read(providers::updatingKeysProvider.notifier())->start(QStringLiteral("profile_2"));
        m_navigator = new vantor_ui::Navigator(this);
    }
    // The pages hold a reference to the container. Left to Qt, the navigator would be deleted as a
    // child in the base destructor, after m_container has gone. Deleting it here first lets the
    // pages go while their container is still alive.
    ~ProfilesStage() override { delete m_navigator; }

    // Builds the page and makes it the first route. Until this has run page() returns null, so
    // openers must come after it. It is meant to be called once for a stage, since each call adds
    // a route.
    void start(std::function<QWidget*(reactive::ProviderContainer&)> build)
    {
        // The navigator has no layout to size it, so it is given the stage's current area before
        // the page goes in; resizeEvent() keeps it matched from then on.
        m_navigator->setGeometry(rect());
        auto* c = m_container.get();
        m_page = build(*c);
        QWidget* page = m_page;
        // The page already exists, so the route's builder ignores its argument and hands back that
        // pointer. It captures the local copy and not the stage.
        m_navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    }
    [[nodiscard]] reactive::ProviderContainer& container() { return *m_container; }
    [[nodiscard]] QWidget* page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent*) override { m_navigator->setGeometry(rect()); }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    vantor_ui::Navigator* m_navigator = nullptr;
    QWidget* m_page = nullptr;
};

using Opener = std::function<void(ProfilesStage*)>;

// Registers one example of the screen. The profiles and callbacks are copied into the lambdas,
// because those run after this function has returned. A build function is required, while open may
// be empty for a page that needs no further step.
void addStage(QString id, QString title, std::vector<Profile> profiles, bool busy,
              std::function<QWidget*(reactive::ProviderContainer&)> build, Opener open)
{
    gallery::add({.page = QStringLiteral("Profiles"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = {1280, 800},
                  .make = [profiles, busy](const gallery::Shot& shot) { return new ProfilesStage(profiles, shot.size, busy); },
                  .applyState =
                      [build, open](QWidget* w, const gallery::Shot&) {
                          auto* stage = static_cast<ProfilesStage*>(w);
                          // The page has to be built first, because the openers fetch it through
                          // page().
                          stage->start(build);
                          if (open)
                              open(stage);
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 780}}},
                  .settleFrames = 90,
                  .fullBleed = true});
}

// The flag is false here and true in the sheet example, which is why that one brings its own build
// function.
QWidget* profilesPage(reactive::ProviderContainer& c)
{
    return new views::profiles::ProfilesView(c, false);
}

const gallery::Registrar profilesRegistrar([] {
    using views::profiles::ProfilesView;
    // The empty braces make an empty std::function, which addStage() tests before calling.
    addStage(QStringLiteral("profiles-grid"), QStringLiteral("Profiles: the grid, the current one marked"), sampleProfiles(),
             false, profilesPage, {});
    addStage(QStringLiteral("profiles-empty"), QStringLiteral("Profiles: none yet"), {}, false, profilesPage, {});
    addStage(QStringLiteral("profiles-updating"), QStringLiteral("Profiles: one subscription updating"), sampleProfiles(),
             true, profilesPage, {});
    addStage(QStringLiteral("profiles-sheet-mode"), QStringLiteral("Profiles: in the dashboard's sheet, no bar actions"),
             sampleProfiles(), false, [](reactive::ProviderContainer& c) -> QWidget* { return new ProfilesView(c, true); }, {});
    // Registers two examples with different ids. The index is captured by value, so each opener
    // keeps its own number after the loop has ended.
    for (const int index : {0, 3}) {
        addStage(index == 0 ? QStringLiteral("profiles-card-menu-remote") : QStringLiteral("profiles-card-menu-local"),
                 index == 0 ? QStringLiteral("Profiles: a subscription's menu") : QStringLiteral("Profiles: a local profile's menu"),
                 sampleProfiles(), false, profilesPage, [index](ProfilesStage* stage) {
                     // The cast is valid because this example is built by profilesPage(), which
                     // returns a ProfilesView.
                     auto* view = static_cast<ProfilesView*>(stage->page());
                     const auto& items = view->grid()->items();
                     // Checked because the grid's items come from the view and not from the sample
                     // list; if there are too few, the page is shown without a menu.
                     if (std::size_t(index) < items.size())
                         items[std::size_t(index)]->openMenu(QPointF(items[std::size_t(index)]->width() / 2.0, 40));
                 });
    }
    // The menu is opened through the view's own method, on the page that start() has just built.
    addStage(QStringLiteral("profiles-add-menu"), QStringLiteral("Profiles: the add menu"), sampleProfiles(), false,
             profilesPage, [](ProfilesStage* stage) { static_cast<ProfilesView*>(stage->page())->openAddMenu(); });
    addStage(QStringLiteral("profiles-link-form"), QStringLiteral("Profiles: import from link"), sampleProfiles(), false,
             profilesPage, [](ProfilesStage* stage) {
                 (void)ui::showNamedUrlsForm(stage->page(), views::profiles::importFromLinkArgs({}));
             });
    // The profile comes from a fresh call to sampleProfiles(), not from the container. It equals
    // the one on screen as long as the function keeps its order; index 3 is "Home lab.yaml".
    addStage(QStringLiteral("profiles-rename"), QStringLiteral("Profiles: rename"), sampleProfiles(), false, profilesPage,
             [](ProfilesStage* stage) {
                 (void)vantor_ui::InputDialog::show(views::profiles::renameDialogArgs(sampleProfiles()[3], true), stage->page());
             });
    addStage(QStringLiteral("profiles-editor"), QStringLiteral("Profiles: editing a subscription"), sampleProfiles(), false,
             [](reactive::ProviderContainer& c) -> QWidget* {
                 // The editor itself is the first page here, so page() is no ProfilesView. An
                 // opener that casts to that type must not be added to this example.
                 return new views::profiles::EditProfileView(c, sampleProfiles()[0]);
             },
             {});
});

} // namespace
