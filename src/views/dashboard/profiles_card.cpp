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
#include "views/dashboard/config_counts.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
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
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

std::optional<QDateTime> profileExpiryOf(const std::optional<models::Profile>& profile)
{
    if (!profile || !profile->subscriptionInfo || profile->subscriptionInfo->expire < 1)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(profile->subscriptionInfo->expire);
}

qint64 profileDaysLeft(const QDateTime& expiry, const QDateTime& now)
{
    const qint64 ms = now.msecsTo(expiry);
    return std::max<qint64>(0, ms / 86'400'000);
}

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
    return {};
}

class ProfilesCard::Body final : public vantor_ui::KitWidget {
public:
    Body(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent), m_container(container)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        container.listen(this, providers::currentProfileProvider, [this](const std::optional<models::Profile>& p) {
            profile = p;
            relayout();
        }, true);
        container.listen(this, providers::providersProvider, [this](const auto&) { update(); });
        m_counts = new ConfigCountsWatch(container, this, [this] { update(); });
    }
    std::optional<models::Profile> profile;
    // The three figures as shown: numbers, "—" after a failed count, empty while loading.
    [[nodiscard]] std::optional<ProfileStats> stats() const
    {
        if (const auto& counts = m_counts->counts())
            return profileStatsOf(*counts, m_container.read(providers::providersProvider));
        return std::nullopt;
    }
    [[nodiscard]] std::vector<QString> countFigures() const
    {
        const auto stats = this->stats();
        if (!stats)
            return std::vector<QString>(3, m_counts->failed() ? QStringLiteral("\u2014") : QString());
        return {dashboardCount(stats->groups), dashboardCount(stats->proxies), dashboardCount(stats->rules)};
    }

    [[nodiscard]] QString statusText() const
    {
        const auto t = l10n::currentAppLocalizations();
        if (auto expiry = profileExpiryOf(profile))
            return t.profileDaysLeft(profileDaysLeft(*expiry, runtime::currentDateTime()));
        return profile ? profileSourceText(profile->type) : QString();
    }
    [[nodiscard]] bool statusWarns() const
    {
        auto expiry = profileExpiryOf(profile);
        return expiry && profileDaysLeft(*expiry, runtime::currentDateTime()) <= 7;
    }
    void relayout()
    {
        auto* self = this;
        double h = lineHeightOf(self, nameStyle());
        if (profile) {
            h += 4 + lineHeightOf(self, DashboardText::label(self)) + 14;
            if (profileUsageOf(profile))
                h += lineHeightOf(self, figureStyle()) + 8 + 12;
            else
                h += lineHeightOf(self, figureStyle()) + lineHeightOf(self, DashboardText::label(self));
        }
        setFixedHeight(int(std::ceil(h)));
        vantor_ui::Tooltip::set(this, profileExpiryOf(profile)
                       ? l10n::currentAppLocalizations().profileExpiresIn(
                             util::showDate(*profileExpiryOf(profile)),
                             profileDaysLeft(*profileExpiryOf(profile), runtime::currentDateTime()))
                       : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        const auto t = l10n::currentAppLocalizations();
        const TextStyle name = nameStyle();
        const double nh = lineHeightOf(this, name);
        paintLine(p, this, name, QRectF(0, 0, width(), nh), profile ? profile->realLabel() : t.addProfile());
        if (!profile)
            return;
        double y = nh + 4;
        const TextStyle label = DashboardText::label(this);
        const double lh = lineHeightOf(this, label);
        const QString status = statusText();
        const double sw = textWidthOf(this, label, status);
        const Color statusColor = statusWarns() ? palette.warning : sch.onSurfaceVariant;
        paintLine(p, this, label, QRectF(width() - sw - 1, y, sw + 1, lh), status, Qt::AlignRight | Qt::AlignVCenter,
                  &statusColor);
        if (profile->lastUpdateDate) {
            const QString desc = l10n::lastUpdateTimeDesc(t, *profile->lastUpdateDate, runtime::currentDateTime());
            const QString full = t.profileUpdatedAt(
                l10n::lastUpdateTimeInSentence(t, *profile->lastUpdateDate, runtime::currentDateTime()));
            const bool fits = textWidthOf(this, label, full) + 12 + sw <= width();
            paintLine(p, this, label, QRectF(0, y, width() - sw - 12, lh), fits ? full : desc);
        }
        y += lh + 14;
        const TextStyle fig = figureStyle();
        const double fh = lineHeightOf(this, fig);
        if (auto usage = profileUsageOf(profile)) {
            const QString percent = dashboardTrafficPercent(usage->usedShare);
            const double pw = textWidthOf(this, fig, percent);
            paintLine(p, this, fig, QRectF(0, y, pw + 1, fh), percent);
            const TextStyle unit = DashboardText::unit(this, AppTextStyle::footnote);
            const QString amounts = util::traffic(double(usage->usedBytes)).spaced() + QStringLiteral(" / ") +
                                    util::traffic(double(usage->totalBytes)).spaced();
            const TextStyle amountStyle =
                vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this)).withColor(sch.onSurfaceVariant);
            const double aw = textWidthOf(this, amountStyle, amounts);
            const QString used = QLatin1Char(' ') + t.usedShort();
            if (pw + textWidthOf(this, unit, used) + 12 + aw <= width())
                paintLine(p, this, unit, QRectF(pw, y, textWidthOf(this, unit, used) + 1, fh), used);
            paintLine(p, this, amountStyle, QRectF(width() - aw - 1, y, aw + 1, fh), amounts, Qt::AlignRight | Qt::AlignVCenter);
            y += fh + 8;
            paintUsageBar(p, QRectF(0, y, width(), 12), usage->usedShare);
        } else {
            const auto labels = profileStatLabels(stats());
            const auto figures = countFigures();
            const double w = (width() - 32) / 3.0;
            for (int i = 0; i < 3; ++i) {
                const double x = i * (w + 16);
                const QString& figure = figures[std::size_t(i)];
                if (figure.isEmpty()) {
                    const double sw = std::min(w, 1.5 * fig.fontSize.value_or(22));
                    vantor_ui::SkeletonPill::paintPill(p, QRectF(x, y + fh / 2 - 8, sw, 16), sch.onSurface, kSkeletonOpacity);
                } else {
                    paintLine(p, this, fig, QRectF(x, y, w, fh), figure);
                }
                paintLine(p, this, label, QRectF(x, y + fh, w, lh), labels[std::size_t(i)]);
            }
        }
    }

private:
    reactive::ProviderContainer& m_container;
    ConfigCountsWatch* m_counts;
    void paintUsageBar(QPainter& p, const QRectF& box, double share)
    {
        const auto sch = scheme();
        const Color bar = share >= 0.9 ? Color::fromArgb32(0xFFFF9500) : sch.primary;
        const Color track = DashboardColors::of(this).inset;
        const double cy = box.center().y();
        const double end = box.left() + box.width() * std::clamp(share, 0.0, 1.0);
        QPen wave(bar.toQColor(), 4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(wave);
        QPainterPath path;
        path.moveTo(box.left() + 2, cy);
        for (double x = box.left() + 2; x <= end - 2; x += 1)
            path.lineTo(x, cy + 3 * std::sin((x - box.left()) * 2 * M_PI / 12));
        if (end - 2 > box.left() + 2)
            p.drawPath(path);
        if (share < 1) {
            QPen line(track.toQColor(), 4, Qt::SolidLine, Qt::RoundCap);
            p.setPen(line);
            const double from = std::max(box.left() + 2, end + 10);
            if (from < box.right() - 8)
                p.drawLine(QPointF(from, cy), QPointF(box.right() - 8, cy));
            p.setPen(Qt::NoPen);
            p.setBrush(bar.toQColor());
            p.drawEllipse(QPointF(box.right() - 2, cy), 2, 2);
        }
    }
    TextStyle nameStyle() { return vantor_ui::textStyleOf(AppTextStyle::headline, this, true); }
    TextStyle figureStyle()
    {
        TextStyle s = DashboardText::figure(this, AppTextStyle::title3);
        s.letterSpacing = 0;
        return s;
    }
};

ProfilesCard::ProfilesCard(reactive::ProviderContainer& container, bool allowSwitch, QWidget* parent) : QWidget(parent)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new DashboardCardHeader(DashboardGlyphs::profile(), t.profile(), {}, {}, true);
    column->addWidget(header);
    m_body = new Body(container, body);
    column->addWidget(m_body);
    auto* sync = makeDashboardIconButton(DashboardGlyphs::refresh(), t.update(), [&container] {
        if (const auto profile = container.read(providers::currentProfileProvider))
            syncProfile(container, *profile);
    });
    auto* switcher = makeDashboardIconButton(DashboardGlyphs::switchProfile(), t.switchProfile(),
                                             [this, &container] { showProfilesSheet(container, this); });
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
    // Each listener hands over its own value: reading a provider again inside its notification is a cycle.
    struct SyncState {
        std::optional<models::Profile> profile;
        QSet<QString> updating;
    };
    auto state = std::make_shared<SyncState>();
    auto refreshSync = [state, sync, syncing] {
        const auto& p = state->profile;
        const bool url = p && p->type == models::ProfileType::url;
        const bool busy = url && state->updating.contains(p->updatingKey());
        sync->setVisible(url && !busy);
        syncing->setVisible(busy);
    };
    container.listen(this, providers::currentProfileProvider, [state, refreshSync](const std::optional<models::Profile>& p) {
        state->profile = p;
        refreshSync();
    }, true);
    container.listen(this, providers::updatingKeysProvider, [state, refreshSync](const QSet<QString>& keys) {
        state->updating = keys;
        refreshSync();
    }, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The whole card opens the profile: the list without one, the editor for a custom one.
    auto open = [this, &container] {
        const auto profile = container.read(providers::currentProfileProvider);
        auto& openers = dashboardOpeners();
        if (!profile) {
            showProfilesSheet(container, this);
        } else if (profile->type == models::ProfileType::custom) {
            if (openers.customProfileSheet)
                openers.customProfileSheet(this, profile->id);
        } else {
            showProfileDetailSheet(container, this);
        }
    };
    layout->addWidget(new DashboardCard({.onTap = open, .semanticLabel = t.profile()}, body));
}

QString ProfilesCard::nameText() const
{
    return m_body->profile ? m_body->profile->realLabel() : l10n::currentAppLocalizations().addProfile();
}

QString ProfilesCard::statusText() const
{
    return m_body->statusText();
}

bool ProfilesCard::statusWarns() const
{
    return m_body->statusWarns();
}

bool ProfilesCard::showsUsage() const
{
    return profileUsageOf(m_body->profile).has_value();
}

std::vector<QString> ProfilesCard::countFigures() const
{
    return m_body->countFigures();
}

} // namespace kolven::views::dashboard
