/*
 * Exercises the editor page and its parts, from plain helper functions up to a page in a real
 * application window. PageStage initializes the native library, builds a page from its arguments
 * and shows it; the document then loads through the event loop, so a test waits for loaded()
 * before it touches the controller or the view. Edits, searches and saves also settle on later
 * turns of the loop, which is why many checks go through pumpUntil. The save and leave callbacks
 * are coroutines that write into local variables of the test, so those variables are declared
 * before the stage and outlive it.
 */
#include "edrovin/edrovin_controller.h"
#include "edrovin/find_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/action_test_support.h"
#include "providers/global_state.h"
#include "providers/settings_state.h"
#include "ui/scaffold.h"
#include "util/message_exception.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "views/editor/editor_completion_popup.h"
#include "views/editor/editor_page.h"
#include "views/editor/editor_view.h"
#include "views/editor/find_panel.h"
#include "views/editor/open_editor.h"
#include "views/editor/profile_file_editor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::editor;

namespace {

// The condition is tested before any event is handled, so one that already holds returns at once.
// Each round handles events for up to 5 ms and sleeps 1 ms to let other threads work. The time
// limit is checked between rounds, and running out of it returns false rather than failing the
// test, so the caller must check the result.
bool pumpUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A page as the home of the kit's application window (theme, scopes, navigator), shown.
struct PageStage {
    // routed: the page is the home route of a navigator, as the application pushes it (the
    // context menu opens on that navigator).
    explicit PageStage(EditorPage::Args args, QSize size = {640, 480}, bool routed = false)
    {
        // This has to come before the page is built: an editor view made without the library
        // reports an error and has no controller, and loaded() would then time out.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        page = new EditorPage(container, std::move(args));
        vantor_ui::VantorAppOptions o;
        o.home = page;
        if (routed) {
            // The route takes a builder, but the page already exists, so the builder just hands it
            // over. The pointer is copied into the lambda so that the route does not depend on the
            // stage object.
            auto* navigator = new vantor_ui::Navigator;
            EditorPage* p = page;
            navigator->addRoute(new vantor_ui::HomeRoute([p](QWidget*) { return p; }));
            o.home = navigator;
        }
        o.theme = vantor_ui::ThemeData::create();
        app = std::make_unique<vantor_ui::VantorApp>(std::move(o));
        app->resize(size);
        app->show();
        QApplication::processEvents();
    }
    // Both parts are needed, as the tests use the controller right after this returns true.
    bool loaded() { return pumpUntil([this] { return page->hasDocument() && page->controller(); }); }
    void key(int k, Qt::KeyboardModifiers m, const QString& text = {})
    {
        // The press is sent straight to the code field and handled before this returns, without
        // relying on window focus. No release follows. Work that the key starts, such as a save,
        // may still need the event loop.
        QKeyEvent press(QEvent::KeyPress, k, m, text);
        QApplication::sendEvent(page->view()->editor()->codeField(), &press);
    }

    // Members are destroyed in reverse order, so the window goes first and takes the page with it
    // while the container the page was built on still exists.
    reactive::ProviderContainer container;
    EditorPage* page = nullptr;
    std::unique_ptr<vantor_ui::VantorApp> app;
};

// With neither a save action nor a readOnly value these arguments give a read-only page, so a test
// that edits has to set one of the two.
EditorPage::Args textArgs(const QString& text)
{
    EditorPage::Args a;
    a.title = QStringLiteral("Profile");
    a.initialText = text;
    return a;
}

// The vector must outlive the page. The content is taken by value and so stays alive in the
// coroutine while the text is read, but the captured pointer lives in the lambda itself, which
// must not be destroyed before the save has finished.
EditorSaveAction recordingSave(std::vector<QString>* saved)
{
    return [saved](EditorPage*, QString, EditorContent content) -> QCoro::Task<void> {
        saved->push_back(co_await content.readText());
    };
}

} // namespace

TEST(EditorPage, ReadOnlyFollowsTheSaveActionUnlessGiven)
{
    struct Case {
        const char* name;
        bool save;
        std::optional<bool> readOnly;
        bool expectReadOnly;
    };
    // An unset flag leaves the decision to the save action: present means editable, absent means
    // read-only. The third case shows that an explicit false wins over a missing save action.
    for (const Case& k : {Case{"save, no flag", true, std::nullopt, false}, Case{"no save, no flag", false, std::nullopt, true},
                          Case{"quick edit: no save, editable", false, false, false}}) {
        SCOPED_TRACE(k.name);
        std::vector<QString> saved;
        EditorPage::Args a = textArgs(QStringLiteral("a: 1\n"));
        if (k.save)
            a.onSave = recordingSave(&saved);
        a.readOnly = k.readOnly;
        PageStage s(std::move(a));
        ASSERT_TRUE(s.loaded());
        EXPECT_EQ(s.page->isReadOnly(), k.expectReadOnly);
        // The controller has a flag of its own, which must agree with the page's.
        EXPECT_EQ(s.page->controller()->readOnly, k.expectReadOnly);
    }
}

TEST(EditorPage, TheTitleAndTheTextMakeItDirtyAndCtrlSSavesOnlyWhenDirty)
{
    std::vector<QString> saved;
    EditorPage::Args a = textArgs(QStringLiteral("mixed-port: 7890\n"));
    a.titleEditable = true;
    a.onSave = recordingSave(&saved);
    PageStage s(std::move(a));
    ASSERT_TRUE(s.loaded());
    EXPECT_FALSE(s.page->isDirty());

    s.key(Qt::Key_S, Qt::ControlModifier);
    // One turn of the loop gives a save started by mistake the chance to record itself before the
    // list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(saved.empty()) << "a clean page saves nothing";

    s.page->titleField()->controller()->setText(QStringLiteral("Office"));
    EXPECT_TRUE(s.page->isDirty());
    EXPECT_TRUE(s.page->barState().isDirty);
    // Dirty is a comparison with the initial title, not a flag that stays set after the first
    // keystroke.
    s.page->titleField()->controller()->setText(QStringLiteral("Profile"));
    EXPECT_FALSE(s.page->isDirty()) << "the initial title typed back";

    s.page->controller()->replaceText(QStringLiteral("mixed-port: 7891\n"));
    // A changed title shows in the bar state at once, but a changed text gets there through the
    // event loop, so this one is waited for.
    ASSERT_TRUE(pumpUntil([&] { return s.page->barState().isDirty; }));
    s.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.front(), QStringLiteral("mixed-port: 7891\n"));
}

TEST(EditorPage, LeavingADirtyPageAsksTheGuardAndACleanOneNever)
{
    int asked = 0;
    bool answer = false;
    EditorPage::Args a = textArgs(QStringLiteral("rules: []\n"));
    // There is no save action here, so without this flag the page would be read-only.
    a.readOnly = false;
    a.onPop = [&](EditorPage*, QString, EditorContent) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    };
    PageStage s(std::move(a));
    ASSERT_TRUE(s.loaded());
    auto leave = [&] {
        std::optional<bool> r;
        // The coroutine lambda takes its pointers as parameters instead of captures. The lambda is
        // a temporary that is gone after this statement, while the coroutine may still be
        // suspended; parameters are kept in the coroutine, captures would not be. The local result
        // stays valid because the next line waits for it.
        [](EditorPage* p, std::optional<bool>* out) -> QCoro::Task<void> { *out = co_await p->mayLeave(); }(s.page, &r);
        EXPECT_TRUE(pumpUntil([&] { return r.has_value(); }));
        return r.value_or(false);
    };
    // A clean page may be left at once, and the count of 0 shows that the guard was not consulted.
    EXPECT_TRUE(leave());
    EXPECT_EQ(asked, 0);
    s.page->controller()->replaceText(QStringLiteral("rules:\n  - MATCH,DIRECT\n"));
    EXPECT_FALSE(leave()) << "the guard said no";
    EXPECT_EQ(asked, 1);
    // The guard reads this variable by reference, so the same guard now agrees. The count going
    // from 1 to 2 shows that it is asked again on each attempt and that the earlier refusal is not
    // remembered.
    answer = true;
    EXPECT_TRUE(leave());
    EXPECT_EQ(asked, 2);
}

TEST(EditorPage, AnOpenCompositionIsAChangeAndIsCommittedBeforeTheGuardOrTheSaveReadsTheText)
{
    std::vector<QString> saved;
    std::vector<QString> askedWith;
    EditorPage::Args a = textArgs(QStringLiteral("mode: rule\n"));
    a.onSave = recordingSave(&saved);
    a.onPop = [&](EditorPage*, QString, EditorContent content) -> QCoro::Task<bool> {
        // Reading the content inside the guard shows which text the guard gets to see, not just
        // that it was called.
        askedWith.push_back(co_await content.readText());
        co_return false;
    };
    PageStage s(std::move(a));
    ASSERT_TRUE(s.loaded());
    auto* field = s.page->view()->editor()->codeField();
    field->setFocus();
    auto compose = [&](const QString& preedit) {
        // An input method event with a preedit and no commit string leaves a composition open, as
        // when a user is still choosing characters.
        QInputMethodEvent e(preedit, {});
        QApplication::sendEvent(field, &e);
        QCoreApplication::processEvents();
    };

    compose(QStringLiteral("ni"));
    ASSERT_TRUE(s.page->controller()->hasComposition());
    EXPECT_EQ(s.page->text(), QStringLiteral("mode: rule\n")) << "nothing is in the text before the commit";
    ASSERT_TRUE(pumpUntil([&] { return s.page->barState().canUndo && s.page->barState().isDirty; }))
        << "a composition alone enables Undo and makes the page dirty";

    // Starts as true so that the later wait for false proves the guard's answer arrived; starting
    // at false would pass before the coroutine had finished.
    bool left = true;
    [](EditorPage* p, bool* out) -> QCoro::Task<void> { *out = co_await p->mayLeave(); }(s.page, &left);
    ASSERT_TRUE(pumpUntil([&] { return askedWith.size() == 1; }));
    // The caret is at the start of the text, so the composition is committed in front of it:
    // \"ni\" and \"mode: rule\" become \"nimode: rule\".
    EXPECT_EQ(askedWith.front(), QStringLiteral("nimode: rule\n"));
    ASSERT_TRUE(pumpUntil([&] { return !left; }));
    EXPECT_FALSE(s.page->controller()->hasComposition());

    // The caret now stands after the committed \"ni\", so \"hao\" lands between it and the old
    // text and gives \"nihaomode: rule\".
    compose(QStringLiteral("hao"));
    // Called directly and not through a key press, so that committing the composition has to be
    // the work of the save itself and not a side effect of the key.
    s.page->save();
    ASSERT_TRUE(pumpUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.front(), QStringLiteral("nihaomode: rule\n"));
}

TEST(EditorPage, NoSecondSaveWhileOneRunsAndNoneOnAReadOnlyPage)
{
    int saves = 0;
    // The caller's check runs until the gate opens (a flag looked at on the clock: awaiting a Qt
    // signal that carries a private tag binds a null reference inside the coroutine library).
    bool gateOpen = false;
    const auto open = [&] { gateOpen = true; };
    EditorPage::Args a = textArgs(QStringLiteral("a: 1\n"));
    a.onSave = [&](EditorPage*, QString, EditorContent) -> QCoro::Task<void> {
        ++saves;
        // The gate is looked at every 5 ms, which keeps the save unfinished while the event loop
        // goes on. It is closed again on the way out, so the second save also waits for its own
        // open().
        while (!gateOpen)
            co_await runtime::delay(runtime::Millis(5));
        gateOpen = false;
    };
    PageStage s(std::move(a));
    ASSERT_TRUE(s.loaded());
    s.page->controller()->replaceText(QStringLiteral("a: 2\n"));
    ASSERT_TRUE(pumpUntil([&] { return s.page->barState().isDirty; }));
    s.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return saves == 1; }));
    EXPECT_TRUE(s.page->isSaving());
    // Both ways to start a save are tried while one is running, the shortcut and the direct call,
    // and neither may reach the callback.
    s.key(Qt::Key_S, Qt::ControlModifier);
    s.page->save();
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1) << "a save runs";
    open();
    ASSERT_TRUE(pumpUntil([&] { return !s.page->isSaving(); }));
    s.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return saves == 2; })) << "still dirty: the caller did not close the page";
    open();
    ASSERT_TRUE(pumpUntil([&] { return !s.page->isSaving(); }));

    int readOnlySaves = 0;
    EditorPage::Args r = textArgs(QStringLiteral("a: 1\n"));
    r.readOnly = true;
    // A save action is given, so a count of 0 cannot be put down to a missing callback: readOnly
    // has to hold against a page that could otherwise save.
    r.onSave = [&](EditorPage*, QString, EditorContent) -> QCoro::Task<void> {
        ++readOnlySaves;
        co_return;
    };
    PageStage ro(std::move(r));
    ASSERT_TRUE(ro.loaded());
    ro.page->controller()->replaceText(QStringLiteral("a: 2\n"));
    ro.key(Qt::Key_S, Qt::ControlModifier);
    ro.page->save();
    QCoreApplication::processEvents();
    EXPECT_EQ(readOnlySaves, 0);
}

TEST(EditorPage, WithoutATextThePageWaitsAndOffersNoSearchAndOnlyTheNewestTextIsShown)
{
    // Neither an initial text nor a loader is set, so the page stays without a document until
    // openText is called.
    EditorPage::Args a;
    a.title = QStringLiteral("Empty");
    PageStage s(std::move(a));
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.page->hasDocument());
    // Calling front() on an empty list is undefined, so the test stops here if there are no
    // actions.
    ASSERT_FALSE(s.page->scaffold()->actions().empty());
    EXPECT_FALSE(static_cast<bool>(s.page->scaffold()->actions().front().onPressed)) << "Search is disabled";
    s.page->search(false);
    EXPECT_EQ(s.page->view()->findController(), nullptr);

    // Two texts in quick succession: the second wins, whichever load ends first.
    s.page->openText(QStringLiteral("first: 1\n"));
    s.page->openText(QStringLiteral("second: 2\n"));
    ASSERT_TRUE(s.loaded());
    ASSERT_TRUE(pumpUntil([&] { return s.page->text() == QStringLiteral("second: 2\n"); }));
    // The right text may have appeared before the first load ended. These extra turns give a late
    // first result the chance to overwrite it, which the next check would catch.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(s.page->text(), QStringLiteral("second: 2\n"));
    EXPECT_TRUE(static_cast<bool>(s.page->scaffold()->actions().front().onPressed)) << "a shown text can be searched";
}

TEST(EditorPage, AFailingLoaderShowsTheTipAndThePageGoesWithoutAResult)
{
    if (!velkar::VelkarLib::isInitialized())
        runtime::blockOn(velkar::VelkarLib::init());
    // Stands in for the application's services and keeps the alerts it is given. It is installed
    // in global state before the page loads, because the failing loader reports through it.
    auto services = std::make_shared<providers::test_support::RecordingServices>();
    providers::globalState().setServices(services);
    reactive::ProviderContainer container;
    auto* home = new QWidget;
    vantor_ui::VantorAppOptions o;
    o.home = home;
    o.theme = vantor_ui::ThemeData::create();
    vantor_ui::VantorApp app(std::move(o));
    app.resize(640, 480);
    app.show();
    QApplication::processEvents();

    EditorPage::Args a;
    a.title = QStringLiteral("Gone");
    a.loadDocument = []() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
        throw util::MessageException(QStringLiteral("The file cannot be read"));
        // Never reached, but its presence makes the lambda a coroutine. The exception is then
        // carried by the returned task and raised where that task is awaited, instead of being
        // thrown by the call itself.
        co_return std::nullopt;
    };
    // Leaving the route may delete the page, and the guarded pointer then turns null instead of
    // dangling.
    QPointer<EditorPage> page = new EditorPage(container, std::move(a));
    // The outer optional tells that the push has finished, the inner one holds the route's result.
    // A finished push without a result is therefore a set outer value around an empty inner one.
    std::optional<std::optional<int>> result;
    [](QWidget* from, QWidget* p, std::optional<std::optional<int>>* out) -> QCoro::Task<void> {
        *out = co_await vantor_ui::BaseNavigator::push<int>(from, p);
    }(home, page, &result);
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(services->alerts, std::vector<QString>{QStringLiteral("Tip: The file cannot be read")});
    // Either outcome counts as gone: the page object deleted, or still there but hidden.
    EXPECT_TRUE(pumpUntil([&] { return !page || !page->isVisible(); }));
    // The services are global, so they are taken out again to keep later tests from reporting into
    // this one's recorder.
    providers::globalState().setServices(nullptr);
}

TEST(EditorPage, TheCallersEditOpensTheTextChangedAndUndoBringsTheLoadedTextBack)
{
    EditorPage::Args a = textArgs(QStringLiteral("[MITM]\n"));
    a.readOnly = false;
    // Receives the loaded text and returns the text to show, here with one line added at the end.
    a.edit = [](const QString& t) { return t + QStringLiteral("hostname = %APPEND% a.com\n"); };
    PageStage s(std::move(a));
    ASSERT_TRUE(s.loaded());
    ASSERT_TRUE(pumpUntil([&] { return s.page->text().contains(QStringLiteral("a.com")); }));
    EXPECT_TRUE(s.page->isDirty());
    ASSERT_TRUE(pumpUntil([&] { return s.page->barState().canUndo; }));
    // One undo has to lead back to the loaded text. The caller's change must therefore be applied
    // as an edit on top of the load; folded into the load, it would leave the page clean with
    // nothing to undo.
    s.page->undo();
    ASSERT_TRUE(pumpUntil([&] { return s.page->text() == QStringLiteral("[MITM]\n"); }));
    EXPECT_FALSE(s.page->isDirty());
}

TEST(EditorPage, OpenEditorFileGivesTheMissingTextForAFileThatIsNotThere)
{
    if (!velkar::VelkarLib::isInitialized())
        runtime::blockOn(velkar::VelkarLib::init());
    QTemporaryDir dir;
    // No file of this name exists in the fresh temporary directory, so the second argument is used
    // as the text.
    auto missing = runtime::blockOn(openEditorFile(dir.filePath(QStringLiteral("none.yaml")), QStringLiteral("a: 1\n")));
    edrovin::EdrovinController c;
    c.load(missing);
    EXPECT_EQ(c.text(), QStringLiteral("a: 1\n"));
    // The test disposes of each document itself, after the controller has loaded it and its text
    // has been checked.
    missing.dispose();
    QFile f(dir.filePath(QStringLiteral("p.yaml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written with a Windows line end; the controller gives the text back with a plain newline.
    f.write("port: 7890\r\n");
    f.close();
    auto present = runtime::blockOn(openEditorFile(f.fileName()));
    c.load(present);
    EXPECT_EQ(c.text(), QStringLiteral("port: 7890\n"));
    present.dispose();
    c.dispose();
}

TEST(EditorPage, FontSizeAndWordWrapAreTheApplicationsSettings)
{
    // The page is read-only here, and both settings must be changeable all the same.
    PageStage s(textArgs(QStringLiteral("a: 1\n")));
    ASSERT_TRUE(s.loaded());
    s.page->setFontSize(models::EditorFontSize::extraLarge);
    // This flips the current value, so the expected true relies on wrapping being off in a fresh
    // container.
    s.page->toggleLineWrap();
    QCoreApplication::processEvents();
    // Read from the container, since the choice must be stored as an application setting; the
    // view's own lineWrap is then checked to see that the setting came back to the editor.
    const auto& settings = s.container.read(providers::appSettingProvider);
    EXPECT_EQ(settings.editorFontSize, models::EditorFontSize::extraLarge);
    EXPECT_TRUE(settings.editorLineWrap);
    EXPECT_TRUE(s.page->view()->editor()->lineWrap());
    EXPECT_EQ(editorFontPoints(models::EditorFontSize::standard), 16);
    EXPECT_EQ(editorFontPoints(models::EditorFontSize::large), 18);
}

TEST(FindPanel, CounterButtonsAndTheReplaceRowFollowTheMatchesAndTheDocument)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        EditorPage::Args a = textArgs(QStringLiteral("port: 1\nmixed-port: 2\nsocks-port: 3\n"));
        a.readOnly = readOnly;
        PageStage s(std::move(a), {640, 480});
        ASSERT_TRUE(s.loaded());
        s.page->search(true);
        FindPanel* panel = s.page->view()->findPanel();
        ASSERT_TRUE(panel);
        auto* find = s.page->view()->findController();
        EXPECT_TRUE(find->isActive());
        EXPECT_EQ(panel->replaceRowShown(), !readOnly) << "Ctrl+Alt+F on a read-only text opens plain find";
        EXPECT_EQ(panel->replaceModeButton() != nullptr, !readOnly);
        EXPECT_EQ(panel->counterText(), QString()) << "an empty query shows no counter";

        find->setQuery(QStringLiteral("nothing"));
        ASSERT_TRUE(pumpUntil([&] { return panel->counterText() == QStringLiteral("None"); }));
        EXPECT_FALSE(panel->matchActionsEnabled());

        // The match is on part of a word, so all three lines count: port, mixed-port and
        // socks-port.
        find->setQuery(QStringLiteral("port"));
        ASSERT_TRUE(pumpUntil([&] { return find->matchCount() == 3; }));
        find->next();
        QCoreApplication::processEvents();
        // The index starts at 0 and the counter at 1, so index 0 reads \"1/3\". The expected text
        // is built from the controller's index because the test does not fix which match next()
        // lands on.
        EXPECT_EQ(panel->counterText(), QStringLiteral("%1/3").arg(find->currentMatchIndex() + 1));
        EXPECT_TRUE(panel->matchActionsEnabled());

        // The two widths sit on either side of the switch: 439 still gives the column, 440 is the
        // first width with the table.
        panel->resize(439, panel->height());
        EXPECT_FALSE(panel->usesTable());
        panel->resize(440, panel->height());
        EXPECT_TRUE(panel->usesTable());
    }
}

TEST(FindPanel, TheReplacementKeepsRoomForItsTextAtEveryWidth)
{
    // Wide: the table, the buttons beside the replacement; narrow: a column, and at phone width
    // the buttons under a replacement that spans the panel (beside it they left it a stub).
    struct Case {
        int width;
        bool table;
        bool below;
    };
    for (const Case c : {Case{390, false, true}, Case{640, true, false}}) {
        SCOPED_TRACE(c.width);
        EditorPage::Args a = textArgs(QStringLiteral("host: example\n"));
        a.readOnly = false;
        PageStage s(std::move(a), {c.width, 700});
        ASSERT_TRUE(s.loaded());
        s.page->search(true);
        FindPanel* panel = s.page->view()->findPanel();
        ASSERT_TRUE(panel);
        auto* find = s.page->view()->findController();
        find->setQuery(QStringLiteral("example"));
        ASSERT_TRUE(pumpUntil([&] { return find->matchCount() == 1; }));
        QApplication::processEvents();
        // The layout cases depend on the panel being as wide as the window, so a different width
        // ends the test here rather than failing later with misleading numbers.
        ASSERT_EQ(panel->width(), c.width);
        ASSERT_EQ(panel->usesTable(), c.table);
        ASSERT_TRUE(panel->replaceRowShown());
        EXPECT_EQ(panel->replaceButtonsBelow(), c.below);

        QWidget* editor = panel->replaceField()->field()->editor();
        ASSERT_TRUE(editor->isVisible());
        // The three rectangles are mapped into the panel's coordinates, because the widgets may
        // have different parents and their own positions could not be compared.
        const QRect field(panel->replaceField()->mapTo(panel, QPoint()), panel->replaceField()->size());
        const QRect one(panel->replaceButton()->mapTo(panel, QPoint()), panel->replaceButton()->size());
        const QRect all(panel->replaceAllButton()->mapTo(panel, QPoint()), panel->replaceAllButton()->size());
        EXPECT_GE(field.width(), FindPanel::kReplaceMinWidth);
        // The label of the Replace all button serves as a sample of real text: the input must be
        // wide enough to show that much.
        EXPECT_GE(editor->width(), editor->fontMetrics().horizontalAdvance(l10n::currentAppLocalizations().replaceAll()));
        // The buttons in one pill at the end, wholly inside the panel and clear of the field.
        EXPECT_LE(one.right(), all.left());
        EXPECT_LE(all.right(), panel->width() - 16);
        EXPECT_FALSE(field.intersects(one.united(all)));
        EXPECT_LE(all.bottom(), panel->height() - 1);
        if (c.below) {
            // QRect::right() is the last pixel inside, one less than left plus width. In a panel
            // 390 wide the field ends at pixel 373, which leaves 16 pixels, 374 to 389, free at
            // the edge.
            EXPECT_EQ(field.right(), panel->width() - 17) << "the replacement spans the panel";
            EXPECT_GT(one.top(), field.bottom());
        } else {
            EXPECT_EQ(field.center().y(), one.center().y());
        }
    }
}

TEST(FindPanel, ReplaceAllChangesEveryMatchAndUndoRestoresIt)
{
    EditorPage::Args a = textArgs(QStringLiteral("port: 1\nmixed-port: 2\n"));
    a.readOnly = false;
    PageStage s(std::move(a));
    ASSERT_TRUE(s.loaded());
    s.page->search(true);
    auto* find = s.page->view()->findController();
    find->setQuery(QStringLiteral("port"));
    ASSERT_TRUE(pumpUntil([&] { return find->matchCount() == 2; }));
    // Set on the controller instead of being typed, so the button must take the replacement from
    // there.
    find->replacement = QStringLiteral("PORT");
    s.page->view()->findPanel()->replaceAllButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return s.page->text() == QStringLiteral("PORT: 1\nmixed-PORT: 2\n"); }));
    // A single undo must restore both lines, so the whole replacement has to be one step in the
    // history.
    s.page->undo();
    ASSERT_TRUE(pumpUntil([&] { return s.page->text() == QStringLiteral("port: 1\nmixed-port: 2\n"); }));
}

TEST(EditorContextMenu, ItemsFollowTheSelectionAndTheReadOnlyFlag)
{
    struct Case {
        const char* name;
        bool readOnly;
        std::int64_t start, end, length;
        QStringList labels;
    };
    const l10n::AppLocalizations t;
    // The text is 10 long in each case. Start 2 and end 2 is an empty selection, which removes Cut
    // and Copy; 0 to 10 covers everything, which removes Select all; read-only removes Cut and
    // Paste.
    for (const Case& k : {Case{"editable, nothing selected", false, 2, 2, 10, {t.paste(), t.selectAll()}},
                          Case{"editable, a selection", false, 1, 4, 10, {t.cut(), t.copy(), t.paste(), t.selectAll()}},
                          Case{"read-only, a selection", true, 1, 4, 10, {t.copy(), t.selectAll()}},
                          Case{"editable, all selected", false, 0, 10, 10, {t.cut(), t.copy(), t.paste()}}}) {
        SCOPED_TRACE(k.name);
        edrovin::EdrovinContextMenuRequest r;
        // The request gives selection and length as functions, so the items can be built from the
        // state at the moment of asking. The case is captured by copy, which keeps the functions
        // valid on their own.
        r.selection = [k] { return edrovin::TextSelection{k.start, k.end}; };
        r.length = [k] { return k.length; };
        r.readOnly = k.readOnly;
        QStringList labels;
        for (const auto& item : EditorView::contextMenuItems(r))
            labels << item->label;
        EXPECT_EQ(labels, k.labels);
    }
}

TEST(EditorContextMenu, TypingClosesItAndSelectAllKeepsItOpenForTheNewSelection)
{
    EditorPage::Args a = textArgs(QStringLiteral("mixed-port: 7890\nmode: rule\n"));
    a.readOnly = false;
    // The last argument puts the page on a navigator, which the context menu needs to open.
    PageStage s(std::move(a), {640, 480}, true);
    ASSERT_TRUE(s.loaded());
    auto* field = s.page->view()->editor()->codeField();
    field->setFocus();
    QCoreApplication::processEvents();
    auto openMenu = [&] {
        const QPointF p(field->textLeft() + 20, field->lineHeight() / 2 + 8);
        // Press and release are both sent, so the helper does not depend on which of them opens
        // the menu. The menu route appears later, hence the wait.
        QMouseEvent press(QEvent::MouseButtonPress, p, field->mapToGlobal(p), Qt::RightButton, Qt::RightButton, {});
        QApplication::sendEvent(field, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, field->mapToGlobal(p), Qt::RightButton, Qt::NoButton, {});
        QApplication::sendEvent(field, &release);
        return pumpUntil([&] { return s.page->view()->contextMenuRoute() != nullptr; });
    };
    auto menuLabels = [&] {
        QStringList out;
        // Searches the whole window because the menu belongs to the navigator and not to the page.
        // Hidden menus are skipped, so one that is closing does not mix its labels with those of
        // the new one.
        for (auto* menu : s.app->findChildren<vantor_ui::PopupMenu*>())
            if (menu->isVisible())
                for (const auto& e : menu->entries())
                    out << e->label;
        return out;
    };
    const l10n::AppLocalizations t;

    ASSERT_TRUE(openMenu());
    s.key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(pumpUntil([&] { return s.page->view()->contextMenuRoute() == nullptr; })) << "a typed key closes it";

    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(pumpUntil([&] { return menuLabels().contains(t.selectAll()); }));
    for (auto* menu : s.app->findChildren<vantor_ui::PopupMenu*>())
        if (menu->isVisible())
            for (const auto& e : menu->entries())
                if (e->label == t.selectAll())
                    e->onPressed();
    // The menu on show must now match the new selection: Cut and Copy have appeared, and Select
    // all is gone because everything is selected.
    EXPECT_TRUE(pumpUntil([&] { return menuLabels() == QStringList{t.cut(), t.copy(), t.paste()}; }))
        << menuLabels().join(QLatin1Char(',')).toStdString();
    EXPECT_NE(s.page->view()->contextMenuRoute(), nullptr) << "Select all keeps a menu open";
    const auto all = s.page->controller()->selection();
    // Base and extent may be in either order, depending on the direction of the selection, so the
    // ends are compared by minimum and maximum.
    EXPECT_EQ(std::min(all.base, all.extent), 0);
    EXPECT_EQ(std::max(all.base, all.extent), s.page->controller()->length());

    // Moving the caret closes it too.
    s.key(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(pumpUntil([&] { return s.page->view()->contextMenuRoute() == nullptr; }));
}

TEST(EditorCompletionPopup, WidthIsClampedAndTheSelectedRowIsRevealed)
{
    // A fixed pixel size keeps the measured widths independent of the application's font settings.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    const std::vector<edrovin::EdrovinSuggestion> small{{QStringLiteral("a"), std::nullopt, std::nullopt}};
    EXPECT_EQ(completionPopupMetrics(small, font, font, 500).width, 160) << "never narrower than 160";
    // The available room wins over the minimum: with 120 to spend the popup is 120 wide, not 160.
    EXPECT_EQ(completionPopupMetrics(small, font, font, 120).width, 120) << "but no wider than the room";
    const std::vector<edrovin::EdrovinSuggestion> hinted{
        {QStringLiteral("proxy-groups"), QStringLiteral("list"), std::nullopt}};
    const auto m = completionPopupMetrics(hinted, font, font, 1000);
    // The label and the hint share one row, so the popup must be wider than both together with 16
    // between them.
    EXPECT_GT(m.width, m.labelWidths[0] + 16 + m.hintWidths[0]);
    EXPECT_EQ(m.labelLimit, m.width - 36);
    // Row extent 32 in a viewport of 100: row 5 scrolls into view, row 0 back to the top.
    EXPECT_EQ(revealedOffset(5, 32, 0, 100), 5 * 32 + 32 + 12 - 100);
    EXPECT_EQ(revealedOffset(0, 32, 90, 100), 0);
    // Row 1 covers 32 to 64 and is already in view between 0 and 100, so the offset stays as it
    // was.
    EXPECT_EQ(revealedOffset(1, 32, 0, 100), 0);
}

TEST(EditorView, TheDraggedScrollbarNamesTheTopLineAmongAllLines)
{
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("key%1: %1").arg(i);
    // Joined without a newline at the end, which would add an empty line and make the total 301.
    PageStage s(textArgs(lines.join(QLatin1Char('\n'))));
    ASSERT_TRUE(s.loaded());
    QCoreApplication::processEvents();
    EditorView* view = s.page->view();
    EXPECT_EQ(view->scrollbarLabel(), QStringLiteral("1 / 300")) << "at the top";

    vantor_ui::ListScrollbar* bar = view->editor()->scrollbar();
    ASSERT_TRUE(bar);
    // The thumb gets its size from a later layout. Until it is shorter than the bar there is
    // nothing to drag, and the positions computed below would be meaningless.
    ASSERT_TRUE(pumpUntil([&] { return bar->thumb().length > 0 && bar->thumb().length < bar->height(); }));
    const vantor_ui::ScrollbarThumb t = bar->thumb();
    const QPointF onThumb(bar->width() - 4, t.start + t.length / 2);
    // The drag goes 120 pixels down from the middle of the thumb, far enough to leave the first
    // line in a text of 300.
    const QPointF down = onThumb + QPointF(0, 120);
    QMouseEvent press(QEvent::MouseButtonPress, onThumb, bar->mapToGlobal(onThumb), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &press);
    EXPECT_TRUE(pumpUntil([&] { return bar->hintShown(); }));
    // In a Qt move event the changed button is NoButton and the held ones are passed separately;
    // the left button there is what marks this as a drag.
    QMouseEvent move(QEvent::MouseMove, down, bar->mapToGlobal(down), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QCoreApplication::processEvents();
    const QString label = view->scrollbarLabel();
    EXPECT_TRUE(label.endsWith(QStringLiteral(" / 300"))) << label.toStdString();
    // Takes the part before the first space, so \"57 / 300\" yields 57. The exact line depends on
    // font and layout, so the test just asks for one below the first.
    EXPECT_GT(label.section(QLatin1Char(' '), 0, 0).toInt(), 1) << label.toStdString();
    EXPECT_EQ(bar->hintLabel(), label);
    QMouseEvent release(QEvent::MouseButtonRelease, down, bar->mapToGlobal(down), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(bar, &release);
}

TEST(EditorView, WithoutTheNativeLibraryTheEditorIsUnavailable)
{
    // The readiness check is a replaceable function shared by the whole process. It is kept here
    // and put back at the end, or later tests would find the editor unavailable.
    const auto saved = editorNativeReady();
    editorNativeReady() = [] { return false; };
    edrovin::UndoRedoController undo;
    EditorView view({.undo = &undo});
    // The view must still be constructible in this state: it carries the reason as an error text
    // and has no controller, so callers have to check for null.
    EXPECT_EQ(view.error(), std::optional<QString>(QStringLiteral("VelkarLib is not initialized")));
    EXPECT_EQ(view.controller(), nullptr);
    editorNativeReady() = saved;
}

TEST(ProfileFileEditor, TheCoresComplaintNamesTheLineAndColumnToShow)
{
    struct Case {
        const char* complaint;
        std::optional<std::pair<int, int>> place;
    };
    for (const Case& k : {Case{"did not find expected key at line 4", std::pair{4, 1}},
                          Case{"yaml: line 7: mapping values are not allowed in this context", std::pair{7, 1}},
                          Case{"mapping values are not allowed at line 3, column 9", std::pair{3, 9}},
                          Case{"configuration has no proxies", std::nullopt}}) {
        SCOPED_TRACE(k.complaint);
        EXPECT_EQ(complaintPlace(QString::fromUtf8(k.complaint)), k.place);
    }
}
