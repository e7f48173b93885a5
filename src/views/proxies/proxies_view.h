#pragma once

#include "models/theme_props.h"
#include "platform/reactive/provider_container.h"
#include "ui/scaffold.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_tab_view.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace kolven::views::proxies {

// One options entry: a menu item with the glyph and title whose submenu offers every value in
// order, the current one checked; choosing one hands it to the callback.
template<typename T>
[[nodiscard]] vantor_ui::PopupMenuItemRef optionsMenuItem(const vantor_ui::Glyph& glyph, const QString& title,
                                                          std::function<void(T)> onSelected,
                                                          const std::vector<T>& values,
                                                          const std::function<QString(T)>& labelOf, T current,
                                                          std::optional<vantor_ui::PopupMenuSection> section = {})
{
    vantor_ui::PopupMenuItem item;
    item.label = title;
    item.glyph = &glyph;
    item.section = std::move(section);
    for (T value : values) {
        vantor_ui::PopupMenuItem child;
        child.label = labelOf(value);
        child.checked = value == current;
        child.onPressed = [onSelected, value] { onSelected(value); };
        item.children.push_back(vantor_ui::PopupMenuItem::make(std::move(child)));
    }
    return vantor_ui::PopupMenuItem::make(std::move(item));
}

// The proxies screen ("Node list"): the groups as tabs or as a list of sections, as the proxies
// style says, in the page frame whose bar has the search, the delay test of the shown group, scroll to
// selected and the options menu that edits the style. Compact (inside a sheet) it has no options
// menu and no scroll-to-selected; a leading action takes the primary slot. UI thread only.
class ProxiesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct BarAction {
        QString tooltip;
        bool primary = false;
        bool loading = false;
    };

    ProxiesView(reactive::ProviderContainer& container, std::optional<QString> groupName = std::nullopt,
                std::optional<ui::IconButtonData> leadingAction = std::nullopt, bool compact = false,
                QWidget* parent = nullptr);
    ~ProxiesView() override;

    [[nodiscard]] bool isTab() const { return m_isTab; }
    // The bar's actions in order, the primary one first; the search is not among them.
    [[nodiscard]] std::vector<BarAction> barActions() const;
    // Whether the first two bar buttons form one tonal group.
    [[nodiscard]] bool groupsFirstButtons() const { return !m_leading; }
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems() const;
    [[nodiscard]] ProxiesTabView* tabView() const { return m_tabView; }
    [[nodiscard]] ProxiesListView* listView() const { return m_listView; }
    // The page frame: its bar carries the title, the search, the actions and the options menu.
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }

    // The leading action changed with its owner's state (busy while a sync runs).
    void setLeadingAction(std::optional<ui::IconButtonData> action);
    void pressDelayTest();
    void pressScrollToSelected();
    void onSearch(const QString& text);
    void updateStyle(const std::function<models::ProxiesStyleProps(const models::ProxiesStyleProps&)>& update);

private:
    [[nodiscard]] std::optional<ui::IconButtonData> delayTestAction() const;
    void rebuildBody();
    void rebuildBar();

    reactive::ProviderContainer& m_container;
    std::optional<QString> m_groupName;
    std::optional<ui::IconButtonData> m_leading;
    bool m_compact;
    bool m_isTab = false;
    bool m_testing = false;
    bool m_loading = false;
    models::ProxiesType m_bodyType = models::ProxiesType::list;
    bool m_hasBody = false;

    ui::Scaffold* m_scaffold = nullptr;
    QStackedLayout* m_body = nullptr;
    QPointer<ProxiesListView> m_listView;
    QPointer<ProxiesTabView> m_tabView;
};

} // namespace kolven::views::proxies
