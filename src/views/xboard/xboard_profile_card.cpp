/*
 * Shows the subscription held as a card: a header with an update action, a summary of plan name,
 * update time and two day counts, and a traffic line with a bar. The card's refresh reads the
 * controller and the stored profile, folds them into one Values record and an optional
 * used/allowance pair, and hands the record to the summary together with the instant. The summary
 * writes its texts first and then measures its labels to choose between a side-by-side and a
 * stacked arrangement. It positions those labels by hand, so its size hints, heightForWidth and
 * placement must keep using the same measures.
 */
#include "views/xboard/xboard_profile_card.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "providers/profile_state.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/surfaces/text_label.h"
#include "xboard/controller.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardSubscription;
using kolven::xboard::XBoardSubscriptionStatus;

namespace {

// Gaps between the title and date columns, between the two blocks when stacked, between name and
// meta line, and between the two date lines. Measuring and placing share them, so a changed value
// moves both together.
constexpr int kSummaryGap = 16;
constexpr int kStackGap = 8;
constexpr int kTitleGap = 2;
constexpr int kDateGap = 4;

// A hidden line adds no height. isHidden reads the label's own flag, so the measure also works
// before the window is shown, when isVisible would still be false.
int lineHeight(const vantor_ui::TextLabel* label)
{
    return label->isHidden() ? 0 : label->sizeHint().height();
}

// A hidden line counts as 0 wide and so cannot push the summary into stacking.
int lineWidth(const vantor_ui::TextLabel* label)
{
    return label->isHidden() ? 0 : label->sizeHint().width();
}

// The day count, where the sentence holds it, in weight 600 and the line's own colour.
void emphasiseDays(vantor_ui::TextLabel* label, std::optional<std::int64_t> days)
{
    // The figure is searched for in the finished sentence, since a translation can put it
    // anywhere; the first match wins. For 12 in "12 days left" that gives start 0 and length 2. No
    // day count, or a sentence without the digits, gives -1 and clears the emphasis left by the
    // previous text.
    const QString figure = days ? QString::number(*days) : QString();
    const int at = figure.isEmpty() ? -1 : label->text().indexOf(figure);
    if (at < 0)
        label->setEmphasis(std::nullopt);
    else
        label->setEmphasis(vantor_ui::TextLabel::Emphasis{.start = at, .length = int(figure.size()), .weight = 600});
}

} // namespace

bool xboardPlanSummaryStacks(double nameWidth, double metaWidth, double expiryWidth, double resetWidth, double width)
{
    // The comparison is strict, so an exact fit stays side by side: title 120, dates 84 and the 16
    // gap make 220, which fits a width of 220 and stacks at 219.
    return std::max(nameWidth, metaWidth) + kSummaryGap + std::max(expiryWidth, resetWidth) > width;
}

// ---- the plan summary ----------------------------------------------------------------------

XBoardPlanSummary::XBoardPlanSummary(QWidget* parent)
    : KitWidget(parent),
      m_name(new vantor_ui::TextLabel(QString(), {}, this)),
      m_meta(new vantor_ui::TextLabel(QString(), {}, this)),
      m_expiry(new vantor_ui::TextLabel(QString(), {}, this)),
      m_reset(new vantor_ui::TextLabel(QString(), {}, this))
{
    setObjectName(QStringLiteral("xboard-plan-summary"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The width is negotiable while the height follows heightForWidth, so spare vertical space is
    // not spread into the summary.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_name->setRole(vantor_ui::AppTextStyle::headline, true);
    m_name->setObjectName(QStringLiteral("xboard-plan-name"));
    m_meta->setRole(vantor_ui::AppTextStyle::caption1);
    m_meta->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    m_expiry->setRole(vantor_ui::AppTextStyle::subheadline);
    m_expiry->setObjectName(QStringLiteral("xboard-plan-expiry"));
    m_reset->setRole(vantor_ui::AppTextStyle::subheadline);
    m_reset->setObjectName(QStringLiteral("xboard-plan-reset"));
    m_reset->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
}

// This overload hides QWidget::show() for callers holding this class, so visibility is switched
// with setVisible.
void XBoardPlanSummary::show(const Values& values, std::int64_t nowMs)
{
    const auto t = textsOf(this);
    // The day count works in microseconds and the stored instants are milliseconds, hence the
    // factor 1000 here and on both dates below.
    const std::int64_t nowUs = nowMs * 1000;
    m_name->setText(values.planName);
    QStringList meta;
    if (values.lastUpdate)
        meta << t.profileUpdatedAt(l10n::lastUpdateTimeInSentence(t, *values.lastUpdate, QDateTime::fromMSecsSinceEpoch(nowMs)));
    if (values.savedNodes)
        meta << QStringLiteral("(") + t.delayFailed() + QStringLiteral(")");
    m_meta->setText(meta.join(QLatin1Char(' ')));
    // Hidden when there is nothing to say, so that the measures return 0 and the title block drops
    // its inner gap too.
    m_meta->setVisible(!meta.isEmpty());

    const std::optional<std::int64_t> days = values.expiresAtMs
        ? kolven::xboard::subscriptionDaysUntil(*values.expiresAtMs * 1000, nowUs)
        : std::nullopt;
    m_expiry->setText(days ? t.xboardPlanDaysLeft(*days) : t.xboardNoExpiry());
    emphasiseDays(m_expiry, days);
    // Seven days still warn and eight do not. Without a day count there is no warning.
    m_warns = days && *days <= 7;
    if (m_warns) {
        vantor_ui::TextStyle warning;
        warning.color = dashboard::DashboardColors::of(this).warning;
        m_expiry->setStyle(warning);
    } else {
        // The empty style removes the colour set by an earlier call; otherwise a renewed plan
        // would stay in the warning colour.
        m_expiry->setStyle({});
    }
    const std::optional<std::int64_t> resetDays = values.nextResetAtMs
        ? kolven::xboard::subscriptionDaysUntil(*values.nextResetAtMs * 1000, nowUs)
        : std::nullopt;
    m_reset->setText(resetDays ? t.xboardResetDaysLeft(*resetDays) : t.xboardResetNotScheduled());
    emphasiseDays(m_reset, resetDays);
    setAccessibleName(QStringList{m_name->text(), m_meta->text(), m_expiry->text(), m_reset->text()}.join(QLatin1Char('\n')));
    // New texts change the measures, so the parent layout has to ask for the size again. The
    // labels are also placed at once, because no resize event comes when the size stays the same.
    updateGeometry();
    place();
}

QString XBoardPlanSummary::nameText() const
{
    return m_name->text();
}

QString XBoardPlanSummary::metaText() const
{
    return m_meta->isHidden() ? QString() : m_meta->text();
}

QString XBoardPlanSummary::expiryText() const
{
    return m_expiry->text();
}

QString XBoardPlanSummary::resetText() const
{
    return m_reset->text();
}

bool XBoardPlanSummary::stacksAt(int width) const
{
    // heightForWidth and place both decide through this call, so the height asked for and the
    // arrangement drawn agree at the same width.
    return xboardPlanSummaryStacks(lineWidth(m_name), lineWidth(m_meta), lineWidth(m_expiry), lineWidth(m_reset), width);
}

QSize XBoardPlanSummary::sizeHint() const
{
    const int title = std::max(lineWidth(m_name), lineWidth(m_meta));
    const int dates = std::max(lineWidth(m_expiry), lineWidth(m_reset));
    // Exactly what the side-by-side form needs. Stacking takes a sum above the width, so the
    // height hinted here is that of the unstacked form.
    const int width = title + kSummaryGap + dates;
    return {width, heightForWidth(width)};
}

QSize XBoardPlanSummary::minimumSizeHint() const
{
    // The width may shrink to nothing. At 0 the gap alone forces stacking, so the minimum height
    // is the stacked, taller one.
    return {0, heightForWidth(0)};
}

int XBoardPlanSummary::heightForWidth(int width) const
{
    const int title = lineHeight(m_name) + (m_meta->isHidden() ? 0 : kTitleGap + lineHeight(m_meta));
    const int dates = lineHeight(m_expiry) + kDateGap + lineHeight(m_reset);
    // With a name of 22, a meta line of 16 and date lines of 20, the title block is 22 + 2 + 16 =
    // 40 and the dates are 20 + 4 + 20 = 44. Side by side that takes 44, stacked 40 + 8 + 44 = 92.
    return stacksAt(width) ? title + kStackGap + dates : std::max(title, dates);
}

void XBoardPlanSummary::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    place();
}

void XBoardPlanSummary::place()
{
    const int w = width();
    m_stacked = stacksAt(w);
    const int nameH = lineHeight(m_name);
    const int metaH = lineHeight(m_meta);
    const int titleH = nameH + (m_meta->isHidden() ? 0 : kTitleGap + metaH);
    const int expiryH = lineHeight(m_expiry);
    const int resetH = lineHeight(m_reset);
    const int dateW = std::max(lineWidth(m_expiry), lineWidth(m_reset));
    if (m_stacked) {
        // Stacked, everything starts at the leading edge; a long name is cut, not wrapped.
        m_name->setGeometry(0, 0, w, nameH);
        m_meta->setGeometry(0, nameH + kTitleGap, w, metaH);
        // titleH leaves out a hidden meta line and its gap, so the dates move up in its place.
        const int top = titleH + kStackGap;
        // Both branches set the alignment, because a resize can flip the arrangement and the
        // labels keep what the last one set.
        m_expiry->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_reset->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_expiry->setGeometry(0, top, w, expiryH);
        m_reset->setGeometry(0, top + expiryH + kDateGap, w, resetH);
        return;
    }
    // Side by side: the title block takes what the date lines leave, the dates at the end.
    const int titleW = std::max(0, w - kSummaryGap - dateW);
    m_name->setGeometry(0, 0, titleW, nameH);
    m_meta->setGeometry(0, nameH + kTitleGap, titleW, metaH);
    // At a width of 300 with dates 90 wide, the title gets 300 - 16 - 90 = 194 and the dates start
    // at 210.
    const int x = w - dateW;
    m_expiry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_reset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_expiry->setGeometry(x, 0, dateW, expiryH);
    m_reset->setGeometry(x, expiryH + kDateGap, dateW, resetH);
}

// ---- the plan card -------------------------------------------------------------------------

XBoardProfileCard::XBoardProfileCard(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args))
{
    setObjectName(QStringLiteral("xboard-plan-card"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto t = textsOf(parent);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The trailing action: Update nodes, or a spinner of the same size while the panel syncs.
    auto* trailing = new QWidget;
    trailing->setAttribute(Qt::WA_TranslucentBackground);
    // Button and spinner share one fixed box, so swapping them during a sync does not move the
    // header.
    trailing->setFixedSize(32, 32);
    m_trailing = new QHBoxLayout(trailing);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_update = dashboard::makeDashboardIconButton(dashboard::DashboardGlyphs::refresh(), t.updateNodes(), [this] {
        // Calling an empty std::function throws, so a card made without this action ignores the
        // press; the tap on the card is guarded the same way.
        if (m_args.onUpdate)
            m_args.onUpdate();
    }, trailing);
    m_update->setObjectName(QStringLiteral("xboard-update-nodes"));
    m_update->setAccessibleName(t.updateNodes());
    // A press on the button is not a tap on the card around it.
    m_update->setAttribute(Qt::WA_NoMousePropagation);
    m_trailing->addWidget(m_update, 0, Qt::AlignCenter);
    m_spinner = new vantor_ui::ActivityIndicator(16.0, std::nullopt, false, trailing);
    m_trailing->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    column->addWidget(new dashboard::DashboardCardHeader(dashboard::DashboardGlyphs::profile(), t.xboardMyPlan(), {}, {trailing}, true));
    column->addSpacing(12);

    // This line and the summary share the column, and refresh shows one or the other; the hidden
    // one takes no room.
    m_noSubscription = new vantor_ui::TextLabel(t.xboardNoSubscription(), {}, content);
    m_noSubscription->setRole(vantor_ui::AppTextStyle::headline, true);
    m_noSubscription->setMaxLines(3);
    column->addWidget(m_noSubscription);
    m_summary = new XBoardPlanSummary(content);
    column->addWidget(m_summary);

    // The traffic used of the allowance, under the summary.
    m_usage = new QWidget(content);
    m_usage->setAttribute(Qt::WA_TranslucentBackground);
    auto* usage = new QVBoxLayout(m_usage);
    // The 12 above belongs to this block and not to the column, so it disappears with the block
    // when there is no allowance.
    usage->setContentsMargins(0, 12, 0, 0);
    usage->setSpacing(8);
    m_traffic = new vantor_ui::TextLabel(QString(), {}, m_usage);
    m_traffic->setRole(vantor_ui::AppTextStyle::subheadline, true);
    m_traffic->setObjectName(QStringLiteral("xboard-plan-traffic"));
    usage->addWidget(m_traffic);
    m_bar = new vantor_ui::LinearProgressIndicator(0.0, std::nullopt, 6, m_usage);
    usage->addWidget(m_bar);
    column->addWidget(m_usage);

    m_card = new dashboard::DashboardCard({.onTap = [this] {
                                    if (m_args.onOpen)
                                        m_args.onOpen();
                                },
                                .semanticLabel = t.xboardMyPlan()},
                               content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

void XBoardProfileCard::refresh(const std::shared_ptr<XBoardController>& controller, std::int64_t nowMs)
{
    const auto t = textsOf(this);
    const auto session = controller ? controller->session() : nullptr;
    // The profile is found through the session's id, so without a session there is none. It is
    // read and not watched: a change shows with the owner's next refresh.
    const std::optional<models::Profile> profile = session
        ? m_container.read(providers::profileProvider(std::optional<qint64>(session->profileId)))
        : std::nullopt;
    const std::optional<XBoardSubscription> subscription = controller ? controller->subscription() : std::nullopt;

    const bool busy = controller && controller->busy();
    m_update->setVisible(!busy);
    m_spinner->setVisible(busy);
    // Without a session the button keeps its place but cannot be pressed.
    m_update->setEnabled(session != nullptr);

    XBoardPlanSummary::Values values;
    // The profile's own update time goes first; the controller's time fills in when the profile is
    // absent or has none.
    if (profile && profile->lastUpdateDate)
        values.lastUpdate = profile->lastUpdateDate;
    else if (const auto at = controller ? controller->subscriptionUpdatedAtMs() : std::nullopt)
        values.lastUpdate = QDateTime::fromMSecsSinceEpoch(*at);
    values.savedNodes = controller && controller->error() && controller->usingSavedNodes();

    std::optional<std::pair<std::int64_t, std::int64_t>> usage; // used, allowance
    bool summary = true;
    // The stored profile is used just when the controller has no subscription. With neither of
    // them, the other branch leaves summary false and the no-subscription line appears.
    if (!subscription && profile) {
        // Signed in on saved data: the subscription profile stands in for the plan.
        values.planName = profile->realLabel();
        if (profile->subscriptionInfo) {
            const auto& info = *profile->subscriptionInfo;
            // The profile counts expiry in seconds and Values in milliseconds. A value below 1
            // leaves the date unset, which reads as a plan without an end.
            if (info.expire >= 1)
                values.expiresAtMs = info.expire * 1000;
            // An allowance of 0 leaves usage empty, which hides the bar and keeps the division
            // below away from zero.
            if (info.total > 0)
                usage = std::pair(info.upload + info.download, info.total);
        }
    } else {
        const QString name = subscription && subscription->planName ? subscription->planName->trimmed() : QString();
        values.planName = name.isEmpty() ? t.noData() : name;
        // A subscription whose status is noPlan is shown like a missing one. When this is true the
        // subscription is set, which makes the dereferences below valid.
        summary = subscription && subscription->statusAt(nowMs) != XBoardSubscriptionStatus::noPlan;
        if (summary) {
            values.expiresAtMs = subscription->expiresAtMs;
            values.nextResetAtMs = subscription->nextResetAtMs;
            if (subscription->transferEnable >= 1)
                usage = std::pair(subscription->upload + subscription->download, subscription->transferEnable);
        }
    }
    m_noSubscription->setVisible(!summary);
    m_summary->setVisible(summary);
    if (summary)
        m_summary->show(values, nowMs);
    m_usage->setVisible(usage.has_value());
    if (usage) {
        m_traffic->setText(xboardAccountBytes(usage->first) + QStringLiteral(" / ") + xboardAccountBytes(usage->second));
        // The casts avoid an integer division: 3 of 4 gives 0.75. Use beyond the allowance, such
        // as 120 of 100, is held at a full bar, while the text keeps the real figures.
        m_bar->setValue(std::clamp(double(usage->first) / double(usage->second), 0.0, 1.0));
    }
    updateGeometry();
}

QString XBoardProfileCard::planText() const
{
    return m_summary->isHidden() ? m_noSubscription->text() : m_summary->nameText();
}

QString XBoardProfileCard::trafficText() const
{
    return m_usage->isHidden() ? QString() : m_traffic->text();
}

bool XBoardProfileCard::showsSummary() const
{
    return !m_summary->isHidden();
}

bool XBoardProfileCard::showsUsage() const
{
    return !m_usage->isHidden();
}

bool XBoardProfileCard::updateOffered() const
{
    // The button is hidden while the controller is busy and disabled without a session, so both
    // states have to be ruled out.
    return !m_update->isHidden() && m_update->isEnabled();
}

} // namespace kolven::views::xboard
