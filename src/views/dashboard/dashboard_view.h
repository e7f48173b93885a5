#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/dashboard/dashboard_widget.h"

#include <QWidget>

#include <map>
#include <optional>

class QScrollArea;

namespace kolven::views::dashboard {

class DashboardEditor;

// Lays cards out in columns of at least kMinColumnWidth, each card going to the shortest column.
struct DashboardGridPlacement {
    int columns = 1;
    std::vector<QRect> rects;
    int height = 0;
};
[[nodiscard]] DashboardGridPlacement placeDashboardCards(int width, const std::vector<std::function<int(int)>>& heights,
                                                         int spacing, int maxColumns = 3);

// The dashboard page: the stored cards in a grid, and the card editor in edit mode.
class DashboardView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kMinColumnWidth = 340;
    static constexpr int kMaxEditorWidth = 560;

    DashboardView(reactive::ProviderContainer& container, QWidget* parent = nullptr,
                  SupportPlatform platform = runningPlatform());
    ~DashboardView() override;

    [[nodiscard]] const DashboardWidgets& shown() const { return m_shown; }
    [[nodiscard]] QWidget* card(DashboardWidget kind) const;
    [[nodiscard]] bool editing() const { return m_editor != nullptr; }
    [[nodiscard]] DashboardEditor* editor() const { return m_editor; }
    void setEditing(bool editing);

private:
    class Grid;
    void showWidgets(const DashboardWidgets& stored);

    reactive::ProviderContainer& m_container;
    SupportPlatform m_platform;
    DashboardWidgets m_shown;
    QScrollArea* m_scroll;
    Grid* m_grid;
    DashboardEditor* m_editor = nullptr;
    QWidget* m_editorPage = nullptr;
};

} // namespace kolven::views::dashboard
