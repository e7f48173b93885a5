#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kolven::views {

// The screens the cards open that live above the dashboard register here; without a
// registration the card's press does nothing.
struct DashboardOpeners {
    // The profiles list in its sheet form.
    std::function<void(QWidget* context)> profilesSheet;
    // The custom profile editor of a profile.
    std::function<void(QWidget* context, qint64 profileId)> customProfileSheet;
    // The proxies screen in a sheet, opened on a group when one is given.
    std::function<void(QWidget* context, std::optional<QString> groupName)> proxiesSheet;
};

[[nodiscard]] DashboardOpeners& dashboardOpeners();

} // namespace kolven::views
