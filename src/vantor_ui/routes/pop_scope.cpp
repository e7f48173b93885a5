#include "vantor_ui/routes/pop_scope.h"

#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/runtime/scope.h"

#include <QEvent>

namespace vantor_ui {

namespace {
BackLayerScope::ActivityReader& activityReader()
{
    static BackLayerScope::ActivityReader reader;
    return reader;
}
} // namespace

void BackLayerScope::setActivityReader(ActivityReader reader)
{
    activityReader() = std::move(reader);
}

bool BackLayerScope::isPageActive(QWidget* context)
{
    return activityReader() ? activityReader()(context) : true;
}

BackLayerScope::BackLayerScope(std::function<void()> onClose, QWidget* child, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_child(child)
{
    setObjectName(QStringLiteral("BackLayerScope"));
    if (child)
        child->setParent(this);
    if (parent)
        dependenciesChanged();
}

BackLayerScope::~BackLayerScope()
{
    ++m_generation; // a pending registration lapses
    detach();
}

QSize BackLayerScope::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

void BackLayerScope::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

bool BackLayerScope::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange || e->type() == ScopeChangedEvent::eventType())
        dependenciesChanged();
    return QWidget::event(e);
}

void BackLayerScope::dependenciesChanged()
{
    Route* r = Route::of(this);
    const bool a = activityReader() ? activityReader()(this) : true;
    if (m_seen && r == m_route && a == m_active)
        return;
    m_seen = true;
    detach();
    m_route = r;
    m_active = a;
    const int g = ++m_generation;
    // Registered after the frame, so the route is not changed while the tree is being built.
    QPointer<BackLayerScope> self(this);
    FrameClock::instance().addPostFrameCallback([self, g] {
        if (!self || self->m_generation != g)
            return;
        if (self->m_active && self->m_route) {
            self->m_entry = std::make_unique<LocalHistoryEntry>([self] {
                if (self)
                    self->removed();
            }, false);
            self->m_route->addLocalHistoryEntry(self->m_entry.get());
        } else if (!self->m_active && self->m_onClose) {
            self->m_onClose();
        }
    });
}

void BackLayerScope::removed()
{
    // The route removed the entry (a back action consumed it).
    // Still running its own handler: the entry is freed later, not here.
    m_spent = std::move(m_entry);
    if (!m_removing && m_onClose) {
        auto fn = m_onClose;
        fn();
    }
}

void BackLayerScope::detach()
{
    if (!m_entry)
        return;
    std::unique_ptr<LocalHistoryEntry> entry = std::move(m_entry);
    m_removing = true;
    entry->remove();
    m_removing = false;
}

// ---------------------------------------------------------------------------------------------

PopGuard::PopGuard(QWidget* child, Guard guard, AfterPop afterPop, QWidget* parent)
    : QWidget(parent), m_child(child), m_guard(std::move(guard)), m_afterPop(std::move(afterPop))
{
    setObjectName(QStringLiteral("PopGuard"));
    if (child)
        child->setParent(this);
    // Popping is allowed directly when there is no guard or the route has back steps to serve.
    m_scope.entry().canPop = [this] { return !m_guard || (m_scope.route() && m_scope.route()->hasLocalHistory()); };
    if (m_guard) {
        m_scope.entry().onPopInvoked = [this](bool didPop) {
            if (!didPop)
                handlePop();
        };
    }
    attach();
}

PopGuard::~PopGuard() = default;

QSize PopGuard::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void PopGuard::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

bool PopGuard::event(QEvent* e)
{
    // Also on show: a guard parented before its page reached the route finds the route then.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        attach();
    return QWidget::event(e);
}

void PopGuard::attach()
{
    m_scope.setRoute(Route::of(this));
}

QCoro::Task<void> PopGuard::handlePop()
{
    QPointer<Route> route = m_scope.route();
    if (!route)
        co_return;
    if (route->hasLocalHistory()) {
        if (route->navigator())
            route->navigator()->pop();
        co_return;
    }
    Guard guard = m_guard;
    AfterPop afterPop = m_afterPop;
    // A guard that answers after its page was removed pops nothing.
    const bool allowed = co_await m_lifetime.guard(guard(this));
    if (!route || !route->isActive() || !allowed)
        co_return;
    if (route->navigator())
        route->navigator()->popRoute(route);
    if (afterPop)
        co_await afterPop();
}

} // namespace vantor_ui
