#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/view_scope.h"

#include <QMargins>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace kolven::manager::integration {

// The space held free for the window buttons in the top leading corner: 78 x 32 outside the
// mobile layout on macOS 11 or later, else none (desktops here draw their own title bar).
[[nodiscard]] QSizeF windowButtonSpace(bool isMobile, int macosMajorVersion, bool macos);
// A top inset above 0.3 of the view height is implausible and becomes 20.
[[nodiscard]] double guardedTopInset(double topInset, double viewHeight);

// Reports the view size to the state on every layout and offers the view facts (size, mobile
// layout, window-button space) to everything below it. UI thread only.
class ThemeManager final : public QWidget {
    Q_OBJECT
public:
    ThemeManager(reactive::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] vantor_ui::ViewScopeData viewFacts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void publishScope(std::optional<bool> isMobile = std::nullopt);
    [[nodiscard]] vantor_ui::ViewScopeData viewFactsWith(bool isMobile) const;

    reactive::ProviderContainer& m_container;
    QPointer<QWidget> m_child;
    vantor_ui::ViewScope::ScopeType* m_scope = nullptr;
    std::vector<reactive::Subscription> m_subscriptions;
};

} // namespace kolven::manager::integration
