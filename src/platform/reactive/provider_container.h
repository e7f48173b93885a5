#pragma once

#include "platform/runtime/error.h"

#include "platform/reactive/container_storage.h"
#include "platform/reactive/value_traits.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace kolven::reactive {

class DependencyEdge;
class ElementBase;
class ProviderContainer;
class Ref;

namespace detail {
// Logs a failure thrown by a listener; listeners never break a notification.
void reportListenerFailure(const std::exception_ptr& e);
// Held while a listener runs: it is outside every build, even when the change it hears was made
// by a build still running, so it may read that provider and gets what it was told.
class ListenerScope {
public:
    ListenerScope();
    ~ListenerScope();
    ListenerScope(const ListenerScope&) = delete;
    ListenerScope& operator=(const ListenerScope&) = delete;

private:
    ElementBase* m_outer;
};
} // namespace detail

// Misuse of the container: a ref used after disposal, a circular dependency, a write to a
// disposed notifier, a scoped provider read without its override.
class StateError : public runtime::Error {
public:
    explicit StateError(const std::string& what) : runtime::Error(QStringLiteral("state"), QString::fromStdString(what)) { }
    explicit StateError(const QString& what) : runtime::Error(QStringLiteral("state"), what) { }
    explicit StateError(const char* what) : runtime::Error(QStringLiteral("state"), QString::fromUtf8(what)) { }
};

enum class Lifetime { autoDispose, keepAlive };

// What a provider and all members of its family share: the name, the lifetime and the build.
struct ProviderCore {
    ProviderCore(QString n, Lifetime l)
        : name(std::move(n))
        , autoDispose(l == Lifetime::autoDispose)
    {
    }
    virtual ~ProviderCore() = default;
    QString name;
    bool autoDispose;
};

// A provider object: a constant identity for one entry of the container. A family member is
// identified by its family and its argument, so equal arguments reach the same entry.
class ProviderBase {
public:
    virtual ~ProviderBase() = default;
    // Movable too: a member provider made for one watch hands its identity on without touching
    // the shared counts.
    ProviderBase(const ProviderBase&) = default;
    ProviderBase(ProviderBase&&) noexcept = default;
    ProviderBase& operator=(const ProviderBase&) = default;
    ProviderBase& operator=(ProviderBase&&) noexcept = default;

    [[nodiscard]] const QString& name() const { return m_core->name; }
    [[nodiscard]] bool isAutoDispose() const { return m_core->autoDispose; }
    [[nodiscard]] bool isFamilyMember() const { return m_arg != nullptr; }
    [[nodiscard]] const ArgBase* argument() const { return m_arg.get(); }
    // The provider's or, for a member, the family's shared core.
    [[nodiscard]] const void* origin() const { return m_core.get(); }
    // "name", or "name(arg)" for a family member.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] std::size_t keyHash() const;

    friend bool operator==(const ProviderBase& a, const ProviderBase& b);

    [[nodiscard]] virtual std::shared_ptr<ElementBase> createElement() const = 0;

protected:
    ProviderBase(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const ArgBase> arg)
        : m_core(std::move(core))
        , m_arg(std::move(arg))
    {
    }
    std::shared_ptr<const ProviderCore> m_core;
    std::shared_ptr<const ArgBase> m_arg;
};

// A family object: makes member providers for arguments; its text form is its name.
class FamilyBase {
public:
    virtual ~FamilyBase() = default;
    [[nodiscard]] const QString& name() const { return m_core->name; }
    [[nodiscard]] bool isAutoDispose() const { return m_core->autoDispose; }
    [[nodiscard]] QString toString() const { return m_core->name; }
    [[nodiscard]] const void* origin() const { return m_core.get(); }

protected:
    explicit FamilyBase(std::shared_ptr<const ProviderCore> core)
        : m_core(std::move(core))
    {
    }
    std::shared_ptr<const ProviderCore> m_core;
};

// Replaces the build of one provider (or of one family member) in the container that is made
// with it. Made by the typed providers (overrideWithValue, overrideWithBuild, ...).
class Override {
public:
    Override(const void* origin, std::shared_ptr<const ArgBase> arg, std::shared_ptr<const void> payload)
        : m_origin(origin)
        , m_arg(std::move(arg))
        , m_payload(std::move(payload))
    {
    }
    [[nodiscard]] bool matches(const ProviderBase& p) const;
    [[nodiscard]] const void* payload() const { return m_payload.get(); }

private:
    const void* m_origin;
    std::shared_ptr<const ArgBase> m_arg;
    std::shared_ptr<const void> m_payload;
};

// Something that hears about changes of one element: a dependent's edge or a listener.
// previous is null for the first value after an error; next is null when the element failed.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void changed(const void* previous, const void* next) = 0;
    // The element that depends through this observer, for dependency edges.
    [[nodiscard]] virtual ElementBase* dependent() const { return nullptr; }

private:
    friend class ElementBase;
    friend class ProviderContainer;
    friend class Subscription;
    friend class Ref;
    ElementBase* m_source = nullptr;
    std::size_t m_index = 0; // slot in the source's observer list
};

// The observer through which an element depends on another: a change that counts marks the
// dependent for a rebuild. A failure of the source always counts. A rebuild that watches the
// same source again takes its edge back.
class DependencyEdge : public Observer {
public:
    void changed(const void* previous, const void* next) final;
    [[nodiscard]] ElementBase* dependent() const final { return m_dependent; }

protected:
    // Whether a change to a value (next is never null here) counts for the dependent; a plain
    // watch counts every change.
    [[nodiscard]] virtual bool counts(const void* previous, const void* next) { return true; }

private:
    friend class ElementBase;
    friend class ProviderContainer;
    friend class Ref;
    ElementBase* m_dependent = nullptr;
};

// A manual listener registration. Closing it (or destroying it) stops the callbacks; the last
// listener of an auto-disposed provider leaving schedules the provider's disposal.
class Subscription {
public:
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& o) noexcept = default;
    Subscription& operator=(Subscription&& o) noexcept
    {
        if (this != &o) {
            close();
            m_node = std::move(o.m_node);
            m_element = std::move(o.m_element);
        }
        return *this;
    }
    ~Subscription() { close(); }

    void close();
    [[nodiscard]] bool isActive() const;

private:
    friend class ProviderContainer;
    Subscription(std::shared_ptr<Observer> node, std::weak_ptr<ElementBase> element)
        : m_node(std::move(node))
        , m_element(std::move(element))
    {
    }
    std::shared_ptr<Observer> m_node;
    std::weak_ptr<ElementBase> m_element;
};

// Keeps an auto-disposed provider alive while open. Links end with the state they were made
// for: a rebuild or an invalidation drops them.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    void close();

private:
    friend class Ref;
    KeepAliveLink(std::weak_ptr<ElementBase> e, std::uint64_t epoch)
        : m_element(std::move(e))
        , m_epoch(epoch)
    {
    }
    std::weak_ptr<ElementBase> m_element;
    std::uint64_t m_epoch = 0;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
};

// The handle a build function gets: watch, read and listen to other providers, register
// clean-up, keep the provider alive, invalidate. Valid while its element is mounted. It is its
// element seen by the build (an empty base of it), so it costs the element no room.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Reads and depends on the value: this provider rebuilds when it changes.
    template<typename L>
    auto watch(const L& listenable);
    // Reads without depending.
    template<typename L>
    auto read(const L& listenable);
    // Listens for as long as the current build's state lives.
    template<typename L, typename F>
    void listen(const L& listenable, F&& onChange, bool fireImmediately = false);

    // Runs fn when this state is discarded: before a rebuild and at disposal.
    void onDispose(std::function<void()> fn);
    [[nodiscard]] KeepAliveLink keepAlive();
    void invalidateSelf(bool asReload = false);
    template<typename P>
    void invalidate(const P& provider, bool asReload = false);

    [[nodiscard]] bool mounted() const;
    // True while building after an invalidation of an existing state not asked as a reload.
    [[nodiscard]] bool isRefresh() const;
    // The argument of a family member.
    template<typename A>
    [[nodiscard]] const A& argument() const;
    [[nodiscard]] ProviderContainer& container() const;
    [[nodiscard]] ElementBase& element() const;

    // Adds an edge from dep to this element; predicate (may be empty) decides per change
    // whether it counts. Used by the typed watch functions.
    void addDependency(ElementBase& dep, std::function<bool(const void*, const void*)> predicate);
    // Adds an edge of class E (a DependencyEdge that filters changes itself) from dep: the last
    // build's E from dep is taken back after reuse(edge) refreshed it, else make() gives one.
    template<typename E, typename Reuse, typename Make>
    void addDependencyThrough(ElementBase& dep, Reuse&& reuse, Make&& make);

private:
    friend class ElementBase;
    Ref() = default;
    void requireMounted() const;
    // A deaf edge of the last build from dep whose class is kind, or null.
    DependencyEdge* spareEdge(ElementBase& dep, const std::type_info& kind);
    void takeEdge(ElementBase& dep, DependencyEdge& edge);
    void addEdge(ElementBase& dep, std::shared_ptr<DependencyEdge> edge);
};

// One entry of the container: state, dependencies, observers and lifecycle. Typed subclasses
// hold the value. UI thread only. The common part is kept to two cache lines: a publish reads
// nearly all of it, and the typed value right after it.
class ElementBase : public std::enable_shared_from_this<ElementBase>, private Ref {
public:
    ElementBase();
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    [[nodiscard]] virtual const ProviderBase& provider() const = 0;
    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] bool hasObservers() const { return m_liveObservers > 0; }
    [[nodiscard]] ProviderContainer* container() const { return m_container; }
    [[nodiscard]] Ref& ref() { return *this; }
    [[nodiscard]] bool isBuilding() const { return m_building; }

protected:
    // Computes the state and stores it; the first stored state notifies nobody.
    virtual void build() = 0;
    // Before a rebuild and at disposal: the state made by the last build goes away.
    virtual void teardown() { }
    // After the final teardown.
    virtual void disposed() { }
    // A dependency changed or the element was invalidated: in-flight work is now stale.
    virtual void markedStale() { }
    // Work that waits for this element (a pending future) keeps it in use.
    [[nodiscard]] virtual bool hasWaiters() const { return false; }

    void notifyObservers(const void* previous, const void* next);
    // Schedules disposal when nothing uses this element any more (after waiters left).
    void releaseIfUnused();

private:
    friend class ProviderContainer;
    friend class Ref;
    friend class Subscription;
    friend class KeepAliveLink;
    friend class DependencyEdge;

    using Edge = DependencyEdge;

    void addObserver(std::shared_ptr<Observer> o);
    void removeObserver(Observer* o);
    void compactObservers();
    // More than half of the observer slots are empty (see removeObserver).
    [[nodiscard]] bool mostlyGaps() const { return m_observers.size() > 2 * std::size_t(m_liveObservers); }
    [[nodiscard]] bool inUse() const
    {
        return m_liveObservers > 0 || (m_extras && m_extras->keepAliveLinks > 0) || hasWaiters();
    }
    void raiseDepthAbove(int depth);

    // What few builds register, made on the first registration: most elements never need it,
    // and leaving it out keeps the element's hot part small.
    struct Extras {
        std::vector<std::function<void()>> onDispose;
        std::vector<Subscription> subscriptions;
        int keepAliveLinks = 0;
        std::uint64_t linkEpoch = 1;
    };
    Extras& extras();

    ProviderContainer* m_container = nullptr;
    detail::SmallSharedList<Edge> m_dependencies;
    detail::SharedSlots<Observer> m_observers;
    std::uint32_t m_liveObservers = 0;
    int m_notifying = 0;
    int m_depth = 0;
    std::unique_ptr<Extras> m_extras;
    std::uint64_t m_seq = 0;
    bool m_mounted = false;
    bool m_dirty = false;
    bool m_building = false;
    bool m_queued = false;
    bool m_disposeScheduled = false;
    bool m_refreshing = false;
    bool m_refreshPending = false;

protected:
    bool m_overrideChecked = false; // for the typed layer: its override was looked up
};

inline ElementBase& Ref::element() const
{
    return static_cast<ElementBase&>(const_cast<Ref&>(*this));
}

// The state container: owns the elements of the providers read through it. A child container
// made with overrides owns the overridden providers and resolves all others in its parent.
// UI thread only; a parent must outlive its children.
class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template<typename L>
    auto read(const L& listenable);
    // Calls onChange(previous, next) (previous a pointer, null for the first call) or
    // onChange(next) on every notified change; with fireImmediately once at once.
    template<typename L, typename F>
    [[nodiscard]] Subscription listen(const L& listenable, F&& onChange, bool fireImmediately = false);
    // The same, ending with the lifetime of owner.
    template<typename L, typename F>
    void listen(QObject* owner, const L& listenable, F&& onChange, bool fireImmediately = false);

    // Discards the state; a watched provider rebuilds at once, an unwatched auto-disposed one
    // is disposed, an unwatched kept one rebuilds on its next read.
    void invalidate(const ProviderBase& provider, bool asReload = false);
    void invalidate(const FamilyBase& family, bool asReload = false);
    template<typename P>
    auto refresh(const P& provider)
    {
        invalidate(provider);
        return read(provider);
    }

    [[nodiscard]] bool exists(const ProviderBase& provider) const;
    [[nodiscard]] std::size_t elementCount() const { return m_elements.size(); }
    [[nodiscard]] ProviderContainer* parent() const { return m_parent; }

    // The element of provider, created and brought up to date. For the typed layer.
    [[nodiscard]] ElementBase& elementFor(const ProviderBase& provider);
    // The override that this container (or an ancestor owning the provider) has for provider.
    [[nodiscard]] const Override* overrideFor(const ProviderBase& provider) const;
    // Ties sub to owner's lifetime.
    static void bindToLifetime(QObject* owner, Subscription sub);
    Subscription attach(ElementBase& e, std::shared_ptr<Observer> node);

private:
    friend class ElementBase;
    friend class Ref;
    friend class Subscription;
    friend class KeepAliveLink;
    friend class DependencyEdge;

    struct Key {
        const void* origin;
        const ArgBase* arg;
        std::size_t hash;
        friend bool operator==(const Key& a, const Key& b)
        {
            if (a.origin != b.origin || a.hash != b.hash)
                return false;
            if (a.arg == b.arg)
                return true;
            return a.arg && b.arg && a.arg->equals(*b.arg);
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return k.hash; }
    };
    static Key keyOf(const ProviderBase& p) { return Key{p.origin(), p.argument(), p.keyHash()}; }

    ProviderContainer* ownerFor(const ProviderBase& p);
    const ProviderContainer* ownerFor(const ProviderBase& p) const;
    bool hasOwnOverride(const ProviderBase& p) const;
    ProviderContainer& root() { return m_parent ? m_parent->root() : *this; }

    void rebuild(ElementBase& e);
    // The same, for an element its caller keeps alive.
    void rebuildHeld(ElementBase& e);
    void markDirty(ElementBase& e);
    void enqueue(ElementBase& e);
    void flush();
    // Ends the state of the last build; keepDependencies leaves its edges for a rebuild to take back.
    void teardownState(ElementBase& e, bool keepDependencies = false);
    void detachDependencies(ElementBase& e);
    void scheduleDisposeCheck(ElementBase& e);
    void disposeElement(ElementBase& e);
    void invalidateElement(ElementBase& e, bool asReload);

    ProviderContainer* m_parent = nullptr;
    std::vector<Override> m_overrides;
    using ElementMap = std::unordered_map<Key, std::shared_ptr<ElementBase>, KeyHash, std::equal_to<Key>,
                                          detail::PoolAllocator<std::pair<const Key, std::shared_ptr<ElementBase>>>>;
    detail::NodePool m_nodePool; // before the map: its nodes live in it
    ElementMap m_elements{0, KeyHash{}, std::equal_to<Key>{}, ElementMap::allocator_type(&m_nodePool)};
    // Root only: rebuild queue, a min-heap by depth (when queued), then creation.
    struct Queued {
        int depth;
        std::uint64_t seq;
        ElementBase* element;
    };
    std::vector<Queued> m_queue;
    // Root only: elements disposed while queued or being rebuilt by flush; the queue holds them
    // by plain pointer, so they are kept until the flush ends.
    std::vector<std::shared_ptr<ElementBase>> m_parked;
    ElementBase* m_flushed = nullptr;
    bool m_flushing = false;
    int m_buildDepth = 0;
    std::uint64_t m_nextSeq = 1;
    bool m_tearingDown = false; // no disposal is scheduled while the container itself goes
};

template<typename A>
const A& Ref::argument() const
{
    const ArgBase* a = element().provider().argument();
    if (!a || a->type() != typeid(A))
        throw StateError("provider " + element().provider().toString().toStdString() + " has no argument of the asked type");
    return static_cast<const Arg<A>*>(a)->value;
}

template<typename P>
void Ref::invalidate(const P& provider, bool asReload)
{
    container().invalidate(provider, asReload);
}

template<typename E, typename Reuse, typename Make>
void Ref::addDependencyThrough(ElementBase& dep, Reuse&& reuse, Make&& make)
{
    if (DependencyEdge* spare = spareEdge(dep, typeid(E))) {
        // Refreshed before it listens again, so a refresh that throws leaves it deaf.
        reuse(static_cast<E&>(*spare));
        takeEdge(dep, *spare);
    } else {
        addEdge(dep, make());
    }
}

} // namespace kolven::reactive
