#pragma once

#include "vantor_ui/runtime/scope.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vantor_ui {

// The room the on-screen keyboard takes from the view (its bottom inset), published by the
// window; zero without a scope.
struct ViewInsetsTag {};
using ViewInsetsScope = Scope<QMarginsF, ViewInsetsTag>;

// The bottom safe-area padding and keyboard inset a page sees.
struct BottomInsets {
    double padding = 0.0;
    double viewInset = 0.0;
    bool operator==(const BottomInsets&) const = default;
};

// What a page holds next: none lets the live values through. A page whose focus is elsewhere
// (another page, a dialog) keeps the smaller keyboard inset it had, so it does not jump while
// the keyboard serves someone else.
[[nodiscard]] std::optional<BottomInsets> nextHeldInsets(bool focusInside, bool active,
                                                         std::optional<BottomInsets> held,
                                                         std::optional<BottomInsets> last, BottomInsets current);

// Shows its child the view's bottom insets, held while the focus is outside the page or the page
// is not the active one (its route is covered, or the page activity reader says it is hidden).
// Route pages and the home's pages are built inside one. Takes ownership of child. UI thread only.
class KeyboardInsetHold final : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardInsetHold(QWidget* child, QWidget* parent = nullptr);
    ~KeyboardInsetHold() override;
    [[nodiscard]] std::optional<BottomInsets> held() const { return m_held; }
    // What the child sees now.
    [[nodiscard]] BottomInsets seen() const;
    // Re-reads the metrics and focus (the window calls it when the keyboard moves).
    void refresh();
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    [[nodiscard]] bool focusInside() const;
    void watch(ScopeBase* source, QPointer<ScopeBase>& watched, QMetaObject::Connection& connection);
    QPointer<QWidget> m_child;
    // The scopes above whose changes re-read the metrics.
    QPointer<ScopeBase> m_insetsSource;
    QPointer<ScopeBase> m_mediaSource;
    QMetaObject::Connection m_insetsWatch;
    QMetaObject::Connection m_mediaWatch;
    std::optional<BottomInsets> m_last;
    std::optional<BottomInsets> m_held;
    QMetaObject::Connection m_focus;
};

} // namespace vantor_ui
