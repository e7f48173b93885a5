#pragma once

#include "models/group.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/coalesced_call.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <map>
#include <optional>

class QStackedLayout;

namespace kolven::views::proxies {

class GroupTabs;
class ProxiesCanvas;
class ProxiesEmptyState;

// The tab presentation: a strip of group tabs over a grid of the shown group's cards. The shown
// group becomes the profile's current group; each group's grid keeps its scroll position under a
// key of the profile and the group, so it comes back where it was. UI thread only.
class ProxiesTabView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ProxiesTabView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~ProxiesTabView() override;

    // The group at the shown index among the tab state's groups; none without tabs.
    [[nodiscard]] std::optional<models::Group> currentGroup() const;
    [[nodiscard]] std::optional<int> index() const { return m_index; }
    void delayTestCurrentGroup();
    void scrollToGroupSelected();
    void select(int index);

    [[nodiscard]] GroupTabs* tabs() const { return m_tabs; }
    [[nodiscard]] ProxiesCanvas* grid() const { return m_grid; }
    [[nodiscard]] bool showsEmptyState() const;

    // The storage key of a group's grid: profile id (or "null"), "proxiesTabList" and the name.
    [[nodiscard]] static QString storageKeyOf(std::optional<qint64> profileId, const QString& groupName);
    // Scroll positions kept per storage key for the life of the process.
    [[nodiscard]] static std::map<QString, double>& pageListStoreMap();

private:
    void scheduleRefresh();
    void onControllerState();
    void applyGroups();
    void showIndex(int index, bool jumpTabs);
    void storeOffset();
    [[nodiscard]] QString currentStorageKey() const;

    reactive::ProviderContainer& m_container;
    QStringList m_names;
    std::optional<int> m_index;
    GroupTabs* m_tabs;
    ProxiesCanvas* m_grid;
    ProxiesEmptyState* m_empty;
    QWidget* m_content;
    QStackedLayout* m_stack;
    QString m_shownKey;
    runtime::CoalescedCall m_refresh{[this] {
        onControllerState();
        applyGroups();
    }};
};

} // namespace kolven::views::proxies
