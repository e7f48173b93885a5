#include "manager/desktop/registry_listener.h"

namespace kolven::manager::desktop {

RegistryListener::RegistryListener(QString channel, const QObject* context, engine::EventListener listener)
    : m_channel(std::move(channel)), m_context(context), m_listener(std::move(listener))
{
}

void RegistryListener::bind()
{
    engine::ChannelRegistry* current = &engine::ChannelRegistry::instance();
    if (current == m_bound)
        return;
    m_bound = current;
    m_connection = engine::MethodChannel(m_channel, current).listen(m_context, m_listener);
}

void RegistryListener::rebind()
{
    // The current registry is alive; a listener of ours on it goes before the new one comes.
    // A registry gone since has ended its connection already.
    QObject::disconnect(m_connection);
    m_bound = nullptr;
    bind();
}

} // namespace kolven::manager::desktop
