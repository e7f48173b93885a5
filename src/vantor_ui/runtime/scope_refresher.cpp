/*
 * Filters its host's events and runs the stored apply function on placement and scope changes.
 * Installing only stores the function; the first run waits for such an event.
 */
#include "vantor_ui/runtime/scope_refresher.h"

#include "vantor_ui/runtime/scope.h"

#include <QWidget>

namespace vantor_ui {

ScopeRefresher::ScopeRefresher(QWidget* host, const QString& name) : QObject(host)
{
    setObjectName(name);
    host->installEventFilter(this);
}

void ScopeRefresher::install(QWidget* host, const QString& name, QByteArray ownKey, Apply apply)
{
    auto* refresher = host->findChild<ScopeRefresher*>(name, Qt::FindDirectChildrenOnly);
    if (!refresher)
        refresher = new ScopeRefresher(host, name);
    refresher->m_ownKey = std::move(ownKey);
    refresher->m_apply = std::move(apply);
}

bool ScopeRefresher::eventFilter(QObject* watched, QEvent* e)
{
    // Applying can itself send the host events that match below; the flag stops them from
    // recursing.
    if (m_applying || !m_apply)
        return false;
    const bool scope = e->type() == ScopeChangedEvent::eventType();
    // The apply installs this scope, so reacting to its change would make the refresher answer
    // itself.
    if (scope && static_cast<ScopeChangedEvent*>(e)->key() == m_ownKey)
        return false;
    if (scope || e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        m_applying = true;
        m_apply(static_cast<QWidget*>(watched));
        m_applying = false;
    }
    return false;
}

} // namespace vantor_ui
