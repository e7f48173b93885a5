#pragma once

#include <thread>

namespace kolven::host {

// Loads the desktop's font configuration on a thread of its own while the application object
// and the plug-ins are made. The start-up screen measures its text as it is built, and loading
// the configuration there held its first frame back by several milliseconds. join() before
// anything measures text: the configuration is ready then, and is not loaded twice.
class FontWarmUp final {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void join();

private:
    std::thread m_thread;
};

} // namespace kolven::host
