/*
 * Turns SIGTERM into the received() signal through a non-blocking pipe. The handler writes one
 * byte, the event loop wakes the notifier on the read end, and its slot drains the pipe before it
 * emits. The constructor makes the pipe and the notifier before it installs the handler, so the
 * handler never runs with unset descriptors.
 */
#include "manager/integration/terminate_signals.h"

#include "platform/runtime/common_print.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kolven::manager::integration {

namespace {

int g_terminatePipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending request.
    [[maybe_unused]] const ssize_t n = ::write(g_terminatePipe[1], &byte, 1);
}

} // namespace

TerminateSignals& TerminateSignals::instance()
{
    // Never deleted, so the notifier and the pipe stay usable for as long as the handler can run.
    static TerminateSignals* source = new TerminateSignals();
    return *source;
}

TerminateSignals::TerminateSignals()
{
    if (::pipe(g_terminatePipe) != 0) {
        runtime::logWarning(QStringLiteral("SIGTERM cannot be followed: no pipe"));
        return;
    }
    for (int fd : g_terminatePipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(g_terminatePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Reads until the pipe is empty, so several signals that arrive before the loop wakes give
        // one received(). The read end is non-blocking; otherwise the last read would hang the UI
        // thread.
        char buffer[16];
        while (::read(g_terminatePipe[0], buffer, sizeof buffer) > 0) {
        }
        emit received();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_listening = ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace kolven::manager::integration
