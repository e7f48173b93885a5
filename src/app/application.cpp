#include "app/application.h"

#include "l10n/app_localizations.h"
#include "manager/bootstrap.h"
#include "manager/integration/application_managers.h"
#include "manager/integration/system_action.h"
#include "manager/desktop/window.h"
#include "manager/link_manager.h"
#include "ui/shell_services.h"
#include "manager/startup_surface.h"
#include "ui/dialogs.h"
#include "platform/runtime/task.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "manager/desktop/color_schemes.h"
#include "platform/runtime/common_print.h"
#include "ui/home_root.h"
#include "ui/icon_cache.h"
#include "ui/shell_pages.h"
#include "util/debouncer.h"
#include "platform/runtime/error.h"
#include "vantor_ui/routes/base_navigator.h"
#include "views/xboard/xboard_commerce.h"
#include "views/xboard/xboard_gate.h"
#include "views/xboard/xboard_pages.h"
#include "views/profiles/profiles_pages.h"
#include "views/custom/custom_pages.h"
#include "views/editor/open_editor.h"
#include "views/dashboard/update_popover.h"
#include "views/editor/quick_edit_page.h"
#include "xboard/live_support.h"
#include "xboard/xboard_providers.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace kolven::app {

using namespace kolven::providers;

namespace {

// Waits for the end of the next frame (or the next turn of the loop when none comes).
struct FrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { util::runAfterFrame([h] { h.resume(); }); }
    void await_resume() const noexcept { }
};

} // namespace

Application::Application(reactive::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_duties(std::make_unique<manager::ApplicationDuties>(manager::Bootstrap::instance().actions()))
    , m_linkQuestions(
          [](QString title, QString text) { return manager::Bootstrap::instance().confirm(std::move(title), std::move(text)); },
          [](const QString& url) { (void)manager::Bootstrap::instance().actions().addProfileFromLink(url); })
{
    // The panel's destinations (its home, its nodes page and its account page) and the sidebar's
    // support entry. The requests screen opens from the home's connection figures; nothing in
    // the panel's window leads to the DNS queries screen.
    views::xboard::installXBoardPages(container);
    views::xboard::installXBoardCommerce(container);
    views::profiles::installProfilesPages(container);
    views::custom::installCustomProfilePages(container);
    ui::installShellNavigationItems();
    // Quick edit of lists, maps and override sections opens the editor page.
    views::editor::installQuickEditPage(container);
    // A finished update download shows the dashboard's popover over the whole window.
    ui::ShellUpdateShell::setUpdatePopoverOpener([&container] {
        if (vantor_ui::Navigator* root = vantor_ui::rootNavigator())
            views::dashboard::showUpdatePopover(container, nullptr, root);
    });
    // Start-up questions (a damaged cache, a profile link) are asked with the kit's dialog.
    manager::Bootstrap::instance().confirm = [](QString title, QString text) -> QCoro::Task<bool> {
        const std::optional<bool> answer = co_await ui::Dialogs::instance().showMessage(text, {.title = title});
        co_return answer == true;
    };
    // The managers bind the page content to the desktop; connectivity reaches the duties. They
    // stand before the home is built in their place, so its pages read the view scope they offer.
    auto* homeSlot = new QWidget;
    auto* homeLayout = new QVBoxLayout(homeSlot);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* managed = manager::integration::buildApplicationManagers(container, homeSlot,
                                                             m_scope.bind([this](const auto& results) {
                                                                 m_duties->handleConnectivityChanged(results);
                                                             }),
                                                             [](const QStringList& icons) { ui::precacheTargetIcons(icons); });
    // The orderly exit closes every live-support connection with the rest.
    manager::integration::SystemServices::instance().shutdownLiveSupport = [] { return xboard::XBoardLiveSupport::shutdownAll(); };
    // The whole window stands behind the panel's gate: the home page shows once signed in.
    m_homeLayout = homeLayout;
    m_home = buildHome(homeSlot);
    homeLayout->addWidget(m_home);
    // Another language: the whole interface is built anew in it (the state lives on, so the
    // gate and the home come back where they were).
    container.listen(this, providers::loadedLocaleProvider,
                     [this](const std::optional<l10n::Locale>* previous, const std::optional<l10n::Locale>& next) {
                         if (previous && previous->has_value() && !(*previous == next))
                             rebuildHome();
                     });
    // The home root is the kit's root element; it fills this widget.
    m_root = managed;
    m_root->setParent(this);
    [](Application* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
        co_await scope.guard(FrameAwaiter{});
        co_await scope.guard(self->afterFirstFrame());
    }(this, m_scope.ref());
}

QWidget* Application::buildHome(QWidget* parent)
{
    reactive::ProviderContainer& container = m_container;
    return ui::buildHomeRoot(container, parent, [&container](auto home, QWidget* context) -> QWidget* {
        return new views::xboard::XBoardGate(container, std::move(home), context);
    });
}

void Application::rebuildHome()
{
    QWidget* old = m_home;
    QWidget* parent = old ? old->parentWidget() : nullptr;
    if (!parent)
        return;
    m_home = buildHome(parent);
    m_homeLayout->addWidget(m_home);
    if (old) {
        // The old tree may be running the handler that changed the language: it goes after this turn.
        old->hide();
        m_homeLayout->removeWidget(old);
        old->deleteLater();
    }
}

Application::~Application()
{
    m_scope.dropAll(); // nothing bound to the application runs while it goes
    ui::ShellUpdateShell::setUpdatePopoverOpener({});
    views::editor::uninstallQuickEditPage();
    manager::LinkManager::instance().destroy();
}

void Application::resizeEvent(QResizeEvent*)
{
    m_root->setGeometry(rect());
}

QCoro::Task<void> Application::afterFirstFrame()
{
    co_await m_scope.guard(manager::Bootstrap::instance().attach());
    m_duties->armAutoUpdate();
    // The panel client and its background duties start once the application has attached.
    [](reactive::ProviderContainer* container) -> QCoro::Task<void> {
        try {
            (void)co_await container->read(xboard::xboardServicesProvider.future());
        } catch (...) {
            runtime::logWarning(QStringLiteral("panel client failed to start: ") + runtime::errorText(std::current_exception()));
        }
    }(&m_container);
    manager::LinkManager::instance().initAppLinksListen(m_scope.bind([this](const QString& url) { offerProfileLink(url); }));
}

void Application::offerProfileLink(const QString& url)
{
    (void)manager::desktop::Window::instance().show();
    m_linkQuestions.offer(url);
}

} // namespace kolven::app
