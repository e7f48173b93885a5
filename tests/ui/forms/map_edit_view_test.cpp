/*
 * Tests the editing of key and value maps, from the rules for one entry up to the list page and
 * the quick edit text. An entry form hands a trimmed pair to the list view, which keeps the order
 * and pops the whole map on save, and a separate comparison decides whether that result is a
 * change. Quick edit goes another way: a text is parsed into entries or refused with messages per
 * line, and leaving the editor applies it. The quick edit opener is set globally, so its tests
 * have to clear it again.
 */
#include "form_fixture.h"

#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/map_edit_view.h"
#include "ui/list_edit_view_quick_edit.h"
#include "ui/scaffold.h"
#include "platform/runtime/task.h"
#include "vantor_ui/routes/navigator.h"

#include <QApplication>
#include <QLineEdit>

namespace kolven::ui {
namespace {

using testing::FormTest;
using Field = MapEntryForm::Field;

TEST(MapEntryIssueTest, KeyThenTakenKeyThenValueInThatOrder)
{
    // This test has no form fixture, so it loads the English texts it compares against itself.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    // The key of the edited entry is among the taken ones, as it would be in a real list. Keeping
    // "+.lan" must still pass, so an entry's own key does not count as a clash.
    const QSet<QString> taken{QStringLiteral("+.lan"), QStringLiteral("geosite:cn")};
    const MapEntry editing{QStringLiteral("+.lan"), QStringLiteral("10.0.0.1")};
    const struct {
        const char* key;
        const char* value;
        std::optional<MapEntry> entry;
        std::optional<MapEntryForm::Issue> issue;
    } cases[] = {
        {"  ", "", std::nullopt, MapEntryForm::Issue{Field::key, QStringLiteral("Key cannot be empty")}},
        {"geosite:cn", "", std::nullopt, MapEntryForm::Issue{Field::key, QStringLiteral("Key already exists")}},
        // Keys compare exactly: another case is another key.
        {"GEOSITE:CN", " ", std::nullopt, MapEntryForm::Issue{Field::value, QStringLiteral("Value cannot be empty")}},
        {"+.lan", "1.1.1.1", editing, std::nullopt},
        {" +.home ", "1.1.1.1", editing, std::nullopt},
    };
    // The first fault found wins. "  " is empty once trimmed and is reported before the empty
    // value, and "geosite:cn" is reported as taken although its value is empty too. Only a good
    // key lets the value be judged.
    for (const auto& c : cases)
        EXPECT_EQ(MapEntryForm::issueOf(QString::fromUtf8(c.key), QString::fromUtf8(c.value), c.entry, taken), c.issue) << c.key;
}

class MapEditViewTest : public FormTest {
protected:
    MapEditView* open(models::StringMap map)
    {
        auto* view = new MapEditView({.title = QStringLiteral("Nameserver Policy"), .map = std::move(map)});
        push(view);
        return view;
    }
    // Settles first, so that the route just pushed is the current one. The form may be the route's
    // page or sit somewhere inside it, and the result is null when neither holds.
    MapEntryForm* form()
    {
        w.settle();
        QWidget* page = w.navigator->currentRoute()->page();
        auto* f = qobject_cast<MapEntryForm*>(page);
        return f ? f : page->findChild<MapEntryForm*>();
    }
};

// The entry form as a form sheet over a desktop window.
class MapEntrySheetTest : public FormTest {
protected:
    MapEntrySheetTest() : FormTest(false, QSize(1200, 900)) {}
};

TEST_F(MapEntrySheetTest, TheKeyFieldTakesTheFocusAndKeepsItThroughAFailedSubmit)
{
    // Qt reports a focus widget only for the active window, so the window is activated before the
    // form opens.
    w.root.activateWindow();
    w.flush();
    // The task is held in a local so that it lives as long as the form it waits for.
    auto task = showMapEntryForm(w.navigator->currentRoute()->page(), std::nullopt, {}, 512, 2048);
    w.settle();
    w.flush();
    auto* form = w.root.findChild<MapEntryForm*>();
    ASSERT_NE(form, nullptr);
    QLineEdit* key = form->keyRow()->findChild<QLineEdit*>();
    QLineEdit* value = form->valueRow()->findChild<QLineEdit*>();
    ASSERT_TRUE(key && value);
    EXPECT_EQ(QApplication::focusWidget(), key);
    // The keys go to whichever widget has the focus, not to the key field by name, so the text
    // check below proves where typing really lands.
    if (QWidget* focus = QApplication::focusWidget()) {
        QTest::keyClicks(focus, QStringLiteral("+.lan"));
        QTest::keyClick(focus, Qt::Key_Return);
    }
    EXPECT_EQ(form->key()->text(), QStringLiteral("+.lan"));
    EXPECT_EQ(QApplication::focusWidget(), value) << "the key's keyboard action moves on to the value";
    // An empty value refuses the entry; the typing goes on where it was.
    QTest::keyClick(value, Qt::Key_Return);
    w.settle();
    w.flush();
    // The key is filled and nothing is taken, so the value is the only thing left to refuse.
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("Value cannot be empty")));
    EXPECT_EQ(QApplication::focusWidget(), value);
}

TEST_F(MapEditViewTest, AddEditReorderAndDeleteKeepValuesWithTheirKeysAndSavePopsTheMap)
{
    MapEditView* view = open({{QStringLiteral("+.lan"), QStringLiteral("10.0.0.1")}, {QStringLiteral("geosite:cn"), QStringLiteral("223.5.5.5")}});
    (void)view->add();
    MapEntryForm* entry = form();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->page()->title(), QStringLiteral("Add"));
    // A refused submit leaves the form open with its error, so the same form takes the corrected
    // texts next.
    entry->key()->setText(QStringLiteral("geosite:cn"));
    entry->submit();
    EXPECT_EQ(entry->page()->error(), std::optional<QString>(QStringLiteral("Key already exists")));
    EXPECT_TRUE(entry->keyRow()->invalid());
    // The spaces around both texts are trimmed before the entry is stored, and a new entry goes to
    // the end of the list.
    entry->key()->setText(QStringLiteral(" +.corp "));
    entry->value()->setText(QStringLiteral(" 10.1.1.1 "));
    entry->submit();
    w.settle();
    ASSERT_EQ(view->mapEntries().size(), 3u);
    EXPECT_EQ(view->mapEntries().back(), (MapEntry{QStringLiteral("+.corp"), QStringLiteral("10.1.1.1")}));

    (void)view->edit(QStringLiteral("+.lan"));
    // The earlier form closed with its submit and edit opens another one, so the pointer has to be
    // fetched again.
    entry = form();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key()->text(), QStringLiteral("+.lan"));
    entry->value()->setText(QStringLiteral("192.168.1.1"));
    entry->submit();
    w.settle();
    // The second index is the place the entry ends up at. From +.lan, geosite:cn, +.corp, moving 0
    // to 2 puts +.lan last; read as "insert before 2" it would land in the middle.
    view->reorder(0, 2);
    const std::vector<MapEntry> moved{{QStringLiteral("geosite:cn"), QStringLiteral("223.5.5.5")},
                                      {QStringLiteral("+.corp"), QStringLiteral("10.1.1.1")},
                                      {QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")}};
    EXPECT_EQ(view->mapEntries(), moved);

    // Entries are selected by key, so the selection does not depend on the reordering above.
    view->toggleSelected(QStringLiteral("+.corp"));
    (void)view->deleteSelected();
    // The dialog's second action confirms the deletion; the entry is gone only after it.
    answer(1);
    ASSERT_EQ(view->mapEntries().size(), 2u);
    EXPECT_EQ(view->mapEntries()[1].second, QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(view->changed());
    view->save();
    w.settle();
    // The fixture records that the page closed and what it popped. Both are asserted first because
    // the cast below needs a value of exactly this type.
    ASSERT_TRUE(closed && result && result->has_value());
    const auto map = std::any_cast<models::StringMap>(*result);
    // The popped map keeps the list's order, so the moved entries come out as they were shown.
    EXPECT_EQ(map.entries().front().first, QStringLiteral("geosite:cn"));
    ASSERT_NE(map.find(QStringLiteral("+.lan")), nullptr);
    EXPECT_EQ(*map.find(QStringLiteral("+.lan")), QStringLiteral("192.168.1.1"));
}

TEST(MapEditChangeTest, OnlyADifferentKeyOrValueCountsNotTheOrder)
{
    const models::StringMap current{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};
    const models::StringMap reordered{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}};
    const models::StringMap changed{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("3")}};
    // No value means nothing to store. The same pairs in another order are no change, and a result
    // of another type is ignored instead of throwing.
    EXPECT_FALSE(mapEditChange(std::any(reordered), current));
    EXPECT_FALSE(mapEditChange(std::any(QStringList{}), current));
    EXPECT_EQ(mapEditChange(std::any(changed), current), std::optional<models::StringMap>(changed));
}

TEST(QuickEditParseTest, ListAndMapTextsReportTheirFirstThreeLinesWithTheirOwnMessages)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    // The caller's own rule: it returns the message for a bad value, or nothing when the value is
    // fine.
    const auto noSpace = [](const QString& v) -> std::optional<QString> {
        return v.contains(QLatin1Char('x')) ? std::optional<QString>(QStringLiteral("No x here")) : std::nullopt;
    };
    // The list marker and the quotes are stripped, a comma separates values and the blank line is
    // skipped. The quoted 'a' then equals the first value and is dropped as a duplicate.
    EXPECT_EQ(listQuickEditParse(QStringLiteral("- a\nb, c\n\n'a'\n"), 8, noSpace),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(listQuickEditParse(QString(), 8, noSpace), QStringList());
    try {
        (void)listQuickEditParse(QStringLiteral("waytoolongvalue\nxx\nx1\nx2\n"), 8, noSpace);
        // Without this the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "faulty lines were accepted";
    } catch (const runtime::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Line 1: Value must be at most 8 characters\nLine 2: No x here\nLine 3: No x here"));
    }

    // A colon, a space and an equals sign all separate key from value. The last line repeats the
    // key a, and the first value 1 stays instead of 9.
    const auto entries = mapQuickEditParse(QStringLiteral("a: 1\nb 2\nc = 3\nd=4\na: 9"), 512, 2048);
    const std::vector<util::MapInputEntry> expected{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")},
                                                    {QStringLiteral("c"), QStringLiteral("3")}, {QStringLiteral("d"), QStringLiteral("4")}};
    EXPECT_EQ(entries, expected);
    // Writing uses one form only, so a text typed with other separators comes back with colons.
    EXPECT_EQ(mapQuickEditText(expected), QStringLiteral("a: 1\nb: 2\nc: 3\nd: 4"));
    try {
        (void)mapQuickEditParse(QStringLiteral("lonely"), 512, 2048);
        ADD_FAILURE() << "a key without value was accepted";
    } catch (const runtime::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Line 1: Value cannot be empty"));
    }
}

class QuickEditTest : public FormTest {
protected:
    // The opener outlives a single test, and the menu test starts from having none, so it is
    // cleared after each test here.
    ~QuickEditTest() override { setQuickEditOpener({}); }
};

TEST_F(QuickEditTest, LeavingAppliesAChangedTextAndARefusedOneAsksBeforeDiscarding)
{
    int applied = 0;
    QuickEditRequest request{.title = QStringLiteral("Hosts"), .initialText = QStringLiteral("a")};
    // Stands in for the owner of the text: "bad" is refused by throwing before the count goes up,
    // so the count shows accepted texts only.
    request.apply = [&](QString text) -> QCoro::Task<void> {
        if (text == QLatin1String("bad"))
            throw runtime::Error(QStringLiteral("message"), QStringLiteral("Line 1: Value cannot be empty"));
        ++applied;
        co_return;
    };
    // The text equals the initial one, so leaving is allowed without applying it.
    auto unchanged = quickEditLeave(request, QStringLiteral("a"));
    EXPECT_TRUE(runtime::blockOn(std::move(unchanged)));
    EXPECT_EQ(applied, 0);
    auto changed = quickEditLeave(request, QStringLiteral("b"));
    EXPECT_TRUE(runtime::blockOn(std::move(changed)));
    EXPECT_EQ(applied, 1);

    // This call waits for the dialog, so blocking on it would never return. A coroutine stores the
    // answer instead, and its lambda is kept in a local because the coroutine still reads the
    // captures after it resumes.
    std::optional<bool> left;
    auto refused = [&]() -> QCoro::Task<void> { left = co_await quickEditLeave(request, QStringLiteral("bad")); };
    auto task = refused();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    answer(0); // stay
    EXPECT_EQ(left, std::optional<bool>(false));
    EXPECT_EQ(applied, 1);
}

TEST_F(QuickEditTest, TheAddControlOffersQuickEditOnlyWhileAnEditorPageExists)
{
    // The menu is worked out on each call, so the same action object gives no items now and two
    // once an opener is set.
    const ListEditorAddAction plain{.onAdd = [] {}, .onQuickEdit = [] {}};
    EXPECT_TRUE(plain.menuItems().empty()) << "without an editor page the button adds at once";
    setQuickEditOpener([](QWidget*, QuickEditRequest) -> QCoro::Task<void> { co_return; });
    QStringList labels;
    for (const auto& item : plain.menuItems())
        labels << item->label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Add"), QStringLiteral("Quick edit")}));
    // With an opener but no quick edit callback there is only one thing to do, so no menu is
    // offered.
    EXPECT_TRUE((ListEditorAddAction{.onAdd = [] {}}).menuItems().empty());
}

} // namespace
} // namespace kolven::ui
