// The rule entries of a captured exchange's menu: a reject or map-local rule goes into a new or a
// local module through the module editor, and only a save stores it (with the captured body as
// an attachment).
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "records_test_support.h"

#include "config/mitm_body.h"
#include "config/mitm_edit.h"
#include "config/mitm_export.h"
#include "core/core_paths.h"
#include "database/app_database.h"
#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"
#include "providers/mitm_exchange_providers.h"
#include "providers/mitm_module_action.h"
#include "views/records/mitm_exchange_views.h"
#include "views/records/mitm_module_editor.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/editor/editor_page.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QMouseEvent>

using namespace kolven;
using models::MitmExchange;
using models::MitmModule;
using records_test::Mounted;
using records_test::RecordsHarness;

namespace {

// A navigator whose home page is page, so that the editor has a place to open.
QWidget* homeOf(QWidget* page)
{
    // The builder returns the page made beforehand, so the caller keeps a pointer to the same
    // widget the route shows.
    auto* navigator = new vantor_ui::Navigator;
    navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    return navigator;
}

// The records harness with the module list and the module files of a temporary home.
struct RuleHarness : RecordsHarness {
    // Declared first and so destroyed last of these members: the directory outlasts the database
    // and the widgets that may use its files.
    QTemporaryDir home;
    // An in-memory database, so each harness starts without modules and leaves nothing behind.
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    reactive::Subscription modulesAlive;
    // The order of these three matters: navigator is built from page, and mounted from navigator.
    QWidget* page = new QWidget;
    QWidget* navigator = homeOf(page);
    Mounted mounted{navigator};

    RuleHarness()
    {
        // The editor page's text lives in the native rope.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        // The home path and the database have to be set before the listen below, which starts
        // loading the module list from them.
        core::CorePaths::setHomeDirPath(home.path());
        database::RuleListNotifier::setDatabase(&database);
        modulesAlive = c.listen(database::mitmModulesProvider, [] { });
        // modules() reads value() straight away, so the constructor returns only once the first
        // load has delivered a list.
        pumpUntil([&] { return c.read(database::mitmModulesProvider.notifier())->valueOrNull() != nullptr; });
    }
    // The body runs before any member is destroyed, so the listener ends while the database and
    // the widgets still exist.
    ~RuleHarness() { modulesAlive.close(); }

    std::vector<MitmModule> modules() { return c.read(database::mitmModulesProvider.notifier())->value(); }
    std::shared_ptr<providers::MitmModulesAction> action() { return c.read(providers::mitmModulesActionProvider.notifier()); }
    // Creates a module through the action and pumps until the coroutine is done. The lambda takes
    // its data as parameters because these are kept in the coroutine frame, while captures would
    // die with the temporary lambda at the first suspension. On a timeout the test is marked
    // failed and an empty module returned.
    MitmModule stored(const QString& text)
    {
        std::optional<MitmModule> out;
        [](RuleHarness* h, QString text, std::optional<MitmModule>* out) -> QCoro::Task<void> {
            *out = co_await h->action()->create(text);
        }(this, text, &out);
        EXPECT_TRUE(pumpUntil([&] { return out.has_value(); }));
        return out.value_or(MitmModule{});
    }
    // The module's text as it is on disk; a file that can't be opened reads as an empty string.
    QString fileOf(const MitmModule& m) const
    {
        QFile f(views::records::MitmModuleEditorPage::moduleFilePath(m));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Builds the menu for an exchange. The plain fields are what the menu can use at once, and
    // fetch supplies the full exchange when an entry needs it. The fetch holds its own copy of e,
    // so it may run after the caller's exchange has gone, and it answers without asking the core.
    std::vector<vantor_ui::PopupMenuItemRef> menu(const MitmExchange& e)
    {
        views::records::MitmMenuInput input;
        input.fetch = [e]() -> QCoro::Task<std::optional<MitmExchange>> { co_return e; };
        input.pending = e.pending;
        input.responseSize = e.responseSize;
        input.status = int(e.status);
        input.url = e.url;
        return views::records::mitmExchangeMenuItems(page, c, std::move(input));
    }
    // Null while no editor is open. The page can go away after a save, so tests that look at it
    // later hold it in a QPointer.
    views::records::MitmModuleEditorPage* editor() { return mounted.app->findChild<views::records::MitmModuleEditorPage*>(); }
    // The question shown over the window, when there is one.
    vantor_ui::AlertDialog* dialog()
    {
        // Hidden dialogs are skipped, so one that was answered but is still in the widget tree
        // counts as gone.
        for (auto* d : mounted.app->findChildren<vantor_ui::AlertDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // The editor shows the module with the caller's change applied.
    bool editorReady()
    {
        // Editors open and load asynchronously; tests pump until this holds before they read the
        // text or save.
        auto* e = editor();
        return e && e->loaded() && e->isChanged();
    }
    // True means that the page's save has finished, not that it succeeded: its result is dropped.
    // The test with the failing attachment relies on this and checks the outcome itself.
    bool save(views::records::MitmModuleEditorPage* editor)
    {
        bool done = false;
        [](views::records::MitmModuleEditorPage* p, bool* done) -> QCoro::Task<void> {
            (void)co_await p->save();
            *done = true;
        }(editor, &done);
        return pumpUntil([&] { return done; });
    }
};

// Looks at the top level only, not in submenus, and gives null when no item has exactly that
// label.
vantor_ui::PopupMenuItemRef entry(const std::vector<vantor_ui::PopupMenuItemRef>& items, const QString& label)
{
    for (const auto& item : items)
        if (item->label == label)
            return item;
    return nullptr;
}

// A finished GET with a JSON answer. The size of 11 is the length of {"ok":true}, the body the
// map-local test serves, and the content type ends up in that test's rule line.
MitmExchange capturedExchange()
{
    MitmExchange e;
    e.id = 7;
    e.method = QStringLiteral("GET");
    e.url = QStringLiteral("https://api.example.com/v1/feed?page=2");
    e.status = 200;
    e.responseSize = 11;
    e.responseHeader[QStringLiteral("content-type")] = {QStringLiteral("application/json")};
    return e;
}

// Built at the first call and then shared, so expected labels come from the same strings the views
// use and no wording is written into the tests.
const l10n::AppLocalizations& en()
{
    static const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    return t;
}

// The user's click on the dialog's action of that label; false when it has none.
bool pressAction(vantor_ui::AlertDialog* dialog, const QString& label)
{
    QWidget* press = nullptr;
    for (QWidget* action : dialog->args().actions)
        if (vantor_ui::AlertDialog::actionLabel(action) == label)
            press = action;
    if (!press)
        return false;
    // Press and release both go to the middle of the widget, so they count as one click on it. The
    // release lists no held buttons, since the left one is up by then. sendEvent delivers both
    // before this function returns.
    const QPointF middle = QRectF(press->rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, middle, press->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent up(QEvent::MouseButtonRelease, middle, press->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(press, &down);
    QApplication::sendEvent(press, &up);
    return true;
}

} // namespace

TEST(MitmRuleMenu, RejectRuleGoesUnderTheNewModulesRewriteHeaderAndOnlyASaveStoresIt)
{
    RuleHarness h;
    MitmExchange e = capturedExchange();
    // A rewritten request is rejected at the address the client asked for.
    e.originalUrl = QStringLiteral("https://ads.example.com/track");
    // The menu is built after originalUrl is set, so the entry sees both addresses and has to
    // choose between them.
    const auto reject = entry(h.menu(e), en().mitmAddRejectRule());
    ASSERT_TRUE(reject);
    EXPECT_TRUE(reject->section.has_value()); // a divider parts the rule entries from the copies
    ASSERT_EQ(reject->children.size(), 1u);   // no local module yet
    ASSERT_EQ(reject->children[0]->label, en().mitmNewModule());
    reject->children[0]->onPressed();

    ASSERT_TRUE(h.pumpUntil([&] { return h.editorReady(); }));
    // A QPointer, because the save closes the page and may delete it; the last check accepts
    // either a null or a hidden editor.
    QPointer<views::records::MitmModuleEditorPage> editor = h.editor();
    const QString rule = config::mitmRejectLine(e.originalUrl);
    // The rule line comes from the config function, so this checks where it lands: under its own
    // [URL Rewrite] header ahead of [MITM], with the hostname list left at a bare %APPEND%.
    EXPECT_EQ(editor->text(), QStringLiteral("#!name=Module\n#!desc=\n\n[URL Rewrite]\n") + rule
                                  + QStringLiteral("\n\n[MITM]\nhostname = %APPEND%\n"));
    EXPECT_TRUE(editor->isChanged());
    EXPECT_TRUE(h.modules().empty()); // nothing stored before the save

    // Copied before the save, since the editor may be gone when the file is compared.
    const QString edited = editor->text();
    ASSERT_TRUE(h.save(editor));
    ASSERT_EQ(h.modules().size(), 1u);
    const MitmModule stored = h.modules().front();
    EXPECT_EQ(stored.name, QStringLiteral("Module"));
    EXPECT_EQ(h.fileOf(stored), edited);
    // The saved page has gone from its navigator.
    EXPECT_TRUE(h.pumpUntil([&] { return !editor || !editor->isVisible(); }));
}

TEST(MitmRuleMenu, MapLocalAddsToALocalModuleWithTheDecodedBodyAttachedUnlessItWasCut)
{
    // A truncated body would serve cut content as if it were whole, so in that case only the rule
    // is written and no attachment.
    struct Case {
        const char* name;
        bool truncated;
        bool attached;
    };
    for (const Case& k : {Case{"whole body", false, true}, Case{"truncated body", true, false}}) {
        SCOPED_TRACE(k.name);
        // A new harness for each case, so the second starts with an empty list and an empty home.
        RuleHarness h;
        const QByteArray body = R"({"ok":true})";
        h.core->answers[core::CoreMethod::mitmBody] = [&](const core::Json&) {
            // The body travels as base64, while the attachment file must hold the decoded bytes;
            // the last check compares them.
            return models::MitmBody{QString::fromLatin1(body.toBase64()), k.truncated, {}}.toJson();
        };
        const MitmModule local = h.stored(QStringLiteral("#!name=Local\n[MITM]\nhostname = %APPEND% api.example.com\n"));
        // Differs from the local module only in id, name and url, so its absence from the menu
        // can't come from its content.
        MitmModule downloaded = local;
        downloaded.id = local.id + 1;
        downloaded.name = QStringLiteral("Downloaded");
        downloaded.url = QStringLiteral("https://modules.example.com/ads.sgmodule");
        h.action()->putModule(downloaded);
        h.pump();

        const MitmExchange e = capturedExchange();
        const auto mapLocal = entry(h.menu(e), en().mitmAddMapLocalRule());
        ASSERT_TRUE(mapLocal);
        ASSERT_EQ(mapLocal->children.size(), 2u); // a new module and the local one, never a downloaded one
        ASSERT_EQ(mapLocal->children[1]->label, QStringLiteral("Local"));
        mapLocal->children[1]->onPressed();
        ASSERT_TRUE(h.pumpUntil([&] { return h.editorReady(); }));

        // The attachment is named after the exchange's address. With no attachment the expected
        // rule line is built without a name.
        const std::optional<QString> name =
            k.attached ? std::optional(config::mitmAttachmentName(e.url, {})) : std::nullopt;
        const QString rule = config::mitmMapLocalLine(e.url, QStringLiteral("application/json"), name, 200);
        // The local module has no [Map Local] section yet, so the header is added at the end of
        // its text with the rule beneath it.
        EXPECT_TRUE(h.editor()->text().endsWith(QStringLiteral("\n\n[Map Local]\n") + rule + u'\n'))
            << h.editor()->text().toStdString();
        // Up to here the change exists only in the editor; the file on disk must not have it.
        EXPECT_FALSE(h.fileOf(local).contains(rule));

        ASSERT_TRUE(h.save(h.editor()));
        std::optional<MitmModule> after;
        // Looked up again by id, because local is a copy from before the save and the list also
        // holds the downloaded module.
        for (const MitmModule& m : h.modules())
            if (m.id == local.id)
                after = m;
        ASSERT_TRUE(after);
        EXPECT_TRUE(h.fileOf(*after).contains(rule));
        const auto attachments = config::mitmAttachments(*after);
        if (!k.attached) {
            EXPECT_TRUE(attachments.empty());
            continue;
        }
        // The module maps the name used in the rule to the name of a stored file, which lies under
        // mitm/resources in the home directory.
        ASSERT_EQ(attachments.count(*name), 1u);
        QFile file(QDir(h.home.path()).filePath(QStringLiteral("mitm/resources/") + attachments.at(*name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), body);
    }
}

TEST(MitmRuleMenu, AStashOverrideTakesNoLineSoTheRuleIsCopiedAndNoEditorOpens)
{
    RuleHarness h;
    // This module is YAML, without the bracketed sections a rule line could be placed under. It is
    // still offered in the menu as the second child, after the new module.
    const MitmModule stash = h.stored(QStringLiteral("http:\n  mitm:\n    - a.com\n"));
    const QString before = h.fileOf(stash);
    // The clipboard outlives a single test; clearing it makes sure that the text found below was
    // put there by this entry.
    QGuiApplication::clipboard()->clear();
    const MitmExchange e = capturedExchange();
    const auto reject = entry(h.menu(e), en().mitmAddRejectRule());
    ASSERT_TRUE(reject);
    ASSERT_EQ(reject->children.size(), 2u);
    reject->children[1]->onPressed();

    const QString rule = config::mitmRejectLine(e.url);
    ASSERT_TRUE(h.pumpUntil([&] { return QGuiApplication::clipboard()->text() == rule; }));
    // One more round of events gives an editor the chance to appear before the test states that
    // there is none.
    h.pump();
    EXPECT_EQ(h.editor(), nullptr);
    EXPECT_EQ(h.fileOf(stash), before);
}

// Each copy entry puts its own form of the exchange on the clipboard once the privacy warning has
// been accepted.
TEST(MitmRuleMenu, TheCopyEntriesCopyTheirFormOfTheExchange)
{
    RuleHarness h;
    MitmExchange e = capturedExchange();
    e.responseSize = 0; // no bodies to fetch from the core
    struct Case {
        QString label;
        QString copied;
    };
    // The expected texts come from the export functions, with nullopt for the body, so the test
    // checks which form each entry copies and not the format itself.
    const std::vector<Case> cases {
        {en().copyAsCurl(), config::mitmCurl(e, std::nullopt)},
        {en().copyRequest(), config::mitmRawRequest(e, std::nullopt)},
        {en().copyResponse(), config::mitmRawResponse(e, std::nullopt)},
    };

    // Accepted up front, so no entry stops to show the warning.
    h.c.read(providers::mitmExportWarnedProvider.notifier())->accept();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label.toStdString());
        // Cleared for each entry, so the text of the one before can't satisfy the wait.
        QGuiApplication::clipboard()->clear();
        const auto item = entry(h.menu(e), k.label);
        ASSERT_TRUE(item);
        item->onPressed();
        EXPECT_TRUE(h.pumpUntil([&] { return QGuiApplication::clipboard()->text() == k.copied; }));
        // An empty expected text would match the cleared clipboard and let the wait pass with
        // nothing copied.
        EXPECT_FALSE(k.copied.isEmpty());
    }
}

TEST(MitmModuleEditor, AModuleSavedWithScriptsIsOfferedAfterThePageClosedAndOnlyTurnOnSwitchesItOn)
{
    // One [Script] line, which is why the stored module is expected to count one script.
    const QString text = QStringLiteral(
        "#!name=Rewriter\n[MITM]\nhostname = api.example.com\n[Script]\n"
        "s = type=http-response,pattern=^https://api\\.example\\.com/,script-path=https://scripts.example.com/s.js\n");
    struct Case {
        const char* name;
        bool turnOn;
    };
    for (const Case& k : {Case{"turn on", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(k.name);
        RuleHarness h;
        // The question opens over the window the editor stood in.
        vantor_ui::setRootNavigator(static_cast<vantor_ui::Navigator*>(h.navigator));
        // Answers the script download with a fixed body, so the save needs no network.
        h.action()->setFetchForTesting([](QString) -> QCoro::Task<QByteArray> { co_return QByteArray("$done({});"); });
        bool closed = false;
        // The call returns only when the editor has closed, and closed records that moment.
        // nullopt means that no stored module is being edited, and the callback ignores the text
        // it is given and supplies the whole module.
        [](RuleHarness* h, QString text, bool* closed) -> QCoro::Task<void> {
            co_await views::records::openMitmModuleEditor(h->page, h->c, std::nullopt, [text](const QString&) { return text; }, {});
            *closed = true;
        }(&h, text, &closed);
        ASSERT_TRUE(h.pumpUntil([&] { return h.editorReady(); }));
        QPointer<views::records::MitmModuleEditorPage> editor = h.editor();
        // Saved from the page's own Save, as the user does it.
        editor->findChild<views::editor::EditorPage*>()->save();

        ASSERT_TRUE(h.pumpUntil([&] { return h.dialog() != nullptr; }));
        vantor_ui::AlertDialog* question = h.dialog();
        EXPECT_EQ(question->args().title, en().mitmScriptRiskTitle());
        EXPECT_TRUE(closed) << "the question comes after the page has closed";
        // The module is already in the list while the question is still open; the answer decides
        // only whether it is switched on.
        ASSERT_EQ(h.modules().size(), 1u);
        EXPECT_EQ(h.modules().front().name, QStringLiteral("Rewriter"));
        EXPECT_FALSE(h.modules().front().enabled) << "a module with scripts is stored switched off";

        ASSERT_TRUE(pressAction(question, k.turnOn ? en().turnOn() : en().cancel()));
        ASSERT_TRUE(h.pumpUntil([&] { return h.dialog() == nullptr; }));
        h.pump();
        // Cancel keeps the module too, switched off; it must not undo the save.
        ASSERT_EQ(h.modules().size(), 1u);
        EXPECT_EQ(h.modules().front().enabled, k.turnOn);
        EXPECT_EQ(h.modules().front().scripts, 1);
        // Reset while the harness is alive, because its navigator is destroyed at the end of this
        // pass and the root pointer would be left dangling.
        vantor_ui::setRootNavigator(nullptr);
    }
}

TEST(MitmModuleEditor, LeavingAChangedModuleAsksConfirmSavesBeforeItClosesAndCancelClosesAtOnce)
{
    // Has no scripts, so the only question that can come up is the one about leaving.
    const QString text = QStringLiteral("#!name=Hosts\n[MITM]\nhostname = %APPEND% api.example.com\n");
    struct Case {
        const char* name;
        bool confirm;
    };
    for (const Case& k : {Case{"confirm", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(k.name);
        RuleHarness h;
        vantor_ui::setRootNavigator(static_cast<vantor_ui::Navigator*>(h.navigator));
        bool closed = false;
        [](RuleHarness* h, QString text, bool* closed) -> QCoro::Task<void> {
            co_await views::records::openMitmModuleEditor(h->page, h->c, std::nullopt, [text](const QString&) { return text; }, {});
            *closed = true;
        }(&h, text, &closed);
        ASSERT_TRUE(h.pumpUntil([&] { return h.editorReady(); }));

        // Back, as the bar's back button asks the navigator.
        static_cast<vantor_ui::Navigator*>(h.navigator)->maybePop();
        // The page has unsaved changes, so going back brings up the question first instead of
        // closing it.
        ASSERT_TRUE(h.pumpUntil([&] { return h.dialog() != nullptr; }));
        ASSERT_TRUE(pressAction(h.dialog(), k.confirm ? en().confirm() : en().cancel()));
        // Both answers close the editor; what differs is whether the module was stored by then.
        ASSERT_TRUE(h.pumpUntil([&] { return closed; }));
        h.pump();
        if (k.confirm) {
            ASSERT_EQ(h.modules().size(), 1u) << "stored before the page closed";
            // The file must equal the text exactly, so saving on the way out may not reformat it.
            EXPECT_EQ(h.fileOf(h.modules().front()), text);
        } else {
            EXPECT_TRUE(h.modules().empty());
        }
        vantor_ui::setRootNavigator(nullptr);
    }
}

TEST(MitmModuleEditor, AnAttachmentThatFailsLeavesTheStoredModuleAndTheEditorOpen)
{
    RuleHarness h;
    const QString text = QStringLiteral("#!name=Local\n[Map Local]\n^https://a\\.example\\.com/ data-type=file data=\"big.bin\"\n");
    // 16 * 1024 * 1024 + 1 is 16777217 bytes, one more than 16 MiB. The module's text is valid, so
    // only the attachment fails.
    views::records::MitmAttachmentList attachments{{QStringLiteral("big.bin"), QByteArray(16 * 1024 * 1024 + 1, 'x')}};
    // No closed flag here: the editor is expected to stay open, so this coroutine is still waiting
    // when the checks run. The attachments are moved into its parameter, which lives in the
    // coroutine frame.
    [](RuleHarness* h, QString text, views::records::MitmAttachmentList a) -> QCoro::Task<void> {
        co_await views::records::openMitmModuleEditor(h->page, h->c, std::nullopt, [text](const QString&) { return text; }, std::move(a));
    }(&h, text, std::move(attachments));
    ASSERT_TRUE(h.pumpUntil([&] { return h.editorReady(); }));
    QPointer<views::records::MitmModuleEditorPage> editor = h.editor();
    // Passes although the attachment fails, because it only waits for the save to finish.
    ASSERT_TRUE(h.save(editor));
    ASSERT_TRUE(h.pumpUntil([&] { return h.modules().size() == 1; })) << "the module itself was stored";
    EXPECT_EQ(h.modules().front().name, QStringLiteral("Local"));
    h.pump();
    // The QPointer would be null if the page had been closed and deleted, so this has to hold
    // before the page is used.
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible()) << "the editor stays with the user's text";
    EXPECT_EQ(editor->text(), text);
}
