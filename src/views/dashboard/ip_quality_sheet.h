#pragma once

#include "config/ip_quality_lookup.h"
#include "models/ip_quality.h"
#include "platform/reactive/async_value.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace vantor_ui {
class Switch;
}

namespace kolven::views::dashboard {

// The words of a quality's parts, and the colour of its level: success for good, error for
// risky, none (the surrounding text's own) for normal.
[[nodiscard]] QString ipTypeLabel(models::IpType type);
[[nodiscard]] QString ipQualityLevelLabel(config::IpQualityLevel level);
[[nodiscard]] std::optional<vantor_ui::Color> ipQualityLevelColor(config::IpQualityLevel level,
                                                                 const vantor_ui::ColorScheme& scheme);
[[nodiscard]] QString ipSourceStatusText(config::IpQualitySourceStatus status);
// The set flags, in the order Tor, abuse history, VPN, proxy.
[[nodiscard]] QStringList ipFlagLabels(const models::IpQuality& quality);
// An address as shown: "*****" while addresses are hidden.
[[nodiscard]] QString ipQualityShownText(const QString& ip, bool hide);

// One row of the IP quality detail: a label and a value that is a text, a placeholder of a given
// width or a set of chips; a tap copies copy when there is one.
struct IpQualityRow {
    enum class Kind { text, address, placeholder, chips, hideIp };
    Kind kind = Kind::text;
    QString label;
    QString value;
    // The value's colour is its level's (text and address rows).
    std::optional<config::IpQualityLevel> level;
    bool error = false;
    double placeholderWidth = 0;
    QStringList chips;
    std::optional<QString> copy;
    bool operator==(const IpQualityRow&) const = default;
};
struct IpQualitySection {
    QString title;
    std::vector<IpQualityRow> rows;
    bool operator==(const IpQualitySection&) const = default;
};

// What the detail of one address shows for a state of its lookup: basic info, the network unless
// the lookup failed, the sources tried when every one of them failed, and the hide-IP row.
[[nodiscard]] std::vector<IpQualitySection> ipQualitySections(const QString& ip,
                                                              const reactive::AsyncValue<models::IpQuality>& state,
                                                              bool hideIp);

// The full result of the IP-quality lookup of one address, the failure source by source, and the
// switch that hides addresses everywhere. Follows the lookup and the setting. UI thread only.
class IpQualityDetail final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    IpQualityDetail(reactive::ProviderContainer& container, QString ip, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<IpQualitySection>& sections() const { return m_sections; }
    [[nodiscard]] bool loading() const { return m_state.isLoading(); }
    // Runs the lookup again.
    void retry();
    // A tap on a row: copies its copy text; the hide-IP row turns the setting over.
    void activate(int section, int row);
    [[nodiscard]] QRectF rowRect(int section, int row) const;
    [[nodiscard]] vantor_ui::Switch* hideIpSwitch() const { return m_switch; }
    // Called with the loading flag whenever it changes (the sheet's busy action).
    std::function<void(bool)> onLoadingChanged;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    struct Layout;
    // Laid out only where it stands under the kit's measurer; made before, it lays out when placed.
    [[nodiscard]] bool placed() const;
    [[nodiscard]] Layout layoutFor(double width) const;
    void rebuild();
    void relayout();
    void setHideIp(bool hide);

    reactive::ProviderContainer& m_container;
    QString m_ip;
    reactive::AsyncValue<models::IpQuality> m_state;
    bool m_hideIp = false;
    std::vector<IpQualitySection> m_sections;
    vantor_ui::Switch* m_switch;
};

// Opens the sheet of the address over the context's page, titled "Outbound IP", with "Check
// again" busy while the lookup runs; returns at once.
void showIpQualitySheet(reactive::ProviderContainer& container, QWidget* context, const QString& ip);

} // namespace kolven::views::dashboard
