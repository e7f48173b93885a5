#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QScrollArea>

#include <optional>
#include <vector>

namespace vantor_ui {
class NullStatusSwitcher;
} // namespace vantor_ui

namespace kolven::ui {
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::profiles {

class ProfileItem;

// The cards in a fixed-column grid, every card one height, 16 to the sides; the current profile
// is scrolled into view once, when the page first shows (reveal). UI thread only.
class ProfilesGrid final : public QScrollArea {
    Q_OBJECT
public:
    ProfilesGrid(reactive::ProviderContainer& container, bool reveal, QWidget* parent = nullptr);

    void setProfiles(const std::vector<models::Profile>& profiles, std::optional<qint64> currentId);
    [[nodiscard]] int columns() const;
    [[nodiscard]] double spacing() const;
    [[nodiscard]] const std::vector<ProfileItem*>& items() const { return m_items; }
    [[nodiscard]] bool revealed() const { return m_revealed; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void relayout();
    void revealSelected();

    reactive::ProviderContainer& m_container;
    bool m_reveal;
    bool m_revealed = false;
    double m_top = 0; // below the page bar, set as soon as the grid is made
    std::vector<models::Profile> m_profiles;
    std::optional<qint64> m_currentId;
    std::vector<ProfileItem*> m_items;
    QWidget* m_content;
};

// The profiles page: "Profiles" with Update, Sort profiles and Add profile in its bar (not in
// sheet mode, nor without profiles), the grid of cards, or the empty state with its Add profile
// button. Tapping a card makes its profile current. UI thread only.
class ProfilesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ProfilesView(reactive::ProviderContainer& container, bool sheetMode = false, QWidget* parent = nullptr);
    ~ProfilesView() override;

    [[nodiscard]] bool sheetMode() const { return m_sheetMode; }
    [[nodiscard]] bool isUpdatingAll() const { return m_updatingAll; }
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] ProfilesGrid* grid() const { return m_grid; }
    [[nodiscard]] bool showsEmptyState() const { return m_profiles.empty(); }
    [[nodiscard]] QWidget* emptyAddButton() const { return m_emptyAdd; }

    // The bar's actions.
    void updateProfiles();
    void openSortSheet();
    void openAddMenu(QWidget* anchor = nullptr);
    void select(qint64 id);

private:
    void refresh();
    void rebuildBar();

    reactive::ProviderContainer& m_container;
    bool m_sheetMode;
    bool m_updatingAll = false;
    std::vector<models::Profile> m_profiles;
    std::optional<qint64> m_currentId;
    ui::Scaffold* m_scaffold = nullptr;
    ProfilesGrid* m_grid = nullptr;
    vantor_ui::NullStatusSwitcher* m_switcher = nullptr;
    QPointer<QWidget> m_emptyAdd;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::profiles
