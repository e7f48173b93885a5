#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/credential_store.h"
#include "xboard/subscription_snapshot.h"

#include <QMargins>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vantor_ui {
class AlertDialog;
}

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::xboard {

// Which subscription a reminder was about: its expiry and its plan.
struct XBoardReminderKey {
    std::optional<std::int64_t> expiresAtMs;
    std::optional<std::int64_t> planId;
    bool operator==(const XBoardReminderKey&) const = default;
};

// What a reminder says: the days left when the plan expires soon, and the share of the traffic
// used when it runs low; at least one of the two.
struct XBoardReminder {
    std::optional<std::int64_t> days;
    XBoardReminderKey key;
    std::optional<QString> percentage;
    bool operator==(const XBoardReminder&) const = default;
};

// The reminders a guidance has shown already (without "Don't remind me again").
struct XBoardShownReminders {
    std::optional<std::int64_t> expiry;
    std::optional<XBoardReminderKey> trafficKey;
};

// The traffic used as a whole percentage of the allowance ("96%").
[[nodiscard]] QString xboardTrafficPercentText(const kolven::xboard::XBoardSubscription& subscription);

// The reminder due at nowMs for an active subscription, none when nothing is due: a reminder
// already shown, or one the account silenced, is left out.
[[nodiscard]] std::optional<XBoardReminder> xboardReminderAt(
    const std::optional<kolven::xboard::XBoardSubscription>& subscription, std::int64_t nowMs,
    const std::optional<kolven::xboard::XBoardReminderDismissals>& dismissed, const XBoardShownReminders& shown);

// Tells the user what to do when the subscription needs attention: no plan yet, plan expired,
// traffic used up, expiring within three days or 95 % of the traffic used. The home form shows
// the two early warnings as a reminder dialog, once per condition, that the account can silence;
// the page form (above the node list) shows them inline. The owner calls update() whenever the
// controller changes and on its clock's tick. UI thread only.
class XBoardSubscriptionGuidance final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    XBoardSubscriptionGuidance(reactive::ProviderContainer& container, bool homeForm, QWidget* parent = nullptr);
    ~XBoardSubscriptionGuidance() override;

    void update(const std::shared_ptr<kolven::xboard::XBoardController>& controller);

    // What is shown inline: the title, the lines in order and the buttons' labels (empty when
    // nothing is).
    [[nodiscard]] QString title() const { return m_view.title; }
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QStringList actions() const;
    [[nodiscard]] bool reminderPending() const { return m_reminderPending; }
    // The reminder dialog while it is open.
    [[nodiscard]] vantor_ui::AlertDialog* reminderDialog() const;

private:
    enum class Kind { none, noPlan, expired, card };
    enum class Action { shop, renew, renewOrShop, buyReset };
    struct Line {
        QString text;
        QString emphasised; // a part drawn in the on-surface colour
        bool footnote = false;
        bool muted = false;
        bool operator==(const Line&) const = default;
    };
    struct Button {
        QString label;
        Action action = Action::shop;
        bool outlined = false;
        bool operator==(const Button&) const = default;
    };
    struct View {
        Kind kind = Kind::none;
        QString title;
        std::vector<Line> lines;
        std::vector<Button> buttons;
        bool operator==(const View&) const = default;
    };

    [[nodiscard]] std::int64_t timeNow() const;
    [[nodiscard]] View viewAt(std::int64_t nowMs) const;
    void show(const View& view);
    [[nodiscard]] QWidget* buildCard(const View& view);
    [[nodiscard]] QWidget* buildNoPlanCard(const View& view);
    [[nodiscard]] QWidget* buildExpiredCard(const View& view);
    [[nodiscard]] QWidget* buttonOf(const Button& button, QWidget* parent);
    // The content column of a guidance card, and the card in its place with the gap below it
    // (centred where it stops growing before the width).
    [[nodiscard]] static QVBoxLayout* cardColumn(QWidget* inner, QMargins margins, int spacing);
    [[nodiscard]] QWidget* holdCard(QWidget* card, bool centred);
    void run(Action action);

    [[nodiscard]] std::optional<XBoardReminder> reminderAt(std::int64_t nowMs) const;
    [[nodiscard]] bool canPresentReminder() const;
    void queueReminder(std::int64_t nowMs);
    void openPurchase(bool reset, bool shopWhenUnavailable);
    void openShop();
    QCoro::Task<void> presentReminder(runtime::ScopeRef scope);

    reactive::ProviderContainer& m_container;
    bool m_homeForm;
    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    std::shared_ptr<const kolven::xboard::XBoardSession> m_session;
    XBoardShownReminders m_shown;
    bool m_reminderPending = false;
    bool m_started = false;
    View m_view;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QWidget* m_dialog = nullptr;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::xboard
