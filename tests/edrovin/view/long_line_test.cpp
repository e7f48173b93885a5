#include "view_test_support.h"

namespace kolven::edrovin::test {
namespace {

// A rule list with one line of 12000 characters between two short ones.
QString longLineText()
{
    QString line;
    for (int i = 0; line.size() < 12000; ++i)
        line += QStringLiteral("DOMAIN,h%1.example.net,Auto;").arg(i, 5, 10, QLatin1Char('0'));
    line.truncate(12000);
    return QStringLiteral("rules:\n") + line + QStringLiteral("\nend");
}

TEST(EditorLongLine, AClickPastTheCutMarkerShowsWholeLinesAndPlacesTheCaret)
{
    EditorStage stage(longLineText());
    CodeField* f = stage.field();
    ASSERT_FALSE(f->wholeLinesShown());
    EXPECT_EQ(f->lineLayout().lineText(1).size(), 10000);
    auto& h = stage.editor->horizontalScroll();
    h.jumpTo(h.maxExtent());
    stage.settle();

    // Right of the marker, on the cut line.
    const double y = f->toLocal({0, f->lineLayout().lineTop(1)}).y() + f->lineHeight() / 2;
    const QPointF pastMarker(f->width() - 4, y);
    ASSERT_TRUE(f->lineLayout().pastCut(f->toContent(pastMarker).x(), f->toContent(pastMarker).y()));
    stage.click(pastMarker);
    stage.settle();
    EXPECT_TRUE(f->wholeLinesShown());
    EXPECT_EQ(f->lineLayout().lineText(1).size(), 12000);
    EXPECT_EQ(stage.controller->getLineAtOffset(stage.selection().extent), 1);
    EXPECT_EQ(stage.text(), longLineText());
}

TEST(EditorLongLine, TheCaretPastTheCutShowsWholeLinesAndIsScrolledTo)
{
    EditorStage stage(longLineText());
    CodeField* f = stage.field();
    const std::int64_t lineStart = stage.controller->getLineStartOffset(1);

    // Column 10000 is still inside what the cut line shows.
    stage.controller->setSelection(at(lineStart + 10000));
    stage.settle();
    EXPECT_FALSE(f->wholeLinesShown());
    // A selection ending beyond the cut leaves it.
    stage.controller->setSelection({lineStart, lineStart + 11000});
    stage.settle();
    EXPECT_FALSE(f->wholeLinesShown());

    // End on the line goes past it: whole lines, and the caret is brought into view.
    stage.controller->setSelection(at(lineStart + 5));
    stage.settle();
    stage.key(Qt::Key_End);
    stage.settle();
    EXPECT_EQ(stage.selection(), at(lineStart + 12000));
    EXPECT_TRUE(f->wholeLinesShown());
    const QRectF caret = f->caretRect();
    EXPECT_GE(caret.left(), f->gutterWidth());
    EXPECT_LE(caret.left(), f->width());
}

} // namespace
} // namespace kolven::edrovin::test
