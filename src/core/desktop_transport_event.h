#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace kolven::core {

enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };

// The server is bound.
struct TransportReady {
    bool operator==(const TransportReady&) const = default;
};
// A core connected; generations count 1, 2, 3, ... per transport.
struct TransportConnected {
    std::int64_t generation = 0;
    bool operator==(const TransportConnected&) const = default;
};
// The connection of that generation ended; error is "IPC error: ..." or absent for a clean close.
struct TransportDisconnected {
    std::int64_t generation = 0;
    std::optional<QString> error;
    bool operator==(const TransportDisconnected&) const = default;
};
// The transport is dead.
struct TransportFailed {
    std::exception_ptr error;
    QString stackTrace;
    bool operator==(const TransportFailed& o) const { return error == o.error; }
};

struct PreparedFrame;

// One frame from the core, with what the socket's thread already made of it (if anything).
struct TransportFrame {
    QByteArray bytes;
    std::shared_ptr<PreparedFrame> prepared;
};

using DesktopTransportEvent = std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

} // namespace kolven::core
