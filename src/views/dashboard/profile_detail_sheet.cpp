/*
 * Builds the sheet about the current profile and opens it. profileDetailPanel puts a
 * ProfileDetailSheet into a titled panel with sync and preview actions; the sheet stacks a Body,
 * which paints its figures and rows itself, above the section of external providers. Listeners on
 * the container keep all of these current while the sheet is open. Body computes its height in
 * relayout() and draws in paintEvent() with the same arithmetic written twice, so a gap or row
 * height changed in one has to change in the other.
 */
#include "views/dashboard/profile_detail_sheet.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/profile_action.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/state_tags.h"
#include "ui/subscription_info_view.h"
#include "util/format.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/context.h"
#include "views/dashboard/config_counts.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/dashboard/dashboard_sheet.h"
#include "views/dashboard/profile_preview_page.h"
#include "views/proxies/external_providers_view.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

// The proxy figure adds what the proxy providers bring to the applied count: 12 applied and two
// such providers of 30 and 8 give 50. Providers of another type count only towards providerCount.
ProfileStats profileStatsOf(const providers::AppliedCounts& counts, const std::vector<models::ExternalProvider>& list)
{
    ProfileStats s;
    s.groups = counts.groups;
    s.rules = counts.rules;
    s.providerCount = int(list.size());
    s.proxies = counts.proxies;
    for (const auto& p : list)
        if (p.type == QStringLiteral("Proxy"))
            s.proxies += int(p.count);
    return s;
}

std::vector<QString> profileStatFigures(const std::optional<ProfileStats>& stats, bool failed)
{
    // Four placeholders, one for each tile, because paintEvent() indexes 0 to 3 without checking
    // the size. A dash tells a failed count from one that has not arrived; once there are stats,
    // failed is ignored.
    if (!stats)
        return std::vector<QString>(4, failed ? QStringLiteral("-") : QStringLiteral("0"));
    // The order has to match profileStatLabels(), since figures and labels are paired by index.
    return {QString::number(stats->groups), QString::number(stats->proxies), QString::number(stats->rules),
            QString::number(stats->providerCount)};
}

std::vector<QString> profileStatLabels(const std::optional<ProfileStats>& stats)
{
    const auto t = l10n::currentAppLocalizations();
    if (!stats)
        return {t.proxyGroups(), t.proxies(), t.rules(), t.providers()};
    return {t.proxyGroupsUnderCount(stats->groups), t.proxiesUnderCount(stats->proxies),
            t.rulesUnderCount(stats->rules), t.providersUnderCount(stats->providerCount)};
}

void syncProfile(reactive::ProviderContainer& container, const models::Profile& profile)
{
    // The profile is captured by value, because the caller's reference may not last as long as the
    // task: the sync action passes a local that is gone once its handler returns.
    auto action = container.read(providers::profilesActionProvider.notifier());
    (void)providers::globalState().loadingRun([action, profile] { return action->updateProfile(profile, true); },
                                              providers::LoadingTag::profiles);
}

void followProfileUpdate(reactive::ProviderContainer& container, QObject* owner,
                         std::function<void(const ProfileUpdateState&)> changed)
{
    // Each listener hands over its own value: reading a provider again inside its notification is a cycle.
    struct Followed {
        std::optional<models::Profile> profile;
        QSet<QString> updating;
        std::function<void(const ProfileUpdateState&)> changed;
        void tell() const
        {
            // Only a profile of type url counts as updatable, and busy depends on that: another
            // type reports false even if its key is in the set. The order of the tests also keeps
            // an empty profile from being dereferenced.
            const bool updatable = profile && profile->type == models::ProfileType::url;
            changed({profile, updatable, updatable && updating.contains(profile->updatingKey())});
        }
    };
    // Shared by both listeners, so whichever fires can report the last value of the other. Each
    // also fires on registration, so changed runs twice before this function returns: first with
    // no updating keys known, then with both values.
    auto followed = std::make_shared<Followed>();
    followed->changed = std::move(changed);
    container.listen(owner, providers::currentProfileProvider, [followed](const std::optional<models::Profile>& p) {
        followed->profile = p;
        followed->tell();
    }, true);
    container.listen(owner, providers::updatingKeysProvider, [followed](const QSet<QString>& keys) {
        followed->updating = keys;
        followed->tell();
    }, true);
}

// Paints everything except the subscription usage, which is a child widget. The height is fixed by
// relayout(), so whatever can alter it has to go through there.
class ProfileDetailSheet::Body final : public vantor_ui::KitWidget {
public:
    Body(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent), m_container(container)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        container.listen(this, providers::currentProfileProvider, [this](const auto&) { relayout(); });
        container.listen(this, providers::providersProvider, [this](const auto&) { relayout(); });
        // New counts alter the figures but not the size of a tile, so a repaint is enough. stats()
        // dereferences the watch unchecked, which is why it has to exist before the first paint.
        m_counts = new ConfigCountsWatch(container, this, [this] { update(); });
        relayout();
    }
    [[nodiscard]] int contentHeight() const { return m_height; }
    [[nodiscard]] std::optional<ProfileStats> stats() const
    {
        if (const auto& counts = m_counts->counts())
            return profileStatsOf(*counts, m_container.read(providers::providersProvider));
        return std::nullopt;
    }
    [[nodiscard]] std::vector<QString> figures() const { return profileStatFigures(stats(), m_counts->failed()); }

protected:
    // Made before it stands under the kit's measurer, it lays out once placed.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
            relayout();
        return KitWidget::event(e);
    }
    // Section titles may wrap at a new width.
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto profile = m_container.read(providers::currentProfileProvider);
        // Without a profile nothing is drawn, although relayout() still reserves the height of the
        // tiles and one row.
        if (!profile)
            return;
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        const auto t = l10n::currentAppLocalizations();
        const auto figures = this->figures();
        const auto labels = profileStatLabels(stats());
        const TextStyle figure = vantor_ui::textStyleOf(AppTextStyle::title2, this, true);
        const TextStyle label = vantor_ui::textStyleOf(AppTextStyle::footnote, this).withColor(sch.onSurfaceVariant);
        const double fh = lineHeightOf(this, figure);
        const double lh = lineHeightOf(this, label);
        // Two columns with 8 px between them: a width of 328 gives tiles of 160.
        const double tileW = (width() - 8) / 2.0;
        const double tileH = 14 + fh + 2 + lh + 14;
        double y = 8;
        for (int i = 0; i < 4; ++i) {
            // The remainder picks the column and the quotient the row: index 3 is the right tile
            // of the second row, at x = 160 + 8 = 168 for tiles of 160.
            const QRectF tile((i % 2) * (tileW + 8), y + (i / 2) * (tileH + 8), tileW, tileH);
            vantor_ui::AppShape::all(20).fill(p, tile, palette.card.toQColor());
            paintLine(p, this, figure, QRectF(tile.left() + 16, tile.top() + 14, tile.width() - 32, fh), figures[std::size_t(i)]);
            paintLine(p, this, label, QRectF(tile.left() + 16, tile.top() + 14 + fh + 2, tile.width() - 32, lh), labels[std::size_t(i)]);
        }
        y += 2 * tileH + 8;
        // Section titles as the kit's list headers, so they line up with the providers' section.
        const TextStyle head = vantor_ui::textStyleOf(AppTextStyle::headline, this).withColor(sch.onSurfaceVariant);
        const QMarginsF headPad = vantor_ui::ListHeader::paddingOf(this);
        const TextStyle body = vantor_ui::textStyleOf(AppTextStyle::body, this);
        const TextStyle value = vantor_ui::textStyleOf(AppTextStyle::subheadline, this).withColor(sch.onSurfaceVariant);
        // Draws a header and its rows at y and moves y past them. A row takes 52 px, 50 of card
        // and 2 of gap, and relayout() counts 52 for the last row too.
        auto rows = [&](const QString& title, const std::vector<std::pair<QString, QString>>& items) {
            const double hh = vantor_ui::ListHeader::heightFor(this, width(), title);
            paintLine(p, this, head, QRectF(headPad.left(), y + headPad.top(), width() - headPad.left() - headPad.right(),
                                            hh - headPad.top() - headPad.bottom()), title);
            y += hh;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const QRectF row(0, y, width(), 50);
                // Large corners only at the ends of the group, small ones between rows; a single
                // row is both first and last and gets 16 all round.
                vantor_ui::AppShape::vertical(i == 0 ? 16 : 4, i + 1 == items.size() ? 16 : 4).fill(p, row, palette.card.toQColor());
                // Name and value each get one half of the row, less 16 px at the outer edge, so
                // their boxes do not overlap.
                paintLine(p, this, body, row.adjusted(16, 0, -width() / 2.0, 0), items[i].first);
                paintLine(p, this, value, row.adjusted(width() / 2.0, 0, -16, 0), items[i].second, Qt::AlignRight | Qt::AlignVCenter);
                y += 52;
            }
        };
        if (m_subscription) {
            // One row holding the usage view, which draws itself.
            const double hh = vantor_ui::ListHeader::heightFor(this, width(), t.subscriptionInfo());
            paintLine(p, this, head, QRectF(headPad.left(), y + headPad.top(), width() - headPad.left() - headPad.right(),
                                            hh - headPad.top() - headPad.bottom()), t.subscriptionInfo());
            y += hh;
            // relayout() has placed the view inside this same rectangle. A child paints over its
            // parent, so the card ends up behind it.
            const QRectF row(0, y, width(), subscriptionRowHeight());
            vantor_ui::AppShape::all(16).fill(p, row, palette.card.toQColor());
            y += row.height() + 2;
        }
        // A profile without an update date keeps this row with an empty value, as relayout()
        // counts the row regardless.
        std::vector<std::pair<QString, QString>> info {
            {t.lastUpdated(), profile->lastUpdateDate ? l10n::lastUpdateTimeDesc(t, *profile->lastUpdateDate, runtime::currentDateTime())
                                                      : QString()}};
        // The same test decides between one and two rows in relayout(); if they differed, the last
        // row would be cut off or leave a gap.
        if (profile->type != models::ProfileType::custom)
            info.push_back({t.extendMode(), profile->extendType == models::ExtendType::script ? t.script() : t.standard()});
        rows(t.profile(), info);
    }

private:
    void relayout()
    {
        // With no measuring scope above it yet, the body keeps its present height until a parent
        // change, show or resize tries again.
        if (!vantor_ui::MeasureScope::ScopeType::nearestOf(this))
            return;
        const auto profile = m_container.read(providers::currentProfileProvider);
        const double fh = lineHeightOf(this, vantor_ui::textStyleOf(AppTextStyle::title2, this, true));
        const double lh = lineHeightOf(this, vantor_ui::textStyleOf(AppTextStyle::footnote, this));
        const auto t = l10n::currentAppLocalizations();
        const double w = std::max(1, width());
        // The gap above, two rows of tiles and the gap between them. With line heights of 28 and
        // 18 a tile is 14 + 28 + 2 + 18 + 14 = 76, and the sum is 8 + 152 + 8 = 168.
        double h = 8 + 2 * (14 + fh + 2 + lh + 14) + 8;
        // Has to run before the rest of the sum, since it creates or deletes the view that the
        // next test and subscriptionRowHeight() depend on.
        followSubscription(profile ? profile->subscriptionInfo : std::nullopt);
        if (m_subscription) {
            const double hh = vantor_ui::ListHeader::heightFor(this, w, t.subscriptionInfo());
            const int viewHeight = m_subscription->sizeHint().height();
            // Centres the view in its row: a view 40 high makes a row of 68 and sits 14 below its
            // top, while one 20 high gets the minimum row of 50 and sits 15 below.
            m_subscription->setGeometry(16, int(std::round(h + hh + (subscriptionRowHeight() - viewHeight) / 2.0)),
                                        std::max(0, width() - 32), viewHeight);
            h += hh + subscriptionRowHeight() + 2;
        }
        h += vantor_ui::ListHeader::heightFor(this, w, t.profile()) +
             ((profile && profile->type != models::ProfileType::custom) ? 2 : 1) * 52;
        // Kept for comparison, so that the sheet is asked for a new layout only when the height
        // really changed and not on each resize.
        const int before = m_height;
        m_height = int(std::ceil(h));
        // A new height leads to another resizeEvent() and so back into relayout(). This settles
        // because the same content at the same width gives the same height, and fixing an
        // unchanged height resizes nothing.
        setFixedHeight(m_height);
        // The sheet's size hint follows the body's height.
        if (m_height != before && parentWidget())
            parentWidget()->updateGeometry();
        update();
    }
    // The usage of a subscription with an allowance, as its own view; none otherwise.
    void followSubscription(const std::optional<models::SubscriptionInfo>& info)
    {
        const bool wanted = info && info->total > 0;
        // Changed data deletes the view and the block below builds another from it. Equal data
        // keeps the view, so the frequent calls during a resize do not recreate it.
        if (m_subscription && (!wanted || m_subscriptionInfo != *info)) {
            delete m_subscription;
            m_subscription = nullptr;
        }
        if (wanted && !m_subscription) {
            m_subscriptionInfo = *info;
            m_subscription = new ui::SubscriptionInfoView(*info, this);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            m_subscription->show();
        }
    }
    [[nodiscard]] double subscriptionRowHeight() const
    {
        // Leaves 14 px above and below the view, but no less than the 50 px of a plain row.
        return m_subscription ? std::max(50.0, m_subscription->sizeHint().height() + 28.0) : 0.0;
    }

    reactive::ProviderContainer& m_container;
    ConfigCountsWatch* m_counts;
    ui::SubscriptionInfoView* m_subscription = nullptr;
    models::SubscriptionInfo m_subscriptionInfo;
    int m_height = 0;
};

ProfileDetailSheet::ProfileDetailSheet(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    m_body = new Body(container, this);
    column->addWidget(m_body);
    // The core's external providers, only while it reports some.
    m_providers = new proxies::ExternalProvidersView(container, {}, this);
    // The sheet already insets its body; the providers' own side inset would indent their section
    // past the others, and on the page level their rows raise to the card colour of the others.
    if (auto* own = m_providers->layout())
        own->setContentsMargins(0, 0, 0, own->contentsMargins().bottom());
    vantor_ui::SurfaceScope::install(m_providers, vantor_ui::SurfaceLevel::page);
    column->addWidget(m_providers);
    column->addStretch();
    // Also runs once right away, which hides the section if the list is empty, so the view has to
    // exist by now. Body listens to the same provider on its own for its figures and height.
    container.listen(this, providers::providersProvider, [this](const std::vector<models::ExternalProvider>& list) {
        m_providers->setProviders(list);
        m_providers->setVisible(!list.empty());
        updateGeometry();
    }, true);
}

QSize ProfileDetailSheet::sizeHint() const
{
    // The 20 is the column's bottom margin. isHidden() is asked and not isVisible(), which is
    // false for all children until the sheet itself is on screen and would drop the providers from
    // the first hint.
    int h = m_body->contentHeight() + 20;
    if (!m_providers->isHidden())
        h += m_providers->sizeHint().height();
    return {DashboardSheetPanel::kWidth - 32, h};
}

std::vector<QString> ProfileDetailSheet::figures() const
{
    return m_body->figures();
}

bool ProfileDetailSheet::showsProviders() const
{
    return !m_providers->isHidden();
}

DashboardSheetPanel* profileDetailPanel(reactive::ProviderContainer& container)
{
    const auto profile = container.read(providers::currentProfileProvider);
    // No profile means no panel, and showProfileDetailSheet() then opens nothing.
    if (!profile)
        return nullptr;
    const auto t = l10n::currentAppLocalizations();
    auto* sheet = new ProfileDetailSheet(container);
    auto* panel = new DashboardSheetPanel(profile->realLabel(), sheet);
    // The profile is read on the click, not captured, as another one may have become current since
    // the panel was built. The container is captured by reference and has to outlive the panel.
    vantor_ui::IconButton* sync = panel->addAction(DashboardGlyphs::refresh(), t.sync(), [&container] {
        if (auto current = container.read(providers::currentProfileProvider))
            syncProfile(container, *current);
    });
    // The title and the sync action follow the current profile, and sync is busy while it updates.
    followProfileUpdate(container, sheet, [panel, sync](const ProfileUpdateState& state) {
        // If the current profile goes away while the panel is open, the last title and action
        // state stay as they are.
        if (!state.profile)
            return;
        panel->setTitle(state.profile->realLabel());
        panel->setActionBusy(sync, state.busy);
        // The button shows only for an updatable profile that is not being updated at the moment.
        sync->setVisible(state.updatable && !state.busy);
    });
    panel->addAction(vantor_ui::Glyphs::eye(), t.runtimeConfig(), [&container, panel] {
        const auto current = container.read(providers::currentProfileProvider);
        if (!current)
            return;
        // An opener that has been set takes the place of the built-in preview page.
        if (dashboardOpeners().previewProfile)
            dashboardOpeners().previewProfile(panel, *current);
        else
            ProfilePreviewPage::open(panel, container, *current);
    });
    return panel;
}

void showProfileDetailSheet(reactive::ProviderContainer& container, QWidget* context)
{
    if (DashboardSheetPanel* panel = profileDetailPanel(container))
        openDashboardSheet(context, panel);
}

} // namespace kolven::views::dashboard
