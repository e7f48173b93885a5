/*
 * Draws a row of two or three counters, each of which opens its own list when pressed. Values
 * reach the row from providers: request and DNS counts pass through a ThrottledCount, while the
 * live connection count is shown as soon as it is heard. A poll asks the core for that live count
 * and publishes it to the provider, so the result returns to the card through the same listener as
 * updates from elsewhere. The numeric values of DashboardFeed serve as the index of a figure, its
 * count and its label, so their order has to stay in step with the counts array.
 */
#include "views/dashboard/connection_stats_card.h"

#include "l10n/app_localizations.h"
#include "providers/core_failure_log.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "ui/active_polling.h"
#include "platform/runtime/common_print.h"
#include "views/records/dns_queries_view.h"
#include "views/records/requests_view.h"
#include "vantor_ui/controls/hovered_index.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "views/dashboard/dashboard_density.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVariant>

#include <limits>
#include <QVBoxLayout>

namespace kolven::views::dashboard {

namespace {

// Holds the one opener both openDashboardFeed overloads consult. As a function-local static it is
// built on first use, so registering is possible at any moment of start-up, and it stays empty
// until something is registered.
std::function<void(QWidget*, DashboardFeed)>& feedOpener()
{
    static std::function<void(QWidget*, DashboardFeed)> opener;
    return opener;
}

} // namespace

QString dashboardFeedLabel(DashboardFeed feed)
{
    const auto t = l10n::currentAppLocalizations();
    switch (feed) {
    case DashboardFeed::connections: return t.liveConnections();
    case DashboardFeed::requests: return t.recentRequests();
    case DashboardFeed::dns: return t.dnsQueries();
    }
    // Reached only by a value outside the three enumerators, which gives an empty label.
    return {};
}

void setDashboardFeedOpener(std::function<void(QWidget*, DashboardFeed)> opener)
{
    // Replaces whatever was registered before; storing an empty function brings back the behaviour
    // without an opener.
    feedOpener() = std::move(opener);
}

void openDashboardFeed(QWidget* context, DashboardFeed feed)
{
    if (feedOpener())
        feedOpener()(context, feed);
}

// A registered opener takes precedence and the container is then not used. Otherwise the builders
// below keep a reference to the container, so it has to outlive the sheet.
void openDashboardFeed(reactive::ProviderContainer& container, QWidget* context, DashboardFeed feed)
{
    if (feedOpener()) {
        feedOpener()(context, feed);
        return;
    }
    // The feed's own screen in a snap sheet; the requests and DNS lists open at their end.
    const double offset = feed == DashboardFeed::connections ? 0.0 : std::numeric_limits<double>::max();
    (void)vantor_ui::showSnapSheetRoute(
        context,
        [&container, feed](QWidget*, std::shared_ptr<vantor_ui::PageScrollController>) -> QWidget* {
            // The screen is made inside a second builder, so the paged sheet decides when it is
            // created; feed is copied into both lambdas because this function has returned by
            // then.
            vantor_ui::NestedPagedSheet::Args args;
            args.builder = [&container, feed](QWidget*) -> QWidget* {
                switch (feed) {
                case DashboardFeed::connections: return new records::RequestsView(container, models::RequestFeed::live);
                case DashboardFeed::requests: return new records::RequestsView(container, models::RequestFeed::recent);
                case DashboardFeed::dns: break;
                }
                return new records::DnsQueriesView(container);
            };
            return new vantor_ui::NestedPagedSheet(std::move(args));
        },
        offset);
}

// Both counts start at the initial value and show is not called for it, so the owner has to
// display shown() itself once.
ThrottledCount::ThrottledCount(int initial, std::function<void(int)> show, QObject* parent)
    : QObject(parent), m_count(initial), m_latest(initial), m_show(std::move(show))
{
}

// The first value starts the timer and later ones only overwrite m_latest. Values 5, 6 and 9 heard
// at 0, 100 and 200 ms give a single show(9) at 300 ms. While inactive the value is stored and no
// timer starts.
void ThrottledCount::heard(int value)
{
    m_latest = value;
    if (!m_active || m_timer.isActive())
        return;
    m_timer.start(kThrottle, [this] {
        // Read when the timer fires, not when it was started, which is what makes the newest value
        // win.
        m_count = m_latest;
        if (m_show)
            m_show(m_count);
    });
}

void ThrottledCount::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        // A pending update is dropped without loss, because m_latest keeps its value for the
        // return.
        m_timer.cancel();
        return;
    }
    // Catches up at once instead of waiting for a timer, and calls show even when the number is
    // unchanged.
    m_count = m_latest;
    if (m_show)
        m_show(m_count);
}

// The row of equally wide figures; each presses like a block with the card's inner corners.
class ConnectionStatsCard::Figures final : public vantor_ui::KitWidget {
public:
    Figures(reactive::ProviderContainer& container, bool showDns, QWidget* parent = nullptr)
        : KitWidget(parent), m_container(container), m_showDns(showDns)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setMouseTracking(true);
        // Ten pixels above and below the two text lines and 2 between them: line heights of 25 and
        // 16 give 20 + 25 + 2 + 16 = 63. It is measured here in the constructor, and rounded up so
        // that a fractional line height is not cut.
        setFixedHeight(int(std::ceil(20 + lineHeightOf(this, figureStyle()) + 2 + lineHeightOf(this, DashboardText::label(this)))));
    }
    // Indexed by DashboardFeed. The card fills the DNS entry even when that figure is not drawn.
    int counts[3] = {0, 0, 0};
    // DNS is the last enumerator, so leaving it out keeps indexes 0 and 1 valid for the other two.
    [[nodiscard]] int count() const { return m_showDns ? 3 : 2; }
    [[nodiscard]] QRectF slot(int i) const
    {
        // Kept fractional so the slots fill the width exactly: 200 pixels over three figures gives
        // about 66.67 each, with no strip left over at the right.
        const double w = double(width()) / count();
        return QRectF(i * w, 0, w, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const TextStyle fig = figureStyle();
        const TextStyle label = DashboardText::label(this);
        const double fh = lineHeightOf(this, fig);
        const double lh = lineHeightOf(this, label);
        for (int i = 0; i < count(); ++i) {
            const QRectF s = slot(i);
            // A press takes precedence over hovering, so a figure that is both gets the stronger
            // 0.08 tint.
            if (i == m_pressed || m_hovered.is(i))
                vantor_ui::AppShape::all(kDashboardCardRadius - 8)
                    .fill(p, s, scheme().onSurface.withAlpha(i == m_pressed ? 0.08 : 0.04).toQColor());
            // Centres the figure, the 2 pixel gap and the label as one block.
            const double top = (height() - fh - 2 - lh) / 2;
            paintLine(p, this, fig, QRectF(s.left() + 4, top, s.width() - 8, fh), dashboardCount(counts[i]),
                      Qt::AlignHCenter | Qt::AlignVCenter);
            paintLine(p, this, label, QRectF(s.left() + 4, top + fh + 2, s.width() - 8, lh),
                      dashboardFeedLabel(DashboardFeed(i)), Qt::AlignHCenter | Qt::AlignVCenter);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_pressed = indexAt(e->position());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int at = indexAt(e->position());
        const int pressed = m_pressed;
        // Reset before the feed opens, so the pressed tint does not remain behind whatever is
        // shown.
        m_pressed = -1;
        update();
        // The release has to land on the figure that was pressed. The check for at >= 0 matters
        // because a press and a release that both miss would otherwise match as -1.
        if (at >= 0 && at == pressed)
            openDashboardFeed(m_container, this, DashboardFeed(at));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        m_hovered.moveTo(indexAt(e->position()));
    }
    void leaveEvent(QEvent*) override
    {
        // Forgetting the press here means a later release finds -1 and opens nothing.
        m_pressed = -1;
        m_hovered.clear();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        KitWidget::resizeEvent(e);
        // The figures are painted: each one's label and place are told to tools that read the
        // screen as the "shownRows" property, where a press opens that feed.
        QVariantList shown;
        // Built again on every resize because the slots are fractions of the width.
        for (int i = 0; i < count(); ++i)
            shown.push_back(QVariantMap{{QStringLiteral("label"), dashboardFeedLabel(DashboardFeed(i))},
                                        {QStringLiteral("rect"), slot(i).toRect()}});
        setProperty("shownRows", shown);
    }

private:
    [[nodiscard]] int indexAt(const QPointF& pos) const
    {
        // QRectF counts its edges as inside, so a point on the border between two slots belongs to
        // the left one.
        for (int i = 0; i < count(); ++i)
            if (slot(i).contains(pos))
                return i;
        return -1;
    }
    TextStyle figureStyle()
    {
        TextStyle s = DashboardText::figure(this, AppTextStyle::title2);
        s.letterSpacing = 0;
        return s;
    }
    reactive::ProviderContainer& m_container;
    bool m_showDns;
    // -1 means that no figure is pressed.
    int m_pressed = -1;
    vantor_ui::HoveredIndex m_hovered {this};
};

ConnectionStatsCard::ConnectionStatsCard(reactive::ProviderContainer& container, bool showDns, QWidget* parent)
    : KitWidget(parent), m_container(container), m_showDns(showDns)
{
    // Created before the counters, since their show callbacks and showConnections() write into it.
    m_figures = new Figures(container, showDns);
    fillWithCard(this, new DashboardCard({.insets = QMarginsF(8, 8, 8, 8),
                                          .semanticLabel = l10n::currentAppLocalizations().connectionStats()},
                                         m_figures));
    // Makes one callback per slot, each bound to its own index in counts.
    auto show = [this](int slot) {
        return [this, slot](int n) {
            m_figures->counts[slot] = n;
            m_figures->update();
        };
    };
    m_requests = new ThrottledCount(container.read(providers::requestCountProvider), show(1), this);
    m_dns = new ThrottledCount(container.read(providers::dnsQueryCountProvider), show(2), this);
    // The counters do not announce their initial value, so it is copied over by hand.
    m_figures->counts[1] = m_requests->shown();
    m_figures->counts[2] = m_dns->shown();
    container.listen(this, providers::requestCountProvider, [this](int n) { m_requests->heard(n); });
    // The count read by this card's poll or by the live list, whichever came last.
    showConnections(container.read(providers::liveConnectionCountProvider));
    container.listen(this, providers::liveConnectionCountProvider, [this](int n) { showConnections(n); });
    container.listen(this, providers::dnsQueryCountProvider, [this](int n) { m_dns->heard(n); });

    // The poll may be waiting for the core when the card is destroyed, so the coroutine holds a
    // guarded pointer instead of this.
    QPointer<ConnectionStatsCard> self(this);
    m_polling = new ui::ActivePolling(
        this, {.interval = [] { return kPollInterval; }, .name = QStringLiteral("_ConnectionStatsCardState")},
        [self](ui::ActivePolling::IsCurrent isCurrent) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto& c = self->m_container;
            // Unless the core is connected it is not asked at all; zero is published so that an
            // old count does not stay on screen.
            if (c.read(providers::coreStatusProvider) != core::CoreStatus::connected) {
                c.read(providers::liveConnectionCountProvider.notifier())->heard(0);
                co_return;
            }
            auto handler = c.read(providers::coreHandlerProvider);
            try {
                const std::int64_t n = co_await handler->getConnectionCount();
                // Both are checked after the wait: the card may be gone, and the poll may have
                // been superseded by a newer one whose result must not be overwritten.
                if (self && isCurrent())
                    self->m_container.read(providers::liveConnectionCountProvider.notifier())->heard(int(n));
            } catch (...) {
                // A failed request is logged and ends here. Nothing is published, so the last
                // count stays until a later poll succeeds.
                const auto e = std::current_exception();
                providers::logCoreFailure(QStringLiteral("dashboard connections error: "), e);
            }
        });
}

ConnectionStatsCard::~ConnectionStatsCard()
{
    // Stops the polling while the card is still whole; as a child object it would otherwise be
    // deleted only after the card's own members are gone.
    m_polling->dispose();
}

void ConnectionStatsCard::showConnections(int n)
{
    // Two copies are kept, one for connectionCount() and one for painting, and this is the place
    // that sets them together.
    m_connections = n;
    m_figures->counts[0] = n;
    m_figures->update();
}

QString ConnectionStatsCard::figureText(DashboardFeed feed) const
{
    return dashboardCount(m_figures->counts[int(feed)]);
}

QRectF ConnectionStatsCard::figureRect(DashboardFeed feed) const
{
    // The slot is in the coordinates of the figure row, which sits inside the card, so it is
    // shifted into this widget's own.
    return m_figures->slot(int(feed)).translated(m_figures->mapTo(this, QPoint(0, 0)));
}

} // namespace kolven::views::dashboard
