/*
 * Swaps the process-wide SystemServices for hooks that write into this object's vectors and
 * counters, so a test can see hides, closes, saves and exits without their effects. The hooks
 * capture this, so the object must stay in place while they are installed, and copying is
 * disabled.
 */
#pragma once

#include "manager/integration/system_action.h"

#include <vector>

namespace kolven::manager::integration::test_support {

// Installs recording system services for one test and puts the previous ones back.
class SystemServicesScope {
public:
    SystemServicesScope()
        : m_saved(SystemServices::instance())
    {
        SystemServices& s = SystemServices::instance();
        // Starts from a blank set, so a service not filled in below keeps its default instead of
        // reaching the previous one.
        s = SystemServices{};
        s.hasWindow = true;
        s.hideWindow = [this](bool forExit) -> QCoro::Task<void> {
            hides.push_back(forExit);
            co_return;
        };
        s.closeWindow = [this]() -> QCoro::Task<void> {
            ++windowCloses;
            co_return;
        };
        s.saveConfig = [this](prefs::Json) -> QCoro::Task<bool> {
            ++saves;
            co_return true;
        };
        s.shutdownLiveSupport = [this]() -> QCoro::Task<void> {
            ++liveSupportShutdowns;
            co_return;
        };
        // Returns to its caller, unlike a real exit, so the code after the call goes on running.
        s.exitProcess = [this](int code) { exitCodes.push_back(code); };
    }
    ~SystemServicesScope() { SystemServices::instance() = m_saved; }
    SystemServicesScope(const SystemServicesScope&) = delete;
    SystemServicesScope& operator=(const SystemServicesScope&) = delete;

    std::vector<bool> hides;
    int windowCloses = 0;
    int saves = 0;
    int liveSupportShutdowns = 0;
    std::vector<int> exitCodes;

private:
    SystemServices m_saved;
};

} // namespace kolven::manager::integration::test_support
