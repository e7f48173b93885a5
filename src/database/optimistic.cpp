/*
 * Runs background writes and decides when a database notification may be published. WriteTracker
 * counts the writes in flight; a notification refused by admit() leaves a mark, and the write that
 * brings the count to zero answers it with one re-read. Failed writes are logged and shown on the
 * installed banner, failed re-reads only logged.
 */
#include "database/optimistic.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

namespace kolven::database {

namespace {
FailureBanner*& installedBanner()
{
    static FailureBanner* banner = nullptr;
    return banner;
}
} // namespace

void FailureBanner::install(FailureBanner* banner)
{
    installedBanner() = banner;
}

FailureBanner* FailureBanner::current()
{
    return installedBanner();
}

QCoro::Task<WriteOutcome> runCatching(WriteTask task)
{
    std::exception_ptr error;
    try {
        // The call itself is inside the try, so a task that throws before returning a coroutine is
        // caught too.
        auto t = task();
        co_await std::move(t);
    } catch (...) {
        error = std::current_exception();
    }
    co_return WriteOutcome{error};
}

QCoro::Task<void> WriteTracker::track(std::shared_ptr<WriteTracker> self, WriteTask task)
{
    ++self->m_pending;
    auto run = runCatching(std::move(task));
    const std::exception_ptr error = (co_await std::move(run)).error;
    // The flag is cleared before the call because the re-read may come back to admit(). Rethrowing
    // waits until afterwards, so a failed write still triggers the re-read.
    if (--self->m_pending == 0 && self->m_heldBack) {
        self->m_heldBack = false;
        self->m_reread();
    }
    if (error)
        std::rethrow_exception(error);
}

bool WriteTracker::admit()
{
    if (m_pending != 0) {
        m_heldBack = true;
        return false;
    }
    return true;
}

void reportOptimisticFailure(std::exception_ptr error)
{
    // No stack traces in this runtime: the error's text is the whole report.
    runtime::CommonPrint::instance().log(QStringLiteral("Optimistic database write failed: ") + runtime::errorText(error),
                                      runtime::LogLevel::warning);
    if (auto* banner = FailureBanner::current())
        banner->showError(kDatabaseWriteFailedTip, kDatabaseWriteFailedTipEnglish);
}

void reportReread(std::exception_ptr error)
{
    runtime::CommonPrint::instance().log(QStringLiteral("Database read-back failed: ") + runtime::errorText(error),
                                      runtime::LogLevel::warning);
}

} // namespace kolven::database
