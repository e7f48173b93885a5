#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "ui/scaffold.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/subscription_snapshot.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace vantor_ui {
class LabelButton;
class TextEditingController;
class TextField;
class TextLabel;
} // namespace vantor_ui

namespace kolven::l10n {
class AppLocalizations;
}

namespace kolven::ui {
class ActivePolling;
}

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::xboard {

using Json = nlohmann::ordered_json;

// ---- panel data and money ------------------------------------------------------------------

// Each element of a list copied as an object; XBoardException(response) for anything else.
[[nodiscard]] std::vector<Json> xboardList(const Json& value);
// A panel text made plain: line-break tags and closing p/div/li tags become new lines, other
// tags go, the common entities are decoded, the ends trimmed.
[[nodiscard]] QString xboardText(const Json& value);

// Period key to amount in minor units, in the panel's period order.
using XBoardPriceTable = std::vector<std::pair<QString, std::int64_t>>;
[[nodiscard]] const std::vector<QString>& xboardPeriodKeys();
// The whole, non-negative prices a plan names.
[[nodiscard]] XBoardPriceTable xboardPrices(const Json& plan);
// What can be bought now: the traffic reset only for the plan in force.
[[nodiscard]] XBoardPriceTable xboardPurchasePrices(const Json& plan,
                                                    const std::optional<kolven::xboard::XBoardSubscription>& subscription,
                                                    std::int64_t nowMs);
[[nodiscard]] std::optional<std::int64_t> xboardPriceOf(const XBoardPriceTable& prices, const QString& key);

// Minor units (100 to one) as "<currency> -12.34"; trimmed, so no currency leaves the number.
[[nodiscard]] QString xboardMoney(std::int64_t amount, const QString& currency = {});
// Whole amounts without ".00"; yuan as "¥" (symbol) or the language's yuan form.
[[nodiscard]] QString xboardPlanMoney(const l10n::AppLocalizations& t, std::int64_t amount, const QString& currency,
                                      bool symbol = false);
// A method's fee on an amount, rounded half away from zero; XBoardException(response) for a
// negative amount or a malformed fee.
[[nodiscard]] std::int64_t xboardPaymentFee(std::int64_t amount, const Json& method);
[[nodiscard]] QString xboardPeriod(const l10n::AppLocalizations& t, const QString& key);
// The shop's short period suffix: "/mo", else "/" and the label.
[[nodiscard]] QString xboardShopPeriod(const l10n::AppLocalizations& t, const QString& key);
[[nodiscard]] QString xboardOrderStatus(const l10n::AppLocalizations& t, const Json& value);
// Seconds since 1970 in local time with seconds; none outside 1 s .. 9999-12-31.
[[nodiscard]] std::optional<QString> xboardOrderTime(const Json& value);
// A checked coupon's discount on a price, within 0 .. price; XBoardException(response) when odd.
[[nodiscard]] std::int64_t xboardCouponDiscount(const Json& coupon, std::int64_t price);

// The checkout's answer: a QR code's content (0), a payment page (1, https only) or nothing left
// to pay (-1).
struct XBoardPayment {
    std::int64_t type = 0;
    std::optional<QString> data;
    [[nodiscard]] static XBoardPayment fromJson(const Json& answer);
};

struct XBoardPlanFeature {
    std::optional<bool> supported;
    QString text;
};
struct XBoardPlanDescription {
    std::vector<XBoardPlanFeature> features;
    QString text;
};
[[nodiscard]] XBoardPlanDescription xboardPlanDescription(const Json& content);

// Opens an https address in the system browser; false when it is not one or the system refused.
[[nodiscard]] bool openXBoardPaymentPage(const QString& address);

// ---- the data page -------------------------------------------------------------------------

// The generic page of the panel's commerce lists: loads through the panel controller, shows the
// busy bar, the error banner with Retry, the content and the paging rows, and runs the screen's
// actions one at a time. The data is whatever JSON the screen's loader makes of the answers.
class XBoardDataPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using Controller = std::shared_ptr<kolven::xboard::XBoardController>;
    using Loader = std::function<QCoro::Task<Json>(Controller controller, int page)>;
    // Fills the column (inside content) from the data; may throw on odd data.
    using Body = std::function<void(XBoardDataPage& page, const Json& data, QVBoxLayout* column, QWidget* content)>;
    using Footer = std::function<QWidget*(XBoardDataPage& page, const Json& data)>;
    using Actions = std::function<std::vector<ui::IconButtonData>(XBoardDataPage& page)>;
    struct Args {
        QString title;
        Loader load;
        Body body;
        Footer footer;
        Actions actions;
        bool paged = false;
        std::function<std::optional<bool>(const Json& data)> hasNextPage;
    };

    XBoardDataPage(reactive::ProviderContainer& container, Args args, QWidget* parent = nullptr);
    ~XBoardDataPage() override;

    // Never fails: a failure ends in the banner, the earlier data stays.
    QCoro::Task<void> reload(std::optional<int> targetPage = std::nullopt);
    // Runs one action while nothing else runs; its failure shows in the banner.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, bool showRetryOnError = true);
    void rebuild();

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<Json>& data() const { return m_data; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] const Controller& controller() const;
    [[nodiscard]] reactive::ProviderContainer& container() const { return m_container; }
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }

private:
    void listenTo(const Controller& controller);

    reactive::ProviderContainer& m_container;
    Args m_args;
    ui::Scaffold* m_scaffold = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_footerHolder = nullptr;
    std::optional<Json> m_data;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_running = false;
    bool m_showRetry = true;
    int m_page = 1;
    Controller m_controller;
    Controller m_listened;
    bool m_rebuildQueued = false;
    runtime::LifetimeScope m_scope;
};

// ---- the screens ---------------------------------------------------------------------------

// The plans the panel sells with their first price; Buy now opens the purchase form.
class XBoardShopPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardShopPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] XBoardDataPage* dataPage() const { return m_page; }
    void selectPlan(std::int64_t id);
    void buy();

private:
    [[nodiscard]] std::optional<Json> selected(const Json& data) const;

    XBoardDataPage* m_page;
    std::optional<std::int64_t> m_selectedPlanId;
};

// Buys one plan: period, coupon, amounts and the confirmed order, then the order page in its
// place. Blocking orders are explained and resolved; an undetermined order locks the page.
class XBoardPurchasePage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardPurchasePage(reactive::ProviderContainer& container, Json plan, QString period, QString currency,
                       std::shared_ptr<kolven::xboard::XBoardController> controller, QWidget* parent = nullptr);
    ~XBoardPurchasePage() override;

    void selectPeriod(const QString& key);
    void verifyCoupon();
    void purchase();
    void resolveBlockingOrder();
    [[nodiscard]] bool couponReady() const;
    [[nodiscard]] const std::optional<QString>& period() const { return m_period; }
    [[nodiscard]] const std::optional<QString>& tradeNo() const { return m_tradeNo; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& couponError() const { return m_couponError; }
    [[nodiscard]] bool uncertain() const { return m_uncertain; }
    [[nodiscard]] std::int64_t discount() const { return m_discount; }
    [[nodiscard]] const std::vector<Json>& blockingOrders() const { return m_blockingOrders; }
    [[nodiscard]] vantor_ui::TextEditingController* couponField() const { return m_coupon; }

private:
    [[nodiscard]] XBoardPriceTable availablePrices() const;
    void clearCoupon();
    void sync();
    void showOrder();
    void checkTrafficReset(const std::optional<kolven::xboard::XBoardSubscription>& subscription) const;
    QCoro::Task<void> loadBlockingOrders();
    QCoro::Task<void> cancelBlockingOrder();
    QCoro::Task<void> viewBlockingOrders();

    reactive::ProviderContainer& m_container;
    Json m_plan;
    QString m_currency;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    vantor_ui::TextEditingController* m_coupon;
    QString m_couponText;
    std::optional<QString> m_period;
    bool m_busy = false;
    bool m_confirming = false;
    bool m_verifying = false;
    bool m_uncertain = false;
    std::optional<QString> m_error;
    std::optional<QString> m_couponError;
    std::optional<QString> m_verifiedCoupon;
    std::optional<QString> m_tradeNo;
    std::vector<Json> m_blockingOrders;
    std::int64_t m_discount = 0;
    std::int64_t m_couponRequest = 0;
    // The built form.
    QVBoxLayout* m_root = nullptr;
    ui::Scaffold* m_scaffold = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_blockBox = nullptr;
    vantor_ui::TextLabel* m_blockLabel = nullptr;
    vantor_ui::LabelButton* m_blockAction = nullptr;
    QWidget* m_errorBox = nullptr;
    vantor_ui::TextLabel* m_errorLabel = nullptr;
    QWidget* m_periods = nullptr;
    vantor_ui::TextLabel* m_resetUnavailable = nullptr;
    vantor_ui::TextField* m_couponInput = nullptr;
    vantor_ui::LabelButton* m_verify = nullptr;
    vantor_ui::TextLabel* m_couponState = nullptr;
    QWidget* m_amounts = nullptr;
    vantor_ui::TextLabel* m_price = nullptr;
    vantor_ui::TextLabel* m_discountText = nullptr;
    vantor_ui::TextLabel* m_total = nullptr;
    vantor_ui::LabelButton* m_orders = nullptr;
    vantor_ui::LabelButton* m_confirm = nullptr;
    runtime::LifetimeScope m_scope;
};

// The payment success: the check mark, the refresh notice, Done and Order details.
class XBoardPaymentSuccess final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardPaymentSuccess(QWidget* notice, std::function<void()> onDone, std::function<void()> onOrderDetails,
                         QWidget* parent = nullptr);
};

// One order: its amounts, the payment methods, checkout (page address or QR code),
// cancellation and the status watch (every 5 s while shown in front, open orders only).
class XBoardOrderPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 5000;

    XBoardOrderPage(reactive::ProviderContainer& container, QString tradeNo, QString currency, bool showDetails,
                    QWidget* parent = nullptr);
    ~XBoardOrderPage() override;

    [[nodiscard]] XBoardDataPage* dataPage() const { return m_page; }
    [[nodiscard]] const std::optional<XBoardPayment>& payment() const { return m_payment; }
    [[nodiscard]] const std::optional<QString>& selectedMethod() const { return m_selectedMethodId; }
    [[nodiscard]] bool showsSuccess() const { return m_showSuccess; }
    [[nodiscard]] bool uncertain() const { return m_uncertain; }
    [[nodiscard]] ui::ActivePolling* polling() const { return m_polling; }
    void chooseMethod(const QString& id);
    void pay();
    void cancelOrder();
    void checkPayment();
    void showOrderDetails();

private:
    QCoro::Task<Json> load(std::shared_ptr<kolven::xboard::XBoardController> controller);
    void body(const Json& data, QVBoxLayout* column, QWidget* content);
    QWidget* footer(const Json& data);
    QCoro::Task<void> poll(std::function<bool()> isCurrent);
    void done();

    reactive::ProviderContainer& m_container;
    QString m_tradeNo;
    QString m_currency;
    bool m_showDetails;
    XBoardDataPage* m_page = nullptr;
    ui::ActivePolling* m_polling = nullptr;
    std::optional<XBoardPayment> m_payment;
    std::optional<QString> m_selectedMethodId;
    bool m_uncertain = false;
    std::optional<std::int64_t> m_lastStatus;
    bool m_showSuccess = false;
    bool m_successShown = false;
    runtime::LifetimeScope m_scope;
};

// The user's orders, ten to a page, from one fetch per visit; a row opens the order.
class XBoardOrdersPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    explicit XBoardOrdersPage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] XBoardDataPage* dataPage() const { return m_page; }
    void openOrder(const QString& tradeNo);

private:
    reactive::ProviderContainer& m_container;
    XBoardDataPage* m_page;
    std::optional<std::vector<Json>> m_allOrders;
    QString m_currency;
    runtime::LifetimeScope m_scope;
};

// The invitation: the usable code with its link and QR code (copy, save as PNG), Generate when
// there is none, and the commission figures.
class XBoardInvitePage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardInvitePage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] XBoardDataPage* dataPage() const { return m_page; }
    [[nodiscard]] bool copied() const { return m_copied; }
    void generate();
    void copy(const QString& text);
    void saveQr(const QString& link, const QString& code);

private:
    void clearCopied();

    XBoardDataPage* m_page;
    bool m_copied = false;
    runtime::Timer m_copyTimer;
    runtime::LifetimeScope m_scope;
};

// The invitation link on the panel's website: its address with "#/register?code=" and the
// code; none without an https website.
[[nodiscard]] std::optional<QString> xboardInviteLink(const QString& website, const QString& code);
// A commission in minor units with two decimals; "No data" when it is no whole number.
[[nodiscard]] QString xboardCommission(const l10n::AppLocalizations& t, const Json& value, const QString& currency);

// The purchase form: a bottom form sheet snapping at 0.9 in the mobile view, else a desktop
// form. Completes when it closes.
QCoro::Task<void> showXBoardPurchaseForm(QWidget* context, std::function<QWidget*()> builder);

// Gives the navigation's "Buy plans" its shop.
void installXBoardCommerce(reactive::ProviderContainer& container);

} // namespace kolven::views::xboard
