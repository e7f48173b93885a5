#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kolven::host {

// Loads the desktop's font configuration on a thread of its own while the application object
// and the plug-ins are made, then goes on with what continueWith gives it once the application
// object exists (the toolkit's font database, which needs both). The start-up screen measures
// its text as it is built: join() before that, so nothing is loaded twice and the UI thread
// finds the fonts ready.
class FontWarmUp final {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void continueWith(std::function<void()> work);
    // A thread still waiting for its second part ends without it.
    void join();

private:
    std::mutex m_mutex;
    std::condition_variable m_given;
    std::function<void()> m_work;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace kolven::host
