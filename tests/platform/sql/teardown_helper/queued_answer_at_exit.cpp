// Ends the application while a statement's answer is still queued undelivered and its caller
// still waits, as the application does when it quits with a read in flight. Exits 0 when the
// application ended and the caller was not resumed; a delivery that posted into the queue being
// torn down hung here. With "running", the application ends while a statement still runs on the
// worker: exits 0 when the statement had finished by the time the application was gone.
#include "platform/sql/database.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <memory>

using namespace kolven::sql;

int main(int argc, char** argv)
{
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    OpenStrategy strategy;
    strategy.path = [] { return QStringLiteral(":memory:"); };
    // Outlives the application, like the process database.
    auto database = std::make_unique<Database>(std::move(strategy));

    if (argc > 1 && QByteArray(argv[1]) == "running") {
        std::atomic<bool> finished = false;
        std::promise<void> started;
        auto slow = database->read([&](Connection&) {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            finished = true;
            return 0;
        });
        started.get_future().wait();
        app.reset();
        const bool ranPastTheEnd = !finished;
        database.reset();
        return ranPastTheEnd ? 3 : 0;
    }

    bool resumed = false;
    auto caller = [&]() -> QCoro::Task<void> {
        co_await database->read([](Connection& c) { return c.userVersion(); });
        resumed = true;
    };
    auto waiting = caller();

    // The worker runs statements in order: once the second one runs, the first one's answer
    // has been queued for the caller's thread.
    std::promise<void> queued;
    auto marker = database->read([&queued](Connection&) {
        queued.set_value();
        return 0;
    });
    queued.get_future().wait();

    app.reset();
    database.reset();
    return resumed ? 2 : 0;
}
