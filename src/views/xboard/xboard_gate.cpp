/*
 * Picks the one page the window shows from two inputs: the asynchronous controller value and that
 * controller's own session and start-up state. A change of the provider runs providerChanged,
 * which shows a start-up or error page or passes the value on to useController; a change of the
 * controller itself runs rebuild. Pages are swapped in show, which keeps the home page in the
 * stack and deletes a temporary page once another has taken its place.
 */
#include "views/xboard/xboard_gate.h"

#include "l10n/app_localizations.h"
#include "util/debouncer.h"
#include "views/xboard/xboard_auth_page.h"
#include "views/xboard/xboard_startup_page.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/routes/navigator.h"
#include "xboard/xboard_providers.h"

#include <QStackedLayout>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardFailure;
using kolven::xboard::xboardControllerProvider;

XBoardGate::XBoardGate(reactive::ProviderContainer& container, HomeBuilder home, QWidget* parent)
    : KitWidget(parent), m_container(container), m_homeBuilder(std::move(home)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Only its presence matters: the panel's remote task channel lives as long as the gate.
    m_services = container.listen(kolven::xboard::xboardServicesProvider,
                                  [](const reactive::AsyncValue<std::shared_ptr<kolven::xboard::XBoardServices>>&) {});
    container.listen(this, xboardControllerProvider,
                     [this](const reactive::AsyncValue<std::shared_ptr<XBoardController>>&) { providerChanged(); });
    providerChanged();
}

XBoardGate::~XBoardGate() = default;

QWidget* XBoardGate::current() const
{
    return m_stack->currentWidget();
}

void XBoardGate::providerChanged()
{
    const auto value = m_container.read(xboardControllerProvider);
    if (value.isLoading() && !value.hasValue()) {
        // The old controller is let go before the page is swapped: its changed signal would
        // otherwise run rebuild and cover the start-up page.
        useController(nullptr);
        show(Shown::startup, new XBoardStartupPage);
        return;
    }
    if (value.hasError() && !value.hasValue()) {
        useController(nullptr);
        auto* container = &m_container;
        show(Shown::storageError, new XBoardStartupPage(textsOf(this).xboardStorageError(), [container] {
                 container->invalidate(xboardControllerProvider);
             }));
        return;
    }
    // Loading again after a result keeps showing that result.
    useController(*value.valueOrNull());
}

void XBoardGate::useController(std::shared_ptr<XBoardController> controller)
{
    // The provider can report the controller already in use. It is then only shown anew, since
    // connecting again would make each change run rebuild twice.
    if (controller == m_controller) {
        if (controller)
            rebuild();
        return;
    }
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = std::move(controller);
    // A sign-in page belongs to the controller it was made for: the next one gets its own.
    if (m_shown == Shown::signIn)
        m_shown = Shown::startup;
    if (!m_controller)
        return;
    connect(m_controller.get(), &XBoardController::changed, this, [this] { rebuild(); });
    rebuild();
}

void XBoardGate::rebuild()
{
    if (!m_controller)
        return;
    if (!m_controller->session()) {
        dismissExpiredRoutes();
        if (m_shown == Shown::signIn && m_transient)
            return; // the page follows the controller itself and keeps what the user typed
        show(Shown::signIn, new XBoardAuthPage(m_container, m_controller, XBoardAuthPage::Mode::login, QString()));
        return;
    }
    // A session is back, so the mark of the last expiry goes: the same controller may expire again
    // and must be handled again.
    m_handled.reset();
    if (m_controller->initializing()) {
        if (m_shown != Shown::startup || !m_transient)
            show(Shown::startup, new XBoardStartupPage);
        return;
    }
    // m_home is a QPointer: should the page be destroyed elsewhere, it reads as null and the next
    // pass builds another one.
    if (!m_home) {
        m_home = m_homeBuilder(this);
        m_stack->addWidget(m_home);
    }
    show(Shown::home, m_home);
}

void XBoardGate::show(Shown what, QWidget* page)
{
    m_shown = what;
    if (page != m_home)
        m_stack->addWidget(page);
    // The new page becomes current before the old one is dropped, so the stack is not left without
    // a page. The old one goes by deleteLater because its own button, such as the retry of the
    // error page, may have led here and still be running.
    m_stack->setCurrentWidget(page);
    if (m_transient && m_transient != page)
        m_transient->deleteLater();
    m_transient = page == m_home ? nullptr : page;
}

void XBoardGate::dismissExpiredRoutes()
{
    if (m_handled.lock() == m_controller || m_controller->error() != XBoardFailure::unauthorized)
        return;
    m_handled = m_controller;
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (!route || route->isCurrent())
        return;
    // Held weakly, so that the waiting callback does not keep a replaced controller alive. A frame
    // passes before it runs, so a new session, another controller or a closed route makes it do
    // nothing.
    std::weak_ptr<XBoardController> handled = m_controller;
    QPointer<vantor_ui::Route> held(route);
    util::runAfterFrame(m_scope.bind([this, handled, held] {
        const auto controller = handled.lock();
        if (!held || !controller || controller->session() || m_controller != controller)
            return;
        vantor_ui::Navigator* navigator = held->navigator();
        if (!held->isActive() || !navigator)
            return;
        // Everything above the gate goes, top first; a pop guard of a busy form does not hold it.
        const std::vector<vantor_ui::Route*> routes = navigator->routes();
        // The list is a copy, so popping does not disturb the walk. With gate, page and dialog
        // open, the dialog goes first, then the page, and the walk stops at the gate's route.
        for (auto it = routes.rbegin(); it != routes.rend() && *it != held; ++it)
            navigator->popRoute(*it);
    }));
}

} // namespace kolven::views::xboard
