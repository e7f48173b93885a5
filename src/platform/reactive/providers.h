/*
 * Puts types on the untyped container: elements store a value or an error, and provider objects
 * create the element that runs their function or notifier. A read or watch asks the container for
 * an up-to-date element, casts it to the provider's ElementType and takes the value, a projection,
 * the notifier or a future from it. New states pass through setValue, which stores first and then
 * tells observers if the change counts. Asynchronous elements add a generation number that drops
 * results of outdated builds, and a list of coroutines waiting for a settled state. Notifiers
 * write through a back pointer that lasts from build to teardown.
 */
#pragma once

#include "platform/reactive/async_value.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/scheduler.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

// Typed providers over the container: plain providers, class notifiers, asynchronous values,
// families, projections (select), notifier and future accessors.
namespace kolven::reactive {

// Declared ahead because Selectable names it in select before its definition; it need only be
// complete once select is instantiated.
template<typename P, typename S, typename F>
struct Selected;
template<typename P>
struct NotifierOf;
template<typename P>
struct FutureOf;

// ---- elements with the notification rule -------------------------------------------------

template<typename T>
class ValueElement : public ElementBase {
public:
    using Value = T;

    // A stored error wins over a stored value, as setError leaves the old value in place. The
    // second check is met when the state is asked for before anything was stored, for example by a
    // first build that reads its own state.
    [[nodiscard]] const T& requireValue() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw StateError("provider " + provider().toString().toStdString() + " has no value yet");
        return *m_value;
    }
    // Null for a failed element even when an older value is still held in m_value, so callers
    // cannot mistake that value for the current state. The pointer goes straight into m_value, so
    // the next store changes what it points to.
    [[nodiscard]] const T* valuePtr() const { return m_error || !m_value ? nullptr : &*m_value; }

    // Always stores; notifies only when the new value is not equal to the previous one.
    void setValue(T next)
    {
        // The first value is stored silently. Recovery from an error is announced without a
        // comparison and with a null previous: for 5, then an error, then 5 again, observers get
        // (null, 5), since the failure had been announced to them and they must hear that it is
        // over.
        if (!m_value || m_error) {
            const bool recovered = m_error != nullptr;
            m_error = nullptr;
            m_value.emplace(std::move(next));
            if (recovered)
                notifyObservers(nullptr, &*m_value);
            return;
        }
        // The new value is in place before anyone is told, so an observer that reads the element
        // sees it. The old one lives in this local for the length of the notification; an observer
        // that needs it later must copy it.
        T previous = std::exchange(*m_value, std::move(next));
        if (shouldNotify(previous, *m_value))
            notifyObservers(&previous, &*m_value);
    }
    void setError(std::exception_ptr e)
    {
        // Taken before m_error is overwritten, because a first failure, like a first value, is
        // stored without a notification. A failure after a failure is announced again. The last
        // good value stays in m_value and goes out as previous, while the null next marks the
        // failure.
        const bool hadState = m_value.has_value() || m_error;
        m_error = std::move(e);
        if (hadState)
            notifyObservers(m_value ? &*m_value : nullptr, nullptr);
    }

protected:
    // The notifier elements override this to ask the notifier's updateShouldNotify. It decides on
    // the announcement alone: setValue has stored next by the time it runs.
    [[nodiscard]] virtual bool shouldNotify(const T& previous, const T& next) const
    {
        return !valuesEqual(previous, next);
    }
    // The override payload of this element, looked up once.
    template<typename Payload>
    const Payload* overridePayload()
    {
        // A separate flag is needed because a null m_override also means that the lookup found
        // nothing. The payload has no type of its own, so Payload must be exactly the type that
        // the provider's overrideWith functions store; the cast cannot detect a mismatch.
        if (!m_overrideChecked) {
            const Override* o = container()->overrideFor(provider());
            m_override = o ? o->payload() : nullptr;
            m_overrideChecked = true;
        }
        return static_cast<const Payload*>(m_override);
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;

private:
    const void* m_override = nullptr;
};

// An element whose state is an AsyncValue. Failures of its builds become error values inside that
// state instead of going through setError, so they reach observers as ordinary changes with a
// non-null next.
template<typename T>
class AsyncElement : public ValueElement<AsyncValue<T>> {
public:
    using Base = ValueElement<AsyncValue<T>>;

    // Completes with the result of the newest build (or of the next value set directly while
    // none is pending); fails with the build's error or when the provider is disposed first.
    [[nodiscard]] QCoro::Task<T> future()
    {
        // The coroutine receives a shared pointer to the element, so the object outlives the wait
        // even if the container drops its entry meanwhile.
        return awaitNewest(std::static_pointer_cast<AsyncElement>(this->shared_from_this()));
    }
    [[nodiscard]] std::uint64_t futureVersion() const { return m_futureVersion; }
    [[nodiscard]] bool isCurrent(std::uint64_t generation) const
    {
        return this->mounted() && generation == m_generation;
    }

    // A value set from outside a build (a notifier's state setter, a stream's event).
    void publish(AsyncValue<T> v)
    {
        // Raised before setValue, because the filters of future watchers compare versions inside
        // the notification. Example: a build starts version 1 and the first published value
        // completes it, still version 1; a second value published later has no pending build to
        // complete and becomes version 2, so those watchers rebuild.
        if (!m_pending)
            ++m_futureVersion;
        m_pending = false;
        // Read before v is moved from. A published loading state leaves the waiting coroutines
        // queued until a value or an error follows.
        const bool settled = !v.isLoading();
        this->setValue(std::move(v));
        if (settled)
            resumeWaiters();
    }

protected:
    // Must run before the build function, which may publish or finish at once and relies on the
    // new generation and the pending flag. Both counters move before setValue, so observers told
    // about the loading state already see the new version. A rebuild derives its loading state
    // from the one held, a first build starts from plain loading.
    void beginLoading()
    {
        ++m_generation;
        ++m_futureVersion;
        m_pending = true;
        if (!this->m_value)
            this->setValue(AsyncValue<T>::loading());
        else
            this->setValue(this->m_value->asLoading(this->ref().isRefresh()));
    }
    // The task returned by run is dropped on purpose: the coroutine carries its own reference to
    // the element. QCoro coroutines start at once, so a task that is already finished stores its
    // result here, while the build is still running.
    void startTask(QCoro::Task<T> task)
    {
        run(std::static_pointer_cast<AsyncElement>(this->shared_from_this()), m_generation, std::move(task));
    }
    // Example: a build runs as generation 1, a dependency change raises it to 2 through
    // markedStale, and the rebuild makes it 3. The first task then arrives with 1, differs from 3
    // and is dropped without touching the state, the pending flag or the waiters.
    void completeWith(std::uint64_t generation, AsyncValue<T> v)
    {
        if (!isCurrent(generation))
            return; // a dependency changed, the provider was invalidated or disposed meanwhile
        m_pending = false;
        this->setValue(std::move(v));
        resumeWaiters();
    }
    void failWith(std::uint64_t generation, std::exception_ptr e)
    {
        // Copied out before completeWith replaces the state, so the error value can still carry
        // the last good data. For an outdated generation the copy is simply thrown away.
        std::optional<T> previous;
        if (this->m_value && this->m_value->hasValue())
            previous = *this->m_value->valueOrNull();
        completeWith(generation, AsyncValue<T>::error(std::move(e), std::move(previous)));
    }
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }

    // Invalidates the running task's result already when the element is marked, not first when the
    // rebuild begins, so a task that finishes in between cannot store an outdated value.
    void markedStale() override { ++m_generation; }
    // Wakes the waiting coroutines so that they do not hang: each runs its loop in awaitNewest
    // again, finds the element unmounted and throws.
    void disposed() override
    {
        ++m_generation;
        resumeWaiters();
    }
    // Feeds inUse, so an auto-disposed element without observers stays while a coroutine waits for
    // its result. resumeWaiters gives up this hold once the list is empty.
    bool hasWaiters() const override { return !m_waiters.empty(); }

private:
    // Suspends without a readiness test, as awaitNewest has just seen a loading state. The plain
    // pointer holds because the waiting coroutine keeps a shared pointer to the element in its
    // frame. Nothing is returned; the loop looks at the state again after resuming.
    struct WaitAwaiter {
        AsyncElement* element;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const { element->m_waiters.push_back(h); }
        void await_resume() const noexcept { }
    };

    // Taking self by value keeps the element alive until the task ends, and with it the Ref given
    // to the build function, which is a base of the element. Disposal therefore does not leave a
    // running task with a dangling Ref; its result is merely dropped by completeWith.
    static QCoro::Task<void> run(std::shared_ptr<AsyncElement> self, std::uint64_t generation, QCoro::Task<T> task)
    {
        std::exception_ptr failure;
        try {
            T v = co_await std::move(task);
            // Inside the try as well, so an exception thrown while the result is stored also ends
            // up in failWith instead of being lost with the dropped task.
            self->completeWith(generation, AsyncValue<T>::data(std::move(v)));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        self->failWith(generation, failure);
    }

    static QCoro::Task<T> awaitNewest(std::shared_ptr<AsyncElement> self)
    {
        // A loop, because waking up does not mean that a result is there: between the scheduling
        // of the microtask and the resumption a new build may have put the state back to loading,
        // and the coroutine then waits for that build. The state reference is taken afresh on each
        // turn.
        for (;;) {
            if (!self->mounted())
                throw StateError("provider " + self->provider().toString().toStdString()
                                 + " was disposed before its value arrived");
            const AsyncValue<T>& s = *self->m_value;
            if (!s.isLoading()) {
                if (s.hasError())
                    std::rethrow_exception(s.error());
                co_return s.requireValue();
            }
            co_await WaitAwaiter{self.get()};
        }
    }

    void resumeWaiters()
    {
        if (m_waiters.empty())
            return;
        // The list is emptied before anything resumes, so a coroutine that has to wait again joins
        // a new list and not the one being walked. The handles travel in the microtask's closure.
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        // Resumed on the next microtask so no awaiting coroutine runs inside a notification.
        runtime::Scheduler::instance().microtask([waiters = std::move(waiters)] {
            for (auto h : waiters)
                h.resume();
        });
        // Comes after the list was emptied, since hasWaiters would otherwise still report the
        // element as used and no disposal would be scheduled.
        this->releaseIfUnused();
    }

    // Names the build whose result may be stored. Raised by a new build, by being marked stale and
    // by disposal, and compared in isCurrent.
    std::uint64_t m_generation = 0;
    // Counts the results a future can stand for, not the state changes: going from loading to data
    // keeps the number, a new build raises it.
    std::uint64_t m_futureVersion = 0;
    // True from the start of a build until its first result or published value, which then belongs
    // to the version that build opened.
    bool m_pending = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// ---- notifiers ---------------------------------------------------------------------------

// The part of every class notifier that does not depend on its state type.
class NotifierBase {
public:
    virtual ~NotifierBase() = default;
    // True while this notifier is its provider's current instance (not disposed, not replaced).
    [[nodiscard]] bool mounted() const { return m_element && m_element->mounted(); }
    [[nodiscard]] Ref& ref() const
    {
        if (!mounted())
            throw StateError("notifier used after its provider was disposed");
        return m_element->ref();
    }

protected:
    template<typename>
    friend class NotifierElement;
    template<typename>
    friend class AsyncNotifierElement;
    virtual void detach() = 0;
    // Set by the element before it calls build and cleared by detach at teardown. It owns nothing;
    // code that kept the notifier's shared pointer past teardown finds null here, and mounted
    // becomes false.
    ElementBase* m_element = nullptr;
};

// A class notifier of a synchronous state: build gives the first state; setState/setValue
// store a new one (the notification rule applies); update stores fn(state) when it differs.
template<typename T>
class Notifier : public NotifierBase {
public:
    using State = T;

    virtual T build(Ref& ref) = 0;

    // While mounted this rethrows a failed build's error. During a rebuild the new instance still
    // sees the previous build's value, as the element keeps it until the next store. After detach
    // the saved copy is returned; an instance detached while its provider was failed has no copy,
    // so the read throws.
    [[nodiscard]] const T& state() const
    {
        if (mounted())
            return element()->requireValue();
        if (m_detached)
            return *m_detached;
        throw StateError("notifier read before its first build");
    }
    void setState(T next)
    {
        if (!mounted())
            throw StateError("write to a notifier whose provider was disposed");
        element()->setValue(std::move(next));
    }
    void setValue(T next) { setState(std::move(next)); }
    template<typename F>
    void update(F&& fn)
    {
        // state() is asked again for the comparison, so a state set by fn itself is taken into
        // account. An equal result returns before setState, so updateShouldNotify is not
        // consulted: with state 3 and fn returning 3, nothing is stored.
        T next = std::forward<F>(fn)(state());
        if (valuesEqual(next, state()))
            return;
        setState(std::move(next));
    }

    // Decides whether a stored state is announced; the default is the container's rule.
    [[nodiscard]] virtual bool updateShouldNotify(const T& previous, const T& next) const
    {
        return !valuesEqual(previous, next);
    }

private:
    // Valid because m_element is set by NotifierElement, which derives from ValueElement of the
    // same state type.
    ValueElement<T>* element() const { return static_cast<ValueElement<T>*>(m_element); }
    // Must run while the element still holds its value, as the copy is taken from there before the
    // pointer is cleared. Without the copy, code holding an old instance could no longer read its
    // last state.
    void detach() override
    {
        if (m_element)
            if (const T* v = element()->valuePtr())
                m_detached = std::make_unique<T>(*v);
        m_element = nullptr;
    }
    // The last state, for reads after the provider let this instance go; kept out of line, as
    // most notifiers never get there.
    std::unique_ptr<T> m_detached;
};

// The shared part of asynchronous notifiers: the state is an AsyncValue.
template<typename T>
class AsyncNotifierBase : public NotifierBase {
public:
    using State = AsyncValue<T>;
    using ValueType = T;

    [[nodiscard]] const AsyncValue<T>& state() const
    {
        if (mounted())
            return element()->requireValue();
        if (m_detached)
            return *m_detached;
        throw StateError("notifier read before its first build");
    }
    void setState(AsyncValue<T> next)
    {
        if (!mounted())
            throw StateError("write to a notifier whose provider was disposed");
        // Goes through publish and not setValue, so a direct write also ends the pending phase,
        // moves the future version when needed and wakes waiting coroutines.
        element()->publish(std::move(next));
    }
    // Replaces the state by data holding v, whatever the state was.
    void setValue(T v) { setState(AsyncValue<T>::data(std::move(v))); }
    [[nodiscard]] const T* valueOrNull() const { return state().valueOrNull(); }
    [[nodiscard]] QCoro::Task<T> future() const
    {
        if (!mounted())
            throw StateError("notifier used after its provider was disposed");
        return element()->future();
    }

    [[nodiscard]] virtual bool updateShouldNotify(const AsyncValue<T>& previous, const AsyncValue<T>& next) const
    {
        return !valuesEqual(previous, next);
    }

private:
    AsyncElement<T>* element() const { return static_cast<AsyncElement<T>*>(m_element); }
    void detach() override
    {
        if (m_element)
            if (const auto* v = element()->valuePtr())
                m_detached = std::make_unique<AsyncValue<T>>(*v);
        m_element = nullptr;
    }
    std::unique_ptr<AsyncValue<T>> m_detached;
};

// build returns a task; the state is loading until it completes.
template<typename T>
class AsyncNotifier : public AsyncNotifierBase<T> {
public:
    virtual QCoro::Task<T> build(Ref& ref) = 0;
};

// build subscribes to a source and calls emit for every value; loading until the first one.
template<typename T>
class StreamNotifier : public AsyncNotifierBase<T> {
public:
    virtual void build(Ref& ref) = 0;

protected:
    // Ignored once this instance is no longer its provider's current one.
    void emitValue(T v)
    {
        if (this->mounted())
            this->setValue(std::move(v));
    }
    void emitError(std::exception_ptr e)
    {
        if (!this->mounted())
            return;
        // The error keeps the last emitted data with it, so watchers can go on showing that value
        // beside the failure. If nothing was emitted yet, previous stays empty.
        std::optional<T> previous;
        if (const T* v = this->valueOrNull())
            previous = *v;
        this->setState(AsyncValue<T>::error(std::move(e), std::move(previous)));
    }
};

// ---- projections and accessors -----------------------------------------------------------

template<typename Self, typename T>
class Selectable {
public:
    // A projection: watchers and listeners hear of a change only when fn's result changes.
    template<typename F>
    [[nodiscard]] auto select(F fn) const&
    {
        using S = std::decay_t<std::invoke_result_t<const F&, const T&>>;
        // The provider is copied into the projection, so the result does not depend on the
        // lifetime of the object select was called on. S is decayed: a function that returns a
        // reference into the value still yields a projection that owns its result.
        return Selected<Self, S, F>{static_cast<const Self&>(*this), std::move(fn)};
    }
    // A member provider made for this projection alone is moved into it.
    template<typename F>
    [[nodiscard]] auto select(F fn) &&
    {
        using S = std::decay_t<std::invoke_result_t<const F&, const T&>>;
        return Selected<Self, S, F>{static_cast<Self&&>(*this), std::move(fn)};
    }
};

// fn is kept as given, so a watch stores it on its edge without a call wrapper.
template<typename P, typename S, typename F>
struct Selected {
    using Source = P;
    using Value = S;
    P provider;
    F fn;
};

template<typename P>
struct NotifierOf {
    using Source = P;
    P provider;
};

template<typename P>
struct FutureOf {
    using Source = P;
    P provider;
};

// ---- plain providers ---------------------------------------------------------------------

template<typename T>
struct ValueCore final : ProviderCore {
    ValueCore(QString n, Lifetime l, std::function<T(Ref&)> c)
        : ProviderCore(std::move(n), l)
        , create(std::move(c))
    {
    }
    // Shared by all members of a family; a member's argument is not stored here but fetched
    // through the Ref during the build.
    std::function<T(Ref&)> create;
};

template<typename T>
class Provider;

template<typename T>
class PlainElement final : public ValueElement<T> {
public:
    explicit PlainElement(Provider<T> p)
        : m_provider(std::move(p))
    {
    }
    const ProviderBase& provider() const override { return m_provider; }

protected:
    void build() override;

private:
    Provider<T> m_provider;
};

// A provider of a value computed from what its function watches.
template<typename T>
class Provider : public ProviderBase, public Selectable<Provider<T>, T> {
public:
    using Value = T;
    using ElementType = ValueElement<T>;

    Provider(QString name, std::function<T(Ref&)> create, Lifetime lifetime = Lifetime::autoDispose)
        : ProviderBase(std::make_shared<const ValueCore<T>>(std::move(name), lifetime, std::move(create)), nullptr)
    {
    }
    // Used by ProviderFamily to make members. The core must be a ValueCore of the same T, since
    // core() casts to it without a check.
    Provider(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const ArgBase> arg)
        : ProviderBase(std::move(core), std::move(arg))
    {
    }

    std::shared_ptr<ElementBase> createElement() const override { return std::make_shared<PlainElement<T>>(*this); }
    [[nodiscard]] const ValueCore<T>& core() const { return static_cast<const ValueCore<T>&>(*m_core); }

    [[nodiscard]] Override overrideWith(std::function<T(Ref&)> create) const
    {
        // Origin and argument together name the target: for a family member the origin is the
        // family's core, and m_arg narrows the override to this one member. The stored function
        // type is the one PlainElement::build asks for.
        return Override(origin(), m_arg, std::make_shared<const std::function<T(Ref&)>>(std::move(create)));
    }
    [[nodiscard]] Override overrideWithValue(T value) const
    {
        return overrideWith([value = std::move(value)](Ref&) { return value; });
    }
};

template<typename T>
void PlainElement<T>::build()
{
    const auto* replaced = this->template overridePayload<std::function<T(Ref&)>>();
    try {
        // An exception from the function, including one rethrown by a watched provider's failure,
        // becomes this element's error. It then reappears in whoever reads the value, so failures
        // travel along the dependencies.
        this->setValue(replaced ? (*replaced)(this->ref()) : m_provider.core().create(this->ref()));
    } catch (...) {
        this->setError(std::current_exception());
    }
}

template<typename T, typename A>
class ProviderFamily final : public FamilyBase {
public:
    // The function is wrapped once for the whole family. Each member's build takes its own
    // argument from the Ref, which throws if the stored type is not A.
    ProviderFamily(QString name, std::function<T(Ref&, const A&)> create, Lifetime lifetime = Lifetime::autoDispose)
        : FamilyBase(std::make_shared<const ValueCore<T>>(
              std::move(name), lifetime,
              [create = std::move(create)](Ref& ref) { return create(ref, ref.argument<A>()); }))
    {
    }
    [[nodiscard]] Provider<T> operator()(A arg) const
    {
        return Provider<T>(m_core, makeArg<A>(std::move(arg)));
    }
};

// ---- class notifier providers ------------------------------------------------------------

template<typename N>
class NotifierProvider;

template<typename N>
class NotifierElement final : public ValueElement<typename N::State> {
public:
    using T = typename N::State;
    explicit NotifierElement(NotifierProvider<N> p)
        : m_provider(std::move(p))
    {
    }
    const ProviderBase& provider() const override { return m_provider; }
    [[nodiscard]] std::shared_ptr<N> notifier() const { return m_notifier; }

protected:
    void build() override
    {
        const auto* seed = this->template overridePayload<std::function<T(Ref&)>>();
        auto n = std::make_shared<N>();
        // Linked before build runs, so the notifier can use ref() and read or set its state from
        // within it. The cast is needed because the friendship is granted by NotifierBase, not by
        // the derived class.
        static_cast<NotifierBase&>(*n).m_element = this;
        // Stored before setValue, so on a rebuild it is the new instance's updateShouldNotify that
        // compares the previous state with the new one.
        m_notifier = n;
        try {
            // With an override the notifier is still created and linked, so its methods work; its
            // own build is merely not called.
            this->setValue(seed ? (*seed)(this->ref()) : n->build(this->ref()));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }
    void teardown() override
    {
        // Others may hold this instance through notifier(), so dropping our pointer alone would
        // leave them linked to the element. Detaching first saves the last state and makes their
        // later writes throw.
        if (m_notifier)
            static_cast<NotifierBase&>(*m_notifier).detach();
        m_notifier.reset();
    }
    bool shouldNotify(const T& previous, const T& next) const override
    {
        return m_notifier ? m_notifier->updateShouldNotify(previous, next) : !valuesEqual(previous, next);
    }

private:
    NotifierProvider<N> m_provider;
    std::shared_ptr<N> m_notifier;
};

// A provider whose state is held by a notifier of class N (made fresh for every build).
template<typename N>
class NotifierProvider : public ProviderBase, public Selectable<NotifierProvider<N>, typename N::State> {
public:
    using NotifierType = N;
    using Value = typename N::State;
    using ElementType = NotifierElement<N>;

    explicit NotifierProvider(QString name, Lifetime lifetime = Lifetime::autoDispose)
        : ProviderBase(std::make_shared<const ProviderCore>(std::move(name), lifetime), nullptr)
    {
    }
    NotifierProvider(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const ArgBase> arg)
        : ProviderBase(std::move(core), std::move(arg))
    {
    }

    std::shared_ptr<ElementBase> createElement() const override { return std::make_shared<NotifierElement<N>>(*this); }
    [[nodiscard]] NotifierOf<NotifierProvider> notifier() const { return {*this}; }

    // Seeds the first state: replaces the notifier's build (for every rebuild too).
    [[nodiscard]] Override overrideWithBuild(std::function<Value(Ref&)> build) const
    {
        return Override(origin(), m_arg, std::make_shared<const std::function<Value(Ref&)>>(std::move(build)));
    }
    [[nodiscard]] Override overrideWithValue(Value value) const
    {
        return overrideWithBuild([value = std::move(value)](Ref&) { return value; });
    }
};

template<typename N, typename A>
class NotifierFamily final : public FamilyBase {
public:
    explicit NotifierFamily(QString name, Lifetime lifetime = Lifetime::autoDispose)
        : FamilyBase(std::make_shared<const ProviderCore>(std::move(name), lifetime))
    {
    }
    [[nodiscard]] NotifierProvider<N> operator()(A arg) const
    {
        return NotifierProvider<N>(m_core, makeArg<A>(std::move(arg)));
    }
};

// ---- asynchronous providers --------------------------------------------------------------

template<typename T>
class FutureProvider;

template<typename T>
class FutureElement final : public AsyncElement<T> {
public:
    explicit FutureElement(FutureProvider<T> p)
        : m_provider(std::move(p))
    {
    }
    const ProviderBase& provider() const override { return m_provider; }

protected:
    void build() override;

private:
    FutureProvider<T> m_provider;
};

// A provider of an asynchronous value: loading, then data or error.
template<typename T>
class FutureProvider : public ProviderBase, public Selectable<FutureProvider<T>, AsyncValue<T>> {
public:
    using Value = AsyncValue<T>;
    using ElementType = AsyncElement<T>;
    using Create = std::function<QCoro::Task<T>(Ref&)>;

    // The core is a ValueCore whose created type is the task itself, which lets providers and
    // families share one core type for both kinds of build function.
    FutureProvider(QString name, Create create, Lifetime lifetime = Lifetime::autoDispose)
        : ProviderBase(std::make_shared<const ValueCore<QCoro::Task<T>>>(std::move(name), lifetime, std::move(create)), nullptr)
    {
    }
    FutureProvider(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const ArgBase> arg)
        : ProviderBase(std::move(core), std::move(arg))
    {
    }

    std::shared_ptr<ElementBase> createElement() const override { return std::make_shared<FutureElement<T>>(*this); }
    [[nodiscard]] const ValueCore<QCoro::Task<T>>& core() const
    {
        return static_cast<const ValueCore<QCoro::Task<T>>&>(*m_core);
    }
    [[nodiscard]] FutureOf<FutureProvider> future() const { return {*this}; }
    [[nodiscard]] Override overrideWith(Create create) const
    {
        return Override(origin(), m_arg, std::make_shared<const Create>(std::move(create)));
    }
};

template<typename T>
void FutureElement<T>::build()
{
    this->beginLoading();
    // Read after beginLoading, which raised it. The catch covers a function that throws before it
    // returns a task; failures inside the task are handled by run.
    const auto generation = this->generation();
    try {
        const auto* replaced = this->template overridePayload<typename FutureProvider<T>::Create>();
        this->startTask(replaced ? (*replaced)(this->ref()) : m_provider.core().create(this->ref()));
    } catch (...) {
        this->failWith(generation, std::current_exception());
    }
}

template<typename T, typename A>
class FutureFamily final : public FamilyBase {
public:
    // The argument is passed by value, unlike in ProviderFamily, because a task may run on after
    // this call. A coroutine that takes it by value owns it in its frame; one that took it by
    // reference would refer to the call's copy, which ends when the call returns.
    FutureFamily(QString name, std::function<QCoro::Task<T>(Ref&, A)> create, Lifetime lifetime = Lifetime::autoDispose)
        : FamilyBase(std::make_shared<const ValueCore<QCoro::Task<T>>>(
              std::move(name), lifetime,
              [create = std::move(create)](Ref& ref) { return create(ref, ref.argument<A>()); }))
    {
    }
    [[nodiscard]] FutureProvider<T> operator()(A arg) const
    {
        return FutureProvider<T>(m_core, makeArg<A>(std::move(arg)));
    }
};

template<typename N>
class AsyncNotifierProvider;

template<typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::ValueType> {
public:
    using T = typename N::ValueType;
    explicit AsyncNotifierElement(AsyncNotifierProvider<N> p)
        : m_provider(std::move(p))
    {
    }
    const ProviderBase& provider() const override { return m_provider; }
    [[nodiscard]] std::shared_ptr<N> notifier() const { return m_notifier; }

protected:
    void build() override
    {
        auto n = std::make_shared<N>();
        static_cast<NotifierBase&>(*n).m_element = this;
        m_notifier = n;
        // The notifier is already linked, so the change to loading is judged by the new instance's
        // updateShouldNotify.
        this->beginLoading();
        const auto generation = this->generation();
        try {
            // The return type tells the two notifier kinds apart. A void build is a stream's: no
            // task is started, and the state stays loading until the notifier emits, which it may
            // do while build still runs.
            if constexpr (std::is_void_v<decltype(n->build(this->ref()))>)
                n->build(this->ref());
            else
                this->startTask(n->build(this->ref()));
        } catch (...) {
            this->failWith(generation, std::current_exception());
        }
    }
    void teardown() override
    {
        if (m_notifier)
            static_cast<NotifierBase&>(*m_notifier).detach();
        m_notifier.reset();
    }
    bool shouldNotify(const AsyncValue<T>& previous, const AsyncValue<T>& next) const override
    {
        return m_notifier ? m_notifier->updateShouldNotify(previous, next) : !valuesEqual(previous, next);
    }

private:
    AsyncNotifierProvider<N> m_provider;
    std::shared_ptr<N> m_notifier;
};

// A provider of an AsyncNotifier or StreamNotifier of class N.
template<typename N>
class AsyncNotifierProvider : public ProviderBase,
                              public Selectable<AsyncNotifierProvider<N>, AsyncValue<typename N::ValueType>> {
public:
    using NotifierType = N;
    using Value = AsyncValue<typename N::ValueType>;
    using ElementType = AsyncElement<typename N::ValueType>;

    explicit AsyncNotifierProvider(QString name, Lifetime lifetime = Lifetime::autoDispose)
        : ProviderBase(std::make_shared<const ProviderCore>(std::move(name), lifetime), nullptr)
    {
    }
    AsyncNotifierProvider(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const ArgBase> arg)
        : ProviderBase(std::move(core), std::move(arg))
    {
    }

    std::shared_ptr<ElementBase> createElement() const override
    {
        return std::make_shared<AsyncNotifierElement<N>>(*this);
    }
    [[nodiscard]] NotifierOf<AsyncNotifierProvider> notifier() const { return {*this}; }
    [[nodiscard]] FutureOf<AsyncNotifierProvider> future() const { return {*this}; }
};

template<typename N, typename A>
class AsyncNotifierFamily final : public FamilyBase {
public:
    explicit AsyncNotifierFamily(QString name, Lifetime lifetime = Lifetime::autoDispose)
        : FamilyBase(std::make_shared<const ProviderCore>(std::move(name), lifetime))
    {
    }
    [[nodiscard]] AsyncNotifierProvider<N> operator()(A arg) const
    {
        return AsyncNotifierProvider<N>(m_core, makeArg<A>(std::move(arg)));
    }
};

// ---- watch, read, listen -----------------------------------------------------------------

namespace detail {

// These traits let read, watch and listen pick a branch at compile time. Plain providers need
// none; they are recognised by their base class.
template<typename L>
struct IsSelected : std::false_type { };
template<typename P, typename S, typename F>
struct IsSelected<Selected<P, S, F>> : std::true_type { };
template<typename L>
struct IsNotifierOf : std::false_type { };
template<typename P>
struct IsNotifierOf<NotifierOf<P>> : std::true_type { };
template<typename L>
struct IsFutureOf : std::false_type { };
template<typename P>
struct IsFutureOf<FutureOf<P>> : std::true_type { };

template<typename T, typename F>
std::function<void(const T*, const T&)> normalizeListener(F&& fn)
{
    using Fn = std::decay_t<F>;
    // Tried from the most to the fewest parameters, so a callable that fits several forms gets the
    // previous value too. A callable without parameters is accepted last. The wrappers are
    // mutable, so a listener may keep state of its own between calls.
    if constexpr (std::is_invocable_v<Fn&, const T*, const T&>)
        return std::function<void(const T*, const T&)>(std::forward<F>(fn));
    else if constexpr (std::is_invocable_v<Fn&, const T&>)
        return [fn = Fn(std::forward<F>(fn))](const T*, const T& next) mutable { fn(next); };
    else
        return [fn = Fn(std::forward<F>(fn))](const T*, const T&) mutable { fn(); };
}

// A manual listener: calls back on every notified change of its element.
template<typename T>
class CallbackNode final : public Observer {
public:
    explicit CallbackNode(std::function<void(const T*, const T&)> fn)
        : m_fn(std::move(fn))
    {
    }
    void changed(const void* previous, const void* next) override
    {
        if (!next)
            return; // failures reach watchers, not listeners
        call(static_cast<const T*>(previous), *static_cast<const T*>(next));
    }
    void call(const T* previous, const T& next)
    {
        // Entered here and not in changed, so the immediate first call from listen gets the same
        // treatment as a later notification. The catch keeps a throwing listener from cutting off
        // the observers after it.
        ListenerScope outside;
        try {
            m_fn(previous, next);
        } catch (...) {
            reportListenerFailure(std::current_exception());
        }
    }

private:
    std::function<void(const T*, const T&)> m_fn;
};

// A listener of a projection: calls back only when the projected value changes.
template<typename T, typename S>
class SelectNode final : public Observer {
public:
    SelectNode(std::function<S(const T&)> select, std::function<void(const S*, const S&)> fn, std::optional<S> last)
        : m_select(std::move(select))
        , m_fn(std::move(fn))
        , m_last(std::move(last))
    {
    }
    void changed(const void*, const void* next) override
    {
        // A failure leaves m_last as it is, so a recovery to the same projected value stays
        // silent: last 3, an error, then a value projecting to 3 makes no call.
        if (!next)
            return;
        ListenerScope outside;
        try {
            S n = m_select(*static_cast<const T*>(next));
            if (m_last && valuesEqual(*m_last, n))
                return;
            // m_last moves on before the callback, so a callback that throws does not get the same
            // change reported again. An empty m_last, when the provider had failed at
            // registration, gives a null previous.
            std::optional<S> previous = std::exchange(m_last, std::move(n));
            m_fn(previous ? &*previous : nullptr, *m_last);
        } catch (...) {
            reportListenerFailure(std::current_exception());
        }
    }

private:
    std::function<S(const T&)> m_select;
    std::function<void(const S*, const S&)> m_fn;
    std::optional<S> m_last;
};

// A watch of a projection: a change counts only when the projected value changes. The edge
// holds the projection and the last projected value itself, and a rebuild that watches the
// same projection again refreshes both in place.
template<typename T, typename S, typename F>
class SelectEdge final : public DependencyEdge {
public:
    SelectEdge(const F& fn, S last)
        : m_fn(std::in_place, fn)
        , m_last(std::move(last))
    {
    }
    void reuse(const F& fn, S last)
    {
        m_fn.emplace(fn);
        m_last = std::move(last);
    }

protected:
    bool counts(const void*, const void* next) override
    {
        // A projection that throws counts: the dependent's build meets the failure and holds it.
        try {
            // Example: for a projection to a list's length with m_last at 2, a list with other
            // contents but length 2 returns false and the dependent is not rebuilt; length 3 is
            // stored and counts. The const call matches select, which requires fn to be callable
            // as const.
            S n = std::as_const(*m_fn)(*static_cast<const T*>(next));
            if (valuesEqual(n, m_last))
                return false;
            m_last = std::move(n);
        } catch (...) {
            // A selector that fails counts as a change: the listener reads the failure itself.
        }
        return true;
    }

private:
    std::optional<F> m_fn; // optional: a closure can be copied but not assigned
    S m_last;
};

// A watch of a future: counts when a newer build's result is awaited.
template<typename E>
struct FutureVersionFilter {
    E* element;
    std::uint64_t seen;
    bool operator()(const void*, const void*)
    {
        // Example: with seen at 4, the step from loading to data still has version 4 and does not
        // count, so a build awaiting the future is not restarted by its own result. A new build
        // raises the version to 5, which counts once and is remembered.
        if (element->futureVersion() == seen)
            return false;
        seen = element->futureVersion();
        return true;
    }
};

} // namespace detail

template<typename L>
auto ProviderContainer::read(const L& l)
{
    if constexpr (std::is_base_of_v<ProviderBase, L>) {
        auto& e = static_cast<typename L::ElementType&>(elementFor(l));
        // Returns a copy, so the caller's value is unaffected by later stores. A failed provider
        // rethrows its error here.
        return typename L::Value(e.requireValue());
    } else if constexpr (detail::IsSelected<L>::value) {
        // fn runs on the temporary copy from the inner read. The plain auto return type copies a
        // result that refers into it before the temporary ends.
        return l.fn(read(l.provider));
    } else if constexpr (detail::IsNotifierOf<L>::value) {
        using P = typename L::Source;
        // ValueType is declared by the asynchronous notifiers and not by Notifier, so it selects
        // the right element class. The cast is spelled out because an AsyncNotifierProvider's
        // ElementType is the AsyncElement base, which has no notifier().
        if constexpr (requires { typename P::NotifierType::ValueType; })
            return static_cast<AsyncNotifierElement<typename P::NotifierType>&>(elementFor(l.provider)).notifier();
        else
            return static_cast<NotifierElement<typename P::NotifierType>&>(elementFor(l.provider)).notifier();
    } else {
        static_assert(detail::IsFutureOf<L>::value, "not a listenable of the container");
        return static_cast<typename L::Source::ElementType&>(elementFor(l.provider)).future();
    }
}

template<typename L, typename F>
Subscription ProviderContainer::listen(const L& l, F&& onChange, bool fireImmediately)
{
    if constexpr (std::is_base_of_v<ProviderBase, L>) {
        using T = typename L::Value;
        auto& e = static_cast<typename L::ElementType&>(elementFor(l));
        auto node = std::make_shared<detail::CallbackNode<T>>(detail::normalizeListener<T>(std::forward<F>(onChange)));
        // Attached before the immediate call, so a change that the callback itself makes to the
        // provider is already heard. A failed provider has no value to give, and the first call
        // then waits for its recovery.
        Subscription sub = attach(e, node);
        if (fireImmediately)
            if (const T* v = e.valuePtr())
                node->call(nullptr, *v);
        return sub;
    } else {
        static_assert(detail::IsSelected<L>::value, "listen takes a provider or a projection");
        using P = typename L::Source;
        using T = typename P::Value;
        using S = typename L::Value;
        auto& e = static_cast<typename P::ElementType&>(elementFor(l.provider));
        // The projection at registration is the starting point for comparison, so the listener is
        // not called for a change that leaves it the same. It stays empty for a failed provider.
        // This call is outside any try, so a projection that throws here reaches the caller.
        std::optional<S> current;
        if (const T* v = e.valuePtr())
            current = l.fn(*v);
        auto fn = detail::normalizeListener<S>(std::forward<F>(onChange));
        if (fireImmediately && current) {
            detail::ListenerScope outside;
            try {
                fn(nullptr, *current);
            } catch (...) {
                detail::reportListenerFailure(std::current_exception());
            }
        }
        return attach(e, std::make_shared<detail::SelectNode<T, S>>(l.fn, std::move(fn), std::move(current)));
    }
}

template<typename L, typename F>
void ProviderContainer::listen(QObject* owner, const L& l, F&& onChange, bool fireImmediately)
{
    using V = typename L::Value;
    auto fn = detail::normalizeListener<V>(std::forward<F>(onChange));
    QPointer<QObject> guard(owner);
    // The QPointer turns null when the owner is destroyed, so a callback still arriving after that
    // does nothing. The listener was normalised beforehand, which lets this wrapper use the
    // two-parameter form for each kind of callable.
    bindToLifetime(owner, listen(l, [guard, fn = std::move(fn)](const V* previous, const V& next) {
        if (guard)
            fn(previous, next);
    }, fireImmediately));
}

template<typename L>
auto Ref::watch(const L& l)
{
    ProviderContainer& c = container();
    if constexpr (std::is_base_of_v<ProviderBase, L>) {
        auto& e = static_cast<typename L::ElementType&>(c.elementFor(l));
        // The edge comes before the value is taken: if requireValue rethrows a failure, this
        // provider is already linked and rebuilds when the source recovers.
        addDependency(e, {});
        return typename L::Value(e.requireValue());
    } else if constexpr (detail::IsSelected<L>::value) {
        using P = typename L::Source;
        using T = typename P::Value;
        using S = typename L::Value;
        auto& e = static_cast<typename P::ElementType&>(c.elementFor(l.provider));
        const T* v = e.valuePtr();
        if (!v) {
            // A plain edge serves here because there is no projected value to compare with. The
            // next line throws, as valuePtr is null exactly when requireValue fails, so v is not
            // dereferenced below.
            addDependency(e, {}); // hear of the recovery
            (void)e.requireValue(); // rethrows the failure
        }
        S current = [&] {
            try {
                return S(l.fn(*v));
            } catch (...) {
                addDependency(e, {}); // hear of a value the projection takes again
                throw;
            }
        }();
        using Edge = detail::SelectEdge<T, S, std::decay_t<decltype(l.fn)>>;
        // The edge class contains the closure's type, so a rebuild running the same watch
        // expression finds its former edge and refreshes the function and value in place. Both
        // lambdas copy current, which is still needed for the return.
        addDependencyThrough<Edge>(
            e, [&](Edge& edge) { edge.reuse(l.fn, current); },
            [&] { return std::make_shared<Edge>(l.fn, current); });
        return current;
    } else if constexpr (detail::IsFutureOf<L>::value) {
        using E = typename L::Source::ElementType;
        auto& e = static_cast<E&>(c.elementFor(l.provider));
        // The version is read after elementFor brought the source up to date, so the filter starts
        // from the build whose future is returned below.
        addDependency(e, detail::FutureVersionFilter<E>{&e, e.futureVersion()});
        return e.future();
    } else {
        // A notifier accessor ends up here and is read without an edge: this provider gets the
        // instance but is not rebuilt by its state changes.
        return c.read(l);
    }
}

template<typename L>
auto Ref::read(const L& l)
{
    return container().read(l);
}

template<typename L, typename F>
void Ref::listen(const L& l, F&& onChange, bool fireImmediately)
{
    Subscription sub = container().listen(l, std::forward<F>(onChange), fireImmediately);
    // The element owns the subscription, so the caller has nothing to keep. Destroying the entry
    // closes it, which ends the callbacks.
    element().extras().subscriptions.push_back(std::move(sub));
}

} // namespace kolven::reactive
