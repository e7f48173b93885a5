/*
 * Draws the dashboard card with a single row of services and their check results, and supplies the
 * status wording, tones and badge painting that the service sheet shares. The enabled list is cut
 * to the first m_perRow services, rebuild() turns those into ServiceView values, and the grid and
 * summary chip are both derived from these. The grid stores a finished layout, so painting reads
 * no provider. Watching is settled apart from this in syncShown(), one event-loop turn later, and
 * undone in the destructor. The child widgets must exist before the provider listeners are added,
 * because the callbacks use them.
 */
#include "views/dashboard/service_status_card.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "providers/dashboard_probes.h"
#include "views/dashboard/dashboard_density.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/laid_out_widget.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "vantor_ui/surfaces/status_chip.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/probe_start_hold.h"
#include "views/dashboard/service_icons.h"
#include "views/dashboard/service_status_sheet.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::views::dashboard {

using models::ProbePhase;
using models::ServiceProbeStatus;
namespace CSX = vantor_ui::ColorSchemeExtension;

// The switch has no default, so a compiler that checks enum switches can point out a status added
// without a label. The empty string after it is reached only by a value outside the listed ones.
QString serviceStatusLabel(ServiceProbeStatus status)
{
    const auto t = l10n::currentAppLocalizations();
    switch (status) {
    case ServiceProbeStatus::available: return t.serviceAvailable();
    case ServiceProbeStatus::unavailable: return t.serviceUnavailable();
    case ServiceProbeStatus::restricted: return t.serviceRestricted();
    case ServiceProbeStatus::disallowedIsp: return t.serviceDisallowedIsp();
    case ServiceProbeStatus::blocked: return t.serviceBlocked();
    case ServiceProbeStatus::unsupportedRegion: return t.serviceUnsupportedRegion();
    case ServiceProbeStatus::originalsOnly: return t.serviceOriginalsOnly();
    case ServiceProbeStatus::comingSoon: return t.serviceComingSoon();
    case ServiceProbeStatus::timeout: return t.timeout();
    case ServiceProbeStatus::failed: return t.serviceFailed();
    }
    return {};
}

ServiceTone serviceStatusTone(ServiceProbeStatus status)
{
    switch (status) {
    case ServiceProbeStatus::available: return ServiceTone::success;
    case ServiceProbeStatus::unavailable:
    case ServiceProbeStatus::timeout:
    case ServiceProbeStatus::failed: return ServiceTone::error;
    // Restricted, disallowedIsp, blocked, unsupportedRegion, originalsOnly and comingSoon all land
    // here, and so will a status added later unless it gets its own case.
    default: return ServiceTone::warning;
    }
}

// A check result outranks the phase, so a service that has a result keeps its wording while a new
// probe runs. The phase decides only when there is no result.
ServiceStatusText serviceStatusOf(const ServiceView& view)
{
    const auto t = l10n::currentAppLocalizations();
    if (view.check) {
        if (view.check->status == ServiceProbeStatus::available) {
            // A delay of zero or below is not shown as a time. An available service with a delay
            // of 120 reads as 120 ms, while one with 0 or no delay falls through to the plain
            // "available" label. Both stay neutral, because the dot already carries the success
            // colour.
            if (view.check->delay && *view.check->delay > 0)
                return {l10n::millisText(*view.check->delay), ServiceTone::neutral};
            return {t.serviceAvailable(), ServiceTone::neutral};
        }
        return {serviceStatusLabel(view.check->status), serviceStatusTone(view.check->status)};
    }
    switch (view.phase) {
    case ProbePhase::probing: return {t.loading(), ServiceTone::neutral};
    case ProbePhase::failed: return {t.serviceFailed(), ServiceTone::error};
    default: return {t.servicePending(), ServiceTone::neutral};
    }
}

// Follows the same precedence as serviceStatusOf(), but an available service gets the success tone
// here where its text is neutral. With no result and no failure there is no tone, and
// paintServiceBadge() then leaves the corner of the tile uncut.
std::optional<ServiceTone> serviceDotOf(const ServiceView& view)
{
    if (view.check)
        return serviceStatusTone(view.check->status);
    if (view.phase == ProbePhase::failed)
        return ServiceTone::error;
    return std::nullopt;
}

// The context widget supplies the theme's colour scheme, so the result has to be asked for again
// after a theme change. Neutral leaves the switch to share the final return.
vantor_ui::Color serviceToneColor(QWidget* context, ServiceTone tone)
{
    const auto sch = vantor_ui::BuildContextExtension::colorScheme(context);
    switch (tone) {
    case ServiceTone::success: return CSX::success(sch);
    case ServiceTone::warning: return CSX::warning(sch);
    case ServiceTone::error: return sch.error;
    case ServiceTone::neutral: break;
    }
    return sch.onSurfaceVariant;
}

// A result counts as a problem for any status but available, comingSoon included. Without a result
// only a failed phase counts, so services still pending or probing do not raise the number.
int serviceProblemCount(const std::vector<ServiceView>& views)
{
    return int(std::count_if(views.begin(), views.end(), [](const ServiceView& v) {
        return v.check ? v.check->status != ServiceProbeStatus::available : v.phase == ProbePhase::failed;
    }));
}

void paintServiceBadge(QPainter& p, QWidget* context, const QRectF& box, config::ServiceTarget target, double radius,
                       std::optional<vantor_ui::Color> dot, bool active, vantor_ui::Color tile, vantor_ui::Color icon)
{
    const double size = box.width();
    // The minimums keep the dot legible on small tiles. A 30 wide tile gives max(3, 4) = 4 for the
    // radius and max(1.875, 2) = 2 for the gap; a 40 wide one gives 4 and 2.5.
    const double dotR = std::max(size / 10, 4.0);
    const double gap = std::max(size / 16, 2.0);
    const vantor_ui::AppShape shape = vantor_ui::AppShape::all(radius);
    QPainterPath path = shape.path(box);
    // Set in by its own radius, the dot touches the right and bottom edges of the box without
    // crossing them.
    const QPointF centre(box.right() - dotR, box.bottom() - dotR);
    if (dot) {
        // The hole is cut out of the tile rather than painted over it, so the ring around the dot
        // shows whatever background lies beneath. On the 30 wide tile the hole has radius 4 + 2 =
        // 6.
        QPainterPath hole;
        hole.addEllipse(centre, dotR + gap, dotR + gap);
        path = path.subtracted(hole);
    }
    p.fillPath(path, tile.toQColor());
    // The service's mark in the middle 0.56 of the tile; its initial where no mark is known.
    const vantor_ui::Color ink = active ? icon : icon.withAlpha(icon.a * 0.38);
    const double markSide = size * 0.56;
    const QRectF markBox(box.center().x() - markSide / 2, box.center().y() - markSide / 2, markSide, markSide);
    // The painter reports false for an unknown icon name, which is what selects the letter. On a
    // 40 wide tile the mark is 22.4 wide and the fallback letter has a font size of 16.8.
    if (!paintServiceIcon(p, QString::fromUtf8(config::serviceTargetInfo(target).iconName), markBox, ink.toQColor())) {
        const QString name = QString::fromUtf8(config::serviceTargetInfo(target).label);
        TextStyle mark = vantor_ui::textStyleOf(AppTextStyle::headline, context, true);
        mark.fontSize = size * 0.42;
        mark.height = 1.0;
        paintLine(p, context, mark, box, name.left(1), Qt::AlignCenter, &ink);
    }
    if (dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(dot->toQColor());
        p.drawEllipse(centre, dotR, dotR);
    }
}

namespace {

// The measures of a service's cell on the card, before the density scale.
struct ServiceCellStyle {
    // Of these measures only the height is multiplied by the density scale. The badge follows it
    // indirectly, since its side is the scaled height less two insets: 44 - 14 = 30 at scale 1.
    double height = 44;
    double gap = 8;
    double radius = 16;
    double badgeInset = 7;
    double badgeRadius = 9;
    double textGap = 8;
    double insetEnd = 12;
    // The skeleton shows where a status still probed will be.
    double skeletonWidth = 44;
    double skeletonHeight = 12;
};
constexpr ServiceCellStyle kCellStyle;

} // namespace

class ServiceStatusCard::Grid final : public LaidOutWidget {
public:
    // At least one column is forced, because the row arithmetic below divides by this number.
    Grid(int perRow, QWidget* parent) : LaidOutWidget(parent), m_perRow(std::max(1, perRow))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setViews(const std::vector<ServiceView>& views)
    {
        m_views = views;
        // Rounds up without floating point. Three services at two per row give (3 + 2 - 1) / 2 = 2
        // rows, and an empty list gives 0.
        const int rows = int((m_views.size() + std::size_t(m_perRow) - 1) / std::size_t(m_perRow));
        const double cell = kCellStyle.height * DashboardDensityScope::scaleOf(this);
        // Two rows at scale 1 need 2 * 44 + 8 = 96. The row height and gap must match those in
        // relayout(), or the last row would be clipped or leave a blank strip.
        setFixedHeight(int(std::ceil(rows * cell + std::max(0, rows - 1) * kCellStyle.gap)));
        // Called directly because a new list often needs the same height, and setting an unchanged
        // fixed height brings no resize event.
        relayout();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const Layout& l = m_layout;
        for (const Cell& cell : l.cells) {
            vantor_ui::AppShape::all(kCellStyle.radius).fill(p, cell.box, l.block.toQColor());
            paintServiceBadge(p, this, cell.badge, cell.target, kCellStyle.badgeRadius, cell.dot, true, l.tile, l.icon);
            // The skeleton replaces only the status text; the tile and its mark stay in view, so
            // the service can be recognised while it is probed.
            if (cell.skeleton)
                vantor_ui::SkeletonPill::paintPill(p, cell.skeletonBox, l.skeleton, kSkeletonOpacity);
            else
                paintLine(p, this, l.status, cell.text, cell.statusText, Qt::AlignLeft | Qt::AlignVCenter, &cell.color);
        }
    }

private:
    struct Cell {
        config::ServiceTarget target;
        QRectF box;
        QRectF badge;
        std::optional<Color> dot;
        QRectF text;
        QString statusText;
        Color color;
        bool skeleton = false;
        QRectF skeletonBox;
    };
    // What the grid paints, made again when the services, the size or the theme change.
    struct Layout {
        Color block;
        Color tile;
        Color icon;
        Color skeleton;
        TextStyle status;
        std::vector<Cell> cells;
    };

    void relayout() override
    {
        Layout l;
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        // The cell takes the block colour and the badge tile the card colour. The sheet's rows use
        // the two the other way round, as they lie on a different background.
        l.block = palette.block;
        l.tile = palette.card;
        l.icon = sch.onSurfaceVariant;
        l.skeleton = sch.onSurface;
        l.status = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption1, this, true));
        const double cellH = kCellStyle.height * DashboardDensityScope::scaleOf(this);
        const std::size_t n = m_views.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int row = int(i) / m_perRow;
            const std::size_t rowStart = std::size_t(row * m_perRow);
            // A last row that is not full shares the whole width among the cells it has. With
            // three services, two per row and a width of 300, the first row has cells of (300 - 8)
            // / 2 = 146 at x 0 and 154, and the third service gets all 300.
            const int inRow = int(std::min<std::size_t>(std::size_t(m_perRow), n - rowStart));
            const int col = int(i - rowStart);
            const double w = (width() - (inRow - 1) * kCellStyle.gap) / inRow;
            const ServiceView& view = m_views[i];
            Cell cell;
            cell.target = view.target;
            cell.box = QRectF(col * (w + kCellStyle.gap), row * (cellH + kCellStyle.gap), w, cellH);
            const double badgeSize = cellH - 2 * kCellStyle.badgeInset;
            cell.badge = QRectF(cell.box.left() + kCellStyle.badgeInset, cell.box.top() + kCellStyle.badgeInset, badgeSize, badgeSize);
            if (auto tone = serviceDotOf(view))
                cell.dot = serviceToneColor(this, *tone);
            // What is left after the badge and the insets goes to the text. In a 146 wide cell at
            // scale 1 the badge ends at 37, so the text starts at 45 and is 146 - 12 - 37 - 8 = 89
            // wide.
            cell.text = QRectF(cell.badge.right() + kCellStyle.textGap, cell.box.top(),
                               cell.box.right() - kCellStyle.insetEnd - cell.badge.right() - kCellStyle.textGap, cell.box.height());
            const auto status = serviceStatusOf(view);
            cell.statusText = status.text;
            cell.color = serviceToneColor(this, status.tone);
            // A service probed again while it still has a result keeps showing that result; the
            // skeleton is for a probe with nothing to show yet.
            cell.skeleton = view.phase == ProbePhase::probing && !view.check;
            cell.skeletonBox = QRectF(cell.text.left(), cell.text.center().y() - kCellStyle.skeletonHeight / 2,
                                      kCellStyle.skeletonWidth, kCellStyle.skeletonHeight);
            l.cells.push_back(std::move(cell));
        }
        // The new layout is built aside and swapped in whole, so m_layout does not hold a
        // half-filled list of cells.
        m_layout = std::move(l);
        update();
    }

    int m_perRow;
    std::vector<ServiceView> m_views;
    Layout m_layout;
};

ServiceStatusCard::ServiceStatusCard(reactive::ProviderContainer& container, int servicesPerRow, QWidget* parent)
    : KitWidget(parent), m_container(container), m_perRow(std::max(1, servicesPerRow))
{
    const auto t = l10n::currentAppLocalizations();
    // Made before the listeners below, because rebuild() asks the hold for the phase to show. The
    // hold calls rebuild() itself through this callback.
    m_hold = new ProbeStartHold(container, this, [this] { rebuild(); });
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body);
    m_chip = new vantor_ui::StatusChip(QString(), vantor_ui::ChipTone::success);
    m_chip->hide();
    auto* top = new QVBoxLayout;
    top->setSpacing(6);
    m_header = new DashboardCardHeader(DashboardGlyphs::shield(), t.serviceStatus(), {},
                                       m_perRow > 1 ? std::vector<QWidget*> {m_chip} : std::vector<QWidget*> {}, true);
    top->addWidget(m_header);
    // Where the chip goes when it does not fit beside the title: under it, at the title's start.
    m_chipRow = new QWidget;
    auto* chipRow = new QHBoxLayout(m_chipRow);
    chipRow->setContentsMargins(int(DashboardCardHeader::kTitleStart), 0, 0, 0);
    chipRow->addStretch(1);
    m_chipRow->hide();
    top->addWidget(m_chipRow);
    column->addLayout(top);
    // The body's width decides whether the chip fits beside the title, so its resizes are watched
    // in eventFilter().
    body->installEventFilter(this);
    m_grid = new Grid(m_perRow, body);
    column->addWidget(m_grid);
    fillWithCard(this, new DashboardCard({.onTap = [this] { showServiceStatusSheet(m_container, this); },
                                          .semanticLabel = t.serviceStatus()},
                                         body));
    // Takes one row's worth from the front of the enabled list; the minimum keeps the end iterator
    // inside a shorter list. The order of that list therefore decides which services the card
    // shows.
    container.listen(this, providers::enabledServiceTargetsProvider, [this](const std::vector<config::ServiceTarget>& all) {
        m_shown.assign(all.begin(), all.begin() + std::min<std::ptrdiff_t>(m_perRow, std::ptrdiff_t(all.size())));
        syncShown();
        rebuild();
    }, true);
    container.listen(this, providers::serviceStatusProvider, [this](const auto&) { rebuild(); });
}

// Gives back each watch still held, as m_watched records exactly what the last sync asked for. A
// sync still pending dies with the card, and the container must outlive it.
ServiceStatusCard::~ServiceStatusCard()
{
    auto probe = m_container.read(providers::serviceStatusProvider.notifier());
    for (auto target : m_watched)
        probe->unwatch(target);
}

void ServiceStatusCard::syncShown()
{
    // Watch changes never run inside a notification: they are batched after the current turn.
    if (m_syncScheduled)
        return;
    // Further calls in the same turn return early. Nothing is lost by that, since the timer reads
    // m_shown when it runs and so sees the latest list.
    m_syncScheduled = true;
    QPointer<ServiceStatusCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the providers are touched, so a change they set off can schedule another
        // sync.
        self->m_syncScheduled = false;
        auto& c = self->m_container;
        // The manage page reads this count to mark the services that have a place on the
        // dashboard.
        c.read(providers::shownServiceCountProvider.notifier())->setState(self->m_perRow);
        auto probe = c.read(providers::serviceStatusProvider.notifier());
        // Only the differences are sent. With {A, B} watched and {B, C} shown, C is watched, A is
        // unwatched and B is left alone.
        const std::set<config::ServiceTarget> shown(self->m_shown.begin(), self->m_shown.end());
        for (auto target : shown)
            if (!self->m_watched.contains(target))
                probe->watch(target);
        for (auto target : self->m_watched)
            if (!shown.contains(target))
                probe->unwatch(target);
        self->m_watched = shown;
    });
}

void ServiceStatusCard::rebuild()
{
    const auto& state = m_container.read(providers::serviceStatusProvider);
    m_views.clear();
    for (auto target : m_shown) {
        const auto entry = state.entryOf(target);
        // The hold may answer with another phase than the entry's. The result is then left out, so
        // the cell shows the held phase alone and not a result that belongs to a different one.
        ServiceView view {target, m_hold->shown(entry.phase), std::nullopt};
        if (view.phase == entry.phase)
            view.check = entry.value;
        m_views.push_back(view);
    }
    const auto t = l10n::currentAppLocalizations();
    const int problems = serviceProblemCount(m_views);
    // The empty test is needed because all_of is true for an empty list, which would otherwise
    // announce that everything is available.
    const bool allChecked = !m_views.empty() && std::all_of(m_views.begin(), m_views.end(), [](const ServiceView& v) {
        return v.check.has_value();
    });
    // Problems come first, so the warning appears while other services are still being probed. One
    // available and one probing service give neither branch, and the chip is hidden.
    if (problems > 0) {
        m_chip->set(t.serviceAbnormalCount(problems), vantor_ui::ChipTone::warning);
        m_chip->setVisible(m_perRow > 1);
    } else if (allChecked) {
        m_chip->set(t.serviceAllAvailable(), vantor_ui::ChipTone::success);
        m_chip->setVisible(m_perRow > 1);
    } else {
        m_chip->hide();
    }
    m_grid->setViews(m_views);
    // Comes after the chip's text and visibility are set, as both affect where it goes and whether
    // its row is shown.
    placeChip();
}

bool ServiceStatusCard::eventFilter(QObject* watched, QEvent* e)
{
    // Only looks on: the event is passed to the base class and still reaches the body.
    if (e->type() == QEvent::Resize)
        placeChip();
    return KitWidget::eventFilter(watched, e);
}

void ServiceStatusCard::placeChip()
{
    if (m_perRow <= 1)
        return;
    const int width = m_header->parentWidget() ? m_header->parentWidget()->width() : 0;
    const bool beside = DashboardCardHeader::fitsBeside(m_header, m_header->title(), m_chip->sizeHint().width(), true, width);
    auto* under = static_cast<QHBoxLayout*>(m_chipRow->layout());
    const bool isUnder = m_chip->parentWidget() == m_chipRow;
    // True exactly when the chip is in the wrong place: it fits beside the title but sits under
    // it, or does not fit and is still in the header. Otherwise nothing is re-parented, so
    // repeated resizes cost little.
    if (beside == isUnder) {
        // Keep the chip's visibility across the move: a re-parented widget starts hidden.
        const bool shown = !m_chip->isHidden();
        if (beside) {
            under->removeWidget(m_chip);
            m_header->trailingLayout()->addWidget(m_chip, 0, Qt::AlignVCenter);
        } else {
            m_header->trailingLayout()->removeWidget(m_chip);
            // Index 0 puts the chip ahead of the stretch, which keeps it at the title's start.
            under->insertWidget(0, m_chip, 0, Qt::AlignVCenter);
        }
        m_chip->setVisible(shown);
    }
    // An empty row would still take up the column's spacing. isHidden() is used rather than
    // isVisible(), which is also false while the card itself is not on screen yet.
    m_chipRow->setVisible(!beside && !m_chip->isHidden());
}

bool ServiceStatusCard::chipUnderTitle() const
{
    // The chip's parent is the sole record of its place, so this can be true while the chip is
    // hidden.
    return m_chip->parentWidget() == m_chipRow;
}

QString ServiceStatusCard::chipText() const
{
    return m_chip->isHidden() ? QString() : m_chip->label();
}

} // namespace kolven::views::dashboard
