/*
 * Shows the services in a sheet in two ways: rows with the status and exit address of each enabled
 * service, and a manage page where services are reordered and switched on or off. Both row widgets
 * collect provider state into a Layout in relayout() and paint from it. Edits on the manage page
 * are written to the app settings by moveService() and setServiceEnabled(), and the rows follow
 * when the service providers notify them. The status rows also keep a subscription for each
 * distinct exit address, which gives the address its quality colour.
 */
#include "views/dashboard/service_status_sheet.h"

#include "l10n/app_localizations.h"
#include "providers/dashboard_probes.h"
#include "providers/ip_quality_state.h"
#include "providers/settings_state.h"
#include "util/string_extension.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/laid_out_widget.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_sheet.h"
#include "views/dashboard/ip_quality_sheet.h"
#include "views/dashboard/service_status_card.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/hovered_index.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

namespace kolven::views::dashboard {

using config::ServiceTarget;
using models::ProbePhase;

namespace {

// Height and gap together make the 66 pitch by which rows are placed, hit-tested and dragged, so
// these uses have to change together.
constexpr double kServiceRowHeight = 64;
constexpr double kServiceRowGap = 2;

// The measures of a service's row, in the sheet and on the manage page.
struct ServiceRowStyle {
    double badgeInset = 12;
    double badgeSize = 40;
    double badgeRadius = 12;
    double textGap = 12;
    double insetEnd = 16;
    double hoverTint = 0.04;
    // Skeletons show where what is still probed will be.
    double lineSkeletonWidth = 96;
    double lineSkeletonInset = 2;
    double statusSkeletonWidth = 44;
    double statusSkeletonHeight = 12;
    // The rounded group the rows make: outer corners at its ends, small ones between rows.
    double groupOuterRadius = 16;
    double groupInnerRadius = 4;
    // The manage page: the room kept for the switch, and the shadow under a dragged row.
    double switchRoom = 80;
    double dragShadowOffset = 3;
    double dragShadowAlpha = 0.12;
};
constexpr ServiceRowStyle kRowStyle;

// This id is what the settings hold in serviceOrder and disabledServices. Changing a service's
// wireName would leave entries already stored under the old one without a match.
QString serviceIdOf(ServiceTarget target)
{
    return QString::fromLatin1(config::serviceTargetInfo(target).wireName);
}

// The look a service row shares in the sheet and on the manage page: its fill, the badge's block
// and glyph, and its two lines.
struct ServiceRowLook {
    Color card;
    Color block;
    Color icon;
    TextStyle title;
    TextStyle sub;
};

ServiceRowLook serviceRowLookOf(QWidget* context)
{
    const auto sch = vantor_ui::BuildContextExtension::colorScheme(context);
    const auto palette = DashboardColors::of(context);
    return {palette.card, palette.block, sch.onSurfaceVariant, vantor_ui::textStyleOf(AppTextStyle::body, context, true),
            vantor_ui::textStyleOf(AppTextStyle::footnote, context).withColor(sch.onSurfaceVariant)};
}

// The rounded group a row belongs to: outer corners only at the ends.
vantor_ui::AppShape groupRowShape(std::size_t i, std::size_t n)
{
    const double outer = kRowStyle.groupOuterRadius, inner = kRowStyle.groupInnerRadius;
    // With three rows the corners are 16/4, 4/4 and 4/16 from top to bottom. A single row is both
    // first and last and gets 16 at both ends.
    const double top = i == 0 ? outer : inner;
    const double bottom = i + 1 == n ? outer : inner;
    return vantor_ui::AppShape::vertical(top, bottom);
}

} // namespace

// The target index is the place the service has afterwards, counted once it has been taken out.
// Moving index 0 to 2 in A, B, C, D first leaves B, C, D and then gives B, C, A, D. An invalid
// source index gives an empty list, which moveService() reads as no change.
QStringList reorderedServiceOrder(const std::vector<ServiceTarget>& shown, int from, int to)
{
    std::vector<ServiceTarget> order = shown;
    if (from < 0 || from >= int(order.size()))
        return {};
    const ServiceTarget moved = order[std::size_t(from)];
    order.erase(order.begin() + from);
    // Clamped after the erase, when the size equals the last index the service can take. A larger
    // target puts it at the end.
    to = std::clamp(to, 0, int(order.size()));
    order.insert(order.begin() + to, moved);
    QStringList ids;
    for (auto t : order)
        ids << serviceIdOf(t);
    return ids;
}

// Rebuilds the list without the target and without duplicates, then adds the target once if it is
// being disabled. From x, y, x, enabling y gives x, and disabling y gives x, y. Ids that match no
// known service are kept.
QStringList switchedDisabledServices(const QStringList& disabled, ServiceTarget target, bool enabled)
{
    const QString id = serviceIdOf(target);
    QStringList out;
    for (const QString& d : disabled)
        if (d != id && !out.contains(d))
            out << d;
    if (!enabled)
        out << id;
    return out;
}

// ---------------------------------------------------------------------------------------------

class ServiceStatusSheet::Rows final : public LaidOutWidget {
public:
    Rows(reactive::ProviderContainer& container, QWidget* parent) : LaidOutWidget(parent), m_container(container)
    {
        // Without tracking, move events come only while a button is held, and the hover tint would
        // not follow the pointer.
        setMouseTracking(true);
        container.listen(this, providers::enabledServiceTargetsProvider, [this](const std::vector<ServiceTarget>& all) {
            m_targets = all;
            // The height counts a gap after the last row too: three rows take 3 * 66 = 198.
            setFixedHeight(int(m_targets.size() * (kServiceRowHeight + kServiceRowGap)));
            // Ends in relayout(), so this listener and the two below need no layout call of their
            // own.
            followExitIps();
        }, true);
        container.listen(this, providers::serviceStatusProvider, [this](const auto&) { followExitIps(); });
        container.listen(this, providers::outboundIpProbeProvider, [this](const auto&) { followExitIps(); });
        // Selecting the one field keeps changes to other settings from laying out the rows again.
        container.listen(this, providers::appSettingProvider.select([](const models::AppSettingProps& a) { return a.hideIp; }),
                         [this](bool hide) {
                             m_hideIp = hide;
                             relayout();
                         }, true);
    }
    [[nodiscard]] const std::vector<ServiceTarget>& targets() const { return m_targets; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const Layout& l = m_layout;
        const std::size_t n = l.rows.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Row& row = l.rows[i];
            groupRowShape(i, n).fill(p, row.box, l.look.card.toQColor());
            // Hover is painted over the row's fill in the same shape and is not part of the
            // layout, so moving the pointer needs no new layout.
            if (m_hovered.is(int(i)))
                groupRowShape(i, n).fill(p, row.box, l.hover.toQColor());
            paintServiceBadge(p, this, row.badge, row.target, kRowStyle.badgeRadius, row.dot, true, l.look.block, l.look.icon);
            paintLine(p, this, l.look.title, row.titleBox, row.title);
            if (row.loading) {
                vantor_ui::SkeletonPill::paintPill(p, row.lineSkeleton, l.skeleton, kSkeletonOpacity);
                vantor_ui::SkeletonPill::paintPill(p, row.statusSkeleton, l.skeleton, kSkeletonOpacity);
            } else {
                paintLine(p, this, l.look.sub, row.lineBox, row.line, Qt::AlignLeft | Qt::AlignVCenter,
                          row.lineColor ? &*row.lineColor : nullptr);
                paintLine(p, this, l.status, row.trail, row.status, Qt::AlignRight | Qt::AlignVCenter, &row.statusColor);
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        m_hovered.moveTo(indexAt(e->position()));
    }
    void leaveEvent(QEvent*) override { m_hovered.clear(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int at = indexAt(e->position());
        if (at < 0)
            return;
        const ServiceTarget target = m_targets[std::size_t(at)];
        // A press on the exit IP opens what is known of that address instead of re-checking.
        if (const QString ip = exitIpAt(at); !ip.isEmpty() && exitLineRect(at).contains(e->position())) {
            showIpQualitySheet(m_container, this, ip);
            return;
        }
        // A click on a row whose check is still running does nothing, so clicks do not pile up
        // further checks.
        if (m_container.read(providers::serviceStatusProvider).isLoading(target))
            return;
        m_container.read(providers::serviceStatusProvider.notifier())->refresh({target});
    }

private:
    // The level stays empty until the quality of the address is known. The subscription lives
    // beside it, so an address that is dropped from the map takes its subscription along.
    struct ExitQuality {
        std::optional<config::IpQualityLevel> level;
        reactive::Subscription subscription;
    };
    // The exit IP the check of a row went out through, once looked up.
    [[nodiscard]] QString exitIpOf(const ServiceView& view) const
    {
        if (!view.check)
            return {};
        const auto node = view.check->node();
        if (!node)
            return {};
        // The check names just the node; the address comes from the outbound IP probe's entry for
        // that node. Until that entry has a value the result is empty, the row shows the node's
        // name, and a click re-checks the service.
        const auto v = m_container.read(providers::outboundIpProbeProvider).entryOf(*node).value;
        return v ? v->ip : QString();
    }
    [[nodiscard]] QString exitIpAt(int row) const
    {
        // Reads the providers and not the layout, so followExitIps() can use it before the rows
        // are laid out. The index must be valid for m_targets.
        const ServiceTarget target = m_targets[std::size_t(row)];
        const auto entry = m_container.read(providers::serviceStatusProvider).entryOf(target);
        return exitIpOf(ServiceView {target, entry.phase, entry.value});
    }
    [[nodiscard]] QRectF exitLineRect(int row) const
    {
        const double top = row * (kServiceRowHeight + kServiceRowGap);
        const double left = kRowStyle.badgeInset + kRowStyle.badgeSize + kRowStyle.textGap;
        // Covers the lower half of the row, from the text's start to just before the middle. At a
        // width of 400 the second row's area runs from x 64 to 192 and from y 98 to 130.
        return QRectF(left, top + kServiceRowHeight / 2, (width() - kRowStyle.insetEnd) / 2.0 - left, kServiceRowHeight / 2);
    }
    // Keeps the quality of every shown exit IP watched, for its colour.
    void followExitIps()
    {
        // The new map is filled beside the old one. If a and b were followed and the rows now show
        // b, b and c, then b is moved over with its level, c is subscribed, and a goes away with
        // the old map.
        std::map<QString, ExitQuality> next;
        for (int i = 0; i < int(m_targets.size()); ++i) {
            const QString ip = exitIpAt(i);
            // The count also protects a moved entry: a second row with the same address would
            // otherwise find its emptied remains in m_qualities.
            if (ip.isEmpty() || next.count(ip))
                continue;
            if (auto it = m_qualities.find(ip); it != m_qualities.end()) {
                next.emplace(ip, std::move(it->second));
                continue;
            }
            ExitQuality q;
            // The callback finds its entry by address each time, because the local q it was made
            // beside is moved into the map and later from one map to the next. An address no
            // longer in the map is ignored.
            q.subscription = m_container.listen(providers::ipQualityProvider(ip), [this, ip](const reactive::AsyncValue<models::IpQuality>& v) {
                if (auto it = m_qualities.find(ip); it != m_qualities.end())
                    it->second.level = v.valueOrNull() ? config::ipQualityLevel(*v.valueOrNull()) : std::nullopt;
                relayout();
            }, false);
            // The listener was added without an initial call, so a quality that is already known
            // has to be read here. Otherwise the address would stay uncoloured until the next
            // change.
            const auto now = m_container.read(providers::ipQualityProvider(ip));
            q.level = now.valueOrNull() ? config::ipQualityLevel(*now.valueOrNull()) : std::nullopt;
            next.emplace(ip, std::move(q));
        }
        // Must come before the layout, as exitLineOf() takes the colours from m_qualities.
        m_qualities = std::move(next);
        relayout();
    }
    struct Row {
        ServiceTarget target;
        QRectF box;
        QRectF badge;
        std::optional<Color> dot;
        QRectF titleBox;
        QString title;
        bool loading = false;
        QRectF lineSkeleton;
        QRectF statusSkeleton;
        QRectF lineBox;
        QString line;
        std::optional<Color> lineColor;
        QRectF trail;
        QString status;
        Color statusColor;
    };
    // What the rows paint, made again when the services, their checks, the exit IPs, the size or
    // the theme change.
    struct Layout {
        ServiceRowLook look;
        Color hover;
        Color skeleton;
        TextStyle status;
        std::vector<Row> rows;
    };

    // The exit line of a row: its flag and exit IP (or node), the IP in its quality's colour.
    [[nodiscard]] std::pair<QString, std::optional<Color>> exitLineOf(const ServiceView& view, const vantor_ui::ColorScheme& sch) const
    {
        // With no result there is nothing to say about the exit, so the line is a dash. The same
        // dash stands for a result that gives neither a country nor a place.
        if (!view.check)
            return {QStringLiteral("\u2014"), std::nullopt};
        const auto& ips = m_container.read(providers::outboundIpProbeProvider);
        const auto node = view.check->node();
        const QString ip = exitIpOf(view);
        // The check's own region is the starting point, and the country found for the exit node
        // replaces it when there is one. A region of US with a node located in DE shows the flag
        // of DE.
        QString country = view.check->region.value_or(QString());
        if (node)
            if (auto v = ips.entryOf(*node).value; v && !v->countryCode.isEmpty())
                country = v->countryCode;
        const QString flag = country.isEmpty() ? QString() : util::countryFlagEmoji(country);
        // The exit IP masked while addresses are hidden.
        const QString where = !ip.isEmpty() ? ipQualityShownText(ip, m_hideIp) : node.value_or(QString());
        std::optional<Color> color;
        // The lookup uses the real address even while the text is masked, so hiding addresses does
        // not take the colour away.
        if (!ip.isEmpty())
            if (const auto it = m_qualities.find(ip); it != m_qualities.end() && it->second.level)
                color = ipQualityLevelColor(*it->second.level, sch);
        if (flag.isEmpty() && where.isEmpty())
            return {QStringLiteral("\u2014"), color};
        return {(flag.isEmpty() ? QString() : flag + QLatin1Char(' ')) + where, color};
    }

    void relayout() override
    {
        Layout l;
        const auto sch = scheme();
        l.look = serviceRowLookOf(this);
        l.hover = sch.onSurface.withAlpha(kRowStyle.hoverTint);
        l.skeleton = sch.onSurface;
        l.status = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this, true));
        const auto& state = m_container.read(providers::serviceStatusProvider);
        const double th = lineHeightOf(this, l.look.title);
        const double sh = lineHeightOf(this, l.look.sub);
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            Row row;
            row.target = m_targets[i];
            row.box = QRectF(0, i * (kServiceRowHeight + kServiceRowGap), width(), kServiceRowHeight);
            const auto entry = state.entryOf(row.target);
            // Here a running probe replaces both lines with skeletons even if an earlier result
            // exists, unlike the card, which keeps that result in view.
            row.loading = entry.phase == ProbePhase::probing;
            const ServiceView view {row.target, entry.phase, entry.value};
            // A probing row gets a muted dot in place of the last result's tone, so the tile keeps
            // its cut corner while it waits.
            if (row.loading)
                row.dot = sch.onSurfaceVariant;
            else if (auto tone = serviceDotOf(view))
                row.dot = serviceToneColor(this, *tone);
            row.badge = QRectF(kRowStyle.badgeInset, row.box.top() + kRowStyle.badgeInset, kRowStyle.badgeSize, kRowStyle.badgeSize);
            const double textLeft = row.badge.right() + kRowStyle.textGap;
            // The texts take what the status leaves free: the status never more than half.
            const auto status = serviceStatusOf(view);
            row.status = status.text;
            row.statusColor = serviceToneColor(this, status.tone);
            // At a width of 400 the status may take at most 200 - 16 = 184. One that is 60 wide
            // puts the text's right edge at 400 - 16 - 60 - 12 = 312, leaving 312 - 64 = 248 for
            // the title. The skeleton's fixed width is used while loading, since the status text
            // is not painted then.
            const double statusWidth = std::min(row.loading ? kRowStyle.statusSkeletonWidth : std::ceil(textWidthOf(this, l.status, status.text)),
                                                width() / 2.0 - kRowStyle.insetEnd);
            const double textRight = width() - kRowStyle.insetEnd - statusWidth - kRowStyle.textGap;
            const double top = row.box.top() + (kServiceRowHeight - th - sh) / 2;
            row.titleBox = QRectF(textLeft, top, textRight - textLeft, th);
            row.title = QString::fromUtf8(config::serviceTargetInfo(row.target).label);
            row.lineSkeleton = QRectF(textLeft, top + th + kRowStyle.lineSkeletonInset, kRowStyle.lineSkeletonWidth,
                                      sh - 2 * kRowStyle.lineSkeletonInset);
            row.lineBox = QRectF(textLeft, top + th, textRight - textLeft, sh);
            std::tie(row.line, row.lineColor) = exitLineOf(view, sch);
            // Has the same limit as the status width above, from the middle to the end inset, so a
            // long status stays out of the left half.
            row.trail = QRectF(width() / 2.0, row.box.top(), width() / 2.0 - kRowStyle.insetEnd, kServiceRowHeight);
            row.statusSkeleton = QRectF(row.trail.right() - kRowStyle.statusSkeletonWidth,
                                        row.box.center().y() - kRowStyle.statusSkeletonHeight / 2,
                                        kRowStyle.statusSkeletonWidth, kRowStyle.statusSkeletonHeight);
            l.rows.push_back(std::move(row));
        }
        m_layout = std::move(l);
        update();
    }
    [[nodiscard]] int indexAt(const QPointF& pos) const
    {
        // The gap under a row counts as part of it: y 65 is still row 0, and 66 begins row 1.
        // Negative positions need their own test, because the cast rounds toward zero and would
        // turn y -10 into row 0.
        const int i = int(pos.y() / (kServiceRowHeight + kServiceRowGap));
        return (pos.y() >= 0 && i < int(m_targets.size())) ? i : -1;
    }
    reactive::ProviderContainer& m_container;
    std::vector<ServiceTarget> m_targets;
    vantor_ui::HoveredIndex m_hovered {this};
    bool m_hideIp = false;
    std::map<QString, ExitQuality> m_qualities;
    Layout m_layout;
};

ServiceStatusSheet::ServiceStatusSheet(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    m_rows = new Rows(container, this);
    column->addWidget(m_rows);
    column->addStretch();
}

QSize ServiceStatusSheet::sizeHint() const
{
    // Follows the rows' fixed height, which changes with the number of enabled services. The 8
    // covers the top margin of 4 and leaves as much below.
    return {DashboardSheetPanel::kWidth - 32, m_rows->height() + 8};
}

// ---------------------------------------------------------------------------------------------

class ServiceManageView::Rows final : public LaidOutWidget {
public:
    Rows(ServiceManageView* page, reactive::ProviderContainer& container, QWidget* parent)
        : LaidOutWidget(parent), m_page(page), m_container(container)
    {
        setCursor(Qt::OpenHandCursor);
        // The layer already exists at this point through its member initialiser. It stays hidden
        // until a drag shows it, as it would otherwise lie over the rows.
        m_lifted->hide();
        auto refresh = [this](const auto&) { rebuild(); };
        container.listen(this, providers::serviceTargetsProvider, refresh);
        container.listen(this, providers::enabledServiceTargetsProvider, refresh);
        container.listen(this, providers::shownServiceCountProvider, refresh);
        // The listeners above are added without an initial call, so the first fill is made here.
        rebuild();
    }
    void rebuild()
    {
        m_all = m_container.read(providers::serviceTargetsProvider);
        m_enabled = m_container.read(providers::enabledServiceTargetsProvider);
        const int shownCount = m_container.read(providers::shownServiceCountProvider);
        // The card shows the first services of the enabled list, so the same cut of that list
        // tells which rows carry the note. The minimum covers a list shorter than the count.
        m_shownOnDashboard.assign(m_enabled.begin(), m_enabled.begin() + std::min<std::ptrdiff_t>(shownCount, std::ptrdiff_t(m_enabled.size())));
        // Switches are added when the list grows and kept when it shrinks; place() hides the
        // surplus.
        while (m_switches.size() < m_all.size()) {
            auto* sw = new vantor_ui::Switch(false, {}, this);
            m_switches.push_back(sw);
        }
        // A switch belongs to a row position and not to a service. After a reorder the same switch
        // stands for another service, so its value, label and callback are all set again.
        for (std::size_t i = 0; i < m_all.size(); ++i) {
            const ServiceTarget target = m_all[i];
            const bool on = isEnabled(target);
            // The last service switched on cannot be switched off here: its switch gets an empty
            // callback, and the tap handler below makes the same test.
            const bool locked = on && m_enabled.size() == 1;
            auto* sw = m_switches[i];
            sw->setValue(on);
            sw->setLabel(QString::fromUtf8(config::serviceTargetInfo(target).label));
            if (locked)
                sw->setOnChanged({});
            else
                sw->setOnChanged([this, target](bool v) { m_page->setServiceEnabled(target, v); });
        }
        setFixedHeight(int(m_all.size() * (kServiceRowHeight + kServiceRowGap)));
        place();
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // The switches are child widgets and not part of the painted layout, so they have to be
        // moved to the new right edge separately.
        place();
        LaidOutWidget::resizeEvent(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        for (std::size_t i = 0; i < m_layout.rows.size(); ++i)
            if (int(i) != m_dragging)
                paintRow(p, i);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press outside the rows stores -1, which makes the move and release handlers ignore the
        // gesture. Whether it is a tap or a drag is still open here.
        m_pressIndex = indexAt(e->position());
        m_pressY = e->position().y();
        m_dragOffset = 0;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // With mouse tracking off, moves arrive while a button is held. The first one after a
        // press on a row turns the press into a drag.
        if (m_pressIndex < 0)
            return;
        m_dragging = m_pressIndex;
        // Measured from the press point and not added up move by move, so dropped or merged move
        // events do not shift the row.
        m_dragOffset = e->position().y() - m_pressY;
        lift();
        place();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The gesture is copied and its members reset before the page is called. A changed setting
        // can lead to rebuild(), and place() and the painting would otherwise still treat the row
        // as dragged.
        const int from = m_pressIndex;
        const int dragging = m_dragging;
        m_pressIndex = -1;
        m_dragging = -1;
        m_lifted->hide();
        // The switches back in their order, as the rows stand.
        for (vantor_ui::Switch* sw : m_switches)
            sw->raise();
        const double offset = m_dragOffset;
        m_dragOffset = 0;
        if (from < 0)
            return;
        // No move came after the press, so this is a tap. It counts only if the release is on the
        // row where the press began.
        if (dragging < 0) {
            // A tap switches the row, unless it is the last one switched on.
            if (indexAt(e->position()) == from) {
                const ServiceTarget target = m_all[std::size_t(from)];
                const bool on = isEnabled(target);
                if (!(on && m_enabled.size() == 1))
                    m_page->setServiceEnabled(target, !on);
            }
            return;
        }
        // The offset is rounded to whole rows. From row 1, an offset of 100 gives 1 + 100 / 66 =
        // 2.52 and so row 3, while 30 gives 1.45 and leaves the row in place. The clamp keeps a
        // drag past either end on the first or last row.
        const int to = std::clamp(int(std::round(from + offset / (kServiceRowHeight + kServiceRowGap))), 0,
                                  int(m_all.size()) - 1);
        if (to != from)
            m_page->moveService(from, to);
        // When the row falls back to its own slot no setting changes, so nothing else would bring
        // its switch back from the drag offset.
        place();
        update();
    }

private:
    struct Row {
        ServiceTarget target;
        bool on = false;
        QRectF box;
        QRectF badge;
        QRectF titleBox;
        QString title;
        Color titleColor;
        // "Shown on the dashboard" under the services the card has room for.
        QRectF noteBox;
        // Stays empty for a service without a place on the card, and paintRow() uses that to skip
        // the second line.
        QString note;
    };
    // What the rows paint at rest, made again when the services, the size or the theme change; a
    // drag only moves its row.
    struct Layout {
        ServiceRowLook look;
        Color dragShadow;
        std::vector<Row> rows;
    };

    void relayout() override
    {
        Layout l;
        const auto sch = scheme();
        const auto t = l10n::currentAppLocalizations();
        l.look = serviceRowLookOf(this);
        l.dragShadow = sch.shadow.withAlpha(kRowStyle.dragShadowAlpha);
        const double th = lineHeightOf(this, l.look.title);
        const double textLeft = kRowStyle.badgeInset + kRowStyle.badgeSize + kRowStyle.textGap;
        // The switch's room comes off the right side, so a long title does not run under it. At a
        // width of 400 this leaves 400 - 64 - 80 = 256.
        const double textWidth = width() - textLeft - kRowStyle.switchRoom;
        for (std::size_t i = 0; i < m_all.size(); ++i) {
            Row row;
            row.target = m_all[i];
            row.on = isEnabled(row.target);
            row.box = rowRect(i);
            row.badge = QRectF(kRowStyle.badgeInset, row.box.top() + kRowStyle.badgeInset, kRowStyle.badgeSize, kRowStyle.badgeSize);
            const bool shown = std::find(m_shownOnDashboard.begin(), m_shownOnDashboard.end(), row.target) != m_shownOnDashboard.end();
            // With no note the second height is 0 and the title is centred alone. For a title 20
            // high that puts it 22 below the row's top, against 14 when a note of 16 follows.
            const double sh = shown ? lineHeightOf(this, l.look.sub) : 0;
            const double top = row.box.top() + (kServiceRowHeight - th - sh) / 2;
            row.titleBox = QRectF(textLeft, top, textWidth, th);
            row.title = QString::fromUtf8(config::serviceTargetInfo(row.target).label);
            row.titleColor = row.on ? sch.onSurface : sch.onSurfaceVariant;
            if (shown) {
                row.noteBox = QRectF(textLeft, top + th, textWidth, sh);
                row.note = t.serviceShownOnDashboard();
            }
            l.rows.push_back(std::move(row));
        }
        m_layout = std::move(l);
        update();
    }
    [[nodiscard]] QRectF rowRect(std::size_t i) const
    {
        // Shared by relayout() and place(), so a painted row and its switch agree on where the row
        // is.
        return QRectF(0, i * (kServiceRowHeight + kServiceRowGap), width(), kServiceRowHeight);
    }
    // One row at rest in its place in the group; the dragged one lifted out of the group at the
    // drag's offset, rounded all round over its shadow.
    void paintRow(QPainter& p, std::size_t i)
    {
        const Layout& l = m_layout;
        const Row& row = l.rows[i];
        // The drag's translation is undone at the end, so that it does not move what the same
        // painter draws next.
        p.save();
        if (int(i) == m_dragging) {
            // The whole painter is shifted, so the boxes in the layout can stay at their resting
            // places and no new layout is needed during a drag.
            p.translate(0, m_dragOffset);
            vantor_ui::AppShape::all(kRowStyle.groupOuterRadius)
                .fill(p, row.box.translated(0, kRowStyle.dragShadowOffset), l.dragShadow.toQColor());
            vantor_ui::AppShape::all(kRowStyle.groupOuterRadius).fill(p, row.box, l.look.card.toQColor());
        } else {
            groupRowShape(i, l.rows.size()).fill(p, row.box, l.look.card.toQColor());
        }
        // This page shows no check results, hence no dot. A service switched off is passed as
        // inactive, which dims its mark.
        paintServiceBadge(p, this, row.badge, row.target, kRowStyle.badgeRadius, std::nullopt, row.on, l.look.block, l.look.icon);
        paintLine(p, this, l.look.title, row.titleBox, row.title, Qt::AlignLeft | Qt::AlignVCenter, &row.titleColor);
        if (!row.note.isEmpty())
            paintLine(p, this, l.look.sub, row.noteBox, row.note);
        p.restore();
    }
    // The dragged row is drawn on a layer over the rows and their switches, its own switch on top,
    // so it passes over the rows after it rather than under them.
    void lift()
    {
        // Called for each move of a drag. The order of the raises matters: the layer goes over all
        // the switches first, and the dragged row's own switch then goes over the layer, which
        // would otherwise cover it.
        m_lifted->setGeometry(rect());
        m_lifted->show();
        m_lifted->raise();
        if (m_dragging >= 0 && std::size_t(m_dragging) < m_switches.size())
            m_switches[std::size_t(m_dragging)]->raise();
        // The layer is usually visible already with the same geometry, so it has to be told to
        // repaint at the new offset.
        m_lifted->update();
    }
    [[nodiscard]] int indexAt(const QPointF& pos) const
    {
        const int i = int(pos.y() / (kServiceRowHeight + kServiceRowGap));
        return (pos.y() >= 0 && i < int(m_all.size())) ? i : -1;
    }
    [[nodiscard]] bool isEnabled(ServiceTarget target) const
    {
        return std::find(m_enabled.begin(), m_enabled.end(), target) != m_enabled.end();
    }
    void place()
    {
        for (std::size_t i = 0; i < m_switches.size(); ++i) {
            auto* sw = m_switches[i];
            if (i >= m_all.size()) {
                sw->hide();
                continue;
            }
            QRectF row = rowRect(i);
            // The switch takes the same offset that paintRow() applies, which keeps it on its row
            // while that is dragged.
            if (int(i) == m_dragging)
                row.translate(0, m_dragOffset);
            const QSize s = sw->sizeHint();
            // Aligned by its right edge and centred in height. A switch of 48 by 28 in the first
            // row of a 400 wide page would stand at x 400 - 16 - 48 = 336 and y 32 - 14 = 18.
            sw->setGeometry(int(row.right() - kRowStyle.insetEnd - s.width()), int(row.center().y() - s.height() / 2.0),
                            s.width(), s.height());
            sw->show();
        }
    }

    ServiceManageView* m_page;
    reactive::ProviderContainer& m_container;
    std::vector<ServiceTarget> m_all;
    std::vector<ServiceTarget> m_enabled;
    std::vector<ServiceTarget> m_shownOnDashboard;
    std::vector<vantor_ui::Switch*> m_switches;
    vantor_ui::OverlayPainter* m_lifted = new vantor_ui::OverlayPainter(this, [this](QPainter& p, const QRectF&) {
        // The range check is needed because a provider may shorten the list during a drag, and
        // rebuild() leaves m_dragging as it is.
        if (m_dragging >= 0 && std::size_t(m_dragging) < m_layout.rows.size())
            paintRow(p, std::size_t(m_dragging));
    });
    // Together these two tell the state of a gesture: both -1 at rest, only the press index set
    // after a press, and both set to the same row during a drag.
    int m_pressIndex = -1;
    int m_dragging = -1;
    double m_pressY = 0;
    double m_dragOffset = 0;
    Layout m_layout;
};

ServiceManageView::ServiceManageView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    m_rows = new Rows(this, container, this);
    column->addWidget(m_rows);
    column->addStretch();
}

QSize ServiceManageView::sizeHint() const
{
    return {DashboardSheetPanel::kWidth - 32, m_rows->height() + 8};
}

// The indices refer to the full list of services, enabled or not, which is also the one the manage
// rows are drawn from. The complete new order is stored, not just the move, and the rows change
// when their provider reports it.
void ServiceManageView::moveService(int from, int to)
{
    const auto shown = m_container.read(providers::serviceTargetsProvider);
    const QStringList order = reorderedServiceOrder(shown, from, to);
    if (order.isEmpty())
        return;
    // The updater gets the settings as a value and returns them with one field replaced, so the
    // others keep what they hold at that moment.
    m_container.read(providers::appSettingProvider.notifier())->update([order](models::AppSettingProps s) {
        s.serviceOrder = order;
        return s;
    });
}

// Does not itself keep one service switched on; the callers in Rows see to that before they call.
void ServiceManageView::setServiceEnabled(ServiceTarget target, bool enabled)
{
    m_container.read(providers::appSettingProvider.notifier())->update([target, enabled](models::AppSettingProps s) {
        s.disabledServices = switchedDisabledServices(s.disabledServices, target, enabled);
        return s;
    });
}

// The actions hold the container by reference, so it must outlive the panel. The lists are read
// when an action is used, so a check of all services covers those enabled at that time and not at
// opening.
void showServiceStatusSheet(reactive::ProviderContainer& container, QWidget* context)
{
    const auto t = l10n::currentAppLocalizations();
    auto* panel = new DashboardSheetPanel(t.serviceStatus(), new ServiceStatusSheet(container));
    panel->addAction(DashboardGlyphs::bolt(), t.serviceCheckAll(), [&container] {
        container.read(providers::serviceStatusProvider.notifier())
            ->refresh(container.read(providers::enabledServiceTargetsProvider));
    });
    panel->addAction(DashboardGlyphs::sliders(), t.serviceManage(), [panel, &container] {
        // The manage page is built anew whenever the action is used, and its title is looked up
        // then in the current language.
        panel->pushPage(l10n::currentAppLocalizations().serviceManage(), new ServiceManageView(container));
    });
    openDashboardSheet(context, panel);
}

} // namespace kolven::views::dashboard
