#pragma once

#include "platform/engine/method_channel.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

namespace kolven::manager::desktop {

// Hears one channel's events on the process registry as it is now. Tests install registries of
// their own, and a new one may reuse the old one's address, so the owner binds again when it is
// asked for and rebinds when told. UI thread only.
class RegistryListener final {
public:
    RegistryListener(QString channel, const QObject* context, engine::EventListener listener);

    // Listens on the current registry unless it listens there already.
    void bind();
    // Forgets the registry listened to before and listens on the current one.
    void rebind();

private:
    QString m_channel;
    const QObject* m_context;
    engine::EventListener m_listener;
    const engine::ChannelRegistry* m_bound = nullptr; // compared, never followed
    QMetaObject::Connection m_connection;
};

} // namespace kolven::manager::desktop
