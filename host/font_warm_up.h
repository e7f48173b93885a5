#pragma once

#include <pthread.h>

namespace kolven::host {

// Loads the desktop's font configuration on a thread of its own while the application object
// and the plug-ins are made, then goes on with what continueWith gives it once the application
// object exists (the toolkit's font database, which needs both). The start-up screen measures
// its text as it is built: join() before that, so nothing is loaded twice and the UI thread
// finds the fonts ready.
// The launcher carries this class, and it needs nothing of the C++ runtime: a launcher that
// links only the C library puts three objects fewer in front of every symbol the loader looks up
// for the application library and the toolkit.
class FontWarmUp final {
public:
    using Work = void (*)();

    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Without a thread (the system would not start one) the work runs here, on the caller's.
    void continueWith(Work work);
    // A thread still waiting for its second part ends without it.
    void join();

private:
    static void* run(void* self);

    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_given = PTHREAD_COND_INITIALIZER;
    int (*m_init)() = nullptr;
    Work m_work = nullptr;
    bool m_released = false;
    bool m_running = false;
    pthread_t m_thread{};
};

} // namespace kolven::host
