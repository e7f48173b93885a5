/*
 * Builds two sheets around the panel subscription: one that buys a renewal or a traffic reset, and
 * one that shows the plan's details and opens the first. The purchase sheet runs load(), then
 * fetch(), then rebuild(). fetch() asks the panel for the plan and its prices and stores a result
 * only if no newer fetch has started, and rebuild() replaces the whole body with the one matching
 * the stored state. The details sheet works differently: its rebuild() swaps between a sign-in
 * page and a body created once per sign-in, and refresh() then writes current values into that
 * body. Controller changes go through rebuild(), while profile changes need only refresh().
 */
#include "views/xboard/xboard_plan_sheets.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "platform/runtime/scheduler.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "ui/scaffold.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/proxies/external_providers_view.h"
#include "views/support/live_support_page.h"
#include "views/xboard/xboard_auth_page.h"
#include "views/xboard/xboard_commerce.h"
#include "ui/xboard_desktop_form.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/media.h"
#include "xboard/api.h"
#include "xboard/controller.h"
#include "xboard/json_readers.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardException;
using kolven::xboard::XBoardFailure;
using kolven::xboard::XBoardSubscription;
using kolven::xboard::XBoardSubscriptionStatus;
using Json = nlohmann::ordered_json;

namespace {

// Takes a page part out at once and lets it go once its own events are done (a Retry pressed in
// it may still be on the stack).
void dropLater(QLayout* layout, QWidget*& widget)
{
    if (!widget)
        return;
    // Deletion waits for the event loop, so the widget is hidden and taken out of the layout now,
    // or it would share the space with its replacement. The caller's pointer is nulled through the
    // reference, which lets later null checks tell that the part is gone.
    widget->hide();
    layout->removeWidget(widget);
    widget->deleteLater();
    widget = nullptr;
}

// "false", 0 and "0" (and, where asked, the text "false") say no.
bool saysNo(const Json& plan, const char* key, bool falseText)
{
    // A flag counts as a refusal only when it is present and explicit. A missing key, a null or an
    // unrelated text all fall through to false, so a plan without the flag is treated as allowed.
    if (!plan.contains(key))
        return false;
    const Json& v = plan[key];
    if (v.is_boolean())
        return !v.get<bool>();
    if (v.is_number())
        return v == 0;
    if (v.is_string()) {
        const auto text = v.get<std::string>();
        return text == "0" || (falseText && text == "false");
    }
    return false;
}

QWidget* clear(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

} // namespace

bool shouldShowXBoardTrafficReset(const std::optional<XBoardSubscription>& subscription)
{
    // Without a positive allowance there is no share to compute, and this return also keeps the
    // division below from dividing by zero.
    if (!subscription || subscription->transferEnable <= 0)
        return false;
    // Both sides become doubles first, since integer division would give 0 until the allowance is
    // used up. The comparison is strict: 90 used of 100 does not offer a reset, 91 of 100 does.
    return double(subscription->upload + subscription->download) / double(subscription->transferEnable) > 0.9;
}

// ---- plan purchase sheet -------------------------------------------------------------------

XBoardPlanPurchaseSheet::XBoardPlanPurchaseSheet(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("xboard-plan-purchase"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    load();
}

void XBoardPlanPurchaseSheet::load()
{
    // Once the purchase page has taken over it stays.
    if (m_plan && m_period)
        return;
    // The loading state is set and drawn before fetch() starts. A QCoro task runs at once up to
    // its first suspension, so with nothing to request fetch() can finish inside this call, and
    // setting the flag afterwards would leave the sheet loading for good.
    m_loading = true;
    m_error = nullptr;
    rebuild();
    (void)fetch();
}

// Works out whether the subscription's plan can be bought and for which period. Everything is
// collected in locals and copied to the members only at the end, so a failed or superseded run
// leaves no half-filled state. Finishing with neither a plan nor a failure is a normal outcome:
// rebuild() then shows the shop or the unavailable text.
QCoro::Task<void> XBoardPlanPurchaseSheet::fetch()
{
    // Each run takes a new number. After the awaits the number is compared with the member, so
    // when two runs overlap only the latest one touches the sheet.
    const int generation = ++m_generation;
    auto scope = m_scope.ref();
    // The copy in the coroutine frame keeps the controller alive across the awaits.
    const auto controller = m_args.controller;
    std::exception_ptr failure;
    std::optional<Json> plan;
    std::optional<QString> period;
    QString currency;
    try {
        const std::optional<XBoardSubscription> subscription = controller ? controller->subscription() : std::nullopt;
        // 0 stands for "no plan to look up" and skips the requests below.
        const std::int64_t planId = subscription && subscription->planId ? *subscription->planId : 0;
        const bool expired = subscription && subscription->statusAt(nowMs()) == XBoardSubscriptionStatus::expired;
        // An expired subscription is not looked up for a reset, nor for a renewal when
        // skipExpiredRenewal is set. Both then end without a plan and without an error, so a
        // renewal that also has shopWhenUnavailable goes straight to the shop.
        if (controller && planId > 0 && !((m_args.reset || m_args.skipExpiredRenewal) && expired)) {
            std::optional<Json> answer;
            // The inner try separates a refusal from a failure. A response failure that carries a
            // message leaves answer empty and counts as "not on offer", while other errors are
            // rethrown to the outer catch and end up in the error banner with its Retry.
            try {
                answer = co_await scope.guard(controller->request(QStringLiteral("user/plan/fetch"), std::nullopt,
                                                                  Json{{"id", planId}}, true));
            } catch (const XBoardException& e) {
                // The panel refusing the lookup in its own words: the plan is not on offer.
                if (e.failure() != XBoardFailure::response || !e.message())
                    throw;
            }
            // An empty answer and an answer without "data" both become a null value, which the
            // next check treats as no plan.
            const Json data = answer && answer->contains("data") ? (*answer)["data"] : Json();
            if (!data.is_null()) {
                Json found = kolven::xboard::xboardMap(data);
                // The returned plan must be the one asked for. A different or missing id is
                // reported as a failure instead of offering the user another plan's prices.
                if (kolven::xboard::xboardInt(found.contains("id") ? found["id"] : Json()) != planId)
                    throw XBoardException(XBoardFailure::response);
                // The text "false" counts as a refusal for show and sell but not for renew, where
                // only a false boolean, a zero or the text "0" does.
                const bool renewable = !saysNo(found, "renew", false);
                const bool onSale = !saysNo(found, "show", true) && !saysNo(found, "sell", true);
                // The renew flag must allow it for renewals and resets alike. Being on sale
                // matters only when the shop is the fallback: with shopWhenUnavailable off, a plan
                // hidden from sale can still be used by its subscriber.
                if (renewable && (onSale || !m_args.shopWhenUnavailable)) {
                    const XBoardPriceTable prices = xboardPurchasePrices(found, subscription, nowMs());
                    for (const auto& [key, amount] : prices) {
                        // A reset accepts only the reset_price entry, and a renewal takes the
                        // first entry in table order that is not reset_price. A table holding
                        // nothing but reset_price therefore gives a renewal no period, and the
                        // plan counts as unavailable.
                        if (m_args.reset ? key == QLatin1String("reset_price") : key != QLatin1String("reset_price")) {
                            period = key;
                            break;
                        }
                    }
                    if (period) {
                        // The currency is requested only once there is a price to show. If this
                        // request fails, plan is still unset, so the user gets the error state and
                        // not a purchase page without its currency.
                        const Json config = co_await scope.guard(
                            controller->request(QStringLiteral("user/comm/config"), std::nullopt, std::nullopt, true));
                        const Json values = kolven::xboard::xboardMap(config.contains("data") ? config["data"] : Json());
                        if (values.contains("currency") && !values["currency"].is_null())
                            currency = kolven::xboard::xboardTextForm(values["currency"]);
                        plan = std::move(found);
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer fetch owns the state by now, so this run leaves without clearing m_loading or
    // redrawing.
    if (generation != m_generation)
        co_return;
    m_loading = false;
    m_error = failure;
    // Plan and period are stored together or not at all. load() and rebuild() test them as a pair,
    // and once both are set the sheet stays on the purchase page.
    if (plan && period) {
        m_plan = std::move(plan);
        m_period = std::move(period);
        m_currency = currency;
    }
    rebuild();
}

// Replaces the body according to the stored state, with the first match winning: purchase page,
// shop, then a scaffold holding the loading indicator, the error or the unavailable text. m_shown
// records which one was chosen.
void XBoardPlanPurchaseSheet::rebuild()
{
    dropLater(m_layout, m_body);
    const auto t = textsOf(parentWidget() ? parentWidget() : this);
    if (m_plan && m_period) {
        m_shown = QStringLiteral("purchase");
        m_body = new XBoardPurchasePage(m_container, *m_plan, *m_period, m_currency, m_args.controller, this);
        m_layout->addWidget(m_body);
        return;
    }
    // The shop appears only after a lookup has ended without an error. Without the other two
    // conditions it would flash up during loading and hide a failure the user could retry.
    if (m_args.shopWhenUnavailable && !m_loading && !m_error) {
        m_shown = QStringLiteral("shop");
        m_body = new XBoardShopPage(m_container, this);
        m_layout->addWidget(m_body);
        return;
    }
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = centredColumn(column);
    QWidget* content = column->parentWidget();
    if (m_loading) {
        m_shown = QStringLiteral("loading");
        column->addSpacing(24);
        column->addWidget(new vantor_ui::ActivityIndicator(std::nullopt, std::nullopt, false, content), 0,
                          Qt::AlignHCenter);
    } else if (m_error) {
        m_shown = QStringLiteral("error");
        auto banner = makeErrorBanner(content);
        const QString text = xboardError(t, m_error);
        banner.label->setText(text);
        banner.box->setAccessibleName(text);
        banner.box->show();
        auto* retry = new vantor_ui::TextButton({.label = t.retry(), .onPressed = [this] { load(); }}, banner.actions);
        retry->setObjectName(QStringLiteral("xboard-retry"));
        banner.actions->layout()->addWidget(retry);
        banner.actions->show();
        column->addWidget(banner.box);
    } else {
        m_shown = QStringLiteral("unavailable");
        auto* text = textLine(content, vantor_ui::AppTextStyle::body, false, 6, true);
        text->setObjectName(QStringLiteral("xboard-plan-unavailable"));
        text->setText(m_args.reset ? t.xboardResetUnavailable() : t.xboardRenewUnavailable());
        column->addWidget(text);
        reactive::ProviderContainer* container = &m_container;
        // The by-reference capture is fine because row is only called inside this function. The
        // handlers passed to it run long after rebuild() has returned, so they must capture by
        // value, as the two below do with the container pointer and the controller.
        const auto row = [&](const QString& title, const char* key, std::function<void()> onPressed) {
            QVBoxLayout* card = cardColumn(content, column, QString::fromLatin1(key), false, std::move(onPressed));
            auto* label = textLine(card->parentWidget(), vantor_ui::AppTextStyle::body, true, 1);
            label->setText(title);
            card->addWidget(label);
            // cardColumn() returns the column inside the card, not the card itself. The card is
            // the item just added last to the outer column, so it is fetched from there to carry
            // the accessible name.
            column->itemAt(column->count() - 1)->widget()->setAccessibleName(title);
        };
        row(t.xboardShop(), "xboard-plan-unavailable-shop", [this, container] {
            (void)vantor_ui::BaseNavigator::pushPage(this, new XBoardShopPage(*container));
        });
        const auto controller = m_args.controller;
        row(t.xboardSupport(), "xboard-plan-unavailable-support",
            [this, container, controller] { support::showLiveSupport(*container, controller, this); });
    }
    column->addStretch(1);
    auto* scaffold = new ui::Scaffold(m_args.reset ? t.xboardBuyReset() : t.xboardRenewPlan(), scroll);
    scaffold->setLoading(m_loading);
    m_body = scaffold;
    m_layout->addWidget(m_body);
}

// The builder holds the container by pointer and the arguments by copy, so the container has to
// outlive the form.
QCoro::Task<void> showXBoardPlanPurchase(QWidget* context, reactive::ProviderContainer& container,
                                         XBoardPlanPurchaseSheet::Args args)
{
    reactive::ProviderContainer* c = &container;
    co_await showXBoardPurchaseForm(context, [c, args]() -> QWidget* { return new XBoardPlanPurchaseSheet(*c, args); });
}

// ---- plan details --------------------------------------------------------------------------

std::optional<XBoardSubscription> xboardPlanDetailSubscription(const std::optional<XBoardSubscription>& subscription,
                                                              const std::optional<models::Profile>& profile)
{
    // The controller's own subscription wins. Only without it are the profile's traffic figures
    // turned into a substitute, which has no reset date and therefore shows the reset as not
    // scheduled.
    if (subscription)
        return subscription;
    if (!profile || !profile->subscriptionInfo)
        return std::nullopt;
    const auto& info = *profile->subscriptionInfo;
    XBoardSubscription made;
    made.planName = profile->label;
    made.upload = info.upload;
    made.download = info.download;
    made.transferEnable = info.total;
    // The profile counts seconds and the subscription milliseconds: 1700000000 becomes
    // 1700000000000. A value of 0 or less leaves the expiry unset, which refresh() shows as no
    // expiry for a subscription that has a plan.
    if (info.expire >= 1)
        made.expiresAtMs = info.expire * 1000;
    return made;
}

XBoardPlanDetailSheet::XBoardPlanDetailSheet(reactive::ProviderContainer& container,
                                             std::shared_ptr<XBoardController> controller, QWidget* parent)
    : KitWidget(parent), m_container(container), m_controller(std::move(controller)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("xboard-plan-details"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_controller)
        connect(m_controller.get(), &XBoardController::changed, this, [this] { rebuild(); });
    container.listen(this, providers::profilesStateProvider, [this](const models::ProfilesState&) { refresh(); });
    rebuild();
}

XBoardPlanDetailSheet::~XBoardPlanDetailSheet() = default;

// Keeps exactly one of m_signIn and m_body alive, depending on the session. It runs on every
// controller change, so each branch creates its part only when it is not there yet.
void XBoardPlanDetailSheet::rebuild()
{
    const bool signedIn = m_controller && m_controller->session();
    if (!signedIn) {
        // An existing sign-in page is left alone, since recreating it on each controller change
        // would throw away what the user has typed.
        if (m_signIn)
            return;
        dropLater(m_layout, m_body);
        // These point into the body that was just scheduled for deletion. Emptying them matters at
        // once, because the body can still receive a resize before it is deleted, and
        // eventFilter() and fitTiles() take an empty list as the sign to stop.
        m_tiles.clear();
        m_tileLabels.clear();
        m_tileCards.clear();
        m_providers = nullptr;
        m_signIn = new XBoardAuthPage(m_container, m_controller, XBoardAuthPage::Mode::login, QString(), this);
        m_layout->addWidget(m_signIn);
        return;
    }
    dropLater(m_layout, m_signIn);
    // The body is built once per sign-in and later calls only refresh its values, so the scroll
    // position survives controller updates.
    if (!m_body) {
        const auto t = textsOf(parentWidget() ? parentWidget() : this);
        QVBoxLayout* column = nullptr;
        QScrollArea* scroll = centredColumn(column);
        QWidget* content = column->parentWidget();
        // The tiles are measured at the column's own width, which settles after the sheet's.
        content->installEventFilter(this);
        m_notice = new XBoardRefreshNotice(content);
        column->addWidget(m_notice);

        // Plan, validity, expiry date and next reset: two tiles to a row, all of one height.
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        // The order here is shared with the values array in refresh(), and the three tile vectors
        // are filled in step so that one index means the same tile in each. Changing the order in
        // one place puts values under the wrong label.
        const QString labels[] = {t.xboardPlan(), t.xboardValidity(), t.xboardExpiryDate(), t.xboardNextTrafficReset()};
        const char* ids[] = {"name", "remaining", "expiry", "reset"};
        for (int i = 0; i < 4; ++i) {
            auto* inner = clear(nullptr);
            auto* lines = new QVBoxLayout(inner);
            lines->setContentsMargins(0, 0, 0, 0);
            // This spacing of 2 and the card padding of 16 and 14 below are repeated as numbers in
            // fitTiles(), so they have to change together.
            lines->setSpacing(2);
            // The plan's name is cut after two lines; a date or a day count wraps whole.
            auto* value = textLine(inner, vantor_ui::AppTextStyle::subheadline, true,
                                   i == 0 ? 2 : std::numeric_limits<int>::max());
            value->setAlignment(Qt::AlignCenter);
            auto* label = textLine(inner, vantor_ui::AppTextStyle::footnote, false, 2, true);
            label->setAlignment(Qt::AlignCenter);
            label->setText(labels[i]);
            // Equal stretches above and below keep the text centred when the tile is made taller
            // than its own content.
            lines->addStretch(1);
            lines->addWidget(value);
            lines->addWidget(label);
            lines->addStretch(1);
            auto* tile = new vantor_ui::Card({.inert = true, .padding = QMarginsF(16, 14, 16, 14)}, inner, content);
            tile->setObjectName(QStringLiteral("xboard-plan-") + QString::fromLatin1(ids[i]));
            // Fills the grid row by row: tile 2 lands in row 1, column 0.
            grid->addWidget(tile, i / 2, i % 2);
            m_tiles.push_back(value);
            m_tileLabels.push_back(label);
            m_tileCards.push_back(tile);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);

        m_email = textLine(content, vantor_ui::AppTextStyle::subheadline, false, 1, true);
        m_email->setObjectName(QStringLiteral("xboard-plan-account-details"));
        column->addWidget(m_email);

        QVBoxLayout* traffic = cardColumn(content, column, QStringLiteral("xboard-plan-traffic"));
        traffic->setSpacing(4);
        QWidget* trafficBox = traffic->parentWidget();
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        // The figures keep their line while the update time beside them can wrap: the wider of
        // the two gives way first.
        m_traffic = textLine(trafficBox, vantor_ui::AppTextStyle::subheadline, false, 2);
        line->addWidget(m_traffic, 0);
        m_updated = textLine(trafficBox, vantor_ui::AppTextStyle::footnote, false, 3, true);
        m_updated->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(m_updated, 1);
        traffic->addLayout(line);
        m_bar = new vantor_ui::LinearProgressIndicator(0.0, std::nullopt, 4, trafficBox);
        traffic->addWidget(m_bar);

        column->addSpacing(20);
        m_renew = new vantor_ui::FilledButton({.label = t.xboardRenewPlan(), .onPressed = [this] { renew(); }}, content);
        m_renew->setObjectName(QStringLiteral("xboard-plan-renew"));
        m_renew->setAccessibleName(t.xboardRenewPlan());
        m_renew->setMinimumSize(64, 48);
        column->addWidget(m_renew);
        column->addSpacing(10);
        m_reset = new vantor_ui::FilledButton({.label = t.xboardResetTraffic(), .onPressed = [this] { resetTraffic(); }},
                                              content);
        m_reset->setObjectName(QStringLiteral("xboard-plan-reset-traffic"));
        m_reset->setAccessibleName(t.xboardResetTraffic());
        m_reset->setMinimumSize(64, 48);
        column->addWidget(m_reset);
        m_resetSpace = clear(content);
        // Equal to the reset button's minimum height, so swapping the button for this blank does
        // not move what lies around it.
        m_resetSpace->setFixedHeight(48);
        column->addWidget(m_resetSpace);
        // The plan's profile stands in for the dashboard's profile here, so its details carry
        // what the profile's do: the core's external providers, while it reports some.
        m_providers = new proxies::ExternalProvidersView(m_container, {}, content);
        // The column already insets its cards; the list's own side inset would indent it past them.
        if (auto* own = m_providers->layout())
            own->setContentsMargins(0, 0, 0, own->contentsMargins().bottom());
        column->addWidget(m_providers);
        // The list goes with the body, which a sign-out drops later than this sheet forgets it.
        m_container.listen(m_providers, providers::providersProvider,
                           [this, view = m_providers](const std::vector<models::ExternalProvider>& list) {
                               // The list is captured as view because m_providers may be null or
                               // point to a newer list by the time this runs. holdResetPlace()
                               // reads m_reset and m_resetSpace, so both are created before this
                               // listener is registered.
                               view->setProviders(list);
                               view->setVisible(!list.empty());
                               if (view == m_providers)
                                   holdResetPlace();
                           }, true);
        column->addStretch(1);

        m_scaffold = new ui::Scaffold(t.xboardMyPlan(), scroll);
        m_body = m_scaffold;
        m_layout->addWidget(m_body);
    }
    refresh();
}

// Writes the current session, subscription and profile into the existing body without creating
// widgets. The profile listener calls it even while the sign-in page is up, hence the check for a
// body and a session first.
void XBoardPlanDetailSheet::refresh()
{
    if (!m_body || !m_controller || !m_controller->session())
        return;
    const auto t = textsOf(this);
    m_notice->update(m_controller);
    const auto session = m_controller->session();
    const std::optional<models::Profile> profile
        = m_container.read(providers::profileProvider(std::optional<qint64>(session->profileId)));
    const std::optional<XBoardSubscription> subscription
        = xboardPlanDetailSubscription(m_controller->subscription(), profile);
    // A single reading of the clock serves the status, the remaining days and the update time, so
    // they cannot disagree within one refresh.
    const std::int64_t now = nowMs();
    const bool hasPlan = subscription && subscription->statusAt(now) != XBoardSubscriptionStatus::noPlan;
    const QString name = subscription && subscription->planName ? subscription->planName->trimmed() : QString();
    QString validity = t.noData();
    QString expiry = t.noData();
    // Three cases: no plan leaves both tiles at "no data", a plan without an expiry date says so
    // in both, and a dated plan shows the remaining days and the date.
    if (hasPlan && !subscription->expiresAtMs) {
        validity = t.xboardNoExpiry();
        expiry = t.xboardNoExpiry();
    } else if (hasPlan) {
        validity = xboardDaysText(t, subscription->remainingDaysAt(now * 1000).value_or(0));
        expiry = xboardDateText(*subscription->expiresAtMs);
    }
    QString reset = t.noData();
    // Depends only on there being a subscription, not on hasPlan, so this tile can have a text
    // while validity and expiry show no data.
    if (subscription)
        reset = subscription->nextResetAtMs ? xboardDateText(*subscription->nextResetAtMs)
                                            : t.xboardResetNotScheduled();
    const QString values[] = {name.isEmpty() ? t.noData() : name, validity, expiry, reset};
    for (int i = 0; i < 4; ++i)
        m_tiles[std::size_t(i)]->setText(values[i]);
    // Must follow the new texts, since a longer value can wrap to more lines and need taller
    // tiles.
    fitTiles();
    m_email->setText(session->email);

    std::optional<QDateTime> updated;
    // The profile's own update date comes first and the controller's time is the fallback. With
    // neither, the line ends in "no data".
    if (profile && profile->lastUpdateDate)
        updated = profile->lastUpdateDate;
    else if (const auto at = m_controller->subscriptionUpdatedAtMs())
        updated = QDateTime::fromMSecsSinceEpoch(*at);
    if (subscription) {
        const std::int64_t used = subscription->upload + subscription->download;
        m_traffic->setText(xboardAccountBytes(used) + QStringLiteral(" / ") + xboardAccountBytes(subscription->transferEnable));
        // The bar stops at full while the text keeps the real figures: 120 used of 100 gives 1.0.
        // An allowance below 1 gives an empty bar instead of a division by zero.
        m_bar->setValue(subscription->transferEnable >= 1
                            ? std::clamp(double(used) / double(subscription->transferEnable), 0.0, 1.0)
                            : 0.0);
    } else {
        m_traffic->setText(t.noData());
        m_bar->setValue(0.0);
    }
    const QString description = updated ? l10n::lastUpdateTimeDesc(t, *updated, QDateTime::fromMSecsSinceEpoch(now))
                                         : QString();
    m_updated->setText(t.lastUpdated() + QStringLiteral(" · ") + (description.isEmpty() ? t.noData() : description));

    const bool busy = m_controller->busy();
    // While the controller is busy the handlers set here and below are empty, so a second refresh
    // or a purchase is not started on top of the running work. The next refresh() after it ends
    // puts them back.
    m_scaffold->setActions({ui::IconButtonData{.glyph = &dashboard::DashboardGlyphs::refresh(),
                                               .onPressed = busy ? std::function<void()>() : [c = m_controller] {
                                                   (void)c->refresh();
                                               },
                                               .tooltip = t.updateNodes(),
                                               .isLoading = busy}});
    m_renew->setOnPressed(busy ? std::function<void()>() : [this] { renew(); });
    const bool offer = shouldShowXBoardTrafficReset(subscription);
    m_reset->setVisible(offer);
    // Comes after setVisible() because it decides from the button's hidden state.
    holdResetPlace();
    m_reset->setOnPressed(busy ? std::function<void()>() : [this] { resetTraffic(); });
}

// Called when either of its two inputs changes, the reset button or the providers' list.
// isHidden() reads the widget's own flag, so the result is right even before the sheet is on
// screen, when isVisible() would be false for everything in it.
void XBoardPlanDetailSheet::holdResetPlace()
{
    // The reset button's place stays taken while it is away, so the sheet keeps its layout, unless
    // the providers' list follows and would only be pushed down by the gap.
    if (m_resetSpace)
        m_resetSpace->setVisible(m_reset->isHidden() && (!m_providers || m_providers->isHidden()));
}

void XBoardPlanDetailSheet::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    fitTiles();
}

// Only a resize of the tiles' parent is acted on, and the event is always passed on to the base
// class. The empty check has to come before front(), as the list is cleared on sign-out while the
// old content may still send events.
bool XBoardPlanDetailSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && !m_tileCards.empty() && watched == m_tileCards.front()->parentWidget())
        fitTiles();
    return KitWidget::eventFilter(watched, event);
}

void XBoardPlanDetailSheet::fitTiles()
{
    // All four tiles share the height of the tallest at half the row's width: each value and
    // label measured at the tile's text width, so a date that wraps in a narrow sheet wraps whole
    // instead of being cut.
    if (m_tileCards.empty() || !m_tileCards.front()->parentWidget())
        return;
    // With a content width of 392 the row is 360, each tile (360 - 8) / 2 = 176, and its text 176
    // - 32 = 144 after the side padding. The max calls keep a very narrow sheet from producing
    // negative widths.
    const int row = m_tileCards.front()->parentWidget()->width() - 32;
    const int width = std::max((row - 8) / 2, 0);
    const int textWidth = std::max(width - 32, 0);
    const auto heightOf = [textWidth](const vantor_ui::TextLabel* label) {
        return label->hasHeightForWidth() ? label->heightForWidth(textWidth) : label->sizeHint().height();
    };
    int height = 0;
    // Value, the gap of 2, label, and 14 of padding above and below. A value 20 high over a label
    // 16 high needs 66.
    for (std::size_t i = 0; i < m_tileCards.size(); ++i)
        height = std::max(height, heightOf(m_tiles[i]) + 2 + heightOf(m_tileLabels[i]) + 28);
    // The height is worked out from the texts, not from the tiles' present size, so it can shrink
    // again when the sheet widens. Skipping unchanged tiles avoids needless layout passes from
    // within a resize.
    for (QWidget* tile : m_tileCards)
        if (tile->minimumHeight() != height)
            tile->setMinimumHeight(height);
}

QStringList XBoardPlanDetailSheet::tileValues() const
{
    QStringList out;
    for (const auto* tile : m_tiles)
        out << tile->text();
    return out;
}

QString XBoardPlanDetailSheet::trafficText() const
{
    return m_traffic ? m_traffic->text() : QString();
}

// Asks for the hidden flag and not for visibility, so the answer does not depend on the window
// being shown.
bool XBoardPlanDetailSheet::showsProviders() const
{
    return m_providers && !m_providers->isHidden();
}

bool XBoardPlanDetailSheet::offersReset() const
{
    return m_reset && !m_reset->isHidden();
}

void XBoardPlanDetailSheet::renew()
{
    (void)showXBoardPlanPurchase(this, m_container,
                                 {.controller = m_controller, .reset = false, .shopWhenUnavailable = true,
                                  .skipExpiredRenewal = true});
}

void XBoardPlanDetailSheet::resetTraffic()
{
    (void)showXBoardPlanPurchase(this, m_container, {.controller = m_controller, .reset = true});
}

QCoro::Task<void> showXBoardPlanDetails(QWidget* context, reactive::ProviderContainer& container,
                                        std::shared_ptr<XBoardController> controller)
{
    reactive::ProviderContainer* c = &container;
    // The builder holds its own share of the controller and a plain pointer to the container,
    // which must outlive the form.
    const auto build = [c, controller](QWidget*) -> QWidget* { return new XBoardPlanDetailSheet(*c, controller); };
    const QScreen* screen = context && context->screen() ? context->screen() : nullptr;
    // 800 stands in when the context has no screen.
    const double height = screen ? screen->availableGeometry().height() : 800.0;
    // The first fraction turns 464 pixels into a share of the screen, capped at 0.8: a height of
    // 800 gives 0.58, while 500 would give 0.928 and is cut to 0.8. A reported height of 0 divides
    // to infinity and also ends at the cap.
    co_await ui::showXBoardForm(context, build, true, {std::min(std::max(464.0 / height, 0.0), 0.8), 0.9}, 540);
}

} // namespace kolven::views::xboard
