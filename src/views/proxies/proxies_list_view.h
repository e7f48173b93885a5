#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/coalesced_call.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/proxies/proxies_canvas.h"

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <optional>

namespace kolven::views::proxies {

class ProxiesEmptyState;

// The list presentation: every group of the current profile as a collapsible section in one
// scrolling list, in up to three lanes on wide windows. Folds are stored per profile; toggling a
// header keeps it in view; the header's scroll-to-selected puts the selected proxy's row right
// under the pinned header. UI thread only.
class ProxiesListView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ProxiesListView(reactive::ProviderContainer& container, std::optional<QString> groupName = std::nullopt,
                    QWidget* parent = nullptr);

    [[nodiscard]] ProxiesCanvas* canvas() const { return m_canvas; }
    [[nodiscard]] bool showsEmptyState() const;

    // The offset that puts a group's header right under the pinned top; 0 with nothing to scroll.
    [[nodiscard]] double groupOffset(const QString& name) const;
    // Folds or unfolds a group, first jumping so that its header stays in view.
    void handleChange(const QString& name);
    void scrollToGroupSelected(const QString& name);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void applyState();
    void scheduleApply();
    void autoScrollToGroup(const QString& name);

    reactive::ProviderContainer& m_container;
    std::optional<QString> m_initialGroup;
    bool m_initialJumpDone = false;
    bool m_firstApply = true;
    runtime::CoalescedCall m_apply{[this] { applyState(); }};
    QStackedLayout* m_stack;
    ProxiesCanvas* m_canvas;
    ProxiesEmptyState* m_empty;
};

} // namespace kolven::views::proxies
