#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::xboard {

// What the window shows in front of everything: the start-up screen until the panel controller
// has started, the sign-in page without a session, and the home page (built on first use, then
// kept) with one. When the panel rejects the session, pages, sheets and dialogs opened above the
// gate close after the frame and the sign-in page shows; each expiry is handled once. While it
// lives it keeps the panel's background services alive. UI thread only.
class XBoardGate final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Shown { startup, storageError, signIn, home };
    using HomeBuilder = std::function<QWidget*(QWidget* parent)>;

    XBoardGate(reactive::ProviderContainer& container, HomeBuilder home, QWidget* parent = nullptr);
    ~XBoardGate() override;

    [[nodiscard]] Shown shown() const { return m_shown; }
    [[nodiscard]] QWidget* current() const;

private:
    void providerChanged();
    void useController(std::shared_ptr<kolven::xboard::XBoardController> controller);
    void rebuild();
    void show(Shown what, QWidget* page);
    void dismissExpiredRoutes();

    reactive::ProviderContainer& m_container;
    HomeBuilder m_homeBuilder;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_home;
    QPointer<QWidget> m_transient; // the start-up screen or the sign-in page shown now
    Shown m_shown = Shown::startup;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    std::weak_ptr<kolven::xboard::XBoardController> m_handled;
    bool m_hadValue = false;
    reactive::Subscription m_services;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::xboard
