#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

#include <optional>

namespace vantor_ui {
class IconButton;
}

namespace kolven::views::dashboard {

class DashboardSwitchRow;

// The text the intranet card copies: the address, with the mixed port while the LAN may use it.
[[nodiscard]] std::optional<QString> intranetCopyText(const std::optional<QString>& address, bool allowLan,
                                                      qint64 mixedPort);

// Puts the text on the clipboard and confirms it with a banner while the context lives.
void copyToClipboard(QWidget* context, const QString& text);

// The machine's own address on the local network and the "Allow LAN" switch.
class IntranetIpCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit IntranetIpCard(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] std::optional<QString> copyText() const;
    [[nodiscard]] QString addressLine() const;
    [[nodiscard]] vantor_ui::IconButton* copyButton() const { return m_copy; }
    [[nodiscard]] DashboardSwitchRow* lanRow() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();

    reactive::ProviderContainer& m_container;
    std::optional<QString> m_address;
    bool m_allowLan = false;
    qint64 m_port = 0;
    QWidget* m_line;
    vantor_ui::IconButton* m_copy;
    DashboardSwitchRow* m_row;
};

} // namespace kolven::views::dashboard
