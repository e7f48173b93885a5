#pragma once

#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QSet>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vantor_ui {
class LabelButton;
class ListHeader;
class NullStatus;
class TextLabel;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {
class FormPage;
} // namespace kolven::ui

namespace kolven::views::settings {

inline constexpr int kSsidMaxLength = 32;

// What the SSID dialog says of a typed name: empty, or already listed (unless it is the edited
// one); none when acceptable. Names are compared exactly, as typed.
[[nodiscard]] std::optional<QString> ssidIssue(const QString& text, const QStringList& list,
                                               const std::optional<QString>& editing, const l10n::AppLocalizations& l10n);
// The list after the dialog answered: duplicates dropped, the edited name removed, the answer
// appended at the end.
[[nodiscard]] QStringList withSsid(const QStringList& list, const std::optional<QString>& editing, const QString& answer);
[[nodiscard]] QStringList reorderedSsids(QStringList list, int from, int to);

// What the page knows of the Wi-Fi network the computer is on.
struct NetworkNameState {
    enum class Kind { reading, connected, disconnected, unavailable };
    Kind kind = Kind::reading;
    QString ssid;
    friend bool operator==(const NetworkNameState&, const NetworkNameState&) = default;
};
// The network name row's value: the SSID, "Disconnected" off Wi-Fi, "Unavailable" where the
// system cannot tell it (no system bus or no NetworkManager); empty while it is read.
[[nodiscard]] QString networkNameText(const NetworkNameState& state, const l10n::AppLocalizations& l10n);

// "On demand": the Wi-Fi names (SSIDs) on which a running proxy pauses, with the location
// permission reading the name needs. Changes are written at once through the list's notifier;
// the selection lives as long as the page; the names drag to a new place. UI thread only.
class OnDemandView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit OnDemandView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~OnDemandView() override;

    [[nodiscard]] QStringList ssids();
    [[nodiscard]] const QSet<QString>& selection() const { return m_selection; }
    [[nodiscard]] ui::FormPage* page() const { return m_page; }
    [[nodiscard]] vantor_ui::ListHeader* header() const { return m_header; }
    [[nodiscard]] vantor_ui::NullStatus* emptyState() const { return m_empty; }
    [[nodiscard]] vantor_ui::LabelButton* authorizeButton() const { return m_authorize; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    [[nodiscard]] const NetworkNameState& networkName() const { return m_networkName; }
    [[nodiscard]] vantor_ui::TextLabel* networkNameLabel() const { return m_networkLabel; }

    QCoro::Task<void> addOrUpdate(std::optional<QString> ssid);
    void reorder(int from, int to);
    void toggleSelected(const QString& ssid);
    void selectAll();
    void deleteSelected();
    QCoro::Task<void> requestLocationPermission();
    void showHelp();
    // Reads the current network's name again.
    QCoro::Task<void> readNetworkName();

private:
    class Rows;
    void refresh();
    void refreshPermission();
    void updateList(std::function<QStringList(QStringList)> fn);
    QCoro::Task<void> promptLocationSettings();
    QCoro::Task<void> showPermanentlyDenied();

    reactive::ProviderContainer& m_container;
    QSet<QString> m_selection;
    ui::FormPage* m_page = nullptr;
    vantor_ui::ListHeader* m_header = nullptr;
    vantor_ui::NullStatus* m_empty = nullptr;
    vantor_ui::LabelButton* m_authorize = nullptr;
    vantor_ui::TextLabel* m_networkLabel = nullptr;
    NetworkNameState m_networkName;
    QVBoxLayout* m_listColumn = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    QStringList m_shown;
    std::unique_ptr<Rows> m_rows;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::settings
