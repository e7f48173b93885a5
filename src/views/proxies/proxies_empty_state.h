#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

namespace kolven::views::proxies {

// The empty status of both presentations: the kit's no-results state while a search term is
// present, else "No proxies yet" over the proxies illustration.
class ProxiesEmptyState final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ProxiesEmptyState(QWidget* parent = nullptr);
    void setFiltered(bool filtered);
    [[nodiscard]] bool filtered() const { return m_filtered; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    bool m_filtered = false;
    bool m_built = false;
    QWidget* m_status = nullptr;
};

} // namespace kolven::views::proxies
