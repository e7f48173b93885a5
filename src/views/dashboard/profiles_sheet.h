#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <optional>
#include <vector>

namespace kolven::views::dashboard {

// The profiles to choose from, in their stored order, the current one marked: a tap makes a
// profile the current one (the setup of the new profile follows from that setting). Without
// profiles it says there are none yet. UI thread only.
class ProfilesSheetList final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ProfilesSheetList(reactive::ProviderContainer& container, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<models::Profile>& profiles() const { return m_profiles; }
    [[nodiscard]] std::optional<qint64> currentId() const { return m_current; }
    // The row's subtitle: its source and, once updated, when.
    [[nodiscard]] QString subtitleOf(const models::Profile& profile) const;
    [[nodiscard]] QRectF rowRect(int index) const;
    void choose(int index);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void relayout();

    reactive::ProviderContainer& m_container;
    std::vector<models::Profile> m_profiles;
    std::optional<qint64> m_current;
};

// The profiles list in a sheet: the registered screen when there is one, else the list above.
void showProfilesSheet(reactive::ProviderContainer& container, QWidget* context);

} // namespace kolven::views::dashboard
