/*
 * Shows whether the proxy runs, the outbound address with its country and quality, and the run
 * time, beside a start toggle. There are two forms: the plain one makes the address its main line,
 * while the titled one shows a node name there and looks up no quality. Providers write into
 * members, and changed() turns these into a View holding texts and boxes that paintEvent() draws
 * without measuring. Animations only move m_turns and m_runValue and repaint. The layout is
 * computed from the widget's size and the title, and the mouse handlers use the same computation,
 * so what is pressed matches what is drawn.
 */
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
#include "views/dashboard/dashboard_density.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card.h"
#include "vantor_ui/surfaces/status_chip.h"
#include "vantor_ui/surfaces/shape_badge.h"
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
#include "vantor_ui/runtime/smooth_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace kolven::views::dashboard {

using models::ProbePhase;
using vantor_ui::AppShape;
namespace Shapes = vantor_ui::shapes::MaterialShapes;

namespace {

// The status card's measures.
struct OutboundStyle {
    double insetStart = 20;
    double insetTop = 18;
    double insetEnd = 16;
    double insetBottom = 18;
    // Between the details and the toggle.
    double gap = 10;
    double headerHeight = 26;
    double headerGap = 12;
    double markSize = 18;
    double titleStart = 26;
    double chipGap = 8;
    double badgeGap = 12;
    double chipsGap = 4;
    double chipsHeight = 28;
    double chipSpacing = 6;
    double cellsGap = 16;
    double cellSpacing = 24;
    double cellLineGap = 2;
    double chevronGap = 4;
    // The shape behind the toggle, placed from the card's top end; it grows and turns as the
    // proxy starts.
    double decorationSize = 240;
    // Negative offsets let the shape hang over the card: 60 past its right edge and 66 above its
    // top. The clip in paintEvent() cuts off what lies outside.
    double decorationEnd = -60;
    double decorationTop = -66;
    // Shares of the primary colour mixed into the card colour, at rest and while running.
    double decorationRestTint = 0.06;
    double decorationRunTint = 0.14;
    double decorationGrowth = 0.12;
    // Thirty degrees in radians, reached when the running animation is at 1.
    double decorationTurn = M_PI / 6;
    // This and the flag share are fractions of the badge's size.
    double badgeGlyphShare = 0.42;
    double flagShare = 0.5;
    double badgePressTint = 0.08;
    // Skeletons show where what is still looked up will be.
    double addressSkeletonWidth = 140;
    double addressSkeletonHeight = 18;
    double lineSkeletonHeight = 14;
    double firstChipSkeleton = 48;
    double secondChipSkeleton = 72;
    double valueSkeletonWidth = 96;
    double chipSkeletonOpacity = 0.06;
};
constexpr OutboundStyle kStyle;

} // namespace

namespace {

// Multiplied by a shape's size it gives how far the shape reaches from its centre, about 143 for
// the full size of 240.
constexpr double kDecorationMaxRadius = 0.596837; // 1.153 / (2 cos 15°): the twelve-sided shape's outer radius
} // namespace

double outboundDetailsWidthIn(double cardWidth)
{
    // What is left for text after the side insets, the badge with its gap, and the toggle with its
    // gap. The two insets and two gaps take 36 + 22 = 58, so a 360 wide card has 302 less the
    // badge and the toggle.
    return cardWidth - (kStyle.insetStart + kStyle.insetEnd) - CurrentOutboundCard::kBadgeSize - kStyle.badgeGap - kStyle.gap -
           CurrentOutboundCard::kToggleSize;
}

OutboundNodeLayout outboundNodeLayoutFor(double x)
{
    // Distance from the card's right edge to the right end of the text column.
    const double r = kStyle.insetEnd + kStyle.gap + CurrentOutboundCard::kToggleSize;
    // Distance from the card's right edge to the shape's centre: 120 - 60 = 60. viewFor() keeps
    // that centre for smaller shapes, and this calculation depends on it.
    const double h = kStyle.decorationSize / 2 + kStyle.decorationEnd;
    // The text width that is always kept free, at most 112.
    const double e = std::clamp(x, 0.0, 112.0);
    // Solves for the largest shape that stays 6 pixels clear of the reserved text, then limits it
    // to between the toggle's size and the full size.
    const double size = std::clamp((x + r - e - 6 - h) / kDecorationMaxRadius, CurrentOutboundCard::kToggleSize, kStyle.decorationSize);
    // How far the text must end before its column does. When the size was not limited this comes
    // to x - e, so a 200 wide column keeps exactly 112 for its text; a shape held at its full size
    // leaves more than that.
    double end = h + size * kDecorationMaxRadius + 6 - r;
    // A shape that does not reach the column needs no inset, and a negative one would push the
    // text under the toggle.
    if (!(end > 0))
        end = 0;
    return {size, end};
}

// No list means still waiting, which is drawn as skeletons. A finished lookup without a result
// gives a single chip for the unknown type instead.
std::optional<std::vector<IpChipView>> ipChipsOf(const std::optional<models::IpQuality>& quality, bool loading)
{
    const auto t = l10n::currentAppLocalizations();
    if (!quality) {
        if (loading)
            return std::nullopt;
        return std::vector<IpChipView> {{t.ipTypeUnknown(), vantor_ui::ChipTone::neutral}};
    }
    std::vector<IpChipView> out {{ipTypeLabel(quality->type), vantor_ui::ChipTone::neutral}};
    // The level chip is left out when no level can be told from the data; the type chip is there
    // either way.
    if (const auto level = config::ipQualityLevel(*quality)) {
        const vantor_ui::ChipTone tone = *level == config::IpQualityLevel::good    ? vantor_ui::ChipTone::success
                                       : *level == config::IpQualityLevel::risky ? vantor_ui::ChipTone::warning
                                                                                 : vantor_ui::ChipTone::neutral;
        out.push_back({t.ipQualityShort() + QLatin1Char(' ') + ipQualityLevelLabel(*level), tone});
    }
    return out;
}

// Prefers the organisation's name, then its number, as in AS123. Known data is shown even while
// loading. An empty result is the sign for paintEvent() to draw a skeleton, while the dash means
// the lookup has ended with nothing to show.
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
    // Hiding comes first, so no part of the address and no hint of its length gets through.
    if (hide)
        return QStringLiteral("*****");
    // Only addresses with a colon are cut, as they are the long ones. Half of the characters,
    // rounded up, are kept: 6 of 11, followed by three dots. With fit the whole address is
    // returned, because the painter shrinks it to its box.
    if (!fit && ip.contains(QLatin1Char(':')))
        return ip.left(int((ip.size() + 1) / 2)) + QStringLiteral("...");
    return ip;
}

// Boxes in widget coordinates, filled from top to bottom by layoutFor(), since each row starts
// where the one above it ends.
struct CurrentOutboundCard::Layout {
    QRectF card;
    QRectF header;
    QRectF badge;
    QRectF address;
    QRectF chips;
    QRectF cells;
    QRectF toggle;
};

// A snapshot of all that painting would otherwise have to measure or look up. It goes stale when a
// member it was built from changes, so such a change has to be followed by changed(). Animation
// values and pressed flags are left out and read live.
struct CurrentOutboundCard::View {
    Layout layout;
    bool started = false;
    // The shape behind the toggle, before it grows.
    QRectF decoration;
    // Header: the title and the status chip beside it.
    QString title;
    TextStyle titleStyle;
    QRectF titleBox;
    QString chip;
    vantor_ui::ChipTone chipTone = vantor_ui::ChipTone::neutral;
    bool chipDot = false;
    QRectF chipBox;
    // Country badge: a flag, else the globe.
    bool hasIp = false;
    bool failed = false;
    QString flag;
    TextStyle flagStyle;
    QRectF badgeGlyph;
    // The address line (the node's name in the titled form) and the line below it.
    TextStyle figure;
    TextStyle label;
    TextStyle value;
    QString address;
    QString failedText;
    QString retryHint;
    QStringList nodeTitle; // one line, or up to three when even shrunk it does not fit
    QRectF nodeTitleBox;
    // The title's box is stored unscaled; painting applies this factor to the box and the text
    // together.
    double nodeTitleScale = 1;
    std::optional<QRectF> chevron;
    QRectF line;
    std::vector<std::pair<QRectF, IpChipView>> chips;
    bool chipsPending = false;
    // The run-time and organisation cells.
    QString runTimeLabel;
    QString runTime;
    QRectF runTimeLabelBox;
    QRectF runTimeBox;
    QString organizationLabel;
    QString organization;
    QRectF organizationLabelBox;
    QRectF organizationBox;
};

CurrentOutboundCard::CurrentOutboundCard(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args))
{
    using namespace providers;
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    m_decorationShape = Shapes::cookie12Sided().toPath();
    m_badgeShape = Shapes::clover4Leaf().toPath();
    // The toggle and, below, the hold are created before the listeners, because the callbacks use
    // both.
    m_toggle = new StartToggle(kToggleSize, [this] { pressToggle(); }, this);
    setAccessibleName(l10n::currentAppLocalizations().status());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_hold = new ProbeStartHold(container, this, [this] { refresh(); });
    container.listen(this, providers::profilesProvider.select([](const auto& list) { return !list.empty(); }),
                     [this](bool any) {
                         // Kept beside the toggle's own enabled state, since pressToggle() checks
                         // it again.
                         m_hasProfile = any;
                         m_toggle->setEnabledState(any);
                         update();
                     }, true);
    container.listen(this, isStartProvider, [this](bool started) {
        // Stored before the calls below, which read it. Suspension is passed on only while
        // started, and both listeners use the same expression, so it does not matter which of the
        // two states changes first.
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
        // The time has no influence on the spinning badge, so the view is rebuilt without going
        // through refresh().
        m_runTime = t;
        changed();
    }, true);
    container.listen(this, appSettingProvider.select([](const models::AppSettingProps& s) { return s.hideIp; }),
                     [this](bool hide) {
                         m_hideIp = hide;
                         changed();
                     }, true);
    container.listen(this, outboundIpProbeProvider.select([](const auto& state) { return state.entryOf(QString()); }),
                     [this](const auto& entry) {
                         m_entry = entry;
                         // Comes before refresh(), because a new address resets the loading flag
                         // that decides whether the badge spins.
                         watchQuality();
                         refresh();
                     }, true);
    container.read(outboundIpProbeProvider.notifier())->watch(QString());
    // Remembers that a matching unwatch() is owed, which the destructor pays.
    m_watching = true;
    // A card created while the proxy runs starts in its final look, without playing the growth.
    m_runValue = m_started ? 1.0 : 0.0;
    // Builds the first view, so painting has one from the start.
    changed();
}

CurrentOutboundCard::~CurrentOutboundCard()
{
    if (m_watching)
        m_container.read(providers::outboundIpProbeProvider.notifier())->unwatch(QString());
}

ProbePhase CurrentOutboundCard::shownPhase() const
{
    // The hold may differ from the raw phase, so what is shown or allowed is decided from this
    // value and not from m_entry.phase.
    return m_hold->shown(m_entry.phase);
}

// Brings the spinning badge in line with the current state and then rebuilds the view. It can be
// called repeatedly: a spin already under way is not started again.
void CurrentOutboundCard::refresh()
{
    const bool spinning = shownPhase() == ProbePhase::probing || m_qualityLoading;
    if (spinning && !m_spin.animating()) {
        const auto d = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(1500));
        // A zero duration means no motion is wanted, so the badge stays still.
        if (d.count() > 0) {
            // Only the fraction of a turn is kept, so the value does not grow and the new turn
            // continues from the visible angle: 2.25 runs from 0.25 to 1.25.
            const double from = m_turns - std::floor(m_turns);
            m_spin.start([this] {
                m_turns = m_spin.value();
                // One animation is one full turn, so when it ends during a probe the next has to
                // be started. That is queued, because this code runs inside the callback of the
                // very animation that would be restarted.
                if (!m_spin.animating() && shownPhase() == ProbePhase::probing)
                    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
                update();
            }, from, from + 1.0, d);
        }
    } else if (!spinning && m_spin.animating()) {
        // Run on to the next quarter turn instead of stopping mid-way.
        const double target = std::ceil(m_turns * 4) / 4;
        // The rest runs at the normal speed of 1500 ms a turn: from 0.3 the target is 0.5, and the
        // missing 0.2 takes 300 ms. A quarter turn leaves the four-leaf shape looking as it does
        // at rest.
        const auto d = vantor_ui::BuildContextExtension::motionDuration(
            this, std::chrono::milliseconds(int(1500 * (target - m_turns))));
        m_spin.start([this] {
            m_turns = m_spin.value();
            update();
        }, m_turns, target, d);
    }
    changed();
}

void CurrentOutboundCard::animateRunning()
{
    const double target = m_started ? 1.0 : 0.0;
    const auto d = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(450));
    // With nobody to see it, or with motion off, the end value is taken at once. The running
    // animation is stopped first, or it would overwrite that value.
    if (d.count() == 0 || !isVisible()) {
        m_run.stop();
        m_runValue = target;
        return;
    }
    // Starts from the current value, so a stop in the middle of the growth turns back from there
    // without a jump. The curve for starting overshoots 1 before it settles.
    m_run.start([this] {
        m_runValue = m_run.value();
        update();
    }, m_runValue, target, d, m_started ? vantor_ui::Curves::easeOutBack() : vantor_ui::Curves::easeInCubic());
}

QString CurrentOutboundCard::chipText() const
{
    const auto t = l10n::currentAppLocalizations();
    // Suspension is tested first and counts only while started; a suspended state left over after
    // stopping reads as not running.
    if (m_started && m_suspended)
        return t.suspended();
    if (m_started)
        return m_args.connectionLabels ? t.connected() : t.running();
    return m_args.connectionLabels ? t.notConnected() : t.notRunning();
}

QString CurrentOutboundCard::addressText() const
{
    const auto t = l10n::currentAppLocalizations();
    // An address already known is shown even when the latest probe failed. Only without one does
    // the failure text appear, and while neither exists the empty text goes with a skeleton.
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
    // A stopped or suspended proxy shows a dash, even if a time is still stored.
    return (m_started && !m_suspended) ? util::getTimeText(m_runTime) : QStringLiteral("\u2014");
}

bool CurrentOutboundCard::retryable() const
{
    // A retry is refused while a probe or a quality lookup is already under way.
    return shownPhase() != ProbePhase::probing && !m_qualityLoading;
}

void CurrentOutboundCard::pressToggle()
{
    // Without a profile there is nothing to start, so the call is dropped here whatever the toggle
    // does.
    if (!m_hasProfile)
        return;
    m_container.read(providers::commonActionProvider.notifier())->toggleRunning();
}

// Follows the quality of whichever address is current. The titled form yields an empty address and
// so has no subscription.
void CurrentOutboundCard::watchQuality()
{
    const QString ip = (!m_args.title && m_entry.value) ? m_entry.value->ip : QString();
    // A probe that finds the same address again keeps its subscription and the quality already
    // shown.
    if (ip == m_qualityIp)
        return;
    // Everything from the previous address is cleared before listening, so its chips cannot appear
    // beside the new one. The order also matters because the new callback may fill these fields
    // straight away.
    m_qualityIp = ip;
    m_qualitySub = {};
    m_quality.reset();
    m_qualityLoading = false;
    m_qualityFailed = false;
    if (ip.isEmpty())
        return;
    m_qualitySub = m_container.listen(providers::ipQualityProvider(ip), [this](const reactive::AsyncValue<models::IpQuality>& v) {
        // Kept for retry(), which repeats the quality lookup only after an error.
        m_qualityFailed = v.hasError();
        showQuality(v.valueOrNull() ? std::optional(*v.valueOrNull()) : std::nullopt, v.isLoading());
    }, true);
}

void CurrentOutboundCard::retry()
{
    // The probe runs again in either case. If it brings another address, watchQuality() moves on
    // to that one.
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
    // A value that is still held while it is being reloaded stays visible; only a lookup without
    // any value counts as loading.
    m_qualityLoading = loading && !m_quality;
    refresh();
}

std::optional<std::vector<IpChipView>> CurrentOutboundCard::chips() const
{
    const bool hasIp = m_entry.value && !m_entry.value->ip.isEmpty();
    // A failed probe matters only when there is no address to show in its place.
    const bool failed = shownPhase() == ProbePhase::failed && !hasIp;
    // Without an address the chips wait for it; with one, for its quality.
    const bool loading = hasIp ? m_qualityLoading : !failed;
    // Quality is passed on only together with an address, so a leftover value is not drawn without
    // one.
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
    // An unchanged title returns early and causes no new layout.
    if (m_args.title == title)
        return;
    m_args.title = std::move(title);
    updateGeometry(); // a longer title may wrap
    changed();
}

QRectF CurrentOutboundCard::titleRect() const
{
    if (!m_args.title)
        return {};
    const Layout l = layoutFor();
    // The name and the line under it form one area for presses and the tooltip.
    return l.address.united(l.chips);
}

double CurrentOutboundCard::decorationSize() const
{
    if (!m_args.title)
        return kStyle.decorationSize;
    // The titled form gives up part of the shape so the name has room; the plain form keeps the
    // full size.
    return outboundNodeLayoutFor(outboundDetailsWidthIn(layoutFor().card.width())).decorationSize;
}

// Decides how the title fits a given card width: first on one line, shrunk if needed, then
// wrapped. It takes the width as a parameter so that grownBy() can ask about widths the card does
// not have yet.
CurrentOutboundCard::TitleFit CurrentOutboundCard::titleFitFor(double cardWidth) const
{
    TitleFit fit;
    if (!m_args.title)
        return fit;
    // The measuring helpers want a non-const widget; nothing is changed through this pointer.
    auto* self = const_cast<CurrentOutboundCard*>(this);
    TextStyle figure = DashboardText::figure(self, AppTextStyle::title2);
    figure.letterSpacing = 0; // as painted
    // Room for the chevron is set aside only when a tap does something, the same condition under
    // which it is drawn.
    const double chevron = m_args.onTap ? kStyle.markSize + kStyle.chevronGap : 0;
    const double details = outboundDetailsWidthIn(cardWidth);
    fit.width = std::max(0.0, details - outboundNodeLayoutFor(details).endInset - chevron);
    const QString& title = *m_args.title;
    // One extra pixel covers rounding in the measured width.
    const double natural = textWidthOf(self, figure, title) + 1;
    // Shrunk by up to a quarter so more of it reads on one line at narrow widths.
    fit.scale = std::clamp(fit.width / std::max(1.0, natural), kTitleMinScale, 1.0);
    // One line is enough if the text fits at the smallest scale. With a minimum of 0.75 and 150
    // pixels free, a 180 wide title is drawn at 0.83, while a 240 wide one would still need 180
    // and has to wrap. A width of zero stops here too, as wrapping would divide by a useless size.
    if (natural * kTitleMinScale <= fit.width + 0.5 || fit.width <= 0) {
        fit.lines = QStringList{title};
        return fit;
    }
    // Still too long (a narrow card, or "No node selected" in a longer language): it wraps at
    // word breaks, at most three lines, shrunk further only as far as its longest word needs,
    // and the row grows to hold the lines.
    const QFont font = figure.toFont(dashboardTextScale(self));
    // Breaks the title into lines for one scale and reports whether all of them fit. The text is
    // measured at full size because the painter scales it afterwards.
    const auto wrap = [&](double scale, QTextOption::WrapMode mode, bool* fits) {
        QStringList lines;
        QTextLayout layout(title, font);
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        layout.beginLayout();
        // The width in unscaled units: 150 pixels at a scale of 0.75 hold 200 units of full-size
        // text.
        const double width = fit.width / scale;
        *fits = true;
        for (int start = 0; start < title.size();) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The last permitted line takes all the remaining text. If that is too wide the
            // attempt does not fit, and a smaller scale is tried.
            if (lines.size() == kTitleMaxLines - 1) {
                lines << title.mid(start).trimmed(); // the rest, cut when it is longer
                *fits = *fits && textWidthOf(self, figure, lines.back()) <= width;
                break;
            }
            // Trimming drops the space at the break. The line's own width is still checked, since
            // word wrapping lets a single long word run past the limit.
            lines << title.mid(start, line.textLength()).trimmed();
            *fits = *fits && line.naturalTextWidth() <= width + 0.5;
            start += line.textLength();
        }
        layout.endLayout();
        return lines;
    };
    bool fits = false;
    // Tries smaller scales in steps of 0.05 and stops at the first that fits. The tiny tolerance
    // keeps rounding errors from the repeated subtraction from skipping the last step.
    for (double scale = kTitleMinScale; scale >= kTitleWrapMinScale - 1e-9 && !fits; scale -= 0.05) {
        fit.scale = scale;
        fit.lines = wrap(scale, QTextOption::WordWrap, &fits);
    }
    // Even the smallest scale was too large for whole words, so breaks inside words are allowed;
    // fit.scale still holds the last scale tried.
    if (!fits)
        fit.lines = wrap(fit.scale, QTextOption::WrapAtWordBoundaryOrAnywhere, &fits);
    const double lineH = lineHeightOf(self, figure);
    // Only the height beyond the one line that the card already counts. Three lines of 28 at a
    // scale of 0.7 take 58.8, so 30.8 is added; a single shrunk line adds nothing.
    fit.extraHeight = std::max(0.0, double(fit.lines.size()) * lineH * fit.scale - lineH);
    return fit;
}

CurrentOutboundCard::Layout CurrentOutboundCard::layoutFor() const
{
    auto* self = const_cast<CurrentOutboundCard*>(this);
    Layout l;
    const double m = DashboardCard::kShadowMargin;
    // The shadow is painted inside the widget, so the visible card is smaller by its margin on all
    // sides.
    l.card = QRectF(rect()).adjusted(m, m, -m, -m);
    const QRectF inner = l.card.adjusted(kStyle.insetStart, kStyle.insetTop, -kStyle.insetEnd, -kStyle.insetBottom);
    // The header, the text and the bottom cells all end here, leaving the column on the right to
    // the toggle.
    const double detailsRight = inner.right() - kToggleSize - kStyle.gap;
    l.header = QRectF(inner.left(), inner.top(), detailsRight - inner.left(), kStyle.headerHeight);
    const double figureH = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title2));
    const double exitTop = l.header.bottom() + kStyle.headerGap;
    l.badge = QRectF(inner.left(), exitTop, kBadgeSize, kBadgeSize);
    const double textLeft = l.badge.right() + kStyle.badgeGap;
    // The titled form keeps its text clear of the background shape.
    const double textRight =
        m_args.title ? std::max(textLeft, detailsRight - outboundNodeLayoutFor(outboundDetailsWidthIn(l.card.width())).endInset)
                     : detailsRight;
    // A wrapped title makes this box taller, and everything below moves down with it.
    l.address = QRectF(textLeft, exitTop, textRight - textLeft, figureH + titleFitFor(l.card.width()).extraHeight);
    l.chips = QRectF(textLeft, l.address.bottom() + kStyle.chipsGap, textRight - textLeft, kStyle.chipsHeight);
    // The cells start under the badge or the text, whichever reaches lower.
    const double exitBottom = std::max(l.badge.bottom(), l.chips.bottom());
    const double cellsH = lineHeightOf(self, DashboardText::label(self)) + kStyle.cellLineGap +
                          lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::subheadline, self, true));
    l.cells = QRectF(inner.left(), exitBottom + kStyle.cellsGap, detailsRight - inner.left(), cellsH);
    // Centred between the top of the header and the bottom of the cells, so it moves down by half
    // of what a wrapped title adds.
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

// Adds up the same rows as layoutFor(), for a title on one line. A row or gap changed there has to
// be changed here as well, or the content no longer fits the height that is asked for.
int CurrentOutboundCard::oneLineHeight() const
{
    auto* self = const_cast<CurrentOutboundCard*>(this);
    const double figureH = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title2));
    const double exitH = std::max(kBadgeSize, figureH + kStyle.chipsGap + kStyle.chipsHeight);
    const double cellsH = lineHeightOf(self, DashboardText::label(self)) + kStyle.cellLineGap +
                          lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::subheadline, self, true));
    const double h = kStyle.insetTop + kStyle.headerHeight + kStyle.headerGap + exitH + kStyle.cellsGap + cellsH +
                     kStyle.insetBottom + 2 * DashboardCard::kShadowMargin;
    return int(std::ceil(h));
}

QSize CurrentOutboundCard::sizeHint() const
{
    // Its vertical size is fixed, so a wrapped title is held by the hint at the width it has.
    return {360, oneLineHeight() + (m_args.title && width() > 0 ? grownBy(width()) : 0)};
}

int CurrentOutboundCard::grownBy(int width) const
{
    const double m = DashboardCard::kShadowMargin;
    // The exit row is as tall as the badge or its text column, whichever is taller.
    auto* self = const_cast<CurrentOutboundCard*>(this);
    const double figureH = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title2));
    const double textH = figureH + titleFitFor(width - 2 * m).extraHeight + kStyle.chipsGap + kStyle.chipsHeight;
    // Compares the whole row with and without the extra lines, as the badge may already leave room
    // for part of them. Beside a badge of 64, text growing from 60 to 70 adds 6 and not 10.
    const double grown = std::max(kBadgeSize, textH) - std::max(kBadgeSize, figureH + kStyle.chipsGap + kStyle.chipsHeight);
    return int(std::ceil(grown));
}

int CurrentOutboundCard::heightForWidth(int width) const
{
    // Uses the width it is asked about, unlike sizeHint(), which can only use the current one.
    return oneLineHeight() + (m_args.title ? grownBy(width) : 0);
}

QSize CurrentOutboundCard::minimumSizeHint() const
{
    return {280, sizeHint().height()};
}

// Turns the current members into texts, styles and boxes. It changes nothing itself; changed()
// stores the result.
CurrentOutboundCard::View CurrentOutboundCard::viewFor() const
{
    auto* self = const_cast<CurrentOutboundCard*>(this);
    const auto t = l10n::currentAppLocalizations();
    const auto sch = vantor_ui::BuildContextExtension::colorScheme(self);
    View v;
    v.layout = layoutFor();
    const Layout& l = v.layout;
    v.started = m_started;

    const double size = decorationSize();
    // Half of the size lost is added to both offsets, so a smaller shape keeps the centre of the
    // full one. At 120 the shift is 60, the right edge meets the card's edge, and the centre is
    // still 60 inside it.
    const double shift = (kStyle.decorationSize - size) / 2;
    v.decoration = QRectF(l.card.right() - (kStyle.decorationEnd + shift) - size, l.card.top() + kStyle.decorationTop + shift,
                          size, size);

    v.title = t.status();
    v.titleStyle = DashboardText::mobileCardTitle(self);
    const double titleW = textWidthOf(self, v.titleStyle, v.title);
    v.titleBox = QRectF(l.header.left() + kStyle.titleStart, l.header.top(), titleW + 1, l.header.height());
    v.chip = chipText();
    v.chipDot = m_started;
    // A stopped card keeps the neutral tone, except with connection labels, where not being
    // connected is shown as a warning.
    if (m_started && m_suspended)
        v.chipTone = vantor_ui::ChipTone::warning;
    else if (m_started)
        v.chipTone = vantor_ui::ChipTone::success;
    else if (m_args.connectionLabels)
        v.chipTone = vantor_ui::ChipTone::warning;
    const vantor_ui::StatusChipStyle chipStyle;
    v.chipBox = QRectF(v.titleBox.left() + titleW + kStyle.chipGap, l.header.center().y() - chipStyle.height / 2,
                       vantor_ui::StatusChip::widthOf(self, v.chip, v.chipDot, chipStyle), chipStyle.height);

    v.hasIp = m_entry.value && !m_entry.value->ip.isEmpty();
    v.failed = shownPhase() == ProbePhase::failed && !v.hasIp;
    const QString code = v.hasIp ? m_entry.value->countryCode.trimmed() : QString();
    const QString flag = util::countryFlagEmoji(code);
    // A result equal to the code itself means it could not be turned into a flag; v.flag then
    // stays empty and the globe is drawn.
    if (!code.isEmpty() && flag != code) {
        v.flag = flag;
        v.flagStyle.fontSize = kStyle.flagShare * kBadgeSize;
        // Flags need a font with emoji glyphs, so the style names two of them in place of the text
        // font.
        v.flagStyle.fontFamily = QStringLiteral("Twemoji");
        v.flagStyle.fontFamilyFallback = QStringList {QStringLiteral("Noto Color Emoji")};
    }
    const double g = kStyle.badgeGlyphShare * kBadgeSize;
    v.badgeGlyph = QRectF(l.badge.center().x() - g / 2, l.badge.center().y() - g / 2, g, g);

    // The main line is muted while the proxy is stopped.
    v.figure = DashboardText::figure(self, AppTextStyle::title2, m_started ? sch.onSurface : sch.onSurfaceVariant);
    v.figure.letterSpacing = 0;
    v.label = DashboardText::label(self);
    // Digits of equal width keep the running time from shifting as it counts.
    v.value = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::subheadline, self, true));
    v.address = addressText();
    v.failedText = t.serviceFailed();
    v.retryHint = t.tapIconToRetry();
    if (m_args.title) {
        // Titled form: the node's name large, shrunk by up to a quarter before it is cut so more
        // of it reads at narrow widths; the address below it in label type.
        const TitleFit fit = titleFitFor(l.card.width());
        v.nodeTitle = fit.lines;
        v.nodeTitleScale = fit.scale;
        const double lineH = lineHeightOf(self, v.figure);
        // The lines, unscaled; the last one's width places the chevron after it.
        const double last = textWidthOf(self, v.figure, fit.lines.value(fit.lines.size() - 1)) + 1;
        // Dividing by the scale gives units that become fit.width again once the painter has
        // scaled them. Wrapped lines use the full width, while a single line takes no more than
        // its text.
        const double width = fit.lines.size() > 1 ? fit.width / fit.scale : std::min(last, fit.width / fit.scale);
        const double height = fit.lines.size() > 1 ? lineH : l.address.height();
        v.nodeTitleBox = QRectF(l.address.left(), l.address.top(), width, height);
        // The middle of the last line in real pixels: with three lines of 28 at 0.7 it is 2.5 * 28
        // * 0.7 = 49 below the top. The chevron is centred on it, beside the end of the name.
        const double lastCentre = l.address.top() + (fit.lines.size() > 1 ? (fit.lines.size() - 0.5) * lineH * fit.scale
                                                                           : l.address.height() / 2);
        if (m_args.onTap)
            v.chevron = QRectF(l.address.left() + std::min(last, width) * fit.scale + kStyle.chevronGap,
                               lastCentre - kStyle.markSize / 2, kStyle.markSize, kStyle.markSize);
        v.line = QRectF(l.chips.left(), l.chips.top(), l.chips.width(), lineHeightOf(self, v.label));
    } else if (!v.failed) {
        const std::optional<std::vector<IpChipView>> list = chips();
        // No list is different from an empty one: it makes the painter draw two placeholders.
        v.chipsPending = !list;
        // One line of chips: those that do not fit are left out.
        const auto large = vantor_ui::StatusChipStyle::large();
        double x = l.chips.left();
        for (const auto& chip : list.value_or(std::vector<IpChipView> {})) {
            const double w = vantor_ui::StatusChip::widthOf(self, chip.text, false, large);
            // The first chip is placed even when it is too wide, and is then narrowed to the row.
            // A later one that would pass the edge ends the row, with half a pixel allowed for
            // rounding.
            if (x + w > l.chips.right() + 0.5 && x > l.chips.left())
                break;
            v.chips.emplace_back(QRectF(x, l.chips.top(), std::min(w, l.chips.right() - x), large.height), chip);
            x += w + kStyle.chipSpacing;
        }
    }

    const double lh = lineHeightOf(self, v.label);
    const double valueTop = l.cells.top() + lh + kStyle.cellLineGap;
    const double valueH = l.cells.height() - lh - kStyle.cellLineGap;
    v.runTimeLabel = t.runTime();
    v.runTime = runTimeText();
    // The run-time cell is as wide as its label or its widest time, whichever is wider, and the
    // organisation takes the rest: a longer label (ru "Время работы") is never cut for it.
    const QString widestTime = v.runTime.size() > 8 ? QStringLiteral("888:88:88") : QStringLiteral("88:88:88");
    // Measured with a row of eights instead of the actual time, so the cell keeps its width from
    // second to second. It changes only when the hours reach three digits, since 99:59:59 has 8
    // characters and 100:00:00 has 9.
    const double natural = std::max(textWidthOf(self, v.label, v.runTimeLabel), textWidthOf(self, v.value, widestTime));
    // Without the organisation beside it (titled form) the run-time cell has the whole row.
    const double runTimeW = m_args.title ? l.cells.width() : std::min(std::ceil(natural), l.cells.width());
    v.runTimeLabelBox = QRectF(l.cells.left(), l.cells.top(), runTimeW, lh);
    v.runTimeBox = QRectF(l.cells.left(), valueTop, runTimeW, valueH);
    if (!m_args.title) {
        const double ox = l.cells.left() + runTimeW + kStyle.cellSpacing;
        // On a very narrow card the run time may use up the row; the organisation then gets a
        // width of zero and not a negative one.
        const double organizationW = std::max(0.0, l.cells.right() - ox);
        v.organizationLabel = t.ipOrganization();
        v.organization = organizationText();
        v.organizationLabelBox = QRectF(ox, l.cells.top(), organizationW, lh);
        v.organizationBox = QRectF(ox, valueTop, organizationW, valueH);
    }
    return v;
}

// Has to follow each change of state or size that the view depends on. The animation callbacks
// skip it and only call update(), as they change no text or box.
void CurrentOutboundCard::changed()
{
    m_view = std::make_unique<View>(viewFor());
    update();
}

void CurrentOutboundCard::scopeChanged(const QByteArray& key)
{
    // The theme and the text scale change the type, and with it the places.
    KitWidget::scopeChanged(key);
    changed();
}

void CurrentOutboundCard::paintEvent(QPaintEvent*)
{
    if (!m_view)
        return;
    const View& v = *m_view;
    const Layout& l = v.layout;
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    const auto palette = DashboardColors::of(this);

    // Card surface and the shape behind the toggle, clipped to the card.
    const QPainterPath cardPath = vantor_ui::AppShape::all(kDashboardCardRadius).path(l.card);
    // Painted first, so that the card's own surface covers the part of the shadow beneath it.
    m_shadow.paint(p, cardPath, l.card, DashboardCard::kElevation, palette.cardShadow, devicePixelRatioF());
    p.fillPath(cardPath, palette.card.toQColor());
    {
        p.save();
        // Without the clip the shape would be drawn over the shadow and beyond the corners. The
        // surrounding save and restore keep the clip from affecting the rest.
        p.setClipPath(cardPath);
        const double run = m_runValue;
        // Tints of the card itself: the page's own colour here read as a bite out of the card.
        const Color rest = Color::lerp(palette.card, sch.primary, kStyle.decorationRestTint);
        const Color tint = Color::lerp(palette.card, sch.primary, kStyle.decorationRunTint);
        // Clamped because the starting curve passes 1 for a moment; the scale and the turn follow
        // that overshoot, but the colour must not leave its range.
        const Color color = Color::lerp(rest, tint, std::clamp(run, 0.0, 1.0));
        const double scale = 1 + kStyle.decorationGrowth * run;
        const QRectF& deco = v.decoration;
        // Grows around the centre, so the shape swells in place instead of drifting from the
        // corner.
        const QRectF scaled(deco.center().x() - deco.width() * scale / 2, deco.center().y() - deco.height() * scale / 2,
                            deco.width() * scale, deco.height() * scale);
        vantor_ui::paintUnitShape(p, m_decorationShape, scaled, color, run * kStyle.decorationTurn);
        p.restore();
    }

    // Header: glyph, title and the status chip.
    const Color variant = sch.onSurfaceVariant;
    vantor_ui::paintGlyph(p, DashboardGlyphs::status(),
                          QRectF(l.header.left(), l.header.center().y() - kStyle.markSize / 2, kStyle.markSize, kStyle.markSize),
                          variant, 0.0);
    paintLine(p, this, v.titleStyle, v.titleBox, v.title);
    vantor_ui::StatusChip::paint(p, this, v.chipBox, v.chip, v.chipTone, v.chipDot);

    // Country badge: flag or globe on a clover that turns while probing.
    {
        const Color fg = v.started ? sch.onSurface : variant;
        // The press tint is shown only when letting go would start a retry.
        const Color bg = Color::lerp(palette.inset, fg, (m_badgePressed && retryable()) ? kStyle.badgePressTint : 0.0);
        // m_turns counts full turns, and the painter takes radians.
        vantor_ui::paintUnitShape(p, m_badgeShape, l.badge, bg, m_turns * 2 * M_PI);
        if (v.flag.isEmpty())
            vantor_ui::paintGlyph(p, DashboardGlyphs::globe(), v.badgeGlyph, fg, 0.0);
        else
            paintLine(p, this, v.flagStyle, l.badge, v.flag, Qt::AlignCenter, &fg);
    }

    // Exit address, its line below and the run-time cell.
    const Color skeleton = sch.onSurface;
    // The address where it stands: itself (fitted to its box when asked), the failure in the error
    // colour, or a skeleton of the line's height while it is probed.
    const auto paintAddress = [&](const TextStyle& style, const QRectF& box, bool fit, double skeletonHeight) {
        // The order matches addressText(): a known address comes before a failure, and the
        // skeleton remains when there is neither.
        if (v.hasIp && fit)
            paintFitLine(p, this, style, box, v.address);
        else if (v.hasIp)
            paintLine(p, this, style, box, v.address);
        else if (v.failed)
            paintLine(p, this, style.withColor(sch.error), box, v.failedText);
        else
            vantor_ui::SkeletonPill::paintPill(
                p, QRectF(box.left(), box.center().y() - skeletonHeight / 2, kStyle.addressSkeletonWidth, skeletonHeight),
                skeleton, kSkeletonOpacity);
    };
    if (m_args.title) {
        p.save();
        if (v.nodeTitle.size() == 1) {
            // The origin is moved to the left end of the line's middle, so scaling keeps the name
            // centred in its row instead of pulling it up.
            p.translate(v.nodeTitleBox.left(), v.nodeTitleBox.center().y());
            p.scale(v.nodeTitleScale, v.nodeTitleScale);
            paintLine(p, this, v.figure,
                      QRectF(0, -v.nodeTitleBox.height() / 2, v.nodeTitleBox.width(), v.nodeTitleBox.height()),
                      v.nodeTitle.front());
        } else {
            // Wrapped lines are scaled from the top left corner and stacked in unscaled steps,
            // which gives the total height that titleFitFor() reserved.
            p.translate(v.nodeTitleBox.topLeft());
            p.scale(v.nodeTitleScale, v.nodeTitleScale);
            for (int i = 0; i < v.nodeTitle.size(); ++i)
                paintLine(p, this, v.figure,
                          QRectF(0, i * v.nodeTitleBox.height(), v.nodeTitleBox.width(), v.nodeTitleBox.height()),
                          v.nodeTitle.at(i));
        }
        // Ends the scaling before the chevron, whose box is already in real pixels.
        p.restore();
        if (v.chevron)
            vantor_ui::paintGlyph(p, DashboardGlyphs::chevron(), *v.chevron, sch.onSurface, 0.0);
        // Not fitted here, as addressText() has already shortened a long address for the titled
        // form.
        paintAddress(v.label, v.line, false, kStyle.lineSkeletonHeight);
    } else {
        paintAddress(v.figure, l.address, true, kStyle.addressSkeletonHeight);
        if (v.failed) {
            // After a failure the chip row carries the hint that pressing the badge tries again.
            paintLine(p, this, v.label, l.chips, v.retryHint);
        } else if (v.chipsPending) {
            vantor_ui::SkeletonPill::paintPill(p, QRectF(l.chips.left(), l.chips.top(), kStyle.firstChipSkeleton, l.chips.height()),
                                               skeleton, kStyle.chipSkeletonOpacity);
            vantor_ui::SkeletonPill::paintPill(
                p, QRectF(l.chips.left() + kStyle.firstChipSkeleton + kStyle.chipSpacing, l.chips.top(),
                          kStyle.secondChipSkeleton, l.chips.height()),
                skeleton, kStyle.chipSkeletonOpacity);
        } else {
            for (const auto& [box, chip] : v.chips)
                vantor_ui::StatusChip::paint(p, this, box, chip.text, chip.tone, false, vantor_ui::StatusChipStyle::large());
        }
    }
    paintLine(p, this, v.label, v.runTimeLabelBox, v.runTimeLabel);
    paintLine(p, this, v.value, v.runTimeBox, v.runTime);
    if (!m_args.title) {
        paintLine(p, this, v.label, v.organizationLabelBox, v.organizationLabel);
        const QRectF& value = v.organizationBox;
        // An empty text means the organisation is still being looked up; a lookup that ended
        // without one gives a dash.
        if (v.organization.isEmpty())
            vantor_ui::SkeletonPill::paintPill(
                p, QRectF(value.left(), value.center().y() - kStyle.lineSkeletonHeight / 2,
                          std::min(kStyle.valueSkeletonWidth, value.width()), kStyle.lineSkeletonHeight),
                skeleton, kSkeletonOpacity);
        else
            paintLine(p, this, v.value, value, v.organization);
    }

    // The start and stop toggle is a child of its own, drawn over this card (its glass shows the
    // card's painting beneath).
}

void CurrentOutboundCard::mousePressEvent(QMouseEvent* e)
{
    const Layout l = layoutFor();
    if (e->button() != Qt::LeftButton)
        return;
    // At most one flag is set by a press, the first match in this order, and the release then acts
    // on that part alone.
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
    // The retry needs both the press and the release on the badge, and the state is checked again
    // because a probe may have begun in between.
    if (m_badgePressed && l.badge.contains(e->position()) && retryable())
        retry();
    // Worked out before the flags are cleared, while the callbacks run after that, so what they
    // open or change finds this card with no press pending.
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

// Covers only the text as drawn, not the rest of the row. An empty rectangle contains no point, so
// callers need no check of their own.
QRectF CurrentOutboundCard::addressRect() const
{
    // Only the plain form's address opens its details, and only once there is one.
    if (m_args.title || !m_entry.value || m_entry.value->ip.isEmpty())
        return {};
    auto* self = const_cast<CurrentOutboundCard*>(this);
    const QRectF line = layoutFor().address;
    TextStyle figure = DashboardText::figure(self, AppTextStyle::title2);
    // Has to match the spacing used for painting, or the area would be wider or narrower than the
    // text.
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
    // One tooltip serves the whole card; the badge comes before the address and the address before
    // the title.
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
    // A new height is asked for only when the width changed and the hint no longer matches. The
    // resize that answers the request keeps the width, so it asks for nothing and the exchange
    // ends.
    if (m_args.title && e->size().width() != e->oldSize().width() && sizeHint().height() != height())
        updateGeometry(); // the title wraps differently
    changed();
    const QRectF face = layoutFor().toggle;
    const double m = StartToggle::kMargin;
    // The toggle's widget is larger than its face by a margin on each side, so it is moved up and
    // left by that much to put the face exactly on its box.
    m_toggle->move(int(std::lround(face.left() - m)), int(std::lround(face.top() - m)));
}

} // namespace kolven::views::dashboard
