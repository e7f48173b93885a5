#include "view_test_support.h"

#include <QPaintEvent>
#include <QScreen>

namespace kolven::edrovin::test {
namespace {

// What the window shows: the backing store, painted piece by piece from changed regions.
QImage shown(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The same window painted whole from its current state.
QImage paintedWhole(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The event loop's frame: the window's update builds the text area's frame and paints what
// changed.
void frame(EditorStage& stage)
{
    stage.time.advance(20);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(EditorRepaint, PartialRepaintsAndScrollsLeaveTheSamePixelsAsAWholePaint)
{
    QString text;
    for (int i = 0; i < 300; ++i) {
        if (i % 5 == 0)
            text += QStringLiteral("block %1:\n").arg(i);
        else
            text += QStringLiteral("  line %1: {value: \"%2\"}\n").arg(i).arg(QString(i % 7 * 3, QLatin1Char('x')));
    }
    EditorStage stage(text);
    stage.editor->setLanguage(SyntaxLanguage(SyntaxLanguage::Id::yaml));
    stage.key(Qt::Key_Home, Qt::ControlModifier);
    frame(stage);
    frame(stage);
    const QRect whole = stage.field()->rect();

    struct Step {
        const char* name;
        std::function<void()> run;
        // Whether the step may repaint the whole text area.
        bool wholeAllowed;
    };
    const std::vector<Step> steps{
        {"type", [&] { stage.type(QStringLiteral("ab")); }, false},
        {"move down", [&] { stage.key(Qt::Key_Down); }, false},
        {"select a word", [&] { stage.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier); }, false},
        {"scroll down", [&] { stage.vertical.jumpTo(stage.vertical.offset() + 57); }, false},
        {"scroll up", [&] { stage.vertical.jumpTo(stage.vertical.offset() - 23); }, false},
        {"new line", [&] { stage.type(QStringLiteral("\n")); }, false},
        {"fold", [&] {
             EditorFolding& folding = stage.field()->folding();
             const std::int64_t header = stage.text().indexOf(QStringLiteral("block 10:"));
             const EditorFolding::FoldPtr fold =
                 folding.getOrComputeFoldRange(stage.controller->getLineAtOffset(header));
             ASSERT_TRUE(fold);
             (void)folding.toggleFold(fold);
         }, true},
        {"jump far", [&] { stage.vertical.jumpTo(3000); }, true},
        {"delete", [&] { stage.key(Qt::Key_Backspace); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        frame(stage);
        if (!step.wholeAllowed) {
            qint64 area = 0;
            for (const QRect& r : stage.field()->lastChangedRegion())
                area += qint64(r.width()) * r.height();
            EXPECT_LT(area, qint64(whole.width()) * whole.height() / 2);
        }
        frame(stage);
        const QImage store = shown(stage.root);
        const QImage full = paintedWhole(stage.root);
        ASSERT_EQ(store.size(), full.size());
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                differing += store.pixel(x, y) != full.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(EditorRepaint, AScrollMovesThePaintedRowsAndPaintsTheUncoveredStrip)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    EditorStage stage(text);
    stage.key(Qt::Key_Home, Qt::ControlModifier);
    frame(stage);
    // What Qt asks the field to paint, beside what the field marks.
    struct PaintedArea final : QObject {
        qint64 area = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    area += qint64(r.width()) * r.height();
            return false;
        }
    } painted;
    stage.field()->installEventFilter(&painted);
    stage.vertical.jumpTo(40);
    frame(stage);
    EXPECT_EQ(stage.field()->lastScrolledBy(), -40);
    EXPECT_LT(painted.area, qint64(stage.field()->width()) * stage.field()->height() / 3)
        << "the rows are moved, not painted again under the overlay scrollbar";
    stage.field()->removeEventFilter(&painted);
    const QRect changed = stage.field()->lastChangedRegion().boundingRect();
    // The bottom strip, and little else above it (the caret's line left the view).
    EXPECT_GE(changed.bottom(), stage.field()->height() - 1);
    EXPECT_LT(stage.field()->lastChangedRegion().rectCount(), 12);
    // A scroll by a part of a pixel cannot move pixels: none in practice, offsets are whole.
    stage.vertical.jumpTo(40.4);
    EXPECT_EQ(stage.vertical.offset(), 40);
}

} // namespace
} // namespace kolven::edrovin::test
