/*
 * Tests the page of added rules, from the plain search and selection functions to real clicks and
 * drags in a window. The page runs over an in-memory database, and a change shows up in it only
 * after database work and events have run, so the tests settle after each change before they read
 * the rules back. The fixtures share that setup and differ in window: a phone by default, a short
 * desktop window for the help, and a wide one for the dialog over the pages.
 */
#include "ui/forms/form_fixture.h"

#include "database/app_database.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "providers/stored_lists.h"
#include "ui/forms/rule_form.h"
#include "ui/forms/rule_item.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "ui/forms/rule_preset_sheet.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/scaffold.h"
#include "views/settings/added_rules_view.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/routes/navigator.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kolven::views::settings {
namespace {

using models::Rule;

TEST(AddedRulesSearchTest, TermsMatchTheTypeNameOrTheLineAndSelectAllFollowsWhatIsShown)
{
    const std::vector<Rule> rules{Rule::parse(QStringLiteral("GEOSITE,private,DIRECT"), 1),
                                  Rule::parse(QStringLiteral("GEOIP,LAN,DIRECT,no-resolve"), 2),
                                  Rule::parse(QStringLiteral("DST-PORT,853,REJECT"), 3)};
    EXPECT_EQ(visibleAddedRules(rules, util::SearchQuery()).size(), 3u);
    // Both terms have to match, in any order and case: "geo" is found in GEOSITE and in GEOIP,
    // while the port rule has neither word.
    const auto direct = visibleAddedRules(rules, util::SearchQuery(QStringLiteral("direct geo")));
    ASSERT_EQ(direct.size(), 2u);
    // The rule's line spells it with a hyphen, so the underscore can only match through the name
    // of the type.
    const auto port = visibleAddedRules(rules, util::SearchQuery(QStringLiteral("DST_PORT")));
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port.front().id, 3);

    const QSet<qint64> some{1, 3};
    // Rule 2 is shown but not yet selected, so the result is exactly what is shown: 2 comes in and
    // the hidden 3 goes.
    EXPECT_EQ(selectAllAddedRules(some, direct), (QSet<qint64>{1, 2})) << "hidden selected rules drop out";
    // Everything shown is selected already, so the same call clears the selection.
    EXPECT_EQ(selectAllAddedRules(QSet<qint64>{1, 2}, direct), QSet<qint64>());
}

// Gives each test its own empty database and provider container. The key and the database pointer
// are set through static calls, so they are in place before a test body builds a page.
class AddedRulesViewTest : public ui::testing::FormTest {
protected:
    explicit AddedRulesViewTest(bool mobile = true, QSize size = QSize(390, 700)) : FormTest(mobile, size)
    {
        secure::setKeyForTesting(QByteArray(32, 'k'));
        database::RuleListNotifier::setDatabase(&database);
    }
    ~AddedRulesViewTest() override
    {
        // Pending work finishes while the database still exists; only then is the static pointer
        // cleared. The members themselves are destroyed after this body.
        settle();
        database::RuleListNotifier::setDatabase(nullptr);
    }
    // Lets a change travel from the database to the widgets. The empty read makes one round trip
    // through the database and the event passes then deliver what was posted. It takes several
    // rounds because handling an event can start further database work.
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

    // Declared before the container, so it is destroyed after it.
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    reactive::ProviderContainer c;
};

TEST_F(AddedRulesViewTest, PresetsGoOnTopSearchNarrowsDeleteAndBackClearsTheSelection)
{
    auto* view = new AddedRulesView(c);
    push(view);
    settle();
    EXPECT_TRUE(view->rules().empty());

    (void)view->quickActions();
    // The task is still waiting for an answer here; the test lets the sheet appear and then plays
    // the user's part.
    w.settle();
    // findChild looks only at descendants, so the case in which the page is itself the sheet needs
    // the cast below.
    auto* sheet = w.navigator->currentRoute()->page()->findChild<ui::RulePresetSheet*>();
    if (!sheet)
        sheet = qobject_cast<ui::RulePresetSheet*>(w.navigator->currentRoute()->page());
    ASSERT_NE(sheet, nullptr);
    // lanDirect is chosen first and yields two rules, blockDot yields one, yet the blockDot rule
    // is expected on top.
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
        // Compared by the row's own index, so the check does not depend on the order in which the
        // built rows are listed.
        EXPECT_EQ(item->args().rule.rawValue(), lines(*view)[row.index]);
        EXPECT_GT(item->height(), 20) << "rows have their height";
        EXPECT_GT(item->width(), 200);
    }
    EXPECT_GT(view->list()->height(), 100);

    // The second number is the final place: the rule from 0 ends up at index 2, behind the other
    // two.
    view->reorder(0, 2);
    settle();
    EXPECT_EQ(lines(*view).back(), QStringLiteral("DST-PORT,853,REJECT"));

    // This selects the port rule, which the search for "direct" then hides. Select all therefore
    // has to drop it, and it survives the deletion below.
    view->toggleSelected(view->rules().back().id);
    view->search(QStringLiteral("direct"));
    EXPECT_EQ(view->visible().size(), 2u);
    view->selectAll();
    EXPECT_EQ(view->selection().size(), 2u) << "select all takes only what the search shows";
    // Takes GEOSITE out of the selection again, so GEOIP alone is left to delete.
    view->toggleSelected(view->visible().front().id);
    (void)view->deleteSelected();
    // The deletion waits for a question, and this answer confirms it.
    answer(1);
    settle();
    EXPECT_EQ(lines(*view), (QStringList{QStringLiteral("GEOSITE,private,DIRECT"), QStringLiteral("DST-PORT,853,REJECT")}));

    view->search(QString());
    view->toggleSelected(view->rules().front().id);
    // Unlike a plain pop, this lets the page refuse: the selection uses up the first back step and
    // the page stays open.
    w.navigator->maybePop();
    w.settle();
    EXPECT_FALSE(closed) << "back with a selection only clears it";
    EXPECT_TRUE(view->selection().isEmpty());
}

// Rows drag from anywhere without a sort mode, so the pointer still reaches each row's own controls.
TEST_F(AddedRulesViewTest, ATapOpensTheRuleItsCheckBoxSelectsAndAMouseDragReorders)
{
    auto* view = new AddedRulesView(c);
    push(view);
    auto rules = c.read(providers::globalRulesProvider.notifier());
    // The rules go in through the notifier with fixed ids, without passing through the form.
    rules->putAll({Rule::parse(QStringLiteral("DOMAIN,a.example,DIRECT"), 1), Rule::parse(QStringLiteral("DOMAIN,b.example,REJECT"), 2),
                   Rule::parse(QStringLiteral("DOMAIN,c.example,DIRECT"), 3)});
    settle();
    ASSERT_EQ(view->visible().size(), 3u);
    // The mouse events go to the window and not to a row, so the usual hit testing decides which
    // widget receives them.
    QWindow* window = w.root.windowHandle();
    // Looked up anew before each gesture, since the list may have built other row widgets
    // meanwhile. Null if the row is not built.
    const auto rowAt = [&](int index) {
        for (const auto& row : view->list()->builtRows())
            if (row.index == index)
                return qobject_cast<ui::RuleItem*>(row.widget);
        return static_cast<ui::RuleItem*>(nullptr);
    };
    const auto inWindow = [&](QWidget* widget, QPoint at) { return widget->mapTo(&w.root, at); };

    // A tap on the row's name opens its rule in the form.
    ui::RuleItem* first = rowAt(0);
    ASSERT_NE(first, nullptr);
    const QPoint name = inWindow(first, QPoint(40, first->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, name);
    w.settle();
    auto* form = w.root.findChild<ui::RuleForm*>();
    ASSERT_NE(form, nullptr) << "the tap did not open the rule";
    EXPECT_EQ(view->selection().size(), 0);
    w.navigator->pop();
    w.settle();
    // The closed form has to be really gone, not just off the navigator, or the search for it
    // below would still find it.
    w.flush();
    ASSERT_EQ(w.root.findChild<ui::RuleForm*>(), nullptr);

    // Its check box selects it.
    first = rowAt(0);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(first->checkbox(), first->checkbox()->rect().center()));
    w.settle();
    EXPECT_EQ(view->selection(), QSet<qint64>{view->visible().front().id});
    // Clears the selection so that the drag starts from a plain list.
    view->toggleSelected(view->visible().front().id);
    w.settle();

    // Pressed anywhere on the row and moved, it is dragged; the drop is no tap.
    first = rowAt(0);
    // The drop point lies a quarter of a row below the middle of the third row, far enough for the
    // dragged row to land behind it.
    const QRectF third = *view->list()->rowRect(2);
    // Straight down: a sideways move is the page's back gesture.
    const QPoint below(name.x(), view->list()->viewport()->mapTo(&w.root, third.center().toPoint()).y() + int(third.height() / 4));
    QTest::mousePress(window, Qt::LeftButton, {}, name);
    // Eight small moves with a frame after each, as a hand would make them; the last one ends
    // exactly on the drop point.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(window, name + (below - name) * step / 8);
        w.frame();
    }
    EXPECT_TRUE(view->list()->isReordering());
    QTest::mouseRelease(window, Qt::LeftButton, {}, below);
    settle();
    EXPECT_EQ(lines(*view), (QStringList{QStringLiteral("DOMAIN,b.example,REJECT"), QStringLiteral("DOMAIN,c.example,DIRECT"),
                                         QStringLiteral("DOMAIN,a.example,DIRECT")}));
    EXPECT_EQ(w.root.findChild<ui::RuleForm*>(), nullptr) << "a drop opened the rule";

    // While searching, a press that moves is no drag.
    view->search(QStringLiteral("example"));
    // All three rules contain "example", so the rows are still there to press, and it is the
    // search that holds back the drag.
    first = rowAt(0);
    QTest::mousePress(window, Qt::LeftButton, {}, name);
    QTest::mouseMove(window, below);
    EXPECT_FALSE(view->list()->isReordering());
    // Releases the button so that no press is left open when the window is torn down.
    QTest::mouseRelease(window, Qt::LeftButton, {}, below);
    settle();
}

// A desktop window too short for the help's rows.
class AddedRulesHelpTest : public AddedRulesViewTest {
protected:
    AddedRulesHelpTest() : AddedRulesViewTest(false, QSize(848, 560)) {}
};

TEST_F(AddedRulesHelpTest, AShortWindowScrollsTheHelpInsteadOfPilingItsRowsUp)
{
    auto* view = new AddedRulesView(c);
    push(view);
    settle();
    view->showHelp();
    settle();
    QWidget* sheet = w.navigator->currentRoute()->page();
    ASSERT_NE(sheet, nullptr);
    auto rows = sheet->findChildren<vantor_ui::DecorationListItem*>();
    // With only a few rows the window might be tall enough, and the checks on squeezing would
    // prove nothing.
    ASSERT_GE(rows.size(), 10);
    // findChildren follows the object tree, not the screen, so the rows are sorted from top to
    // bottom before neighbours are compared.
    std::sort(rows.begin(), rows.end(), [sheet](QWidget* a, QWidget* b) {
        return a->mapTo(sheet, QPoint()).y() < b->mapTo(sheet, QPoint()).y();
    });
    // The body lies under the sheet's bar: at rest its first row stands clear of it.
    auto* frame = sheet->findChild<ui::Scaffold*>();
    ASSERT_NE(frame, nullptr);
    QWidget* bar = frame->appBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(rows.front()->mapTo(sheet, QPoint()).y(), bar->mapTo(sheet, QPoint(0, bar->height())).y());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QWidget* row = rows[i];
        // A row with wrapping text needs a height that depends on its width, so it is asked with
        // the width it really has; other rows give their minimum.
        const int need = row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->minimumSizeHint().height();
        EXPECT_GE(row->height(), need) << "row " << i << " is squashed";
        if (i + 1 < rows.size()) {
            const QRect here(row->mapTo(sheet, QPoint()), row->size());
            const QRect next(rows[i + 1]->mapTo(sheet, QPoint()), rows[i + 1]->size());
            // QRect's bottom is top + height - 1, so rows that touch without a gap still pass.
            EXPECT_LE(here.bottom(), next.top()) << "rows " << i << " and " << i + 1 << " overlap";
        }
    }
    // Nothing is cut: the texts wrap to as many lines as they need.
    for (auto* label : sheet->findChildren<vantor_ui::TextLabel*>())
        for (const QString& line : label->linesAt(label->width()))
            EXPECT_FALSE(line.endsWith(QChar(0x2026))) << qPrintable(label->text());
    // What does not fit is reached by scrolling.
    QScrollArea* scroll = nullptr;
    // Climbs from the lowest row to the nearest scroll area around it, which is the one that has
    // to move that row into view.
    for (QWidget* p = rows.back(); p && !scroll; p = p->parentWidget())
        scroll = qobject_cast<QScrollArea*>(p);
    ASSERT_NE(scroll, nullptr);
    // A maximum above 0 means that the content is taller than the viewport. The next check keeps
    // the scroll area itself inside the sheet, since otherwise its lower end could not be reached.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(scroll->mapTo(sheet, QPoint(0, scroll->height())).y(), sheet->height());
}


class AddedRulesWideTest : public AddedRulesViewTest {
protected:
    AddedRulesWideTest() : AddedRulesViewTest(false, QSize(1200, 800)) {}
};

TEST_F(AddedRulesWideTest, TheDeleteQuestionStandsOverTheWholeWindowNotOnlyOverThePages)
{
    vantor_ui::testing::WidePages wide(w);
    // Here the page is a child of the inner pages area instead of being pushed on the window's
    // navigator, so sheets and dialogs have two places where they could open.
    auto* view = new AddedRulesView(c, wide.page());
    view->show();
    settle();
    (void)view->quickActions();
    w.settle();
    // The sheet is looked for in the inner navigator, unlike the deletion question, which has to
    // cover the sidebar too.
    auto* sheet = wide.pages->currentRoute()->page()->findChild<ui::RulePresetSheet*>();
    if (!sheet)
        sheet = qobject_cast<ui::RulePresetSheet*>(wide.pages->currentRoute()->page());
    ASSERT_NE(sheet, nullptr) << "the preset sheet stands beside the sidebar";
    sheet->toggle(ui::RulePreset::lanDirect);
    sheet->confirm();
    settle();
    ASSERT_FALSE(view->rules().empty());
    view->toggleSelected(view->visible().front().id);
    (void)view->deleteSelected();
    w.settle();
    EXPECT_TRUE(wide.alertOverTheWholeWindow());
    wide.dismiss();
    settle();
    // Dismissing the question is a no: the selected rule is still there.
    EXPECT_FALSE(view->rules().empty());
}

} // namespace
} // namespace kolven::views::settings
