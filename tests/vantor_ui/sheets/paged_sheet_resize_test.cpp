/*
 * Checks that a sheet with pages changes its height gradually while a taller page comes in, and
 * returns to its first height once that page is popped. The same steps run in a phone-sized window
 * with a bottom sheet and in a wide one with a form sheet. The sheet opens on a 200 high page, a
 * 420 high one is pushed and sampled frame by frame, then popped. The opening must settle first,
 * since the samples start from the height at rest.
 */
#include "vantor_ui/routes/routes_fixture.h"

#include "vantor_ui/routes/navigator_resizable.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// A page of a fixed natural height.
class TallPage final : public QWidget {
public:
    TallPage(int height, QWidget* parent) : QWidget(parent), m_height(height) {}
    QSize sizeHint() const override { return {320, m_height}; }

private:
    int m_height;
};

TEST(PagedSheetResizeTest, APushedTallerPageRunsTheSheetHeightAlongItsEntranceAndAPopBringsItBack)
{
    struct Case {
        const char* name;
        bool mobile;
        QSize window;
    };
    for (const Case c : {Case{"bottom sheet", true, QSize(390, 800)}, Case{"form sheet", false, QSize(1200, 900)}}) {
        SCOPED_TRACE(c.name);
        RoutesWindow w(c.mobile, Brightness::light, c.window);
        w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        QWidget* home = w.navigator->currentRoute()->page();
        QPointer<NestedPagedSheet> sheet;
        auto build = [&](QWidget* context) {
            sheet = new NestedPagedSheet({.builder = [](QWidget* pc) { return new TallPage(200, pc); }}, context);
            return sheet.data();
        };
        if (c.mobile)
            showSheetRoute(build, home);
        else
            showFormSheetRoute(build, home);
        w.settle();
        w.flush();
        ASSERT_TRUE(sheet);
        ASSERT_NE(sheet->resizable(), nullptr);
        EXPECT_EQ(sheet->height(), 200);

        showInSheetRoute(sheet->pages()->currentRoute()->page(), [](QWidget* pc) { return new TallPage(420, pc); });
        auto* pushed = qobject_cast<CardRoute*>(sheet->pages()->currentRoute());
        ASSERT_NE(pushed, nullptr);
        int last = sheet->height();
        bool between = false;
        // The bound of 60 frames keeps the loop finite if the entrance never completes.
        for (int i = 0; i < 60 && !pushed->animation()->isCompleted(); ++i) {
            w.frame();
            w.flush();
            EXPECT_GE(sheet->height(), last) << "frame " << i;
            // Strictly between 200 and 420: a sheet that went from one height to the other in a
            // single frame leaves this false, though it would pass the check that the height never
            // shrinks.
            between = between || (sheet->height() > 200 && sheet->height() < 420);
            last = sheet->height();
        }
        w.settle();
        w.flush();
        EXPECT_TRUE(between) << "the height jumped instead of following the entrance";
        EXPECT_EQ(sheet->height(), 420);
        // The pages keep their size while the sheet grows: one picture of the new page.
        EXPECT_LE(pushed->transition()->snapshotCount(), 1);

        // Two pages are stacked here, so this pops the upper one and the sheet itself stays open.
        sheet->handlePop();
        w.settle();
        w.flush();
        EXPECT_EQ(sheet->pages()->routes().size(), 1u);
        EXPECT_EQ(sheet->height(), 200);
        EXPECT_FALSE(sheet->resizable()->sizes()->interpolating());
    }
}

} // namespace
} // namespace vantor_ui
