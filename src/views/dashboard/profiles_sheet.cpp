/*
 * Draws the list of profiles as hand-painted rows and turns a click on a row into a change of the
 * current profile. Two provider listeners feed the widget: the profile list sets its height and
 * the current id only repaints it. Painting, the hover cursor and the click handling share one row
 * geometry, so what is drawn is also what can be hit. A choice is written to the provider and
 * comes back through the listener, which is what moves the mark. The last function opens the list
 * in a sheet unless another screen is registered for it.
 */
#include "views/dashboard/profiles_sheet.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "platform/runtime/wall_clock.h"
#include "providers/settings_state.h"
#include "providers/stored_lists.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/dashboard/dashboard_sheet.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kolven::views::dashboard {

namespace {

// Rows repeat every 62 pixels, height plus gap; the inset is the side padding of the text and of
// the check mark.
constexpr double kProfileRowHeight = 60;
constexpr double kProfileRowGap = 2;
constexpr double kProfileRowInset = 16;

} // namespace

// The container is kept by reference and used again on a click, so it has to outlive this widget.
ProfilesSheetList::ProfilesSheetList(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, Qt sends move events only while a button is held, and the hover cursor
    // would not change.
    setMouseTracking(true);
    container.listen(this, providers::profilesProvider, [this](const std::vector<models::Profile>& list) {
        m_profiles = list;
        relayout();
    }, true);
    // A new id changes colours and the check mark but not the number of rows, so a repaint is
    // enough.
    container.listen(this, providers::currentProfileIdProvider, [this](const std::optional<qint64>& id) {
        m_current = id;
        update();
    }, true);
}

QString ProfilesSheetList::subtitleOf(const models::Profile& profile) const
{
    const auto t = l10n::currentAppLocalizations();
    QString source;
    // There is no default case: a type outside these three would leave the source empty.
    switch (profile.type) {
    case models::ProfileType::file: source = t.local(); break;
    case models::ProfileType::url: source = t.remote(); break;
    case models::ProfileType::custom: source = t.custom(); break;
    }
    if (!profile.lastUpdateDate)
        return source;
    // The age is measured against the clock at each call, so a painted row is as fresh as its last
    // repaint.
    return source + QStringLiteral(" \u00b7 ") + l10n::lastUpdateTimeDesc(t, *profile.lastUpdateDate, runtime::currentDateTime());
}

void ProfilesSheetList::relayout()
{
    // An empty list still takes one row, which holds the notice. Three profiles give 3 * 62 = 186
    // pixels.
    const double rows = m_profiles.empty() ? 1 : double(m_profiles.size());
    setFixedHeight(int(std::ceil(rows * (kProfileRowHeight + kProfileRowGap))));
    update();
}

QSize ProfilesSheetList::sizeHint() const
{
    // The height repeats what relayout() fixed, so the hint follows the number of rows.
    return {DashboardSheetPanel::kWidth - 32, height()};
}

QRectF ProfilesSheetList::rowRect(int index) const
{
    // Row 2 starts at 2 * 62 = 124 and ends at 184; the index is not checked against the list.
    return QRectF(0, index * (kProfileRowHeight + kProfileRowGap), width(), kProfileRowHeight);
}

void ProfilesSheetList::choose(int index)
{
    if (index < 0 || index >= int(m_profiles.size()))
        return;
    const qint64 id = m_profiles[std::size_t(index)].id;
    // Choosing the current profile again changes nothing.
    if (m_current == id)
        return;
    // m_current is left alone here; the listener sets it once the provider reports the new id.
    m_container.read(providers::currentProfileIdProvider.notifier())->setState(id);
}

void ProfilesSheetList::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    const auto palette = DashboardColors::of(this);
    const auto t = l10n::currentAppLocalizations();
    const TextStyle title = vantor_ui::textStyleOf(AppTextStyle::body, this, true);
    const TextStyle sub = vantor_ui::textStyleOf(AppTextStyle::footnote, this).withColor(sch.onSurfaceVariant);
    const double th = lineHeightOf(this, title);
    const double sh = lineHeightOf(this, sub);
    if (m_profiles.empty()) {
        const QRectF row = rowRect(0);
        vantor_ui::AppShape::all(16).fill(p, row, palette.card.toQColor());
        paintLine(p, this, title, QRectF(kProfileRowInset, row.top() + (row.height() - th - sh) / 2, row.width() - 2 * kProfileRowInset, th),
                  t.noProfilesYet());
        paintLine(p, this, sub, QRectF(kProfileRowInset, row.top() + (row.height() - th - sh) / 2 + th, row.width() - 2 * kProfileRowInset, sh),
                  t.nullProfileDesc());
        return;
    }
    const std::size_t n = m_profiles.size();
    for (std::size_t i = 0; i < n; ++i) {
        const models::Profile& profile = m_profiles[i];
        const QRectF row = rowRect(int(i));
        // An unset m_current equals no id, so then no row is marked.
        const bool current = m_current == profile.id;
        // The outer corners of the first and last row are round at 16 and the inner ones at 4; a
        // single row gets 16 at both ends.
        vantor_ui::AppShape::vertical(i == 0 ? 16 : 4, i + 1 == n ? 16 : 4)
            .fill(p, row, (current ? Color::lerp(palette.card, sch.primary, 0.1) : palette.card).toQColor());
        // The current row gives up 32 pixels: 22 for the check mark and 10 between it and the
        // text. In a 400 wide row the text ends at 352 and the mark runs from 362 to 384.
        const double textRight = row.right() - kProfileRowInset - (current ? 32 : 0);
        // Centres the two lines as one block: with line heights 20 and 16 the title starts 12
        // below the row's top and the subtitle at 32.
        const double top = row.top() + (row.height() - th - sh) / 2;
        paintLine(p, this, title, QRectF(kProfileRowInset, top, textRight - kProfileRowInset, th), profile.realLabel());
        paintLine(p, this, sub, QRectF(kProfileRowInset, top + th, textRight - kProfileRowInset, sh), subtitleOf(profile));
        if (current)
            vantor_ui::paintGlyph(p, vantor_ui::Glyphs::check(),
                                  QRectF(row.right() - kProfileRowInset - 22, row.center().y() - 11, 22, 22), sch.primary, 0.0);
    }
}

void ProfilesSheetList::mouseMoveEvent(QMouseEvent* e)
{
    bool over = false;
    for (int i = 0; i < int(m_profiles.size()); ++i)
        over = over || rowRect(i).contains(e->position());
    // Over the gaps between rows the arrow stays, matching the clicks, which do nothing there.
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProfilesSheetList::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < int(m_profiles.size()); ++i)
        if (rowRect(i).contains(e->position())) {
            // Rows do not overlap, so the first hit is the only one, and returning avoids walking
            // a list that the choice may have changed.
            choose(i);
            return;
        }
}

void showProfilesSheet(reactive::ProviderContainer& container, QWidget* context)
{
    // A registered opener replaces the built-in sheet entirely and receives only the context
    // widget.
    if (dashboardOpeners().profilesSheet) {
        dashboardOpeners().profilesSheet(context);
        return;
    }
    openDashboardSheet(context, new DashboardSheetPanel(l10n::currentAppLocalizations().profiles(), new ProfilesSheetList(container)));
}

} // namespace kolven::views::dashboard
