#pragma once

#include "models/group.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

#include <vector>

namespace vantor_ui {
class StatusChip;
} // namespace vantor_ui

namespace kolven::views::dashboard {


// The icons a stack of size shows for n groups (at most 4, then a "+k" badge) and its width.
struct GroupIconStack {
    int icons = 0;
    int more = 0;
    double width = 0;
};
[[nodiscard]] GroupIconStack groupIconStackOf(std::size_t groups, double size);
// Groups whose current proxy's last test failed or timed out.
[[nodiscard]] int timedOutGroupCount(reactive::ProviderContainer& container, const std::vector<models::Group>& groups);

// The groups of the current mode: their count, a stack of icons and the timed-out chip.
class ProxyGroupsCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ProxyGroupsCard(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] int groupCount() const;
    [[nodiscard]] QString timeoutChipText() const;
    [[nodiscard]] QString emptyTitle() const;

private:
    class Body;
    Body* m_body;
    vantor_ui::StatusChip* m_chip;
};

} // namespace kolven::views::dashboard
