/*
 * Runs the whole capture pass on real widgets. Scene builds a small window whose colours tell
 * which widgets reached a capture, and each render of the root makes the host sort the panes into
 * levels, paint what lies beneath them into an atlas per level and hand the result to the pane
 * layers. The tests then read three places: the host's running counters, the atlas images, and the
 * layer's stamp, records and uniforms. A layer stamped with the current capture generation was
 * dealt with by the host; an older stamp means it must paint frost.
 */
#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glass/glass_pane.h"
#include "vantor_ui/glass/glass_veil.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// A plain coloured widget.
class Swatch final : public QWidget {
public:
    Swatch(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {}
    void setColor(QColor c)
    {
        m_color = c;
        update();
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

LiquidGlassStyle frost(double blur)
{
    LiquidGlassStyle s;
    s.tint = Color::fromArgb32(0x20FFFFFF);
    s.blur = blur;
    s.highlightWidth = 1;
    return s;
}

// Looks for one nearly opaque pixel close to the colour in every channel. Callers widen the
// tolerance to make an absence check stricter, as a blended trace of the colour then counts too.
bool imageHas(const QImage& img, QRgb color, int tolerance = 8)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) > 200 && std::abs(qRed(p) - qRed(color)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(color)) <= tolerance && std::abs(qBlue(p) - qBlue(color)) <= tolerance)
                return true;
        }
    return false;
}

// A host over a blue page with a green block, a pane with a red child, and a yellow widget
// painted after the pane.
struct Scene {
    Scene()
    {
        root.resize(400, 300);
        host = GlassHost::install(&root);
        // Fixed at 1 so that texel sizes do not depend on the screen the test runs on.
        host->setDevicePixelRatio(1.0);
        // Siblings paint in the order they are created, so page, pane and above must be made in
        // this order: it decides what is beneath the pane. Their parent deletes them along with
        // the root.
        page = new Swatch(QColor(0, 0, 255), &root);
        page->setGeometry(root.rect());
        block = new Swatch(QColor(0, 200, 0), page);
        block->setGeometry(60, 60, 100, 60);
        pane = new GlassPane(frost(0), &root);
        pane->setBorderRadius(AppRadius::all(12));
        pane->setGeometry(40, 40, 200, 100);
        child = new Swatch(QColor(255, 0, 0), pane);
        // In root coordinates the child covers 60 to 100 both ways, inside the pane and over the
        // block, so it would be seen if the pane's own contents were captured.
        child->setGeometry(20, 20, 40, 40);
        above = new Swatch(QColor(255, 255, 0), &root);
        // Covers x from 200 to 300 while the pane ends at 240, so a strip 40 wide overlaps the
        // pane from above.
        above->setGeometry(200, 60, 100, 60);
    }
    // Paints the tree into an image without showing a window. Each call is one frame for the host,
    // so its counters can be compared between calls.
    QImage render()
    {
        QImage img(root.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        root.render(&img);
        return img;
    }
    QWidget root;
    GlassHost* host;
    Swatch* page;
    Swatch* block;
    GlassPane* pane;
    Swatch* child;
    Swatch* above;
};

TEST(GlassHost, CapturesOnlyWhatLiesBeneathThePane)
{
    Scene s;
    s.render();
    ASSERT_EQ(s.host->stats().captures, 1);
    ASSERT_EQ(s.host->atlases().size(), 1u);
    const QImage& atlas = s.host->atlases()[0];
    EXPECT_TRUE(imageHas(atlas, qRgb(0, 0, 255)));
    EXPECT_TRUE(imageHas(atlas, qRgb(0, 200, 0)));
    EXPECT_FALSE(imageHas(atlas, qRgb(255, 0, 0), 40)) << "the pane's own child was captured";
    EXPECT_FALSE(imageHas(atlas, qRgb(255, 255, 0), 40)) << "a widget above the pane was captured";
    EXPECT_TRUE(s.pane->glass().layer()->hasGlassPicture());
    // The stamp shows that the layer was served in the latest generation and not left over from an
    // earlier one.
    EXPECT_EQ(s.pane->glass().layer()->stamp, captureGeneration());
}

TEST(GlassHost, UnchangedBackdropIsNotCapturedAgain)
{
    Scene s;
    s.pane->setGlassStyle(frost(2.5));
    s.render();
    const int records = s.pane->glass().layer()->glassRecordCount();
    const int blurred = s.host->stats().bandsBlurred;
    s.pane->update();
    s.render();
    // The second frame still counts as a capture, but its picture equals the last one. The level
    // is reused, so neither the blur nor the layer's recording is repeated.
    EXPECT_EQ(s.host->stats().captures, 2);
    EXPECT_EQ(s.host->stats().levelsReused, 1);
    EXPECT_EQ(s.host->stats().bandsBlurred, blurred);
    EXPECT_EQ(s.pane->glass().layer()->glassRecordCount(), records);

    // The block lies under the pane, so its new colour changes the backdrop and costs exactly one
    // more blur and one more record.
    s.block->setColor(QColor(250, 120, 0));
    s.render();
    EXPECT_EQ(s.host->stats().bandsBlurred, blurred + 1);
    EXPECT_EQ(s.pane->glass().layer()->glassRecordCount(), records + 1);
}

TEST(GlassHost, OverlappingPanesStackAndTheUpperSeesTheLowerGlass)
{
    Scene s;
    auto* upper = new GlassPane(frost(0), &s.root);
    upper->setBorderRadius(AppRadius::all(8));
    // Covers (180, 90) to (330, 190) and so overlaps the first pane, which ends at (240, 140).
    // That puts it one level higher, with an atlas of its own.
    upper->setGeometry(180, 90, 150, 100);
    upper->raise();
    s.render();
    EXPECT_EQ(s.host->stats().levels, 2);
    EXPECT_EQ(s.host->atlases().size(), 2u);
    // The red child lies beneath the upper pane, so its backdrop holds it.
    s.child->move(150, 60);
    s.render();
    // The child now covers (190, 100) to (230, 140) of the root, within the upper pane. Atlas 1 is
    // the upper level, captured after the lower pane has been painted.
    EXPECT_TRUE(imageHas(s.host->atlases()[1], qRgb(255, 0, 0), 40));

    // One group: one level, and neither sees the other.
    const int token = 0;
    // Installed on the root, the token applies to both panes below it; sharing it keeps them on
    // one level although they still overlap.
    LiquidGlassGroup::install(&s.root, &token);
    s.pane->setGlassStyle(frost(0.1));
    upper->setGlassStyle(frost(0.1));
    s.render();
    EXPECT_EQ(s.host->stats().levels, 1);
}

TEST(GlassHost, QualityDecidesTheHazeSample)
{
    LiquidGlassStyle pill = frost(0);
    pill.haze = 0.72;
    pill.hazeBlur = 15.6;
    struct Case {
        LiquidGlassQuality quality;
        int bands;
    };
    for (const Case c : {Case{LiquidGlassQuality::ultra, 2}, Case{LiquidGlassQuality::standard, 1}}) {
        // A fresh scene for each quality, because bandsBlurred adds up over a host's life.
        Scene s;
        LiquidGlassScope::install(&s.root, c.quality);
        s.pane->setGlassStyle(pill);
        s.render();
        // The uniforms exist once the layer has been recorded, so the render has to come before
        // this dereference.
        const auto& u = *s.pane->glass().layer()->lastUniforms();
        if (c.quality == LiquidGlassQuality::ultra) {
            EXPECT_EQ(u[24], 0.72);
            // Slot 18 holds the haze sample's pane units per texel, so above 1 one texel spans
            // more than one pixel at this ratio.
            EXPECT_GT(u[18], 1.0); // the haze sample is coarser
        } else {
            EXPECT_EQ(u[24], 0.0);
            EXPECT_EQ(u[32], 15.6); // the haze blur became the blur
        }
        EXPECT_EQ(s.host->stats().bandsBlurred, c.bands);
    }
}

TEST(GlassHost, TurningTheHostOffFallsBackToFrost)
{
    Scene s;
    s.render();
    ASSERT_TRUE(s.pane->glass().layer()->hasGlassPicture());
    s.host->setEnabled(false);
    // Switching off outdates the stamp at once, before any repaint, so a pane can never go on
    // showing an old capture.
    EXPECT_NE(s.pane->glass().layer()->stamp, captureGeneration());
    s.render();
    EXPECT_FALSE(s.pane->glass().layer()->hasGlassPicture());
    EXPECT_GT(s.pane->glass().layer()->frostRecordCount(), 0);
    // Still 1 from the first frame: the second was painted without capturing.
    EXPECT_EQ(s.host->stats().captures, 1);
}

TEST(GlassHost, PaneOutsideTheHostShowsNothing)
{
    Scene s;
    // The root is 400 wide, so at x = 600 the pane has no backdrop at all.
    s.pane->move(600, 40);
    s.render();
    // A current stamp without a picture tells the layer to paint nothing, which differs from the
    // outdated stamp that brings frost.
    EXPECT_EQ(s.pane->glass().layer()->stamp, captureGeneration());
    EXPECT_FALSE(s.pane->glass().layer()->hasGlassPicture());
    EXPECT_TRUE(s.host->atlases().empty());
}

TEST(GlassHost, RootPropertyMakesAHost)
{
    QWidget root;
    root.setProperty("glassEnabled", false);
    auto* pane = new GlassPane(frost(0), &root);
    pane->resize(100, 40);
    // The property is read at lookup: with it false no host is made, and setting it to true later
    // is enough for the same pane to get one.
    EXPECT_EQ(GlassHost::of(pane), nullptr);
    root.setProperty("glassEnabled", true);
    GlassHost* host = GlassHost::of(pane);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->widget(), &root);
    // The outermost enabled host serves nested ones.
    auto* inner = new QWidget(&root);
    GlassHost::install(inner);
    auto* nested = new GlassPane(frost(0), inner);
    EXPECT_EQ(GlassHost::of(nested), host);
}

TEST(GlassHost, CoveringVeilsAreHandedOverInsteadOfCaptured)
{
    Scene s;
    auto* dim = new GlassVeil(Color::fromArgb32(0x80000000), &s.root);
    dim->setGeometry(s.root.rect());
    auto* tint = new GlassVeil(Color::fromArgb32(0x80FF0000), &s.root);
    tint->setGeometry(s.root.rect());
    // The veils were created after the pane and would lie above it; raising the pane puts them
    // underneath.
    s.pane->raise();
    s.render();
    // Both veils lie over the whole capture with nothing after them: not drawn, composited.
    const auto& u = *s.pane->glass().layer()->lastUniforms();
    // The later veil goes on top. Two alphas of 0.5 leave 0.5 * 0.5 = 0.25 of the page visible,
    // hence about 0.75 in total.
    const Color expected = Color::over(Color::fromArgb32(0x80FF0000), Color::fromArgb32(0x80000000));
    EXPECT_NEAR(u[25], expected.r, 1e-9);
    EXPECT_NEAR(u[28], expected.a, 1e-9);
    EXPECT_NEAR(expected.a, 0.75, 0.01);
    // Pure blue in the atlas proves that the veils were not painted into it as well; otherwise
    // they would darken the glass twice.
    EXPECT_TRUE(imageHas(s.host->atlases()[0], qRgb(0, 0, 255)));

    // A veil over part of the capture is drawn like any widget.
    tint->setGeometry(0, 0, 120, 300);
    dim->hide();
    s.render();
    EXPECT_EQ(s.pane->glass().layer()->lastUniforms()->at(28), 0.0);
    EXPECT_TRUE(imageHas(s.host->atlases()[0], qRgb(128, 0, 127), 3));
}

TEST(GlassPaneWidget, CapsuleAndPressGlow)
{
    QWidget root;
    root.resize(200, 100);
    auto* pane = new GlassPane(frost(0), &root);
    pane->resize(120, 40);
    // Qt holds back the resize event of a hidden widget until it is shown, and the layer is set up
    // from the pane's size.
    root.show();
    // No radius was set, so the pane is a capsule: half its height of 40.
    EXPECT_EQ(pane->glass().layer()->borderRadius, AppRadius::all(20));
    EXPECT_DOUBLE_EQ(pane->currentGlow().strength, 0.0);
    EXPECT_NEAR(pane->currentGlow().radius, 4 * 40 / std::sqrt(2.0), 1e-9); // released: wide
    EXPECT_EQ(pane->currentGlow().center, QPointF(60, 20));
    pane->resize(120, 0);
    // An empty pane has no layer at all, so callers must check the pointer before using it.
    EXPECT_EQ(pane->glass().layer(), nullptr);
}

} // namespace
} // namespace vantor_ui
