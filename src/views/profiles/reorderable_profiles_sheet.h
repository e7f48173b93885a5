#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <memory>
#include <vector>

namespace vantor_ui {
class VirtualList;
} // namespace vantor_ui

namespace kolven::views::profiles {

// "Sort profiles": the profiles as they were when the sheet opened, dragged into a new order in
// the sheet's own copy; Save closes the sheet and stores that order. Closing it any other way
// stores nothing. UI thread only.
class ReorderableProfilesSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ReorderableProfilesSheet(reactive::ProviderContainer& container, std::vector<models::Profile> profiles,
                             QWidget* parent = nullptr);
    ~ReorderableProfilesSheet() override;

    static void open(QWidget* context, reactive::ProviderContainer& container, std::vector<models::Profile> profiles);

    [[nodiscard]] const std::vector<models::Profile>& profiles() const { return m_profiles; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    void move(int from, int to);
    void save();

private:
    class Rows;
    reactive::ProviderContainer& m_container;
    std::vector<models::Profile> m_profiles;
    std::unique_ptr<Rows> m_rows;
    vantor_ui::VirtualList* m_list;
};

} // namespace kolven::views::profiles
