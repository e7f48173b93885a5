// The external providers: file kinds, strict text, writes confined to the profile's provider
// folder, side-loads written only after the core took them, and updates four at a time.
#include "edrovin/edrovin_controller.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/action_test_support.h"

#include "core/core_errors.h"
#include "database/app_database.h"
#include "database/resource_rows.h"
#include "providers/proxies_action.h"
#include "util/message_exception.h"
#include "views/proxies/external_providers.h"
#include "views/proxies/external_providers_view.h"
#include "l10n/app_localizations.h"
#include "views/proxies/provider_text_page.h"
#include "ui/dialogs.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/routes_fixture.h"

#include <QDir>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers::test_support;
using namespace kolven::views::proxies;
using core::CoreMethod;

namespace {

// Replaces a file that is already there. The assertion inside needs a function returning void, and
// on failure it leaves this helper but not the test that called it.
void writeProviderFixture(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing doesn't create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file reads as "<missing>", which keeps it apart from an empty one when contents are
// compared.
QByteArray readProviderFixture(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Describes a proxy provider fetched over HTTP. Tests that need a rule provider or a local file
// change the type or vehicle afterwards.
models::ExternalProvider providerAt(const QString& name, const QString& path)
{
    models::ExternalProvider p;
    p.name = name;
    p.type = QStringLiteral("Proxy");
    p.path = path;
    p.vehicleType = QStringLiteral("HTTP");
    return p;
}

} // namespace

TEST(ExternalProviders, FileKindsFromTheFirstBytes)
{
    QTemporaryDir dir;
    // The length is given by hand: four escaped bytes and the five of " rest" make 9.
    const QByteArray zstd("\x28\xB5\x2F\xFD rest", 9);
    // With 300 bytes there is room for a zero on both sides of the 256-byte limit. At index 280 it
    // lies beyond the part that is looked at, so the file still counts as text.
    QByteArray lateZero(300, 'a');
    lateZero[280] = '\0';
    QByteArray earlyZero(300, 'a');
    // Index 255 is the last of the first 256 bytes, so this pins the exact edge: one position
    // later and the kind would be text.
    earlyZero[255] = '\0';
    struct Case {
        const char* what;
        std::optional<QByteArray> bytes; // none: no file
        ProviderFile kind;
    };
    for (const Case& c : {Case{"missing file", std::nullopt, ProviderFile::text}, Case{"rule set", zstd, ProviderFile::ruleSet},
                          Case{"zero in the first 256", earlyZero, ProviderFile::binary},
                          Case{"zero only after 255", lateZero, ProviderFile::text},
                          Case{"yaml", QByteArray("proxies: []\n"), ProviderFile::text}}) {
        // Named after the case, so each has a file of its own and the missing one really has none.
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        if (c.bytes)
            writeProviderFixture(path, *c.bytes);
        EXPECT_EQ(probeProviderFile(path), c.kind) << c.what;
    }
    // No path at all, or an empty one, is binary, whereas a real path without a file is text, as
    // the first case shows. The two must not be merged.
    EXPECT_EQ(probeProviderFile(std::nullopt), ProviderFile::binary);
    EXPECT_EQ(probeProviderFile(QString()), ProviderFile::binary);
}

TEST(ExternalProviders, OnlyStrictUtf8IsText)
{
    // Characters outside ASCII, so a decoder that accepted plain ASCII alone would fail here.
    EXPECT_EQ(decodeProviderFile(QByteArray("名前: ok")), QStringLiteral("名前: ok"));
    // Sixteen bytes with the length spelled out, because the data holds zeros: without it the
    // array would end at the first one.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    try {
        (void)decodeProviderFile(png);
        // Reached when nothing was thrown. It records a failure and returns, so the catch below
        // doesn't swallow it.
        FAIL() << "a PNG is not text";
    } catch (const util::MessageException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("This external resource is not a text file"));
    }
}

TEST(ExternalProviders, WritesStayInsideTheProviderFolder)
{
    QTemporaryDir home;
    // The folder belongs to profile 3, so the case with "/../4/" below aims at the folder of
    // another profile.
    const QString folder = providerFolderOf(home.path(), 3);
    QTemporaryDir outside;
    QDir().mkpath(folder + "/proxies");
    // Inside by its spelling, outside once followed: a path below this link has to be judged by
    // where it really leads.
    ASSERT_TRUE(QFile::link(outside.path(), folder + "/proxies/escape"));
    // The target has to exist before it is linked, so that the link leads to a real file and not
    // to nothing.
    writeProviderFixture(outside.filePath("target.yaml"), "x");
    ASSERT_TRUE(QFile::link(outside.filePath("target.yaml"), folder + "/proxies/linked.yaml"));
    // A temporary folder may itself be reached through a link, so the expected results are built
    // on the resolved folder. canonicalFilePath() is empty for a path that doesn't exist, so this
    // has to come after mkpath.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    struct Case {
        QString path;
        // The resolved path for an accepted target, none for a refused one.
        std::optional<QString> resolved;
    };
    // "new/b.yaml" is accepted though its parent doesn't exist yet, so a check that resolves the
    // whole path at once won't do. The folder itself is refused: a target must lie below it.
    for (const Case& c : {Case{folder + "/proxies/a.yaml", canonical + "/proxies/a.yaml"},
                          Case{folder + "/proxies/new/b.yaml", canonical + "/proxies/new/b.yaml"},
                          Case{folder + "/../4/proxies/a.yaml", std::nullopt},
                          Case{outside.filePath("c.yaml"), std::nullopt},
                          Case{folder + "/proxies/escape/d.yaml", std::nullopt},
                          Case{folder + "/proxies/linked.yaml", std::nullopt}, Case{folder, std::nullopt}})
        EXPECT_EQ(confinedProviderPath(c.path, folder), c.resolved) << c.path.toStdString();
}

struct ProviderActionTest : ::testing::Test {
    // A pointer, so the harness can be built in SetUp after the native library is ready and taken
    // down in TearDown.
    std::unique_ptr<ActionHarness> h;
    QString folder;
    void SetUp() override
    {
        // The editor page's text lives in the native rope.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        // Profile 1 is both the stored profile and the current one, and the folder below is built
        // for the same id.
        h = std::make_unique<ActionHarness>(std::vector<models::Profile>{fileProfile(1, QStringLiteral("Sub"))}, 1);
        folder = providerFolderOf(h->home.path(), 1);
        // A standing answer replies to providerGet by itself, echoing the requested name.
        // Side-loads and updates have none, so they wait until a test answers or fails them.
        h->core->standing[CoreMethod::providerGet] = [](const core::Json& a) {
            return core::Json{{"name", a.value("name", "")}, {"type", "Proxy"}, {"vehicle-type", "HTTP"}, {"count", 1},
                              {"update-at", "2026-01-01T00:00:00Z"}};
        };
    }
    void TearDown() override { h.reset(); }
};

TEST_F(ProviderActionTest, ASideLoadTheCoreRefusesLeavesTheFileAsItWas)
{
    const QString path = folder + "/proxies/sub.yaml";
    writeProviderFixture(path, "old");
    auto refused = spawnVoid(sideLoadProvider(*h->c, providerAt("sub", path), "proxies: []"));
    // The call has to have reached the core before it can be failed, hence the wait first.
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->count(CoreMethod::providerSideLoad) == 1; }));
    h->core->fail(CoreMethod::providerSideLoad, "config_rejected");
    ASSERT_TRUE(h->pumpUntil([&] { return refused->done; }));
    EXPECT_TRUE(refused->error);
    // The text goes to the core first and to the disk after its consent, so a refusal leaves the
    // earlier contents in place.
    EXPECT_EQ(readProviderFixture(path), QByteArray("old"));

    auto taken = spawnVoid(sideLoadProvider(*h->c, providerAt("sub", path), "proxies: []"));
    // Counts waiting calls and not calls made: the refused one is already in the total, but it no
    // longer waits.
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->waiting(CoreMethod::providerSideLoad).size() == 1; }));
    h->core->answer(CoreMethod::providerSideLoad);
    ASSERT_TRUE(h->pumpUntil([&] { return taken->done; }));
    EXPECT_FALSE(taken->error) << (taken->error ? runtime::errorText(taken->error).toStdString() : "");
    EXPECT_EQ(readProviderFixture(path), QByteArray("proxies: []"));

    // A path outside the folder never reaches the core.
    QTemporaryDir elsewhere;
    auto outside = spawnVoid(sideLoadProvider(*h->c, providerAt("sub", elsewhere.filePath("x.yaml")), "a: 1"));
    ASSERT_TRUE(h->pumpUntil([&] { return outside->done; }));
    EXPECT_TRUE(outside->error);
    // Two is the refused call plus the taken one; the path outside the folder added none.
    EXPECT_EQ(h->core->count(CoreMethod::providerSideLoad), 2);
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("x.yaml")));
}

TEST_F(ProviderActionTest, TheTextPageShowsTheFileOnTheEditorPageReadOnlyForAPreview)
{
    const QString path = folder + "/proxies/a.yaml";
    writeProviderFixture(path, "proxies:\n  - name: node 1\n");
    // The same file in both modes: the text must be equal, and read-only is the sole difference.
    for (const auto mode : {ProviderTextPage::Mode::preview, ProviderTextPage::Mode::edit}) {
        ProviderTextPage page(*h->c, providerAt("sub", path), mode);
        page.resize(400, 600);
        page.show();
        // The file is loaded after the page is shown, so the text means something once loaded()
        // holds.
        ASSERT_TRUE(h->pumpUntil([&] { return page.loaded(); }));
        EXPECT_EQ(page.text(), QStringLiteral("proxies:\n  - name: node 1\n"));
        EXPECT_EQ(page.isReadOnly(), mode == ProviderTextPage::Mode::preview);
        EXPECT_EQ(page.editorPage()->isReadOnly(), mode == ProviderTextPage::Mode::preview);
        // Putting the loaded text into the editor must not count as an edit, or leaving an
        // untouched page would bring up the question.
        EXPECT_FALSE(page.isChanged());
    }
}

TEST_F(ProviderActionTest, LeavingWithUnsavedEditsAsksToSaveDiscardOrStay)
{
    const QString path = folder + "/proxies/a.yaml";
    writeProviderFixture(path, "proxies: []\n");
    ProviderTextPage page(*h->c, providerAt("sub", path), ProviderTextPage::Mode::edit);
    page.resize(400, 600);
    page.show();
    ASSERT_TRUE(h->pumpUntil([&] { return page.loaded(); }));
    QStringList asked;
    // What the next question will be answered with: none for dismissed, false for discard, true
    // for save. The question below reads it by reference, so each step sets it just before
    // leaving.
    std::optional<bool> reply;
    // Stands in for the dialog: it notes the title and answers at once, so the test needs no
    // window to click in.
    page.setSaveQuestion([&](QString title) -> QCoro::Task<std::optional<bool>> {
        asked << title;
        co_return reply;
    });
    // Runs one attempt to leave to its end and gives its answer. An attempt without a result
    // counts as staying.
    auto leave = [&] {
        auto r = spawn(page.mayLeave());
        EXPECT_TRUE(h->pumpUntil([&] { return r->done; }));
        return r->value.value_or(false);
    };
    EXPECT_EQ(page.text(), QStringLiteral("proxies: []\n"));
    EXPECT_TRUE(leave()) << "nothing edited: leaves without asking";
    EXPECT_TRUE(asked.isEmpty());

    const QString edited = QStringLiteral("proxies:\n  - name: a\n");
    page.editorPage()->controller()->replaceText(edited);
    ASSERT_TRUE(page.isChanged());

    EXPECT_FALSE(leave()) << "a dismissed question keeps the page";
    // The question is titled with the provider's name, not with the path of its file.
    EXPECT_EQ(asked, QStringList{QStringLiteral("sub")});
    EXPECT_EQ(page.text(), edited);

    reply = false;
    // Leaving is allowed, but the page object lives on with the edited text still in it. The save
    // step below relies on that and stores this same text.
    EXPECT_TRUE(leave()) << "cancel discards the edits";
    h->pump();
    EXPECT_EQ(h->core->count(CoreMethod::providerSideLoad), 0);
    EXPECT_EQ(readProviderFixture(path), QByteArray("proxies: []\n"));

    // Confirm starts the save and keeps the page until the core has taken the text.
    reply = true;
    // The answer is no although the user agreed to save: the save has just begun, and the page
    // must not close while the core may still refuse the text.
    EXPECT_FALSE(leave());
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->waiting(CoreMethod::providerSideLoad).size() == 1; }));
    // The edit mark stays on until the core has answered, so a refused save wouldn't pass for a
    // stored one.
    EXPECT_TRUE(page.isChanged());
    h->core->answer(CoreMethod::providerSideLoad);
    ASSERT_TRUE(h->pumpUntil([&] { return readProviderFixture(path) == edited.toUtf8(); }));
    ASSERT_TRUE(h->pumpUntil([&] { return !page.isChanged(); }));
    EXPECT_TRUE(leave());
    // Asked when dismissed, when discarding and when saving. The first and the last attempt to
    // leave had no unsaved edits and asked nothing.
    EXPECT_EQ(asked.size(), 3) << "saved text leaves without asking again";
}

TEST_F(ProviderActionTest, UpdateAllRunsFourAtATimeAndReportsEachFailure)
{
    std::vector<models::ExternalProvider> list;
    // Six providers, p0 to p5, are two more than may run at once, so p4 and p5 have to wait for a
    // free place.
    for (int i = 0; i < 6; ++i)
        list.push_back(providerAt(QStringLiteral("p%1").arg(i), folder + QStringLiteral("/proxies/p%1").arg(i)));
    auto run = spawn(updateProviders(*h->c, list));
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->waiting(CoreMethod::providerUpdate).size() == 4; }));
    // One more pump after four are waiting gives a fifth call the chance to appear, which the next
    // check would catch.
    h->pump();
    EXPECT_EQ(h->core->count(CoreMethod::providerUpdate), 4) << "never more than four at once";
    // Goes to the oldest waiting call, p0. That frees one place and p4 starts: five calls made,
    // four waiting (p1 to p4). A failure therefore frees its place just as a success does.
    h->core->fail(CoreMethod::providerUpdate, "http_error", "404");
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->count(CoreMethod::providerUpdate) == 5; }));
    EXPECT_EQ(h->core->waiting(CoreMethod::providerUpdate).size(), 4u);
    // Answers p1, now the oldest, and the last provider, p5, takes its place as the sixth call.
    h->core->answer(CoreMethod::providerUpdate);
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->count(CoreMethod::providerUpdate) == 6; }));
    h->core->fail(CoreMethod::providerUpdate, "http_error", "500");
    // Answers whatever is left until the run ends. The second half of the condition stops the wait
    // when the run finishes with no call open, and a wait that gives up ends the loop instead of
    // spinning.
    while (!run->done && h->pumpUntil([&] { return !h->core->waiting(CoreMethod::providerUpdate).empty() || run->done; }))
        h->core->answerAll(CoreMethod::providerUpdate);
    ASSERT_TRUE(h->pumpUntil([&] { return run->done; }));
    ASSERT_TRUE(run->value);
    // The result lists just the failures, in the order of the providers: two of six.
    ASSERT_EQ(run->value->size(), 2u);
    EXPECT_EQ((*run->value)[0].label, QStringLiteral("p0"));
    EXPECT_EQ((*run->value)[1].label, QStringLiteral("p2")) << "the answers went to the oldest calls: p0 failed, p1 passed, p2 failed";
}

TEST(ExternalProviders, RowSubtitleAndUsage)
{
    models::ExternalProvider rules = providerAt("r", "");
    rules.type = QStringLiteral("Rule");
    // A count of 1 has to give the singular, "1 rule".
    rules.count = 1;
    EXPECT_EQ(providerSubtitleOf(rules), QStringLiteral("1 rule"));
    models::ExternalProvider metered = providerAt("m", "");
    metered.count = 1200;
    metered.subscriptionInfo = models::SubscriptionInfo{};
    EXPECT_EQ(providerSubtitleOf(metered), QStringLiteral("1.2K proxies")) << "a total of 0 is no usage";
    EXPECT_EQ(providerUsageOf(metered), std::nullopt);
    metered.subscriptionInfo->total = 100;
    // 150 used of 100 would be 1.5; the share stops at 1.0, so a bar drawn from it can't run over
    // its end.
    metered.subscriptionInfo->upload = 150;
    EXPECT_EQ(providerUsageOf(metered), std::optional<double>(1.0));
}

TEST(ExternalProviders, SubscriptionInfoClosesWithItsOneConfirmAction)
{
    vantor_ui::testing::RoutesWindow w;
    // A base route lies under the dialog, so there is something to return to when it closes.
    w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    // The shared dialogs find their navigator through this global, so it has to be set before one
    // is shown.
    vantor_ui::setRootNavigator(w.navigator);
    const auto t = l10n::currentAppLocalizations();
    auto* dialog = providerSubscriptionInfoDialog({.upload = 1, .download = 2, .total = 10});
    EXPECT_EQ(dialog->args().title, t.subscriptionInfo());
    EXPECT_EQ(dialog->args().contentPadding, std::optional<QMarginsF>(QMarginsF(16, 12, 16, 12)));
    QStringList actions;
    for (QWidget* action : dialog->args().actions)
        actions << vantor_ui::AlertDialog::actionLabel(action);
    // Asserted because the click further down takes the first action of this list.
    ASSERT_EQ(actions, QStringList{t.confirm()});

    auto shown = spawn(ui::Dialogs::instance().showCommonDialog<bool>(dialog));
    w.settle();
    // The cast gives null for a route of another kind, so this checks that a dialog route is on
    // top, not merely some route.
    ASSERT_NE(qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute()), nullptr);
    QTest::mouseClick(dialog->args().actions.front(), Qt::LeftButton);
    w.settle();
    w.flush();
    EXPECT_EQ(qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute()), nullptr) << "Confirm closes it";
    // The coroutine that showed the dialog has to resume when it closes; one still waiting would
    // mean the route went away without giving its result.
    EXPECT_TRUE(shown->done);
    // The navigator belongs to the local window, so the global is cleared before that window is
    // destroyed; a later test would otherwise find a dangling pointer.
    vantor_ui::setRootNavigator(nullptr);
}

TEST_F(ProviderActionTest, TheMenuOffersEditOrPreviewFirstThenUploadSyncAndInfo)
{
    const l10n::AppLocalizations t;
    ExternalProvidersView view(*h->c, {});
    // Takes the file kind as an argument, so the menu can be checked for text, rule sets and
    // binary files without putting such files on disk.
    auto labels = [&](const models::ExternalProvider& p, ProviderFile file) {
        QStringList out;
        for (const auto& item : view.menuItemsOf(p, file))
            out << item->label;
        return out;
    };
    models::ExternalProvider http = providerAt("sub", folder + "/proxies/a.yaml");
    http.subscriptionInfo = models::SubscriptionInfo{.upload = 1, .download = 1, .total = 10};
    EXPECT_EQ(labels(http, ProviderFile::text), (QStringList{t.edit(), t.upload(), t.sync(), t.subscriptionInfo()}));
    models::ExternalProvider rules = providerAt("rules", folder + "/rules/r.mrs");
    rules.type = QStringLiteral("Rule");
    // A local file has no source to fetch from, so sync is missing from the menus below. There is
    // no subscription info either, as none was set.
    rules.vehicleType = QStringLiteral("File");
    EXPECT_EQ(labels(rules, ProviderFile::ruleSet), (QStringList{t.preview(), t.upload()}));
    // A binary file can be neither edited nor previewed, which leaves the upload alone.
    EXPECT_EQ(labels(rules, ProviderFile::binary), QStringList{t.upload()});

    // A file rule provider at the file of a stored remote rule provider is synced through it.
    models::ClashProvider remote;
    remote.id = 1;
    remote.label = QStringLiteral("Remote");
    remote.url = QStringLiteral("https://rules.example.net/r.yaml");
    // Blocks until the write is through, so the row is stored before the view is given its
    // providers.
    runtime::blockOn(h->database.sql().write([remote](sql::Connection& c, sql::UpdateSink& s) {
        database::putAllClashProviders(c, s, {remote}, false);
    }));
    models::ExternalProvider mirror = rules;
    mirror.name = QStringLiteral("mirror");
    // The path is worked out from the stored provider and the harness's home, so the two meet by
    // file. The name "mirror" has nothing in common with "Remote".
    mirror.path = remote.corePath(h->home.path());
    view.setProviders({rules, mirror});
    // The stored providers reach the view some time after the call, so the sync entry is waited
    // for before the whole menu is compared.
    ASSERT_TRUE(h->pumpUntil([&] { return labels(mirror, ProviderFile::ruleSet).contains(t.sync()); }));
    EXPECT_EQ(labels(mirror, ProviderFile::ruleSet), (QStringList{t.preview(), t.upload(), t.sync()}));
    // The counter-check: the same type and vehicle at another path gains no sync, so the match
    // isn't made for file rule providers in general.
    EXPECT_EQ(labels(rules, ProviderFile::ruleSet), (QStringList{t.preview(), t.upload()}));
}
