/*
 * Checks the empty-page status in two halves: the poses of its illustration as plain functions of
 * entrance and time, and the laid-out widget with its staggered entrance. The pose tests need no
 * widget; time 0 is the start and 1 the resting picture. The widget tests first put theme, media
 * and measure on a root, then build the status below it, since it has to find them there. Time is
 * stepped by hand through FakeTime, so delays can be checked at chosen milliseconds.
 */
#include "fake_time.h"

#include "vantor_ui/surfaces/arrival.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"

#include <QPushButton>

#include <numbers>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using namespace IllustrationArt;
using testing::FakeTime;

// Root of 420 by viewHeight for a status to be built under. The media size and the real widget
// size are set to the same numbers, so rules that read the one and layout that uses the other
// agree.
struct NullStage {
    explicit NullStage(double viewHeight)
    {
        Theme::install(&root, ThemeData::create());
        MediaData media = MediaData::fromPlatform();
        media.size = QSizeF(420, viewHeight);
        MediaQuery::install(&root, media);
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        root.resize(420, int(viewHeight));
    }
    QWidget root;
};

TEST(IllustrationPoseTest, EveryEntranceRestsAtTheSamePicture)
{
    for (Entrance e : {Entrance::spin, Entrance::morph, Entrance::orbit}) {
        SCOPED_TRACE(entranceName(e).toStdString());
        const ShapePose s = shapePose(e, 1.0);
        EXPECT_EQ(s.morph, 1.0);
        EXPECT_NEAR(s.scale, 1.0, 1e-12);
        EXPECT_NEAR(s.rotation, 0.0, 1e-12);
        const GlyphPose g = glyphPose(e, 1.0);
        EXPECT_EQ(g.opacity, 1.0);
        EXPECT_EQ(g.fill, 1.0);
        EXPECT_NEAR(g.lift, 0.0, 1e-12);
        EXPECT_NEAR(g.scale, 1.0, 1e-12);
        // At time 1 the stagger between accents must be used up: the last of the four has to be as
        // settled as the first.
        for (int i = 0; i < 4; ++i) {
            const AccentPose a = accentPose(e, 1.0, i, 4);
            EXPECT_NEAR(a.appear, 1.0, 1e-12);
            EXPECT_NEAR(a.distance, 1.0, 1e-12);
            EXPECT_NEAR(a.angleShift, 0.0, 1e-12);
            EXPECT_NEAR(a.turn, 0.0, 1e-12);
        }
    }
}

TEST(IllustrationPoseTest, StartingPoses)
{
    // Orbit at 0: the shape at 0.3, no glyph, no accent.
    EXPECT_NEAR(shapePose(Entrance::orbit, 0).scale, 0.3, 1e-12);
    EXPECT_EQ(glyphPose(Entrance::orbit, 0).scale, 0.0);
    EXPECT_EQ(accentPose(Entrance::orbit, 0, 0, 3).appear, 0.0);
    // Morph at 0: a circle turned by 90 degrees.
    EXPECT_EQ(shapePose(Entrance::morph, 0).morph, 0.0);
    EXPECT_NEAR(shapePose(Entrance::morph, 0).rotation, std::numbers::pi / 2, 1e-12);
    // Spin's accents pop in order, morph's from the last to the first.
    EXPECT_GT(accentPose(Entrance::spin, 0.5, 0, 3).appear, accentPose(Entrance::spin, 0.5, 2, 3).appear);
    // Index 0 is the first of three accents and 2 the last, so half way through the stagger shows
    // as a difference in appear.
    EXPECT_LT(accentPose(Entrance::morph, 0.5, 0, 3).appear, accentPose(Entrance::morph, 0.5, 2, 3).appear);
    // The fade-slide entrance is opaque at a quarter, still below its place.
    const SwitchVisual v = fadeSlideEnter(0.25);
    EXPECT_EQ(v.opacity, 1.0);
    EXPECT_GT(v.dy, 0.0);
    // The slide starts 12 below its final place. Together with the check at a quarter this pins
    // the order: opacity is complete before the movement is.
    EXPECT_EQ(fadeSlideEnter(0).dy, 12.0);
}

TEST(IllustrationPoseTest, PaintsEveryShapeAndSetWithoutFailing)
{
    // There is no pixel check here; getting through every combination is the test. The painter is
    // declared after the image, so it is destroyed first and never outlives its paint device.
    QImage img(120, 120, QImage::Format_ARGB32);
    QPainter p(&img);
    for (int shape = 0; shape < kShapeCount; ++shape)
        for (int set = 0; set < 8; ++set)
            for (Entrance e : {Entrance::spin, Entrance::morph, Entrance::orbit})
                for (double t : {0.0, 0.3, 1.0})
                    IllustrationArt::paint(p, QRectF(0, 0, 120, 120), shape, searchIllustration().glyph(),
                                           Color::fromArgb32(0xFF336699), set, e, t);
    // An empty rectangle with a default colour must also get through, as happens before a widget
    // has a size.
    IllustrationArt::paint(p, QRectF(0, 0, 0, 0), 0, searchIllustration().glyph(), Color{}, 0, Entrance::spin, 0.5);
    // The shape paths are made once per shape serial.
    EXPECT_EQ(&shapePath(2), &shapePath(2));
}

TEST(NullStatusTest, PartsGapsAndDelays)
{
    // Each row leaves out other parts. firstGap is the space between the illustration and
    // whichever part follows it: 16 before a title, 12 in the lower view, 24 when the action comes
    // directly. An action alone waits 120 ms, so its delay is neither its index times 60 nor the
    // fixed 180 of the full row.
    struct Case {
        double viewHeight;
        bool title, message, action;
        int dimension;
        int firstGap;
        std::vector<int> delaysMs;
    };
    const Case cases[] = {
        {600, true, true, true, 160, 16, {0, 60, 120, 180}},
        {500, true, false, false, 120, 12, {0, 60}},
        {600, false, false, true, 160, 24, {0, 120}},
    };
    for (const Case& c : cases) {
        FakeTime time;
        NullStage stage(c.viewHeight);
        // The status lives on the stack but has a parent. Declared after the stage, it is
        // destroyed first and leaves the parent's child list, so the root does not delete it
        // again.
        NullStatus status(searchIllustration(), c.title ? std::optional<QString>(QStringLiteral("Nothing here")) : std::nullopt,
                          c.message ? std::optional<QString>(QStringLiteral("Add something")) : std::nullopt,
                          c.action ? new QPushButton(QStringLiteral("Add")) : nullptr, &stage.root);
        status.setGeometry(stage.root.rect());
        stage.root.show();
        ASSERT_EQ(status.items().size(), c.delaysMs.size());
        for (std::size_t i = 0; i < c.delaysMs.size(); ++i)
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(status.items()[i]->delay()).count(),
                      c.delaysMs[i]);
        EXPECT_EQ(status.illustration()->width(), c.dimension);
        // QRect::bottom() is top plus height minus 1, hence the extra 1. An illustration at top 0
        // with height 160 has bottom 159; a title at top 176 gives 176 - 159 - 1 = 16.
        const int gap = status.items()[1]->geometry().top() - status.items()[0]->geometry().bottom() - 1;
        EXPECT_EQ(gap, c.firstGap);
        EXPECT_LE(status.column()->width(), 320);
        // 40 % of the free height above the column.
        const int free = status.column()->parentWidget()->height() - 48 - status.column()->height();
        // The 48 is a margin of 24 above and below. In a 600 high parent a 300 high column leaves
        // 252 free, so y should be near 24 + 100.8; the tolerance of 1 covers rounding to whole
        // pixels.
        EXPECT_NEAR(status.column()->y() - 24, free * 0.4, 1.0);
    }
}

TEST(NullStatusTest, EntranceRunsOnceAndIsSkippedWhenArrivingOrWithoutAnimations)
{
    // A route that stays in the arriving state for the whole test, because hold and release do
    // nothing.
    struct Arriving final : RouteArrival {
        bool arriving() const override { return true; }
        void hold() override {}
        void release() override {}
    } arriving;
    struct Case {
        const char* name;
        bool animationsOff;
        bool routeArriving;
        bool skip;
    };
    const Case cases[] = {{"plays", false, false, false}, {"animations off", true, false, true},
                          {"page still arriving", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        ScopedMotionPolicy policy(!c.animationsOff);
        NullStage stage(600);
        if (c.routeArriving)
            new RouteArrivalScope(&stage.root, &arriving);
        NullStatus status(searchIllustration(), QStringLiteral("Title"), QStringLiteral("Message"), nullptr, &stage.root);
        stage.root.show();
        time.frame();
        // Item 2 is the message, after illustration and title. Skipping puts the illustration at
        // its end by the first frame, while a playing one still reads 0 there.
        EXPECT_EQ(status.items()[2]->skipping(), c.skip);
        EXPECT_EQ(status.illustration()->progress(), c.skip ? 1.0 : 0.0);
        if (!c.skip) {
            time.advance(100);
            EXPECT_EQ(status.items()[2]->animationValue(), 0.0); // the message waits 120 ms
            time.advance(400);
            EXPECT_EQ(status.items()[2]->animationValue(), 1.0);
            time.advance(500);
            // By now 1000 ms have passed in total, and the illustration has finished as well.
            EXPECT_EQ(status.illustration()->progress(), 1.0);
        }
    }
}

} // namespace
} // namespace vantor_ui
