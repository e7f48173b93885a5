#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QString>

#include <functional>

class QVBoxLayout;

namespace kolven::ui {
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::custom {

// A page of one custom profile whose rows are built again after each burst of changes it listens
// to: a scrolling column under a bar titled title. The page calls refresh once it is made.
// UI thread only.
class CustomRowsPage : public vantor_ui::KitWidget {
public:
    [[nodiscard]] QWidget* rows() const { return m_rows; }

protected:
    CustomRowsPage(reactive::ProviderContainer& container, qint64 profileId, const QString& name, const QString& title,
                   QWidget* parent);
    virtual void refresh() = 0;

    template <class Provider>
    void refreshOn(const Provider& provider)
    {
        m_container.listen(this, provider, [soon = m_soon](const auto&) { soon(); });
    }
    // Puts rows in the column in the place of the ones shown.
    void setRows(QWidget* rows);

    reactive::ProviderContainer& m_container;
    const qint64 m_profileId;
    ui::Scaffold* m_scaffold = nullptr;

private:
    std::function<void()> m_soon;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_rows = nullptr;
};

} // namespace kolven::views::custom
