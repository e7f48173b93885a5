/*
 * Holds the process-wide registry of screen openers and opens the proxies sheet, by the registered
 * opener if there is one and otherwise by building the view here.
 */
#include "views/dashboard/dashboard_openers.h"

#include "providers/proxies_action.h"
#include "views/proxies/proxies_view.h"
#include "vantor_ui/sheets/sheet.h"

#include <QSet>

namespace kolven::views::dashboard {

DashboardOpeners& dashboardOpeners()
{
    static DashboardOpeners openers;
    return openers;
}

void showProxiesSheet(reactive::ProviderContainer& container, QWidget* context, std::optional<QString> groupName)
{
    // A registered opener gets the group name and does the rest; the provider updates below are
    // skipped.
    if (dashboardOpeners().proxiesSheet) {
        dashboardOpeners().proxiesSheet(context, groupName);
        return;
    }
    // Without a group, the stored current group and unfolded set stay as they are.
    if (groupName) {
        auto action = container.read(providers::proxiesActionProvider.notifier());
        action->updateCurrentGroupName(*groupName);
        action->updateCurrentUnfoldSet(QSet<QString> {*groupName});
    }
    (void)vantor_ui::showSheetRoute(
        [&container, groupName](QWidget*) -> QWidget* {
            return new proxies::ProxiesView(container, groupName, std::nullopt, true);
        },
        context);
}

} // namespace kolven::views::dashboard
