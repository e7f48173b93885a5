// The view facts the theme manager offers and the visible flag the lifecycle drives.
#include "manager/integration/app_state_manager.h"
#include "manager/integration/theme_manager.h"

#include "platform/runtime/fake_scheduler.h"
#include "providers/runtime_state.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kolven::manager::integration;

TEST(ThemeManagerTest, WindowButtonSpaceAndTopInsetGuard)
{
    EXPECT_EQ(windowButtonSpace(true, 14, true), QSizeF(0, 0)); // 400 wide: the mobile layout
    EXPECT_EQ(windowButtonSpace(false, 11, true), QSizeF(78, 32));
    EXPECT_EQ(windowButtonSpace(false, 10, true), QSizeF(0, 0)); // macOS 10.15
    EXPECT_EQ(windowButtonSpace(false, 14, false), QSizeF(0, 0)); // desktops with their own title bar
    EXPECT_EQ(guardedTopInset(300, 800), 20.0);
    EXPECT_EQ(guardedTopInset(200, 800), 200.0);
}

TEST(AppStateManagerTest, VisibleForNoStateResumedAndInactiveOnly)
{
    EXPECT_TRUE(isVisibleLifecycle(std::nullopt));
    EXPECT_TRUE(isVisibleLifecycle(AppLifecycle::resumed));
    EXPECT_TRUE(isVisibleLifecycle(AppLifecycle::inactive));
    EXPECT_FALSE(isVisibleLifecycle(AppLifecycle::hidden));
    EXPECT_FALSE(isVisibleLifecycle(AppLifecycle::paused));
    EXPECT_FALSE(isVisibleLifecycle(AppLifecycle::detached));
    EXPECT_EQ(lifecycleOf(Qt::ApplicationActive), AppLifecycle::resumed);
    EXPECT_EQ(lifecycleOf(Qt::ApplicationSuspended), AppLifecycle::paused);
}

// A window hidden to the tray or minimised stays "active" to the platform on Linux; the window's
// own state must stop the ticker and the probes.
TEST(AppStateManagerTest, TheWindowHiddenOrMinimisedIsNotVisible)
{
    kolven::runtime::FakeScheduler scheduler;
    kolven::reactive::ProviderContainer container;
    QWidget window;
    window.resize(300, 200);
    auto* manager = new AppStateManager(container, {}, &window);
    (void)manager;
    auto visible = [&] { return container.read(kolven::providers::appVisibleProvider); };

    window.show();
    scheduler.drainMicrotasks();
    EXPECT_TRUE(visible());
    window.hide();
    EXPECT_FALSE(visible());
    window.show();
    EXPECT_TRUE(visible());
    window.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(visible());
    window.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(visible());
}

// The mobile flag is published from its own change: the listener runs while the flag's
// provider is still storing the value, and reading it back there was a cycle that left the
// published facts stale.
TEST(ThemeManagerTest, PublishesTheMobileLayoutWhenTheWidthCrossesIt)
{
    kolven::runtime::FakeScheduler scheduler;
    kolven::reactive::ProviderContainer container;
    auto* child = new QWidget;
    ThemeManager manager(container, child);
    auto* viewSize = container.read(kolven::providers::viewSizeProvider.notifier()).get();
    viewSize->setState(QSizeF(1200, 800));
    scheduler.flush();
    EXPECT_FALSE(vantor_ui::ViewScope::isMobileOf(child, false));
    viewSize->setState(QSizeF(400, 800));
    scheduler.flush();
    EXPECT_TRUE(vantor_ui::ViewScope::isMobileOf(child, false));
    EXPECT_EQ(vantor_ui::ViewScope::viewSizeOf(child), QSizeF(400, 800));
}
