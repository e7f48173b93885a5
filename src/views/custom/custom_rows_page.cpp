/*
 * Builds the frame for pages whose rows are made anew after changes: a scrolling column under a
 * titled bar, where replaceRows puts each new set of rows in the place of the last.
 */
#include "views/custom/custom_rows_page.h"

#include "ui/scaffold.h"
#include "views/custom/custom_pages.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

CustomRowsPage::CustomRowsPage(reactive::ProviderContainer& container, qint64 profileId, const QString& name,
                               const QString& title, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
    , m_soon(refreshSoon(this, [this] { refresh(); }))
{
    // refresh is still pure virtual while this constructor runs, so its body must not call it.
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = pageBody(m_column);
    m_scaffold = new ui::Scaffold(title, scroll, {}, this);
    layout->addWidget(m_scaffold);
}

void CustomRowsPage::setRows(QWidget* rows)
{
    replaceRows(m_column, m_rows, rows);
}

} // namespace kolven::views::custom
