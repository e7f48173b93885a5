#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kolven::views::dashboard {

// The screens the cards open that live above the dashboard register here. Without a
// registration the profiles list and the runtime configuration open the dashboard's own
// plainer forms; the custom profile editor's press does nothing.
struct DashboardOpeners {
    // The profiles list in its sheet form.
    std::function<void(QWidget* context)> profilesSheet;
    // The custom profile editor of a profile.
    std::function<void(QWidget* context, qint64 profileId)> customProfileSheet;
    // The same editor as a page; isNew for a profile just added, which leaving untouched deletes.
    std::function<void(QWidget* context, qint64 profileId, bool isNew)> customProfilePage;
    // The proxies screen in a sheet, opened on a group when one is given.
    std::function<void(QWidget* context, std::optional<QString> groupName)> proxiesSheet;
    // The runtime configuration of a profile, pushed on the context's navigator.
    std::function<void(QWidget* context, const models::Profile& profile)> previewProfile;
};

[[nodiscard]] DashboardOpeners& dashboardOpeners();

// The registered proxies sheet, else the proxies screen in its compact form in a sheet, opened on
// groupName with only that group unfolded when one is given.
void showProxiesSheet(reactive::ProviderContainer& container, QWidget* context, std::optional<QString> groupName);

} // namespace kolven::views::dashboard
