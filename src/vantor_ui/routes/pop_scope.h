#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/navigator.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vantor_ui {

// Marks an inner layer of a page (a search mode, an editing mode) that back closes first: while
// the page is active it puts a back step on the page's route, so the first back calls onClose and
// the page stays. When the page stops being active, the layer is closed one frame later. Remove it
// from the tree when the layer closes by other means (its own removal never calls onClose).
// Takes ownership of child (which may be none: the scope can stand beside the layer).
class BackLayerScope final : public QWidget {
    Q_OBJECT
public:
    BackLayerScope(std::function<void()> onClose, QWidget* child = nullptr, QWidget* parent = nullptr);
    ~BackLayerScope() override;

    // How the kit learns whether the page around a context is the active one (the application
    // shell registers its page activity scope here); without a reader every page is active.
    using ActivityReader = std::function<bool(QWidget* context)>;
    static void setActivityReader(ActivityReader reader);
    // What the reader says of the page around context (listening where it listens); true
    // without a reader.
    [[nodiscard]] static bool isPageActive(QWidget* context);

    // Call when the activity the reader reports may have changed.
    void dependenciesChanged();
    [[nodiscard]] bool registered() const { return m_entry != nullptr; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void detach();
    void removed();

    std::function<void()> m_onClose;
    QPointer<QWidget> m_child;
    QPointer<Route> m_route;
    std::unique_ptr<LocalHistoryEntry> m_entry;
    std::unique_ptr<LocalHistoryEntry> m_spent; // consumed by a back action, freed later
    bool m_removing = false;
    bool m_active = true;
    bool m_seen = false;
    int m_generation = 0;
};

// Lets a page answer asynchronously whether it may be left; when the answer is yes it pops its
// route itself, then runs afterPop. Back steps of the route (a back layer) are served first.
// Takes ownership of child.
class PopGuard final : public QWidget {
    Q_OBJECT
public:
    using Guard = std::function<QCoro::Task<bool>(QWidget* context)>;
    using AfterPop = std::function<QCoro::Task<void>()>;
    PopGuard(QWidget* child, Guard guard = {}, AfterPop afterPop = {}, QWidget* parent = nullptr);
    ~PopGuard() override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void attach();
    QCoro::Task<void> handlePop();

    QPointer<QWidget> m_child;
    Guard m_guard;
    AfterPop m_afterPop;
    PopScopeBinding m_scope;
    kolven::runtime::LifetimeScope m_lifetime; // last: it goes first
};

} // namespace vantor_ui
