#pragma once

#include "platform/runtime/lifetime_scope.h"

class QObject;

namespace kolven::runtime {

// The life of a QObject as a scope, for a coroutine that is not the object's member (a free
// function handed a context widget): it goes when the object is destroyed, and is gone already
// for no object. The scope lives in a child of the object, made on first use. UI thread only.
[[nodiscard]] ScopeRef objectScope(QObject* object);

} // namespace kolven::runtime
