/*
 * Keeps one status child stretched over the whole widget. A change of the filter flag deletes that
 * child and builds another, while a resize only adjusts its geometry.
 */
#include "views/proxies/proxies_empty_state.h"

#include "l10n/app_localizations.h"
#include "ui/shell_glyphs.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QResizeEvent>

namespace kolven::views::proxies {

namespace {

const vantor_ui::Illustration& proxiesIllustration()
{
    // Being static, it outlives the call, so the returned reference stays valid.
    static const vantor_ui::GlyphIllustration illustration(ui::proxiesGlyph());
    return illustration;
}

} // namespace

ProxiesEmptyState::ProxiesEmptyState(QWidget* parent) : KitWidget(parent)
{
    rebuild();
}

void ProxiesEmptyState::setFiltered(bool filtered)
{
    // The constructor has already built the unfiltered status, so a first call with false does
    // nothing.
    if (m_built && filtered == m_filtered)
        return;
    m_filtered = filtered;
    rebuild();
}

void ProxiesEmptyState::rebuild()
{
    m_built = true;
    delete m_status;
    const l10n::AppLocalizations t;
    if (m_filtered)
        m_status = new vantor_ui::NullStatus(vantor_ui::searchIllustration(),
                                               vantor_ui::UiLocalizations::of(this)->noSearchResults(), std::nullopt,
                                               nullptr, this);
    else
        m_status = new vantor_ui::NullStatus(proxiesIllustration(), t.noProxiesYet(), std::nullopt, nullptr, this);
    // A child created after its parent is shown stays hidden until show(), and may get no resize
    // event to size it.
    m_status->setGeometry(rect());
    m_status->show();
}

void ProxiesEmptyState::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    if (m_status)
        m_status->setGeometry(rect());
}

} // namespace kolven::views::proxies
