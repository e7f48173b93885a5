/*
 * Runs the settings view that lists scripts against an in-memory database, a temporary home
 * directory and a loopback HTTP server, and checks the rows, menus, dialogs and files that result.
 * The fixture points process-wide services at its own members and unhooks the database and the
 * services before those members go. A test starts an action, pumps events through the settling
 * helpers, answers the dialog in front and only then compares the view's list with the files on
 * disk. Work that finishes on a worker needs a wait on its condition, since a fixed number of
 * rounds may be too few.
 */
#include "ui/forms/form_fixture.h"

#include "core/core_paths.h"
#include "database/app_database.h"
#include "database/rule_notifiers.h"
#include "edrovin/edrovin_controller.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/busy_state.h"
#include "providers/loopback_server.h"
#include "providers/stored_lists.h"
#include "providers/global_state.h"
#include "ui/scaffold.h"
#include "ui/shell_services.h"
#include "views/editor/editor_page.h"
#include "views/settings/scripts_view.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/context_menu.h"
#include "vantor_ui/surfaces/null_status_switcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace kolven::views::settings {
namespace {

using models::Script;

// Sets only the id and the label, which is enough for the naming rules and for a delete question.
// The script is not stored and has no file.
Script named(qint64 id, const QString& label)
{
    Script s;
    s.id = id;
    s.label = label;
    return s;
}

TEST(ScriptNamesTest, NameChecksAndImportLabels)
{
    // The expected messages below are English literals, so the locale is fixed first.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const auto l10n = l10n::currentAppLocalizations();
    const std::vector<Script> scripts{named(1, QStringLiteral("filter")), named(2, QStringLiteral("Script"))};
    // Two blanks count as an empty name, and " filter " clashes with "filter": the name is judged
    // without its outer spaces.
    EXPECT_EQ(scriptNameIssue(QStringLiteral("  "), scripts, std::nullopt, l10n), QStringLiteral("Name cannot be empty"));
    EXPECT_EQ(scriptNameIssue(QStringLiteral(" filter "), scripts, std::nullopt, l10n), QStringLiteral("Name already exists"));
    EXPECT_EQ(scriptNameIssue(QStringLiteral("filter"), scripts, scripts[0], l10n), std::nullopt)
        << "a script keeps its own label";
    // Labels are compared with case, so "Filter" may stand beside "filter".
    EXPECT_EQ(scriptNameIssue(QStringLiteral("Filter"), scripts, std::nullopt, l10n), std::nullopt);

    // The suffix goes first, then the clash is resolved: "filter.js" becomes "filter", which is
    // taken, hence "filter(1)".
    EXPECT_EQ(scriptImportLabel(scripts, QStringLiteral("filter.js"), l10n), QStringLiteral("filter(1)"));
    EXPECT_EQ(scriptImportLabel(scripts, QStringLiteral("rewrite.js"), l10n), QStringLiteral("rewrite"));
    EXPECT_EQ(scriptImportLabel(scripts, QStringLiteral(".profile"), l10n), QStringLiteral(".profile"))
        << "a name that starts with its only dot is kept whole";
    // Without a file name the label falls back to "Script". The second entry holds that already,
    // so the number is added.
    EXPECT_EQ(scriptImportLabel(scripts, QString(), l10n), QStringLiteral("Script(1)"));
}

class ScriptsViewTest : public ui::testing::FormTest {
protected:
    // Runs for each test, after the members declared at the end of the class are built, so the
    // home path and the database's address are valid here. The defaults give a phone-sized window;
    // the wide fixture passes its own size.
    explicit ScriptsViewTest(bool mobile = true, QSize size = QSize(390, 700)) : FormTest(mobile, size)
    {
        // The library stays initialized for the whole process, so later fixtures skip this step.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        secure::setKeyForTesting(QByteArray(32, 'k'));
        core::CorePaths::setHomeDirPath(home.path());
        database::RuleListNotifier::setDatabase(&database);
        // Failures are shown as the application shows them: alerts and banners.
        ui::installShellServices();
    }
    ~ScriptsViewTest() override
    {
        // Pending loads and saves finish while the database can still be reached. The pointers are
        // cleared afterwards because the members they lead to are destroyed once this body ends.
        settle();
        providers::globalState().setServices(nullptr);
        database::RuleListNotifier::setDatabase(nullptr);
    }
    void settle()
    {
        // The empty read blocks until the database has served it, and the event passes then
        // deliver results to the view. A delivered result may start another query, hence several
        // rounds: 6 times 5 passes.
        for (int round = 0; round < 6; ++round) {
            runtime::blockOn(database.sql().read([](sql::Connection&) {}));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        w.settle();
    }
    // Settles until done holds: a save or load runs on a worker, which a loaded machine may hold
    // back longer than any fixed number of rounds.
    void settleUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the first round, so one that already holds costs nothing.
        // After 5000 ms this returns without failing, so the caller must check the outcome itself.
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            settle();
    }
    ScriptsView* open()
    {
        auto* view = new ScriptsView(c);
        push(view);
        settle();
        return view;
    }
    // Keeps the list's order, so comparing the result checks order and count along with the names.
    QStringList labels(const ScriptsView& view)
    {
        QStringList out;
        for (const Script& s : view.scripts())
            out << s.label;
        return out;
    }
    QStringList menu(ScriptsView& view, const Script& script)
    {
        QStringList out;
        for (const auto& item : view.menuItems(script))
            out << item->label;
        return out;
    }
    // A file that can't be opened gives "<missing>", which keeps it apart from a file that exists
    // but is empty.
    QString fileOf(const Script& script)
    {
        QFile f(script.path(home.path()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    // Null when the page in front holds no editor; the tests read that as the editor having
    // closed.
    editor::EditorPage* editorPage() { return w.navigator->currentRoute()->page()->findChild<editor::EditorPage*>(); }
    // Answers the address dialog in front with text (none cancels it).
    void enterUrl(std::optional<QString> text)
    {
        w.settle();
        QWidget* page = w.navigator->currentRoute()->page();
        // The dialog may be the route's page itself or sit inside it. findChild looks only at
        // descendants, so the page is tried first.
        auto* input = qobject_cast<vantor_ui::InputDialog*>(page);
        if (!input)
            input = page->findChild<vantor_ui::InputDialog*>();
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_NE(input, nullptr) << "no address dialog";
        if (!text) {
            w.navigator->pop();
        } else {
            input->controller()->setText(*text);
            input->submit();
        }
        settle();
    }
    // Waits for the downloads the screen started (the scripts busy flag, the updating keys).
    void settleDownloads()
    {
        // An import shows in the busy flag and a row's download in the updating keys, so both must
        // be clear. The check passes at once if nothing has started yet, which is why enterUrl
        // settles before this is called.
        settleUntil([&] {
            return !c.read(providers::loadingProvider(providers::LoadingTag::scripts))
                && c.read(providers::updatingKeysProvider).isEmpty();
        });
        settle();
    }
    // Gives a default Script when no label matches, so callers compare the label before using the
    // rest.
    Script byLabel(const ScriptsView& view, const QString& label)
    {
        for (const Script& s : view.scripts())
            if (s.label == label)
                return s;
        return {};
    }

    // Members are destroyed in reverse order: the container goes before the database, and the
    // directory with the script files goes last.
    QTemporaryDir home;
    providers::test_support::LoopbackServer server;
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    reactive::ProviderContainer c;
};

TEST_F(ScriptsViewTest, ImportsListAsRowsWithTheirMenusAndTheSpinnerOnTheUpdatingRowOnly)
{
    ScriptsView* view = open();
    EXPECT_EQ(view->body()->slot(), vantor_ui::NullStatusSlot::empty);
    EXPECT_FALSE(view->scaffold()->sortable());

    // Without an address the script is local. The import is awaited here, and the settling after
    // it lets the view take up the new row.
    runtime::blockOn(view->importText(QStringLiteral("const main = (c) => c"), QStringLiteral("filter.js"), std::nullopt));
    settle();
    EXPECT_FALSE(view->scaffold()->sortable()) << "one script is not sorted";
    runtime::blockOn(view->importText(QStringLiteral("// remote"), QStringLiteral("filter.js"),
                                      QStringLiteral("https://example.com/filter.js")));
    settle();
    ASSERT_EQ(labels(*view), (QStringList{QStringLiteral("filter"), QStringLiteral("filter(1)")}));
    EXPECT_TRUE(view->scaffold()->sortable());
    EXPECT_EQ(view->body()->slot(), vantor_ui::NullStatusSlot::content);
    // Copies, because the list changes below while the path and the key of these scripts are still
    // needed.
    const Script local = view->scripts()[0];
    const Script remote = view->scripts()[1];
    EXPECT_EQ(fileOf(local), QStringLiteral("const main = (c) => c"));

    const auto l10n = l10n::currentAppLocalizations();
    EXPECT_EQ(menu(*view, local), (QStringList{l10n.edit(), l10n.delete_()}));
    EXPECT_EQ(menu(*view, remote), (QStringList{l10n.edit(), l10n.url(), l10n.sync(), l10n.delete_()}));

    const auto rows = view->list()->builtRows();
    ASSERT_EQ(rows.size(), 2u);
    // Null unless the row is a context menu region with a trailing part inside. The rows are
    // fetched once, so the later checks look at the same widgets before, during and after the
    // update.
    const auto trailingOf = [&](int index) {
        auto* region = qobject_cast<vantor_ui::ContextMenuRegion*>(rows[std::size_t(index)].widget);
        return region ? region->child()->findChild<ScriptTrailing*>() : nullptr;
    };
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(trailingOf(i), nullptr) << "row " << i << " is a widget row";
        EXPECT_GT(rows[std::size_t(i)].widget->height(), 30);
        EXPECT_TRUE(rows[std::size_t(i)].widget->isVisibleTo(view));
    }

    auto keys = c.read(providers::updatingKeysProvider.notifier());
    // Marks the remote row as updating without any download. The token returned here has to be
    // handed back to stop.
    const int token = keys->start(remote.updatingKey());
    settle();
    EXPECT_FALSE(trailingOf(0)->updating());
    EXPECT_TRUE(trailingOf(1)->updating());
    EXPECT_TRUE(menu(*view, remote).isEmpty()) << "no menu while it downloads";
    keys->stop(remote.updatingKey(), token);
    settle();
    EXPECT_FALSE(trailingOf(1)->updating());

    (void)view->deleteScript(local);
    // Button 1 confirms the deletion.
    answer(1);
    settle();
    EXPECT_EQ(labels(*view), (QStringList{QStringLiteral("filter(1)")}));
    EXPECT_FALSE(QFile::exists(local.path(home.path()))) << "the file goes with its row";
}

TEST_F(ScriptsViewTest, TheEditorStartsFromTheTemplateAsksForANameAndRefusesATakenOne)
{
    ScriptsView* view = open();
    runtime::blockOn(view->importText(QStringLiteral("// a"), QStringLiteral("taken.js"), std::nullopt));
    settle();

    (void)view->toEditor(std::nullopt);
    settle();
    editor::EditorPage* page = editorPage();
    ASSERT_NE(page, nullptr);
    // The page is in place before its text has loaded, so the text is compared only after this
    // wait.
    settleUntil([&] { return page->isLoaded(); });
    EXPECT_EQ(page->text(), QString::fromLatin1(kScriptTemplate));

    // No title: the name dialog; cancelling it saves nothing and keeps the editor.
    (void)view->editorSave(page, QString(), page->content(), std::nullopt);
    // Dismisses the name dialog without choosing a button.
    answer(-1);
    settle();
    EXPECT_EQ(view->scripts().size(), 1u);
    ASSERT_EQ(editorPage(), page);

    (void)view->editorSave(page, QStringLiteral("taken"), page->content(), std::nullopt);
    settle();
    ASSERT_NE(topDialog(), nullptr) << "a taken label is refused";
    answer(0);
    EXPECT_EQ(view->scripts().size(), 1u);
    ASSERT_EQ(editorPage(), page);

    (void)view->editorSave(page, QStringLiteral("  rewrite "), page->content(), std::nullopt);
    // The save ends on a worker. The outer spaces are dropped on the way, so "  rewrite " is
    // stored as "rewrite".
    settleUntil([&] { return view->scripts().size() >= 2; });
    ASSERT_EQ(labels(*view), (QStringList{QStringLiteral("taken"), QStringLiteral("rewrite")}));
    EXPECT_EQ(fileOf(view->scripts()[1]), QString::fromLatin1(kScriptTemplate));
    EXPECT_EQ(editorPage(), nullptr) << "a stored script closes the editor";

    // A script whose file went opens the template.
    const Script taken = view->scripts()[0];
    // Only the file goes; the row stays. The title therefore still comes from the script while the
    // text falls back to the template.
    QFile::remove(taken.path(home.path()));
    (void)view->toEditor(taken);
    settle();
    page = editorPage();
    ASSERT_NE(page, nullptr);
    settleUntil([&] { return page->isLoaded(); });
    EXPECT_EQ(page->titleText(), QStringLiteral("taken"));
    EXPECT_EQ(page->text(), QString::fromLatin1(kScriptTemplate));
}

TEST_F(ScriptsViewTest, LeavingTheEditorWithChangesAsksAndOnlyConfirmSaves)
{
    ScriptsView* view = open();
    runtime::blockOn(view->importText(QStringLiteral("// one"), QStringLiteral("mine.js"), std::nullopt));
    settle();
    const Script mine = view->scripts().front();
    const auto openEdited = [&](const QString& text) {
        (void)view->toEditor(mine);
        settle();
        editor::EditorPage* page = editorPage();
        // Returns the null page so that the caller's assertion stops the test before anything uses
        // it.
        if (!page)
            return page;
        settleUntil([&] { return page->isLoaded(); });
        // The edit waits for the load, since text loaded later could replace it. The difference
        // from the stored text is what makes leaving ask.
        page->controller()->replaceText(text);
        settle();
        return page;
    };

    // Dismissed: the editor stays with its text.
    editor::EditorPage* page = openEdited(QStringLiteral("// two"));
    ASSERT_NE(page, nullptr);
    // Unlike a plain pop, maybePop lets the page object, and that brings up the question.
    w.navigator->maybePop();
    answer(-1);
    ASSERT_EQ(editorPage(), page);
    EXPECT_EQ(page->text(), QStringLiteral("// two"));
    // Cancelled: the editor goes and the file keeps the old text.
    w.navigator->maybePop();
    answer(0);
    settle();
    EXPECT_EQ(editorPage(), nullptr);
    EXPECT_EQ(fileOf(mine), QStringLiteral("// one"));

    // Confirmed: saved under its own label (not a clash with itself), and the save closes it.
    page = openEdited(QStringLiteral("// three"));
    ASSERT_NE(page, nullptr);
    w.navigator->maybePop();
    answer(1);
    settleUntil([&] { return editorPage() == nullptr; });
    EXPECT_EQ(editorPage(), nullptr);
    EXPECT_EQ(fileOf(mine), QStringLiteral("// three"));
    EXPECT_EQ(labels(*view), (QStringList{QStringLiteral("mine")}));
}

TEST_F(ScriptsViewTest, AddressImportsAreNamedByTheirLastSegmentAndAFailedOneImportsNothing)
{
    using providers::test_support::LoopbackServer;
    // Answers are keyed by path. "/gone.js" has none, which makes it the failing address below.
    server.answers["/lib/rewrite.js"] = config::testing::answer(200, "// rewrite");
    server.answers["/lib/nested/"] = config::testing::answer(200, "// nested");
    server.answers["/"] = config::testing::answer(200, "// bare");
    ScriptsView* view = open();
    // The order matters: "/" has no segment to name the script by, so its first import takes
    // "Script" and the second gets "Script(1)". The trailing slash of "/lib/nested/" is passed
    // over.
    const struct {
        QString url;
        QString label;
    } imports[] = {
        {server.url("/lib/rewrite.js"), QStringLiteral("rewrite")},
        {server.url("/lib/nested/"), QStringLiteral("nested")},
        {server.url("/"), QStringLiteral("Script")},
        {server.url("/"), QStringLiteral("Script(1)")},
    };
    for (const auto& i : imports) {
        (void)view->importFromUrl();
        enterUrl(i.url);
        settleDownloads();
        const Script s = byLabel(*view, i.label);
        ASSERT_EQ(s.label, i.label) << i.url.toStdString() << " gave " << labels(*view).join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(s.url, std::optional<QString>(i.url));
    }
    EXPECT_EQ(fileOf(byLabel(*view, QStringLiteral("nested"))), QStringLiteral("// nested"));

    // A missing address: an alert titled like the dialog, and nothing new in the list.
    (void)view->importFromUrl();
    enterUrl(server.url("/gone.js"));
    settleUntil([&] { return topDialog() != nullptr; });
    ASSERT_NE(topDialog(), nullptr) << "the failure is not shown";
    EXPECT_EQ(topDialog()->args().title, QStringLiteral("Import from URL"));
    answer(0);
    EXPECT_EQ(view->scripts().size(), 4u);
    // The flag has to clear after a failure too, or settleDownloads would wait out its full limit.
    EXPECT_FALSE(c.read(providers::loadingProvider(providers::LoadingTag::scripts)));

    // Bytes that are not UTF-8 are refused rather than guessed at.
    EXPECT_EQ(scriptFileText("const a = 'é';", QStringLiteral("a.js")), QStringLiteral("const a = 'é';"));
    // The byte 0xFF never occurs in valid UTF-8.
    EXPECT_ANY_THROW((void)scriptFileText(QByteArray("\xff\xfe//", 4), QStringLiteral("b.js")));
}

TEST_F(ScriptsViewTest, ANewAddressIsKeptOnlyOnceItHasDownloaded)
{
    server.answers["/old.js"] = config::testing::answer(200, "// old");
    server.answers["/new.js"] = config::testing::answer(200, "// new");
    ScriptsView* view = open();
    (void)view->importFromUrl();
    enterUrl(server.url("/old.js"));
    settleDownloads();
    ASSERT_EQ(view->scripts().size(), 1u);
    // A copy holding the old address, label and path, against which the later states are compared.
    const Script remote = view->scripts().front();

    // The same address asks nothing of the server.
    const std::size_t asked = server.paths.size();
    (void)view->editUrl(remote);
    enterUrl(server.url("/old.js"));
    settleDownloads();
    EXPECT_EQ(server.paths.size(), asked);

    (void)view->editUrl(remote);
    enterUrl(server.url("/gone.js"));
    settleDownloads();
    EXPECT_EQ(view->scripts().front().url, remote.url) << "a failed download moved the script";
    EXPECT_EQ(fileOf(remote), QStringLiteral("// old"));

    (void)view->editUrl(remote);
    enterUrl(server.url("/new.js"));
    settleUntil([&] { return view->scripts().front().url == server.url("/new.js"); });
    EXPECT_EQ(view->scripts().front().url, std::optional<QString>(server.url("/new.js")));
    // Read through the old copy: the new text replaces the old at the same path, and the label
    // stays although the address now ends in another name.
    EXPECT_EQ(fileOf(remote), QStringLiteral("// new"));
    EXPECT_EQ(view->scripts().front().label, remote.label);
}


class ScriptsViewWideTest : public ScriptsViewTest {
protected:
    ScriptsViewWideTest() : ScriptsViewTest(false, QSize(1200, 800)) {}
};

TEST_F(ScriptsViewWideTest, ItsQuestionsStandOverTheWholeWindowNotOnlyOverThePages)
{
    vantor_ui::testing::WidePages wide(w);
    // Placed on the wide layout's page rather than pushed by open(), so a dialog that covered just
    // the pages could be told from one over the whole window.
    auto* view = new ScriptsView(c, wide.page());
    view->show();
    settle();
    // No such row is stored; the question is only shown and dismissed, not confirmed.
    const Script script = named(1, QStringLiteral("filter"));
    (void)view->deleteScript(script);
    w.settle();
    EXPECT_TRUE(wide.alertOverTheWholeWindow()) << "delete";
    // The first alert must be gone, or the next check could find it instead of the name dialog.
    wide.dismiss();
    (void)view->showNameDialog(std::nullopt);
    w.settle();
    EXPECT_TRUE(wide.alertOverTheWholeWindow()) << "the name";
    wide.dismiss();
}

} // namespace
} // namespace kolven::views::settings
