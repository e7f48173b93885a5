#include "views/dashboard/current_outbound_card.h"

#include "l10n/app_localizations.h"
#include "providers/common_action.h"
#include "providers/core_config_state.h"
#include "providers/dashboard_probes.h"
#include "providers/ip_quality_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/stored_lists.h"
#include "ui/shell_glyphs.h"
#include "config/ip_quality_lookup.h"
#include "util/format.h"
#include "util/string_extension.h"
#include "views/dashboard/dashboard_chrome.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/ip_quality_sheet.h"
#include "views/dashboard/probe_start_hold.h"
#include "views/dashboard/start_toggle.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/morph.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kolven::views::dashboard {

using models::ProbePhase;
using vantor_ui::AppShape;
namespace Shapes = vantor_ui::shapes::MaterialShapes;

namespace {

constexpr double kInsetStart = 20;
constexpr double kInsetTop = 18;
constexpr double kInsetEnd = 16;
constexpr double kInsetBottom = 18;
constexpr double kGap = 10;
constexpr double kHeaderGap = 12;
constexpr double kDecorationSize = 240;
constexpr double kDecorationEnd = -60;
constexpr double kDecorationTop = -66;

} // namespace

namespace {

// The node's name on the titled form's first line: a name too long for the column left beside the
// background shape is shrunk by up to a quarter before it is cut, so more of it reads at narrow
// widths. Returns the width drawn.
double paintNodeTitle(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text)
{
    const double natural = textWidthOf(context, style, text) + 1;
    const double k = std::clamp(box.width() / std::max(1.0, natural), 0.75, 1.0);
    const double width = std::min(natural, box.width() / k);
    p.save();
    p.translate(box.left(), box.center().y());
    p.scale(k, k);
    paintLine(p, context, style, QRectF(0, -box.height() / 2, width, box.height()), text);
    p.restore();
    return width * k;
}

constexpr double kDecorationMaxRadius = 0.596837; // 1.153 / (2 cos 15°): the twelve-sided shape's outer radius
} // namespace

double outboundDetailsWidthIn(double cardWidth)
{
    return cardWidth - (kInsetStart + kInsetEnd) - CurrentOutboundCard::kBadgeSize - 12 - kGap - CurrentOutboundCard::kToggleSize;
}

OutboundNodeLayout outboundNodeLayoutFor(double x)
{
    const double r = kInsetEnd + kGap + CurrentOutboundCard::kToggleSize;
    const double h = kDecorationSize / 2 + kDecorationEnd;
    // The text width that is always kept free, at most 112.
    const double e = std::clamp(x, 0.0, 112.0);
    const double size = std::clamp((x + r - e - 6 - h) / kDecorationMaxRadius, CurrentOutboundCard::kToggleSize, kDecorationSize);
    double end = h + size * kDecorationMaxRadius + 6 - r;
    if (!(end > 0))
        end = 0;
    return {size, end};
}

std::optional<std::vector<IpChipView>> ipChipsOf(const std::optional<models::IpQuality>& quality, bool loading)
{
    const auto t = l10n::currentAppLocalizations();
    if (!quality) {
        if (loading)
            return std::nullopt;
        return std::vector<IpChipView> {{t.ipTypeUnknown(), DashboardChipTone::idle}};
    }
    std::vector<IpChipView> out {{ipTypeLabel(quality->type), DashboardChipTone::idle}};
    if (const auto level = config::ipQualityLevel(*quality)) {
        const DashboardChipTone tone = *level == config::IpQualityLevel::good    ? DashboardChipTone::ok
                                       : *level == config::IpQualityLevel::risky ? DashboardChipTone::warn
                                                                                 : DashboardChipTone::idle;
        out.push_back({t.ipQualityShort() + QLatin1Char(' ') + ipQualityLevelLabel(*level), tone});
    }
    return out;
}

QString ipOrganizationText(const std::optional<models::IpQuality>& quality, bool loading)
{
    if (quality && quality->organization && !quality->organization->isEmpty())
        return *quality->organization;
    if (quality && quality->asn)
        return QStringLiteral("AS") + QString::number(*quality->asn);
    if (loading)
        return {};
    return QStringLiteral("\u2014");
}

QString outboundIpText(const QString& ip, bool fit, bool hide)
{
    if (hide)
        return QStringLiteral("*****");
    if (!fit && ip.contains(QLatin1Char(':')))
        return ip.left(int((ip.size() + 1) / 2)) + QStringLiteral("...");
    return ip;
}

struct CurrentOutboundCard::Layout {
    QRectF card;
    QRectF header;
    QRectF badge;
    QRectF address;
    QRectF chips;
    QRectF cells;
    QRectF toggle;
};

CurrentOutboundCard::CurrentOutboundCard(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args))
{
    using namespace providers;
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    m_toggle = new StartToggle(kToggleSize, [this] { pressToggle(); }, this);
    setAccessibleName(l10n::currentAppLocalizations().status());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_hold = new ProbeStartHold(container, this, [this] { refresh(); });
    container.listen(this, providers::profilesProvider.select([](const auto& list) { return !list.empty(); }),
                     [this](bool any) {
                         m_hasProfile = any;
                         m_toggle->setEnabledState(any);
                         update();
                     }, true);
    container.listen(this, isStartProvider, [this](bool started) {
        m_started = started;
        m_toggle->setRunning(started);
        m_toggle->setSuspended(m_started && m_suspended);
        animateRunning();
        refresh();
    }, true);
    container.listen(this, suspendProvider, [this](bool suspended) {
        m_suspended = suspended;
        m_toggle->setSuspended(m_started && m_suspended);
        refresh();
    }, true);
    container.listen(this, runTimeProvider, [this](const std::optional<qint64>& t) {
        m_runTime = t;
        update();
    }, true);
    container.listen(this, appSettingProvider.select([](const models::AppSettingProps& s) { return s.hideIp; }),
                     [this](bool hide) {
                         m_hideIp = hide;
                         update();
                     }, true);
    container.listen(this, outboundIpProbeProvider.select([](const auto& state) { return state.entryOf(QString()); }),
                     [this](const auto& entry) {
                         m_entry = entry;
                         watchQuality();
                         refresh();
                     }, true);
    container.read(outboundIpProbeProvider.notifier())->watch(QString());
    m_watching = true;
    m_runValue = m_started ? 1.0 : 0.0;
}

CurrentOutboundCard::~CurrentOutboundCard()
{
    if (m_watching)
        m_container.read(providers::outboundIpProbeProvider.notifier())->unwatch(QString());
}

ProbePhase CurrentOutboundCard::shownPhase() const
{
    return m_hold->shown(m_entry.phase);
}

void CurrentOutboundCard::refresh()
{
    const bool spinning = shownPhase() == ProbePhase::probing || m_qualityLoading;
    if (spinning && !m_spin.animating()) {
        const auto d = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(1500));
        if (d.count() > 0) {
            const double from = m_turns - std::floor(m_turns);
            m_spin.start([this] {
                m_turns = m_spin.value();
                if (!m_spin.animating() && shownPhase() == ProbePhase::probing)
                    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
                update();
            }, from, from + 1.0, d);
        }
    } else if (!spinning && m_spin.animating()) {
        // Run on to the next quarter turn instead of stopping mid-way.
        const double target = std::ceil(m_turns * 4) / 4;
        const auto d = vantor_ui::BuildContextExtension::motionDuration(
            this, std::chrono::milliseconds(int(1500 * (target - m_turns))));
        m_spin.start([this] {
            m_turns = m_spin.value();
            update();
        }, m_turns, target, d);
    }
    update();
}

void CurrentOutboundCard::animateRunning()
{
    const double target = m_started ? 1.0 : 0.0;
    const auto d = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(450));
    if (d.count() == 0 || !isVisible()) {
        m_run.stop();
        m_runValue = target;
        return;
    }
    m_run.start([this] {
        m_runValue = m_run.value();
        update();
    }, m_runValue, target, d, m_started ? vantor_ui::Curves::easeOutBack() : vantor_ui::Curves::easeInCubic());
}

QString CurrentOutboundCard::chipText() const
{
    const auto t = l10n::currentAppLocalizations();
    if (m_started && m_suspended)
        return t.suspended();
    if (m_started)
        return m_args.connectionLabels ? t.connected() : t.running();
    return m_args.connectionLabels ? t.notConnected() : t.notRunning();
}

QString CurrentOutboundCard::addressText() const
{
    const auto t = l10n::currentAppLocalizations();
    if (m_entry.value && !m_entry.value->ip.isEmpty())
        return outboundIpText(m_entry.value->ip, !m_args.title.has_value(), m_hideIp);
    if (shownPhase() == ProbePhase::failed)
        return t.serviceFailed();
    return {};
}

QString CurrentOutboundCard::toggleLabel() const
{
    return m_toggle->label();
}

QString CurrentOutboundCard::runTimeText() const
{
    return (m_started && !m_suspended) ? util::getTimeText(m_runTime) : QStringLiteral("\u2014");
}

bool CurrentOutboundCard::retryable() const
{
    return shownPhase() != ProbePhase::probing && !m_qualityLoading;
}

void CurrentOutboundCard::pressToggle()
{
    if (!m_hasProfile)
        return;
    m_container.read(providers::commonActionProvider.notifier())->toggleRunning();
}

void CurrentOutboundCard::watchQuality()
{
    const QString ip = (!m_args.title && m_entry.value) ? m_entry.value->ip : QString();
    if (ip == m_qualityIp)
        return;
    m_qualityIp = ip;
    m_qualitySub = {};
    m_quality.reset();
    m_qualityLoading = false;
    m_qualityFailed = false;
    if (ip.isEmpty())
        return;
    m_qualitySub = m_container.listen(providers::ipQualityProvider(ip), [this](const reactive::AsyncValue<models::IpQuality>& v) {
        m_qualityFailed = v.hasError();
        showQuality(v.valueOrNull() ? std::optional(*v.valueOrNull()) : std::nullopt, v.isLoading());
    }, true);
}

void CurrentOutboundCard::retry()
{
    m_container.read(providers::outboundIpProbeProvider.notifier())->refresh({QString()});
    // A failed lookup of the shown address runs again.
    if (!m_qualityIp.isEmpty() && m_qualityFailed)
        m_container.invalidate(providers::ipQualityProvider(m_qualityIp));
}

void CurrentOutboundCard::showQuality(std::optional<models::IpQuality> quality, bool loading)
{
    if (m_args.title)
        return; // the titled form reads no quality
    m_quality = std::move(quality);
    m_qualityLoading = loading && !m_quality;
    refresh();
}

std::optional<std::vector<IpChipView>> CurrentOutboundCard::chips() const
{
    const bool hasIp = m_entry.value && !m_entry.value->ip.isEmpty();
    const bool failed = shownPhase() == ProbePhase::failed && !hasIp;
    // Without an address the chips wait for it; with one, for its quality.
    const bool loading = hasIp ? m_qualityLoading : !failed;
    return ipChipsOf(hasIp ? m_quality : std::nullopt, loading);
}

QString CurrentOutboundCard::organizationText() const
{
    const bool hasIp = m_entry.value && !m_entry.value->ip.isEmpty();
    const bool failed = shownPhase() == ProbePhase::failed && !hasIp;
    return ipOrganizationText(hasIp ? m_quality : std::nullopt, hasIp ? m_qualityLoading : !failed);
}

void CurrentOutboundCard::setTitle(std::optional<QString> title)
{
    if (m_args.title == title)
        return;
    m_args.title = std::move(title);
    update();
}

QRectF CurrentOutboundCard::titleRect() const
{
    if (!m_args.title)
        return {};
    const Layout l = layoutFor();
    return l.address.united(l.chips);
}

double CurrentOutboundCard::decorationSize() const
{
    if (!m_args.title)
        return kDecorationSize;
    return outboundNodeLayoutFor(outboundDetailsWidthIn(layoutFor().card.width())).decorationSize;
}

CurrentOutboundCard::Layout CurrentOutboundCard::layoutFor() const
{
    auto* self = const_cast<CurrentOutboundCard*>(this);
    Layout l;
    const double m = DashboardCard::kShadowMargin;
    l.card = QRectF(rect()).adjusted(m, m, -m, -m);
    const QRectF inner = l.card.adjusted(kInsetStart, kInsetTop, -kInsetEnd, -kInsetBottom);
    const double detailsRight = inner.right() - kToggleSize - kGap;
    l.header = QRectF(inner.left(), inner.top(), detailsRight - inner.left(), 26);
    const double figureH = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title2));
    const double exitTop = l.header.bottom() + kHeaderGap;
    l.badge = QRectF(inner.left(), exitTop, kBadgeSize, kBadgeSize);
    const double textLeft = l.badge.right() + 12;
    // The titled form keeps its text clear of the background shape.
    const double textRight =
        m_args.title ? std::max(textLeft, detailsRight - outboundNodeLayoutFor(outboundDetailsWidthIn(l.card.width())).endInset)
                     : detailsRight;
    l.address = QRectF(textLeft, exitTop, textRight - textLeft, figureH);
    l.chips = QRectF(textLeft, l.address.bottom() + 4, textRight - textLeft, 28);
    const double exitBottom = std::max(l.badge.bottom(), l.chips.bottom());
    const double cellsH = lineHeightOf(self, DashboardText::label(self)) + 2 +
                          lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::subheadline, self, true));
    l.cells = QRectF(inner.left(), exitBottom + 16, detailsRight - inner.left(), cellsH);
    l.toggle = QRectF(inner.right() - kToggleSize, inner.top() + (l.cells.bottom() - inner.top() - kToggleSize) / 2,
                      kToggleSize, kToggleSize);
    return l;
}

QRectF CurrentOutboundCard::toggleRect() const
{
    return layoutFor().toggle;
}

QRectF CurrentOutboundCard::badgeRect() const
{
    return layoutFor().badge;
}

QSize CurrentOutboundCard::sizeHint() const
{
    auto* self = const_cast<CurrentOutboundCard*>(this);
    const double figureH = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title2));
    const double exitH = std::max(kBadgeSize, figureH + 4 + 28);
    const double cellsH = lineHeightOf(self, DashboardText::label(self)) + 2 +
                          lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::subheadline, self, true));
    const double h = kInsetTop + 26 + kHeaderGap + exitH + 16 + cellsH + kInsetBottom + 2 * DashboardCard::kShadowMargin;
    return {360, int(std::ceil(h))};
}

QSize CurrentOutboundCard::minimumSizeHint() const
{
    return {280, sizeHint().height()};
}

void CurrentOutboundCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto sch = scheme();
    const auto palette = DashboardColors::of(this);
    const auto t = l10n::currentAppLocalizations();
    const Layout l = layoutFor();
    const AppShape cardShape = AppShape::all(kDashboardCardRadius);

    // Card surface and the shape behind the toggle, clipped to the card.
    static vantor_ui::ShadowCache shadow;
    const QPainterPath cardPath = cardShape.path(l.card);
    shadow.paint(p, cardPath, l.card, 1.5,
                 sch.brightness == vantor_ui::Brightness::dark ? Color::fromArgb32(0x66000000) : Color::fromArgb32(0x1F1A1C2A),
                 devicePixelRatioF());
    p.fillPath(cardPath, palette.card.toQColor());
    {
        p.save();
        p.setClipPath(cardPath);
        const double run = m_runValue;
        const double tc = std::clamp(run, 0.0, 1.0);
        const double size = decorationSize();
        const double shift = (kDecorationSize - size) / 2;
        const QRectF deco(l.card.right() - (kDecorationEnd + shift) - size, l.card.top() + kDecorationTop + shift, size, size);
        // Tints of the card itself: the page's own colour here read as a bite out of the card.
        const Color rest = Color::lerp(palette.card, sch.primary, 0.06);
        const Color tint = Color::lerp(palette.card, sch.primary, 0.14);
        const Color color = Color::lerp(rest, tint, tc);
        const double scale = 1 + 0.12 * run;
        const QRectF scaled(deco.center().x() - deco.width() * scale / 2, deco.center().y() - deco.height() * scale / 2,
                            deco.width() * scale, deco.height() * scale);
        paintShape(p, Shapes::cookie12Sided(), scaled, color, run * M_PI / 6);
        p.restore();
    }

    // Header: glyph, title and the status chip.
    const Color variant = sch.onSurfaceVariant;
    vantor_ui::paintGlyph(p, DashboardGlyphs::status(), QRectF(l.header.left(), l.header.center().y() - 9, 18, 18),
                          variant, 0.0);
    const TextStyle titleStyle = DashboardText::mobileCardTitle(this);
    const QString title = t.status();
    const double titleW = textWidthOf(this, titleStyle, title);
    paintLine(p, this, titleStyle, QRectF(l.header.left() + 26, l.header.top(), titleW + 1, l.header.height()), title);
    {
        const QString chip = chipText();
        const TextStyle cs = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption1, this, true));
        Color fill = palette.block;
        Color fg = variant;
        if (m_started && m_suspended) {
            fill = palette.warningContainer;
            fg = palette.onWarningContainer;
        } else if (m_started) {
            fill = palette.successContainer;
            fg = palette.onSuccessContainer;
        } else if (m_args.connectionLabels) {
            fill = palette.warningContainer;
            fg = palette.onWarningContainer;
        }
        const double dot = m_started ? 12 : 0;
        const double w = textWidthOf(this, cs, chip) + 20 + dot;
        const QRectF box(l.header.left() + 26 + titleW + 8, l.header.center().y() - 12, w, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(fill.toQColor());
        p.drawRoundedRect(box, 12, 12);
        double x = box.left() + 10;
        if (m_started) {
            p.setBrush(fg.toQColor());
            p.drawEllipse(QRectF(x, box.center().y() - 3, 6, 6));
            x += 12;
        }
        paintLine(p, this, cs, QRectF(x, box.top(), box.right() - x, box.height()), chip,
                  Qt::AlignLeft | Qt::AlignVCenter, &fg);
    }

    // Country badge: flag or globe on a clover that turns while probing.
    const bool hasIp = m_entry.value && !m_entry.value->ip.isEmpty();
    const ProbePhase phase = shownPhase();
    const bool failed = phase == ProbePhase::failed && !hasIp;
    {
        const Color fg = m_started ? sch.onSurface : variant;
        const Color bg = Color::lerp(palette.inset, fg, (m_badgePressed && retryable()) ? 0.08 : 0.0);
        paintShape(p, Shapes::clover4Leaf(), l.badge, bg, m_turns * 2 * M_PI);
        const QString code = hasIp ? m_entry.value->countryCode.trimmed() : QString();
        const QString flag = util::countryFlagEmoji(code);
        if (code.isEmpty() || flag == code) {
            const double g = 0.42 * kBadgeSize;
            vantor_ui::paintGlyph(p, DashboardGlyphs::globe(),
                                  QRectF(l.badge.center().x() - g / 2, l.badge.center().y() - g / 2, g, g), fg, 0.0);
        } else {
            TextStyle fs;
            fs.fontSize = 0.5 * kBadgeSize;
            fs.fontFamily = QStringLiteral("Twemoji");
            fs.fontFamilyFallback = QStringList {QStringLiteral("Noto Color Emoji")};
            paintLine(p, this, fs, l.badge, flag, Qt::AlignCenter, &fg);
        }
    }

    // Exit address, its line below and the run-time cell.
    const Color figureColor = m_started ? sch.onSurface : variant;
    TextStyle figure = DashboardText::figure(this, AppTextStyle::title2, figureColor);
    figure.letterSpacing = 0;
    if (m_args.title) {
        // Titled form: the node's name large, the address below it in label type.
        const double chevron = m_args.onTap ? 18 + 4 : 0;
        const double tw = paintNodeTitle(p, this, figure, QRectF(l.address.left(), l.address.top(),
                                                                 std::max(0.0, l.address.width() - chevron), l.address.height()),
                                         *m_args.title);
        if (m_args.onTap)
            vantor_ui::paintGlyph(p, DashboardGlyphs::chevron(),
                                  QRectF(l.address.left() + tw + 4, l.address.center().y() - 9, 18, 18), sch.onSurface, 0.0);
        const QRectF line(l.chips.left(), l.chips.top(), l.chips.width(), lineHeightOf(this, DashboardText::label(this)));
        if (hasIp) {
            paintLine(p, this, DashboardText::label(this), line, addressText());
        } else if (failed) {
            const TextStyle es = DashboardText::label(this).withColor(sch.error);
            paintLine(p, this, es, line, t.serviceFailed());
        } else {
            vantor_ui::SkeletonPill::paintPill(p, QRectF(line.left(), line.center().y() - 7, 140, 14), sch.onSurface, 0.08);
        }
    } else {
        if (hasIp) {
            paintFitLine(p, this, figure, l.address, addressText());
        } else if (failed) {
            TextStyle es = figure.withColor(sch.error);
            paintLine(p, this, es, l.address, t.serviceFailed());
        } else {
            vantor_ui::SkeletonPill::paintPill(p, QRectF(l.address.left(), l.address.center().y() - 9, 140, 18),
                                               sch.onSurface, 0.08);
        }
        if (failed) {
            paintLine(p, this, DashboardText::label(this), l.chips, t.tapIconToRetry());
        } else if (const auto list = chips()) {
            // One line of chips: those that do not fit are left out.
            double x = l.chips.left();
            for (const auto& chip : *list) {
                const double w = DashboardChip::widthOf(this, chip.text, false, true);
                if (x + w > l.chips.right() + 0.5 && x > l.chips.left())
                    break;
                DashboardChip::paint(p, this, QRectF(x, l.chips.top(), std::min(w, l.chips.right() - x), 28), chip.text,
                                     chip.tone, false, true);
                x += w + 6;
            }
        } else {
            vantor_ui::SkeletonPill::paintPill(p, QRectF(l.chips.left(), l.chips.top(), 48, 28), sch.onSurface, 0.06);
            vantor_ui::SkeletonPill::paintPill(p, QRectF(l.chips.left() + 54, l.chips.top(), 72, 28), sch.onSurface, 0.06);
        }
    }
    {
        const TextStyle ls = DashboardText::label(this);
        const TextStyle vs = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::subheadline, this, true));
        const double lh = lineHeightOf(this, ls);
        const double cellW = (l.cells.width() - 24) / 2;
        paintLine(p, this, ls, QRectF(l.cells.left(), l.cells.top(), cellW, lh), t.runTime());
        paintLine(p, this, vs, QRectF(l.cells.left(), l.cells.top() + lh + 2, cellW, l.cells.height() - lh - 2),
                  runTimeText());
        if (!m_args.title) {
            const double ox = l.cells.left() + cellW + 24;
            paintLine(p, this, ls, QRectF(ox, l.cells.top(), cellW, lh), t.ipOrganization());
            const QString org = organizationText();
            const QRectF value(ox, l.cells.top() + lh + 2, cellW, l.cells.height() - lh - 2);
            if (org.isEmpty())
                vantor_ui::SkeletonPill::paintPill(p, QRectF(value.left(), value.center().y() - 7, std::min(96.0, cellW), 14),
                                                   sch.onSurface, 0.08);
            else
                paintLine(p, this, vs, value, org);
        }
    }

    // The start and stop toggle is a child of its own, drawn over this card (its glass shows the
    // card's painting beneath).
}

void CurrentOutboundCard::mousePressEvent(QMouseEvent* e)
{
    const Layout l = layoutFor();
    if (e->button() != Qt::LeftButton)
        return;
    if (addressRect().contains(e->position()))
        m_addressPressed = true;
    else if (l.badge.contains(e->position()))
        m_badgePressed = true;
    else if (m_args.title && m_args.onTap && titleRect().contains(e->position()))
        m_titlePressed = true;
    update();
}

void CurrentOutboundCard::mouseReleaseEvent(QMouseEvent* e)
{
    const Layout l = layoutFor();
    if (m_badgePressed && l.badge.contains(e->position()) && retryable())
        retry();
    const bool title = m_titlePressed && titleRect().contains(e->position());
    const bool address = m_addressPressed && addressRect().contains(e->position());
    m_addressPressed = false;
    m_badgePressed = false;
    m_titlePressed = false;
    update();
    if (title && m_args.onTap)
        m_args.onTap();
    if (address)
        openAddressDetails();
}

QRectF CurrentOutboundCard::addressRect() const
{
    // Only the plain form's address opens its details, and only once there is one.
    if (m_args.title || !m_entry.value || m_entry.value->ip.isEmpty())
        return {};
    auto* self = const_cast<CurrentOutboundCard*>(this);
    const QRectF line = layoutFor().address;
    TextStyle figure = DashboardText::figure(self, AppTextStyle::title2);
    figure.letterSpacing = 0;
    return QRectF(line.left(), line.top(), std::min(line.width(), textWidthOf(self, figure, addressText()) + 1), line.height());
}

void CurrentOutboundCard::openAddressDetails()
{
    if (m_entry.value && !m_entry.value->ip.isEmpty() && !m_args.title)
        showIpQualitySheet(m_container, this, m_entry.value->ip);
}

void CurrentOutboundCard::mouseMoveEvent(QMouseEvent* e)
{
    const Layout l = layoutFor();
    const bool overBadge = l.badge.contains(e->position()) && retryable();
    const bool overAddress = addressRect().contains(e->position());
    setCursor(overBadge || overAddress ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A name cut at the column's end reads whole in its tooltip.
    const bool overTitle = m_args.title && titleRect().contains(e->position());
    vantor_ui::Tooltip::showPart(
        this,
        overBadge     ? l10n::currentAppLocalizations().retry()
        : overAddress ? l10n::currentAppLocalizations().outboundIpDetails()
        : overTitle   ? *m_args.title
                      : QString(),
        e->position());
}

void CurrentOutboundCard::leaveEvent(QEvent*)
{
    vantor_ui::Tooltip::showPart(this, QString());
    m_badgePressed = false;
    update();
}

void CurrentOutboundCard::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    const QRectF face = layoutFor().toggle;
    const double m = StartToggle::kMargin;
    m_toggle->move(int(std::lround(face.left() - m)), int(std::lround(face.top() - m)));
}

} // namespace kolven::views::dashboard
