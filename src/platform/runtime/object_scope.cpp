/*
 * Ties a LifetimeScope to a QObject through a named direct child, which Qt destroys with its
 * parent, ending the scope.
 */
#include "platform/runtime/object_scope.h"

#include <QObject>

namespace kolven::runtime {

namespace {
class ScopeHolder final : public QObject {
public:
    explicit ScopeHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("kolven-lifetime-scope")); }
    LifetimeScope scope;
};
} // namespace

ScopeRef objectScope(QObject* object)
{
    if (!object) {
        // This local scope ends on return, so the caller's ref already reports gone.
        const LifetimeScope gone;
        return gone.ref();
    }
    auto* holder = dynamic_cast<ScopeHolder*>(
        object->findChild<QObject*>(QStringLiteral("kolven-lifetime-scope"), Qt::FindDirectChildrenOnly));
    if (!holder)
        holder = new ScopeHolder(object);
    return holder->scope.ref();
}

} // namespace kolven::runtime
