/*
 * Tells the user when a subscription needs attention, as a card in the page and, in the home form,
 * as a reminder dialog. update drops reminder marks that no longer apply, derives a View from the
 * controller's subscription and rebuilds the card when that View differs from the last. Whether a
 * reminder is due is decided in xboardReminderAt, which the queueing, the open dialog and the
 * handling of its answer share. The answer can store a dismissal at the controller, mark the
 * reminder as shown in this widget and open a purchase. m_reminderPending keeps presentations to
 * one at a time.
 */
#include "views/xboard/xboard_subscription_guidance.h"

#include "platform/runtime/scheduler.h"
#include "ui/dialogs.h"
#include "ui/page_activity_scope.h"
#include "ui/shell_glyphs.h"
#include "util/format.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/glyphs/glyph_tile.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/fit_row_layout.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/dashboard_card.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/xboard/xboard_commerce.h"
#include "views/xboard/xboard_dashboard_clock.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_plan_sheets.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/controller.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardSubscription;
using kolven::xboard::XBoardSubscriptionStatus;

namespace {

// YYYY-MM-DD HH:MM in local time.
QString expiryTime(std::int64_t ms)
{
    // ISO text has ten characters of date, a T and five of hours and minutes, so cutting after 16
    // drops the seconds.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate).left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
}

// A line whose value, where it occurs, is drawn apart from the rest of the sentence.
vantor_ui::TextLabel* emphasisedLine(QWidget* parent, vantor_ui::AppTextStyle role, const QString& text,
                                     const QString& value, std::function<vantor_ui::Color(const vantor_ui::ColorScheme&)> color,
                                     bool muted)
{
    auto* label = textLine(parent, role, false, 6, muted);
    label->setText(text);
    // Searching for an empty string would match at 0, so an empty value is ruled out first. Then,
    // as when the sentence does not contain the value, the line stays plain.
    const int at = value.isEmpty() ? -1 : text.indexOf(value);
    if (at >= 0)
        label->setEmphasis(vantor_ui::TextLabel::Emphasis{at, int(value.size()), std::move(color), 600});
    return label;
}

// Gives a figure full strength inside a line that is otherwise muted.
vantor_ui::Color onSurface(const vantor_ui::ColorScheme& s)
{
    return s.onSurface;
}

// The reminder's content: the traffic line and the expiry line, 12 apart, with their figures in
// the warning colour. It follows the subscription: each minute and on every change of the
// controller it asks again what the reminder says, and closes the dialog once nothing is due.
class ReminderContent final : public vantor_ui::KitWidget {
public:
    using Follow = std::function<std::optional<XBoardReminder>(std::int64_t nowMs)>;
    using Changed = std::function<void(const std::optional<XBoardReminder>&)>;

    ReminderContent(std::shared_ptr<XBoardController> controller, const XBoardReminder& reminder, Follow follow,
                    Changed changed)
        : m_controller(std::move(controller)), m_follow(std::move(follow)), m_changed(std::move(changed))
    {
        setObjectName(QStringLiteral("xboard-reminder"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        show(reminder);
        // The connection's context and the clock's parent are both this widget, so neither calls
        // recheck once it is gone.
        connect(m_controller.get(), &XBoardController::changed, this, [this] { recheck(); });
        new XBoardDashboardClock([c = m_controller] { return c; }, [this](bool) { recheck(); }, this);
    }

    void show(const XBoardReminder& reminder)
    {
        // takeAt hands the item over without deleting it or its widget, so both are deleted here.
        // The old lines have to go before the new ones are added, or a changed reminder would
        // stand below the previous one.
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto t = textsOf(this);
        const auto warning = [](const vantor_ui::ColorScheme& s) { return vantor_ui::ColorSchemeExtension::warning(s); };
        if (reminder.percentage)
            m_layout->addWidget(emphasisedLine(this, vantor_ui::AppTextStyle::subheadline,
                                               t.xboardTrafficUsageReminder(*reminder.percentage), *reminder.percentage,
                                               warning, true));
        if (reminder.days) {
            const QString days = t.xboardDays(*reminder.days);
            m_layout->addWidget(emphasisedLine(this, vantor_ui::AppTextStyle::subheadline,
                                               t.xboardPlanExpiringRemaining(days), days, warning, true));
        }
        updateGeometry();
    }

private:
    void recheck()
    {
        const auto clockTime = XBoardDashboardClock::maybeOf(this);
        // Takes the time from the clock found at this widget and falls back to the current time
        // when there is none.
        const auto next = m_follow(clockTime.value_or(nowMs()));
        if (next) {
            // Passed on even when nothing differs; the callback compares it with what the dialog
            // shows and ignores an equal reminder.
            m_changed(next);
            return;
        }
        // Over (renewed, reset, another account): closed after the frame, unless it came back.
        runtime::Scheduler::instance().afterFrame(m_scope.bind([this] {
            // Asked a second time, so a reminder that is missing at one signal and back by the end
            // of the frame keeps its dialog. The callback uses this and is therefore bound to
            // m_scope.
            if (m_follow(nowMs()))
                return;
            m_changed(std::nullopt);
        }));
    }

    std::shared_ptr<XBoardController> m_controller;
    Follow m_follow;
    Changed m_changed;
    QVBoxLayout* m_layout;
    // Declared last and so destroyed first, while the members that the bound callback uses still
    // exist.
    runtime::LifetimeScope m_scope;
};

QString reminderTitle(const l10n::AppLocalizations& t, const XBoardReminder& reminder)
{
    // xboardReminderAt does not return a reminder with both figures empty, so a missing percentage
    // means that the expiry is due.
    if (!reminder.percentage)
        return t.xboardPlanExpiring();
    if (!reminder.days)
        return t.xboardTrafficLow();
    return t.xboardTrafficAndPlanExpiring();
}

QString reminderAction(const l10n::AppLocalizations& t, const XBoardReminder& reminder)
{
    // Renewal wins when both matters are due. The end of presentReminder tests days first as well;
    // the two have to agree, or the button would do something other than its label says.
    return reminder.days ? t.xboardRenewPlan() : t.xboardBuyReset();
}

// Closes a dialog from outside: popped when it is on top, else taken out from under the others.
void closeDialog(QWidget* dialog)
{
    vantor_ui::Route* route = vantor_ui::Route::of(dialog);
    // A dialog that is not on a navigator has nothing to be closed from.
    if (!route || !route->navigator())
        return;
    if (route->isCurrent())
        route->navigator()->popRoute(route);
    else
        route->navigator()->removeRoute(route);
}

} // namespace

QString xboardTrafficPercentText(const XBoardSubscription& subscription)
{
    const double allowance = double(subscription.transferEnable);
    // Upload and download count together: 456 of 500 bytes give 0.912 and so "91%". An allowance
    // of 0 gives "0%" instead of a division by zero, and use beyond the allowance is held at
    // "100%".
    const double share = allowance > 0
        ? std::clamp(double(subscription.upload + subscription.download) / allowance, 0.0, 1.0)
        : 0.0;
    return QString::number(std::llround(share * 100)) + QLatin1Char('%');
}

std::optional<XBoardReminder> xboardReminderAt(const std::optional<XBoardSubscription>& subscription, std::int64_t nowMs,
                                               const std::optional<kolven::xboard::XBoardReminderDismissals>& dismissed,
                                               const XBoardShownReminders& shown)
{
    // Expired, exhausted and missing plans get no reminder; the card speaks for those.
    if (!subscription || subscription->statusAt(nowMs) != XBoardSubscriptionStatus::active)
        return std::nullopt;
    const XBoardSubscription& s = *subscription;
    XBoardReminder out;
    // Expiry date and plan together identify what the reminder is about. A renewal or a change of
    // plan makes a new key, so a traffic reminder already shown for the old one no longer holds
    // back the next.
    out.key = {s.expiresAtMs, s.planId};
    // A dismissal counts for the expiry date it was stored with, so a renewed plan reminds again.
    // The middle test is needed because two empty optionals compare equal: without it, a missing
    // stored date would match a plan that has none.
    const bool expiryDismissed = dismissed && dismissed->expiry && dismissed->expiry == s.expiresAtMs;
    if (s.expiresSoonAt(nowMs * 1000) && shown.expiry != s.expiresAtMs && !expiryDismissed)
        out.days = s.remainingDaysAt(nowMs * 1000);
    // A stored traffic dismissal carries no key here: it holds for as long as the controller
    // reports it.
    if (s.trafficAlmostUsed() && shown.trafficKey != out.key && !(dismissed && dismissed->traffic))
        out.percentage = xboardTrafficPercentText(s);
    if (!out.days && !out.percentage)
        return std::nullopt;
    return out;
}

XBoardSubscriptionGuidance::XBoardSubscriptionGuidance(reactive::ProviderContainer& container, bool homeForm,
                                                       QWidget* parent)
    : KitWidget(parent), m_container(container), m_homeForm(homeForm), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("xboard-guidance"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Takes no room in the page until update finds something to say.
    hide();
}

XBoardSubscriptionGuidance::~XBoardSubscriptionGuidance()
{
    // A reminder about this page's account has nobody left to act on its answer.
    if (m_dialog)
        closeDialog(m_dialog);
}

std::int64_t XBoardSubscriptionGuidance::timeNow() const
{
    return XBoardDashboardClock::maybeOf(this).value_or(nowMs());
}

void XBoardSubscriptionGuidance::update(const std::shared_ptr<XBoardController>& controller)
{
    // Another controller or another session is another account: what was shown is forgotten.
    const auto session = controller ? controller->session() : nullptr;
    // On the first call the stored controller and session are still unset, and m_started keeps
    // that from counting as a change of account.
    const bool changed = m_started && (controller != m_controller || session != m_session);
    const auto subscription = controller ? controller->subscription() : std::nullopt;
    // A mark is kept while it still describes the plan: the expiry mark as long as the date is the
    // same, the traffic mark as long as the traffic is almost used. Once a reset has lowered the
    // use, the next rise can remind again.
    if (changed || !subscription || m_shown.expiry != subscription->expiresAtMs)
        m_shown.expiry.reset();
    if (changed || !subscription || !subscription->trafficAlmostUsed())
        m_shown.trafficKey.reset();
    m_started = true;
    // Stored before the calls below, because viewAt and the reminder check read the controller
    // from the member.
    m_controller = controller;
    m_session = session;

    const std::int64_t now = timeNow();
    const View view = viewAt(now);
    if (m_homeForm && subscription && subscription->statusAt(now) == XBoardSubscriptionStatus::active)
        queueReminder(now);
    // An equal View keeps the existing widgets, and with them the focus or a press in progress.
    // The second test builds the card when the View is unchanged but no body exists for it.
    if (view != m_view || (!m_body && view.kind != Kind::none))
        show(view);
}

XBoardSubscriptionGuidance::View XBoardSubscriptionGuidance::viewAt(std::int64_t now) const
{
    View view;
    const auto subscription = m_controller ? m_controller->subscription() : std::nullopt;
    if (!subscription)
        return view;
    const XBoardSubscription& s = *subscription;
    const auto t = textsOf(this);
    const XBoardSubscriptionStatus status = s.statusAt(now);
    const bool soon = s.expiresSoonAt(now * 1000);
    // Counted just when the end is near, so a set value also implies soon.
    const std::optional<std::int64_t> days = soon ? s.remainingDaysAt(now * 1000) : std::nullopt;
    const bool low = s.trafficAlmostUsed();
    // The cases go from special to general: nothing to say, then the home form's missing plan and
    // the expired plan with layouts of their own. What is left shares the plain card.
    if (status == XBoardSubscriptionStatus::active && !soon && !low)
        return view;
    if (status == XBoardSubscriptionStatus::active && m_homeForm)
        return view; // the reminder dialog says it
    if (status == XBoardSubscriptionStatus::noPlan && m_homeForm) {
        view.kind = Kind::noPlan;
        view.title = t.xboardPlanNeeded();
        view.lines = {{.text = t.xboardPlanNeededHint(), .muted = true}};
        view.buttons = {{.label = t.xboardShop(), .action = Action::shop}};
        return view;
    }
    if (status == XBoardSubscriptionStatus::expired) {
        view.kind = Kind::expired;
        view.title = t.xboardPlanExpired();
        view.lines = {{.text = t.xboardPlanExpiredHint(), .muted = true}};
        if (s.expiresAtMs)
            view.lines.push_back({.text = t.xboardExpires() + QStringLiteral("  ") + expiryTime(*s.expiresAtMs),
                                  .footnote = true, .muted = true});
        // Renewing from here falls back to the shop when the plan cannot be bought. The plain
        // card's renew action has no such fallback and lets the purchase sheet say why.
        view.buttons = {{.label = t.xboardRenewPlan(), .action = Action::renewOrShop},
                        {.label = t.xboardChangePlanAction(), .action = Action::shop, .outlined = true}};
        return view;
    }

    view.kind = Kind::card;
    // Exhausted traffic gives the card its title even when the plan also ends soon; the expiry
    // then follows as a line. The home form gets this far with exhausted traffic, as its active
    // plans have returned above.
    const bool exhausted = status == XBoardSubscriptionStatus::exhausted;
    if (status == XBoardSubscriptionStatus::noPlan)
        view.title = t.xboardPlanNeeded();
    else if (exhausted)
        view.title = t.xboardTrafficExhausted();
    else if (soon)
        view.title = t.xboardPlanExpiring();
    else
        view.title = t.xboardTrafficLow();

    if (status == XBoardSubscriptionStatus::noPlan) {
        view.lines.push_back({.text = t.xboardPlanNeededHint()});
    } else {
        if (days)
            view.lines.push_back({.text = m_homeForm ? t.xboardPlanExpiringRemaining(t.xboardDays(*days))
                                                     : t.xboardPlanExpiringHint()});
        if (exhausted)
            view.lines.push_back({.text = t.xboardTrafficExhaustedHint()});
        else if (low)
            view.lines.push_back({.text = t.xboardTrafficLowHint()});
    }
    // Buying a reset is offered for used-up traffic and for an active plan that is running low.
    const bool reset = exhausted || (status == XBoardSubscriptionStatus::active && low);
    // Details are added when the plan ends soon or the traffic is gone, so a card about low
    // traffic alone stays short. Within them, an active plan shows the figures used, while an
    // exhausted one shows the countdown to its next reset instead.
    if (soon || exhausted) {
        if (s.expiresAtMs)
            view.lines.push_back({.text = t.xboardExpires() + QStringLiteral(": ") + expiryTime(*s.expiresAtMs),
                                  .footnote = true, .muted = true});
        if (reset) {
            if (!exhausted) {
                // Both figures are forced to GB with two fixed decimals, so they share the one
                // unit added at the end, as in "45.60 / 50.00 GB".
                const auto gb = [](std::int64_t bytes) {
                    return util::bytesShow(double(bytes), {.first = util::kByteUnitGB, .last = util::kByteUnitGB,
                                                           .decimals = 2, .trimZeros = false})
                        .value;
                };
                view.lines.push_back({.text = t.xboardTraffic() + QStringLiteral(": ") + gb(s.upload + s.download)
                                          + QStringLiteral(" / ") + gb(s.transferEnable) + QStringLiteral(" GB"),
                                      .footnote = true, .muted = true});
            } else if (const auto resetDays = kolven::xboard::subscriptionDaysUntil(
                           s.nextResetAtMs ? std::optional<std::int64_t>(*s.nextResetAtMs * 1000) : std::nullopt,
                           now * 1000)) {
                // The day count is passed along as plain digits, so that emphasisedLine can find
                // it in the translated sentence.
                view.lines.push_back({.text = t.xboardResetCountdown(*resetDays),
                                      .emphasised = QString::number(*resetDays), .footnote = true, .muted = true});
            } else {
                view.lines.push_back({.text = t.xboardResetNotScheduled(), .footnote = true, .muted = true});
            }
            view.lines.push_back({.text = t.xboardResetHint(), .footnote = true, .muted = true});
        }
    }
    if (status == XBoardSubscriptionStatus::noPlan)
        view.buttons.push_back({.label = t.xboardShop(), .action = Action::shop});
    // The tests for renewal and reset are independent: an exhausted plan that also ends soon gets
    // both buttons, renewal first.
    if (soon)
        view.buttons.push_back({.label = t.xboardRenewPlan(), .action = Action::renew});
    if (reset)
        view.buttons.push_back({.label = t.xboardBuyReset(), .action = Action::buyReset});
    return view;
}

QStringList XBoardSubscriptionGuidance::lines() const
{
    QStringList out;
    for (const Line& line : m_view.lines)
        out << line.text;
    return out;
}

QStringList XBoardSubscriptionGuidance::actions() const
{
    QStringList out;
    for (const Button& button : m_view.buttons)
        out << button.label;
    return out;
}

vantor_ui::AlertDialog* XBoardSubscriptionGuidance::reminderDialog() const
{
    // The cast passes a null m_dialog through, so the result is null while no reminder is open.
    return qobject_cast<vantor_ui::AlertDialog*>(m_dialog);
}

void XBoardSubscriptionGuidance::show(const View& view)
{
    m_view = view;
    if (m_body) {
        // Hidden at once but deleted later, because an update can arrive while one of this card's
        // buttons is still handling its press.
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    switch (view.kind) {
    case Kind::none:
        break;
    case Kind::noPlan:
        m_body = buildNoPlanCard(view);
        break;
    case Kind::expired:
        m_body = buildExpiredCard(view);
        break;
    case Kind::card:
        m_body = buildCard(view);
        break;
    }
    if (m_body)
        m_layout->addWidget(m_body);
    // Without a body the widget hides, so the page keeps no empty place for it.
    setVisible(m_body != nullptr);
    setAccessibleName(view.title);
}

QWidget* XBoardSubscriptionGuidance::buttonOf(const Button& button, QWidget* parent)
{
    // The action is captured by value, since the Button belongs to a View that the next update may
    // replace.
    vantor_ui::LabelButton::Args args{.label = button.label, .onPressed = [this, action = button.action] { run(action); }};
    // The two button types do not convert to each other, so the cast gives the conditional
    // expression a common base type.
    vantor_ui::LabelButton* w = button.outlined ? static_cast<vantor_ui::LabelButton*>(new vantor_ui::OutlinedButton(args, parent))
                                                : new vantor_ui::FilledButton(args, parent);
    w->setAccessibleName(button.label);
    w->setMinimumHeight(44);
    return w;
}

QWidget* XBoardSubscriptionGuidance::buildCard(const View& view)
{
    auto* inner = new QWidget;
    auto* column = cardColumn(inner, QMargins(0, 0, 0, 0), 6);
    auto* title = textLine(inner, vantor_ui::AppTextStyle::title3, true, 3);
    title->setText(view.title);
    column->addWidget(title);
    bool details = false;
    for (const Line& line : view.lines) {
        // The first footnote line opens the details and gets 4 on top of the column's spacing of
        // 6; the flag keeps later footnotes from adding it again.
        if (line.footnote && !details) {
            details = true;
            column->addSpacing(4);
        }
        column->addWidget(emphasisedLine(inner, line.footnote ? vantor_ui::AppTextStyle::footnote : vantor_ui::AppTextStyle::body,
                                         line.text, line.emphasised, onSurface, line.muted));
    }
    if (!view.buttons.empty())
        column->addSpacing(6);
    for (const Button& button : view.buttons)
        column->addWidget(buttonOf(button, inner));
    auto* card = new vantor_ui::Card({.inert = true, .padding = QMarginsF(20, 16, 20, 16)}, inner);
    card->setObjectName(QStringLiteral("xboard-guidance-card"));
    return holdCard(card, false);
}

QWidget* XBoardSubscriptionGuidance::buildNoPlanCard(const View& view)
{
    auto* inner = new QWidget;
    auto* column = cardColumn(inner, QMargins(8, 12, 8, 12), 10);
    auto* tile = new vantor_ui::GlyphTile(
        ui::shopGlyph(), [](const vantor_ui::ColorScheme& s) { return s.primary.withAlpha(0.10); },
        [](const vantor_ui::ColorScheme& s) { return s.primary; }, {.size = 56, .radius = 16, .glyphSize = 28}, inner);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    auto* title = textLine(inner, vantor_ui::AppTextStyle::title2, true, 3);
    title->setText(view.title);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    for (const Line& line : view.lines) {
        auto* hint = textLine(inner, vantor_ui::AppTextStyle::subheadline, false, 4, true);
        hint->setText(line.text);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
    }
    column->addSpacing(4);
    for (const Button& button : view.buttons) {
        QWidget* w = buttonOf(button, inner);
        w->setFixedWidth(248);
        column->addWidget(w, 0, Qt::AlignHCenter);
    }
    auto* card = new dashboard::DashboardCard({.semanticLabel = view.title}, inner);
    card->setObjectName(QStringLiteral("xboard-guidance-no-plan"));
    // On a wide page the card stops growing here, and holdCard's side spacers take the rest.
    card->setMaximumWidth(452);
    return holdCard(card, true);
}

QWidget* XBoardSubscriptionGuidance::buildExpiredCard(const View& view)
{
    auto* inner = new QWidget;
    auto* column = cardColumn(inner, QMargins(4, 4, 4, 4), 8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* tile = new vantor_ui::GlyphTile(
        proxies::clockGlyph(), [](const vantor_ui::ColorScheme& s) { return vantor_ui::ColorSchemeExtension::warningContainer(s); },
        [](const vantor_ui::ColorScheme& s) { return vantor_ui::ColorSchemeExtension::onWarningContainer(s); },
        {.size = 44, .radius = 12, .glyphSize = 24}, inner);
    heading->addWidget(tile, 0, Qt::AlignVCenter);
    auto* title = textLine(inner, vantor_ui::AppTextStyle::title3, true, 3);
    title->setText(view.title);
    heading->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(heading);
    for (const Line& line : view.lines) {
        auto* label = textLine(inner, line.footnote ? vantor_ui::AppTextStyle::footnote : vantor_ui::AppTextStyle::subheadline,
                               false, 4, true);
        label->setText(line.text);
        column->addWidget(label);
    }
    column->addSpacing(4);
    // Made without a parent widget, because the column adopts it in addLayout below.
    auto* buttons = new vantor_ui::FitRowLayout(nullptr, 12);
    for (const Button& button : view.buttons)
        buttons->addWidget(buttonOf(button, inner));
    column->addLayout(buttons);
    auto* card = new dashboard::DashboardCard({.semanticLabel = view.title}, inner);
    card->setObjectName(QStringLiteral("xboard-guidance-expired"));
    card->setMaximumWidth(560);
    return holdCard(card, false);
}

QVBoxLayout* XBoardSubscriptionGuidance::cardColumn(QWidget* inner, QMargins margins, int spacing)
{
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

QWidget* XBoardSubscriptionGuidance::holdCard(QWidget* card, bool centred)
{
    // As tall as its content at the width it gets, never squeezed below it: a fixed height would
    // hold the card at its one-line height while a narrow window wraps its title.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* holder = new QWidget(this);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(holder);
    // The 12 below the card belongs to the holder, so it comes and goes with the card.
    row->setContentsMargins(0, 0, 0, 12);
    if (centred)
        row->addStretch(0);
    // With a stretch of 1 against the spacers' 0, the card gets the width first, up to its
    // maximum.
    row->addWidget(card, 1);
    if (centred)
        row->addStretch(0);
    return holder;
}

void XBoardSubscriptionGuidance::run(Action action)
{
    switch (action) {
    case Action::shop:
        return openShop();
    case Action::renew:
        return openPurchase(false, false);
    case Action::renewOrShop:
        return openPurchase(false, true);
    case Action::buyReset:
        return openPurchase(true, false);
    }
}

void XBoardSubscriptionGuidance::openPurchase(bool reset, bool shopWhenUnavailable)
{
    // The purchase sheet works on the controller, so a press without one does nothing. The sheet's
    // task is started and not awaited.
    if (!m_controller)
        return;
    (void)showXBoardPlanPurchase(this, m_container,
                                 {.controller = m_controller, .reset = reset, .shopWhenUnavailable = shopWhenUnavailable});
}

void XBoardSubscriptionGuidance::openShop()
{
    // The page builder captures the container and not this, so the shop does not depend on this
    // widget's lifetime.
    reactive::ProviderContainer* c = &m_container;
    (void)vantor_ui::showExtendRoute(this, [c](QWidget*) -> QWidget* { return new XBoardShopPage(*c); }, {.forceFull = true});
}

// ---- reminders -----------------------------------------------------------------------------

std::optional<XBoardReminder> XBoardSubscriptionGuidance::reminderAt(std::int64_t now) const
{
    if (!m_homeForm || !m_controller)
        return std::nullopt;
    // m_shown is passed as it stands now, so a mark set after one dialog already counts in the
    // next check.
    return xboardReminderAt(m_controller->subscription(), now, m_controller->reminderDismissals(), m_shown);
}

bool XBoardSubscriptionGuidance::canPresentReminder() const
{
    auto* self = const_cast<XBoardSubscriptionGuidance*>(this);
    if (!ui::PageActivityScope::isActiveOf(self))
        return false;
    const vantor_ui::Route* route = vantor_ui::Route::of(this);
    // Another route on top holds the reminder back, so it does not open over a sheet or dialog in
    // use; a later update tries again. A widget outside a route may present.
    return !route || route->isCurrent();
}

void XBoardSubscriptionGuidance::queueReminder(std::int64_t now)
{
    if (m_reminderPending || !canPresentReminder() || !reminderAt(now))
        return;
    // Set before the frame ends, so several updates in one frame queue a single presentation.
    m_reminderPending = true;
    runtime::Scheduler::instance().afterFrame(m_scope.bind([this] { (void)presentReminder(m_scope.ref()); }));
}

QCoro::Task<void> XBoardSubscriptionGuidance::presentReminder(runtime::ScopeRef scope)
{
    // What the open dialog shows and how it ended; shared with the dialog, which may outlive this
    // run (its exit motion) and follows the subscription on its own.
    struct Presented {
        std::optional<XBoardReminder> shown;
        bool closedBySystem = false;
        QPointer<vantor_ui::AlertDialog> dialog;
    };
    const auto presented = std::make_shared<Presented>();
    presented->shown = reminderAt(nowMs());
    // The state may have changed between queueing and the end of the frame, so both conditions are
    // tested again. Leaving without clearing the flag would block later reminders.
    if (!presented->shown || !canPresentReminder()) {
        m_reminderPending = false;
        co_return;
    }
    const auto controller = m_controller;
    const auto session = controller->session();
    // The session is compared by identity, so a new session at the same controller already counts
    // as another account.
    const auto sameAccount = [this, controller, session] {
        return m_controller == controller && controller->session() == session;
    };
    const auto t = textsOf(this);
    // Refers into presented->shown, which the change callback replaces later, so it may be used up
    // to the dialog's construction and not after the wait.
    const XBoardReminder& first = *presented->shown;

    // The values the two buttons pop with arrive below as the answer; a close without a value
    // leaves the answer empty.
    auto* confirm = vantor_ui::AlertDialog::popAction(reminderAction(t, first), std::any(true));
    confirm->setObjectName(QStringLiteral("xboard-reminder-confirm"));
    auto* dismiss = vantor_ui::AlertDialog::popAction(t.xboardDismissReminder(), std::any(false));
    dismiss->setObjectName(QStringLiteral("xboard-reminder-dismiss"));
    auto* content = new ReminderContent(
        controller, first,
        [scope, this, sameAccount](std::int64_t at) -> std::optional<XBoardReminder> {
            // isGone has to come first, because sameAccount and reminderAt use this widget and the
            // content can outlive it. An empty result makes the content close its dialog.
            if (scope.isGone() || !sameAccount())
                return std::nullopt;
            return reminderAt(at);
        },
        [presented, confirm, t](const std::optional<XBoardReminder>& next) {
            // The content exists before the dialog is assigned and may still call while the dialog
            // goes away; the QPointer is null in both cases.
            if (!presented->dialog)
                return;
            if (!next) {
                // Set before closing, so that the code after the wait does not take this close for
                // the user's answer.
                presented->closedBySystem = true;
                closeDialog(presented->dialog);
                return;
            }
            // A clock tick that changes nothing leaves title and lines alone.
            if (*next == *presented->shown)
                return;
            // Title, button and lines change together. When expiry joins a traffic reminder, for
            // instance, the confirm button turns from buying a reset into renewing.
            presented->shown = next;
            presented->dialog->setTitle(reminderTitle(t, *next));
            vantor_ui::AlertDialog::setActionLabel(confirm, reminderAction(t, *next));
            static_cast<ReminderContent*>(presented->dialog->args().content)->show(*next);
        });
    auto* dialog = new vantor_ui::AlertDialog({.title = reminderTitle(t, first), .content = content, .actions = {dismiss, confirm}});
    // The dialog's scroll area turned the content's fill on: the card shows through instead.
    content->setAutoFillBackground(false);
    presented->dialog = dialog;
    m_dialog = dialog;
    // An old dialog can be destroyed after a newer one was stored, so the pointer is cleared just
    // when it still names this one.
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        if (m_dialog == dialog)
            m_dialog = nullptr;
    });
    // The wait is guarded by the scope because what follows uses this widget.
    const std::optional<bool> answer
        = co_await scope.guard(ui::Dialogs::instance().showCommonDialog<bool>(dialog));

    // A copy of what the dialog said last, which may differ from the reminder it opened with.
    const XBoardReminder shown = *presented->shown;
    // The subscription is asked again after the wait. The answer applies when the account and key
    // are unchanged, and to those matters that were on show and are still due.
    const std::optional<XBoardReminder> now = sameAccount() ? reminderAt(nowMs()) : std::nullopt;
    const bool sameKey = now && now->key == shown.key;
    const std::optional<std::int64_t> expiry = shown.days && now && now->days ? shown.key.expiresAtMs : std::nullopt;
    const bool traffic = shown.percentage && now && now->percentage;
    // An empty answer does not equal false, so closing the dialog without a button is not stored
    // as a dismissal.
    const bool dismissing = answer == false && !presented->closedBySystem && sameKey;
    if (dismissing)
        controller->dismissSubscriptionReminders(expiry, traffic);
    // Stays set while the dismissal is stored, so an update set off by it cannot queue a second
    // presentation.
    m_reminderPending = false;
    if (!presented->closedBySystem && sameKey) {
        // The dismissals are read back to see what the controller kept. Whatever it did not keep,
        // as after a confirmed or unanswered dialog, is marked in m_shown so the same reminder
        // does not come straight back.
        const auto dismissed = controller->reminderDismissals();
        if (expiry && !(dismissed && dismissed->expiry == expiry))
            m_shown.expiry = expiry;
        if (traffic && !(dismissed && dismissed->traffic))
            m_shown.trafficKey = shown.key;
    }
    if (!dismissing && answer == true && sameKey) {
        // A matter settled while the dialog was open opens nothing: a plan renewed in the meantime
        // has no days due, even if its button was pressed.
        if (!shown.days) {
            if (now->percentage)
                openPurchase(true, false);
        } else if (now->days) {
            openPurchase(false, false);
        }
    }
}

} // namespace kolven::views::xboard
