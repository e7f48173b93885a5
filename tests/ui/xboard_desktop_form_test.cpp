// The desktop form of the panel flows: listed among the open forms until its closing motion has
// ended, sliding in from the bottom when asked (at once with animations off), and the navigation's
// rule for a destination tap while the selected page's form is open.
#include "../vantor_ui/routes/routes_fixture.h"

#include "ui/desktop_forms.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/theme/media.h"
#include "ui/xboard_desktop_form.h"

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

using vantor_ui::testing::RoutesWindow;

QWidget* homePage(RoutesWindow& w)
{
    w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    return w.navigator->currentRoute()->page();
}

TEST(XBoardDesktopFormTest, AFormIsListedUntilItsClosingMotionHasEnded)
{
    RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 900));
    QWidget* page = homePage(w);
    auto& forms = DesktopForms::instance();
    XBoardDesktopForm form(page, [](QWidget* c) { return new QWidget(c); });
    EXPECT_FALSE(form.pageLabel()) << "no shell page opened it";
    EXPECT_TRUE(forms.open().empty()) << "nothing is shown before show";
    bool done = false;
    [](XBoardDesktopForm& form, bool& done) -> QCoro::Task<void> {
        co_await form.show();
        done = true;
    }(form, done);
    ASSERT_EQ(forms.open().size(), 1u);
    w.settle();
    auto* route = qobject_cast<vantor_ui::FormSheetRoute*>(w.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->layout(), vantor_ui::FormSheetLayout::bottomAligned);
    EXPECT_FALSE(forms.open().front().isClosing());

    route->dismiss();
    w.frame();
    ASSERT_EQ(forms.open().size(), 1u) << "still closing";
    EXPECT_TRUE(forms.open().front().isClosing()) << "closed by the user: taps go through to the navigation";
    EXPECT_FALSE(done);
    w.settle();
    EXPECT_TRUE(forms.open().empty());
    EXPECT_TRUE(done);
}

// The navigator that held an open form goes with its page: the form leaves the list all the
// same, else it would take every later tap on its destination.
TEST(XBoardDesktopFormTest, AFormWhoseNavigatorGoesLeavesTheList)
{
    RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 900));
    QWidget* page = homePage(w);
    auto& forms = DesktopForms::instance();
    auto* inner = new vantor_ui::Navigator(page);
    inner->setGeometry(0, 0, 1200, 900);
    inner->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    XBoardDesktopForm form(inner->currentRoute()->page(), [](QWidget* c) { return new QWidget(c); });
    (void)form.show();
    ASSERT_EQ(forms.open().size(), 1u);
    w.settle();
    delete inner;
    EXPECT_TRUE(forms.open().empty());
}

TEST(XBoardDesktopFormTest, APlanDetailFormSlidesUpUnlessAnimationsAreOff)
{
    for (const bool animationsOff : {false, true}) {
        SCOPED_TRACE(animationsOff);
        RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 900));
        vantor_ui::MediaData media;
        media.disableAnimations = animationsOff;
        vantor_ui::MediaQuery::install(&w.root, media);
        QWidget* page = homePage(w);
        XBoardDesktopForm form(page, [](QWidget* c) {
            auto* content = new QWidget(c);
            content->setMinimumHeight(300);
            return content;
        }, true);
        (void)form.show();
        w.frame();
        w.frame();
        QWidget* card = form.route()->card();
        ASSERT_NE(card, nullptr);
        const bool sliding = w.root.findChild<QWidget*>(QStringLiteral("FormSlideTransition")) != nullptr;
        EXPECT_EQ(sliding, !animationsOff);
        EXPECT_EQ(w.root.findChild<QWidget*>(QStringLiteral("AlertTransition")), nullptr) << "never the alert motion";
        w.settle();
        // At rest the card sits on the bottom edge of the window.
        const QRect placed(card->mapTo(&w.root, QPoint()), card->size());
        EXPECT_NEAR(placed.bottom(), 900 - 8, 2);
        form.route()->dismiss();
        w.settle();
    }
}

TEST(XBoardDesktopFormTest, ADestinationTapClosesTheSelectedPagesNewestForm)
{
    auto& forms = DesktopForms::instance();
    std::vector<int> dismissed;
    bool secondCurrent = true;
    const auto a = forms.add(l10n::PageLabel::dashboard, [] { return false; }, [&] { dismissed.push_back(1); });
    const auto b = forms.add(l10n::PageLabel::dashboard, [&] { return secondCurrent; }, [&] { dismissed.push_back(2); });
    const auto c = forms.add(std::nullopt, [] { return true; }, [&] { dismissed.push_back(3); });
    // Newest of the page, but popped and still sliding out: it takes no tap.
    const auto d = forms.add(l10n::PageLabel::dashboard, [] { return false; }, [&] { dismissed.push_back(4); },
                             [] { return true; });
    EXPECT_FALSE(forms.takeDestinationTap(l10n::PageLabel::xboardShop)) << "no form of the shop: the tap navigates";
    EXPECT_TRUE(forms.takeDestinationTap(l10n::PageLabel::dashboard));
    EXPECT_EQ(dismissed, std::vector<int>{2}) << "the newest form of the page, never one without a page";
    secondCurrent = false;
    EXPECT_TRUE(forms.takeDestinationTap(l10n::PageLabel::dashboard)) << "a form under another route holds the tap";
    EXPECT_EQ(dismissed, std::vector<int>{2});
    forms.remove(b);
    forms.remove(a);
    EXPECT_FALSE(forms.takeDestinationTap(l10n::PageLabel::dashboard)) << "only a closing form is left there";
    EXPECT_EQ(dismissed, std::vector<int>{2});
    forms.remove(d);
    forms.remove(c);
    EXPECT_TRUE(forms.open().empty());
}

} // namespace
} // namespace kolven::ui
