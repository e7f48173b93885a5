/*
 * Checks that font families are revealed one per frame and only in labels that stand still. Frames
 * are pumped by hand, so the tests decide exactly when a frame happens. Which families are
 * revealed is static state shared by the labels, so the fixture resets it before and after each
 * test.
 */
#include "views/settings/font_reveal.h"

#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/text_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace kolven::views::settings {
namespace {

class FontRevealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FontReveal::resetForTesting();
        window.resize(300, 300);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override { FontReveal::resetForTesting(); }

    FontReveal* label(const QString& family, int y)
    {
        // The window owns the label, and the label is the parent of the FontReveal attached to it,
        // so deleting the label deletes both.
        auto* l = new vantor_ui::TextLabel(family, {}, &window);
        l->setGeometry(0, y, 200, 20);
        l->show();
        return FontReveal::attach(l, family, {});
    }

    // Declared before the window so that it is destroyed after it, once the labels are gone.
    vantor_ui::ManualFrameDriver frames;
    QWidget window;
};

TEST_F(FontRevealTest, RevealsOneFamilyPerFrameOnceTheLabelStandsStill)
{
    FontReveal* a = label(QStringLiteral("Family A"), 0);
    FontReveal* b = label(QStringLiteral("Family B"), 20);
    FontReveal* a2 = label(QStringLiteral("Family A"), 40);
    // The first frame only notes where the first label stands.
    frames.pump();
    EXPECT_FALSE(a->revealed());
    frames.pump();
    EXPECT_TRUE(a->revealed());
    EXPECT_TRUE(a2->revealed()) << "a family revealed shows in every label of it";
    EXPECT_FALSE(b->revealed());
    frames.pumpFrames(3);
    EXPECT_TRUE(b->revealed());
    EXPECT_FALSE(vantor_ui::FrameClock::instance().hasScheduledFrame()) << "nothing left to reveal";
    // A label made later in a family already revealed shows at once.
    EXPECT_TRUE(label(QStringLiteral("Family B"), 60)->revealed());
}

TEST_F(FontRevealTest, AMovingLabelIsPutOffAndAGoneOneLeavesTheQueue)
{
    FontReveal* gone = label(QStringLiteral("Gone"), 0);
    FontReveal* moving = label(QStringLiteral("Moving"), 20);
    delete gone->parent();
    auto* widget = static_cast<QWidget*>(moving->parent());
    // The first round moves the label to 20, where it already stands; the later ones put it at 30,
    // 40, 50 and 60.
    for (int i = 0; i < 5; ++i) {
        // Scrolled by a row each frame: never revealed while it moves.
        widget->move(0, 20 + 10 * i);
        frames.pump();
        EXPECT_FALSE(moving->revealed()) << "frame " << i;
    }
    // The label now rests at 60, so two more frames are enough to reveal it.
    frames.pumpFrames(2);
    EXPECT_TRUE(moving->revealed());
    EXPECT_FALSE(FontReveal::isShown(QStringLiteral("Gone")));
}

} // namespace
} // namespace kolven::views::settings
