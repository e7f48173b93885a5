#include "editor_test_support.h"

namespace kolven::edrovin::test {
namespace {

class ImeTest : public EditorFixture {
protected:
    void compose(const QString& preedit) { controller->applyPlatformInput({.preedit = preedit}); }
};

TEST_F(ImeTest, TheWindowHoldsTwoLinesAroundTheSelection)
{
    QString text;
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("line%1\n").arg(i);
    load(text);
    select(33, 38); // "li|ne5\nl|ine6"... within lines 5 and 6
    const ImeWindow& w = controller->imeWindow();
    EXPECT_EQ(w.text, QStringLiteral("line3\nline4\nline5\nline6\nline7\nline8"));
    EXPECT_EQ(w.start, 18);
    EXPECT_EQ(w.base, 15);
    EXPECT_EQ(w.extent, 20);

    // At the top the window starts at the document's start.
    caret(2);
    EXPECT_EQ(controller->imeWindow().text, QStringLiteral("line0\nline1\nline2"));
}

TEST_F(ImeTest, ALongLineShowsAWindowThatStaysWhileTheCaretKeepsClearOfItsEdges)
{
    load(QString(20000, QLatin1Char('a')));
    caret(10000);
    const ImeWindow first = controller->imeWindow();
    EXPECT_EQ(first.text.size(), 4096);
    EXPECT_EQ(first.start, 10000 - 2048);
    EXPECT_EQ(first.extent, 2048);

    // Typing moves the caret inside the window the platform holds: it does not move.
    caret(10500);
    const ImeWindow held = controller->imeWindow();
    EXPECT_EQ(held.start, first.start);
    EXPECT_EQ(held.extent, 2548);

    // Near its edge a new window is cut around the caret.
    caret(first.start + 4000);
    const ImeWindow moved = controller->imeWindow();
    EXPECT_NE(moved.start, first.start);
    EXPECT_EQ(moved.start + moved.extent, first.start + 4000);
}

TEST_F(ImeTest, ReplacementsCountUtf16UnitsFromTheCaret)
{
    load(QStringLiteral("x😀y😀z"));
    caret(4); // "x😀y😀|z"
    // Delete the emoji before the caret (two units) and put "E" there.
    controller->applyPlatformInput({.commit = QStringLiteral("E"), .replacementStart = -2, .replacementLength = 2});
    EXPECT_EQ(text(), QStringLiteral("x😀yEz"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(4));
    // One unit after the caret.
    controller->applyPlatformInput({.replacementStart = 0, .replacementLength = 1});
    EXPECT_EQ(text(), QStringLiteral("x😀yE"));
}

TEST_F(ImeTest, ACompositionCutShortByTheEditorKeepsTheKeysTyped)
{
    load(QStringLiteral("ab"));
    caret(1);
    for (const char* step : {"n", "ni", "ni'h", "ni'ha", "ni'hao"})
        compose(QString::fromLatin1(step));
    EXPECT_EQ(controller->typedKeys(), QStringLiteral("nihao"));
    EXPECT_EQ(text(), QStringLiteral("ab"));
    controller->commitComposition();
    EXPECT_EQ(text(), QStringLiteral("anihaob"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(6));

    // A composition that replaced a selection: one undo step brings both back.
    select(0, 2);
    clock.advance(runtime::Millis(500));
    compose(QStringLiteral("k"));
    EXPECT_EQ(text(), QStringLiteral("ihaob"));
    controller->applyPlatformInput({.commit = QStringLiteral("K")});
    EXPECT_EQ(text(), QStringLiteral("Kihaob"));
    clock.advance(runtime::Millis(500));
    undo.undo();
    EXPECT_EQ(text(), QStringLiteral("anihaob"));
}

} // namespace
} // namespace kolven::edrovin::test
