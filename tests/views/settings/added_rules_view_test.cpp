#include "ui/forms/form_fixture.h"

#include "database/app_database.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "ui/forms/rule_item.h"
#include "ui/forms/rule_preset_sheet.h"
#include "views/settings/added_rules_view.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"

#include <QCoreApplication>

namespace kolven::views::settings {
namespace {

using models::Rule;

TEST(AddedRulesSearchTest, TermsMatchTheTypeNameOrTheLineAndSelectAllFollowsWhatIsShown)
{
    const std::vector<Rule> rules{Rule::parse(QStringLiteral("GEOSITE,private,DIRECT"), 1),
                                  Rule::parse(QStringLiteral("GEOIP,LAN,DIRECT,no-resolve"), 2),
                                  Rule::parse(QStringLiteral("DST-PORT,853,REJECT"), 3)};
    EXPECT_EQ(visibleAddedRules(rules, util::SearchQuery()).size(), 3u);
    const auto direct = visibleAddedRules(rules, util::SearchQuery(QStringLiteral("direct geo")));
    ASSERT_EQ(direct.size(), 2u);
    const auto port = visibleAddedRules(rules, util::SearchQuery(QStringLiteral("DST_PORT")));
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port.front().id, 3);

    const QSet<qint64> some{1, 3};
    EXPECT_EQ(selectAllAddedRules(some, direct), (QSet<qint64>{1, 2})) << "hidden selected rules drop out";
    EXPECT_EQ(selectAllAddedRules(QSet<qint64>{1, 2}, direct), QSet<qint64>());
}

class AddedRulesViewTest : public ui::testing::FormTest {
protected:
    AddedRulesViewTest()
    {
        secure::setKeyForTesting(QByteArray(32, 'k'));
        db::RuleListNotifier::setDatabase(&database);
    }
    ~AddedRulesViewTest() override
    {
        settle();
        db::RuleListNotifier::setDatabase(nullptr);
    }
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            runtime::blockOn(database.sql().read([](sql::Connection&) {}));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        w.settle();
    }
    QStringList lines(const AddedRulesView& view)
    {
        QStringList out;
        for (const Rule& r : view.rules())
            out << r.rawValue();
        return out;
    }

    db::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    reactive::ProviderContainer c;
};

TEST_F(AddedRulesViewTest, PresetsGoOnTopSearchNarrowsDeleteAndBackClearsTheSelection)
{
    auto* view = new AddedRulesView(c);
    push(view);
    settle();
    EXPECT_TRUE(view->rules().empty());

    (void)view->quickActions();
    w.settle();
    auto* sheet = w.navigator->currentRoute()->page()->findChild<ui::RulePresetSheet*>();
    if (!sheet)
        sheet = qobject_cast<ui::RulePresetSheet*>(w.navigator->currentRoute()->page());
    ASSERT_NE(sheet, nullptr);
    sheet->toggle(ui::RulePreset::lanDirect);
    sheet->toggle(ui::RulePreset::blockDot);
    sheet->confirm();
    settle();
    // The sheet's own order of presets, not the order they were chosen in.
    EXPECT_EQ(lines(*view), (QStringList{QStringLiteral("DST-PORT,853,REJECT"), QStringLiteral("GEOSITE,private,DIRECT"),
                                         QStringLiteral("GEOIP,LAN,DIRECT,no-resolve")}));

    EXPECT_TRUE(view->list()->isVisibleTo(view));
    const auto built = view->list()->builtRows();
    ASSERT_EQ(built.size(), 3u) << "every rule has its row";
    for (const auto& row : built) {
        // A row the list only paints itself has no widget and shows nothing.
        auto* item = qobject_cast<ui::RuleItem*>(row.widget);
        ASSERT_NE(item, nullptr) << "row " << row.index << " has no rule row widget";
        EXPECT_TRUE(item->isVisibleTo(view));
        EXPECT_EQ(item->args().rule.rawValue(), lines(*view)[row.index]);
        EXPECT_GT(item->height(), 20) << "rows have their height";
        EXPECT_GT(item->width(), 200);
    }
    EXPECT_GT(view->list()->height(), 100);

    view->reorder(0, 2);
    settle();
    EXPECT_EQ(lines(*view).back(), QStringLiteral("DST-PORT,853,REJECT"));

    view->toggleSelected(view->rules().back().id);
    view->search(QStringLiteral("direct"));
    EXPECT_EQ(view->visible().size(), 2u);
    view->selectAll();
    EXPECT_EQ(view->selection().size(), 2u) << "select all takes only what the search shows";
    view->toggleSelected(view->visible().front().id);
    (void)view->deleteSelected();
    answer(1);
    settle();
    EXPECT_EQ(lines(*view), (QStringList{QStringLiteral("GEOSITE,private,DIRECT"), QStringLiteral("DST-PORT,853,REJECT")}));

    view->search(QString());
    view->toggleSelected(view->rules().front().id);
    w.navigator->maybePop();
    w.settle();
    EXPECT_FALSE(closed) << "back with a selection only clears it";
    EXPECT_TRUE(view->selection().isEmpty());
}

} // namespace
} // namespace kolven::views::settings
