// The panel's generic list page with a scripted loader: a failed first load offers Retry, a
// failed next page keeps the page shown, and an action's failure shows while its reload stays;
// and the panel's JSON readers on odd values.
#include "xboard_screen_world.h"

#include "views/xboard/xboard_commerce.h"
#include "xboard/json_readers.h"
#include "xboard/xboard_errors.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

using kolven::runtime::blockOn;
using kolven::xboard::XBoardException;
using kolven::xboard::XBoardFailure;
using kolven::xboard::testing::DemoPanel;
using kolven::xboard::testing::pumpUntil;

struct XBoardDataPageTest : testing::XBoardScreenWorld {
    XBoardDataPageTest() { blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false)); }

    std::unique_ptr<XBoardDataPage> makePage()
    {
        XBoardDataPage::Args args;
        args.title = QStringLiteral("Orders");
        args.paged = true;
        args.load = [this](XBoardDataPage::Controller, int page) -> QCoro::Task<Json> {
            ++loads;
            if (failing)
                throw XBoardException(XBoardFailure::network);
            co_return Json{{"page", page}};
        };
        args.body = [](XBoardDataPage&, const Json& data, QVBoxLayout* column, QWidget* content) {
            auto* row = new QWidget(content);
            row->setObjectName(QStringLiteral("row-%1").arg(data.value("page", 0)));
            column->addWidget(row);
        };
        args.hasNextPage = [](const Json& data) -> std::optional<bool> { return data.value("page", 0) < 2; };
        auto page = std::make_unique<XBoardDataPage>(*container, std::move(args));
        page->resize(400, 700);
        return page;
    }

    int loads = 0;
    bool failing = false;
};

TEST_F(XBoardDataPageTest, AFailedLoadKeepsWhatIsShownAndRetryLoadsAgain)
{
    const QString network = kolven::xboard::xboardFailureLabel(l10n::currentAppLocalizations(), XBoardFailure::network);
    failing = true;
    auto page = makePage();
    ASSERT_TRUE(pumpUntil([&] { return !page->loading(); }));
    EXPECT_EQ(page->error(), network);
    EXPECT_FALSE(page->data()) << "a failed first visit shows only the banner and Retry";

    failing = false;
    blockOn(page->reload());
    EXPECT_FALSE(page->error());
    ASSERT_TRUE(page->data());
    EXPECT_EQ(page->page(), 1);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("row-1")), nullptr);

    // The next page fails: page 1 and its rows stay, under the banner.
    failing = true;
    blockOn(page->reload(2));
    EXPECT_EQ(page->error(), network);
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ((*page->data())["page"], 1);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("row-1")), nullptr);

    // An action that reloads and then fails: the reload stands, the action's failure shows, and
    // the page is busy until the action has ended.
    failing = false;
    bool busyDuringAction = false;
    blockOn(page->run([&]() -> QCoro::Task<void> {
        co_await page->reload(2);
        busyDuringAction = page->loading();
        throw XBoardException(XBoardFailure::response, QStringLiteral("The order cannot be cancelled"));
    }));
    EXPECT_TRUE(busyDuringAction);
    EXPECT_FALSE(page->loading());
    EXPECT_EQ(page->page(), 2);
    EXPECT_EQ(page->error(), QStringLiteral("The order cannot be cancelled"));
}

TEST(XBoardJsonReaders, IntegersListsAndTextsOfOddValues)
{
    EXPECT_EQ(kolven::xboard::xboardInt(Json("7")), 7);
    EXPECT_EQ(kolven::xboard::xboardInt(Json(7)), 7);
    EXPECT_EQ(kolven::xboard::xboardInt(Json("7.0")), 0);
    EXPECT_EQ(kolven::xboard::xboardInt(Json()), 0);
    EXPECT_EQ(xboardList(Json::array({Json::object({{"a", 1}}), Json::object()})).size(), 2u);
    // A map, null, and a list holding something other than a map.
    for (const Json& odd : {Json::object({{"a", 1}}), Json(), Json::array({Json::object(), 2})}) {
        try {
            (void)xboardList(odd);
            ADD_FAILURE() << "read " << odd.dump() << " as a list";
        } catch (const XBoardException& e) {
            EXPECT_EQ(e.failure(), XBoardFailure::response);
        }
    }
}

} // namespace
} // namespace kolven::views::xboard
