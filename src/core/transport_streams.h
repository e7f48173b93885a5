#pragma once

#include "core/desktop_transport_event.h"

#include <QObject>

namespace kolven::core {

// The two streams a transport speaks on: its events and the core's frames, heard in the order
// they were added by whoever is connected at the time. After closeStreams() nothing more is
// announced; a listener that must settle on the end checks streamsAreClosed() when it starts
// and hears streamsClosed() otherwise. UI thread only.
class TransportStreams : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] bool streamsAreClosed() const { return m_closed; }

signals:
    void transportEvent(const kolven::core::DesktopTransportEvent& event);
    void frameReceived(const kolven::core::TransportFrame& frame);
    void streamsClosed();

protected:
    void addEvent(const DesktopTransportEvent& e)
    {
        if (!m_closed)
            emit transportEvent(e);
    }
    void addFrame(const TransportFrame& f)
    {
        if (!m_closed)
            emit frameReceived(f);
    }
    void closeStreams()
    {
        if (m_closed)
            return;
        m_closed = true;
        emit streamsClosed();
    }

private:
    bool m_closed = false;
};

} // namespace kolven::core
