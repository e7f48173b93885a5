#pragma once

#include "core/core_event_manager.h"
#include "core/core_protocol.h"
#include "platform/velkar/ipc_server.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace kolven::core {

// A frame read off the UI thread: parsed, and when it is a "message" callback, its events read
// into the types their handlers take. The UI thread only hands the result on.
struct PreparedFrame final : velkar::IpcPrepared {
    ParsedFrame frame;
    // True when the frame was a "message" callback; its events are then in events, not in frame.
    bool isEvents = false;
    std::vector<DecodedCoreEvent> events;
    // Lines to log on the UI thread, for events that could not be read.
    std::vector<QString> problems;
    // Set by the one consumer that moved the contents out (UI thread).
    bool taken = false;
};

// Frames from this size on are not prepared on the socket's thread: they are parsed on a worker,
// so that a large one does not hold up the stream's reading.
inline constexpr qsizetype kPrepareFrameLimit = 256 * 1024;

// Parses one frame and reads a callback's events. Pure; safe on any thread.
[[nodiscard]] std::shared_ptr<PreparedFrame> prepareFrame(const QByteArray& bytes);

} // namespace kolven::core
