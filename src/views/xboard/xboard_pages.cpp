/*
 * Builds the home, nodes and notices pages and the sidebar support entry, and hands them to the
 * shell as factories. Both long-lived pages hold a follower that tracks the current controller and
 * calls back when it changes or is replaced; the home passes that through its clock to refresh(),
 * the nodes page goes straight to rebuild(). Those two methods derive the page from present state
 * and may run at any time, so they reuse widgets where nothing relevant changed. Work that needs
 * laid-out buttons or replaces a pressed one is put off to the scheduler. The notices page instead
 * loads on opening and redraws its list around that load.
 */
#include "views/xboard/xboard_pages.h"

#include "views/xboard/xboard_notice_body.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "providers/busy_state.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "ui/shell_pages.h"
#include "ui/shell_support.h"
#include "views/dashboard/current_outbound_card.h"
#include "views/dashboard/connection_stats_card.h"
#include "views/dashboard/network_speed_card.h"
#include "views/dashboard/dashboard_cards.h"
#include "views/dashboard/dashboard_editor.h"
#include "views/dashboard/dashboard_widget.h"
#include "ui/list_item.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "providers/core_config_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/mode_cards.h"
#include "views/dashboard/update_popover.h"
#include "views/proxies/proxies_view.h"
#include "views/settings/about_view.h"
#include "views/settings/added_rules_view.h"
#include "views/settings/appearance_view.h"
#include "views/settings/override_view.h"
#include "views/settings/scripts_view.h"
#include "views/settings/settings_openers.h"
#include "views/support/live_support_page.h"
#include "views/support/support_routes.h"
#include "views/xboard/xboard_account_page.h"
#include "views/xboard/xboard_commerce.h"
#include "ui/forms/error_banner.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/surface.h"
#include "views/xboard/xboard_dashboard_clock.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_plan_sheets.h"
#include "views/xboard/xboard_profile_card.h"
#include "views/xboard/xboard_subscription_guidance.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/surfaces/badge_dot.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/surfaces/text_label.h"
#include "xboard/controller.h"
#include "xboard/json_readers.h"
#include "xboard/node_selection.h"
#include "xboard/node_selection_provider.h"
#include "xboard/support_session.h"
#include "xboard/xboard_providers.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardSubscriptionStatus;
using kolven::xboard::xboardControllerProvider;

namespace {

// Built on the first call and kept for the life of the program, so the address that noticeAction()
// stores in its button data stays valid.
const vantor_ui::Glyph& bellGlyph()
{
    static const vantor_ui::Glyph g(QStringLiteral("xboard.bell"),
                                    {vantor_ui::linePath(QStringLiteral("M6 16.5 V11 A6 6 0 0 1 18 11 V16.5 L19.5 18 H4.5 Z")),
                                     vantor_ui::linePath(QStringLiteral("M10 20.5 A2.2 2.2 0 0 0 14 20.5"))});
    return g;
}

// Update nodes: the controller's guarded refresh, then whatever it recorded shows.
QCoro::Task<void> refreshNodes(std::shared_ptr<XBoardController> controller)
{
    // A null controller makes this a finished task. The shared pointer is a by-value parameter and
    // so lives in the coroutine frame: the controller outlasts its refresh even if the provider
    // moves on to another one meanwhile.
    if (controller)
        co_await controller->refresh();
}

} // namespace

// ---- installation --------------------------------------------------------------------------

namespace {

// Gives null while the provider has no value, so callers test the result before use.
std::shared_ptr<XBoardController> currentController(reactive::ProviderContainer& container)
{
    // Held in a local because valueOrNull() returns a pointer into it; the shared pointer is
    // copied out before the local goes.
    const auto value = container.read(xboardControllerProvider);
    const auto* controller = value.valueOrNull();
    return controller ? *controller : nullptr;
}

// The sidebar's support entry opens the same live support as the account page's row, and is
// offered on the same terms: a signed-in account whose panel names a support desk.
ui::ShellSupportEntry sidebarSupportEntry()
{
    ui::ShellSupportEntry entry;
    // Asked afresh on each call, since the answer depends on the session and the panel's config,
    // both of which belong to whichever controller is current.
    entry.offered = [](reactive::ProviderContainer& container) {
        const auto controller = currentController(container);
        return controller && controller->session()
            && kolven::xboard::XBoardSupportSession::settingsOf(controller->config()).offersSupport();
    };
    entry.open = [](reactive::ProviderContainer& container, QWidget* page) {
        support::showLiveSupport(container, currentController(container), page);
    };
    // Routes are keyed by the controller's raw address. Without a controller the lookup is
    // replaced by the end iterator, so the answer is false for every label.
    entry.openOn = [](reactive::ProviderContainer& container, l10n::PageLabel label) {
        const auto controller = currentController(container);
        const auto& routes = support::SupportRoutes::instance().routes();
        const auto it = controller ? routes.find(controller.get()) : routes.end();
        return it != routes.end() && it->second == label;
    };
    // The returned object is the subscription: the follower is its child and the signal connection
    // uses it as context, so deleting it ends both.
    entry.watch = [](reactive::ProviderContainer& container, std::function<void()> changed) -> QObject* {
        // The home asks the controller provider again: not inside that provider's notification.
        auto* owner = new QObject;
        // Queued on the owner, so the callback runs from the event loop after the notification has
        // unwound, and a call still waiting is dropped when the owner is deleted. The lambda is
        // copied into both sources below.
        auto later = [owner, changed = std::move(changed)] {
            QMetaObject::invokeMethod(owner, changed, Qt::QueuedConnection);
        };
        new XBoardFollower(container, later, owner);
        QObject::connect(&support::SupportRoutes::instance(), &support::SupportRoutes::changed, owner, later);
        return owner;
    };
    return entry;
}

} // namespace

// The factories keep a reference to the container and run later, when the shell builds a page, so
// the container has to outlive the shell's use of them.
void installXBoardPages(reactive::ProviderContainer& container)
{
    ui::setShellPageContent(l10n::PageLabel::dashboard,
                            [&container](QWidget* parent) { return new XBoardHomePage(container, parent); });
    ui::setShellPageContent(l10n::PageLabel::proxies,
                            [&container](QWidget* parent) { return new XBoardNodesPage(container, parent); });
    ui::setShellPageContent(l10n::PageLabel::xboardAccount,
                            [&container](QWidget* parent) { return new XBoardAccountPage(container, parent); });
    ui::setShellSupportEntry(sidebarSupportEntry());
}

// ---- the follower --------------------------------------------------------------------------

XBoardFollower::XBoardFollower(reactive::ProviderContainer& container, std::function<void()> changed, QObject* parent)
    : QObject(parent), m_container(container), m_changed(std::move(changed))
{
    // Later values arrive here; the one already present is read below. Hearing the same controller
    // twice is harmless, as follow() ignores it.
    container.listen(this, xboardControllerProvider,
                     [this](const reactive::AsyncValue<std::shared_ptr<XBoardController>>& value) { follow(value); });
    m_controller = currentController(container);
    if (m_controller)
        listen();
}

// Needs a non-null m_controller. Called once per adopted controller; a second call for the same
// one would connect twice and double the callback.
void XBoardFollower::listen()
{
    connect(m_controller.get(), &XBoardController::changed, this, [this] {
        if (m_changed)
            m_changed();
    });
}

// Moves the signal connection from the old controller to the new one, in that order, and then
// reports. A value without a controller counts as a change to null, so the pages also redraw when
// the controller goes away.
void XBoardFollower::follow(const reactive::AsyncValue<std::shared_ptr<XBoardController>>& value)
{
    // The value comes with the notification: reading the provider inside it again is a cycle.
    std::shared_ptr<XBoardController> next;
    if (const auto* controller = value.valueOrNull())
        next = *controller;
    // Compared by identity: a notification that carries the same controller leaves the connection
    // alone and does not call back.
    if (next == m_controller)
        return;
    // Must come before the assignment below, which may drop the last reference. A controller that
    // others still hold would otherwise keep reporting here.
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = std::move(next);
    if (m_controller)
        listen();
    // Runs after the swap, so a callback that asks for controller() already gets the new one.
    if (m_changed)
        m_changed();
}

// ---- the refresh notice --------------------------------------------------------------------

XBoardRefreshNotice::XBoardRefreshNotice(QWidget* parent)
    : KitWidget(parent), m_layout(new QVBoxLayout(this))
{
    // Both forms live in one vertical layout: the pill and the spacing under it are made here, the
    // banner on its first use. The whole widget starts hidden and takes no room until update()
    // finds something to tell.
    setObjectName(QStringLiteral("xboard-refresh-notice"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // The saved-nodes pill: a row of the text and a compact Retry on the raised surface.
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 12, 4);
    line->setSpacing(4);
    m_pillText = textLine(row, vantor_ui::AppTextStyle::subheadline, false, 1);
    line->addWidget(m_pillText, 1);
    vantor_ui::ButtonStyle compact;
    compact.padding = QMarginsF(8, 6, 8, 6);
    m_pillRetry = new vantor_ui::TextButton({.label = textsOf(this).retry(), .style = compact}, row);
    line->addWidget(m_pillRetry);
    auto* surface = new vantor_ui::Surface(
        {.shape = vantor_ui::ShapeBorder{vantor_ui::AppShape::all(24), vantor_ui::BorderSide::none()},
         .clipBehavior = vantor_ui::ClipBehavior::antiAlias},
        row);
    m_pill = surface;
    m_pill->setObjectName(QStringLiteral("xboard-saved-nodes"));
    m_layout->addWidget(m_pill);
    m_layout->addSpacing(12);
    m_pill->hide();
    hide();
}

// The hidden test comes first because the pill and the banner keep their last text after update()
// hides the notice.
QString XBoardRefreshNotice::text() const
{
    if (isHidden())
        return {};
    if (showsPill())
        return m_pillText->text();
    return m_banner && m_banner->message() ? *m_banner->message() : QString();
}

// Checks the state again at the press, because the controller may have gone, signed out or become
// busy since update() set the action. The controller is held weakly, so this notice does not keep
// it alive.
void XBoardRefreshNotice::retry()
{
    const auto controller = m_controller.lock();
    if (!controller || !controller->session() || controller->busy() || controller->initializing())
        return;
    (void)refreshNodes(controller);
}

// Shows the failure text, making the banner on first use and reusing it as long as the need for a
// Retry stays the same.
void XBoardRefreshNotice::showBanner(const QString& text, bool withRetry)
{
    // The banner owns its action, so a change of having one makes a new banner.
    if (m_banner && m_bannerHasRetry != withRetry) {
        m_layout->removeWidget(m_banner);
        // Deletion waits for the event loop, so a press on the banner's own Retry that leads here
        // can still return through the button. Both pointers are cleared at once, since the button
        // belongs to the banner.
        m_banner->deleteLater();
        m_banner = nullptr;
        m_bannerRetry = nullptr;
    }
    if (!m_banner) {
        if (withRetry)
            m_bannerRetry = new vantor_ui::TextButton({.label = textsOf(this).retry()});
        m_banner = new ui::ErrorBanner(std::nullopt, m_bannerRetry);
        m_banner->setObjectName(QStringLiteral("xboard-refresh-failure"));
        m_bannerHasRetry = withRetry;
        // Placed at index 0, above the pill and its spacing, so that the 12 pixels set in the
        // constructor separate the banner from what follows.
        m_layout->insertWidget(0, m_banner);
    }
    m_banner->setMessage(text, false);
    m_banner->setAccessibleName(text);
    m_banner->show();
}

// Picks one of three outcomes: nothing, the pill for saved nodes, or the banner for another
// failure. The caller uses the second argument to silence the notice even when the controller
// holds an error.
void XBoardRefreshNotice::update(const std::shared_ptr<XBoardController>& controller, bool allowed)
{
    m_controller = controller;
    if (!allowed || !controller || !controller->error()) {
        m_hasRetry = false;
        hide();
        return;
    }
    const auto t = textsOf(this);
    // Having a Retry and being able to press it are separate: a session decides whether the button
    // is there, and a running sync or start-up leaves it in place with an empty action. This keeps
    // the banner from being rebuilt whenever a sync starts or ends.
    m_hasRetry = bool(controller->session());
    m_retryEnabled = m_hasRetry && !controller->busy() && !controller->initializing();
    std::function<void()> retryAction;
    if (m_retryEnabled)
        retryAction = [this] { retry(); };
    if (controller->usingSavedNodes()) {
        if (m_banner)
            m_banner->hide();
        const QString text = t.xboardUsingSavedNodes();
        m_pillText->setText(text);
        m_pill->setAccessibleName(text);
        auto* surface = static_cast<vantor_ui::Surface*>(m_pill);
        // The colour is taken anew on each update because it depends on the surfaces around the
        // notice and on the current scheme, neither of which is settled in the constructor. The
        // other arguments are carried over unchanged.
        vantor_ui::Surface::Args args = surface->args();
        args.color = vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), scheme());
        surface->setArgs(args);
        m_pillRetry->setVisible(m_hasRetry);
        m_pillRetry->setLabel(t.retry());
        m_pillRetry->setOnPressed(retryAction);
        m_pill->show();
    } else {
        m_pill->hide();
        // The controller's own message wins when it has text; a missing or empty one falls back to
        // the general label for the error.
        const QString text = controller->errorMessage() && !controller->errorMessage()->isEmpty()
            ? *controller->errorMessage()
            : kolven::xboard::xboardFailureLabel(t, *controller->error());
        showBanner(text, m_hasRetry);
        if (m_bannerRetry) {
            m_bannerRetry->setLabel(t.retry());
            m_bannerRetry->setOnPressed(retryAction);
        }
    }
    show();
}

// ---- home ----------------------------------------------------------------------------------

XBoardHomePage::XBoardHomePage(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container), m_follower(new XBoardFollower(container, [this] {
          // Going through the clock renews the time along with the data. During construction there
          // is no clock yet, and refresh() returns at once because there is no scaffold either.
          if (m_clock)
              m_clock->recompute();
          else
              refresh();
      }, this))
{
    setObjectName(QStringLiteral("xboard-home"));
    const auto t = textsOf(parent);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = centredColumn(column);
    QWidget* content = column->parentWidget();

    m_notice = new XBoardRefreshNotice(content);
    column->addWidget(m_notice);

    // What to do when the subscription needs attention; the early warnings come as a reminder.
    m_guidance = new XBoardSubscriptionGuidance(container, true, content);
    column->addWidget(m_guidance);

    // No usable node group while the plan is in order: the hint and the way to the shop.
    reactive::ProviderContainer* c = &container;
    m_noNodes = vantor_ui::generateGroup(
        {ui::ListItem::plain({.title = t.xboardNoUsableNodes(), .grouped = true, .wholeTitle = true}),
         ui::ListItem::plain({.title = t.xboardShop(),
                              .onTap = [c] { c->read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::xboardShop); },
                              .grouped = true})});
    m_noNodes->setParent(content);
    m_noNodes->setObjectName(QStringLiteral("xboard-no-usable-nodes"));
    m_noNodes->hide();
    column->addWidget(m_noNodes);

    // The chosen cards, each built on first use and kept while the order changes.
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(12);
    column->addLayout(m_cardColumn);
    column->addStretch(1);
    // Remembered because the editor takes this widget's place in the scroll area, and leaving the
    // editor has to put the same one back.
    m_cardsPage = scroll->widget();
    m_scroll = scroll;
    // Narrowed to the two settings that decide the choice of cards. The value passed is ignored,
    // since refresh() reads the settings itself.
    container.listen(this,
                     providers::appSettingProvider.select([](const models::AppSettingProps& a) {
                         return std::pair(a.xboardDashboardWidgets, a.adaptiveXboardDashboard);
                     }),
                     [this](const auto&) { refresh(); });

    // Taken once and kept in m_name, which refresh() puts back as the title after editing. Without
    // a controller at this moment the page is titled as the dashboard.
    const QString name = m_follower->controller() ? m_follower->controller()->config().name : t.dashboard();
    std::vector<ui::IconButtonData> actions;
    // Support is offered only where the panel names a support desk.
    if (const auto& controller = m_follower->controller();
        controller && kolven::xboard::XBoardSupportSession::settingsOf(controller->config()).offersSupport()) {
        actions.push_back(ui::IconButtonData{.glyph = &support::headsetGlyph(), .onPressed = [this] { openSupport(); },
                                             .tooltip = t.xboardSupport()});
        // Unread replies mark the button.
        m_unreadDot = new vantor_ui::BadgeDot(this);
        // The dot's existence doubles as the sign that support is offered: followSupport() does
        // nothing without it.
        m_unreadDot->setObjectName(QStringLiteral("xboard-unread-support"));
        m_unreadDot->hide();
        followSupport();
        ui::followContentTop(this, 8, [this](int top) {
            m_supportTop = top;
            placeSupportCard();
        });
    }
    // Saved before the notices' action is added, because that action's tooltip changes with the
    // unread state; refresh() copies this list and appends a fresh one.
    m_barActions = actions;
    // The notices' action carries a dot while the feed holds one not yet seen.
    actions.push_back(noticeAction());
    m_noticeDot = new vantor_ui::BadgeDot(this);
    m_noticeDot->setObjectName(QStringLiteral("xboard-unread-notices"));
    m_noticeDot->hide();
    // The listener covers feeds that arrive or change later, the read below the one already open.
    // followFeed() ignores a feed it already follows, so an overlap does no harm.
    m_feedWatch = container.listen(kolven::xboard::xboardNoticeFeedProvider,
                                   [this](const reactive::AsyncValue<std::shared_ptr<kolven::xboard::XBoardNoticeFeed>>& value) {
                                       const auto* feed = value.valueOrNull();
                                       followFeed(feed ? *feed : nullptr);
                                   });
    // read() hands back a value: hold it while its feed is followed.
    const auto feedValue = container.read(kolven::xboard::xboardNoticeFeedProvider);
    if (const auto* feed = feedValue.valueOrNull())
        followFeed(*feed);
    // The download's pill stands in the bar while an update downloads or waits to be installed.
    m_updating = container.read(providers::updateDownloadStateProvider).has_value();
    container.listen(this, providers::updateDownloadStateProvider,
                     [this](const std::optional<providers::UpdateDownload>& state) {
                         // Progress reports end here: going from one download state to the next
                         // leaves has_value() true, equal to m_updating, and the page is not
                         // redrawn. Just the start and the end of a download pass.
                         if (state.has_value() == m_updating)
                             return;
                         m_updating = state.has_value();
                         refresh();
                     });
    m_name = name;
    m_scaffold = new ui::Scaffold(name, scroll, std::move(actions));
    addToPage(this, m_scaffold);
    // Last: its first tick draws the page.
    m_clock = new XBoardDashboardClock([this] { return m_follower->controller(); }, [this](bool) { refresh(); }, this);
}

void XBoardHomePage::openPlanDetails()
{
    if (const auto controller = m_follower->controller())
        (void)showXBoardPlanDetails(this, m_container, controller);
}

// Child widgets are deleted in the base class's destructor, when this class's members are already
// gone. A signal raised then would run the connected lambdas on those members, so the connections
// are cut here first.
XBoardHomePage::~XBoardHomePage()
{
    // Deaf before the children go: the support host's end may still announce a change.
    if (m_supportClient)
        m_supportClient->disconnect(this);
    if (m_feed)
        m_feed->disconnect(this);
}

// Moves the connection to another feed, or to none when it is null. The unread state is read again
// after the swap, so a feed that goes away also clears the dot.
void XBoardHomePage::followFeed(const std::shared_ptr<kolven::xboard::XBoardNoticeFeed>& feed)
{
    if (feed == m_feed)
        return;
    if (m_feed)
        m_feed->disconnect(this);
    m_feed = feed;
    if (m_feed)
        connect(m_feed.get(), &kolven::xboard::XBoardNoticeFeed::unreadChanged, this, [this] { showUnreadNotices(); });
    showUnreadNotices();
}

// Refreshes on a change of state, not on each signal, as a refresh rebuilds the bar. The flag is
// set first because refresh() builds the action's tooltip from it.
void XBoardHomePage::showUnreadNotices()
{
    const bool unread = m_feed && m_feed->unread();
    if (unread == m_noticesUnread)
        return;
    m_noticesUnread = unread;
    refresh();
}

// Tells whether the mark is really on view, not just whether the feed has news: with unread
// notices it is still false while editing, or when no button was found to carry the dot.
bool XBoardHomePage::noticesUnread() const
{
    return m_noticesUnread && m_noticeDot && !m_noticeDot->isHidden();
}

// The tooltip is also how placeNoticeDot() finds the button, by accessible name, so the choice
// between the two texts must stay the same in both places.
ui::IconButtonData XBoardHomePage::noticeAction()
{
    const auto t = textsOf(this);
    return ui::IconButtonData{.glyph = &bellGlyph(), .onPressed = [this] { openNotices(); },
                              .tooltip = m_noticesUnread ? t.xboardUnreadNotices() : t.xboardNotices()};
}

// The plan card is built when it is first among the shown cards and is then kept, so this is empty
// before that and still answers while the card is hidden.
QString XBoardHomePage::planText() const
{
    return m_planCard ? m_planCard->planText() : QString();
}

QString XBoardHomePage::trafficText() const
{
    return m_planCard ? m_planCard->trafficText() : QString();
}

QString XBoardHomePage::expiryText() const
{
    return m_planCard ? m_planCard->summary()->expiryText() : QString();
}

QString XBoardHomePage::guidanceTitle() const
{
    return m_guidance->isHidden() ? QString() : m_guidance->title();
}

void XBoardHomePage::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    placeSupportCard();
}

void XBoardHomePage::showEvent(QShowEvent* event)
{
    KitWidget::showEvent(event);
    // A home built behind another destination has its bar laid out only now: the dots placed
    // before stood where the buttons had not yet moved, or found no button at all.
    runtime::Scheduler::instance().afterFrame(m_scope.bind([this] { placeSupportCard(); placeNoticeDot(); }));
}

// Puts the card and the unread dot at the support button, which it looks up on each call because
// the bar's buttons are rebuilt. With no card there is nothing to place, and the notices' dot is
// left to its own method.
void XBoardHomePage::placeSupportCard()
{
    if (!m_supportCard)
        return;
    // Below the support button, its right edge under the button's.
    QRect anchor(this->width() - 12, m_supportTop - 8, 0, 0);
    // Until a visible button is found the anchor is an empty rectangle near the right edge: with a
    // width of 400 and a support top of 64 it stands at x 388, y 56. The button is recognised by
    // its accessible name.
    const QString name = textsOf(this).xboardSupport();
    for (auto* button : findChildren<vantor_ui::IconButton*>())
        if (button->accessibleName() == name && button->isVisible())
            anchor = QRect(button->mapTo(this, QPoint(0, 0)), button->size());
    if (m_unreadDot)
        m_unreadDot->placeAt(anchor);
    placeNoticeDot();
    // The card's widget holds its shadow around the outline the geometry gives.
    const int shadow = int(std::ceil(support::SupportPreviewCard::shadowMargin()));
    // The geometry is asked twice, since the height depends on the width. With a shadow of 16, an
    // outline 320 wide fixes the widget at 352; if its contents then make it 132 high, the second
    // call is given 100, and the shadow is added back around the outline it returns.
    const QRect first = support::supportCardGeometry(size(), {}, anchor, 0);
    m_supportCard->setFixedWidth(first.width() + 2 * shadow);
    m_supportCard->adjustSize();
    const QRect outline = support::supportCardGeometry(size(), {}, anchor, m_supportCard->height() - 2 * shadow);
    m_supportCard->setGeometry(outline.adjusted(-shadow, -shadow, shadow, shadow));
    m_supportCard->raise();
}

// Finds the bell by the name noticeAction() gave it, and shows the dot when there are unread
// notices, the bell is present and the page is not being edited.
void XBoardHomePage::placeNoticeDot()
{
    if (!m_noticeDot)
        return;
    const auto t = textsOf(this);
    const QString name = m_noticesUnread ? t.xboardUnreadNotices() : t.xboardNotices();
    vantor_ui::IconButton* bell = nullptr;
    // Tested relative to this page, not with isVisible(), so the bell is also found while the page
    // itself is not yet on screen.
    for (auto* button : findChildren<vantor_ui::IconButton*>())
        if (button->accessibleName() == name && button->isVisibleTo(this))
            bell = button;
    m_noticeDot->setVisible(m_noticesUnread && bell && !m_editing);
    if (bell) {
        m_noticeDot->placeAt(QRect(bell->mapTo(this, QPoint(0, 0)), bell->size()));
        m_noticeDot->raise();
    }
}

void XBoardHomePage::openSupport()
{
    support::showLiveSupport(m_container, m_follower->controller(), this);
}

void XBoardHomePage::updateNodes()
{
    // The card offers the action only with a session and while no sync runs.
    const auto controller = m_follower->controller();
    // Checked here again because the card may have offered the action before the state changed; a
    // press that comes too late does nothing.
    if (!controller || !controller->session() || controller->busy())
        return;
    (void)refreshNodes(controller);
}

void XBoardHomePage::openNotices()
{
    (void)vantor_ui::BaseNavigator::pushPage(this, new XBoardNoticesPage(m_container));
}

// Connects the page to live support once there is a session, and does nothing while the present
// client is live. refresh() calls it on each pass, so a sign-in after the page was built, or a new
// session after a sign-out, is picked up without a signal of its own.
void XBoardHomePage::followSupport()
{
    const auto controller = m_follower->controller();
    if (!m_unreadDot || !controller || (m_supportClient && m_supportClient->isLive()) || !controller->session())
        return;
    // The first client, or a new one after a sign-out closed the last for good. While the page
    // is closed the chat runs on and a reply shows as a card below the button.
    if (m_supportClient)
        m_supportClient->disconnect(this);
    // Host and card were made for the old client, so both go before the new pair is created.
    // Deleting a null pointer is fine, which covers the first client.
    delete m_supportHost;
    delete m_supportCard;
    auto client = m_container.read(kolven::xboard::xboardLiveSupportProvider(controller));
    m_supportHost = new support::SupportBackgroundHost(client, this);
    m_supportCard = new support::SupportPreviewCard(client, [this] { openSupport(); }, this);
    // The client is captured weakly: a strong capture inside its own connection would keep it
    // alive for as long as that connection exists.
    connect(client.get(), &kolven::xboard::XBoardLiveSupport::changed, this, [this, weak = std::weak_ptr(client)] {
        if (const auto c = weak.lock())
            m_unreadDot->setVisible(c->unread());
        placeSupportCard();
    });
    m_supportClient = client;
    // The signal reports later changes; replies already unread when the client is taken up are
    // shown from here.
    m_unreadDot->setVisible(client->unread());
    placeSupportCard();
}

// Redraws the home from present state, in an order that matters: the notice is updated before the
// no-nodes hint, which asks whether the notice is hidden; the editor is opened or closed before
// the cards are laid out; and the plan card is filled after showCards(), which may just have made
// it.
void XBoardHomePage::refresh()
{
    // The page is put together before its first tick draws it.
    if (!m_scaffold)
        return;
    const auto t = textsOf(this);
    const auto controller = m_follower->controller();
    followSupport();
    const std::optional<kolven::xboard::XBoardSubscription> subscription
        = controller ? controller->subscription() : std::nullopt;
    // The time of the clock's last tick, so the page reads as of one minute.
    const std::int64_t now = m_clock ? m_clock->timeMs() : nowMs();
    m_guidance->update(controller);

    // Which cards: the plan alone once it has lapsed, none without a plan, else the chosen ones.
    const std::optional<XBoardSubscriptionStatus> status
        = subscription ? std::optional(subscription->statusAt(now)) : std::nullopt;
    const bool inactive = status && *status != XBoardSubscriptionStatus::active;
    // Narrower than inactive, which also covers an account without a plan. Such an account may
    // still edit its dashboard, while a lapsed one may not.
    const bool lapsed = status == XBoardSubscriptionStatus::expired || status == XBoardSubscriptionStatus::exhausted;
    // A lapse closes the editor without clearing m_editing, so editing comes back if the plan is
    // in order again at a later refresh.
    const bool editing = m_editing && !lapsed;
    // The home tells a failed refresh only while the plan holds and the nodes are fresh: a lapsed
    // plan's card and the saved-nodes pill already say it.
    m_notice->update(controller, !lapsed && controller && !controller->usingSavedNodes());
    const models::AppSettingProps settings = m_container.read(providers::appSettingProvider);
    // The adaptive setting overrides the stored choice without erasing it; the stored widgets
    // count again once the flag is off.
    const dashboard::DashboardWidgets chosen
        = settings.adaptiveXboardDashboard ? models::defaultXboardDashboardWidgets() : settings.xboardDashboardWidgets;
    const dashboard::DashboardWidgets available = xboardHomeAvailableWidgets(m_container.read(providers::unifiedProxyControlProvider),
                                                                  m_container.read(providers::unifiedVpnControlProvider));
    // For example, an account with no plan gets an empty list in normal view and the chosen cards
    // while editing; an expired one gets the plan card alone in both cases.
    dashboard::DashboardWidgets cards;
    if (lapsed) {
        cards = {dashboard::DashboardWidget::profiles};
    } else if (status != XBoardSubscriptionStatus::noPlan || editing) {
        // The outbound card needs something to show: an active or unknown status and a controller
        // with either a ready profile or a running start. While editing it is listed regardless,
        // so that it can be moved or removed.
        const bool outboundShown = editing
            || (!inactive && controller && (controller->profileReady() || m_container.read(providers::isStartProvider)));
        for (dashboard::DashboardWidget kind : shownWidgets(chosen, dashboard::runningPlatform(), available))
            if (kind != dashboard::DashboardWidget::currentOutbound || outboundShown)
                cards.push_back(kind);
    }
    // The no-usable-nodes hint: no ready profile while the plan is in order and nothing runs.
    m_noNodes->setVisible(controller && !controller->profileReady() && !inactive && m_notice->isHidden()
                          && !controller->busy());

    // The existence of the editor is the record of the present mode, so showEditor() runs just
    // when entering or leaving it. A refresh in between passes the new cards to the editor that is
    // already open.
    if (editing != (m_editor != nullptr))
        showEditor(editing, chosen, available, cards);
    else if (m_editor)
        m_editor->setWidgets(cards);
    // Skipped while editing, when the cards' page is out of the scroll area. The refresh that ends
    // editing has already put it back by this point.
    if (!editing)
        showCards(cards);
    if (m_planCard)
        m_planCard->refresh(controller, now);

    // The bar: the page's own actions and Edit dashboard, or Done while editing.
    if (editing) {
        m_scaffold->setTitle(t.editDashboard());
        // Done is the sole action while editing, so neither support nor the notices can be opened
        // over a half-finished arrangement.
        m_scaffold->setActions({}, ui::IconButtonData{.glyph = &vantor_ui::Glyphs::check(),
                                                      .onPressed = [this] { setEditing(false); },
                                                      .tooltip = t.done()});
    } else {
        m_scaffold->setTitle(m_name);
        std::vector<ui::IconButtonData> actions = m_barActions;
        actions.push_back(noticeAction());
        // Left out once the plan has lapsed, as the editor would not open then.
        if (!lapsed)
            actions.push_back(ui::IconButtonData{.glyph = &dashboard::DashboardGlyphs::edit(), .onPressed = [this] { setEditing(true); },
                                                 .tooltip = t.editDashboard()});
        m_scaffold->setActions(std::move(actions));
    }
    reactive::ProviderContainer* c = &m_container;
    // The bar gets a factory and not a widget, and an empty one when there is no download or the
    // page is being edited. It captures the container and not the page, since that is what the
    // button needs.
    m_scaffold->setBarWidget(m_updating && !editing
                                 ? std::function<QWidget*()>([c] { return new dashboard::UpdateProgressButton(*c); })
                                 : std::function<QWidget*()>());
    // The bar is rebuilt after this turn: the dots find their buttons after it.
    runtime::Scheduler::instance().afterFrame(m_scope.bind([this] { placeSupportCard(); placeNoticeDot(); }));
}

// The flag changes at once and the page follows in a microtask. Calling it with the present mode
// does nothing, so a repeated Done or Edit press does not cause another refresh.
void XBoardHomePage::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    // After the press that asked for it: the bar's own button is rebuilt.
    runtime::Scheduler::instance().microtask(m_scope.bind([this] { refresh(); }));
}

dashboard::DashboardWidgets XBoardHomePage::shownCards() const
{
    return m_shownCards;
}

// Null for a card not yet built and for one hidden by the present choice. While the editor is open
// the result does not change, because hiding the cards' page does not mark its children as hidden
// themselves.
QWidget* XBoardHomePage::card(dashboard::DashboardWidget kind) const
{
    const auto it = m_cardViews.find(kind);
    return it == m_cardViews.end() || it->second->isHidden() ? nullptr : it->second;
}

// Makes a new widget on each call. showCards() keeps the result for the page, while the editor
// calls this with a null parent for copies of its own, so m_planCard is set by showCards() and not
// here.
QWidget* XBoardHomePage::cardOf(dashboard::DashboardWidget kind, QWidget* parent)
{
    reactive::ProviderContainer* c = &m_container;
    const auto t = textsOf(this);
    switch (kind) {
    case dashboard::DashboardWidget::currentOutbound: {
        auto* outbound = new dashboard::CurrentOutboundCard(
            m_container,
            {.title = t.xboardNoNodeSelected(),
             .onTap = [c] { c->read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::proxies); },
             .connectionLabels = true},
            parent);
        // Falls back to the text for no selected node when the selection has no name. The same
        // function serves the listener and the first fill, since the listener is there for later
        // changes.
        const auto nodeTitle = [outbound](const kolven::xboard::XBoardNodeSelection& selection) {
            outbound->setTitle(selection.nodeName.value_or(textsOf(outbound).xboardNoNodeSelected()));
        };
        // Owned by the card and not by the page, so a card made for the editor stops listening
        // when the editor goes.
        m_container.listen(outbound, kolven::xboard::xboardNodeSelectionProvider, nodeTitle);
        nodeTitle(m_container.read(kolven::xboard::xboardNodeSelectionProvider));
        return outbound;
    }
    case dashboard::DashboardWidget::outboundMode:
        return new dashboard::OutboundModeCard(m_container, true, parent);
    // The panel's forms: speeds without their totals, counts without the DNS tile.
    case dashboard::DashboardWidget::networkSpeed:
        return new dashboard::NetworkSpeedCard(m_container, false, parent);
    case dashboard::DashboardWidget::connectionStats:
        return new dashboard::ConnectionStatsCard(m_container, false, parent);
    case dashboard::DashboardWidget::profiles: {
        auto* plan = new XBoardProfileCard(m_container, {.onOpen = [this] { openPlanDetails(); },
                                                         .onUpdate = [this] { updateNodes(); }},
                                           parent);
        // Filled at once, because refresh() updates just the plan card held in m_planCard and an
        // editor's copy would start out empty. The clock's time keeps it in step with the rest of
        // the page.
        plan->refresh(m_follower->controller(), m_clock ? m_clock->timeMs() : nowMs());
        return plan;
    }
    default:
        break;
    }
    // Built without a parent and then moved. Qt leaves a widget hidden after setParent(), so it
    // has to be made visible afterwards, as showCards() does.
    QWidget* w = dashboard::buildDashboardCard(m_container, kind);
    w->setParent(parent);
    return w;
}

// Builds the cards that are missing, then lays out the given ones in order. Cards no longer chosen
// are hidden and kept, so bringing one back does not build it again.
void XBoardHomePage::showCards(const dashboard::DashboardWidgets& cards)
{
    QWidget* content = m_noNodes->parentWidget();
    for (dashboard::DashboardWidget kind : cards)
        if (!m_cardViews.contains(kind)) {
            QWidget* w = cardOf(kind, content);
            m_cardViews.emplace(kind, w);
            // The cast holds because cardOf() returns an XBoardProfileCard for this kind.
            if (kind == dashboard::DashboardWidget::profiles)
                m_planCard = static_cast<XBoardProfileCard*>(w);
        }
    // The order counts in this comparison: the same two cards the other way round are a change. An
    // unchanged list leaves the layout alone, which matters because refresh() runs on each tick of
    // the clock.
    if (cards == m_shownCards && m_cardColumn->count() == int(cards.size()))
        return;
    m_shownCards = cards;
    // Deletes the layout's items, not the widgets they stand for; those remain children of the
    // content and are added again below.
    while (m_cardColumn->count() > 0)
        delete m_cardColumn->takeAt(0);
    for (auto& [kind, w] : m_cardViews) {
        const bool shown = std::find(cards.begin(), cards.end(), kind) != cards.end();
        w->setVisible(shown);
    }
    // The lookup cannot fail, as the first loop has built whatever was missing from the list.
    for (dashboard::DashboardWidget kind : cards)
        m_cardColumn->addWidget(m_cardViews.at(kind));
}

// Swaps the scroll area's content between the cards' page and a new editor page. Called when the
// mode changes, so leaving expects an editor page to exist and entering expects none.
void XBoardHomePage::showEditor(bool editing, const dashboard::DashboardWidgets& stored, const dashboard::DashboardWidgets& available,
                                const dashboard::DashboardWidgets& cards)
{
    if (!editing) {
        // Taken out before the other page is set, because setWidget() deletes the widget it
        // replaces.
        m_scroll->takeWidget();
        // Kept under the page until it goes, so it never outlives what its cards read.
        m_editorPage->hide();
        m_editorPage->setParent(this);
        m_editorPage->deleteLater();
        // Cleared now although the page is deleted later: refresh() reads this pointer to tell
        // whether the editor is open.
        m_editor = nullptr;
        m_editorPage = nullptr;
        m_scroll->setWidget(m_cardsPage);
        // setWidget() turns the background fill on, so it is turned off again after each swap to
        // let the page's own background show through.
        m_cardsPage->setAutoFillBackground(false);
        m_cardsPage->show();
        return;
    }
    // The cards' page has to survive the editor, so it is taken out, hidden and given to this
    // page, which then owns it until it goes back.
    m_scroll->takeWidget();
    m_cardsPage->hide();
    m_cardsPage->setParent(this);
    m_editorPage = new QWidget;
    m_editorPage->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(m_editorPage);
    row->setContentsMargins(16, 0, 16, 24);
    ui::padBelowBar(m_editorPage, row, 4);
    dashboard::DashboardEditor::Args args;
    args.platform = dashboard::runningPlatform();
    // The editor starts from the cards as filtered for the platform and the available kinds, and
    // is given the stored choice separately. The two differ when a stored card cannot be shown
    // here.
    args.widgets = cards;
    args.onDone = [this] { setEditing(false); };
    args.savedWidgets = stored;
    args.availableWidgets = available;
    args.cardBuilder = [this](dashboard::DashboardWidget kind) { return cardOf(kind, nullptr); };
    args.labelBuilder = [](dashboard::DashboardWidget kind) -> std::optional<QString> {
        // The plan card carries the panel's own name for it; no override is given for the other
        // kinds.
        if (kind == dashboard::DashboardWidget::profiles)
            return l10n::currentAppLocalizations().xboardMyPlan();
        return std::nullopt;
    };
    reactive::ProviderContainer* c = &m_container;
    // Saving also ends the adaptive setting. If it stayed on, refresh() would keep using the
    // default widgets and the saved arrangement would not appear. Both fields change in one
    // update, so listeners do not see one without the other.
    args.onSave = [c](const dashboard::DashboardWidgets& widgets) {
        c->read(providers::appSettingProvider.notifier())->update([widgets](models::AppSettingProps a) {
            a.xboardDashboardWidgets = widgets;
            a.adaptiveXboardDashboard = false;
            return a;
        });
    };
    args.spacing = 12;
    m_editor = new dashboard::DashboardEditor(m_container, std::move(args));
    m_editor->setMaximumWidth(kXBoardColumnWidth);
    // The stretches of 1, 100 and 1 centre the editor: from 1020 free pixels it would be offered
    // about 1000, and what its maximum width refuses is split between the two sides.
    row->addStretch(1);
    row->addWidget(m_editor, 100);
    row->addStretch(1);
    m_scroll->setWidget(m_editorPage);
    m_editorPage->setAutoFillBackground(false);
}

// Lists the kinds the home can offer, in the order of the full list. It leaves out what the
// platform lacks and, when either unified control is on, both the VPN button and the network
// takeover card.
dashboard::DashboardWidgets xboardHomeAvailableWidgets(bool unifiedProxyControl, bool unifiedVpnControl)
{
    dashboard::DashboardWidgets out;
    for (dashboard::DashboardWidget kind : dashboard::allDashboardWidgets()) {
        if (!supportsPlatform(kind, dashboard::runningPlatform()))
            continue;
        if ((unifiedProxyControl || unifiedVpnControl)
            && (kind == dashboard::DashboardWidget::vpnButton || kind == dashboard::DashboardWidget::networkTakeover))
            continue;
        out.push_back(kind);
    }
    return out;
}

// ---- nodes ---------------------------------------------------------------------------------

XBoardNodesPage::XBoardNodesPage(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container),
      m_follower(new XBoardFollower(container, [this] { rebuild(); }, this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("xboard-nodes"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Arriving from another page, or another current profile, opens the screen at the primary
    // group again; a change of the groups only completes a focus still waiting for them.
    m_page = container.read(providers::currentPageLabelProvider);
    container.listen(this, providers::currentPageLabelProvider, [this](const l10n::PageLabel& page) {
        // Compares with the page before this one: going from the dashboard to the proxies is an
        // arrival, while a repeated notification for the proxies is not and leaves the user's
        // group alone.
        const bool arrived = page == l10n::PageLabel::proxies && m_page != l10n::PageLabel::proxies;
        m_page = page;
        if (arrived) {
            m_focusNeeded = true;
            scheduleFocus();
        }
    });
    m_profileId = container.read(providers::currentProfileIdProvider);
    container.listen(this, providers::currentProfileIdProvider, [this](const std::optional<qint64>& id) {
        // A repeated id is ignored, so an update that keeps the same profile does not send the
        // user back to the primary group.
        if (id == m_profileId)
            return;
        m_profileId = id;
        m_focusNeeded = true;
        scheduleFocus();
    });
    m_hasGroups = !container.read(providers::currentGroupsStateProvider).value->empty();
    container.listen(this, providers::currentGroupsStateProvider, [this](const models::GroupsState& state) {
        m_hasGroups = !state.value->empty();
        // Picks up a focus that found no groups earlier. With none waiting, a change of the groups
        // leads to rebuild() alone, which keeps the proxies view.
        if (m_focusNeeded)
            scheduleFocus();
        rebuild();
    });
    scheduleFocus();
    rebuild();
}

// Empty while hints or the pending body are shown, even if a group was focused before.
std::optional<QString> XBoardNodesPage::groupName() const
{
    return m_bodyKind == Body::proxies ? m_focusedGroup : std::nullopt;
}

// Merges requests: arriving with a new profile in the same frame asks twice but runs focus() once.
// The delay also lets the providers settle before the groups are read.
void XBoardNodesPage::scheduleFocus()
{
    if (m_focusScheduled)
        return;
    m_focusScheduled = true;
    runtime::Scheduler::instance().afterFrame(m_scope.bind([this] { focus(); }));
}

// Opens the page at the primary group for the present mode, clears the search text so that no old
// filter hides its nodes, and replaces the proxies view.
void XBoardNodesPage::focus()
{
    m_focusScheduled = false;
    // Without groups the need stays set, and the groups listener schedules another try when some
    // arrive. The scheduled flag is cleared before this, or that try would be refused.
    if (!m_focusNeeded || m_container.read(providers::currentGroupsStateProvider).value->empty())
        return;
    const auto profile = m_container.read(providers::currentProfileProvider);
    const models::GroupList groups = m_container.read(providers::groupsProvider);
    const models::Mode mode = m_container.read(providers::patchClashConfigProvider).mode;
    const std::optional<QString> primary = kolven::xboard::xboardPrimaryGroupName(groups, mode);
    if (profile && primary)
        m_container.read(providers::proxiesActionProvider.notifier())->focusCurrentGroup(*primary);
    m_container.read(providers::queryProvider(providers::QueryTag::proxies).notifier())->setState(QString());
    // May be empty when the groups have no primary one. The focus counts as done even so, and the
    // view is built without a group.
    m_focusedGroup = primary;
    m_focusNeeded = false;
    // A new generation makes rebuild() discard the present view and not just update its action.
    ++m_generation;
    rebuild();
}

// A running sync shows as loading. The press handler is set when there is a session and no sync,
// so a signed-out account sees the action without being able to use it.
vantor_ui::IconButtonData XBoardNodesPage::updateAction()
{
    const auto controller = m_follower->controller();
    const bool busy = controller && controller->busy();
    const bool usable = controller && !busy && controller->session();
    vantor_ui::IconButtonData action{.glyph = &dashboard::DashboardGlyphs::refresh(), .tooltip = textsOf(this).updateNodes(),
                                     .isLoading = busy};
    if (usable)
        action.onPressed = [this] { updateNodes(); };
    return action;
}

// Runs the controller's refresh and then tells the outcome in a banner, with the reason for
// missing nodes when there is no error.
void XBoardNodesPage::updateNodes()
{
    const auto controller = m_follower->controller();
    if (!controller || controller->busy() || !controller->session())
        return;
    // The lambda has no captures on purpose: the closure is gone after this statement, while
    // parameters are copied into the coroutine frame and are still there after the wait.
    [](runtime::ScopeRef scope, XBoardNodesPage* self, std::shared_ptr<XBoardController> controller) -> QCoro::Task<void> {
        // The code below uses the page, so the wait goes through the scope's guard and not
        // directly to the controller.
        co_await scope.guard(controller->refresh());
        const auto t = textsOf(self);
        auto& dialogs = ui::Dialogs::instance();
        // Tested before the general failure, because saved nodes come with an error as well and
        // would otherwise be reported as a plain one.
        if (controller->error() && controller->usingSavedNodes())
            co_return dialogs.showBanner(t.xboardUsingSavedNodes(), vantor_ui::BannerLevel::warning);
        if (const auto failure = controller->error())
            co_return dialogs.showBanner(kolven::xboard::xboardFailureLabel(t, *failure), vantor_ui::BannerLevel::error);
        if (controller->profileReady())
            co_return dialogs.showBanner(t.geoUpdated(t.nodeList()), vantor_ui::BannerLevel::info);
        // Reached when the refresh gave no error and yet no ready profile. The subscription's
        // status gives a more exact reason; an active plan, or no subscription, keeps this general
        // text.
        QString text = t.xboardNoUsableNodes();
        if (const auto subscription = controller->subscription()) {
            switch (subscription->statusAt(nowMs())) {
            case XBoardSubscriptionStatus::noPlan:
                text = t.xboardPlanNeededHint();
                break;
            case XBoardSubscriptionStatus::expired:
                text = t.xboardPlanExpiredHint();
                break;
            case XBoardSubscriptionStatus::exhausted:
                text = t.xboardTrafficExhaustedHint();
                break;
            case XBoardSubscriptionStatus::active:
                break;
            }
        }
        dialogs.showBanner(text, vantor_ui::BannerLevel::info);
    }(m_scope.ref(), this, controller);
}

// Chooses between the proxies view and the hints. The view needs groups, a finished focus and a
// plan that is not inactive; a missing subscription does not count as inactive.
void XBoardNodesPage::rebuild()
{
    const auto controller = m_follower->controller();
    const auto subscription = controller ? controller->subscription() : std::nullopt;
    const bool inactive = subscription && subscription->statusAt(nowMs()) != XBoardSubscriptionStatus::active;
    if (m_hasGroups && !m_focusNeeded && !inactive) {
        // The same generation means the same group, so the view stays and just its action is
        // renewed. Building it again on each change of the controller would lose what the user has
        // scrolled or opened.
        if (m_bodyKind == Body::proxies && m_bodyGeneration == m_generation) {
            static_cast<proxies::ProxiesView*>(m_body)->setLeadingAction(updateAction());
            return;
        }
        if (m_body)
            m_body->deleteLater();
        // The guidance sat inside the body now being deleted, so the pointer must not be used
        // again.
        m_guidance = nullptr;
        m_body = new proxies::ProxiesView(m_container, m_focusedGroup, updateAction(), false);
        m_bodyKind = Body::proxies;
        m_bodyGeneration = m_generation;
        m_bodySignature.clear();
        m_layout->addWidget(m_body);
        return;
    }
    // With groups and a plan in order, the branch above was missed because a focus is still due;
    // that is the pending case. Otherwise the hints explain what is missing.
    showHints(m_hasGroups && !inactive, inactive);
}

// Shows an empty page with the update action while a focus is pending, or else the guidance and
// rows that lead on from a lack of nodes.
void XBoardNodesPage::showHints(bool pending, bool inactive)
{
    const auto controller = m_follower->controller();
    const bool busy = controller && controller->busy();
    // The rows change with what they offer; the guidance follows the controller in place.
    const QString signature = QStringLiteral("%1%2%3%4").arg(pending).arg(inactive).arg(bool(controller)).arg(busy);
    if (m_bodyKind == Body::hints || m_bodyKind == Body::pending) {
        if (signature == m_bodySignature) {
            // Same rows, so the present body stays and is brought up to date in place: first the
            // bar's action, then the guidance if there is one.
            if (auto* scaffold = qobject_cast<ui::Scaffold*>(m_body))
                scaffold->setBar(updateAction(), {}, {}, {});
            if (m_guidance)
                m_guidance->update(controller);
            return;
        }
    }
    if (m_body)
        m_body->deleteLater();
    m_guidance = nullptr;
    m_bodySignature = signature;
    m_bodyKind = pending ? Body::pending : Body::hints;
    m_bodyGeneration = -1;
    const auto t = textsOf(parentWidget() ? parentWidget() : this);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = centredColumn(column);
    QWidget* content = column->parentWidget();
    if (!pending) {
        if (controller) {
            m_guidance = new XBoardSubscriptionGuidance(m_container, false, content);
            column->addWidget(m_guidance);
            m_guidance->update(controller);
        }
        // With an inactive plan the guidance stands alone, since neither another mode nor a sync
        // is what such an account needs first.
        if (!inactive) {
            reactive::ProviderContainer* c = &m_container;
            auto* hint = ui::ListItem::plain({.title = t.xboardNoUsableNodes(), .grouped = true, .wholeTitle = true});
            hint->setObjectName(QStringLiteral("xboard-no-usable-nodes"));
            std::vector<QWidget*> rows{hint};
            auto* rule = ui::ListItem::plain({.title = t.xboardUseRuleMode(), .onTap = [c] {
                c->read(providers::patchClashConfigProvider.notifier())->update([](models::PatchClashConfig p) {
                    p.mode = models::Mode::rule;
                    return p;
                });
            }, .grouped = true});
            rule->setObjectName(QStringLiteral("xboard-nodes-rule-mode"));
            rule->setAccessibleName(t.xboardUseRuleMode());
            rows.push_back(rule);
            if (controller) {
                // Left empty during a sync, and the row is disabled as well. The busy digit in the
                // signature brings the row back to life when the sync ends.
                std::function<void()> sync;
                if (!busy)
                    sync = [this] { updateNodes(); };
                auto* row = ui::ListItem::plain({.title = t.xboardSync(), .onTap = std::move(sync), .grouped = true});
                row->setObjectName(QStringLiteral("xboard-nodes-sync"));
                row->setAccessibleName(t.xboardSync());
                row->setEnabled(!busy);
                rows.push_back(row);
            }
            auto* account = ui::ListItem::plain({.title = t.xboardAccount(), .onTap = [c] {
                c->read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::xboardAccount);
            }, .grouped = true});
            account->setObjectName(QStringLiteral("xboard-nodes-account"));
            account->setAccessibleName(t.xboardAccount());
            rows.push_back(account);
            QWidget* group = vantor_ui::generateGroup(rows);
            group->setParent(content);
            column->addWidget(group);
        }
    }
    column->addStretch(1);
    m_body = new ui::Scaffold({.title = l10n::pageLabel(l10n::PageLabel::proxies), .body = scroll,
                               .primaryAction = updateAction()});
    m_layout->addWidget(m_body);
}

// ---- notices -------------------------------------------------------------------------------

XBoardNoticesPage::XBoardNoticesPage(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("xboard-notices"));
    // Watched while the page lives, so that the feed stays open.
    m_feed = container.listen(kolven::xboard::xboardNoticeFeedProvider,
                              [](const reactive::AsyncValue<std::shared_ptr<kolven::xboard::XBoardNoticeFeed>>&) {});
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = centredColumn(column);
    // The column is kept as the list that show() empties and fills; the scaffold around it is
    // built once.
    m_list = column;
    addToPage(this, new ui::Scaffold(textsOf(parent).xboardNotices(), scroll));
    load();
}

// One entry per notice in the same order, with an empty string where a notice has no title, so an
// index here also fits the notices.
QStringList XBoardNoticesPage::titles() const
{
    QStringList out;
    for (const auto& notice : m_notices)
        out << (notice.contains("title") ? kolven::xboard::xboardTextForm(notice["title"]) : QString());
    return out;
}

// Fetches the notices and redraws twice: at once for the waiting line, then for the result. A call
// during a running load is ignored, so a load cannot overtake another.
void XBoardNoticesPage::load()
{
    if (m_loading)
        return;
    m_loading = true;
    m_error.reset();
    show();
    // What the coroutine needs is passed as parameters, since the closure does not outlive this
    // statement but the frame does. Both waits go through the guard, because the page is used
    // after them.
    [](runtime::ScopeRef scope, XBoardNoticesPage* self, reactive::ProviderContainer* container) -> QCoro::Task<void> {
        std::exception_ptr failure;
        std::optional<kolven::xboard::XBoardNoticeLoad> result;
        std::shared_ptr<kolven::xboard::XBoardNoticeFeed> feed;
        try {
            feed = co_await scope.guard(container->read(kolven::xboard::xboardNoticeFeedProvider.future()));
            if (feed)
                result = co_await scope.guard(feed->load());
        } catch (...) {
            // The exception is kept and not handled here, so success and failure share the path
            // below that ends the loading state and redraws.
            failure = std::current_exception();
        }
        self->m_loading = false;
        // With neither a result nor a failure, as when there is no feed, the notices held before
        // remain and no error is shown.
        if (result) {
            self->m_notices = result->notices;
            // Marked as read after they were taken over for display; a failed load does not come
            // here and leaves the unread state as it was.
            if (feed)
                (void)feed->markRead(*result);
        } else if (failure) {
            self->m_error = xboardError(textsOf(self), failure);
        }
        self->show();
    }(m_scope.ref(), this, &m_container);
}

// Redraws the list as waiting, error or notices, in that order of precedence. It hides QWidget's
// method of the same name, so calling show() through this class redraws the list and does not make
// the page visible.
void XBoardNoticesPage::show()
{
    QWidget* content = m_list->parentWidget();
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // Deleted later because the Retry button in the error banner starts load(), which comes
        // here while that button's press is still being handled. The layout item has no such tie
        // and goes at once.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto t = textsOf(this);
    if (m_loading) {
        auto* wait = textLine(content, vantor_ui::AppTextStyle::body, false, 1, true);
        wait->setText(QStringLiteral("…"));
        m_list->addWidget(wait, 0, Qt::AlignHCenter);
    } else if (m_error) {
        // Notices from an earlier successful load are kept behind an error but not drawn; a
        // successful retry replaces them.
        auto banner = makeErrorBanner(content);
        banner.label->setText(*m_error);
        banner.box->setAccessibleName(*m_error);
        banner.box->show();
        auto* retry = new vantor_ui::TextButton({.label = t.retry(), .onPressed = [this] { load(); }}, banner.actions);
        banner.actions->layout()->addWidget(retry);
        banner.actions->show();
        m_list->addWidget(banner.box);
    } else {
        // An empty list is a valid result and is told as such, unlike an error, which offers a
        // retry.
        if (m_notices.empty()) {
            auto* none = textLine(content, vantor_ui::AppTextStyle::body, false, 1, true);
            none->setText(t.noData());
            m_list->addWidget(none, 0, Qt::AlignHCenter);
        }
        for (const auto& notice : m_notices)
            m_list->addWidget(new XBoardNoticeCard(notice, content));
    }
    // Added on each redraw because the loop at the top also removes the previous stretch. It keeps
    // a short list at the top of the page.
    m_list->addStretch(1);
}

} // namespace kolven::views::xboard
