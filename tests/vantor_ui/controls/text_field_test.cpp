/*
 * Drives text fields as a user, an input method and the owning code would, and compares the places
 * where the text shows up: the controller, the Qt editor inside the field and the decoration. A
 * field works with either a QLineEdit or a QPlainTextEdit, depending on its line limit and
 * masking, and the tests pick the matching accessor. Text set through the controller is not
 * reported to onChanged, while typed text is. Other tests call the functions behind the fields
 * directly: character counting, menu items, borders and line ends. Animation checks step a fake
 * clock, and layout checks run events or ask for the layout before they read it.
 */
#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/rule_wrap_layout.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/controls/text_selection_menu.h"
#include "vantor_ui/surfaces/list_scrollbar.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "support/case_names.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

// Leaves text in the editor as an unfinished composition. No commit string is set, so the editor's
// own text stays as it was.
void preedit(QWidget* editor, const QString& text)
{
    QInputMethodEvent e(text, {});
    QApplication::sendEvent(editor, &e);
}

// Commits text and may open a new composition in the same event. Qt inserts the commit string
// before it shows the next preedit, so a non-empty nextPreedit means that composing goes on; the
// default ends it.
void commit(QWidget* editor, const QString& text, const QString& nextPreedit = {})
{
    QInputMethodEvent e(nextPreedit, {});
    e.setCommitString(text);
    QApplication::sendEvent(editor, &e);
}

TEST(GraphemeTest, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(graphemeCount(QString()), 0);
    EXPECT_EQ(graphemeCount(QStringLiteral("abc")), 3);
    // A family emoji (ZWJ sequence), a flag and an e with a combining accent: one each.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    const QString e = QString::fromUtf8("e\xCC\x81");
    // Counting QChars would give far more than 3, since the joined emoji and the flag are built
    // from several code points. The prefix must cut between whole characters too: 2 keeps the
    // family and the flag and drops the e together with its accent.
    EXPECT_EQ(graphemeCount(family + flag + e), 3);
    EXPECT_EQ(graphemePrefix(family + flag + e, 2), family + flag);
}

// Input-method sequences against a limit of 5 user-perceived characters.
TEST(TextFieldTest, InputMethodSequencesAgainstTheGraphemeLimit)
{
    const QString kana = QString::fromUtf8("\xE3\x81\x82");       // あ
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // One input-method event with the text and composing state expected right after it. The
    // enumerators share their names with the helper functions but are scoped to Step, so the bare
    // names in the loop below still call the helpers.
    struct Step {
        enum Kind { preedit, commit } kind;
        QString text;
        QString nextPreedit;
        QString expectText;
        bool expectComposing;
    };
    struct Case {
        const char* name;
        QString start;
        std::vector<Step> steps;
    };
    // The limit applies when composing ends. In the first case 3 letters and 4 committed kana
    // would make 7, so 2 kana stay. In the second, the commit leaves 4 + 2 = 6 in the text because
    // another preedit is open, and the empty commit that closes it cuts the text back to 5.
    const Case cases[] = {
        {"a long preedit is not cut while composing; its commit is",
         QStringLiteral("abc"),
         {{Step::preedit, kana + kana + kana + kana, {}, QStringLiteral("abc"), true},
          {Step::commit, kana + kana + kana + kana, {}, QStringLiteral("abc") + kana + kana, false}}},
        {"a commit that keeps composing waits for the end",
         QStringLiteral("abcd"),
         {{Step::preedit, kana, {}, QStringLiteral("abcd"), true},
          {Step::commit, kana + kana, kana, QStringLiteral("abcd") + kana + kana, true},
          {Step::commit, QString(), QString(), QStringLiteral("abcd") + kana, false}}},
        {"a full field with a caret keeps its text",
         QStringLiteral("abcde"),
         {{Step::preedit, kana, {}, QStringLiteral("abcde"), true},
          {Step::commit, kana, {}, QStringLiteral("abcde"), false}}},
        {"an emoji sequence counts once",
         QStringLiteral("abc"),
         {{Step::commit, family + family + family, {}, QStringLiteral("abc") + family + family, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        ControlsWindow w;
        TextEditingController controller(c.start);
        int changes = 0;
        auto* field = new TextField({.controller = &controller, .decoration = InputDecoration{}, .maxLength = 5,
                                     .onChanged = [&](const QString&) { ++changes; }},
                                    &w.root);
        QWidget* editor = field->editor();
        ASSERT_TRUE(field->lineEdit());
        for (const Step& s : c.steps) {
            if (s.kind == Step::preedit)
                preedit(editor, s.text);
            else
                commit(editor, s.text, s.nextPreedit);
            EXPECT_EQ(controller.text(), s.expectText);
            EXPECT_EQ(field->isComposing(), s.expectComposing);
            // The limit is checked once nothing is being composed, because until then the text may
            // hold more than 5 characters, as in the second case.
            if (!s.expectComposing) {
                EXPECT_EQ(field->lineEdit()->text(), s.expectText);
                EXPECT_LE(graphemeCount(controller.text()), 5);
            }
        }
        // The counter uses the character count, not the string length, so two family emoji add 2
        // to it.
        EXPECT_EQ(field->effectiveDecoration().counterText,
                  QStringLiteral("%1/5").arg(graphemeCount(controller.text())));
    }
}

TEST(TextFieldTest, CounterIntrinsicErrorAndDecorationState)
{
    FakeTime time;
    ControlsWindow w;
    const ColorScheme s = Theme::of(&w.root)->colorScheme();
    // Text set by code may exceed the limit: the field turns to its error look with an empty error.
    TextEditingController controller(QStringLiteral("abcdefg"));
    auto* field = new TextField({.controller = &controller, .decoration = InputDecoration{}, .maxLength = 5}, &w.root);
    const InputDecoration d = field->effectiveDecoration();
    EXPECT_EQ(d.counterText, QStringLiteral("7/5"));
    // errorText is optional, and an empty string in it is not the same as no value: nullopt would
    // fail this comparison.
    EXPECT_EQ(d.errorText, QString());
    EXPECT_EQ(d.counterStyle->color, s.error);
    EXPECT_TRUE(field->hasIntrinsicError());
    EXPECT_EQ(field->cursorColor(), s.error);
    // An own counter text wins; no limit gives no counter.
    InputDecoration own;
    own.counterText = QStringLiteral("x");
    TextEditingController c2;
    auto* f2 = new TextField({.controller = &c2, .decoration = own, .maxLength = 5}, &w.root);
    EXPECT_EQ(f2->effectiveDecoration().counterText, QStringLiteral("x"));
    auto* f3 = new TextField({.controller = &c2, .decoration = InputDecoration{}}, &w.root);
    EXPECT_FALSE(f3->effectiveDecoration().counterText);
    // Disabled through the decoration: not focusable.
    InputDecoration off;
    off.enabled = false;
    auto* f4 = new TextField({.controller = &c2, .decoration = off}, &w.root);
    EXPECT_FALSE(f4->isFieldEnabled());
    EXPECT_EQ(f4->editor()->focusPolicy(), Qt::NoFocus);
}

TEST(TextFieldTest, ControllerAndEditorStayInStep)
{
    FakeTime time;
    ControlsWindow w;
    TextEditingController controller(QStringLiteral("hello"));
    QStringList seen;
    auto* field = new TextField({.controller = &controller, .onChanged = [&](const QString& t) { seen << t; }}, &w.root);
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("hello"));
    controller.setText(QStringLiteral("by code"));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("by code"));
    EXPECT_TRUE(seen.isEmpty()); // code edits are not user changes
    field->lineEdit()->setFocus();
    // The x has to land after "by code", so this also relies on the caret standing at the end once
    // the controller has set the text.
    QKeyEvent k(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(field->lineEdit(), &k);
    EXPECT_EQ(controller.text(), QStringLiteral("by codex"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("by codex")});
    // QLineEdit takes a start and a length, while TextSelection holds a start and an end; from 0
    // both are 2.
    field->lineEdit()->setSelection(0, 2);
    EXPECT_EQ(controller.selection(), (TextSelection{0, 2}));
}

TEST(TextFieldTest, AFittedPlainBoxShowsEveryLineAtEveryTextScale)
{
    // Each laid-out line is rounded up to whole pixels: a box sized as lines * line spacing came
    // a few pixels short at a fractional scale and scrolled its last line out of view.
    const QString text = QStringLiteral("#0      Bootstrap.init (failed)\n#1      System.init\n"
                                        "#2      VelkarLib.init\n#3      XBoardStartupApp");
    for (const double scale : {1.0, 1.1, 1.15, 1.3, 1.45, 1.6, 1.75, 2.0, 2.4, 3.0}) {
        // The text has four lines, so a cap of four and no cap must come out the same.
        for (const std::optional<int> maxLines : {std::optional<int>(), std::optional<int>(4)}) {
            ControlsWindow w;
            // The measurer is installed before the field is made, so the scale is in place when
            // the field first measures its text.
            MeasureScope::install(&w.root, std::make_shared<Measure>(&w.root, scale));
            w.root.resize(900, 600);
            TextEditingController controller(text);
            auto* field = new TextField({.controller = &controller, .readOnly = true, .maxLines = maxLines}, &w.root);
            w.root.show();
            // The box gets exactly the height it asks for, since spare pixels would hide a hint
            // that is too small.
            field->resize(860, field->sizeHint().height());
            field->show();
            QApplication::processEvents();
            QPlainTextEdit* edit = field->plainTextEdit();
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->document()->lineCount(), 4);
            // A maximum of 0 means that there is nothing to scroll. The check after it looks 3 px
            // above the bottom of the viewport and expects the last line there, which ties the
            // result to what is in view and not just to the scroll range.
            EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0)
                << "scale " << scale << (maxLines ? " at four lines most" : " unbounded");
            EXPECT_TRUE(edit->cursorForPosition(QPoint(4, edit->viewport()->height() - 3)).block().text().startsWith(
                QStringLiteral("#3")))
                << "scale " << scale;
        }
    }
}

TEST(SelectionMenuTest, ItemsFollowSelectionClipboardAndSecrecy)
{
    struct Case {
        const char* name;
        SelectionMenuContext c;
        std::vector<QString> expect;
    };
    const QString t = QStringLiteral("secret");
    // The context is filled by position: text, selection start and end, read-only, obscured, a
    // flag that is true in all rows, whether the clipboard has text, and two that may be left out.
    // False in the first of those two bars cut and copy, and false in the last adds Select. The
    // order of the expected ids counts. Select all drops out when 0 to 6 already covers the six
    // letters.
    const Case cases[] = {
        {"selection in an editable field", {t, 0, 3, false, false, true, true}, {"cut", "copy", "paste", "selectAll"}},
        {"collapsed caret, empty clipboard", {t, 2, 2, false, false, true, false}, {"selectAll"}},
        {"whole text selected", {t, 0, 6, false, false, true, false}, {"cut", "copy"}},
        {"empty field", {QString(), 0, 0, false, false, true, true}, {"paste"}},
        {"read-only and obscured", {t, 0, 3, true, true, true, true}, {}},
        {"obscured: never copied", {t, 0, 3, false, true, true, true}, {"paste", "selectAll"}},
        {"revealed secret: still never copied", {t, 0, 3, false, false, true, true, false}, {"paste", "selectAll"}},
        {"touch platform adds Select", {t, 2, 2, false, false, true, false, true, false}, {"select", "selectAll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> got;
        for (auto type : selectionMenuItems(c.c))
            got.push_back(selectionMenuItemId(type));
        EXPECT_EQ(got, c.expect);
    }
}

TEST(SecretFieldTest, NeverCopyableAndRevealKeepsTextAndSelection)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    // A known text goes onto the clipboard first, so a copy that got through would show by
    // replacing it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    TextEditingController controller(QStringLiteral("hunter22"));
    auto* field = new SecretTextFormField({.controller = &controller, .maxLines = std::nullopt}, &w.root);
    field->resize(300, 56);
    field->show();
    ASSERT_TRUE(field->lineEdit());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // Characters 1 up to, but not including, 5 of the value are "unte". The selection must not be
    // empty, or Ctrl+C would have nothing to copy and the check would prove nothing.
    controller.setSelection({1, 5});
    field->lineEdit()->setFocus();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(field->lineEdit(), &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Revealing a key without a line limit moves it into the many-line editor; text and selection stay.
    field->setObscured(false);
    // The editor is asked for afresh after each change of masking, because a different widget may
    // now hold the text.
    ASSERT_TRUE(field->plainTextEdit());
    EXPECT_EQ(field->plainTextEdit()->toPlainText(), QStringLiteral("hunter22"));
    EXPECT_EQ(controller.selection(), (TextSelection{1, 5}));
    EXPECT_EQ(field->plainTextEdit()->textCursor().selectedText(), QStringLiteral("unte"));
    QKeyEvent copy2(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(field->plainTextEdit(), &copy2);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    // The menu is a second way to copy, so blocking the shortcut is not enough: neither id may be
    // listed, even while the value is revealed.
    const auto items = field->contextMenuItemIds();
    EXPECT_EQ(std::count(items.begin(), items.end(), QStringLiteral("copy")), 0);
    EXPECT_EQ(std::count(items.begin(), items.end(), QStringLiteral("cut")), 0);

    field->setObscured(true);
    ASSERT_TRUE(field->lineEdit());
    // QLineEdit::text() returns the real text in password mode as well, so this compares the value
    // and not the dots.
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("hunter22"));
    EXPECT_EQ(controller.selection(), (TextSelection{1, 5}));
}

// The widths of the runs of inked columns in a picture of a line edit, left to right.
std::vector<int> inkRuns(QLineEdit* line)
{
    // A column counts as inked once one of its pixels is dark and not too transparent. The alpha
    // test is needed because a fully transparent pixel reads as black here and would turn empty
    // background into ink. Clear columns separate one dot from the next, so the method needs dark
    // dots on a light or transparent ground.
    const QImage img = line->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < img.height() && !ink; ++y)
            ink = qAlpha(img.pixel(x, y)) > 100 && qGray(img.pixel(x, y)) < 128;
        if (ink) {
            ++run;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    // A run that reaches the right edge has no clear column after it to close it. Without this
    // step the very dot that may be cut there would be lost.
    if (run)
        runs.push_back(run);
    return runs;
}

TEST(SecretFieldTest, AMaskedValueWiderThanTheFieldShowsOnlyWholeDots)
{
    ControlsWindow w;
    w.root.show();
    // Widths around a dot's advance, so some would cut a dot at the edge without the fit.
    for (int width : {151, 154, 157, 160, 163}) {
        SCOPED_TRACE(width);
        TextEditingController controller(QStringLiteral("AGE-SECRET-KEY-1QYQSZQGPQYQSZQGP"));
        auto* field = new SecretTextFormField({.controller = &controller}, &w.root);
        field->resize(width, 56);
        field->show();
        QApplication::processEvents();
        const std::vector<int> runs = inkRuns(field->lineEdit());
        ASSERT_GE(runs.size(), 4u);
        // A dot from the middle is not touched by either edge, so its width is the measure for the
        // first and the last. With the four runs demanded above, the index is 2, an inner dot. One
        // pixel of slack allows for smoothing when a dot falls between pixels.
        const int whole = runs[runs.size() / 2];
        EXPECT_GE(runs.front(), whole - 1);
        EXPECT_GE(runs.back(), whole - 1);
        // The field refers to the controller, which ends with this round of the loop, so the field
        // has to go first. Left to its parent, it would live until the window closes.
        delete field;
    }
}

TEST(SearchFieldTest, ClearButtonLimitAndClear)
{
    FakeTime time;
    ControlsWindow w;
    TextEditingController controller;
    QStringList changes;
    auto* search = new SearchField({.onChanged = [&](const QString& t) { changes << t; }, .controller = &controller}, &w.root);
    EXPECT_FALSE(search->clearShown());
    controller.setText(QStringLiteral("proxy"));
    EXPECT_TRUE(search->clearShown());
    search->clear();
    EXPECT_EQ(controller.text(), QString());
    // One entry, and it is empty: clear() is reported like a user's edit, while the setText before
    // it was not.
    EXPECT_EQ(changes, QStringList{QString()});
    EXPECT_FALSE(search->clearShown());
    // Typing beyond 256 characters is cut.
    commit(search->field()->editor(), QString(300, QLatin1Char('a')));
    // The 300 letters arrive in a single commit, which is shortened to what fits and not refused
    // as a whole.
    EXPECT_EQ(controller.text().size(), 256);
}

TEST(InputDecorationTest, BorderForEachState)
{
    const ColorScheme s = *ThemeData::defaultScheme(Brightness::light);
    InputDecoration outlined = applyDefaults({}, InputDecorationThemeData{});
    struct Case {
        const char* name;
        DecoratorState st;
        Color color;
        double width;
    };
    // The state flags are focused, hovered, enabled, error and filled, in that order. In these
    // rows a width of 2 comes with focus. Focus also outranks hover: an error that is focused and
    // hovered keeps the error colour, where hover alone gives onErrorContainer. All rows share one
    // decoration, so the filled look comes from the last flag.
    const Case cases[] = {
        {"rest", {false, false, true, false, false}, s.outline, 1},
        {"hover", {false, true, true, false, false}, s.onSurface, 1},
        {"focus", {true, false, true, false, false}, s.primary, 2},
        {"filled rest", {false, false, true, false, true}, s.onSurfaceVariant, 1},
        {"error", {false, false, true, true, false}, s.error, 1},
        {"error hovered", {false, true, true, true, false}, s.onErrorContainer, 1},
        {"error focused hovered", {true, true, true, true, false}, s.error, 2},
        {"disabled outlined", {false, false, false, false, false}, s.onSurface.withAlpha(0.12), 1},
        {"disabled filled", {false, false, false, false, true}, s.onSurface.withAlpha(0.38), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputBorder b = effectiveInputBorder(outlined, c.st, s);
        EXPECT_EQ(b.borderSide.color, c.color);
        EXPECT_EQ(b.borderSide.width, c.width);
    }
    // A base border without a side stays as it is; a given state border wins.
    InputDecoration lineless = outlined;
    lineless.border = InputBorder::app(BorderSide::none(), 8);
    EXPECT_EQ(effectiveInputBorder(lineless, {true, false, true, false, false}, s), *lineless.border);
    lineless.focusedBorder = InputBorder::app(BorderSide::solid(s.tertiary, 3), 8);
    EXPECT_EQ(effectiveInputBorder(lineless, {true, false, true, false, false}, s), *lineless.focusedBorder);
    EXPECT_EQ(defaultContentPadding(false, true, false, false), QMarginsF(12, 20, 12, 12));
    EXPECT_EQ(defaultContentPadding(false, false, true, true), QMarginsF(12, 4, 12, 4));
    // Differs from the first call in its first flag alone, and that flag takes the padding to
    // zero.
    EXPECT_EQ(defaultContentPadding(true, true, false, false), QMarginsF());
}

TEST(InputDecorationTest, FocusAnimatesTheLineAndHintFades)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    const ColorScheme s = Theme::of(&w.root)->colorScheme();
    TextEditingController controller;
    InputDecoration d;
    d.hintText = QStringLiteral("Name");
    d.prefixText = QStringLiteral("$");
    auto* field = new TextField({.controller = &controller, .decoration = d}, &w.root);
    field->resize(300, 56);
    field->show();
    time.frame();
    InputDecorator* dec = field->decorator();
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->shownBorder().borderSide.color, s.outline);
    // Focus is set on the decorator itself, so the result does not depend on the window system
    // granting keyboard focus.
    dec->setFocused(true);
    time.advance(80);
    // At 80 ms the width must be strictly between 1 and 2, which a jump would fail; by 180 ms it
    // has to be exactly 2.
    const BorderSide mid = dec->shownBorder().borderSide;
    EXPECT_GT(mid.width, 1.0);
    EXPECT_LT(mid.width, 2.0);
    time.advance(100);
    EXPECT_EQ(dec->shownBorder().borderSide.color, s.primary);
    EXPECT_EQ(dec->shownBorder().borderSide.width, 2.0);
    // While the field is empty the hint shows and the prefix stays hidden. Text swaps them: the
    // hint is gone within 30 ms and the prefix is fully in by 200 ms.
    EXPECT_EQ(dec->hintOpacity(), 1.0);
    EXPECT_EQ(dec->affixOpacity(), 0.0);
    controller.setText(QStringLiteral("x"));
    time.advance(30);
    EXPECT_EQ(dec->hintOpacity(), 0.0);
    time.advance(170);
    EXPECT_EQ(dec->affixOpacity(), 1.0);
}

TEST(TextFormFieldTest, ValidatesOnUserInteraction)
{
    FakeTime time;
    ControlsWindow w;
    // The field is never handed the form. It is created under the root that carries it, and
    // form->validate() then covers the field.
    Form* form = Form::install(&w.root, AutovalidateMode::onUserInteraction);
    TextEditingController controller(QStringLiteral(" 0 "));
    auto* field = new TextFormField({.controller = &controller,
                                     .validator = [](const QString& t) -> std::optional<QString> {
                                         // Two spaces count as empty here because the text is
                                         // trimmed for the test. The trimmed copy is not stored,
                                         // so the field's value keeps its spaces.
                                         if (t.trimmed().isEmpty())
                                             return QStringLiteral("Required");
                                         return std::nullopt;
                                     }},
                                    &w.root);
    EXPECT_FALSE(field->errorText());
    controller.setText(QStringLiteral("  "));
    EXPECT_FALSE(field->errorText()); // edits by code before any user edit do not validate
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(field->errorText(), QStringLiteral("Required"));
    EXPECT_EQ(field->effectiveDecoration().errorText, QStringLiteral("Required"));
    controller.setText(QStringLiteral(" ok "));
    EXPECT_TRUE(form->validate());
    EXPECT_EQ(field->formValue(), QStringLiteral(" ok ")); // kept as typed, spaces included
}

// One call of RuleWrapLayout::lineEnd. The line starts at from, fitEnd is the index just past the
// last character that fits, and expected is where the next line would start. Indexes count from
// the start of the text, not of the line.
struct RuleWrapCase {
    const char* name;
    const char* text;
    int from;
    int fitEnd;
    int expected;
};

class RuleWrapLineEnds : public ::testing::TestWithParam<RuleWrapCase> { };

// Lines end after commas before lesser marks, and never mid-word.
TEST_P(RuleWrapLineEnds, AfterCommasBeforeLesserMarksAndNeverMidWord)
{
    const auto& c = GetParam();
    EXPECT_EQ(RuleWrapLayout::lineEnd(QString::fromUtf8(c.text), c.from, c.fitEnd), c.expected);
}

// "DOMAIN-SUFFIX,example.com,Proxy": a line may end after 7 ('-'), 14 (','), 22 ('.'), 26 (',').
constexpr const char* kWrappedRule = "DOMAIN-SUFFIX,example.com,Proxy";

// With fitEnd 29 the breaks at 7, 14, 22 and 26 fit and the comma at 26 wins; with 10 just the
// dash at 7 is left. From 14, fitEnd 31 is the length of the text, so no break is needed. In
// "GEOIP, CN" a break at 6 would put the space at the head of the next line, so 7 is expected.
// With no break at all, fitEnd itself comes back and the line still advances.
INSTANTIATE_TEST_SUITE_P(
    Lines, RuleWrapLineEnds,
    ::testing::Values(RuleWrapCase{"the comma before a cut word", kWrappedRule, 0, 29, 26},
                      RuleWrapCase{"a comma beats a later dash", kWrappedRule, 0, 20, 14},
                      RuleWrapCase{"the dash when no comma fits", kWrappedRule, 0, 10, 7},
                      RuleWrapCase{"after the dot", kWrappedRule, 14, 24, 22},
                      RuleWrapCase{"the rest fits", kWrappedRule, 14, 31, 31},
                      RuleWrapCase{"after the space never before it", "GEOIP, CN", 0, 8, 7},
                      // The line breaker alone kept "directory /" together and ended the line after "data".
                      RuleWrapCase{"a path after a space starts the next line", "Cannot lock the data directory /home/u/.local", 0,
                                   35, 31},
                      RuleWrapCase{"nothing to break at keeps the stock cut", "abcdefgh", 0, 4, 4}),
    kolven::case_tables::CaseName());

TEST(RuleWrapTest, MultiLineFieldWrapsARuleAtItsCommasAndKeepsTextAndSelection)
{
    FakeTime time;
    ControlsWindow w;
    w.root.resize(600, 320);
    w.root.show();
    const QString rule = QStringLiteral("DOMAIN-SUFFIX,example.com,Proxy");
    TextEditingController controller(rule);
    auto* field = new TextField({.controller = &controller, .maxLines = 4, .minLines = 2}, &w.root);
    field->show();
    controller.setSelection({28, 30});
    ASSERT_TRUE(field->plainTextEdit());
    bool sawLastComma = false;
    // Font widths differ between machines, so the test tries 36 widths and checks that lines start
    // at permitted places, without tying a width to a given split.
    for (int width = 120; width <= 400; width += 8) {
        field->resize(width, field->height());
        QTextDocument* doc = field->plainTextEdit()->document();
        const QTextBlock block = doc->firstBlock();
        // The result is not needed. Asking for the block's rectangle makes the document lay it out
        // at the new width, so that the line starts read next are current.
        doc->documentLayout()->blockBoundingRect(block);
        QTextLayout* layout = block.layout();
        QList<int> starts;
        for (int i = 0; i < layout->lineCount(); ++i)
            starts << layout->lineAt(i).textStart();
        for (int s : starts)
            EXPECT_TRUE(s == 0 || s == 7 || s == 14 || s == 22 || s == 26) << "width " << width << " line at " << s;
        // The split right before "Proxy" is the one of interest. The flag shows that some width
        // produced it; without the flag, the check inside could pass by never running.
        if (starts == QList<int>{0, 26}) {
            sawLastComma = true;
            EXPECT_EQ(layout->lineForTextPosition(28).textStart(), 26);
        }
        // Wrapping belongs to the layout alone: no line break may enter the text, and the
        // selection must stay at 28 to 30 through each resize.
        EXPECT_EQ(field->plainTextEdit()->toPlainText(), rule);
        EXPECT_EQ(field->plainTextEdit()->textCursor().selectionStart(), 28);
        EXPECT_EQ(field->plainTextEdit()->textCursor().selectionEnd(), 30);
    }
    EXPECT_TRUE(sawLastComma);
    EXPECT_EQ(controller.text(), rule);

    // Typing re-lays the edited line the same way.
    field->resize(160, field->height());
    // textCursor() returns a copy, so moving it leaves the field's own cursor alone, while
    // insertText edits the document they share.
    QTextCursor end = field->plainTextEdit()->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(",DIRECT"));
    QTextDocument* doc = field->plainTextEdit()->document();
    doc->documentLayout()->blockBoundingRect(doc->firstBlock());
    QTextLayout* layout = doc->firstBlock().layout();
    // With a single line the loop would see nothing but the start at 0 and prove nothing about the
    // breaks.
    ASSERT_GT(layout->lineCount(), 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const int s = layout->lineAt(i).textStart();
        // The rule was 31 characters long, so the added comma is at index 31 and a line may now
        // start at 32 as well, with "DIRECT".
        EXPECT_TRUE(s == 0 || s == 7 || s == 14 || s == 22 || s == 26 || s == 32) << "line at " << s;
    }
    EXPECT_EQ(controller.text(), rule + QStringLiteral(",DIRECT"));
}

// A field holding more lines than it shows scrolls under the kit's bar, never the platform's.
TEST(TextFieldTest, ALongMultiLineFieldScrollsUnderTheKitsBar)
{
    FakeTime time;
    ControlsWindow w;
    w.root.resize(400, 320);
    w.root.show();
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("DOMAIN-SUFFIX,host%1.example,DIRECT").arg(i);
    TextEditingController controller(lines.join(QLatin1Char('\n')));
    auto* field = new TextField({.controller = &controller, .maxLines = 4, .minLines = 2}, &w.root);
    field->resize(300, field->sizeHint().height());
    field->show();
    QApplication::processEvents();
    QPlainTextEdit* plain = field->plainTextEdit();
    ASSERT_TRUE(plain);
    QScrollBar* own = plain->verticalScrollBar();
    ASSERT_GT(own->maximum(), 0) << "twenty lines must overflow four";
    // Qt's own bar is hidden but still holds the scroll range and position. The kit's bar takes
    // its thumb from them, as the move to the maximum below shows.
    EXPECT_FALSE(own->isVisible());
    const auto bars = plain->findChildren<ListScrollbar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(bars.front()->isVisible());
    // A thumb shorter than its bar tells the user that part of the text is out of view.
    EXPECT_LT(bars.front()->thumb().length, bars.front()->height());
    own->setValue(own->maximum());
    EXPECT_GT(bars.front()->thumb().start, 0);
}

} // namespace
} // namespace vantor_ui
