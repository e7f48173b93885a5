/*
 * Drives the list editor page in a test window: adding, editing, selecting, deleting, reordering
 * and leaving, with its dialogs answered by clicks or dismissed by a pop. The first test checks
 * the entry rules alone, without a window. For the page tests a fixture pushes the editor on a
 * navigator, records how its route ended, and offers helpers that find the top dialog, fill its
 * field and press an action. Dialogs open and close through the event loop, so the helpers settle
 * the window before they read its state. The last test uses a wide layout and checks which
 * navigator each question appears on.
 */
#include "../vantor_ui/routes/routes_fixture.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/error.h"
#include "ui/list_edit_view.h"
#include "ui/list_edit_view_quick_edit.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

using vantor_ui::testing::RoutesWindow;

// The returned text is the message to show, and nullopt accepts the entry. The same validator
// serves the rule table below and the pages opened by the fixture.
const ListItemValidator noSpaces = [](const QString& t) -> std::optional<QString> {
    return t.contains(QLatin1Char(' ')) ? std::optional<QString>(QStringLiteral("No spaces")) : std::nullopt;
};

TEST(ListEntryDialogTest, ChecksInOrderAndStoresTheBareText)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const QStringList items{QStringLiteral("a.example"), QStringLiteral("b.example")};
    // Each case gives the typed text, the entry being edited (nullopt when adding), the length
    // limit and the expected message. A limit of 0 means none: the nine characters of "c.example"
    // pass with 0 and fail with 8.
    const struct {
        const char* text;
        std::optional<QString> entry;
        int maxLength;
        std::optional<QString> issue;
    } cases[] = {
        {"", std::nullopt, 0, QStringLiteral("Value cannot be empty")},
        {"  ", std::nullopt, 0, QStringLiteral("Value cannot be empty")},
        {"c.example, d.example", std::nullopt, 0, QStringLiteral("Value must be a single item")},
        {"c.example\nd.example", std::nullopt, 0, QStringLiteral("Value must be a single item")},
        {"a.example", std::nullopt, 0, QStringLiteral("Value already exists")},
        {"a.example", QStringLiteral("a.example"), 0, std::nullopt}, // edited and confirmed unchanged
        {"b.example", QStringLiteral("a.example"), 0, QStringLiteral("Value already exists")},
        {"c.example", std::nullopt, 8, QStringLiteral("Value must be at most 8 characters")},
        {"DOMAIN-SUFFIX,example.com,DIRECT", std::nullopt, 0, std::nullopt}, // a rule line is one item
        {"with space", std::nullopt, 0, QStringLiteral("No spaces")},
        {"c.example", std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The validator comes after the built-in checks: "  " and "c.example, d.example" both
        // contain spaces, yet they get the empty and single-item messages instead of "No spaces".
        EXPECT_EQ(listEntryIssue(QString::fromUtf8(c.text), items, c.entry, c.maxLength, noSpaces), c.issue);
    }
    // Text pasted from a YAML or JSON list often brings its dash, quotes or comma along. Each of
    // these forms is reduced to the bare entry before it is stored.
    for (const char* text : {"  c.example ", "- c.example", "\"c.example\"", "'c.example'", "c.example,"})
        EXPECT_EQ(listEntryValue(QString::fromUtf8(text), 0), QStringLiteral("c.example")) << text;
}

// The editor pushed on a root navigator; the result of its route is kept.
class ListEditViewTest : public testing::Test {
protected:
    ListEditViewTest()
    {
        // The tests compare tooltips, titles and messages with English text, so the locale must be
        // set before a page is built.
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        // A base route lies under the editor, so popping the editor leaves a page to return to.
        w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
        vantor_ui::setRootNavigator(w.navigator);
    }
    // The root navigator is a global pointer into this fixture's window. The destructor body runs
    // before the members are destroyed, so the pointer is cleared while the navigator still
    // exists.
    ~ListEditViewTest() override { vantor_ui::setRootNavigator(nullptr); }

    ListEditView* open(QStringList items, std::optional<QString> description = std::nullopt)
    {
        auto* view = new ListEditView({.title = QStringLiteral("Domains"),
                                       .description = std::move(description),
                                       .items = std::move(items),
                                       .itemMaxLength = 64,
                                       .itemValidator = noSpaces});
        // The callback runs when the editor's route ends, by whatever way, and copies the value it
        // closed with. Until then closed stays false, which is how the tests see that a dialog was
        // answered without losing the page.
        vantor_ui::BaseNavigator::pushPage(w.navigator, view).whenDone([this](const std::optional<std::any>& r) {
            closed = true;
            result = r;
        });
        w.settle();
        return view;
    }
    // Gives the dialog on top, or null when the current route is not an alert or its page is not
    // built yet. Tests use the null case to tell whether a dialog has closed.
    vantor_ui::AlertDialog* topDialog()
    {
        // A question asked just before may not be on the navigator yet.
        w.settle();
        auto* route = qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute());
        if (!route || !route->page())
            return nullptr;
        // The route's page can be the dialog itself or a widget wrapped around it, so both are
        // tried.
        if (auto* dialog = qobject_cast<vantor_ui::AlertDialog*>(route->page()))
            return dialog;
        return route->page()->findChild<vantor_ui::AlertDialog*>();
    }
    // Presses the dialog's action (the last one confirms), or dismisses it with -1.
    void answer(int action)
    {
        auto* dialog = topDialog();
        // A failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_NE(dialog, nullptr);
        // Popping without a value stands for a user who dismisses the dialog without choosing an
        // action.
        if (action < 0)
            w.navigator->pop();
        else
            QTest::mouseClick(dialog->args().actions.at(static_cast<std::size_t>(action)), Qt::LeftButton);
        w.settle();
        w.flush();
    }
    // For the entry dialog: puts the text in its field and presses the action at index 0, which
    // submits it there. In the questions that offer a choice the last action confirms instead, so
    // those are answered with size - 1.
    void enter(const QString& text)
    {
        auto* dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<vantor_ui::TextFormField*>();
        ASSERT_NE(field, nullptr);
        // Setting the text through the controller replaces what the field held, so an edit does
        // not append to the old entry.
        field->controller()->setText(text);
        answer(0);
    }
    // The page's actions in order, followed by the confirmation action with a prefix to tell it
    // apart. After a change this gives Add, Reset, confirm:Save.
    static QStringList tooltips(const ListEditView& view)
    {
        QStringList out;
        for (const auto& a : view.scaffold()->actions())
            out << a.tooltip;
        if (const auto& c = view.scaffold()->confirmationAction())
            out << QStringLiteral("confirm:") + c->tooltip;
        return out;
    }
    void back()
    {
        // Unlike pop(), maybePop() lets the page refuse, and the editor uses that to clear a
        // selection or ask about unsaved changes first.
        w.navigator->maybePop();
        w.settle();
        w.flush();
    }

    RoutesWindow w;
    bool closed = false;
    // Empty while the page is open and also when it closed without a value. A present value can
    // still be an empty std::any, so the checks for no result look at both levels.
    std::optional<std::any> result;
};

TEST_F(ListEditViewTest, AddsAndEditsOnItsCopyAndSavesTheList)
{
    // The second entry breaks the validator on purpose: entries that are already in the list are
    // shown with their message, not dropped.
    ListEditView* view = open({QStringLiteral("a.example"), QStringLiteral("bad entry")});
    EXPECT_EQ(tooltips(*view), QStringList{QStringLiteral("Add")});
    // A refused entry stays and shows the message under it in the error colour.
    auto* row = qobject_cast<vantor_ui::DecorationListItem*>(view->list()->widgetAt(1));
    ASSERT_NE(row, nullptr);
    auto* subtitle = qobject_cast<vantor_ui::TextLabel*>(row->row()->subtitle());
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text(), QStringLiteral("No spaces"));
    EXPECT_EQ(subtitle->effectiveStyle().color, vantor_ui::Theme::of(row)->colorScheme().error);

    (void)view->add();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->args().title, QStringLiteral("Add"));
    enter(QStringLiteral("a.example"));
    EXPECT_NE(topDialog(), nullptr) << "a duplicate keeps the dialog open";
    // The refused dialog is still open, so this goes into the same one without another add(). The
    // dash and the comma are stripped, and "c.example" is appended at the end.
    enter(QStringLiteral("- c.example,"));
    EXPECT_EQ(view->entries(), (QStringList{QStringLiteral("a.example"), QStringLiteral("bad entry"), QStringLiteral("c.example")}));
    // Reset and Save are offered only once the entries differ from those the page was opened with.
    EXPECT_EQ(tooltips(*view), (QStringList{QStringLiteral("Add"), QStringLiteral("Reset"), QStringLiteral("confirm:Save")}));

    (void)view->edit(QStringLiteral("bad entry"));
    dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->args().title, QStringLiteral("Edit"));
    enter(QStringLiteral("b.example"));
    EXPECT_EQ(view->entries(), (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example"), QStringLiteral("c.example")}))
        << "the edited entry keeps its place";
    EXPECT_FALSE(closed) << "nothing is handed back while the page is open";

    view->save();
    w.settle();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(result.has_value());
    // The cast throws if the route closed with a value of another type, which fails the test.
    EXPECT_EQ(std::any_cast<QStringList>(*result),
              (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example"), QStringLiteral("c.example")}));
}

TEST_F(ListEditViewTest, SelectsDeletesAndResetsOnlyOnConfirmation)
{
    ListEditView* view = open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    view->toggleSelected(QStringLiteral("a"));
    EXPECT_TRUE(view->selecting());
    w.settle();
    auto* first = qobject_cast<vantor_ui::DecorationListItem*>(view->list()->widgetAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->options().selected) << "the row shows its selection";
    ASSERT_NE(first->findChild<vantor_ui::Checkbox*>(), nullptr);
    EXPECT_TRUE(first->findChild<vantor_ui::Checkbox*>()->value());
    // While something is selected, the actions for the selection replace Add.
    EXPECT_EQ(tooltips(*view), (QStringList{QStringLiteral("Delete"), QStringLiteral("Select all")}));
    view->selectAll();
    EXPECT_EQ(view->selection().size(), 3);
    view->selectAll();
    EXPECT_FALSE(view->selecting()) << "select all with everything selected clears the selection";

    view->toggleSelected(QStringLiteral("a"));
    view->toggleSelected(QStringLiteral("c"));
    (void)view->deleteSelected();
    // Dismissing keeps the selection as well: the next deleteSelected() asks again without
    // anything being selected anew.
    answer(-1);
    EXPECT_EQ(view->entries().size(), 3) << "a dismissed confirmation deletes nothing";
    (void)view->deleteSelected();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<vantor_ui::TextLabel*>() != nullptr);
    answer(static_cast<int>(dialog->args().actions.size()) - 1);
    EXPECT_EQ(view->entries(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(view->selecting());

    (void)view->reset();
    // Reset asks too, and the last action confirms it. The entries then return to the list the
    // page was opened with.
    answer(static_cast<int>(topDialog()->args().actions.size()) - 1);
    EXPECT_EQ(view->entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(view->changed());
}

TEST_F(ListEditViewTest, ReorderingBackLeavesThePageUnchanged)
{
    ListEditView* view = open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The second index is the place the entry ends up at: moving 0 to 2 turns a, b, c into b, c,
    // a, and moving 2 to 0 undoes it.
    view->reorder(0, 2);
    EXPECT_EQ(view->entries(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_TRUE(view->changed());
    view->reorder(2, 0);
    // The page compares its entries with the opened list instead of remembering that something was
    // moved, so undoing a move by hand takes Reset and Save away again.
    EXPECT_FALSE(view->changed());
    EXPECT_EQ(tooltips(*view), QStringList{QStringLiteral("Add")});

    // The scaffold's sort mode lets the rows be dragged; a drag's move reaches the entries.
    view->scaffold()->toggleSorting();
    EXPECT_TRUE(view->list()->sorting());
    // This takes the path of a drag, through the list widget, where the calls above went straight
    // to the page. Moving 1 to 2 turns a, b, c into a, c, b.
    EXPECT_TRUE(view->list()->requestReorder(1, 2));
    EXPECT_EQ(view->entries(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));

    // Down to one entry there is nothing to order: the sort mode ends and is no longer offered.
    view->toggleSelected(QStringLiteral("a"));
    view->toggleSelected(QStringLiteral("c"));
    (void)view->deleteSelected();
    answer(static_cast<int>(topDialog()->args().actions.size()) - 1);
    EXPECT_EQ(view->entries(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(view->scaffold()->sortable());
    EXPECT_FALSE(view->list()->sorting());
}

TEST_F(ListEditViewTest, BackClearsASelectionThenAsksToSaveChanges)
{
    ListEditView* view = open({QStringLiteral("a"), QStringLiteral("b")});
    view->toggleSelected(QStringLiteral("a"));
    // The first step back is spent on the selection; the page stays open and nothing is asked.
    back();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(view->selecting());

    view->reorder(0, 1);
    back();
    ASSERT_NE(topDialog(), nullptr) << "unsaved changes: asks";
    answer(-1);
    EXPECT_FALSE(closed) << "a dismissed question keeps the page";
    // The dismissed question must not count as an answer, so going back asks again.
    back();
    // The last action saves, and the page closes with the reordered list.
    answer(static_cast<int>(topDialog()->args().actions.size()) - 1);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::any_cast<QStringList>(*result), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(ListEditViewTest, LeavingUnchangedOrDecliningGivesNoResult)
{
    open({QStringLiteral("a")});
    back();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.has_value() && result->has_value());

    // The second page reuses the fixture's fields, so the outcome of the first is cleared before
    // it opens.
    closed = false;
    result.reset();
    ListEditView* view = open({QStringLiteral("a")});
    // Moving an entry onto its own place has to be harmless. The change that raises the question
    // below is the added entry.
    view->reorder(0, 0);
    (void)view->add();
    enter(QStringLiteral("b"));
    back();
    answer(0); // do not save
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.has_value() && result->has_value());
}

TEST_F(ListEditViewTest, AnEmptyListShowsNoDataWithTheDescription)
{
    ListEditView* view = open({QStringLiteral("a")}, QStringLiteral("Hosts that skip the proxy."));
    EXPECT_FALSE(view->emptyState()->isVisible());
    view->toggleSelected(QStringLiteral("a"));
    (void)view->deleteSelected();
    answer(static_cast<int>(topDialog()->args().actions.size()) - 1);
    EXPECT_TRUE(view->entries().isEmpty());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->list()->isVisible());
    QStringList texts;
    for (auto* label : view->emptyState()->findChildren<vantor_ui::TextLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No data")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Hosts that skip the proxy.")));
    EXPECT_FALSE(view->scaffold()->sortable());
    // An emptied list differs from the opened one, so it can be reset or saved like any other
    // change.
    EXPECT_EQ(tooltips(*view), (QStringList{QStringLiteral("Add"), QStringLiteral("Reset"), QStringLiteral("confirm:Save")}));
    view->save();
    w.settle();
    ASSERT_TRUE(result.has_value());
    // An empty list is a real result and differs from no result: the caller learns that all
    // entries were removed.
    EXPECT_TRUE(std::any_cast<QStringList>(*result).isEmpty());
}

TEST(ListEditViewPlaceTest, ItsQuestionsStandOverTheWholeWindowAndItsEntryDialogOverThePage)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    // Wide enough for the layout in which pages have a navigator of their own beside the root one,
    // so the two places for a dialog can be told apart.
    RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 800));
    vantor_ui::testing::WidePages wide(w);
    auto* view = new ListEditView({.title = QStringLiteral("Domains"), .items = {QStringLiteral("a")}});
    (void)vantor_ui::BaseNavigator::pushPage(wide.pages, view);
    w.settle();
    // Each entry starts a question and returns without waiting for its answer; the loop settles
    // the window, checks the place and dismisses it before the next one starts.
    const struct {
        const char* what;
        std::function<void()> ask;
    } questions[] = {
        {"delete", [&] { view->toggleSelected(QStringLiteral("a")); (void)view->deleteSelected(); }},
        {"reset", [&] { (void)view->reset(); }},
        {"quick edit", [] {
             (void)[]() -> QCoro::Task<void> {
                 // The request lives in the coroutine's frame, so it remains valid while the
                 // question is open, after the lambda call has returned.
                 QuickEditRequest request{.title = QStringLiteral("Domains"), .initialText = QStringLiteral("a")};
                 request.apply = [](QString) -> QCoro::Task<void> {
                     throw runtime::Error(QStringLiteral("message"), QStringLiteral("Line 1: Value cannot be empty"));
                     // Not reached, but it makes the lambda a coroutine, so the error comes out
                     // where the task is awaited and not at the call.
                     co_return;
                 };
                 (void)co_await quickEditLeave(request, QStringLiteral("bad"));
             }();
         }},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.what);
        q.ask();
        w.settle();
        EXPECT_TRUE(wide.alertOverTheWholeWindow());
        wide.dismiss();
    }
    view->toggleSelected(QStringLiteral("a")); // the selection the delete question left
    (void)view->add();
    w.settle();
    // The alert is on the navigator of the pages, not on the root one that the questions above
    // used.
    EXPECT_NE(qobject_cast<vantor_ui::AlertRoute*>(wide.pages->currentRoute()), nullptr)
        << "the entry dialog stands over the page it edits";
}

} // namespace
} // namespace kolven::ui
