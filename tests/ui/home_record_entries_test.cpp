/*
 * Builds the home page in a 1280 by 800 window with a real connection figures card as its
 * dashboard, then clicks each figure in turn. Every pass finds the clicked child widget, looks for
 * the expected record screen in the window, checks that it sits in a second route on the
 * dashboard's own navigator, and pops it. The passes share one window and one navigator, so each
 * must leave the stack as it found it.
 */
#include "../vantor_ui/routes/routes_fixture.h"

#include "l10n/app_localizations.h"
#include "providers/navigation_state.h"
#include "providers/runtime_state.h"
#include "ui/home_page.h"
#include "ui/shell_pages.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/dashboard/connection_stats_card.h"
#include "views/records/dns_queries_view.h"
#include "views/records/requests_view.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

using l10n::PageLabel;
using vantor_ui::testing::RoutesWindow;

// The requests and DNS screens are no navigation destinations: the home's dashboard reaches
// them through its connection figures, each opening its screen in a sheet over the home.
TEST(HomeRecordEntriesTest, TheDashboardFiguresOpenTheRequestAndDnsScreensOverTheHome)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1280, 800));
    reactive::ProviderContainer container;
    // Null until the dashboard's builder below runs, and null again if the card is destroyed.
    QPointer<views::dashboard::ConnectionStatsCard> card;
    setShellPageContent(PageLabel::dashboard, [&](QWidget* parent) {
        card = new views::dashboard::ConnectionStatsCard(container, true, parent);
        return card.data();
    });
    installShellNavigationItems();
    auto* home = new HomePage(container);
    // The route hands back the home already built, so the test keeps a pointer to query its items
    // and navigators.
    w.navigator->addRoute(new vantor_ui::HomeRoute([home](QWidget*) { return home; }));
    vantor_ui::setRootNavigator(w.navigator);
    w.settle();

    for (const auto& item : home->items())
        EXPECT_TRUE(item.label != PageLabel::requests && item.label != PageLabel::dns);
    ASSERT_TRUE(card);
    card->resize(560, 160);
    w.settle();

    const struct {
        views::dashboard::DashboardFeed feed;
        // Picks the expected view type: connections and requests both open RequestsView.
        bool dns;
    } feeds[] = {{views::dashboard::DashboardFeed::connections, false},
                 {views::dashboard::DashboardFeed::requests, false},
                 {views::dashboard::DashboardFeed::dns, true}};
    for (const auto& f : feeds) {
        SCOPED_TRACE(static_cast<int>(f.feed));
        const QPoint at = card->figureRect(f.feed).center().toPoint();
        QWidget* target = card->childAt(at);
        ASSERT_NE(target, nullptr);
        // The event needs the child's own coordinates: for a child at (20, 10) in the card, a
        // centre of (100, 50) becomes (80, 40).
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(card.data(), at));
        w.settle();
        // Beside the sidebar the sheet opens on the page's own navigator, over the page.
        QWidget* screen = f.dns ? static_cast<QWidget*>(w.root.findChild<views::records::DnsQueriesView*>())
                                : static_cast<QWidget*>(w.root.findChild<views::records::RequestsView*>());
        ASSERT_NE(screen, nullptr);
        vantor_ui::Navigator* pages = home->pageNavigator(PageLabel::dashboard);
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->routes().size(), 2u) << "one sheet over the dashboard";
        EXPECT_TRUE(pages->currentRoute()->page()->isAncestorOf(screen));
        pages->pop();
        w.settle();
        w.flush();
        // A leftover RequestsView from the connections pass would satisfy the lookup in the
        // requests pass.
        EXPECT_EQ(w.root.findChild<views::records::RequestsView*>(), nullptr);
        EXPECT_EQ(w.root.findChild<views::records::DnsQueriesView*>(), nullptr);
    }
    vantor_ui::setRootNavigator(nullptr);
    // The builder captured local variables by reference, so it is replaced before they go out of
    // scope.
    setShellPageContent(PageLabel::dashboard, {});
    installShellNavigationItems();
}

} // namespace
} // namespace kolven::ui
