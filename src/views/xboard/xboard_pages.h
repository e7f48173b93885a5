#pragma once

#include "platform/reactive/async_value.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/theme/kit_widget.h"
#include "l10n/l10n_labels.h"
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
class ErrorBanner;
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::dashboard {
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
class XBoardSubscriptionGuidance;

// Gives the navigation's destinations their panel screens (the home page, the nodes page and the
// account page) and the sidebar its support entry. Called before the navigation items are
// installed.
void installXBoardPages(reactive::ProviderContainer& container);

// The card kinds the panel home offers: those of this platform, without the VPN and takeover
// cards while the proxy or VPN control is unified.
[[nodiscard]] dashboard::DashboardWidgets xboardHomeAvailableWidgets(bool unifiedProxyControl, bool unifiedVpnControl);

// Follows the application's panel controller: the callback runs when another controller takes
// over and on every change of the current one. Ends with its parent.
class XBoardFollower final : public QObject {
public:
    XBoardFollower(reactive::ProviderContainer& container, std::function<void()> changed, QObject* parent);
    [[nodiscard]] const std::shared_ptr<kolven::xboard::XBoardController>& controller() const { return m_controller; }

private:
    void follow(const reactive::AsyncValue<std::shared_ptr<kolven::xboard::XBoardController>>& value);
    void listen();
    reactive::ProviderContainer& m_container;
    std::function<void()> m_changed;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
};

// The one place the panel screens say that the last panel operation failed: nothing while it did
// not; a pill "Node update failed. Using saved config." while the saved nodes serve; else an error
// banner with the failure's text. Both offer Retry (a refresh) while signed in, disabled while the
// controller is busy or still starting.
class XBoardRefreshNotice final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardRefreshNotice(QWidget* parent = nullptr);
    // Follows the controller's state; not allowed keeps it hidden whatever the state (the home
    // shows it only under its own conditions).
    void update(const std::shared_ptr<kolven::xboard::XBoardController>& controller, bool allowed = true);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool showsPill() const { return !isHidden() && m_pill && !m_pill->isHidden(); }
    [[nodiscard]] bool offersRetry() const { return m_hasRetry && !isHidden(); }
    [[nodiscard]] bool retryEnabled() const { return m_retryEnabled; }
    void retry();

private:
    void showBanner(const QString& text, bool withRetry);

    QVBoxLayout* m_layout;
    QWidget* m_pill = nullptr;
    vantor_ui::TextLabel* m_pillText = nullptr;
    vantor_ui::LabelButton* m_pillRetry = nullptr;
    ui::ErrorBanner* m_banner = nullptr;
    vantor_ui::LabelButton* m_bannerRetry = nullptr;
    bool m_bannerHasRetry = false;
    bool m_hasRetry = false;
    bool m_retryEnabled = false;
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
    // Whether the notices' action shows its unread dot.
    [[nodiscard]] bool noticesUnread() const;
    // Enters or leaves the card editor (Edit dashboard, Done).
    void setEditing(bool editing);
    [[nodiscard]] bool editing() const { return m_editor != nullptr; }
    [[nodiscard]] dashboard::DashboardEditor* editor() const { return m_editor; }
    [[nodiscard]] dashboard::DashboardWidgets shownCards() const;
    // The view of a shown card, none when it is not shown.
    [[nodiscard]] QWidget* card(dashboard::DashboardWidget kind) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void followSupport();
    void placeSupportCard();
    void placeNoticeDot();
    void followFeed(const std::shared_ptr<kolven::xboard::XBoardNoticeFeed>& feed);
    void showUnreadNotices();
    [[nodiscard]] vantor_ui::IconButtonData noticeAction();
    [[nodiscard]] QWidget* cardOf(dashboard::DashboardWidget kind, QWidget* parent);
    void showCards(const dashboard::DashboardWidgets& cards);
    void showEditor(bool editing, const dashboard::DashboardWidgets& stored, const dashboard::DashboardWidgets& available,
                    const dashboard::DashboardWidgets& cards);

    reactive::ProviderContainer& m_container;
    XBoardFollower* m_follower;
    ui::Scaffold* m_scaffold = nullptr;
    std::vector<vantor_ui::IconButtonData> m_barActions;
    QString m_name;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cardsPage = nullptr;
    QWidget* m_noNodes = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    std::map<dashboard::DashboardWidget, QWidget*> m_cardViews;
    dashboard::DashboardWidgets m_shownCards;
    bool m_editing = false;
    dashboard::DashboardEditor* m_editor = nullptr;
    QWidget* m_editorPage = nullptr;
    XBoardRefreshNotice* m_notice = nullptr;
    XBoardSubscriptionGuidance* m_guidance = nullptr;
    XBoardProfileCard* m_planCard = nullptr;
    QWidget* m_supportHost = nullptr;
    QWidget* m_supportCard = nullptr;
    vantor_ui::BadgeDot* m_unreadDot = nullptr;
    std::shared_ptr<kolven::xboard::XBoardLiveSupport> m_supportClient;
    int m_supportTop = 80;
    vantor_ui::BadgeDot* m_noticeDot = nullptr;
    reactive::Subscription m_feedWatch;
    std::shared_ptr<kolven::xboard::XBoardNoticeFeed> m_feed;
    bool m_noticesUnread = false;
    bool m_updating = false;
    XBoardDashboardClock* m_clock = nullptr;
    runtime::LifetimeScope m_scope;
};

// The nodes page: the proxies screen opened at the panel's primary group, with Update nodes in
// its bar. Each arrival on the page and each change of the current profile focuses it: the
// primary group becomes the profile's current and only unfolded group and the screen opens there
// anew. Without a usable group, or while the subscription is not active, it shows the guidance
// and the ways out (rule mode, sync, the service account) instead.
class XBoardNodesPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardNodesPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    // The group the proxies screen is open at; none while it is not shown.
    [[nodiscard]] std::optional<QString> groupName() const;
    [[nodiscard]] int focusGeneration() const { return m_generation; }
    // Update nodes: the refresh, then a banner with its result.
    void updateNodes();

private:
    enum class Body { none, proxies, pending, hints };
    void scheduleFocus();
    void focus();
    void rebuild();
    [[nodiscard]] vantor_ui::IconButtonData updateAction();
    void showHints(bool pending, bool inactive);

    reactive::ProviderContainer& m_container;
    XBoardFollower* m_follower;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    Body m_bodyKind = Body::none;
    int m_bodyGeneration = -1;
    QString m_bodySignature;
    XBoardSubscriptionGuidance* m_guidance = nullptr;
    bool m_hasGroups = false;
    bool m_focusNeeded = true;
    bool m_focusScheduled = false;
    std::optional<QString> m_focusedGroup;
    int m_generation = 0;
    std::optional<l10n::PageLabel> m_page;
    std::optional<qint64> m_profileId;
    runtime::LifetimeScope m_scope;
};

// The notices: newest first, each a card with its title, date and body; marks them read.
class XBoardNoticesPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardNoticesPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] QStringList titles() const;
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
