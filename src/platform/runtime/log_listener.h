#pragma once

#include "platform/runtime/common_print.h"

#include <QObject>

#include <functional>

namespace kolven::runtime {

// A receiver of CommonPrint::printed while alive. Its connection is made and ended between two
// announcements, so a worker's line never meets it half-ended (Qt does not guard that). It runs
// on the thread that made the listener, the lines of other threads queued to it; lines still
// queued when it ends are dropped.
class LogListener final : public QObject {
public:
    using Receiver = std::function<void(LogLevel level, const QString& text, const QDateTime& at)>;
    explicit LogListener(Receiver receiver);
    ~LogListener() override;
};

} // namespace kolven::runtime
