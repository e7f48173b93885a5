// The status-bar menu's entries reach the application's actions.
#include "manager/integration/application_managers.h"

#include "l10n/app_localizations.h"
#include "manager/desktop/app_tray.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/settings_state.h"

#include <gtest/gtest.h>

using namespace kolven;

// Describes the tray menu from a default tray state and the desktop actions of a fresh provider
// container, then fires entries by their label and checks that the matching app setting flipped.
// The label is the only key used to find an entry, so the English localization is loaded before
// the menu is described.
TEST(ApplicationManagersTest, SpeedStatisticsAndMonochromeIconEntriesToggleTheirSettings)
{
    runtime::FakeScheduler scheduler;
    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    reactive::ProviderContainer container;
    const auto actions = manager::integration::makeDesktopActions(container);
    // Both checks compare with the negation of this snapshot, so they hold whatever the defaults
    // are.
    const models::AppSettingProps before = container.read(providers::appSettingProvider);

    const manager::desktop::TraySpec tray = manager::desktop::AppTray::describe(models::TrayState{}, {}, *actions);
    auto select = [&](const QString& label) {
        for (const manager::desktop::TrayMenuItem& item : tray.menu)
            if (item.label == label)
                return item.onSelected();
        // Reached only when no label matched, since a match returns from the lambda.
        ADD_FAILURE() << "no entry " << label.toStdString();
    };
    select(QStringLiteral("Speed statistics"));
    EXPECT_EQ(container.read(providers::appSettingProvider).showTrayTitle, !before.showTrayTitle);
    select(QStringLiteral("Monochrome icon"));
    EXPECT_EQ(container.read(providers::appSettingProvider).monochromeTrayIcon, !before.monochromeTrayIcon);
}
