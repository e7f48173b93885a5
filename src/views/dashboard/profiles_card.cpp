/*
 * Draws the dashboard's card for the current profile: its name, a status line and, below them,
 * either the traffic used or three counts of the running configuration. Changes of the profile,
 * the counts or the providers, and a tick each minute, all lead to the body's relayout, which
 * measures the texts and stores finished geometry that the paint event then draws. The card around
 * the body adds the header buttons and chooses what a tap opens. Its text getters ask the body, so
 * they share the rules used for drawing.
 */
#include "views/dashboard/profiles_card.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/state_tags.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/stored_lists.h"
#include "util/format.h"
#include "ui/active_polling.h"
#include "views/dashboard/config_counts.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/laid_out_widget.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/dashboard/profile_detail_sheet.h"
#include "views/dashboard/profiles_sheet.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

// An expiry below 1 counts as none, so a zero timestamp does not show as a date in 1970. The value
// is in seconds since the epoch.
std::optional<QDateTime> profileExpiryOf(const std::optional<models::Profile>& profile)
{
    if (!profile || !profile->subscriptionInfo || profile->subscriptionInfo->expire < 1)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(profile->subscriptionInfo->expire);
}

// Whole days, rounded down and never negative: 36 hours left is 129,600,000 ms / 86,400,000 = 1,
// while both the last 24 hours and an expiry already past give 0.
qint64 profileDaysLeft(const QDateTime& expiry, const QDateTime& now)
{
    const qint64 ms = now.msecsTo(expiry);
    return std::max<qint64>(0, ms / 86'400'000);
}

// Without a positive total there is nothing to take a share of, so the result is empty and the
// card falls back to the counts. Uploaded and downloaded bytes both count as used.
std::optional<ProfileUsage> profileUsageOf(const std::optional<models::Profile>& profile)
{
    if (!profile || !profile->subscriptionInfo || profile->subscriptionInfo->total <= 0)
        return std::nullopt;
    const auto& info = *profile->subscriptionInfo;
    ProfileUsage u;
    u.usedBytes = info.upload + info.download;
    u.totalBytes = info.total;
    u.usedShare = dashboardTrafficShare(u.usedBytes, u.totalBytes);
    return u;
}

QString profileSourceText(models::ProfileType type)
{
    const auto t = l10n::currentAppLocalizations();
    switch (type) {
    case models::ProfileType::file: return t.local();
    case models::ProfileType::url: return t.remote();
    case models::ProfileType::custom: return t.custom();
    }
    // Reached just for a value outside the listed types; with no default label in the switch, the
    // compiler can warn when a new type is left out.
    return {};
}

namespace {

// The card body's measures.
struct ProfilesCardStyle {
    double nameGap = 4;
    // Between the status line and the figures.
    double statusGap = 14;
    // The least room between two texts on one line.
    double textGap = 12;
    double barGap = 8;
    double barHeight = 12;
    double countGap = 16;
    // A count still loading: a pill of this many em of the figure's type.
    double skeletonEms = 1.5;
    double skeletonHeight = 16;
    double figureFallbackSize = 22;
    // The used share's wave, and the track left after it.
    double barStroke = 4;
    // With half the stroke added, the wave reaches 3 + 2 = 5 from the centre line, inside the 6
    // that half the bar's height gives.
    double waveAmplitude = 3;
    double waveLength = 12;
    // Half the stroke, which is how far a round cap sticks out past the end of its line.
    double barCapInset = 2;
    // Counted from the end of the used share to the track's first point; the track's own cap takes
    // 2 of it, leaving 8 visible.
    double trackGap = 10;
    // The track's cap ends 6 before the right edge and the dot begins 4 before it, so 2 stay free
    // between them.
    double trackEndInset = 8;
    double endDotRadius = 2;
    double nearlyUsedShare = 0.9;
    qint64 warnDays = 7;
};
constexpr ProfilesCardStyle kProfilesStyle;

const Color kNearlyUsedBar = Color::fromArgb32(0xFFFF9500);

} // namespace

// Layout and painting are kept apart: relayout is where m_view is written, and paintEvent measures
// nothing. Anything that changes what is shown has to go through relayout, since a plain update()
// would repaint the old texts.
class ProfilesCard::Body final : public LaidOutWidget {
public:
    Body(reactive::ProviderContainer& container, QWidget* parent) : LaidOutWidget(parent), m_container(container)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Set before the profile listener is added: once there is a profile without a traffic
        // total, relayout reads the counts through this pointer.
        m_counts = new ConfigCountsWatch(container, this, [this] { relayout(); });
        container.listen(this, providers::currentProfileProvider, [this](const std::optional<models::Profile>& p) {
            profile = p;
            relayout();
        }, true);
        // Provider entries are part of the proxy figure, so that figure can change while the
        // configuration's own counts stay the same.
        container.listen(this, providers::providersProvider, [this](const auto&) { relayout(); });
        // The days left and the age of the last update move on with the clock.
        using namespace std::chrono_literals;
        auto* ticker = new ui::TickBuilder(60'000ms, [this](QWidget*, int) { relayout(); }, this);
        // The ticker is wanted for its callback alone, so it takes up no area on the body.
        ticker->resize(0, 0);
    }
    std::optional<models::Profile> profile;
    // The three figures as shown: numbers, "—" after a failed count, empty while loading.
    [[nodiscard]] std::optional<ProfileStats> stats() const
    {
        // The counts are missing both while loading and after a failure; this returns nothing in
        // either case, and countFigures asks failed() to tell them apart.
        if (const auto& counts = m_counts->counts())
            return profileStatsOf(*counts, m_container.read(providers::providersProvider));
        return std::nullopt;
    }
    [[nodiscard]] std::vector<QString> countFigures() const
    {
        const auto stats = this->stats();
        // Three entries come back here as well, because relayout reads indexes 0 to 2 without
        // checking the size.
        if (!stats)
            return std::vector<QString>(3, m_counts->failed() ? QStringLiteral("\u2014") : QString());
        return {dashboardCount(stats->groups), dashboardCount(stats->proxies), dashboardCount(stats->rules)};
    }

    [[nodiscard]] QString statusText() const
    {
        const auto t = l10n::currentAppLocalizations();
        // An expiry date takes precedence over the profile's source, so the source is named just
        // for profiles without one.
        if (auto expiry = profileExpiryOf(profile))
            return t.profileDaysLeft(profileDaysLeft(*expiry, runtime::currentDateTime()));
        return profile ? profileSourceText(profile->type) : QString();
    }
    [[nodiscard]] bool statusWarns() const
    {
        auto expiry = profileExpiryOf(profile);
        // The limit is inclusive and the days are rounded down, so the warning starts once less
        // than 8 full days remain: 7 days and 23 hours count as 7. An expired profile has 0 days
        // and warns too.
        return expiry && profileDaysLeft(*expiry, runtime::currentDateTime()) <= kProfilesStyle.warnDays;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const View& v = m_view;
        paintLine(p, this, v.nameStyle, v.nameBox, v.name);
        // Without a profile relayout fills in the name line alone, so the other boxes are empty.
        if (!profile)
            return;
        paintLine(p, this, v.label, v.statusBox, v.status, Qt::AlignRight | Qt::AlignVCenter, &v.statusColor);
        if (!v.updated.isEmpty())
            paintLine(p, this, v.label, v.updatedBox, v.updated);
        if (v.usage) {
            const Usage& u = *v.usage;
            paintLine(p, this, v.figure, u.percentBox, u.percent);
            if (!u.used.isEmpty())
                paintLine(p, this, u.unit, u.usedBox, u.used);
            paintLine(p, this, u.amountStyle, u.amountsBox, u.amounts, Qt::AlignRight | Qt::AlignVCenter);
            paintUsageBar(p, u);
            return;
        }
        for (const Count& c : v.counts) {
            // An empty figure means the count is still loading, and a pill holds its place; a
            // failed count has a dash and is drawn as text.
            if (c.figure.isEmpty())
                vantor_ui::SkeletonPill::paintPill(p, c.skeleton, v.skeleton, kSkeletonOpacity);
            else
                paintLine(p, this, v.figure, c.figureBox, c.figure);
            paintLine(p, this, v.label, c.labelBox, c.label);
        }
    }

private:
    struct Usage {
        QString percent;
        QRectF percentBox;
        TextStyle unit;
        // " used" after the percentage, left out where the line has no room for it.
        QString used;
        QRectF usedBox;
        TextStyle amountStyle;
        QString amounts;
        QRectF amountsBox;
        // The bar: the wave up to the used share, then the track and the dot at its end.
        QPen wavePen;
        QPainterPath wave;
        bool showsWave = false;
        QPen trackPen;
        // Empty when the used share leaves no room for a track; the end dot can still be shown
        // then.
        std::optional<QLineF> track;
        bool showsEnd = false;
        QColor endColor;
        QPointF endDot;
    };
    struct Count {
        QString figure;
        QRectF figureBox;
        QRectF skeleton;
        QString label;
        QRectF labelBox;
    };
    // What the body paints, made again when the profile, its counts, the size, the theme or the
    // minute change.
    struct View {
        TextStyle nameStyle;
        QString name;
        QRectF nameBox;
        TextStyle label;
        QString status;
        QRectF statusBox;
        Color statusColor;
        QString updated;
        QRectF updatedBox;
        TextStyle figure;
        std::optional<Usage> usage;
        Color skeleton;
        std::vector<Count> counts;
    };

    // Builds a fresh View from the top down for the current width, with y as the top of the next
    // row and h as the height needed so far. Starting from an empty View keeps usage or counts of
    // the previous profile from lingering.
    void relayout() override
    {
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        const auto t = l10n::currentAppLocalizations();
        const double w = width();
        View v;
        v.nameStyle = vantor_ui::textStyleOf(AppTextStyle::headline, this, true);
        const double nh = lineHeightOf(this, v.nameStyle);
        v.name = profile ? profile->realLabel() : t.addProfile();
        v.nameBox = QRectF(0, 0, w, nh);
        double h = nh;
        if (profile) {
            double y = nh + kProfilesStyle.nameGap;
            v.label = DashboardText::label(this);
            const double lh = lineHeightOf(this, v.label);
            v.status = statusText();
            const double sw = textWidthOf(this, v.label, v.status);
            // The box is as wide as the measured text plus one pixel of slack for fractional
            // widths, and ends at the right edge.
            v.statusBox = QRectF(w - sw - 1, y, sw + 1, lh);
            v.statusColor = statusWarns() ? palette.warning : sch.onSurfaceVariant;
            if (profile->lastUpdateDate) {
                const auto now = runtime::currentDateTime();
                const QString full = t.profileUpdatedAt(l10n::lastUpdateTimeInSentence(t, *profile->lastUpdateDate, now));
                // The full sentence is used if it fits beside the status with the gap between
                // them. At a width of 300 and a status of 80 it may take up to 300 - 80 - 12 =
                // 208; beyond that the shorter wording is shown.
                const bool fits = textWidthOf(this, v.label, full) + kProfilesStyle.textGap + sw <= w;
                v.updated = fits ? full : l10n::lastUpdateTimeDesc(t, *profile->lastUpdateDate, now);
                v.updatedBox = QRectF(0, y, w - sw - kProfilesStyle.textGap, lh);
            }
            y += lh + kProfilesStyle.statusGap;
            v.figure = DashboardText::figure(this, AppTextStyle::title3);
            v.figure.letterSpacing = 0;
            const double fh = lineHeightOf(this, v.figure);
            // Usage and counts exclude each other: paintEvent returns after drawing the usage, and
            // the two branches give the body different heights.
            if (auto usage = profileUsageOf(profile)) {
                v.usage = usageView(*usage, v.figure, y, fh);
                h = y + fh + kProfilesStyle.barGap + kProfilesStyle.barHeight;
            } else {
                v.skeleton = sch.onSurface;
                // The labels come as groups, proxies, rules and providers. The first three match
                // the order of countFigures; the providers label is not used here.
                const auto labels = profileStatLabels(stats());
                const auto figures = countFigures();
                // Three equal columns with two gaps: a width of 332 gives (332 - 32) / 3 = 100
                // each, starting at 0, 116 and 232.
                const double cw = (w - 2 * kProfilesStyle.countGap) / 3.0;
                for (std::size_t i = 0; i < 3; ++i) {
                    Count c;
                    const double x = double(i) * (cw + kProfilesStyle.countGap);
                    c.figure = figures[i];
                    c.figureBox = QRectF(x, y, cw, fh);
                    // The pill follows the type size, such as 1.5 * 22 = 33 with the fallback
                    // size, but stays within its column.
                    const double skeletonWidth = std::min(cw, kProfilesStyle.skeletonEms * v.figure.fontSize.value_or(kProfilesStyle.figureFallbackSize));
                    c.skeleton = QRectF(x, y + fh / 2 - kProfilesStyle.skeletonHeight / 2, skeletonWidth, kProfilesStyle.skeletonHeight);
                    c.label = labels[i];
                    c.labelBox = QRectF(x, y + fh, cw, lh);
                    v.counts.push_back(std::move(c));
                }
                h = y + fh + lh;
            }
        }
        // Stored before the height changes, so that a layout or repaint set off by the resize
        // finds the new view and is not overwritten by an older one.
        m_view = std::move(v);
        // Rounded up, as cutting off a fraction could clip the last row.
        setFixedHeight(int(std::ceil(h)));
        const auto expiry = profileExpiryOf(profile);
        vantor_ui::Tooltip::set(this, expiry ? t.profileExpiresIn(util::showDate(*expiry),
                                                                  profileDaysLeft(*expiry, runtime::currentDateTime()))
                                             : QString());
        update();
    }

    // Lays out the usage row and the bar below it, where y is the top of the row and fh its
    // height. The caller adds the same gap and bar height to the body's height, so the two must
    // change together.
    [[nodiscard]] Usage usageView(const ProfileUsage& usage, const TextStyle& figure, double y, double fh)
    {
        const auto sch = scheme();
        const auto t = l10n::currentAppLocalizations();
        const double w = width();
        Usage u;
        u.percent = dashboardTrafficPercent(usage.usedShare);
        const double pw = textWidthOf(this, figure, u.percent);
        u.percentBox = QRectF(0, y, pw + 1, fh);
        u.unit = DashboardText::unit(this, AppTextStyle::footnote);
        u.amounts = util::traffic(double(usage.usedBytes)).spaced() + QStringLiteral(" / ") +
                    util::traffic(double(usage.totalBytes)).spaced();
        u.amountStyle = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this)).withColor(sch.onSurfaceVariant);
        const double aw = textWidthOf(this, u.amountStyle, u.amounts);
        u.amountsBox = QRectF(w - aw - 1, y, aw + 1, fh);
        const QString used = QLatin1Char(' ') + t.usedShort();
        const double uw = textWidthOf(this, u.unit, used);
        // The percentage and the amounts are placed in any case; the word between them gives way
        // first. With widths of 40, 35 and 150 the row needs 40 + 35 + 12 + 150 = 237, so at 236
        // the word is dropped.
        if (pw + uw + kProfilesStyle.textGap + aw <= w) {
            u.used = used;
            u.usedBox = QRectF(pw, y, uw + 1, fh);
        }

        const QRectF box(0, y + fh + kProfilesStyle.barGap, w, kProfilesStyle.barHeight);
        const double share = usage.usedShare;
        const Color bar = share >= kProfilesStyle.nearlyUsedShare ? kNearlyUsedBar : sch.primary;
        const double cy = box.center().y();
        const double start = box.left() + kProfilesStyle.barCapInset;
        // A share above 1, from more traffic than the total, is drawn as a full bar. At a width of
        // 300, a share of 0.5 ends at 150: the wave runs from 2 to about 148, the track from 160
        // to 292, and the dot sits at 298.
        const double end = box.left() + box.width() * std::clamp(share, 0.0, 1.0);
        u.wavePen = QPen(bar.toQColor(), kProfilesStyle.barStroke, Qt::SolidLine, Qt::RoundCap);
        u.wave.moveTo(start, cy);
        // One point per pixel, with a full sine period each 12 pixels. The wave stops short of the
        // end by the cap inset, so its round cap finishes at the share itself.
        for (double x = start; x <= end - kProfilesStyle.barCapInset; x += 1)
            u.wave.lineTo(x, cy + kProfilesStyle.waveAmplitude * std::sin((x - box.left()) * 2 * M_PI / kProfilesStyle.waveLength));
        // A very small share has no room between the two caps: 1% of 300 ends at 3, and 3 - 2 is
        // not past the start at 2, so no wave is drawn.
        u.showsWave = end - kProfilesStyle.barCapInset > start;
        // A fully used total has no remainder, so both the track and the dot are left out.
        if (share < 1) {
            u.showsEnd = true;
            u.trackPen = QPen(DashboardColors::of(this).inset.toQColor(), kProfilesStyle.barStroke, Qt::SolidLine, Qt::RoundCap);
            const double from = std::max(start, end + kProfilesStyle.trackGap);
            // Near the end the track would have no length or run backwards. At a width of 300 it
            // is dropped once the share ends at 282 or later, which is 94%.
            if (from < box.right() - kProfilesStyle.trackEndInset)
                u.track = QLineF(QPointF(from, cy), QPointF(box.right() - kProfilesStyle.trackEndInset, cy));
            u.endColor = bar.toQColor();
            u.endDot = QPointF(box.right() - kProfilesStyle.barCapInset, cy);
        }
        return u;
    }

    void paintUsageBar(QPainter& p, const Usage& u)
    {
        // The wave is drawn before the brush is set for the dot, because drawPath also fills a
        // path with the current brush.
        p.setPen(u.wavePen);
        if (u.showsWave)
            p.drawPath(u.wave);
        if (!u.showsEnd)
            return;
        p.setPen(u.trackPen);
        if (u.track)
            p.drawLine(*u.track);
        p.setPen(Qt::NoPen);
        p.setBrush(u.endColor);
        p.drawEllipse(u.endDot, kProfilesStyle.endDotRadius, kProfilesStyle.endDotRadius);
    }

    reactive::ProviderContainer& m_container;
    ConfigCountsWatch* m_counts = nullptr;
    View m_view;
};

// The button and listener callbacks keep a reference to the container, so it must outlive the
// card.
ProfilesCard::ProfilesCard(reactive::ProviderContainer& container, bool allowSwitch, QWidget* parent) : KitWidget(parent)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body);
    auto* header = new DashboardCardHeader(DashboardGlyphs::profile(), t.profile(), {}, {}, true);
    column->addWidget(header);
    m_body = new Body(container, body);
    column->addWidget(m_body);
    auto* sync = makeDashboardIconButton(DashboardGlyphs::refresh(), t.update(), [&container] {
        // The profile is read at the click, so the update applies to the one current then and not
        // to the one present when the card was built.
        if (const auto profile = container.read(providers::currentProfileProvider))
            syncProfile(container, *profile);
    });
    auto* switcher = makeDashboardIconButton(DashboardGlyphs::switchProfile(), t.switchProfile(),
                                             [this, &container] { showProfilesSheet(container, this); });
    // Stays hidden for good when switching is not allowed, since the listener that can show it is
    // then not added.
    switcher->hide();
    // While the profile updates its button gives way to a spinner of the same size.
    auto* syncing = new vantor_ui::ActivityIndicator(18.0);
    syncing->setFixedSize(32, 32);
    syncing->hide();
    header->trailingLayout()->addWidget(switcher);
    header->trailingLayout()->addWidget(sync);
    header->trailingLayout()->addWidget(syncing);
    if (allowSwitch)
        container.listen(this, kolven::providers::profilesProvider.select([](const auto& list) { return list.size() > 1; }),
                         [switcher](bool several) { switcher->setVisible(several); }, true);
    // Profiles that can be updated show the button while idle and the spinner while busy. With a
    // state that is neither updatable nor busy, both are hidden.
    followProfileUpdate(container, this, [sync, syncing](const ProfileUpdateState& state) {
        sync->setVisible(state.updatable && !state.busy);
        syncing->setVisible(state.busy);
    });
    // The whole card opens the profile: the list without one, the editor for a custom one.
    auto open = [this, &container] {
        const auto profile = container.read(providers::currentProfileProvider);
        auto& openers = dashboardOpeners();
        if (!profile) {
            showProfilesSheet(container, this);
        } else if (profile->type == models::ProfileType::custom) {
            // The opener is optional: with none registered, a tap on a custom profile does
            // nothing.
            if (openers.customProfileSheet)
                openers.customProfileSheet(this, profile->id);
        } else {
            showProfileDetailSheet(container, this);
        }
    };
    fillWithCard(this, new DashboardCard({.onTap = open, .semanticLabel = t.profile()}, body));
}

QString ProfilesCard::nameText() const
{
    return m_body->profile ? m_body->profile->realLabel() : l10n::currentAppLocalizations().addProfile();
}

// Worked out anew from the clock at the call, so right after a day boundary it can be ahead of the
// painted text until the next tick.
QString ProfilesCard::statusText() const
{
    return m_body->statusText();
}

bool ProfilesCard::statusWarns() const
{
    return m_body->statusWarns();
}

// The same test by which relayout chooses the bar, so true also means that the counts are not on
// screen.
bool ProfilesCard::showsUsage() const
{
    return profileUsageOf(m_body->profile).has_value();
}

// Answers even while the usage bar takes the place of the counts.
std::vector<QString> ProfilesCard::countFigures() const
{
    return m_body->countFigures();
}

} // namespace kolven::views::dashboard
