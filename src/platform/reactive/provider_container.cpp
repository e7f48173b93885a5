#include "platform/reactive/provider_container.h"

#include "platform/runtime/scheduler.h"

#include <QDebug>

#include <algorithm>
#include <utility>
#include <vector>

namespace kolven::reactive {

namespace detail {
void reportListenerFailure(const std::exception_ptr& e)
{
    qWarning().noquote() << "state container: a listener failed:" << runtime::errorText(e);
}
} // namespace detail

namespace {

template<typename F>
void guarded(const char* what, const ProviderBase& provider, F&& fn)
{
    try {
        fn();
    } catch (...) {
        // The name is made only here: every build passes through, and naming costs more than it.
        qWarning().noquote() << "state container:" << what << "of" << provider.toString() << "failed:"
                             << runtime::errorText(std::current_exception());
    }
}

// The element whose build is running on this thread, innermost first.
thread_local ElementBase* tBuildingElement = nullptr;

// Listeners running on this thread, outermost first (see ListenerScope).
thread_local int tListenerDepth = 0;

// The builds running on this thread, outermost first, each with the listeners running when it began.
thread_local std::vector<std::pair<const ElementBase*, int>> tBuilds;

// A running build met again is a cycle unless a listener came between: that listener heard the
// build's announced value and may read it, and so may what the listener builds.
bool reachesItself(const ElementBase& building)
{
    if (!tBuildingElement)
        return false;
    for (auto it = tBuilds.rbegin(); it != tBuilds.rend(); ++it)
        if (it->first == &building)
            return it->second == tListenerDepth;
    return true;
}

// Notifications call observers through plain pointers: an observer removed while one runs is
// parked here until the outermost notification of the thread ends.
thread_local int tNotifying = 0;
thread_local bool tHasRetired = false;

std::vector<std::shared_ptr<Observer>>& retiredObservers()
{
    thread_local std::vector<std::shared_ptr<Observer>> retired;
    return retired;
}

void retire(std::shared_ptr<Observer> o)
{
    retiredObservers().push_back(std::move(o));
    tHasRetired = true;
}

void dropRetired()
{
    tHasRetired = false;
    auto retired = std::move(retiredObservers());
    retiredObservers().clear();
    retired.clear(); // destructors may remove observers of their own
}

// A watch whose changes count by a predicate (kept off the plain edge, which every watch makes).
class PredicateEdge final : public DependencyEdge {
public:
    explicit PredicateEdge(std::function<bool(const void*, const void*)> predicate)
        : m_predicate(std::move(predicate))
    {
    }
    void reuse(std::function<bool(const void*, const void*)> predicate) { m_predicate = std::move(predicate); }

protected:
    bool counts(const void* previous, const void* next) override { return m_predicate(previous, next); }

private:
    std::function<bool(const void*, const void*)> m_predicate;
};

class SubscriptionHolder final : public QObject {
public:
    SubscriptionHolder(QObject* parent, Subscription s)
        : QObject(parent)
        , m_sub(std::move(s))
    {
    }

private:
    Subscription m_sub;
};

} // namespace

namespace detail {
ListenerScope::ListenerScope()
    : m_outer(std::exchange(tBuildingElement, nullptr))
{
    ++tListenerDepth;
}
ListenerScope::~ListenerScope()
{
    --tListenerDepth;
    tBuildingElement = m_outer;
}
} // namespace detail

// ---- providers ---------------------------------------------------------------------------

QString ProviderBase::toString() const
{
    if (!m_arg)
        return m_core->name;
    return m_core->name + QLatin1Char('(') + m_arg->text() + QLatin1Char(')');
}

std::size_t ProviderBase::keyHash() const
{
    const auto base = std::hash<const void*>{}(m_core.get());
    return m_arg ? detail::hashCombine(base, m_arg->hash()) : base;
}

bool operator==(const ProviderBase& a, const ProviderBase& b)
{
    if (a.m_core != b.m_core)
        return false;
    if (a.m_arg == b.m_arg)
        return true;
    return a.m_arg && b.m_arg && a.m_arg->equals(*b.m_arg);
}

bool Override::matches(const ProviderBase& p) const
{
    if (p.origin() != m_origin)
        return false;
    if (!m_arg)
        return true; // a plain provider, or every member of a family
    return p.argument() && p.argument()->equals(*m_arg);
}

// ---- subscriptions and links -------------------------------------------------------------

void Subscription::close()
{
    if (!m_node)
        return;
    auto node = std::move(m_node);
    if (auto e = m_element.lock(); e && node->m_source == e.get())
        e->removeObserver(node.get());
    m_element.reset();
}

bool Subscription::isActive() const
{
    return m_node && m_node->m_source != nullptr;
}

void KeepAliveLink::close()
{
    if (*m_closed)
        return;
    *m_closed = true;
    auto e = m_element.lock();
    if (!e || !e->m_mounted || !e->m_extras)
        return;
    ElementBase::Extras& x = *e->m_extras;
    if (x.linkEpoch != m_epoch || x.keepAliveLinks == 0)
        return;
    if (--x.keepAliveLinks == 0 && !e->inUse())
        e->m_container->scheduleDisposeCheck(*e);
}

// ---- ref ---------------------------------------------------------------------------------

// The functions every publish runs start on a fetch line: left where the linker puts them, their
// placement alone moved a publish by a sixth from one build to the next.
[[gnu::aligned(64)]] void DependencyEdge::changed(const void* previous, const void* next)
{
    if (!m_dependent)
        return;
    if (next && !counts(previous, next))
        return;
    m_dependent->m_container->markDirty(*m_dependent);
}

void Ref::requireMounted() const
{
    if (!element().m_mounted)
        throw StateError("ref of " + element().provider().toString().toStdString() + " used after disposal");
}

ProviderContainer& Ref::container() const
{
    requireMounted();
    return *element().m_container;
}

void Ref::onDispose(std::function<void()> fn)
{
    requireMounted();
    element().extras().onDispose.push_back(std::move(fn));
}

KeepAliveLink Ref::keepAlive()
{
    requireMounted();
    ElementBase::Extras& x = element().extras();
    ++x.keepAliveLinks;
    return KeepAliveLink(element().weak_from_this(), x.linkEpoch);
}

void Ref::invalidateSelf(bool asReload)
{
    if (element().m_mounted)
        element().m_container->invalidateElement(element(), asReload);
}

bool Ref::mounted() const
{
    return element().m_mounted;
}

bool Ref::isRefresh() const
{
    return element().m_refreshing;
}

void Ref::addDependency(ElementBase& dep, std::function<bool(const void*, const void*)> predicate)
{
    requireMounted();
    ElementBase& self = element();
    if (&dep == &self)
        throw StateError("provider " + self.provider().toString().toStdString() + " watches itself");
    if (predicate) {
        addDependencyThrough<PredicateEdge>(
            dep, [&](PredicateEdge& edge) { edge.reuse(std::move(predicate)); },
            [&] { return std::make_shared<PredicateEdge>(std::move(predicate)); });
        return;
    }
    // An edge of the previous build (deaf: no dependent) to the same source is taken back; a
    // plain watch already made by this build is enough. Edges of the filtering kinds are left to
    // their own watches.
    DependencyEdge* spare = nullptr;
    for (const auto& edge : self.m_dependencies) {
        const DependencyEdge& candidate = *edge;
        if (candidate.m_source != &dep || typeid(candidate) != typeid(DependencyEdge))
            continue;
        if (edge->m_dependent)
            return;
        if (!spare)
            spare = edge.get();
    }
    if (spare)
        takeEdge(dep, *spare);
    else
        addEdge(dep, std::make_shared<DependencyEdge>());
}

DependencyEdge* Ref::spareEdge(ElementBase& dep, const std::type_info& kind)
{
    requireMounted();
    ElementBase& self = element();
    if (&dep == &self)
        throw StateError("provider " + self.provider().toString().toStdString() + " watches itself");
    for (const auto& edge : self.m_dependencies) {
        const DependencyEdge& candidate = *edge;
        if (candidate.m_source == &dep && !candidate.m_dependent && typeid(candidate) == kind)
            return edge.get();
    }
    return nullptr;
}

void Ref::takeEdge(ElementBase& dep, DependencyEdge& edge)
{
    ElementBase& self = element();
    edge.m_dependent = &self;
    if (self.m_depth <= dep.m_depth)
        self.raiseDepthAbove(dep.m_depth);
}

void Ref::addEdge(ElementBase& dep, std::shared_ptr<DependencyEdge> edge)
{
    ElementBase& self = element();
    self.m_dependencies.push_back(edge);
    dep.addObserver(std::move(edge));
    takeEdge(dep, *self.m_dependencies.back());
}

// ---- element -----------------------------------------------------------------------------

ElementBase::ElementBase() = default;

ElementBase::Extras& ElementBase::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

ElementBase::~ElementBase()
{
    for (auto& o : m_observers)
        if (o)
            o->m_source = nullptr;
}

void ElementBase::addObserver(std::shared_ptr<Observer> o)
{
    o->m_source = this;
    o->m_index = m_observers.size();
    m_observers.push_back(std::move(o));
    ++m_liveObservers;
}

// Removal leaves a gap so it costs O(1) even with thousands of dependents; gaps are squeezed
// out once they make up half the list, keeping the order of the others.
void ElementBase::removeObserver(Observer* o)
{
    const std::size_t i = o->m_index;
    if (o->m_source != this || i >= m_observers.size() || m_observers.get(i) != o)
        return;
    o->m_source = nullptr;
    if (m_notifying > 0)
        retire(m_observers.take(i)); // o may be the observer being called
    else
        m_observers.reset(i);
    --m_liveObservers;
    if (m_notifying == 0 && mostlyGaps())
        compactObservers();
    if (m_mounted && !inUse())
        m_container->scheduleDisposeCheck(*this);
}

void ElementBase::compactObservers()
{
    m_observers.compact([](const auto& o) { return o != nullptr; }, [](const auto& o, std::size_t slot) { o->m_index = slot; });
}

void ElementBase::releaseIfUnused()
{
    if (m_mounted && m_container && !inUse())
        m_container->scheduleDisposeCheck(*this);
}

void ElementBase::raiseDepthAbove(int depth)
{
    m_depth = depth + 1;
    for (const auto& o : m_observers) {
        if (!o)
            continue;
        if (ElementBase* d = o->dependent(); d && d->m_depth <= m_depth)
            d->raiseDepthAbove(m_depth);
    }
}

[[gnu::aligned(64)]] void ElementBase::notifyObservers(const void* previous, const void* next)
{
    {
        // Balanced even when an observer throws, so removals and compaction go on working.
        struct Scope {
            int& notifying;
            explicit Scope(int& n)
                : notifying(n)
            {
                ++notifying;
                ++tNotifying;
            }
            ~Scope()
            {
                if (--tNotifying == 0 && tHasRetired)
                    dropRetired();
                --notifying;
            }
        } scope(m_notifying);
        const std::size_t count = m_observers.size(); // observers added meanwhile hear the next change
        for (std::size_t i = 0; i < count && i < m_observers.size(); ++i) {
            Observer* o = m_observers.get(i); // removal while notifying parks it (see retire)
            if (!o || o->m_source != this)
                continue;
            o->changed(previous, next);
        }
    }
    if (m_notifying == 0 && mostlyGaps())
        compactObservers();
    if (m_container)
        m_container->flush();
}

// ---- container ---------------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : m_overrides(std::move(overrides))
{
}

ProviderContainer::ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides)
    : m_parent(&parent)
    , m_overrides(std::move(overrides))
{
}

ProviderContainer::~ProviderContainer()
{
    m_tearingDown = true;
    std::vector<std::shared_ptr<ElementBase>> all;
    all.reserve(m_elements.size());
    for (auto& [k, e] : m_elements)
        all.push_back(e);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->m_seq > b->m_seq; });
    for (auto& e : all) {
        if (!e->m_mounted)
            continue;
        teardownState(*e);
        e->m_mounted = false;
        e->disposed();
    }
    for (auto& e : all) {
        for (auto& o : e->m_observers)
            if (o)
                o->m_source = nullptr;
        e->m_observers.clear();
        e->m_liveObservers = 0;
    }
    if (m_parent) {
        ProviderContainer& r = root();
        for (auto& e : all)
            if (e->m_queued || r.m_flushed == e.get())
                r.m_parked.push_back(e);
    }
    m_elements.clear();
    if (!m_parent) {
        m_queue.clear();
        m_parked.clear();
    }
}

bool ProviderContainer::hasOwnOverride(const ProviderBase& p) const
{
    return std::any_of(m_overrides.begin(), m_overrides.end(), [&](const Override& o) { return o.matches(p); });
}

ProviderContainer* ProviderContainer::ownerFor(const ProviderBase& p)
{
    if (!m_parent && m_overrides.empty())
        return this;
    for (ProviderContainer* c = this; c; c = c->m_parent)
        if (c->hasOwnOverride(p))
            return c;
    return &root();
}

const ProviderContainer* ProviderContainer::ownerFor(const ProviderBase& p) const
{
    return const_cast<ProviderContainer*>(this)->ownerFor(p);
}

const Override* ProviderContainer::overrideFor(const ProviderBase& p) const
{
    for (const ProviderContainer* c = this; c; c = c->m_parent)
        for (const Override& o : c->m_overrides)
            if (o.matches(p))
                return &o;
    return nullptr;
}

bool ProviderContainer::exists(const ProviderBase& p) const
{
    const ProviderContainer* owner = ownerFor(p);
    auto it = owner->m_elements.find(keyOf(p));
    return it != owner->m_elements.end() && it->second->m_mounted;
}

ElementBase& ProviderContainer::elementFor(const ProviderBase& p)
{
    // A rebuild watching what its last build watched finds the element on its kept edge,
    // without the lookup.
    ProviderContainer* owner = ownerFor(p);
    if (ElementBase* b = tBuildingElement) {
        for (const auto& edge : b->m_dependencies) {
            ElementBase* src = edge->m_source;
            if (edge->m_dependent || !src || !src->m_mounted || src->m_container != owner || !(src->provider() == p))
                continue;
            if (src->m_building) {
                if (!reachesItself(*src))
                    return *src;
                throw StateError("circular dependency on " + p.toString().toStdString());
            }
            if (src->m_dirty)
                src->m_container->rebuild(*src);
            return *src;
        }
    }
    ElementBase* e = nullptr;
    auto it = owner->m_elements.find(keyOf(p));
    if (it == owner->m_elements.end()) {
        std::shared_ptr<ElementBase> created = p.createElement();
        created->m_container = owner;
        created->m_seq = root().m_nextSeq++;
        created->m_mounted = true;
        e = created.get();
        owner->m_elements.emplace(keyOf(created->provider()), std::move(created));
        owner->rebuild(*e);
    } else {
        e = it->second.get();
        if (e->m_building) {
            // A listener hearing this build's own change reads the state it was told of, and so
            // does a build it starts; only a build that reaches itself is a cycle.
            if (!reachesItself(*e))
                return *e;
            throw StateError("circular dependency on " + p.toString().toStdString());
        }
        if (e->m_dirty)
            owner->rebuild(*e);
    }
    if (!e->inUse())
        owner->scheduleDisposeCheck(*e);
    return *e;
}

Subscription ProviderContainer::attach(ElementBase& e, std::shared_ptr<Observer> node)
{
    e.addObserver(node);
    return Subscription(std::move(node), e.weak_from_this());
}

void ProviderContainer::bindToLifetime(QObject* owner, Subscription sub)
{
    if (!owner)
        return; // nothing to tie to: the subscription ends here
    new SubscriptionHolder(owner, std::move(sub));
}

void ProviderContainer::teardownState(ElementBase& e, bool keepDependencies)
{
    if (e.m_extras) {
        ElementBase::Extras& x = *e.m_extras;
        auto callbacks = std::move(x.onDispose);
        x.onDispose.clear();
        for (auto& fn : callbacks)
            guarded("onDispose", e.provider(), fn);
        auto subs = std::move(x.subscriptions);
        x.subscriptions.clear();
        subs.clear();
        x.keepAliveLinks = 0;
        ++x.linkEpoch;
    }
    guarded("teardown", e.provider(), [&] { e.teardown(); });
    if (!keepDependencies && !e.m_dependencies.empty())
        detachDependencies(e);
}

void ProviderContainer::detachDependencies(ElementBase& e)
{
    auto deps = std::move(e.m_dependencies);
    e.m_dependencies.clear();
    for (auto& edge : deps) {
        edge->m_dependent = nullptr;
        if (ElementBase* src = edge->m_source)
            src->removeObserver(edge.get());
    }
}

void ProviderContainer::rebuild(ElementBase& e)
{
    auto keep = e.shared_from_this();
    rebuildHeld(e);
}

void ProviderContainer::rebuildHeld(ElementBase& e)
{
    ProviderContainer& r = root();
    // The last build's edges stay for this one to take back (see Ref::addDependency), deaf
    // meanwhile as if detached: a rebuild that repeats its watches moves no edge.
    for (auto& edge : e.m_dependencies)
        edge->m_dependent = nullptr;
    teardownState(e, true);
    e.m_dirty = false;
    e.m_refreshing = e.m_refreshPending;
    e.m_refreshPending = false;
    e.m_building = true;
    ++r.m_buildDepth;
    ElementBase* outer = std::exchange(tBuildingElement, &e);
    tBuilds.emplace_back(&e, tListenerDepth);
    guarded("build", e.provider(), [&] { e.build(); });
    tBuilds.pop_back();
    tBuildingElement = outer;
    --r.m_buildDepth;
    e.m_building = false;
    // The edges this build did not take back are detached, in their order.
    auto& deps = e.m_dependencies;
    if (std::any_of(deps.begin(), deps.end(), [](const auto& edge) { return !edge->m_dependent; })) {
        std::vector<std::shared_ptr<ElementBase::Edge>> unused;
        std::size_t out = 0;
        for (std::size_t i = 0; i < deps.size(); ++i) {
            if (!deps[i]->m_dependent) {
                unused.push_back(std::move(deps[i]));
                continue;
            }
            if (out != i)
                deps[out] = std::move(deps[i]);
            ++out;
        }
        deps.resize(out);
        for (auto& edge : unused)
            if (ElementBase* src = edge->m_source)
                src->removeObserver(edge.get());
    }
    if (e.m_dirty && e.m_mounted)
        enqueue(e);
    if (r.m_buildDepth == 0)
        r.flush();
}

void ProviderContainer::markDirty(ElementBase& e)
{
    if (!e.m_mounted || e.m_dirty)
        return;
    e.m_dirty = true;
    e.markedStale();
    if (e.m_building)
        return; // rebuild() queues it again once the running build ends
    if (e.hasObservers() || e.hasWaiters())
        enqueue(e);
}

void ProviderContainer::enqueue(ElementBase& e)
{
    ProviderContainer& r = root();
    if (e.m_queued)
        return;
    e.m_queued = true;
    Queued& q = r.m_queue.emplace_back(); // filled in place: a whole-struct copy stalls on its parts
    q.depth = e.m_depth;
    q.seq = e.m_seq;
    q.element = &e;
    std::push_heap(r.m_queue.begin(), r.m_queue.end(), [](const Queued& a, const Queued& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.seq > b.seq;
    });
}

[[gnu::aligned(64)]] void ProviderContainer::flush()
{
    ProviderContainer& r = root();
    if (r.m_flushing || r.m_buildDepth > 0)
        return;
    r.m_flushing = true;
    const auto later = [](const Queued& a, const Queued& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.seq > b.seq;
    };
    while (!r.m_queue.empty()) {
        // A depth that grew while queued only costs an extra rebuild: reads pull stale dependencies first.
        std::pop_heap(r.m_queue.begin(), r.m_queue.end(), later);
        ElementBase* e = r.m_queue.back().element;
        r.m_queue.pop_back();
        e->m_queued = false;
        if (e->m_mounted && e->m_dirty && (e->hasObservers() || e->hasWaiters())) {
            r.m_flushed = e;
            e->m_container->rebuildHeld(*e);
            r.m_flushed = nullptr;
        }
    }
    r.m_flushing = false;
    if (!r.m_parked.empty()) {
        auto parked = std::move(r.m_parked);
        r.m_parked.clear();
    }
}

void ProviderContainer::scheduleDisposeCheck(ElementBase& e)
{
    if (!e.provider().isAutoDispose() || e.m_disposeScheduled || !e.m_mounted || m_tearingDown)
        return;
    e.m_disposeScheduled = true;
    runtime::Scheduler::instance().microtask([weak = e.weak_from_this()] {
        auto s = weak.lock();
        if (!s)
            return;
        s->m_disposeScheduled = false;
        if (!s->m_mounted || s->inUse() || s->m_building)
            return;
        s->m_container->disposeElement(*s);
    });
}

void ProviderContainer::disposeElement(ElementBase& e)
{
    auto keep = e.shared_from_this();
    if (ProviderContainer& r = root(); e.m_queued || r.m_flushed == &e)
        r.m_parked.push_back(keep);
    teardownState(e);
    e.m_mounted = false;
    e.m_dirty = false;
    guarded("dispose", e.provider(), [&] { e.disposed(); });
    for (std::size_t i = 0; i < e.m_observers.size(); ++i) {
        Observer* o = e.m_observers.get(i);
        if (!o)
            continue;
        o->m_source = nullptr;
        if (e.m_notifying > 0)
            retire(e.m_observers.take(i));
    }
    e.m_observers.clear();
    e.m_liveObservers = 0;
    auto it = m_elements.find(keyOf(e.provider()));
    if (it != m_elements.end() && it->second.get() == &e)
        m_elements.erase(it);
}

void ProviderContainer::invalidateElement(ElementBase& e, bool asReload)
{
    if (!e.m_mounted)
        return;
    e.m_refreshPending = !asReload;
    if (e.m_building) {
        e.m_dirty = true;
        e.markedStale();
        return;
    }
    if (!e.hasObservers() && !e.hasWaiters()) {
        if (e.provider().isAutoDispose()) {
            disposeElement(e);
            return;
        }
        if (!e.m_dirty) {
            e.m_dirty = true;
            e.markedStale();
        }
        return;
    }
    if (!e.m_dirty)
        markDirty(e);
    else
        enqueue(e);
    flush();
}

void ProviderContainer::invalidate(const ProviderBase& provider, bool asReload)
{
    ProviderContainer* owner = ownerFor(provider);
    auto it = owner->m_elements.find(keyOf(provider));
    if (it == owner->m_elements.end())
        return;
    auto keep = it->second;
    owner->invalidateElement(*keep, asReload);
}

void ProviderContainer::invalidate(const FamilyBase& family, bool asReload)
{
    std::vector<std::shared_ptr<ElementBase>> members;
    for (ProviderContainer* c = this; c; c = c->m_parent)
        for (auto& [k, e] : c->m_elements)
            if (k.origin == family.origin())
                members.push_back(e);
    for (auto& e : members)
        e->m_container->invalidateElement(*e, asReload);
}

} // namespace kolven::reactive
