#pragma once

#include "manager/desktop/window_manager.h"

#include <QObject>

namespace kolven::manager::integration {

// The process's SIGTERM as a Qt signal on the UI thread: the handler only writes to a pipe, a
// socket notifier reads it. One per process, opened on first use.
class TerminateSignals final : public manager::desktop::TerminateSignals {
    Q_OBJECT
public:
    [[nodiscard]] static TerminateSignals& instance();
    // Whether the handler is installed (false when the pipe could not be made).
    [[nodiscard]] bool isListening() const { return m_listening; }

private:
    TerminateSignals();
    bool m_listening = false;
};

} // namespace kolven::manager::integration
