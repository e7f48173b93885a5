// The MITM module actions on a temporary home: saves with downloaded resources, attachments,
// the enabled rule and the clean-up of unclaimed files.
#include "action_test_support.h"
#include "loopback_server.h"

#include "config/mitm_edit.h"
#include "database/resource_notifiers.h"
#include "database/resource_rows.h"
#include "l10n/app_localizations.h"
#include "providers/mitm_module_action.h"
#include "util/message_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using models::MitmModule;

namespace {

// The address goes last on the line, as the whole value of script-path, so a query such as ?v=1
// stays part of it.
QString scriptLine(const QString& name, const QString& url)
{
    return name + QStringLiteral(" = type=http-response,pattern=^https://api\\.example\\.com/,script-path=") + url;
}

// A module text declaring one script per address.
QString moduleText(const QStringList& scriptUrls, const QString& name = QStringLiteral("Ads"))
{
    // The name and description lines are what the create test reads back from the saved module;
    // the edit test passes another name to see that the new text took effect.
    QString text = QStringLiteral("#!name=") + name + QStringLiteral("\n#!desc=Blocks ads\n[MITM]\nhostname = api.example.com\n");
    // An empty list leaves the section out altogether, which gives the module with no scripts that
    // the "disabled stays so" case edits to.
    if (!scriptUrls.isEmpty())
        text += QStringLiteral("[Script]\n");
    // Numbered names (s0, s1) keep the entries apart, even when two scripts have the same content.
    for (int i = 0; i < scriptUrls.size(); ++i)
        text += scriptLine(QStringLiteral("s") + QString::number(i), scriptUrls[i]) + u'\n';
    return text;
}

// Gives each test its own harness and home folder and swaps the download step for a lookup in
// remote. Actions are coroutines, so tests run them through finish or finishVoid, which pump the
// harness until the task ends.
struct MitmModuleActionTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;
    // Keeps the module list listened to for the whole test, so repeated reads see one live list.
    reactive::Subscription list;
    // What a resource address answers; absent addresses fail.
    std::map<QString, QByteArray> remote;
    // Addresses in the order they were asked for. Failed ones count too, because the address is
    // recorded before the lookup.
    std::vector<QString> fetched;

    void SetUp() override
    {
        // Tests compare English text, such as the message for a file over the limit, so the
        // language is fixed first.
        l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
        h = std::make_unique<ActionHarness>();
        list = h->c->listen(database::mitmModulesProvider, [] { });
        // The body is a coroutine, so the throw for an absent address is kept in the task and
        // reaches whoever awaits it, as a failed download would.
        action()->setFetchForTesting([this](QString url) -> QCoro::Task<QByteArray> {
            fetched.push_back(url);
            const auto it = remote.find(url);
            if (it == remote.end())
                throw util::MessageException(QStringLiteral("unreachable"));
            co_return it->second;
        });
        // The list loads asynchronously. modules() takes its value without a check, so no test may
        // start before there is one.
        ASSERT_TRUE(h->pumpUntil([&] { return h->c->read(database::mitmModulesProvider.notifier())->valueOrNull(); }));
    }
    void TearDown() override
    {
        // The subscription came from the harness's container, so it is closed before the harness
        // goes.
        list.close();
        h.reset();
    }
    std::shared_ptr<MitmModulesAction> action() { return h->c->read(mitmModulesActionProvider.notifier()); }
    std::vector<MitmModule> modules() { return h->c->read(database::mitmModulesProvider.notifier())->value(); }
    // Reads the rows from the database and not from the list in memory. A change shows in the list
    // first, so tests poll this with pumpUntil.
    std::vector<MitmModule> storedModules()
    {
        return runtime::blockOn(h->database.sql().read([](sql::Connection& c) { return database::queryMitmModules(c); }));
    }
    QString dir(const char* leaf) const { return h->home.filePath(QStringLiteral("mitm/") + QString::fromLatin1(leaf)); }
    // Names come sorted and without subfolders, so whole lists can be compared whatever order the
    // file system gives.
    QStringList files(const char* leaf) const { return QDir(dir(leaf)).entryList(QDir::Files, QDir::Name); }
    void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        // The marker tells a file that is absent from one that is there but empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs a task to its end and hands back its result. An error inside the task is thrown again
    // here, so a test can catch it as if the call were synchronous.
    template<typename T>
    T finish(QCoro::Task<T> task)
    {
        auto o = spawn(std::move(task));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so need a
        // void function.
        EXPECT_TRUE(h->pumpUntil([&] { return o->done; }));
        if (o->error)
            std::rethrow_exception(o->error);
        return *o->value;
    }
    void finishVoid(QCoro::Task<void> task)
    {
        auto o = spawnVoid(std::move(task));
        EXPECT_TRUE(h->pumpUntil([&] { return o->done; }));
        if (o->error)
            std::rethrow_exception(o->error);
    }
    // Lets the clean-up a save started run to its end.
    void settle()
    {
        // A clean-up that finds nothing to delete leaves no sign to wait for, so this pumps a
        // fixed amount instead of polling a condition.
        h->pump(40);
    }
};

TEST_F(MitmModuleActionTest, CreateStoresTheTextAndResourcesAndPlacesTheModuleFirst)
{
    // An earlier module has to exist, or the placing of the new one at the front could not be
    // seen.
    finish(action()->create(QStringLiteral("[MITM]\nhostname = a.com")));
    // Two addresses with equal bytes: one has an upper-case extension and a query, the other
    // neither.
    remote[QStringLiteral("https://s.example/a.JS?v=1")] = "function a(){}";
    remote[QStringLiteral("https://s.example/same.js")] = "function a(){}";
    const QString text = moduleText({QStringLiteral("https://s.example/a.JS?v=1"), QStringLiteral("https://s.example/same.js")});
    const MitmModule created = finish(action()->create(text));

    EXPECT_EQ(created.name, QStringLiteral("Ads"));
    EXPECT_EQ(created.description, QStringLiteral("Blocks ads"));
    EXPECT_EQ(created.scripts, 2);
    EXPECT_FALSE(created.enabled) << "a new module with scripts waits for the user";
    EXPECT_FALSE(created.url.has_value());
    // The expected name is worked out from the address without its query and must still match, and
    // it ends in .js although the address says .JS. Both addresses then map to this one name.
    const QString stored = config::mitmResourceName(QStringLiteral("https://s.example/a.JS"), "function a(){}");
    EXPECT_TRUE(stored.endsWith(QLatin1String(".js")));
    EXPECT_EQ(created.resources, (std::map<QString, QString>{{QStringLiteral("https://s.example/a.JS?v=1"), stored},
                                                             {QStringLiteral("https://s.example/same.js"), stored}}));
    EXPECT_EQ(read(dir("modules") + u'/' + created.fileName()), text.toUtf8());
    // The clean-up has to finish before the folders are listed, so that the lists also show it
    // left the claimed files alone.
    settle();
    EXPECT_EQ(files("resources"), QStringList{stored}) << "equal bytes are stored once";
    EXPECT_EQ(files("modules").size(), 2);

    ASSERT_EQ(modules().size(), 2u);
    EXPECT_EQ(modules().front().id, created.id);
    // The first text had no #!name line, so its module carries the default name.
    EXPECT_EQ(modules().back().name, QStringLiteral("Module"));
    EXPECT_TRUE(modules().back().enabled) << "a new module without scripts is enabled";
    ASSERT_TRUE(h->pumpUntil([&] { return storedModules().size() == 2; }));
    EXPECT_TRUE(action()->inFlight().isEmpty());
}

const QString kScriptOne = QStringLiteral("https://s.example/1.js");
const QString kScriptTwo = QStringLiteral("https://s.example/2.js");

// One edit: the scripts before and after it, whether the module was enabled before, and whether it
// should be enabled afterwards.
struct EditedScripts {
    const char* name;
    bool enabled;
    QStringList before;
    QStringList after;
    bool expected;
};

struct MitmModuleEdit : MitmModuleActionTest, ::testing::WithParamInterface<EditedScripts> { };

TEST_P(MitmModuleEdit, KeepsEnabledOnlyWithoutNewScripts)
{
    const EditedScripts& c = GetParam();
    remote[kScriptOne] = "1";
    remote[kScriptTwo] = "2";
    MitmModule m = finish(action()->create(moduleText(c.before)));
    // Creating a module with scripts leaves it disabled, so the starting state of the case is set
    // by hand and put in the list before the edit.
    m.enabled = c.enabled;
    action()->putModule(m);
    const MitmModule edited = finish(action()->edit(m, moduleText(c.after, QStringLiteral("Edited"))));
    EXPECT_EQ(edited.enabled, c.expected);
    EXPECT_EQ(edited.scripts, c.after.size());
    EXPECT_EQ(edited.name, QStringLiteral("Edited"));
    EXPECT_EQ(edited.resources.size(), std::size_t(c.after.size())) << "addresses the text dropped go";
    // The returned module and the one in the list are checked separately, since an edit could
    // return the right result without storing it.
    const auto list = modules();
    const auto stored = std::find_if(list.begin(), list.end(), [&](const MitmModule& x) { return x.id == m.id; });
    ASSERT_NE(stored, list.end());
    EXPECT_EQ(stored->enabled, c.expected) << "the list holds the saved module";
    EXPECT_EQ(stored->scripts, c.after.size());
}

// The number of scripts decides, not which ones they are: going from one to two disables the
// module, while swapping 1.js for 2.js keeps the count at one and leaves it enabled. Fewer scripts
// never enable a disabled module.
INSTANTIATE_TEST_SUITE_P(MitmModuleActionTest, MitmModuleEdit, ::testing::ValuesIn(std::vector<EditedScripts>{
    {"more scripts", true, {kScriptOne}, {kScriptOne, kScriptTwo}, false},
    {"as many", true, {kScriptOne}, {kScriptTwo}, true},
    {"fewer", true, {kScriptOne, kScriptTwo}, {kScriptOne}, true},
    {"disabled stays so", false, {kScriptOne}, {}, false},
}), kolven::case_tables::CaseName());

TEST_F(MitmModuleActionTest, FailedDownloadsKeepTheEarlierCopy)
{
    const QString kept = QStringLiteral("https://s.example/kept.js");
    const QString lost = QStringLiteral("https://s.example/lost.js");
    remote[kept] = "old";
    remote[lost] = "gone soon";
    MitmModule m = finish(action()->create(moduleText({kept, lost})));
    // An attachment is keyed by a plain name that no script line declares, and the edit is still
    // expected to keep it.
    m.resources[QStringLiteral("notes.txt")] = config::mitmResourceName(QStringLiteral("notes.txt"), "n");
    put(dir("resources") + u'/' + m.resources[QStringLiteral("notes.txt")], "n");
    action()->putModule(m);
    const QString oldName = m.resources.at(kept);
    // The clean-up started by create must be over before files are removed by hand, so the two
    // don't overlap.
    settle();
    // The lost copy's file went, so its address gets no resource; the kept one stays in use.
    QFile::remove(dir("resources") + u'/' + m.resources.at(lost));
    // With no answers left every fetch fails, and clearing the record makes the later count of 3
    // cover the edit alone.
    remote.clear();
    fetched.clear();
    const QString unsafe = QStringLiteral("https://s.example/unsafe.js");
    // From mitm/resources this name leads up to outside.js in the home folder. That file is
    // created below, so a missing file can't be the reason the entry is dropped.
    m.resources[unsafe] = QStringLiteral("../../outside.js");
    put(h->home.filePath(QStringLiteral("outside.js")), "x");
    action()->putModule(m);

    const MitmModule edited = finish(action()->edit(m, moduleText({kept, lost, unsafe})));
    EXPECT_EQ(fetched.size(), 3u);
    // Only kept has both a usable name and a file on disk, so it falls back to its old copy; lost
    // has no file and unsafe points out of the folder.
    EXPECT_EQ(edited.resources,
              (std::map<QString, QString>{{kept, oldName}, {QStringLiteral("notes.txt"), m.resources[QStringLiteral("notes.txt")]}}));
    settle();
    EXPECT_EQ(read(dir("resources") + u'/' + oldName), QByteArray("old"));
    EXPECT_EQ(files("resources").size(), 2);
}

TEST_F(MitmModuleActionTest, DownloadsGoThroughTheRequestLayerWithTheSizeCap)
{
    LoopbackServer server;
    server.answers["/s.js"] = config::testing::answer(200, "function main(){}");
    server.answers["/empty.js"] = config::testing::answer(200, "");
    // One byte over the limit, the smallest size that must be refused.
    server.answers["/big.js"] = config::testing::answer(200, QByteArray(int(kMaxMitmFileBytes) + 1, 'x'));
    // An empty function takes away the replacement set in SetUp, so the requests really reach the
    // loopback server.
    action()->setFetchForTesting({});
    const MitmModule m = finish(
        action()->create(moduleText({server.url("/s.js"), server.url("/empty.js"), server.url("/big.js")})));
    // The empty and the oversized answers yield no resource, yet the create itself succeeds.
    EXPECT_EQ(m.resources, (std::map<QString, QString>{{server.url("/s.js"),
                                                        config::mitmResourceName(server.url("/s.js"), "function main(){}")}}));
}

TEST_F(MitmModuleActionTest, AttachStoresContentOnceAndCapsTheSize)
{
    MitmModule m = finish(action()->create(QStringLiteral("[Map Local]\n^https://a\\.com/x data-type=file data=a.json")));
    finishVoid(action()->attach(m, QStringLiteral("a.json"), "{}"));
    // m is still the copy from before the first attach. Both attachments are expected afterwards,
    // so attach has to build on the stored module and not on the resources in its argument.
    finishVoid(action()->attach(m, QStringLiteral("b.JSON"), "{}"));
    const QString name = config::mitmResourceName(QStringLiteral("a.json"), "{}");
    EXPECT_EQ(modules().front().resources,
              (std::map<QString, QString>{{QStringLiteral("a.json"), name}, {QStringLiteral("b.JSON"), name}}));
    EXPECT_EQ(files("resources"), QStringList{name});

    finishVoid(action()->attach(m, QStringLiteral("full.bin"), QByteArray(int(kMaxMitmFileBytes), 'x')));
    EXPECT_EQ(modules().front().resources.size(), 3u) << "exactly the limit is accepted";
    try {
        // The error leaves through finishVoid, so the next line is reached only if the file was
        // accepted.
        finishVoid(action()->attach(m, QStringLiteral("huge.bin"), QByteArray(int(kMaxMitmFileBytes) + 1, 'x')));
        ADD_FAILURE() << "a file over the limit was attached";
    } catch (const util::MessageException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The file is larger than 16 MB"));
    }
    // The refused file must leave the three earlier attachments as they were and no action marked
    // as running.
    EXPECT_EQ(modules().front().resources.size(), 3u);
    EXPECT_TRUE(action()->inFlight().isEmpty());
}

TEST_F(MitmModuleActionTest, CleanDeletesWhatNoModuleClaims)
{
    MitmModule m = finish(action()->create(QStringLiteral("[MITM]\nhostname = a.com")));
    // Taken before the id changes below, because the file name follows the id: id 7123 gives
    // 7123.txt.
    const QString createdFile = m.fileName();
    m.id = 7123;
    m.resources = {{QStringLiteral("body.json"), QStringLiteral("aa.json")}};
    // With its new id the copy counts as a second module, which claims 7123.txt and, through
    // body.json, the resource aa.json.
    action()->putModule(m);
    ASSERT_TRUE(h->pumpUntil([&] { return storedModules().size() == 2; }));
    // A temporary file shares the fate of the file it is named after: 7123.txt.4711.tmp stays with
    // module 7123, and 99.txt.1.tmp goes because no module has id 99.
    for (const char* name : {"7123.txt", "7123.txt.4711.tmp", "99.txt", "99.txt.1.tmp"})
        put(dir("modules") + u'/' + QString::fromLatin1(name), "x");
    for (const char* name : {"aa.json", "bb.json", "aa.json.12.tmp"})
        put(dir("resources") + u'/' + QString::fromLatin1(name), "x");
    QDir().mkpath(dir("resources") + QStringLiteral("/sub"));

    finishVoid(action()->clean());
    EXPECT_EQ(files("modules"), (QStringList{createdFile, QStringLiteral("7123.txt"), QStringLiteral("7123.txt.4711.tmp")}));
    EXPECT_EQ(files("resources"), (QStringList{QStringLiteral("aa.json"), QStringLiteral("aa.json.12.tmp")}));
    EXPECT_TRUE(QFileInfo(dir("resources") + QStringLiteral("/sub")).isDir()) << "only files are swept";
}

TEST_F(MitmModuleActionTest, AnEditOfAVanishedModulePutsNothingAndItsFileGoes)
{
    // The ghost is never put in the list, as if the module had been deleted while its edit was
    // open.
    MitmModule ghost;
    ghost.id = 555;
    ghost.name = QStringLiteral("Ghost");
    const MitmModule result = finish(action()->edit(ghost, QStringLiteral("[MITM]\nhostname = a.com")));
    // The module comes back as it was passed in, without the new text's details, and the list
    // stays empty.
    EXPECT_EQ(result, ghost);
    EXPECT_TRUE(modules().empty());
    ASSERT_TRUE(h->pumpUntil([&] { return files("modules").isEmpty(); })) << "the clean-up takes the orphan file";
}

TEST_F(MitmModuleActionTest, AutoUpdateChangesNothing)
{
    MitmModule m = finish(action()->create(QStringLiteral("[MITM]\nhostname = a.com")));
    m.url = QStringLiteral("https://example.com/m.sgmodule");
    // A source address and an update time in 1970 make the module look long overdue, so an
    // unchanged list is not due to a recent update.
    m.lastUpdateTime = QDateTime::fromSecsSinceEpoch(0);
    action()->putModule(m);
    settle();
    const auto before = modules();
    fetched.clear();
    finishVoid(action()->autoUpdate());
    settle();
    EXPECT_EQ(modules(), before);
    EXPECT_TRUE(fetched.empty());
}

} // namespace

// A stored module, its downloaded resource and an attachment are private to the user: the mitm
// folders 0700, every file 0600, whatever the umask.
TEST_F(MitmModuleActionTest, StoredModulesAndResourcesArePrivateFiles)
{
    // With a umask of 0 nothing is masked out, so the modes seen below are the ones the code asked
    // for. The umask belongs to the whole process and is put back before the checks.
    const mode_t before = ::umask(0);
    remote[QStringLiteral("https://s.example/a.js")] = "function a(){}";
    const MitmModule created = finish(action()->create(moduleText({QStringLiteral("https://s.example/a.js")})));
    finishVoid(action()->attach(created, QStringLiteral("map.json"), "{}"));
    settle();
    ::umask(before);
    const auto mode = [](const QString& path) {
        struct stat st {};
        // The mask leaves only the permission bits, and -1 for a failed stat matches no expected
        // mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(h->home.filePath(QStringLiteral("mitm"))), 0700);
    for (const char* leaf : {"modules", "resources"}) {
        EXPECT_EQ(mode(dir(leaf)), 0700) << leaf;
        // Without this an empty folder would pass, since the loop below would check nothing.
        ASSERT_FALSE(files(leaf).isEmpty()) << leaf;
        for (const QString& file : files(leaf))
            EXPECT_EQ(mode(dir(leaf) + u'/' + file), 0600) << leaf << "/" << file.toStdString();
    }
}
