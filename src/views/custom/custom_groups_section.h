#pragma once

#include "models/proxy_group.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace vantor_ui {
class ListHeader;
class VirtualList;
} // namespace vantor_ui

namespace kolven::views::custom {

// The name a copy of a group takes: its name without a trailing "-NN" (two or more digits), then
// "-01", "-02", … the first one not taken; the name chosen joins taken.
[[nodiscard]] QString duplicateGroupName(const QString& name, QSet<QString>& taken);

// The proxy groups of one custom profile in its editor: the header with Sort and Add (Delete and
// Select all while some are selected), one row per group with its icon, type, issues and check
// box. A row opens the group editor in a form sheet of its own, or toggles its selection while
// some are selected; its context menu copies or deletes it; in sort mode rows drag into another
// order. Back leaves selection and sort mode before it leaves the editor. UI thread only.
class CustomProxyGroupsSection final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomProxyGroupsSection(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);
    ~CustomProxyGroupsSection() override;

    // Opens the editor for group, or for a new group.
    QCoro::Task<void> addOrUpdate(std::optional<models::ProxyGroup> group = std::nullopt);
    [[nodiscard]] QWidget* rows() const;
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    [[nodiscard]] vantor_ui::ListHeader* header() const { return m_header; }
    [[nodiscard]] const std::vector<models::ProxyGroup>& groups() const { return m_groups; }
    // The selection among the groups listed now.
    [[nodiscard]] QSet<qint64> selection() const;
    [[nodiscard]] bool sorting() const { return m_sorting; }

    void toggleSelected(qint64 id);
    void selectAll();
    void toggleSorting();
    void reorder(int from, int to);
    // Inserts a copy of each group right after it.
    void duplicate(const QSet<qint64>& ids);
    // Asks (naming what still refers to them), then deletes; fromMenu picks the one-group text.
    QCoro::Task<void> remove(QSet<qint64> ids, bool fromMenu);
    // What back does first: leaves selection and sort mode.
    void leaveModes();
    // The entries of a group's context menu (none while selecting).
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems(const models::ProxyGroup& group);

private:
    class Rows;
    void refresh();
    void updateHeader();
    void syncBackLayer();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    std::vector<models::ProxyGroup> m_groups;
    bool m_loaded = false;
    QSet<qint64> m_selection;
    bool m_sorting = false;
    QVBoxLayout* m_layout = nullptr;
    vantor_ui::ListHeader* m_header = nullptr;
    QWidget* m_empty = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    std::unique_ptr<Rows> m_rows;
    QPointer<QWidget> m_backLayer;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// Opens the proxy group editor in a nested form sheet for group (a new one when none).
QCoro::Task<void> showProxyGroupEditor(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                       std::optional<models::ProxyGroup> group);

} // namespace kolven::views::custom
