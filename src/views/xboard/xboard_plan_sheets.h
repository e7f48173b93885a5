#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "models/profile.h"
#include "ui/scaffold.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/subscription_snapshot.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace vantor_ui {
class LabelButton;
class LinearProgressIndicator;
class TextLabel;
} // namespace vantor_ui

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::proxies {
class ExternalProvidersView;
}

namespace kolven::views::xboard {

class XBoardFollower;
class XBoardRefreshNotice;

// A traffic-reset package is worth offering once more than 90 % of the allowance is used.
[[nodiscard]] bool shouldShowXBoardTrafficReset(const std::optional<kolven::xboard::XBoardSubscription>& subscription);

// Renews the plan held, or buys its traffic-reset package: finds the plan at the panel and, when
// it can be bought, becomes the purchase page at the right period. Otherwise it says why and
// offers the shop and support, or shows the shop itself when asked to.
class XBoardPlanPurchaseSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        std::shared_ptr<kolven::xboard::XBoardController> controller;
        bool reset = false;
        bool shopWhenUnavailable = false;
        bool skipExpiredRenewal = false;
    };
    XBoardPlanPurchaseSheet(reactive::ProviderContainer& container, Args args, QWidget* parent = nullptr);

    void load();
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool failed() const { return bool(m_error); }
    [[nodiscard]] const std::optional<nlohmann::ordered_json>& plan() const { return m_plan; }
    [[nodiscard]] const std::optional<QString>& period() const { return m_period; }
    // What the sheet shows now: "loading", "error", "unavailable", "shop" or "purchase".
    [[nodiscard]] QString shown() const { return m_shown; }

private:
    QCoro::Task<void> fetch();
    void rebuild();

    reactive::ProviderContainer& m_container;
    Args m_args;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<nlohmann::ordered_json> m_plan;
    std::optional<QString> m_period;
    QString m_currency;
    QString m_shown;
    int m_generation = 0;
    runtime::LifetimeScope m_scope;
};

// Opens the plan purchase sheet in the purchase form. Completes when it closes.
QCoro::Task<void> showXBoardPlanPurchase(QWidget* context, reactive::ProviderContainer& container,
                                         XBoardPlanPurchaseSheet::Args args);

// The subscription the plan details show: the controller's, else one made from the stored
// subscription profile's usage figures.
[[nodiscard]] std::optional<kolven::xboard::XBoardSubscription> xboardPlanDetailSubscription(
    const std::optional<kolven::xboard::XBoardSubscription>& subscription,
    const std::optional<models::Profile>& profile);

// The plan held: name, validity, expiry and next reset in tiles, the account, the traffic used
// with the last update, Renew plan and (when most of the traffic is used) Reset traffic.
// Without a session it is the sign-in page.
class XBoardPlanDetailSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardPlanDetailSheet(reactive::ProviderContainer& container,
                          std::shared_ptr<kolven::xboard::XBoardController> controller, QWidget* parent = nullptr);
    ~XBoardPlanDetailSheet() override;

    // The tiles' values in order: plan, validity, expiry date, next reset.
    [[nodiscard]] QStringList tileValues() const;
    [[nodiscard]] QString trafficText() const;
    [[nodiscard]] bool offersReset() const;
    // The core's external providers are listed below the plan.
    [[nodiscard]] bool showsProviders() const;
    [[nodiscard]] bool showsSignIn() const { return m_signIn != nullptr; }
    void renew();
    void resetTraffic();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refresh();
    void fitTiles();
    void holdResetPlace();

    reactive::ProviderContainer& m_container;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QWidget* m_signIn = nullptr;
    XBoardRefreshNotice* m_notice = nullptr;
    std::vector<vantor_ui::TextLabel*> m_tiles;
    std::vector<vantor_ui::TextLabel*> m_tileLabels;
    std::vector<QWidget*> m_tileCards;
    vantor_ui::TextLabel* m_email = nullptr;
    vantor_ui::TextLabel* m_traffic = nullptr;
    vantor_ui::TextLabel* m_updated = nullptr;
    vantor_ui::LinearProgressIndicator* m_bar = nullptr;
    vantor_ui::LabelButton* m_renew = nullptr;
    vantor_ui::LabelButton* m_reset = nullptr;
    QWidget* m_resetSpace = nullptr;
    proxies::ExternalProvidersView* m_providers = nullptr;
    ui::Scaffold* m_scaffold = nullptr;
};

// Opens the plan details: a bottom form sheet in the mobile view, else a desktop form that
// slides in from the bottom.
QCoro::Task<void> showXBoardPlanDetails(QWidget* context, reactive::ProviderContainer& container,
                                        std::shared_ptr<kolven::xboard::XBoardController> controller);

} // namespace kolven::views::xboard
