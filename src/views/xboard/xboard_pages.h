#pragma once

#include "platform/reactive/async_value.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/dashboard/dashboard_widget.h"
#include "xboard/notice_feed.h"

#include <map>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kolven::ui {
class Scaffold;
}

namespace kolven::views {
class DashboardEditor;
}

namespace vantor_ui {
class LabelButton;
class LinearProgressIndicator;
class BadgeDot;
class TextLabel;
} // namespace vantor_ui

namespace kolven::xboard {
class XBoardController;
class XBoardLiveSupport;
struct XBoardNodeSelection;
}

namespace kolven::views::xboard {

class XBoardDashboardClock;
class XBoardProfileCard;

// Gives the navigation's destinations their panel screens: the home page, the nodes page and the
// account page. Called before the navigation items are installed.
void installXBoardPages(reactive::ProviderContainer& container);

// The card kinds the panel home offers: those of this platform, without the VPN and takeover
// cards while the proxy or VPN control is unified.
[[nodiscard]] DashboardWidgets xboardHomeAvailableWidgets(bool unifiedProxyControl, bool unifiedVpnControl);

// Follows the application's panel controller: the callback runs when another controller takes
// over and on every change of the current one. Ends with its parent.
class XBoardFollower final : public QObject {
public:
    XBoardFollower(reactive::ProviderContainer& container, std::function<void()> changed, QObject* parent);
    ~XBoardFollower() override;
    [[nodiscard]] const std::shared_ptr<kolven::xboard::XBoardController>& controller() const { return m_controller; }

private:
    void follow(const reactive::AsyncValue<std::shared_ptr<kolven::xboard::XBoardController>>& value);
    reactive::ProviderContainer& m_container;
    std::function<void()> m_changed;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    int m_listener = 0;
};

// The note over the home page when the last refresh failed: saved nodes in use, or plan data
// from an earlier answer, with the time of that answer and a Retry. Hidden otherwise.
class XBoardRefreshNotice final : public QWidget {
public:
    explicit XBoardRefreshNotice(QWidget* parent = nullptr);
    void update(const std::shared_ptr<kolven::xboard::XBoardController>& controller);
    [[nodiscard]] QString text() const;

private:
    QWidget* m_box;
    vantor_ui::TextLabel* m_label;
    vantor_ui::LabelButton* m_retry;
    std::weak_ptr<kolven::xboard::XBoardController> m_controller;
};

// The signed-in home: the refresh notice, the guidance for the account's state, the plan card
// (plan, update time, days left, next reset, traffic used of the allowance, Update nodes), the node in
// use with the proxy toggle, and the outbound mode. Its bar opens the notices. One centred column.
class XBoardHomePage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardHomePage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~XBoardHomePage() override;

    [[nodiscard]] QString planText() const;
    [[nodiscard]] QString trafficText() const;
    [[nodiscard]] QString expiryText() const;
    [[nodiscard]] QString guidanceTitle() const;
    void updateNodes();
    void openNotices();
    void openSupport();
    // The plan details over the page (the plan card's tap).
    void openPlanDetails();
    // Enters or leaves the card editor (Edit dashboard, Done).
    void setEditing(bool editing);
    [[nodiscard]] bool editing() const { return m_editor != nullptr; }
    [[nodiscard]] DashboardEditor* editor() const { return m_editor; }
    [[nodiscard]] DashboardWidgets shownCards() const;
    // The view of a shown card, none when it is not shown.
    [[nodiscard]] QWidget* card(DashboardWidget kind) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeSupportCard();
    [[nodiscard]] QWidget* cardOf(DashboardWidget kind, QWidget* parent);
    void showCards(const DashboardWidgets& cards);
    void showEditor(bool editing, const DashboardWidgets& stored, const DashboardWidgets& available,
                    const DashboardWidgets& cards);

    reactive::ProviderContainer& m_container;
    XBoardFollower* m_follower;
    ui::Scaffold* m_scaffold = nullptr;
    std::vector<vantor_ui::IconButtonData> m_barActions;
    QString m_name;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cardsPage = nullptr;
    QWidget* m_noNodes = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    std::map<DashboardWidget, QWidget*> m_cardViews;
    DashboardWidgets m_shownCards;
    bool m_editing = false;
    DashboardEditor* m_editor = nullptr;
    QWidget* m_editorPage = nullptr;
    XBoardRefreshNotice* m_notice = nullptr;
    QWidget* m_guidance = nullptr;
    vantor_ui::TextLabel* m_guidanceTitle = nullptr;
    vantor_ui::TextLabel* m_guidanceHint = nullptr;
    XBoardProfileCard* m_planCard = nullptr;
    QWidget* m_supportCard = nullptr;
    vantor_ui::BadgeDot* m_unreadDot = nullptr;
    std::shared_ptr<kolven::xboard::XBoardLiveSupport> m_supportClient;
    int m_supportListener = 0;
    int m_supportTop = 80;
    XBoardDashboardClock* m_clock = nullptr;
    runtime::LifetimeScope m_scope;
};

// The nodes page: the panel's primary group with its nodes to choose from, with Update nodes in
// its bar; without a usable group, a hint and the same button.
class XBoardNodesPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardNodesPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] std::optional<QString> groupName() const { return m_group; }

private:
    void rebuild(const kolven::xboard::XBoardNodeSelection& selection);

    reactive::ProviderContainer& m_container;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    std::optional<QString> m_group;
    bool m_built = false;
};

// The account page: the account row (opening its details), the language, the password change
// and sign-out (confirmed first; a failure to forget the session is shown).
class XBoardAccountPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardAccountPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);

    void openDetails();
    void openPasswordChange();
    void signOut();
    [[nodiscard]] QString emailText() const;

private:
    void refresh();
    void showError(const std::optional<QString>& text);

    reactive::ProviderContainer& m_container;
    XBoardFollower* m_follower;
    vantor_ui::TextLabel* m_email = nullptr;
    QWidget* m_errorBox = nullptr;
    vantor_ui::TextLabel* m_errorLabel = nullptr;
    vantor_ui::TextLabel* m_info = nullptr;
    bool m_signingOut = false;
    runtime::LifetimeScope m_scope;
};

// The notices: newest first, each opening its body on a page of its own; marks them read.
class XBoardNoticesPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardNoticesPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] QStringList titles() const;
    void openNotice(int index);
    void load();

private:
    void show();

    reactive::ProviderContainer& m_container;
    reactive::Subscription m_feed;
    QVBoxLayout* m_list;
    std::vector<kolven::xboard::Json> m_notices;
    std::optional<QString> m_error;
    bool m_loading = false;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::xboard
