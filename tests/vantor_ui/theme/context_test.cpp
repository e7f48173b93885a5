/*
 * Drives the theme helpers that look up their values from a widget through its ancestors: most
 * tests install a scope on a root widget, then ask from that widget or a child. Installing again
 * on the same widget replaces the value, which is how changes are produced. In the view scope test
 * the order matters, since a widget hears of a change only in what it has read before.
 */
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/view_scope.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using namespace BuildContextExtension;

TEST(ContextTest, MotionDurationCollapsesWithReducedMotion)
{
    QWidget root;
    MediaData media;
    MediaQuery::install(&root, media);
    EXPECT_EQ(motionDuration(&root, std::chrono::milliseconds(300)), std::chrono::milliseconds(300));
    media.disableAnimations = true;
    MediaQuery::install(&root, media);
    EXPECT_EQ(motionDuration(&root, std::chrono::milliseconds(300)), Duration::zero());
}

TEST(ContextTest, InsetsBySheetAndScopes)
{
    QWidget root;
    MediaData media;
    media.padding = QMarginsF(0, 28, 0, 10);
    MediaQuery::install(&root, media);
    auto* page = new QWidget(&root);
    EXPECT_DOUBLE_EQ(appBarInset(page), 100.0);
    // The sections inset is the content inset less 24: 112 - 24 = 88 here, and 68 - 24 = 44 in the
    // sheet below.
    EXPECT_DOUBLE_EQ(contentTopPadding(page), 112.0);
    EXPECT_DOUBLE_EQ(sectionsTopPadding(page), 88.0);
    EXPECT_DOUBLE_EQ(bottomInset(page), 10.0);

    auto* sheet = new QWidget(&root);
    SheetProvider::install(sheet, {SheetType::bottomSheet, {}, {}});
    auto* sheetPage = new QWidget(sheet);
    EXPECT_TRUE(isInCompactSheet(sheetPage));
    EXPECT_DOUBLE_EQ(appBarInset(sheetPage), 68.0);
    EXPECT_DOUBLE_EQ(contentTopPadding(sheetPage), 68.0);
    EXPECT_DOUBLE_EQ(sectionsTopPadding(sheetPage), 44.0);
    // An explicit scope takes the place of the computed inset: the content gets 4 instead of 68,
    // and 4 - 24 is held at 0 for the sections.
    new TopInsetScope(sheetPage, 4.0);
    EXPECT_DOUBLE_EQ(contentTopPadding(sheetPage), 4.0);
    EXPECT_DOUBLE_EQ(sectionsTopPadding(sheetPage), 0.0); // never negative
    new FloatingBarScope(sheetPage, 90.0);
    // This scope adds to the system padding, 50 + 10 = 60, while the floating bar's 90 replaces
    // the 68 from before.
    new BottomInsetScope(sheetPage, 50.0);
    EXPECT_DOUBLE_EQ(appBarInset(sheetPage), 90.0);
    EXPECT_DOUBLE_EQ(bottomInset(sheetPage), 60.0);

    auto* side = new QWidget(&root);
    SheetProvider::install(side, {SheetType::sideSheet, {}, {}});
    EXPECT_FALSE(isInCompactSheet(side));
}

TEST(ContextTest, AdaptivePaddingsShrinkButNeverGrow)
{
    struct Case {
        double textScale, adaptive;
        QMarginsF header;
    };
    // The adaptive scale goes half the way from 1 to the text scale: (1 + 0.8) / 2 = 0.9 and (1 +
    // 1.4) / 2 = 1.2. The header padding is multiplied by it only below 1, so 16 becomes 14.4 at
    // 0.9 but stays 16 at 1.2.
    const Case cases[] = {
        {0.8, 0.9, {14.4, 21.6, 14.4, 7.2}},
        {1.0, 1.0, {16, 24, 16, 8}},
        {1.4, 1.2, {16, 24, 16, 8}},
    };
    for (const Case& c : cases) {
        QWidget root;
        MediaData media;
        media.textScale = c.textScale;
        MediaQuery::install(&root, media);
        EXPECT_NEAR(adaptiveScaleOf(&root), c.adaptive, 1e-12);
        const QMarginsF m = listHeaderPaddingOf(&root);
        EXPECT_NEAR(m.left(), c.header.left(), 1e-12);
        EXPECT_NEAR(m.top(), c.header.top(), 1e-12);
        EXPECT_NEAR(m.bottom(), c.header.bottom(), 1e-12);
        EXPECT_NEAR(baseInfoEdgeInsetsOf(&root).left(), c.header.left(), 1e-12);
    }
}

TEST(ContextTest, ListStylesTakeTheirRoles)
{
    QWidget root;
    // No theme is installed, so the styles and this scheme both come from the default.
    const ColorScheme s = colorScheme(&root);
    EXPECT_EQ(listTitleStyle(&root).color, s.onSurface);
    EXPECT_EQ(listSubtitleStyle(&root).fontSize, 15.0);
    EXPECT_EQ(listCaptionStyle(&root).color, s.onSurfaceVariant);
    EXPECT_EQ(cardHeaderStyle(&root).color, ColorExtension::opacity80(s.onSurfaceVariant));
    EXPECT_EQ(cardHeaderStyle(&root).fontWeight, 600);
}

TEST(ContextTest, NestedPopGoesToTheSheetPage)
{
    QWidget root;
    int sheetPops = 0, navigatorPops = 0;
    auto pop = [&](QWidget*, std::any) { ++navigatorPops; };
    // Nothing encloses the widget yet, so the navigator's callback runs. Once the sheet is
    // installed, its own handler takes the pop and the callback passed in is left alone.
    safeNestedPop(&root, {}, pop);
    SheetProvider::install(&root, {SheetType::formSheet, [&](std::any) { ++sheetPops; }, {}});
    safeNestedPop(&root, 5, pop);
    EXPECT_EQ(navigatorPops, 1);
    EXPECT_EQ(sheetPops, 1);
}

TEST(ViewScopeTest, DependantsHearOnlyTheirAspect)
{
    QWidget root;
    ViewScope::install(&root, {QSizeF(800, 600), false, QSizeF(78, 32)});
    auto* controls = new QWidget(&root);
    auto* mobile = new QWidget(&root);
    int controlChanges = 0, mobileChanges = 0;
    new ScopeWatcher(controls, [&](const QByteArray&) { ++controlChanges; });
    new ScopeWatcher(mobile, [&](const QByteArray&) { ++mobileChanges; });
    // These two reads register what each widget depends on: the controls size for one, the mobile
    // flag for the other. Without them neither watcher would be called below.
    EXPECT_EQ(ViewScope::windowControlsOf(controls), QSizeF(78, 32));
    EXPECT_FALSE(ViewScope::isMobileOf(mobile));
    EXPECT_FALSE(isMobileView(&root)); // does not listen

    // Only the view size differs, an aspect neither widget has read, so both counts stay at 0.
    ViewScope::install(&root, {QSizeF(400, 600), false, QSizeF(78, 32)});
    EXPECT_EQ(controlChanges, 0);
    EXPECT_EQ(mobileChanges, 0);
    ViewScope::install(&root, {QSizeF(400, 600), true, QSizeF(78, 32)});
    EXPECT_EQ(mobileChanges, 1);
    ViewScope::install(&root, {QSizeF(400, 600), true, QSizeF()});
    EXPECT_EQ(controlChanges, 1);
    EXPECT_EQ(mobileChanges, 1);
}

} // namespace
} // namespace vantor_ui
