/*
 * Turns a subscription's traffic counters and expiry stamp into texts and a share of 0..1, and
 * shows them in two widgets. The free functions do the computing and both widgets read from them,
 * so the compact and the detailed form agree on the figures. The compact view sets its texts and
 * bar once in the constructor; later only the geometry and the visibility of the date change,
 * through place() on each resize. The detailed view builds its sections once and leaves the
 * geometry to a Qt layout.
 */
#include "ui/subscription_info_view.h"

#include "l10n/app_localizations.h"
#include "ui/list_item.h"
#include "util/format.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QDateTime>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::ui {

namespace {

constexpr int kExpiryGap = 12;
constexpr int kBarGap = 4;

} // namespace

double subscriptionUsedShare(const models::SubscriptionInfo& info)
{
    // Keeps the division below away from zero; a negative total counts as no allowance too.
    if (info.total <= 0)
        return 0.0;
    // Use beyond the allowance is held at a full bar: 300 up and 900 down of 1000 give 1.2,
    // clamped to 1.0.
    return std::clamp(double(info.upload + info.download) / double(info.total), 0.0, 1.0);
}

QString subscriptionTrafficText(const models::SubscriptionInfo& info)
{
    // The used figure is not clamped here, so the text can show more than the total while the bar
    // stands at full.
    return util::traffic(double(info.upload + info.download)).show() + QStringLiteral(" / ")
        + util::traffic(double(info.total)).show();
}

QString subscriptionExpiryText(const models::SubscriptionInfo& info)
{
    // Zero means that there is no expiry date; other values are read as seconds since the epoch.
    if (info.expire == 0)
        return l10n::currentAppLocalizations().infiniteTime();
    // Qt takes milliseconds here: 1738281600 s becomes 1738281600000 ms, which is 2025-01-31 00:00
    // UTC, shown in local time.
    return util::showDate(QDateTime::fromMSecsSinceEpoch(info.expire * 1000));
}

bool subscriptionExpiryFits(double trafficWidth, double expiryWidth, double width)
{
    // An exact fit counts: widths of 100 and 60 need 172, so the date shows at 172 and goes at
    // 171.
    return trafficWidth + kExpiryGap + expiryWidth <= width;
}

// ---- compact -------------------------------------------------------------------------------

SubscriptionInfoView::SubscriptionInfoView(const models::SubscriptionInfo& info, QWidget* parent)
    : KitWidget(parent),
      m_info(info),
      m_traffic(new vantor_ui::TextLabel(subscriptionTrafficText(info), {}, this)),
      m_expiry(new vantor_ui::TextLabel(subscriptionExpiryText(info), {}, this)),
      m_bar(new vantor_ui::LinearProgressIndicator(subscriptionUsedShare(info), std::nullopt, 4, this))
{
    setObjectName(QStringLiteral("subscription-info"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_traffic->setRole(vantor_ui::AppTextStyle::subheadline, true);
    m_traffic->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    m_expiry->setRole(vantor_ui::AppTextStyle::footnote);
    m_expiry->setColorRole([](const vantor_ui::ColorScheme& s) {
        return s.onSurface.withAlpha(s.onSurface.a * 0.8);
    });
    m_bar->setTrackColorRole([](const vantor_ui::ColorScheme& s) { return s.primary.withAlpha(s.primary.a * 0.15); });
    // Holds both texts for screen readers, so the expiry is still announced while place() hides
    // its label.
    setAccessibleName(m_traffic->text() + QStringLiteral(", ") + m_expiry->text());
    // Nothing to show without an allowance.
    setVisible(info.total > 0);
}

QString SubscriptionInfoView::trafficText() const
{
    return m_traffic->text();
}

QString SubscriptionInfoView::shownExpiry() const
{
    // isHidden() reports only an explicit hide, so the text is also returned while a parent is not
    // on screen yet.
    return m_expiry->isHidden() ? QString() : m_expiry->text();
}

double SubscriptionInfoView::share() const
{
    return subscriptionUsedShare(m_info);
}

QSize SubscriptionInfoView::sizeHint() const
{
    const QSize traffic = m_traffic->sizeHint();
    const QSize expiry = m_expiry->sizeHint();
    // Room for both texts side by side over the bar: 100 x 20 and 60 x 16 with a bar 4 high ask
    // for 172 x 28.
    return {traffic.width() + kExpiryGap + expiry.width(),
            std::max(traffic.height(), expiry.height()) + kBarGap + m_bar->sizeHint().height()};
}

QSize SubscriptionInfoView::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the view below its hint, which is when place()
    // drops the date. The height is never given up.
    return {0, sizeHint().height()};
}

void SubscriptionInfoView::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    place();
}

void SubscriptionInfoView::place()
{
    const int w = width();
    const QSize traffic = m_traffic->sizeHint();
    const QSize expiry = m_expiry->sizeHint();
    const int line = std::max(traffic.height(), expiry.height());
    // The date is left out rather than cut; the traffic line takes the rest and is cut when it must.
    const bool fits = subscriptionExpiryFits(traffic.width(), expiry.width(), w);
    // Decided anew on each resize, so the date comes back once the view is wide enough.
    m_expiry->setVisible(fits);
    if (fits) {
        // The date sits flush right: with w = 200 and a date 60 wide it starts at 140, and the
        // traffic line gets the 128 before the gap.
        m_expiry->setGeometry(w - expiry.width(), 0, expiry.width(), line);
        m_traffic->setGeometry(0, 0, w - expiry.width() - kExpiryGap, line);
    } else {
        m_traffic->setGeometry(0, 0, w, line);
    }
    m_bar->setGeometry(0, line + kBarGap, w, m_bar->sizeHint().height());
}

// ---- detailed ------------------------------------------------------------------------------

SubscriptionInfoDetailView::SubscriptionInfoDetailView(const models::SubscriptionInfo& info, QWidget* parent)
    : KitWidget(parent)
{
    setObjectName(QStringLiteral("subscription-info-detail"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto t = l10n::currentAppLocalizations();
    // Builds one row. With a label, the label is the title and the value goes below it; without
    // one, the value itself is the title.
    const auto item = [](const QString& value, const QString& label) {
        QWidget* row = ListItem::plain({.title = label.isEmpty() ? value : label, .grouped = true});
        if (!label.isEmpty()) {
            // The figure on two lines at most, the whole of it in a tooltip when cut.
            auto* figure = new vantor_ui::TooltipText(value, {}, 2);
            figure->setObjectName(QStringLiteral("subscription-info-value"));
            figure->label()->setRole(vantor_ui::AppTextStyle::subheadline);
            figure->label()->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
            if (auto* list = qobject_cast<vantor_ui::ListRow*>(ListItem::listRowOf(row)))
                list->setSubtitle(figure);
        }
        return row;
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(vantor_ui::generateSection(
        {item(util::traffic(double(info.upload + info.download)).show(), t.usedTraffic()),
         item(util::traffic(double(info.total)).show(), t.totalTraffic())},
        t.trafficUsage()));
    // The section heading already names the date, so the empty label makes the date the row's
    // title.
    column->addWidget(vantor_ui::generateSection({item(subscriptionExpiryText(info), QString())}, t.expireTime()));
}

} // namespace kolven::ui
