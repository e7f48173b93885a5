// Where live support opens: the desktop form on the desktop, a bottom sheet on a phone-sized
// window; one page per controller, listed while it is open and forgotten once it has gone.
#include "vantor_ui/routes/routes_fixture.h"
#include "xboard_screen_world.h"

#include "ui/desktop_forms.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "views/support/live_support_page.h"
#include "views/support/support_routes.h"
#include "xboard/app_seams.h"
#include "xboard/live_support.h"

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

struct LiveSupportFormTest : testing::XBoardScreenWorld {
    LiveSupportFormTest()
    {
        auto all = overrides();
        all.push_back(kolven::xboard::xboardSeamsProvider.overrideWithValue(std::make_shared<const kolven::xboard::XBoardAppSeams>()));
        container = std::make_unique<reactive::ProviderContainer>(std::move(all));
        runtime::blockOn(world.controller->login(kolven::xboard::testing::DemoPanel::kDemoEmail,
                                        kolven::xboard::testing::DemoPanel::kDemoPassword, false));
    }
};

TEST_F(LiveSupportFormTest, SupportOpensAsTheDesktopFormOrAPhonesSheetAndOnlyOnce)
{
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "phone" : "desktop");
        vantor_ui::testing::RoutesWindow w(mobile, vantor_ui::Brightness::light, mobile ? QSize(390, 800) : QSize(1200, 900));
        w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
        QWidget* page = w.navigator->currentRoute()->page();
        auto& forms = ui::DesktopForms::instance();
        auto& routes = support::SupportRoutes::instance();

        support::showLiveSupport(*container, world.controller, page);
        w.settle();
        vantor_ui::Route* route = w.navigator->currentRoute();
        ASSERT_NE(route, nullptr);
        auto* form = qobject_cast<vantor_ui::FormSheetRoute*>(route);
        EXPECT_EQ(form != nullptr, !mobile) << "a phone gets the bottom sheet";
        if (form)
            EXPECT_EQ(form->layout(), vantor_ui::FormSheetLayout::bottomAligned);
        auto* sheet = qobject_cast<vantor_ui::SnapSheetRoute*>(route);
        EXPECT_EQ(sheet != nullptr, mobile);
        EXPECT_EQ(forms.open().size(), mobile ? 0u : 1u) << "only the desktop form is listed for the navigation";
        ASSERT_TRUE(routes.contains(world.controller.get()));
        EXPECT_FALSE(routes.routes().at(world.controller.get())) << "no shell page opened it here";
        auto* support = w.root.findChild<support::LiveSupportPage*>();
        ASSERT_NE(support, nullptr);
        auto client = container->read(kolven::xboard::xboardLiveSupportProvider(world.controller));
        EXPECT_TRUE(client->isOpen()) << "the page opened the client once it stood in its route";
        // No desk is named here: the page says so rather than waiting.
        EXPECT_EQ(support->stateText(), l10n::currentAppLocalizations().xboardSupportUnavailable());

        // Asked again while open: no second page.
        support::showLiveSupport(*container, world.controller, page);
        w.settle();
        EXPECT_EQ(w.root.findChildren<support::LiveSupportPage*>().size(), 1);
        EXPECT_EQ(forms.open().size(), mobile ? 0u : 1u);

        if (form)
            form->dismiss();
        else
            w.navigator->popRoute(route);
        // The chat is hidden from the moment the close starts: a reply during the closing
        // motion becomes the card instead of being read in the chat nobody sees.
        EXPECT_FALSE(client->isOpen()) << "the client heard of the close only when the page went";
        EXPECT_EQ(w.root.findChildren<support::LiveSupportPage*>().size(), 1) << "the page is still on its way out";
        w.frame();
        EXPECT_TRUE(routes.contains(world.controller.get()) || mobile) << "the form is listed until its motion has ended";
        w.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.flush();
        EXPECT_FALSE(routes.contains(world.controller.get()));
        EXPECT_TRUE(forms.open().empty());
        EXPECT_FALSE(client->isOpen()) << "closing the page closed the client";
        EXPECT_TRUE(w.root.findChildren<support::LiveSupportPage*>().empty());
    }
}

} // namespace
} // namespace kolven::views::xboard
