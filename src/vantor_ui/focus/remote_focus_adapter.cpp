/*
 * Holds one listening share of the key-driven focus record from constructor to destructor, and
 * keeps the remote flag in a scope object that widgets below can look up.
 */
#include "vantor_ui/focus/remote_focus_adapter.h"

#include "vantor_ui/focus/focus_moved_by_key.h"

namespace vantor_ui {

RemoteFocusAdapter::RemoteFocusAdapter(bool remote, QWidget* parent)
    : LayerWidget(parent, "RemoteFocusAdapter"), m_scope(new ScopeType(this, remote))
{
    FocusMovedByKey::instance().attach();
}

RemoteFocusAdapter::~RemoteFocusAdapter()
{
    // Pairs with the constructor's attach, so the listener count stays balanced.
    FocusMovedByKey::instance().detach();
}

void RemoteFocusAdapter::setRemote(bool remote)
{
    m_scope->setValue(remote);
}

bool RemoteFocusAdapter::remote() const
{
    return m_scope->value();
}

bool RemoteFocusAdapter::isEnabledOf(QWidget* context)
{
    return ScopeType::of(context, false);
}

} // namespace vantor_ui
