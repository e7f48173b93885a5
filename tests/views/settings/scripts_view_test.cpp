#include "ui/forms/form_fixture.h"

#include "core/core_paths.h"
#include "database/app_database.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/busy_state.h"
#include "providers/stored_lists.h"
#include "ui/scaffold.h"
#include "views/editor/editor_page.h"
#include "views/settings/scripts_view.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/context_menu.h"
#include "vantor_ui/surfaces/null_status.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace kolven::views::settings {
namespace {

using models::Script;

Script named(qint64 id, const QString& label)
{
    Script s;
    s.id = id;
    s.label = label;
    return s;
}

TEST(ScriptNamesTest, NameChecksAndImportLabels)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const auto l10n = l10n::currentAppLocalizations();
    const std::vector<Script> scripts{named(1, QStringLiteral("filter")), named(2, QStringLiteral("Script"))};
    EXPECT_EQ(scriptNameIssue(QStringLiteral("  "), scripts, std::nullopt, l10n), l10n.emptyTip(l10n.name()));
    EXPECT_EQ(scriptNameIssue(QStringLiteral(" filter "), scripts, std::nullopt, l10n), l10n.existsTip(l10n.name()));
    EXPECT_EQ(scriptNameIssue(QStringLiteral("filter"), scripts, scripts[0], l10n), std::nullopt)
        << "a script keeps its own label";
    EXPECT_EQ(scriptNameIssue(QStringLiteral("Filter"), scripts, std::nullopt, l10n), std::nullopt);

    EXPECT_EQ(scriptImportLabel(scripts, QStringLiteral("filter.js"), l10n), QStringLiteral("filter(1)"));
    EXPECT_EQ(scriptImportLabel(scripts, QStringLiteral("rewrite.js"), l10n), QStringLiteral("rewrite"));
    EXPECT_EQ(scriptImportLabel(scripts, QStringLiteral(".profile"), l10n), QStringLiteral(".profile"))
        << "a name that starts with its only dot is kept whole";
    EXPECT_EQ(scriptImportLabel(scripts, QString(), l10n), QStringLiteral("Script(1)"));
}

class ScriptsViewTest : public ui::testing::FormTest {
protected:
    ScriptsViewTest()
    {
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        secure::setKeyForTesting(QByteArray(32, 'k'));
        core::CorePaths::setHomeDirPath(home.path());
        database::RuleListNotifier::setDatabase(&database);
    }
    ~ScriptsViewTest() override
    {
        settle();
        database::RuleListNotifier::setDatabase(nullptr);
    }
    void settle()
    {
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
    QString fileOf(const Script& script)
    {
        QFile f(script.path(home.path()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    editor::EditorPage* editorPage() { return w.navigator->currentRoute()->page()->findChild<editor::EditorPage*>(); }

    QTemporaryDir home;
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    reactive::ProviderContainer c;
};

TEST_F(ScriptsViewTest, ImportsListAsRowsWithTheirMenusAndTheSpinnerOnTheUpdatingRowOnly)
{
    ScriptsView* view = open();
    EXPECT_TRUE(view->emptyState()->isVisibleTo(view));
    EXPECT_FALSE(view->scaffold()->sortable());

    runtime::blockOn(view->importText(QStringLiteral("const main = (c) => c"), QStringLiteral("filter.js"), std::nullopt));
    settle();
    EXPECT_FALSE(view->scaffold()->sortable()) << "one script is not sorted";
    runtime::blockOn(view->importText(QStringLiteral("// remote"), QStringLiteral("filter.js"),
                                      QStringLiteral("https://example.com/filter.js")));
    settle();
    ASSERT_EQ(labels(*view), (QStringList{QStringLiteral("filter"), QStringLiteral("filter(1)")}));
    EXPECT_TRUE(view->scaffold()->sortable());
    EXPECT_FALSE(view->emptyState()->isVisibleTo(view));
    const Script local = view->scripts()[0];
    const Script remote = view->scripts()[1];
    EXPECT_EQ(fileOf(local), QStringLiteral("const main = (c) => c"));

    const auto l10n = l10n::currentAppLocalizations();
    EXPECT_EQ(menu(*view, local), (QStringList{l10n.edit(), l10n.delete_()}));
    EXPECT_EQ(menu(*view, remote), (QStringList{l10n.edit(), l10n.url(), l10n.sync(), l10n.delete_()}));

    const auto rows = view->list()->builtRows();
    ASSERT_EQ(rows.size(), 2u);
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
    const int token = keys->start(remote.updatingKey());
    settle();
    EXPECT_FALSE(trailingOf(0)->updating());
    EXPECT_TRUE(trailingOf(1)->updating());
    EXPECT_TRUE(menu(*view, remote).isEmpty()) << "no menu while it downloads";
    keys->stop(remote.updatingKey(), token);
    settle();
    EXPECT_FALSE(trailingOf(1)->updating());

    (void)view->deleteScript(local);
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
    settleUntil([&] { return page->isLoaded(); });
    EXPECT_EQ(page->text(), QString::fromLatin1(kScriptTemplate));

    // No title: the name dialog; cancelling it saves nothing and keeps the editor.
    (void)view->editorSave(page, QString(), page->content(), std::nullopt);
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
    settleUntil([&] { return view->scripts().size() >= 2; });
    ASSERT_EQ(labels(*view), (QStringList{QStringLiteral("taken"), QStringLiteral("rewrite")}));
    EXPECT_EQ(fileOf(view->scripts()[1]), QString::fromLatin1(kScriptTemplate));
    EXPECT_EQ(editorPage(), nullptr) << "a stored script closes the editor";

    // A script whose file went opens the template.
    const Script taken = view->scripts()[0];
    QFile::remove(taken.path(home.path()));
    (void)view->toEditor(taken);
    settle();
    page = editorPage();
    ASSERT_NE(page, nullptr);
    settleUntil([&] { return page->isLoaded(); });
    EXPECT_EQ(page->titleText(), QStringLiteral("taken"));
    EXPECT_EQ(page->text(), QString::fromLatin1(kScriptTemplate));
}

} // namespace
} // namespace kolven::views::settings
