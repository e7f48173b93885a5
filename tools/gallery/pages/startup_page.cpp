// Start-up: the splash, the start-up error screen (wide and narrow, with its notice and its
// clear-data question) and a failure reaching the banner queue, each on the kit's root element.
#include "gallery.h"

#include "manager/init_error_app.h"
#include "manager/startup_splash.h"
#include "ui/dialogs.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

using kolven::manager::InitErrorArgs;
using kolven::manager::InitErrorScreen;

// Holds a start-up root at the shot's brightness: the root follows the system, the gallery
// asks for light or dark.
class StartupStage final : public QWidget {
public:
    // The root must not be null, as it is used at once.
    explicit StartupStage(vantor_ui::VantorApp* root, vantor_ui::Brightness brightness) : m_root(root)
    {
        // Reparenting makes the stage the owner, so the root is deleted with it. No layout is
        // involved, and the root gets its size from resizeEvent().
        root->setParent(this);
        root->setThemeMode(brightness == vantor_ui::Brightness::dark ? vantor_ui::ThemeMode::dark
                                                                     : vantor_ui::ThemeMode::light);
    }
    [[nodiscard]] vantor_ui::VantorApp* root() const { return m_root; }

protected:
    void resizeEvent(QResizeEvent*) override { m_root->setGeometry(rect()); }

private:
    vantor_ui::VantorApp* m_root;
};

// Builds the arguments afresh for each error screen, with a fixed message and a four-frame trace,
// so the shots do not depend on a real failure.
InitErrorArgs sampleFailure()
{
    InitErrorArgs args;
    args.error = QStringLiteral("Cannot lock the data directory /home/ada/.local/share/KOLVEN: Read-only file system");
    args.stackTrace = QStringLiteral("#0      Bootstrap.init (failed)\n#1      System.init\n#2      VelkarLib.init\n"
                                     "#3      XBoardStartupApp");
    // Both tasks finish at once and do nothing, so using the sample screen neither deletes data
    // nor ends the gallery.
    args.clearData = []() -> QCoro::Task<void> { co_return; };
    args.exit = []() -> QCoro::Task<void> { co_return; };
    return args;
}

// Searches the whole tree below the stage, since the screen sits somewhere inside the root and not
// directly under the stage. The result is null while no screen has been built, so callers check
// it.
InitErrorScreen* screenIn(QWidget* stage)
{
    return stage->findChild<InitErrorScreen*>();
}

// Shared by the error entries, which differ only in what act does to the finished screen and in
// how many frames they are given to settle. An empty act leaves the screen as it first appears.
void addErrorEntry(QString id, QString title, std::function<void(QWidget*)> act, int frames)
{
    gallery::add({.page = QStringLiteral("Start-up"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = {900, 680},
                  .make =
                      [](const gallery::Shot& shot) {
                          return new StartupStage(kolven::manager::buildInitErrorApp(sampleFailure()), shot.brightness);
                      },
                  .applyState =
                      [act](QWidget* w, const gallery::Shot&) {
                          // Pending events run first so that the root can finish building. Without
                          // a screen in the tree, screenIn() would return null and act would skip
                          // its work silently.
                          QApplication::processEvents();
                          if (act)
                              act(w);
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 780}}},
                  .settleFrames = frames,
                  .fullBleed = true});
}

// A home page of the kit's root navigator, where the dialogs service shows its banners.
class BannerStage final : public QWidget {
public:
    // The navigator gets its route and becomes the root navigator right here, so the stage needs
    // no separate start step.
    BannerStage()
    {
        navigator = new vantor_ui::Navigator(this);
        navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(24, 96, 24, 24);
            column->addWidget(new vantor_ui::TextLabel(QStringLiteral("Profiles")));
            column->addStretch(1);
            return page;
        }));
        // The root navigator is shared by the whole program, so the stage built last replaces the
        // one set before it.
        vantor_ui::setRootNavigator(navigator);
    }
    // Clears the shared pointer only if it still names this stage's navigator. If a second stage
    // is built before the first is destroyed, the pointer already belongs to the second and must
    // stay. The comparison runs while the navigator still exists, because child widgets are
    // deleted later, in the base destructor.
    ~BannerStage() override
    {
        if (vantor_ui::rootNavigator() == navigator)
            vantor_ui::setRootNavigator(nullptr);
    }
    vantor_ui::Navigator* navigator;

protected:
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Start-up"),
                  .id = QStringLiteral("startup-splash"),
                  .title = QStringLiteral("Splash while the start runs"),
                  .size = {640, 420},
                  .make =
                      [](const gallery::Shot& shot) {
                          // The cast is unchecked, so the builder has to return a VantorApp. The
                          // entry has no applyState step and shows the splash as it was built.
                          return new StartupStage(static_cast<vantor_ui::VantorApp*>(kolven::manager::buildXBoardStartupApp()),
                                                  shot.brightness);
                      },
                  .fullBleed = true});
    addErrorEntry(QStringLiteral("startup-error"), QStringLiteral("Start-up error screen"), {}, 30);
    addErrorEntry(QStringLiteral("startup-error-copied"), QStringLiteral("Start-up error: details copied"),
                  [](QWidget* w) {
                      if (auto* screen = screenIn(w))
                          screen->copyDetails();
                  },
                  40);
    addErrorEntry(QStringLiteral("startup-error-clear"), QStringLiteral("Start-up error: clear data?"),
                  [](QWidget* w) {
                      // The result is discarded because this callback cannot wait for an answer,
                      // and the shot only needs the question on screen.
                      if (auto* screen = screenIn(w))
                          (void)screen->clearData();
                  },
                  60);
    gallery::add({.page = QStringLiteral("Start-up"),
                  .id = QStringLiteral("startup-failure-banner"),
                  .title = QStringLiteral("A failure reported through the banner queue"),
                  .size = {600, 260},
                  .make = [](const gallery::Shot&) { return new BannerStage(); },
                  .applyState =
                      [](QWidget*, const gallery::Shot&) {
                          // Lets the home page settle on the navigator before the banner is
                          // requested. The stage argument goes unused, because the dialogs service
                          // is reached through its single instance.
                          QApplication::processEvents();
                          kolven::ui::Dialogs::instance().showBanner(
                              QStringLiteral("Failed to save the change; it has been rolled back"),
                              vantor_ui::BannerLevel::error);
                      },
                  .settleFrames = 40,
                  .fullBleed = true});
});

} // namespace
