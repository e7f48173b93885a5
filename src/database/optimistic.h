#pragma once

#include "database/failure_banner.h"

#include "platform/runtime/task.h"

#include <exception>
#include <functional>
#include <memory>

namespace kolven::database {

using WriteTask = std::function<QCoro::Task<void>()>;

// What a write threw; null when it succeeded. (A task cannot carry an exception_ptr itself.)
struct WriteOutcome {
    std::exception_ptr error;
};

// Runs the write to its end and hands back what it threw, so the caller can tidy up before
// passing the failure on. Starts the write before this returns.
QCoro::Task<WriteOutcome> runCatching(WriteTask task);

// Counts a notifier's writes in flight. While any runs, change notifications of its watched query
// are held back; when the last one ends, one re-read takes their place. UI thread only.
class WriteTracker final {
public:
    explicit WriteTracker(std::function<void()> reread) : m_reread(std::move(reread)) { }

    // Runs task counted as pending; fails with its error. The count is raised and the task
    // started before this returns.
    static QCoro::Task<void> track(std::shared_ptr<WriteTracker> self, WriteTask task);
    // True when no write is pending; otherwise remembers that a change was held back.
    bool admit();
    [[nodiscard]] int pending() const { return m_pending; }
    [[nodiscard]] bool heldBack() const { return m_heldBack; }

private:
    int m_pending = 0;
    bool m_heldBack = false;
    std::function<void()> m_reread;
};

void reportOptimisticFailure(std::exception_ptr error);
void reportReread(std::exception_ptr error);

// The optimistic edit loop of one notifier over a collection T: publish first, write in the
// background, roll back a failed write when nothing newer was published since, and hold back the
// watched query's notifications while writes run. Every publish goes through publish() so the
// serial tells whether the published collection is still the one a write put there.
template<typename T>
class Optimistic final : public std::enable_shared_from_this<Optimistic<T>> {
public:
    struct Hooks {
        std::function<void(const T&)> publish; // sets the notifier's data state
        std::function<bool()> mounted;
    };

    static std::shared_ptr<Optimistic> create(Hooks hooks)
    {
        auto o = std::shared_ptr<Optimistic>(new Optimistic(std::move(hooks)));
        std::weak_ptr<Optimistic> weak = o;
        o->m_writes = std::make_shared<WriteTracker>([weak] {
            if (auto self = weak.lock())
                self->reread();
        });
        return o;
    }

    // The notifier is gone: later publishes and re-reads do nothing; pending writes still finish.
    void detach()
    {
        m_hooks = {};
        m_readBack = {};
    }

    [[nodiscard]] const T& value() const { return m_value; }
    [[nodiscard]] const std::shared_ptr<WriteTracker>& writes() const { return m_writes; }

    void setReadBack(std::function<QCoro::Task<T>()> readBack) { m_readBack = std::move(readBack); }

    // A collection from the watched query: published unless writes are pending.
    void onChange(const T& collection)
    {
        if (m_writes->admit())
            publish(collection);
    }

    // Publishes next at once and writes in the background; a failure is logged and bannered.
    void optimistic(T next, WriteTask write)
    {
        runReporting(optimisticAsync(std::move(next), std::move(write)));
    }

    // As optimistic, but the caller gets the failure (after the rollback) and reports it.
    QCoro::Task<void> optimisticAsync(T next, WriteTask write)
    {
        auto self = this->shared_from_this();
        auto n = std::make_shared<T>(std::move(next));
        return WriteTracker::track(m_writes, [self, n, write = std::move(write)]() { return self->persist(*n, write); });
    }

    void reread()
    {
        if (!m_readBack)
            return;
        runReread(this->shared_from_this());
    }

    void publish(const T& collection)
    {
        m_value = collection;
        ++m_serial;
        if (m_hooks.publish && (!m_hooks.mounted || m_hooks.mounted()))
            m_hooks.publish(collection);
    }

private:
    explicit Optimistic(Hooks hooks) : m_hooks(std::move(hooks)) { }

    QCoro::Task<void> persist(T next, WriteTask write)
    {
        auto self = this->shared_from_this();
        T previous = m_value;
        publish(next);
        const auto mine = m_serial;
        auto run = runCatching(std::move(write));
        const std::exception_ptr error = (co_await std::move(run)).error;
        if (error) {
            if (self->m_serial == mine)
                self->publish(previous);
            std::rethrow_exception(error);
        }
    }

    static QCoro::Task<void> runReporting(QCoro::Task<void> task)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            reportOptimisticFailure(std::current_exception());
        }
    }

    static QCoro::Task<void> runReread(std::shared_ptr<Optimistic> self)
    {
        try {
            auto t = self->m_readBack();
            T collection = co_await std::move(t);
            if (!self->m_hooks.publish || (self->m_hooks.mounted && !self->m_hooks.mounted()))
                co_return;
            if (self->m_writes->admit())
                self->publish(collection);
        } catch (...) {
            reportReread(std::current_exception());
        }
    }

    Hooks m_hooks;
    T m_value{};
    std::uint64_t m_serial = 0;
    std::shared_ptr<WriteTracker> m_writes;
    std::function<QCoro::Task<T>()> m_readBack;
};

} // namespace kolven::database
