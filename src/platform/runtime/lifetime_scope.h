#pragma once

#include "platform/runtime/error.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kolven::runtime {

// The life of an owner as its tasks see it. The owner holds one as a member (declared last, so it
// goes first) and awaits through it; once the owner is gone, a task waiting at a guarded await is
// dropped there: its frame is destroyed without running another line of it, and the result it
// waited for (a worker's, a core call's, a timer) is discarded when it arrives.
//
//     class ProfileSaver {
//         QCoro::Task<void> save()
//         {
//             const QByteArray bytes = co_await m_scope.guard(runtime::runInWorker([p = m_path] { return read(p); }));
//             m_bytes = bytes;                           // runs only while the saver lives
//             co_await m_scope.guard(m_core->call(...)); // a core call: the same
//         }
//         runtime::LifetimeScope m_scope;
//     };
//
// A coroutine that is not a member takes a ScopeRef (`m_scope.ref()`), never the owner's `this`
// to test later. A callback that may fire after the owner went is wrapped with bind().
// Whoever awaits an owner's task from outside awaits it through its own scope's guard or
// follow(): a dropped task reaches them as TaskDropped. UI thread only.
class LifetimeScope;
class ScopeRef;

namespace detail {

struct ScopeState {
    bool gone = false;
};

// One guarded await in flight: the awaiting frame, the awaited task's frame, the relay between.
struct GuardLinkBase {
    virtual ~GuardLinkBase() = default;

    std::shared_ptr<const ScopeState> scope; // none: an await without owner (follow)
    std::coroutine_handle<> waiter;
    bool (*release)(std::coroutine_handle<>) = nullptr; // gives up the waiter's share of its frame
    void* innerFrame = nullptr; // the awaited task's frame, while this relay holds it
    std::coroutine_handle<> relay;
    bool waiterGone = false;
    bool innerDropped = false;
    std::exception_ptr error;

    [[nodiscard]] bool ownerGone() const { return scope && scope->gone; }
    // The relay is done: the frame to resume next, or none.
    std::coroutine_handle<> finish();
    // The task this relay waits for was dropped: the relay wakes with TaskDropped.
    void wakeDropped();
};

template<typename T>
struct GuardLink final : GuardLinkBase {
    std::optional<T> value;
};
template<>
struct GuardLink<void> final : GuardLinkBase { };

void holdFrame(void* frame, GuardLinkBase* link);
void releaseHeldFrame(void* frame, GuardLinkBase* link);
// Ends a frame that must not resume: destroyed now when nobody holds its task, else woken in the
// relay that holds it, or left to whoever holds its task.
void dropFrame(std::coroutine_handle<> frame, bool (*release)(std::coroutine_handle<>));

template<typename P>
bool releaseTaskFrame(std::coroutine_handle<> h)
{
    // QCoro's frame is destroyed by the second of its task and its end: the drop stands for the end.
    return std::coroutine_handle<P>::from_address(h.address()).promise().setDestroyHandle();
}

// The frame of a task, so that its holder can be found when it is dropped.
template<typename T>
void* frameOf(const QCoro::Task<T>& task)
{
    using Base = QCoro::detail::TaskAwaiterBase<QCoro::detail::TaskPromise<T>>;
    struct Peek : Base {
        static void* of(const Base& awaiter) { return (awaiter.*(&Peek::mAwaitedCoroutine)).address(); }
    };
    const auto awaiter = task.operator co_await();
    return Peek::of(awaiter);
}

// The coroutine that awaits the task for the guarded frame and then resumes, drops or forgets it.
struct Relay {
    struct FinalStep {
        bool await_ready() const noexcept { return false; }
        template<typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            std::shared_ptr<GuardLinkBase> link = std::move(self.promise().link);
            const std::coroutine_handle<> next = link->finish();
            self.destroy(); // the awaited task goes with the relay's frame
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept { }
    };
    struct promise_type {
        std::shared_ptr<GuardLinkBase> link;

        template<typename L, typename... Rest>
        explicit promise_type(const std::shared_ptr<L>& l, Rest&...) : link(l)
        {
        }
        Relay get_return_object() { return Relay{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalStep final_suspend() const noexcept { return {}; }
        void return_void() const noexcept { }
        void unhandled_exception() const noexcept { std::terminate(); } // the body catches everything
    };
    std::coroutine_handle<promise_type> handle;
};

// Awaits a task in the relay; wakes with TaskDropped when that task was dropped instead.
template<typename T>
struct InnerAwait {
    GuardLinkBase* link;
    decltype(std::declval<const QCoro::Task<T>&>().operator co_await()) inner;

    bool await_ready() { return inner.await_ready(); }
    void await_suspend(std::coroutine_handle<> h) { inner.await_suspend(h); }
    decltype(auto) await_resume()
    {
        if (link->innerDropped)
            throw TaskDropped();
        return inner.await_resume();
    }
};

template<typename T>
Relay relay(std::shared_ptr<GuardLink<T>> link, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await InnerAwait<T>{link.get(), task.operator co_await()};
        else
            link->value.emplace(co_await InnerAwait<T>{link.get(), task.operator co_await()});
    } catch (...) {
        link->error = std::current_exception();
    }
}

template<typename P>
struct IsTaskPromise : std::false_type { };
template<typename U>
struct IsTaskPromise<QCoro::detail::TaskPromise<U>> : std::true_type { };

template<typename A>
struct IsTask : std::false_type { };
template<typename U>
struct IsTask<QCoro::Task<U>> : std::true_type { };

template<typename A>
auto asTask(A&& awaitable)
{
    if constexpr (IsTask<std::remove_cvref_t<A>>::value) {
        return QCoro::Task<typename std::remove_cvref_t<A>::value_type>(std::forward<A>(awaitable));
    } else {
        using Aw = std::remove_cvref_t<A>;
        using R = decltype(std::declval<QCoro::detail::TaskPromiseBase&>().await_transform(std::declval<Aw&>()).await_resume());
        return [](Aw a) -> QCoro::Task<std::remove_cvref_t<R>> { co_return co_await std::move(a); }(std::forward<A>(awaitable));
    }
}

template<typename T>
class GuardAwaiter {
public:
    GuardAwaiter(std::shared_ptr<const ScopeState> scope, QCoro::Task<T> task)
        : m_link(std::make_shared<GuardLink<T>>()), m_task(std::move(task))
    {
        m_link->scope = std::move(scope);
    }
    GuardAwaiter(const GuardAwaiter&) = delete;
    GuardAwaiter& operator=(const GuardAwaiter&) = delete;
    ~GuardAwaiter()
    {
        if (m_link)
            m_link->waiterGone = true;
    }

    bool await_ready() const { return !m_link->ownerGone() && m_task.isReady(); }

    template<typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h)
    {
        static_assert(IsTaskPromise<P>::value, "a guarded await belongs in a QCoro::Task coroutine");
        if (m_link->ownerGone()) {
            // The owner went while this frame ran: it ends here. Nothing of *this is touched after.
            dropFrame(h, &releaseTaskFrame<P>);
            return std::noop_coroutine();
        }
        m_suspended = true;
        m_link->waiter = h;
        m_link->release = &releaseTaskFrame<P>;
        m_link->innerFrame = frameOf(m_task);
        holdFrame(m_link->innerFrame, m_link.get());
        Relay r = relay<T>(m_link, std::move(m_task));
        m_link->relay = r.handle;
        return r.handle;
    }

    T await_resume()
    {
        if (!m_suspended)
            return m_task.operator co_await().await_resume();
        if (m_link->error)
            std::rethrow_exception(m_link->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_link->value);
    }

private:
    std::shared_ptr<GuardLink<T>> m_link;
    QCoro::Task<T> m_task;
    bool m_suspended = false;
};

template<typename A>
using GuardFor = GuardAwaiter<typename decltype(asTask(std::declval<A>()))::value_type>;

} // namespace detail

// A copyable view of a scope, for coroutines and callbacks that are not the owner's members.
class ScopeRef {
public:
    ScopeRef() = default;

    // True once the owner went. For code that must say why it stops; awaits use guard().
    [[nodiscard]] bool isGone() const { return !m_state || m_state->gone; }

    // Awaits a task (or anything a QCoro::Task can await) while the owner lives; see LifetimeScope.
    template<typename A>
    [[nodiscard]] detail::GuardFor<A> guard(A&& awaitable) const
    {
        return {m_state, detail::asTask(std::forward<A>(awaitable))};
    }

    // A callback that does nothing once the owner went.
    template<typename F>
    [[nodiscard]] auto bind(F&& fn) const
    {
        return [state = std::weak_ptr<const detail::ScopeState>(m_state),
                fn = std::forward<F>(fn)](auto&&... args) mutable {
            const auto s = state.lock();
            if (s && !s->gone)
                (void)fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    friend class LifetimeScope;
    explicit ScopeRef(std::shared_ptr<const detail::ScopeState> s) : m_state(std::move(s)) { }

    std::shared_ptr<const detail::ScopeState> m_state;
};

class LifetimeScope final {
public:
    LifetimeScope() : m_state(std::make_shared<detail::ScopeState>()) { }
    // The owner is gone: its tasks are dropped at their guarded awaits.
    ~LifetimeScope() { m_state->gone = true; }
    LifetimeScope(const LifetimeScope&) = delete;
    LifetimeScope& operator=(const LifetimeScope&) = delete;

    // For an owner that ends its tasks before it goes (a reset): tasks started before are dropped.
    void dropAll()
    {
        m_state->gone = true;
        m_state = std::make_shared<detail::ScopeState>();
    }

    [[nodiscard]] ScopeRef ref() const { return ScopeRef(m_state); }

    // co_await m_scope.guard(task): the task's value (or failure) while the owner lives; the
    // awaiting task is dropped there once it went.
    template<typename A>
    [[nodiscard]] detail::GuardFor<A> guard(A&& awaitable) const
    {
        return {m_state, detail::asTask(std::forward<A>(awaitable))};
    }

    template<typename F>
    [[nodiscard]] auto bind(F&& fn) const
    {
        return ref().bind(std::forward<F>(fn));
    }

private:
    std::shared_ptr<detail::ScopeState> m_state;
};

// Awaits a task that belongs to an owner other than the awaiting coroutine's (or to none):
// its value or failure, or TaskDropped when its owner dropped it.
template<typename A>
[[nodiscard]] detail::GuardFor<A> follow(A&& awaitable)
{
    return {nullptr, detail::asTask(std::forward<A>(awaitable))};
}

// An owner's task for a caller outside it that must end either way (a public entry whose callers
// await it plainly): its value, or fallback once its owner dropped it.
template<typename T, typename U>
QCoro::Task<T> valueOr(QCoro::Task<T> task, U fallback)
{
    try {
        co_return co_await follow(std::move(task));
    } catch (const TaskDropped&) {
        // Its owner went: the fallback stands for the value it would have given.
    }
    co_return T(std::move(fallback));
}

// The same for a task without a value: it ends quietly once its owner dropped it.
inline QCoro::Task<void> endWhenDropped(QCoro::Task<void> task)
{
    try {
        co_await follow(std::move(task));
    } catch (const TaskDropped&) {
        // Its owner went: nobody is left to tell.
    }
}

} // namespace kolven::runtime
