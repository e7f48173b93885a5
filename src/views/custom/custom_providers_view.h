#pragma once

#include "models/profile.h"
#include "models/proxy_provider_options.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/custom/custom_rows_page.h"

#include <qcoro/qcorotask.h>

#include <vector>

class QVBoxLayout;

namespace kolven::views::custom {

// The settings a custom profile gives one proxy provider, in the order they are listed and
// offered. A field of none means the option is absent.
enum class ProviderOption { url, interval, timeout, lazy, expectedStatus, additionalPrefix, additionalSuffix, udp, skipCertVerify, ipVersion };

[[nodiscard]] const std::vector<ProviderOption>& allProviderOptions();
[[nodiscard]] QString providerOptionLabel(ProviderOption option);
// "Health check", "Name" or "Connection".
[[nodiscard]] QString providerOptionSection(ProviderOption option);
[[nodiscard]] bool providerOptionIsSet(const models::ProxyProviderOptions& options, ProviderOption option);
[[nodiscard]] models::ProxyProviderOptions resetProviderOption(models::ProxyProviderOptions options, ProviderOption option);
[[nodiscard]] models::ProxyProviderOptions clearProviderOption(models::ProxyProviderOptions options, ProviderOption option);
// The profile with the provider's options stored last in its map, or taken out when they are the
// default ones; the other providers' entries stay as they were.
[[nodiscard]] models::Profile withProviderOptions(models::Profile profile, const QString& provider,
                                                  const models::ProxyProviderOptions& options);

// Opens the options of one proxy provider of a custom profile in a nested form sheet.
QCoro::Task<void> showProxyProviderOptions(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                           QString provider);

// The form of one proxy provider's options over the edited record (proxyProviderOptionsProvider):
// the options it has, each added and removed on its own; Save stores them in the profile. UI
// thread only.
class ProxyProviderOptionsView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ProxyProviderOptionsView(reactive::ProviderContainer& container, qint64 profileId, QString provider,
                             QWidget* parent = nullptr);

    [[nodiscard]] models::ProxyProviderOptions options() const;
    [[nodiscard]] const std::vector<ProviderOption>& shownOptions() const { return m_shown; }
    void update(const std::function<void(models::ProxyProviderOptions&)>& change);
    void addOption(ProviderOption option);
    void removeOption(ProviderOption option);
    void openAddOptions();
    void openIpVersionPicker();
    // Saved name filters to add to the filters or the exclude filters.
    void openFilterPicker();
    QCoro::Task<void> save();

private:
    void rebuild();
    // The filter and exclude-filter parts in their order, each removable, and "Add filters".
    [[nodiscard]] QWidget* filtersSection(const models::ProxyProviderOptions& o);
    [[nodiscard]] QWidget* optionRow(ProviderOption option, const models::ProxyProviderOptions& o);
    [[nodiscard]] QString key() const;

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    QString m_provider;
    std::vector<ProviderOption> m_shown;
    QString m_key;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_page = nullptr;
    runtime::LifetimeScope m_scope;
};

// The outside resources one custom profile refers to: the proxy providers its groups use and the
// rule sets its rules and overrides name, each marked when the application has none by that
// name. Proxy providers show when they were last updated. UI thread only.
class CustomProvidersView final : public CustomRowsPage {
    Q_OBJECT
public:
    CustomProvidersView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

private:
    void refresh() override;
};

} // namespace kolven::views::custom
