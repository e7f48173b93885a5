// Ends the application right after worker threads sealed data, as the application does when it
// quits soon after writing a sealed file. The pool's threads are detached: each releases its
// crypto library state only after the application counts it as ended, so those releases run
// while the exit handlers do. Each worker waits a little longer than the one before it at its
// end, so the releases spread over the exit handlers. Exits 0 when the process ended cleanly;
// 3 when the library's shared state was gone before the last exit handler, under a worker that
// could still be releasing its own.
#include "platform/secure/aes_gcm.h"

#include "platform/runtime/task.h"

#include "support/crypto_exit_check.h"

#include <QCoreApplication>
#include <QThreadPool>


#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace kolven;

namespace {

constexpr int kWorkers = 24;

// Destroyed as its worker thread ends, before the thread's crypto state is released.
struct LateEnd {
    std::chrono::microseconds wait{0};
    ~LateEnd() { std::this_thread::sleep_for(wait); }
};
thread_local LateEnd lateEnd;

std::atomic<int> nextWait{0};

} // namespace

int main(int argc, char** argv)
{
    kolven::testing::checkCryptoStateAtExit();
    // Nothing here asks for the library's state to be kept: its first use loads and keeps it.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(kWorkers);

    std::atomic<int> started{0};
    std::vector<QCoro::Task<QByteArray>> jobs;
    for (int i = 0; i < kWorkers; ++i)
        jobs.push_back(runtime::runInWorker([&started] {
            // Every worker holds a thread of its own while the others start.
            ++started;
            while (started.load() < kWorkers)
                std::this_thread::yield();
            lateEnd.wait = std::chrono::microseconds(40 * nextWait++);
            const QByteArray key = secure::secureRandomBytes(secure::aes_gcm::kKeyLength);
            const QByteArray nonce = secure::secureRandomBytes(secure::aes_gcm::kNonceLength);
            return secure::aes_gcm::encrypt(key, nonce, {}, QByteArray(64, 'p')).ciphertext;
        }));
    for (auto& job : jobs)
        if (runtime::blockOn(std::move(job)).size() != 64)
            return 2;
    app.reset();
    return 0;
}
