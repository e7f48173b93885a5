#pragma once

#include "models/core_results.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/proxies/external_providers.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace vantor_ui {
class AlertDialog;
class ListHeader;
class DecorationListItem;
} // namespace vantor_ui

namespace kolven::views::proxies {

// The subtitle of a provider row: "<n> proxies" or "<n> rules", or "<used> / <total>" of its
// subscription when it reports a usage fraction.
[[nodiscard]] QString providerSubtitleOf(const models::ExternalProvider& provider);
// (upload + download) / total clamped to 0..1; none for a total of 0 or less.
[[nodiscard]] std::optional<double> providerUsageOf(const models::ExternalProvider& provider);
// The subscription info of a provider under its title, closed by its one action, Confirm.
[[nodiscard]] vantor_ui::AlertDialog* providerSubscriptionInfoDialog(const models::SubscriptionInfo& info);

// The core's external providers under the "External resources" header, whose action updates all
// of them (four at a time). Each row shows the name, the count or the subscription traffic and
// the time since the last update; its menu edits or previews it, uploads a file of the user's,
// syncs providers fetched over HTTP (or mirroring a stored remote one) and shows the subscription
// info. UI thread only.
class ExternalProvidersView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ExternalProvidersView(reactive::ProviderContainer& container, std::vector<models::ExternalProvider> providers,
                          QWidget* parent = nullptr);

    void setProviders(std::vector<models::ExternalProvider> providers);
    [[nodiscard]] bool isUpdatingAll() const { return m_updatingAll; }
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItemsOf(const models::ExternalProvider& provider,
                                                                       ProviderFile file);
    void updateAll();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void rebuild();
    void rebuildHeader();
    // Which file rule providers mirror a stored remote one (they offer Sync).
    QCoro::Task<void> probeRemoteMirrors();

    reactive::ProviderContainer& m_container;
    std::vector<models::ExternalProvider> m_providers;
    bool m_updatingAll = false;
    QSet<QString> m_remoteMirrors;
    QVBoxLayout* m_column;
    vantor_ui::ListHeader* m_header;
    QPointer<QWidget> m_rows;
    std::vector<QPointer<vantor_ui::DecorationListItem>> m_items;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::proxies
