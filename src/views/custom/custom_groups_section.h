#pragma once

#include "models/proxy_group.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace vantor_ui {
class ListHeader;
} // namespace vantor_ui

namespace kolven::views::custom {

// The proxy groups of one custom profile in its editor: the header with Add, one row per group
// with its type and issues; a row opens the group editor in a form sheet of its own. UI thread only.
class CustomProxyGroupsSection final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomProxyGroupsSection(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

    // Opens the editor for group, or for a new group.
    QCoro::Task<void> addOrUpdate(std::optional<models::ProxyGroup> group = std::nullopt);
    [[nodiscard]] QWidget* rows() const { return m_rows; }

private:
    void refresh();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    QVBoxLayout* m_layout = nullptr;
    vantor_ui::ListHeader* m_header = nullptr;
    QWidget* m_rows = nullptr;
    runtime::LifetimeScope m_scope;
};

// Opens the proxy group editor in a nested form sheet for group (a new one when none).
QCoro::Task<void> showProxyGroupEditor(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                       std::optional<models::ProxyGroup> group);

} // namespace kolven::views::custom
