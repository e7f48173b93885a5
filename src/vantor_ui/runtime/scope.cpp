/*
 * Publishes a scope by storing its pointer in a dynamic property of the host, where lookups
 * climbing the parent chain find it. Each scope keeps its registered readers with a mask of the
 * aspects they read. A change sends the matching readers an event synchronously, and ScopeWatcher
 * turns that event into a function call.
 */
#include "vantor_ui/runtime/scope.h"

#include "vantor_ui/runtime/inherited_property.h"

#include <QCoreApplication>
#include <QVariant>

namespace vantor_ui {

QEvent::Type ScopeChangedEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ScopeBase::ScopeBase(QWidget* host, QByteArray key) : QObject(host), m_host(host), m_key(std::move(key))
{
    if (host)
        host->setProperty(m_key.constData(), QVariant::fromValue(static_cast<void*>(this)));
}

ScopeBase::~ScopeBase()
{
    if (m_host) {
        const QVariant v = m_host->property(m_key.constData());
        // A later scope with the same key may have taken over the property, so it is cleared only
        // while it still points here. Setting an invalid QVariant removes a dynamic property.
        if (v.isValid() && v.value<void*>() == static_cast<void*>(this))
            m_host->setProperty(m_key.constData(), QVariant());
    }
}

int ScopeBase::dependantCount() const
{
    // Entries of destroyed widgets stay until the next notification, so only live pointers count.
    int n = 0;
    for (const Dependant& d : m_dependants)
        n += d.widget ? 1 : 0;
    return n;
}

ScopeBase* ScopeBase::nearest(const QWidget* context, const QByteArray& key)
{
    // A host holding a null pointer is passed over.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const InheritedProperty found = inheritedProperty(w, key.constData());
        if (!found.holder)
            return nullptr;
        if (void* p = found.value.value<void*>())
            return static_cast<ScopeBase*>(p);
        // Jumps to the holder, and the loop step then moves on to its parent.
        w = found.holder;
    }
    return nullptr;
}

void ScopeBase::addDependant(QWidget* widget, unsigned aspects)
{
    auto it = m_dependants.find(widget);
    // The key is a bare address, which a new widget may reuse after the old one died. The null
    // QPointer exposes such an entry, and the insert replaces it. For a live widget the masks
    // merge: 1 and then 4 gives 5.
    if (it != m_dependants.end() && it->widget) {
        it->aspects |= aspects;
        return;
    }
    m_dependants.insert(widget, Dependant{widget, aspects});
}

namespace {
// Below the scope, or hiding it with one of its own and so reading past that one to it.
bool standsBelow(const QWidget* widget, const ScopeBase* scope)
{
    const ScopeBase* found = ScopeBase::nearest(widget, scope->key());
    if (found == scope)
        return true;
    const QWidget* above = widget->parentWidget();
    return found && found->host() == widget && above && ScopeBase::nearest(above, scope->key()) == scope;
}
} // namespace

void ScopeBase::notifyDependants(unsigned changedAspects)
{
    // Copy first: a dependant may read the scope again (and so register) while handling.
    const auto dependants = m_dependants;
    for (auto it = dependants.begin(); it != dependants.end(); ++it) {
        // Removal touches the member hash, not the copy being walked. The copy's QPointers also
        // turn null if a handler destroys a widget whose turn is still to come.
        if (!it->widget) {
            m_dependants.remove(it.key());
            continue;
        }
        if ((it->aspects & changedAspects) == 0)
            continue;
        // Only widgets still below the host depend on it.
        if (!standsBelow(it->widget, this)) {
            // The widget was moved away or now finds a nearer scope; reading this one again would
            // register it again.
            m_dependants.remove(it.key());
            continue;
        }
        ScopeChangedEvent event(m_key);
        QCoreApplication::sendEvent(it->widget, &event);
    }
    emit changed();
}

ScopeWatcher::ScopeWatcher(QWidget* widget, std::function<void(const QByteArray& key)> fn)
    : QObject(widget), m_fn(std::move(fn))
{
    widget->installEventFilter(this);
}

bool ScopeWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == ScopeChangedEvent::eventType())
        m_fn(static_cast<ScopeChangedEvent*>(event)->key());
    return QObject::eventFilter(watched, event);
}

} // namespace vantor_ui
