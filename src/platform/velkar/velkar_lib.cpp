/*
 * Guards the binding with one process-wide atomic flag: init sets it, and requireInitialized
 * throws until it is set.
 */
#include "platform/velkar/velkar_lib.h"

#include <atomic>

namespace kolven::velkar {

namespace {
std::atomic<bool> g_initialized{false};
} // namespace

QCoro::Task<void> VelkarLib::init()
{
    bool expected = false;
    // Test and set are one step, so of two concurrent calls one succeeds and the other's task
    // throws when awaited.
    if (!g_initialized.compare_exchange_strong(expected, true))
        throw VelkarStateError(QStringLiteral("VelkarLib.init has already been called; the library is initialised once per process"));
    co_return;
}

bool VelkarLib::isInitialized() { return g_initialized.load(); }

void VelkarLib::requireInitialized()
{
    if (!g_initialized.load())
        throw VelkarStateError(QStringLiteral("The velkar binding is not initialised: await VelkarLib.init first"));
}

void VelkarLib::resetForTesting() { g_initialized.store(false); }

} // namespace kolven::velkar
