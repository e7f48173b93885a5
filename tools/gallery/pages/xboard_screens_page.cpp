// The panel's screens: the start-up screen, sign-in with its registration and reset forms (and
// their errors), the home of a signed-in account in its states, the nodes page with and without a
// usable group, the account page and its details, and the notices. The pictures sign in to the
// simulated panel running inside the gallery, so what they show is what the panel answers.
// `--locale ja` (or ru) renders them in another language.
#include "gallery.h"
#include "platform/runtime/wall_clock.h"
#include "screen_samples.h"

#include "demo_panel.h"
#include "sim_authority.h"
#include "sim_https_server.h"

#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "views/support/live_support_page.h"
#include "views/xboard/xboard_account_page.h"
#include "views/xboard/xboard_auth_page.h"
#include "views/xboard/xboard_commerce.h"
#include "views/xboard/xboard_notice_body.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_pieces.h"
#include "ui/subscription_info_view.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/xboard/xboard_plan_sheets.h"
#include "views/xboard/xboard_startup_page.h"
#include "views/xboard/xboard_subscription_guidance.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "xboard/bootstrap.h"
#include "xboard/controller.h"
#include "xboard/live_support.h"
#include "xboard/credential_store.h"
#include "xboard/profile_update.h"
#include "xboard/xboard_preferences.h"
#include "xboard/xboard_providers.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace {

using kolven::panelsim::DemoPanel;
using kolven::views::xboard::XBoardAuthPage;
using kolven::xboard::XBoardController;

// The application side of a subscription, kept in memory: nothing reaches a core.
class PictureProfileHost final : public kolven::xboard::XBoardProfileHost {
public:
    // The folder is a prefix for the paths profilePath hands out and nothing more here: it is not
    // created or checked. Each controller gets a host of its own with a folder named after its
    // account.
    explicit PictureProfileHost(QString dir) : m_dir(std::move(dir)) { }
    bool coreConnected() const override { return true; }
    QCoro::Task<void> startCore() override { co_return; }
    // The configuration is not looked at: each text gets the same answer, an empty optional, so a
    // picture depends on the panel's data and not on a core being there to judge it.
    QCoro::Task<std::optional<QString>> validateConfig(QString) override { co_return std::nullopt; }
    std::optional<kolven::models::Profile> profile(std::int64_t id) const override
    {
        // Uses find because operator[] would insert an empty profile for an unknown id, and could
        // not be called from a const method. The second branch names the optional type so that
        // both branches have a common type. The caller gets a copy, so changing it does not change
        // the stored record.
        auto it = m_profiles.find(id);
        return it == m_profiles.end() ? std::nullopt : std::optional<kolven::models::Profile>(it->second);
    }
    QCoro::Task<void> putProfile(kolven::models::Profile p) override
    {
        // Inserts or replaces, with the profile's own id as the key. A second put under one id
        // overwrites the first, and the current profile's id is not moved by it.
        m_profiles[p.id] = p;
        co_return;
    }
    QCoro::Task<void> deleteRecord(std::int64_t id) override
    {
        // Erasing an id that is not in the map does nothing, so deleting twice is harmless.
        m_profiles.erase(id);
        co_return;
    }
    QCoro::Task<void> deleteProfile(std::int64_t id) override
    {
        // Does the same as deleteRecord, since the map is the one thing this host keeps and there
        // is no file of its own to take away with the record.
        m_profiles.erase(id);
        co_return;
    }
    std::optional<std::int64_t> currentProfileId() const override { return m_current; }
    // An empty optional clears the choice. The id is stored as given, without a look into
    // m_profiles, so profile() can still answer with nothing for the current id.
    void setCurrentProfileId(std::optional<std::int64_t> id) override { m_current = id; }
    QCoro::Task<bool> applyProfile() override { co_return true; }
    QCoro::Task<bool> updateGroups() override { co_return true; }
    QCoro::Task<void> setRunning(bool) override { co_return; }
    QCoro::Task<void> clearInactiveRuntimeConfig() override { co_return; }
    // Builds the name without creating the file. For the folder "x" and id 9001 the answer is
    // "x/9001.yaml".
    QCoro::Task<QString> profilePath(std::int64_t id) override { co_return m_dir + "/" + QString::number(id) + ".yaml"; }
    // Returns the number before raising it, so the first call gives 9001 and the second 9002.
    std::int64_t newId() override { return m_next++; }

private:
    QString m_dir;
    std::map<std::int64_t, kolven::models::Profile> m_profiles;
    std::optional<std::int64_t> m_current;
    // Each host counts from the same start, so two accounts can both own a profile 9001. Their
    // files still differ because each host has a folder of its own.
    std::int64_t m_next = 9001;
};

// The simulated panel on loopback for the whole run, and one controller per account shown.
class PicturePanel final {
public:
    // The instance is made on the first call, not when the program loads. The registrars below
    // reach it only from inside the functions they store, so registering the screens starts no
    // server; the first picture that needs the panel does.
    static PicturePanel& get()
    {
        static PicturePanel panel;
        return panel;
    }

    // A controller that has started and holds no session.
    std::shared_ptr<XBoardController> signedOut() { return controller(QString()); }
    // A controller signed in to an account of the demo panel.
    std::shared_ptr<XBoardController> signedIn(const QString& email) { return controller(email); }
    // The panel behind them, for states only its staff can make.
    [[nodiscard]] DemoPanel& demo() { return *m_demo; }

private:
    // Members are initialised in the order they are declared below, not in the order written here:
    // the temporary folder has to exist before the authority is placed in it. The server's handler
    // captures this and reads m_demo when a request comes, which is why it may be set up while
    // m_demo is still null. A request before the body has made the demo panel would dereference
    // that null.
    PicturePanel()
        : m_authority(kolven::panelsim::SimAuthority::inFolder(m_dir.path() + "/ca"))
        , m_server(m_authority, [this](const kolven::panelsim::SimRequest& r) { return m_demo->handle(r); })
        , m_encryption([](std::function<void(kolven::secure::KeyAnswer)> done) {
            // The key callback is answered at once, in the same call, with a fixed key of 32 equal
            // bytes and no error beside it. No system key store is asked, so no prompt can hold up
            // a run.
            done(kolven::secure::KeyAnswer{QByteArray(32, 'g'), nullptr});
        })
    {
        (void)m_server.listen(0);
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The port
        // is known only after listen, so the origin has to be built here and not earlier. The demo
        // panel needs that origin, which is why it is made in the body and not in the initialiser
        // list.
        const QString origin = "https://127.0.0.1:" + QString::number(m_server.port());
        // The panel dates its plans and orders by the pictures' clock, as the screens read it, and
        // makes the same invite codes and tokens on every run.
        m_demo = std::make_unique<DemoPanel>(m_dir.path() + "/state.json", origin,
                                             [] { return gallery::kPictureClockMs / 1000; }, 20261116u);
        // Links the screens show as text and codes (invitations, payment pages) name one address
        // on every run, whatever port the server got.
        m_demo->setPageOrigin(QStringLiteral("https://panel.kolven.test"));
        // The client's settings take the server's real origin, port included, and the certificate
        // of the authority made for this run. The client has to reach the server through this
        // address, so the fixed page address set above must not replace it here.
        auto client = DemoPanel::clientDocument(origin, m_authority.caPem);
        // The home page is an address a screen may show, so it gets the fixed name in place of the
        // one with the changing port.
        client["HomePage"] = "https://panel.kolven.test/";
        const QString document = QString::fromStdString(client.dump());
        // The document goes through the application's own decoder instead of the struct being
        // filled by hand, so the pictures use a configuration read the way a real one is. The
        // constructor blocks until it is decoded, because controller() copies m_config into each
        // controller it creates.
        m_config = kolven::runtime::blockOn(kolven::xboard::decodeXBoardAssetConfig(document, QString()));
    }

    // Makes the controller for an account on the first request and returns the same one
    // afterwards, so an account signs in once per run. What one picture changes in the account,
    // such as an order or an invite code, is still there for the next picture of it.
    std::shared_ptr<XBoardController> controller(const QString& email)
    {
        // The reference stays valid while other accounts are added, because a std::map does not
        // move its elements. An unordered or flat container would break both this reference and
        // the slot pointer taken from it below.
        auto& made = m_controllers[email];
        if (made)
            return made;
        // The credentials and the profile host both start from this path, so each account keeps
        // its files apart from the others. The signed-out controller has no address to be named by
        // and uses "out".
        const QString path = m_dir.path() + "/" + (email.isEmpty() ? QStringLiteral("out") : email);
        auto credentials = std::make_shared<kolven::xboard::MacOSXBoardCredentials>(
            [path]() -> QCoro::Task<QString> { co_return path; }, m_encryption);
        // The store is given the preferences object itself, so the panel keeps it for the whole
        // run. It is held by pointer so that its address does not change when the vector grows for
        // the next account.
        m_preferences.push_back(std::make_unique<kolven::xboard::MemoryXBoardPreferences>());
        auto store = std::make_shared<kolven::xboard::SecureXBoardStore>(*m_preferences.back(), credentials);
        auto host = std::make_shared<PictureProfileHost>(path);
        // The profiles need the controller's configuration, and the controller needs the profiles
        // to be created. The slot breaks that circle: the callback looks through it when called,
        // by which time create has filled it in. Calling the callback earlier would dereference an
        // empty pointer. Being a raw pointer, it also does not make the profiles an owner of the
        // controller.
        std::shared_ptr<XBoardController>* slot = &made;
        auto profiles = std::make_shared<kolven::xboard::MarvokXBoardProfiles>(host, m_encryption,
                                                                              [slot] { return (*slot)->config(); });
        made = XBoardController::create(m_config, profiles, store);
        // Initialisation is finished before any sign-in, so the signed-out controller and the
        // signed-in ones leave here equally started. They differ only in the login below, which is
        // waited for so that a screen is built on a controller that already has its session.
        made->finishInitialization();
        if (!email.isEmpty())
            kolven::runtime::blockOn(made->login(email, DemoPanel::kDemoPassword, false));
        return made;
    }

    // The order of these members matters, because they are destroyed from the last to the first.
    // The folder is declared first, so it is removed after everything that keeps files in it is
    // gone.
    QTemporaryDir m_dir;
    kolven::panelsim::SimAuthority m_authority;
    // Declared before the server, so that it outlives it: the server's handler calls into this
    // object for each request.
    std::unique_ptr<DemoPanel> m_demo;
    kolven::panelsim::SimHttpsServer m_server;
    kolven::secure::LocalConfigEncryption m_encryption;
    kolven::xboard::XBoardConfig m_config;
    // One object per controller, kept here because the stores refer to them. They are declared
    // before the controllers and therefore outlive the map's hold on them.
    std::vector<std::unique_ptr<kolven::xboard::MemoryXBoardPreferences>> m_preferences;
    // Keyed by email, with the empty key for the controller that is signed out. Declared last, so
    // the controllers are let go first, while the server, the encryption and the preferences they
    // work with still exist.
    std::map<QString, std::shared_ptr<XBoardController>> m_controllers;
};

// A screen over a container of its own whose panel controller is the given one.
class PanelShot final : public QWidget {
public:
    using Build = std::function<QWidget*(kolven::reactive::ProviderContainer&, QWidget* parent)>;
    using Prepare = std::function<void(kolven::reactive::ProviderContainer&)>;
    // Builds a screen in a fixed order: container, view scope, controller, preparation, view.
    // Leaving out the overrides gives the dashboard sample. Passing empty braces is not the same:
    // it gives no sample at all, and then the controller's override added below is the only one.
    PanelShot(std::shared_ptr<XBoardController> controller, QSize size, const Build& build,
              std::vector<kolven::reactive::Override> overrides = gallery::dashboardSampleOverrides(),
              const Prepare& prepare = {})
    {
        // Added here for each caller, so a screen's own list of overrides need not mention the
        // controller. The closure shares ownership of it, so it lives at least as long as the
        // container's overrides.
        overrides.push_back(kolven::xboard::xboardControllerProvider.overrideWith(
            [controller](kolven::reactive::Ref&) -> QCoro::Task<std::shared_ptr<XBoardController>> { co_return controller; }));
        m_container = std::make_unique<kolven::reactive::ProviderContainer>(std::move(overrides));
        // The scope is installed on this widget before the view is made as its child, so the view
        // can find it while it is being constructed.
        gallery::installViewScope(this, size);
        (void)kolven::runtime::blockOn(m_container->read(kolven::xboard::xboardControllerProvider.future()));
        // Runs after the controller has been resolved and before the view exists. State set here
        // is what the view sees when it is first built, where state set after the constructor
        // reaches the view as a change.
        if (prepare)
            prepare(*m_container);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = build(*m_container, this);
        layout->addWidget(m_view);
    }
    // The view has to be deleted by hand. Members are destroyed before the QWidget base deletes
    // its children, so without this line the container would be gone while the view that refers to
    // it was still alive. It follows that nothing else may delete the view.
    ~PanelShot() override { delete m_view; }
    [[nodiscard]] kolven::reactive::ProviderContainer& container() { return *m_container; }

private:
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    // Owned by this widget twice over, as its child and through the delete in the destructor.
    // Deleting it there also takes it off the list of children, so it is not deleted a second
    // time.
    QWidget* m_view = nullptr;
};

// Registers one picture. The gallery calls make to build the widget and then act to bring it into
// the state shown, with frames as the number of frames to settle. Before make runs, the demo
// panel's counters are restarted from the picture's serial: serial 3 gives the seed 20261119 and
// numbers from 301, and serial 4 starts at 401, so two pictures overlap only if one uses more than
// 100 numbers.
void addScreen(const QString& id, const QString& title, QSize size,
               std::function<QWidget*(const gallery::Shot&)> make,
               std::function<void(QWidget*, const gallery::Shot&)> act = {}, int frames = 40)
{
    gallery::add({.page = QStringLiteral("Panel"),
                  .id = id,
                  .title = title,
                  .size = size,
                  .make =
                      [make = std::move(make)](const gallery::Shot& shot) {
                          // Codes and order numbers of this picture alone, whatever the process
                          // made before it (a run shared among processes makes other ones first).
                          PicturePanel::get().demo().restartCounters(20261116u + quint32(shot.serial),
                                                                     1 + shot.serial * 100);
                          return make(shot);
                      },
                  .applyState =
                      [act](QWidget* w, const gallery::Shot& shot) {
                          // Pending events are delivered before act runs. Layouts requested while
                          // the widget was being built are done by then, and zero-delay timers
                          // have had their turn, such as the one that opens a sheet over the
                          // account page. An act that looks for child widgets relies on that.
                          QApplication::processEvents();
                          if (act)
                              act(w, shot);
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 800}}},
                  .settleFrames = frames,
                  .fullBleed = true});
}

// Gives the size the view scope is installed with. The narrow size is the same for each screen and
// repeats the one in addScreen's variants, so the two have to be changed together.
QSize sizeOf(const gallery::Shot& shot, QSize wide)
{
    return shot.variant == QLatin1String("narrow") ? QSize(390, 800) : wide;
}

// One notice card in the panel's centred column, as the notices page shows it.
QWidget* noticePage(const gallery::Shot& shot, QSize wide, const kolven::xboard::Json& notice)
{
    // Needs neither a PanelShot nor a controller, because the card is built from the notice's JSON
    // alone. The notice is written in the gallery and does not come from the demo panel.
    auto* page = new QWidget;
    gallery::installViewScope(page, sizeOf(shot, wide));
    // Set by centredColumn through a reference: the function returns the scroll area and leaves
    // the layout inside it here. It is null until that call, so nothing can be added before it.
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = kolven::views::xboard::centredColumn(column);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    column->addWidget(new kolven::views::xboard::XBoardNoticeCard(notice));
    // Takes up the height that is left, so that the card keeps its own height at the top and is
    // not stretched over the page.
    column->addStretch(1);
    return page;
}

// Runs the event loop until the condition holds, two seconds at most (the panel answers on loopback).
template <typename F>
void waitFor(F condition)
{
    // Nothing is returned, so a caller cannot tell a condition that came true from one that ran
    // out of time. The code after a wait must therefore cope with both, or touch only what exists
    // either way.
    gallery::waitUntil(condition);
}

XBoardAuthPage* authIn(QWidget* w)
{
    // Searches the whole tree below the widget, since the page sits inside the PanelShot. The
    // answer is null when there is none, and the callers check for that.
    return w->findChild<XBoardAuthPage*>();
}

// Sign-in with a wrong password already answered.
void failSignIn(QWidget* w)
{
    // Fills in the form through its controllers and submits it, so the error shown is the panel's
    // own answer. The address is one the demo panel knows, which leaves the password as the thing
    // that is wrong.
    auto* page = authIn(w);
    if (!page)
        return;
    page->emailController()->setText(DemoPanel::kDemoEmail);
    page->passwordController()->setText(QStringLiteral("not-the-password"));
    page->submit();
    // The sign-in goes over the network to the local server, so the error is not there when submit
    // returns. Without the wait the picture could show the form still at work.
    waitFor([page] { return page->errorText().has_value(); });
}

// A static object, so the list is handed over when the program loads, before any picture is asked
// for. The code run at that time may only describe screens. Whatever touches the panel, a
// controller or a widget belongs inside the functions passed to addScreen.
const gallery::Registrar registrar([] {
    addScreen(QStringLiteral("xboard-startup"), QStringLiteral("Start-up screen"), {900, 640},
              [](const gallery::Shot&) { return new kolven::views::xboard::XBoardStartupPage; });

    // Returns a maker for one mode of the form, so that sign-in, registration and reset share one
    // description. The mode is captured by value in both inner functions, because they run long
    // after this call has returned.
    const auto signIn = [](XBoardAuthPage::Mode mode) {
        return [mode](const gallery::Shot& shot) -> QWidget* {
            return new PanelShot(PicturePanel::get().signedOut(), sizeOf(shot, {900, 720}),
                                 [mode](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                     // Both calls of signedOut give the same object, so the form
                                     // and the container around it share one controller. The login
                                     // form starts with an empty address, and the other two modes
                                     // start with one filled in.
                                     return new XBoardAuthPage(c, PicturePanel::get().signedOut(), mode,
                                                               mode == XBoardAuthPage::Mode::login ? QString()
                                                                                                  : QStringLiteral("ada@kolven.test"),
                                                               parent);
                                 });
        };
    };
    addScreen(QStringLiteral("xboard-sign-in"), QStringLiteral("Sign-in"), {900, 720}, signIn(XBoardAuthPage::Mode::login));
    // The entry is reached as the last one added, so this line has to follow its addScreen
    // directly. A screen registered between the two would get the setting in its place.
    gallery::entries().back().everyLanguage = true;
    addScreen(QStringLiteral("xboard-sign-in-error"), QStringLiteral("Sign-in: a wrong password"), {900, 720},
              signIn(XBoardAuthPage::Mode::login), [](QWidget* w, const gallery::Shot&) { failSignIn(w); });
    // Registration and reset ask the panel for its settings when they open. The picture waits for
    // them, so that it does not catch the form in the moment before they arrive. The plain sign-in
    // screen has no such wait.
    const auto settled = [](QWidget* w, const gallery::Shot&) {
        if (auto* page = authIn(w))
            waitFor([page] { return page->settings().has_value(); });
    };
    addScreen(QStringLiteral("xboard-registration"), QStringLiteral("Registration form"), {900, 720},
              signIn(XBoardAuthPage::Mode::registration), settled);
    addScreen(QStringLiteral("xboard-registration-error"), QStringLiteral("Registration form: passwords differ"),
              {900, 720}, signIn(XBoardAuthPage::Mode::registration), [](QWidget* w, const gallery::Shot&) {
                  auto* page = authIn(w);
                  if (!page)
                      return;
                  // The form is filled in and submitted only after the settings are there, so that
                  // submit judges the input with the panel's rules known and the settings do not
                  // arrive on top of the error.
                  waitFor([page] { return page->settings().has_value(); });
                  // The two passwords are equally long and differ in the last character alone, so
                  // that the mismatch is what is wrong with them.
                  page->passwordController()->setText(QStringLiteral("kolven-demo-1"));
                  page->confirmController()->setText(QStringLiteral("kolven-demo-2"));
                  page->submit();
              });
    addScreen(QStringLiteral("xboard-reset"), QStringLiteral("Password reset form"), {900, 720},
              signIn(XBoardAuthPage::Mode::reset), settled);
    addScreen(QStringLiteral("xboard-reset-error"), QStringLiteral("Password reset form: no code"), {900, 720},
              signIn(XBoardAuthPage::Mode::reset), [](QWidget* w, const gallery::Shot&) {
                  auto* page = authIn(w);
                  if (!page)
                      return;
                  waitFor([page] { return page->settings().has_value(); });
                  // Here the two passwords are the same, unlike in the registration picture. That
                  // leaves the code, which is not filled in, as the thing the form has to complain
                  // about.
                  page->passwordController()->setText(QStringLiteral("kolven-demo-1"));
                  page->confirmController()->setText(QStringLiteral("kolven-demo-1"));
                  page->submit();
              });

    // A maker for the home page of one account. The closure keeps the pointer and not a copy of
    // the text, and reads it when the picture is made, so the argument has to be a constant that
    // lives as long as the program.
    const auto home = [](const char* email) {
        return [email](const gallery::Shot& shot) -> QWidget* {
            auto controller = PicturePanel::get().signedIn(QString::fromLatin1(email));
            auto* shotWidget = new PanelShot(controller, sizeOf(shot, {900, 900}),
                                             [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                                 return new kolven::views::xboard::XBoardHomePage(c, parent);
                                             });
            // Runs after the constructor has built the page, so the page receives the sample
            // values as changes to the container it is already watching.
            gallery::prepareDashboardSample(shotWidget->container(), true);
            return shotWidget;
        };
    };
    // The five home pictures differ in the account alone. The state of the plan comes from the
    // demo panel's data for that account and is not set on the page.
    addScreen(QStringLiteral("xboard-home"), QStringLiteral("Home: an active plan"), {900, 900}, home(DemoPanel::kDemoEmail));
    addScreen(QStringLiteral("xboard-home-no-plan"), QStringLiteral("Home: no plan yet (guidance)"), {900, 900},
              home(DemoPanel::kFreshEmail));
    addScreen(QStringLiteral("xboard-home-ending"), QStringLiteral("Home: plan ending, traffic low (guidance)"),
              {900, 900}, home(DemoPanel::kEndingEmail));
    addScreen(QStringLiteral("xboard-home-expired"), QStringLiteral("Home: plan expired (guidance)"), {900, 900},
              home(DemoPanel::kExpiredEmail));
    addScreen(QStringLiteral("xboard-home-used-up"), QStringLiteral("Home: traffic used up (guidance)"), {900, 900},
              home(DemoPanel::kUsedUpEmail));

    // The home of a plan running out, as the root of a navigator: the reminder opens over it.
    addScreen(QStringLiteral("xboard-home-reminder"), QStringLiteral("Home: the reminder of a plan running out"),
              {900, 900},
              [](const gallery::Shot& shot) -> QWidget* {
                  // Uses the account of the "ending" picture above. The difference is the
                  // navigator around the page, which gives the reminder a place to open.
                  auto controller = PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kEndingEmail));
                  auto* shotWidget = new PanelShot(
                      controller, sizeOf(shot, {900, 900}),
                      [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                          auto* navigator = new vantor_ui::Navigator(parent);
                          // The route builds the page from the container by reference. That holds
                          // because the container belongs to the PanelShot, which deletes the
                          // navigator and the pages in it before it lets go of the container.
                          navigator->addRoute(new vantor_ui::HomeRoute([&c](QWidget*) -> QWidget* {
                              return new kolven::views::xboard::XBoardHomePage(c);
                          }));
                          // The application's root navigator, where the reminder opens; it lets
                          // go of the navigator when that goes.
                          vantor_ui::setRootNavigator(navigator);
                          return navigator;
                      });
                  gallery::prepareDashboardSample(shotWidget->container(), true);
                  return shotWidget;
              },
              [](QWidget* w, const gallery::Shot&) {
                  // The guidance is looked up anew on each turn, because the page may not have
                  // created it yet when the wait begins. The wait ends once the reminder dialog
                  // exists, and the settling frames that follow leave time for it to open.
                  waitFor([w] {
                      auto* guidance = w->findChild<kolven::views::xboard::XBoardSubscriptionGuidance*>();
                      return guidance && guidance->reminderDialog();
                  });
              });

    // The guidance above the node list, one picture per state that shows a card there.
    const auto nodesGuidance = [](const char* email) {
        // The empty braces at the end of this call replace the default dashboard sample. The page
        // thus has the account's plan to speak of but no sample groups, which keeps the guidance
        // the subject of the picture.
        return [email](const gallery::Shot& shot) -> QWidget* {
            return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(email)), sizeOf(shot, {900, 900}),
                                 [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                     return new kolven::views::xboard::XBoardNodesPage(c, parent);
                                 },
                                 {});
        };
    };
    addScreen(QStringLiteral("xboard-nodes-guidance-no-plan"), QStringLiteral("Nodes: no plan yet (guidance)"),
              {900, 900}, nodesGuidance(DemoPanel::kFreshEmail));
    addScreen(QStringLiteral("xboard-nodes-guidance-ending"), QStringLiteral("Nodes: plan ending, traffic low (guidance)"),
              {900, 900}, nodesGuidance(DemoPanel::kEndingEmail));
    addScreen(QStringLiteral("xboard-nodes-guidance-expired"), QStringLiteral("Nodes: plan expired (guidance)"),
              {900, 900}, nodesGuidance(DemoPanel::kExpiredEmail));
    addScreen(QStringLiteral("xboard-nodes-guidance-used-up"), QStringLiteral("Nodes: traffic used up (guidance)"),
              {900, 900}, nodesGuidance(DemoPanel::kUsedUpEmail));

    // The card home with more of the dashboard's cards chosen, and its card editor.
    const auto cardHome = [](bool editing) {
        // One maker for two pictures, the chosen cards at rest and the same cards in the editor,
        // so that the two can be compared.
        return [editing](const gallery::Shot& shot) -> QWidget* {
            auto controller = PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail));
            auto* shotWidget = new PanelShot(
                controller, sizeOf(shot, {900, 1100}),
                [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                    return new kolven::views::xboard::XBoardHomePage(c, parent);
                },
                gallery::dashboardSampleOverrides(), [](kolven::reactive::ProviderContainer& c) {
                    // The cards are chosen in the preparation step, before the page exists, so it
                    // is built with them from the start. The update function receives the settings
                    // as a copy and returns it changed, which leaves the other settings as they
                    // were.
                    c.read(kolven::providers::appSettingProvider.notifier())->update([](kolven::models::AppSettingProps a) {
                        a.xboardDashboardWidgets = {kolven::models::DashboardWidget::profiles,
                                                    kolven::models::DashboardWidget::networkSpeed,
                                                    kolven::models::DashboardWidget::outboundMode,
                                                    kolven::models::DashboardWidget::connectionStats};
                        return a;
                    });
                });
            // The sample has to be in place before editing is switched on, so that the editor
            // opens over filled cards. Editing is set here, while the widget is made, and needs no
            // act of its own.
            gallery::prepareDashboardSample(shotWidget->container(), true);
            if (editing)
                if (auto* page = shotWidget->findChild<kolven::views::xboard::XBoardHomePage*>())
                    page->setEditing(true);
            return shotWidget;
        };
    };
    addScreen(QStringLiteral("xboard-home-cards"), QStringLiteral("Home: chosen cards"), {900, 1100}, cardHome(false));
    addScreen(QStringLiteral("xboard-home-editing"), QStringLiteral("Home: editing the cards"), {900, 1100},
              cardHome(true));

    // The usage of a subscription, compact and detailed.
    addScreen(QStringLiteral("xboard-usage"), QStringLiteral("Subscription usage views"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  // These views take their numbers directly, so the page is a plain widget with a
                  // view scope, without a controller or a container.
                  auto* page = new QWidget;
                  gallery::installViewScope(page, sizeOf(shot, {900, 720}));
                  auto* column = new QVBoxLayout(page);
                  column->setContentsMargins(24, 24, 24, 24);
                  column->setSpacing(16);
                  // Upload and download count together against the total: 3 + 41 = 44 GiB of 200
                  // GiB, or 22 per cent.
                  kolven::models::SubscriptionInfo info;
                  // The LL makes the whole product 64 bits wide. 3 GiB is 3,221,225,472 bytes,
                  // which is more than a 32-bit int can hold, and the other sizes are larger
                  // still.
                  info.upload = 3LL * 1024 * 1024 * 1024;
                  info.download = 41LL * 1024 * 1024 * 1024;
                  info.total = 200LL * 1024 * 1024 * 1024;
                  info.expire = QDateTime(QDate(2027, 3, 31), QTime(12, 0)).toSecsSinceEpoch();
                  column->addWidget(new kolven::ui::SubscriptionInfoView(info));
                  // A copy with two fields changed. The upload of 3 GiB stays, so the use is 233
                  // GiB of 200 GiB, 33 GiB above the total. This shows how the view draws a share
                  // above one hundred per cent.
                  kolven::models::SubscriptionInfo over = info;
                  over.download = 230LL * 1024 * 1024 * 1024;
                  // The first view has a date in this field and this one has zero, so that the two
                  // compact views show both cases.
                  over.expire = 0;
                  column->addWidget(new kolven::ui::SubscriptionInfoView(over));
                  column->addWidget(new kolven::ui::SubscriptionInfoDetailView(info));
                  column->addStretch(1);
                  return page;
              });

    // The plan details as the plan card opens them, and the renewal sheet when nothing can be
    // renewed (an account without a plan).
    const auto details = [](const char* email) {
        // The controller is captured by the builder as a shared pointer, and the sheet takes it as
        // an argument beside the container. It is the same object the container's override
        // returns.
        return [email](const gallery::Shot& shot) -> QWidget* {
            const auto controller = PicturePanel::get().signedIn(QString::fromLatin1(email));
            return new PanelShot(controller, sizeOf(shot, {900, 900}),
                                 [controller](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                     return new kolven::views::xboard::XBoardPlanDetailSheet(c, controller, parent);
                                 });
        };
    };
    addScreen(QStringLiteral("xboard-plan-details"), QStringLiteral("Plan details"), {900, 900},
              details(DemoPanel::kDemoEmail));
    addScreen(QStringLiteral("xboard-plan-details-reset"), QStringLiteral("Plan details: traffic nearly used (Reset traffic)"),
              {900, 900}, details(DemoPanel::kEndingEmail));
    // With the core's external providers listed below the plan.
    addScreen(QStringLiteral("xboard-plan-details-providers"), QStringLiteral("Plan details: the core's external providers"),
              {900, 1100}, [](const gallery::Shot& shot) -> QWidget* {
                  const auto controller = PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail));
                  return new PanelShot(
                      controller, sizeOf(shot, {900, 1100}),
                      [controller](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                          return new kolven::views::xboard::XBoardPlanDetailSheet(c, controller, parent);
                      },
                      gallery::dashboardSampleOverrides(), [](kolven::reactive::ProviderContainer& c) {
                          // The two entries differ in type, in source and in the size of their
                          // count, so that the list shows its variations: a rule set of 18,204
                          // entries over HTTP and a proxy list of 12 from a file.
                          kolven::models::ExternalProvider rules;
                          rules.name = QStringLiteral("Ad Block");
                          rules.type = QStringLiteral("Rule");
                          rules.vehicleType = QStringLiteral("HTTP");
                          rules.count = 18'204;
                          // Counted back from the runtime's clock and not from Qt's own. The
                          // distance to that clock is therefore an hour here and two days for the
                          // second entry, however long after the start of the run the picture is
                          // made.
                          rules.updateAt = kolven::runtime::currentDateTime().addSecs(-3600);
                          kolven::models::ExternalProvider nodes;
                          nodes.name = QStringLiteral("Backup nodes");
                          nodes.type = QStringLiteral("Proxy");
                          nodes.vehicleType = QStringLiteral("File");
                          nodes.count = 12;
                          nodes.updateAt = kolven::runtime::currentDateTime().addDays(-2);
                          // Sets the whole list at once in place of what the provider held. It
                          // happens before the sheet is built, so the sheet finds the providers on
                          // its first look.
                          c.read(kolven::providers::providersProvider.notifier())->setState({rules, nodes});
                      });
              });
    // One maker for the renewal and the traffic reset: the sheet is the same, and the flag chooses
    // which of the two it offers. The account decides whether there is something to offer.
    const auto planPurchase = [](const char* email, bool reset) {
        return [email, reset](const gallery::Shot& shot) -> QWidget* {
            const auto controller = PicturePanel::get().signedIn(QString::fromLatin1(email));
            return new PanelShot(controller, sizeOf(shot, {900, 900}),
                                 [controller, reset](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                     return new kolven::views::xboard::XBoardPlanPurchaseSheet(
                                         c, {.controller = controller, .reset = reset}, parent);
                                 });
        };
    };
    // The sheet loads its offers from the panel after it has opened. The wait ends when loading
    // does, whether that brought offers or the message that there are none, so it serves the three
    // pictures below alike.
    const auto planPurchaseSettled = [](QWidget* w, const gallery::Shot&) {
        if (auto* sheet = w->findChild<kolven::views::xboard::XBoardPlanPurchaseSheet*>())
            waitFor([sheet] { return !sheet->loading(); });
    };
    addScreen(QStringLiteral("xboard-plan-renew"), QStringLiteral("Renew plan: the plan held"), {900, 900},
              planPurchase(DemoPanel::kDemoEmail, false), planPurchaseSettled);
    addScreen(QStringLiteral("xboard-plan-renew-unavailable"), QStringLiteral("Renew plan: nothing to renew"), {900, 900},
              planPurchase(DemoPanel::kFreshEmail, false), planPurchaseSettled);
    addScreen(QStringLiteral("xboard-plan-reset-unavailable"), QStringLiteral("Buy traffic reset: none on offer"),
              {900, 900}, planPurchase(DemoPanel::kFreshEmail, true), planPurchaseSettled);

    // Signed in to an account with an active plan, but with empty overrides, so the container
    // holds no sample groups. That makes the missing group, not a missing plan, the reason for the
    // hint.
    addScreen(QStringLiteral("xboard-nodes-empty"), QStringLiteral("Nodes: no usable group"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {900, 720}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           return new kolven::views::xboard::XBoardNodesPage(c, parent);
                                       },
                                       {});
              });
    // The hint is the page's message: whole in every language, which the cut check holds it to.
    gallery::entries().back().everyLanguage = true;
    gallery::entries().back().textsFit = true;
    addScreen(QStringLiteral("xboard-nodes"), QStringLiteral("Nodes: the panel's group"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  // One sample serves both the overrides and the preparation below. They have to
                  // describe the same groups, so it is made once and captured by value instead of
                  // being made anew in each place.
                  const auto sample = gallery::proxiesSample(false);
                  auto* w = new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                          sizeOf(shot, {900, 720}),
                                          [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                              return new kolven::views::xboard::XBoardNodesPage(c, parent);
                                          },
                                          gallery::proxiesSampleOverrides(sample),
                                          [sample](kolven::reactive::ProviderContainer& c) {
                                              // The overrides are given when the container is
                                              // made, while this step works on the finished
                                              // container. It comes before the view, so the node
                                              // list is built with the groups already there.
                                              gallery::prepareProxiesSample(c, sample, {}, false);
                                          });
                  return w;
              });

    addScreen(QStringLiteral("xboard-account"), QStringLiteral("Account page"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {900, 720}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           return new kolven::views::xboard::XBoardAccountPage(c, parent);
                                       });
              });
    gallery::entries().back().everyLanguage = true;
    // Beside the sign-out button a narrow window's app bar ends its title in an ellipsis.
    gallery::entries().back().cutsAllowed = {QStringLiteral("xboardGeneralSettings")};
    addScreen(QStringLiteral("xboard-account-details"), QStringLiteral("Account details"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {900, 720}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           // Takes the controller from the container, as the
                                           // application does. PanelShot has already waited for
                                           // this provider, so the future is complete and the call
                                           // does not hold up the building of the view.
                                           const auto controller = kolven::runtime::blockOn(
                                               c.read(kolven::xboard::xboardControllerProvider.future()));
                                           return new kolven::views::xboard::XBoardAccountDetailsPage(c, controller, parent);
                                       });
              });
    // The account page as the root of a navigator, and a page of it open in its sheet.
    const auto accountWith = [](std::function<void(kolven::reactive::ProviderContainer&, QWidget* page)> open) {
        // The page is opened through a function given by the caller, so the pictures of details,
        // orders and live support share the account page and the navigator beneath them and differ
        // in what lies on top.
        return [open](const gallery::Shot& shot) -> QWidget* {
            // Live support's client takes the application's seams; their defaults serve here.
            auto overrides = gallery::dashboardSampleOverrides();
            // The list is made here, and not left to PanelShot's default, because an override has
            // to be added to the dashboard sample. Passing the seams alone would drop the sample,
            // since an argument replaces the default altogether.
            overrides.push_back(kolven::xboard::xboardSeamsProvider.overrideWithValue(
                std::make_shared<const kolven::xboard::XBoardAppSeams>()));
            return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                 sizeOf(shot, {900, 720}),
                                 [open](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                     auto* navigator = new vantor_ui::Navigator(parent);
                                     navigator->addRoute(new vantor_ui::HomeRoute([&c, open](QWidget*) -> QWidget* {
                                         auto* page = new kolven::views::xboard::XBoardAccountPage(c);
                                         // Opening is put off to the next turn of the event loop,
                                         // because the navigator is still adding this very route
                                         // and a sheet cannot be pushed on it yet. applyState's
                                         // processEvents gives the timer its turn. The page is the
                                         // timer's context, so the call is dropped if the page
                                         // goes first.
                                         QTimer::singleShot(0, page, [&c, page, open] { open(c, page); });
                                         return page;
                                     }));
                                     return navigator;
                                 },
                                 std::move(overrides));
        };
    };
    addScreen(QStringLiteral("xboard-account-details-sheet"), QStringLiteral("Account details in their sheet"),
              {900, 720}, accountWith([](kolven::reactive::ProviderContainer&, QWidget* page) {
                  // The cast holds because accountWith passes the XBoardAccountPage it has just
                  // made. Its function type names a plain QWidget, so a change of page there would
                  // have to be followed in these callers.
                  static_cast<kolven::views::xboard::XBoardAccountPage*>(page)->openDetails();
              }));
    addScreen(QStringLiteral("xboard-account-orders-sheet"), QStringLiteral("Orders in their sheet over the account"),
              {900, 720}, accountWith([](kolven::reactive::ProviderContainer&, QWidget* page) {
                  static_cast<kolven::views::xboard::XBoardAccountPage*>(page)->openOrders();
              }),
              [](QWidget* w, const gallery::Shot&) {
                  // Three things come about one after the other: the sheet with the orders page,
                  // the page's data loader, and the end of its first load. The condition checks
                  // them in that order so that it does not dereference a pointer that is still
                  // null.
                  waitFor([w] {
                      auto* orders = w->findChild<kolven::views::xboard::XBoardOrdersPage*>();
                      return orders && orders->dataPage() && !orders->dataPage()->loading();
                  });
              });
    // Live support opened from the account: a desktop form on the page's bottom edge (desktop), a
    // bottom sheet (narrow). The picture panel names no support desk, so the page says support cannot be reached.
    addScreen(QStringLiteral("xboard-support-form"), QStringLiteral("Live support in its side form and its sheet"),
              {900, 720}, accountWith([](kolven::reactive::ProviderContainer& c, QWidget* page) {
                  // This runs from the zero-delay timer, after PanelShot has resolved the
                  // provider, so the blocking read returns a controller that is already there.
                  const auto controller = kolven::runtime::blockOn(c.read(kolven::xboard::xboardControllerProvider.future()));
                  kolven::views::support::showLiveSupport(c, controller, page);
              }));
    // The password form after a new password too short for the rule.
    addScreen(QStringLiteral("xboard-change-password"), QStringLiteral("Change password: a password too short"),
              {560, 520},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {560, 520}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           const auto controller = kolven::runtime::blockOn(
                                               c.read(kolven::xboard::xboardControllerProvider.future()));
                                           // The form is given the session as well as the
                                           // controller. It exists at this point because signedIn
                                           // waits for the login before it returns the controller.
                                           return new kolven::views::xboard::XBoardChangePasswordForm(
                                               controller, controller->session(), parent);
                                       });
              },
              [](QWidget* w, const gallery::Shot&) {
                  // The form is searched for below the shot and may be missing, in which case the
                  // picture is left as it was built.
                  auto* form = w->findChild<kolven::views::xboard::XBoardChangePasswordForm*>();
                  if (!form)
                      return;
                  form->currentPassword()->setText(QStringLiteral("kolven-demo"));
                  // The new password and its repetition are the same, so the two agree and the
                  // length is what the form objects to. With different texts the picture could
                  // show the mismatch instead.
                  form->newPassword()->setText(QStringLiteral("short"));
                  form->confirmPassword()->setText(QStringLiteral("short"));
                  form->submit();
              });

    // Live support against a panel that names no support desk: the page says support cannot be
    // reached and offers Retry.
    // The card that announces an agent's reply, as it stands under the home's support button:
    // a short reply, then one with an attachment.
    addScreen(QStringLiteral("xboard-support-reply-card"), QStringLiteral("Live support: reply preview cards"), {480, 300},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {480, 300}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           const auto controller =
                                               kolven::runtime::blockOn(c.read(kolven::xboard::xboardControllerProvider.future()));
                                           auto* page = new QWidget(parent);
                                           auto* column = new QVBoxLayout(page);
                                           column->setContentsMargins(24, 24, 24, 24);
                                           column->setSpacing(16);
                                           // Each card gets a client of its own, so the two
                                           // previews do not overwrite each other. Capturing by
                                           // reference is enough here, since the function is
                                           // called below while the builder is still running and
                                           // is not kept.
                                           const auto card = [&](kolven::xboard::XBoardSupportPreview preview) {
                                               auto client = kolven::xboard::XBoardLiveSupport::create(controller, {});
                                               // The preview is set before the card is made, so the
                                               // card has something to show from its first layout
                                               // and no message has to arrive from a support desk.
                                               client->showPreviewForTesting(preview);
                                               // The card keeps the client for its life.
                                               auto* shown = new kolven::views::support::SupportPreviewCard(client, {}, page);
                                               // The alignment keeps a card at its own size on the
                                               // right-hand side. Without it the layout would
                                               // stretch the card over the full width of the
                                               // column.
                                               column->addWidget(shown, 0, Qt::AlignRight | Qt::AlignTop);
                                           };
                                           // Marks the text as cut off although it is short, so
                                           // the card shows a truncated preview without a long
                                           // message having to be written here.
                                           card({.name = QStringLiteral("Mira Support"), .text = QStringLiteral("Hello"),
                                                 .truncated = true});
                                           // The counterpart of the first card: no name and no
                                           // text, just the mark of an attachment, so the card has
                                           // to find its own words for both.
                                           card({.name = QString(), .text = QString(), .attachment = true});
                                           column->addStretch(1);
                                           return page;
                                       });
              });

    addScreen(QStringLiteral("xboard-support-unavailable"), QStringLiteral("Live support: unavailable"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {900, 720}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           const auto controller =
                                               kolven::runtime::blockOn(c.read(kolven::xboard::xboardControllerProvider.future()));
                                           // The client is created for the signed-in controller
                                           // with nothing further supplied. What the page shows
                                           // follows from the panel's answer, so no error is set
                                           // by hand.
                                           auto client = kolven::xboard::XBoardLiveSupport::create(controller, {});
                                           auto* page = new kolven::views::support::LiveSupportPage(client, false, parent);
                                           // The page keeps the client for its life.
                                           return page;
                                       });
              });

    // A notice of every kind of block the panel writes, and what a notice must not do: a script,
    // a link that is no web address, a picture that cannot load.
    addScreen(QStringLiteral("xboard-notice-rich"), QStringLiteral("A notice with rich text"), {900, 1000},
              [](const gallery::Shot& shot) -> QWidget* {
                  // The content is one Markdown text: C++ joins the string pieces that stand next
                  // to each other, so a line break in this source is not one in the notice. Blank
                  // lines between blocks come from the \n\n inside the pieces, and a piece that
                  // ends in mid-sentence needs its trailing space.
                  return noticePage(shot, {900, 1000}, kolven::xboard::Json{{"title", "New nodes and a maintenance window"},
                      {"created_at", QDateTime(QDate(2026, 12, 18), QTime(9, 30)).toSecsSinceEpoch()},
                      {"content",
                       "## What changes\n\nFrom **Monday** the *Tokyo* nodes move to new servers; ~~Osaka 02~~ "
                       "closes. Read the [status page](https://status.kolven.test/) or write to "
                       "[support](mailto:help@kolven.test).\n\n"
                       "1. Update your subscription.\n2. Choose a node again.\n\n"
                       "> Most users need to do nothing.\n\n"
                       "```\nkolven://install-config?url=...\n```\n\n"
                       "| Region | Window (UTC) |\n|---|---|\n| Asia | 02:00 to 03:00 |\n| Europe | 04:00 to 04:30 |\n\n"
                       "---\n\n![Map of the new nodes](data:image/png;base64,AAAA) "
                       "<script>alert('never')</script>Thanks for using `KOLVEN`."}});
              });

    // A table wider than the card scrolled to its last column under the kit's bar (held shown:
    // at rest it fades out once the table stops moving).
    addScreen(QStringLiteral("xboard-notice-wide-table"), QStringLiteral("A notice with a table wider than its card"),
              {900, 520},
              [](const gallery::Shot& shot) -> QWidget* {
                  // Five columns with long cells make the table wider than the card even at the
                  // wide size. The cells have to stay long: if the table fitted, there would be
                  // nothing to scroll and the bar would have no work.
                  return noticePage(shot, {900, 520}, kolven::xboard::Json{{"title", "Maintenance windows by region"},
                      {"created_at", QDateTime(QDate(2026, 12, 18), QTime(9, 30)).toSecsSinceEpoch()},
                      {"content",
                       "| Region | Nodes | Window (UTC) | Expected downtime | Alternative nodes during the work |\n"
                       "|---|---|---|---|---|\n"
                       "| Asia | Tokyo 01, Tokyo 02, Osaka 02 | 02:00 to 03:00 | about ten minutes | Seoul 03, Singapore 01 |\n"
                       "| Europe | Frankfurt 09, London 04 | 04:00 to 04:30 | under five minutes | Amsterdam 02 |\n"}});
              },
              [](QWidget* w, const gallery::Shot&) {
                  // Found by its object name, since the page has another scroll area around the
                  // card that a search by type alone could return.
                  auto* table = w->findChild<QScrollArea*>(QStringLiteral("xboard-notice-table"));
                  if (!table)
                      return;
                  // The maximum is known only once the table has been laid out. applyState has
                  // delivered the pending events by now; before that the range could still be zero
                  // and the table would stay at its first column.
                  table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
                  for (auto* bar : table->findChildren<vantor_ui::ListScrollbar*>())
                      bar->setAlwaysShown(true);
              });

    addScreen(QStringLiteral("xboard-notices"), QStringLiteral("Notices"), {900, 720},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {900, 720}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           return new kolven::views::xboard::XBoardNoticesPage(c, parent);
                                       });
              },
              [](QWidget* w, const gallery::Shot&) {
                  auto* page = w->findChild<kolven::views::xboard::XBoardNoticesPage*>();
                  // Waits for titles and not for the end of loading, so the picture is taken with
                  // notices on it. The demo account must have at least one, or the wait runs to
                  // its limit.
                  if (page)
                      waitFor([page] { return !page->titles().isEmpty(); });
              });
});

// ---- commerce ------------------------------------------------------------------------------

using kolven::views::xboard::XBoardOrderPage;
using Json = nlohmann::ordered_json;

// A direct request to the panel, used to set up orders and to fetch plans outside any screen. It
// blocks until the answer is there and returns a copy of its "data" part, so the caller may keep
// the result after the answer itself is gone. The controller has to be signed in for the user
// paths used below.
Json panelData(const std::shared_ptr<XBoardController>& c, const QString& path, std::optional<Json> body = std::nullopt,
               std::optional<Json> query = std::nullopt)
{
    return kolven::runtime::blockOn(c->request(path, std::move(body), std::move(query)))["data"];
}

std::shared_ptr<XBoardController> buyer()
{
    // The orders made for the pictures belong to this one account. Screens of other accounts are
    // thus not changed by them, and orderShot has to use this controller to be able to read them.
    return PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kBuyerEmail));
}

// A new open order of the buyer; the open one before it is cancelled (one may be open at a time).
QString freshOrder(const QString& period = QStringLiteral("quarter_price"))
{
    // Clears the way and then places an order, so it can be called for any number of pictures. The
    // order of an earlier call is ended by the next one, so a picture must call this when it is
    // made and not keep a number from registration.
    const auto c = buyer();
    // The list is fetched once and walked as a copy, so cancelling an order on the panel does not
    // disturb the loop.
    for (const auto& order : panelData(c, QStringLiteral("user/order/fetch"))) {
        // Status 0 is an order still open, which the buyer can cancel with a request. Status 1
        // goes through the demo panel directly instead. Orders with another status do not stand in
        // the way of a new one and are left as they are.
        if (order["status"] == 0)
            (void)panelData(c, QStringLiteral("user/order/cancel"), Json{{"trade_no", order["trade_no"]}});
        else if (order["status"] == 1) // processing: only the panel's staff can end it
            (void)PicturePanel::get().demo().setOrderStatus(QString::fromStdString(order["trade_no"].get<std::string>()), 2);
    }
    // The panel answers a saved order with its number, and that string is the whole result. It is
    // what the order page and the later requests name the order by.
    return QString::fromStdString(
        panelData(c, QStringLiteral("user/order/save"), Json{{"plan_id", 2}, {"period", period.toStdString()}})
            .get<std::string>());
}

// The buyer's completed and cancelled orders, made once per run.
const QString& settledOrder(bool paid)
{
    // Holds one number for the paid order and one for the cancelled order. The functions run once
    // per variant, so the narrow picture shows the order that the first picture made.
    static std::map<bool, QString> made;
    // Looking up the key creates an empty string the first time, and an empty string means that
    // the order is still to be made. The reference stays valid when the other key is added, since
    // a map does not move its elements, and so it can be returned.
    QString& tradeNo = made[paid];
    if (!tradeNo.isEmpty())
        return tradeNo;
    // The two orders have different periods, so the completed and the cancelled picture differ in
    // more than their status. freshOrder ends the buyer's open order first, so the picture that
    // showed it must be finished by now.
    tradeNo = freshOrder(paid ? QStringLiteral("year_price") : QStringLiteral("month_price"));
    const auto c = buyer();
    // A paid order takes two steps: a checkout with payment method 1, then kPollsUntilPaid
    // requests for the order's details, one after the other. The demo panel moves the payment on
    // as it is asked, so the answers are dropped and the asking is what counts.
    if (paid) {
        (void)kolven::runtime::blockOn(
            c->request(QStringLiteral("user/order/checkout"), Json{{"trade_no", tradeNo.toStdString()}, {"method", 1}}));
        for (int i = 0; i < DemoPanel::kPollsUntilPaid; ++i)
            (void)panelData(c, QStringLiteral("user/order/detail"), std::nullopt, Json{{"trade_no", tradeNo.toStdString()}});
    } else {
        (void)panelData(c, QStringLiteral("user/order/cancel"), Json{{"trade_no", tradeNo.toStdString()}});
    }
    return tradeNo;
}

// Shows an order of the buyer, so the number has to come from freshOrder or settledOrder. The flag
// chooses between the page for paying and the page of details. The number is copied into the
// builder, which outlives the caller's string.
QWidget* orderShot(const gallery::Shot& shot, QString tradeNo, bool details)
{
    return new PanelShot(buyer(), sizeOf(shot, {900, 900}),
                         [tradeNo, details](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                             return new XBoardOrderPage(c, tradeNo, QStringLiteral("USD"), details, parent);
                         });
}

template <class T>
T* settledIn(QWidget* w)
{
    // Finds the page and waits until it has data and is not loading. Both are needed: before the
    // first load has begun there is no loading either, and during a reload the older data can
    // still be there.
    auto* page = w->findChild<T*>();
    if (page)
        waitFor([page] { return page->dataPage()->data() && !page->dataPage()->loading(); });
    // Null means there is no such page. A page that is returned may still lack data if the wait
    // ran out, so a caller that reads the data checks it again, as the invite picture does.
    return page;
}

void couponShot(const QString& id, const QString& title, const QString& code)
{
    addScreen(id, title, {900, 900},
              [](const gallery::Shot& shot) -> QWidget* {
                  const auto c = PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail));
                  // Takes the second entry of the panel's list, so the demo panel has to offer at
                  // least two plans. It is fetched before the shot is built and captured as a
                  // copy, because the purchase page is given a plan and does not choose one.
                  const Json plan = panelData(c, QStringLiteral("user/plan/fetch"))[1];
                  return new PanelShot(c, sizeOf(shot, {900, 900}),
                                       [c, plan](kolven::reactive::ProviderContainer& container, QWidget* parent) -> QWidget* {
                                           return new kolven::views::xboard::XBoardPurchasePage(
                                               container, plan, QStringLiteral("quarter_price"), QStringLiteral("USD"), c,
                                               parent);
                                       });
              },
              [code](QWidget* w, const gallery::Shot&) {
                  auto* page = w->findChild<kolven::views::xboard::XBoardPurchasePage*>();
                  // Without a code there is nothing to verify, and the page is shown as it opens.
                  // This is how the plain purchase picture shares the function with the two coupon
                  // pictures.
                  if (!page || code.isEmpty())
                      return;
                  page->couponField()->setText(code);
                  page->verifyCoupon();
                  // Either answer ends the wait, an error or a coupon that is ready. One condition
                  // therefore serves both the refused code and the accepted one, and neither
                  // picture has to sit out the time limit.
                  waitFor([page] { return page->couponError() || page->couponReady(); });
              });
}

// Objects in one source file are initialised in the order they are written, so these screens
// follow those of the registrar above in the gallery's list. It is a registrar of its own because
// it uses helpers that are defined after the first one.
const gallery::Registrar commerceRegistrar([] {
    addScreen(QStringLiteral("xboard-shop"), QStringLiteral("Shop"), {900, 900},
              [](const gallery::Shot& shot) -> QWidget* {
                  return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kDemoEmail)),
                                       sizeOf(shot, {900, 900}),
                                       [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                           return new kolven::views::xboard::XBoardShopPage(c, parent);
                                       });
              },
              [](QWidget* w, const gallery::Shot&) { (void)settledIn<kolven::views::xboard::XBoardShopPage>(w); });
    gallery::entries().back().everyLanguage = true;
    couponShot(QStringLiteral("xboard-purchase"), QStringLiteral("Purchase: renewing the plan held"), QString());
    couponShot(QStringLiteral("xboard-purchase-coupon-invalid"), QStringLiteral("Purchase: a coupon the panel refuses"),
               QStringLiteral("NOPE"));
    couponShot(QStringLiteral("xboard-purchase-coupon-valid"), QStringLiteral("Purchase: a verified coupon"),
               QStringLiteral("KOLVEN10"));

    // Has no captures and keeps no state, so it is shared by the five order pictures that need
    // nothing beyond loaded data.
    const auto settle = [](QWidget* w, const gallery::Shot&) { (void)settledIn<XBoardOrderPage>(w); };
    // The order is placed inside the maker, so each picture and each variant gets a new one that
    // is still open. Placed at registration it would need the panel too early, and a later picture
    // would have cancelled it.
    addScreen(QStringLiteral("xboard-order-pending"), QStringLiteral("Order: awaiting payment"), {900, 900},
              [](const gallery::Shot& shot) { return orderShot(shot, freshOrder(), false); }, settle);
    gallery::entries().back().everyLanguage = true;
    addScreen(QStringLiteral("xboard-order-qr"), QStringLiteral("Order: paying by QR code"), {900, 900},
              [](const gallery::Shot& shot) { return orderShot(shot, freshOrder(), false); },
              [](QWidget* w, const gallery::Shot&) {
                  auto* page = settledIn<XBoardOrderPage>(w);
                  if (!page)
                      return;
                  // The method has to be chosen before pay. It is passed as text here, unlike in
                  // settledOrder's checkout request, which sends a number straight to the panel.
                  page->chooseMethod(QStringLiteral("2"));
                  page->pay();
                  // Paying sets the payment and loads the order again. Waiting for both makes sure
                  // that the code is there and that no loading state covers it.
                  waitFor([page] { return page->payment().has_value() && !page->dataPage()->loading(); });
              });
    addScreen(QStringLiteral("xboard-order-processing"), QStringLiteral("Order: paid, being processed"), {900, 900},
              [](const gallery::Shot& shot) {
                  // The status is changed after the order is placed and before the page is built,
                  // so the page's first load already finds it being processed. The next freshOrder
                  // meets this order as status 1 and ends it through the demo panel.
                  const QString tradeNo = freshOrder();
                  (void)PicturePanel::get().demo().setOrderStatus(tradeNo, 1);
                  return orderShot(shot, tradeNo, false);
              },
              settle);
    addScreen(QStringLiteral("xboard-order-discounted"), QStringLiteral("Order details: discounted"), {900, 900},
              [](const gallery::Shot& shot) {
                  // A monthly order changed on the demo panel before the page reads it. The
                  // discount comes from the panel's record of the order and not from a coupon
                  // entered on a page.
                  const QString tradeNo = freshOrder(QStringLiteral("month_price"));
                  (void)PicturePanel::get().demo().setOrderStatus(tradeNo, 4, 500);
                  return orderShot(shot, tradeNo, true);
              },
              settle);
    // The true and false given to settledOrder choose the paid or the cancelled order. The true
    // after it is a different flag, orderShot's choice of the details page.
    addScreen(QStringLiteral("xboard-order-completed"), QStringLiteral("Order details: completed"), {900, 900},
              [](const gallery::Shot& shot) { return orderShot(shot, settledOrder(true), true); }, settle);
    addScreen(QStringLiteral("xboard-order-cancelled"), QStringLiteral("Order details: cancelled"), {900, 900},
              [](const gallery::Shot& shot) { return orderShot(shot, settledOrder(false), true); }, settle);
    addScreen(QStringLiteral("xboard-payment-success"), QStringLiteral("Payment success"), {900, 900},
              [](const gallery::Shot& shot) { return orderShot(shot, freshOrder(), false); },
              [](QWidget* w, const gallery::Shot&) {
                  auto* page = settledIn<XBoardOrderPage>(w);
                  if (!page)
                      return;
                  page->chooseMethod(QStringLiteral("2"));
                  page->pay();
                  waitFor([page] { return page->payment().has_value() && !page->dataPage()->loading(); });
                  // Each turn checks the payment once and waits for the answer, until the page
                  // shows success. The bound allows one check more than kPollsUntilPaid, so a
                  // payment that is not confirmed ends the loop instead of holding up the run.
                  for (int i = 0; i < DemoPanel::kPollsUntilPaid + 1 && !page->showsSuccess(); ++i) {
                      page->checkPayment();
                      // Without this wait the next turn would start a check while the last one was
                      // still under way, and the turns would be used up before the panel had
                      // counted them.
                      waitFor([page] { return !page->dataPage()->loading(); });
                  }
              });

    const auto invite = [](const gallery::Shot& shot) -> QWidget* {
        return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kShopperEmail)),
                             sizeOf(shot, {900, 900}),
                             [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                 return new kolven::views::xboard::XBoardInvitePage(c, parent);
                             });
    };
    addScreen(QStringLiteral("xboard-invite"), QStringLiteral("Invite: a code with its link"), {900, 900}, invite,
              [](QWidget* w, const gallery::Shot&) {
                  auto* page = settledIn<kolven::views::xboard::XBoardInvitePage>(w);
                  // The account and its controller are shared by the run, so a variant made later
                  // can find the code that an earlier one generated. In that case the page is
                  // ready as it is, and a second code would only change the picture.
                  if (!page || !page->dataPage()->data() || page->dataPage()->data()->at("code").is_string())
                      return;
                  page->generate();
                  waitFor([page] {
                      // Loading is tested first, so the data is read once the reload that follows
                      // generate is over. The at call throws if the key is missing, so the panel
                      // has to send "code" even while it has no string to put there.
                      return !page->dataPage()->loading() && page->dataPage()->data()->at("code").is_string();
                  });
              });

    const auto orders = [](const gallery::Shot& shot) -> QWidget* {
        return new PanelShot(PicturePanel::get().signedIn(QString::fromLatin1(DemoPanel::kShopperEmail)),
                             sizeOf(shot, {900, 900}),
                             [](kolven::reactive::ProviderContainer& c, QWidget* parent) -> QWidget* {
                                 return new kolven::views::xboard::XBoardOrdersPage(c, parent);
                             });
    };
    // Both pictures of the orders list use the same maker and account. They differ in what act
    // does afterwards, and this one stays on the page that is loaded first.
    addScreen(QStringLiteral("xboard-orders"), QStringLiteral("Orders: the first page"), {900, 900}, orders,
              [](QWidget* w, const gallery::Shot&) { (void)settledIn<kolven::views::xboard::XBoardOrdersPage>(w); });
    addScreen(QStringLiteral("xboard-orders-last"), QStringLiteral("Orders: the last page"), {900, 900}, orders,
              [](QWidget* w, const gallery::Shot&) {
                  // The first page has to be loaded before another one is asked for, so that two
                  // requests do not overlap on the same list.
                  auto* page = settledIn<kolven::views::xboard::XBoardOrdersPage>(w);
                  if (!page)
                      return;
                  (void)page->dataPage()->reload(2);
                  // Checks the page number as well as loading, because loading alone would also be
                  // false before the new request had begun. The number 2 is fixed here, so the
                  // demo account's orders have to fill exactly two pages for this to be the last.
                  waitFor([page] { return page->dataPage()->page() == 2 && !page->dataPage()->loading(); });
              });
});

} // namespace
