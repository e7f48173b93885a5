// The application update: the offer rules, the download on a loopback https server with its
// digest check, progress, cancelling and "install" (which only opens the package's folder).
#include "action_test_support.h"

#include "config/http_test_support.h"
#include "config/request.h"
#include "l10n/app_localizations.h"
#include "providers/app_update_action.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "util/message_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;

namespace {

// Keeps what the update showed; each offer waits for the test's answer.
class RecordingUpdateShell final : public AppUpdateShell {
public:
    std::vector<AppUpdateRelease> offers;
    // One completer per offer, at the same index as in offers. An offer stays open until the test
    // completes its entry: true accepts, false declines and an empty value is closing without a
    // choice.
    std::vector<core::Completer<std::optional<bool>>> answers;
    std::vector<QString> alerts;
    std::vector<QString> banners;
    std::vector<QString> failures;
    // What the failure dialog returns; true means its Download button was pressed.
    bool failureAnswer = false;
    std::vector<QUrl> opened;
    bool openerWorks = true;
    int popovers = 0;

    QCoro::Task<std::optional<bool>> showOffer(AppUpdateRelease release, bool) override
    {
        offers.push_back(release);
        answers.emplace_back();
        // The completer is copied before waiting, because a later offer can grow the vector and
        // move its elements. The copies share one result, so completing the entry in the vector
        // wakes this one.
        const auto answer = answers.back();
        co_return co_await answer.future();
    }
    QCoro::Task<void> showAlert(QString title, QString message) override
    {
        alerts.push_back(title + QStringLiteral(": ") + message);
        co_return;
    }
    void showInfoBanner(const QString& text) override { banners.push_back(text); }
    QCoro::Task<bool> showFailure(QString message) override
    {
        failures.push_back(message);
        co_return failureAnswer;
    }
    bool openExternal(const QUrl& url) override
    {
        // Recorded before the result is known, so refused attempts are in the list as well.
        opened.push_back(url);
        return openerWorks;
    }
    void showUpdatePopover() override { ++popovers; }
};

// Everything an update test needs: a temporary download directory, seams with a controlled release
// check, the recording shell, and the action read from a container holding both. The lambdas
// capture this, so a fixture must stay where it was built.
struct UpdateFixture {
    explicit UpdateFixture(std::function<void(AppUpdateSeams&)> adjust = {})
    {
        // The tests compare shown texts word for word, so the language is set to English.
        l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
        // A copy of the standalone seams is changed, not the shared object. The download function
        // stays the real one unless a test replaces it.
        auto s = std::make_shared<AppUpdateSeams>(*standaloneAppUpdateSeams());
        const QString dir = QDir(updates.path()).filePath(QStringLiteral("update"));
        // Records the installed version it was asked about, then waits for the test. nextCheck is
        // looked up when the call runs, so assigning a new completer prepares the next check.
        s->check = [this](QString installed) -> QCoro::Task<std::optional<AppUpdateRelease>> {
            installedAsked.push_back(installed);
            co_return co_await nextCheck.future();
        };
        s->updateDirectory = [dir]() -> QCoro::Task<QString> { co_return dir; };
        // Removes the directory itself and not just its contents, so a later download needs it
        // created again.
        s->clearDownloads = [this, dir]() -> QCoro::Task<void> {
            ++clears;
            QDir(dir).removeRecursively();
            co_return;
        };
        // Runs after the replacements above, so a test can override those too, and before the
        // container receives the seams.
        if (adjust)
            adjust(*s);
        seams = s;
        harness = std::make_unique<ActionHarness>(
            std::vector<models::Profile>{}, std::nullopt,
            std::vector<reactive::Override>{
                appUpdateSeamsProvider.overrideWithValue(std::shared_ptr<const AppUpdateSeams>(seams)),
                appUpdateShellProvider.overrideWithValue(std::static_pointer_cast<AppUpdateShell>(shell))});
        action = harness->c->read(appUpdateActionProvider.notifier());
    }
    [[nodiscard]] std::optional<UpdateDownload> state() const { return harness->c->read(updateDownloadStateProvider); }
    // Listing a directory that does not exist gives an empty list, so "nothing left" holds whether
    // the files or the whole directory were removed.
    [[nodiscard]] QStringList filesLeft() const
    {
        return QDir(QDir(updates.path()).filePath(QStringLiteral("update"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    // Members are destroyed from the bottom up: the action and the container go before the shell,
    // the seams and the directory they use.
    QTemporaryDir updates;
    core::Completer<std::optional<AppUpdateRelease>> nextCheck;
    std::vector<QString> installedAsked;
    int clears = 0;
    std::shared_ptr<AppUpdateSeams> seams;
    std::shared_ptr<RecordingUpdateShell> shell = std::make_shared<RecordingUpdateShell>();
    std::unique_ptr<ActionHarness> harness;
    std::shared_ptr<AppUpdateAction> action;
};

// The default digest is 64 hex digits, the length of a SHA-256, so it is well formed without
// belonging to any package. The last field is true exactly when no digest is given.
AppUpdateRelease release(const QString& version, const QString& address = QStringLiteral("https://cdn.example/k.AppImage"),
                         std::optional<QString> sha256 = QString(64, QLatin1Char('a')))
{
    return AppUpdateRelease{version, QStringLiteral("Faster start."), QUrl(address), sha256, !sha256};
}

// The release server: paths from a table (404 for others), trusted by the request layer.
class ReleaseServer {
public:
    // Looked up at each request, so a test can fill the table after the server has started.
    std::map<QByteArray, QByteArray> answers;

    ReleaseServer()
        : m_server([this](const QByteArray& path) {
            const auto it = answers.find(path);
            return it == answers.end() ? config::testing::answer(404, "missing") : it->second;
        })
    {
        EXPECT_TRUE(m_server.listening());
        config::HttpClient::setRootCertificates({config::testing::loopbackCertificate().certificate});
    }
    // The trusted roots are a static setting that would outlive the server, so the loopback
    // certificate is taken out again.
    ~ReleaseServer() { config::HttpClient::setRootCertificates({}); }
    [[nodiscard]] QString url(const QByteArray& path) const { return m_server.url(QString::fromLatin1(path)); }
    // Returned by reference so that a test can clear the record between its cases.
    [[nodiscard]] std::vector<QByteArray>& paths() { return m_server.paths; }

private:
    config::testing::TlsLoopbackServer m_server;
};

// Lower-case hex, 64 characters, the form in which a release carries its digest.
QString sha256Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(AppUpdateActionTest, TwoAutomaticChecksShareOneRequestAndShowOneOffer)
{
    UpdateFixture f;
    globalState().packageInfo.version = QStringLiteral("1.2.3");
    // Both checks are started before the answer exists, so the second finds the first still
    // waiting. A single entry in installedAsked shows that they shared the request.
    auto first = spawn(f.action->autoCheckUpdate());
    auto second = spawn(f.action->autoCheckUpdate());
    f.harness->pump();
    EXPECT_EQ(f.installedAsked, std::vector<QString>{QStringLiteral("1.2.3")});
    // The spaces around the version are deliberate: the dismissed version is expected as "v1.3.0",
    // trimmed but with its v.
    f.nextCheck.complete(release(QStringLiteral(" v1.3.0 ")));
    ASSERT_TRUE(f.harness->pumpUntil([&] { return second->done; }));
    // The second caller finishes with false while the first one's offer is still open, so it
    // neither waits for the user nor shows an offer of its own.
    EXPECT_FALSE(second->value.value_or(false));
    ASSERT_EQ(f.shell->offers.size(), 1u);
    f.shell->answers[0].complete(std::nullopt); // the cross
    ASSERT_TRUE(f.harness->pumpUntil([&] { return first->done; }));
    EXPECT_TRUE(first->value.value_or(false));
    EXPECT_TRUE(f.action->dismissedVersions().contains(QStringLiteral("v1.3.0")));

    // The check is forgotten once settled: the next one asks again.
    f.nextCheck = {};
    auto third = spawn(f.action->checkForUpdate());
    f.harness->pump();
    EXPECT_EQ(f.installedAsked.size(), 2u);
    // The failure has to reach the caller of checkForUpdate, where it ends up as the spawned
    // task's error.
    f.nextCheck.fail(std::make_exception_ptr(util::MessageException(QStringLiteral("Cannot reach the service."))));
    ASSERT_TRUE(f.harness->pumpUntil([&] { return third->done; }));
    EXPECT_TRUE(third->error);
}

TEST(AppUpdateActionTest, ClosedSkippedAndUserOffers)
{
    // One row is a first offer and what it leaves behind: whether a later automatic check offers
    // the same version again, and whether the version is stored in the settings as skipped.
    struct Case {
        const char* name;
        std::optional<bool> answer;
        bool automatic;
        bool offeredAgainAutomatically;
        bool skippedForGood;
    };
    // After an automatic check the cross silences the version for further automatic checks without
    // storing it, while skipping stores it. Declining or closing an offer the user asked for
    // leaves no trace, so the next automatic check offers it again.
    const Case cases[] = {
        {"closed with the cross", std::nullopt, true, false, false},
        {"skip this version", false, true, false, true},
        {"user check declined", false, false, true, false},
        {"user check closed", std::nullopt, false, true, false},
    };
    for (const Case& c : cases) {
        UpdateFixture f;
        // The last argument says whether the user asked for the check, hence the negation of
        // automatic.
        auto shown = spawn(f.action->checkUpdateResultHandle(release(QStringLiteral("v2.0.0")), !c.automatic));
        f.harness->pump();
        ASSERT_EQ(f.shell->offers.size(), 1u) << c.name;
        f.shell->answers[0].complete(c.answer);
        ASSERT_TRUE(f.harness->pumpUntil([&] { return shown->done; })) << c.name;
        EXPECT_TRUE(shown->value.value_or(false)) << c.name;
        EXPECT_EQ(f.harness->c->read(appSettingProvider).skippedUpdateVersions.contains("v2.0.0"), c.skippedForGood) << c.name;

        auto again = spawn(f.action->checkUpdateResultHandle(release(QStringLiteral("v2.0.0")), false));
        f.harness->pump();
        EXPECT_EQ(f.shell->offers.size() == 2u, c.offeredAgainAutomatically) << c.name;
        // An offer that did appear must be answered, otherwise its task would wait for ever and
        // the pump below would not see it finish.
        if (f.shell->offers.size() == 2u)
            f.shell->answers[1].complete(std::nullopt);
        ASSERT_TRUE(f.harness->pumpUntil([&] { return again->done; })) << c.name;

        // A user check still offers a skipped version.
        auto user = spawn(f.action->checkUpdateResultHandle(release(QStringLiteral("v2.0.0")), true));
        f.harness->pump();
        ASSERT_FALSE(f.shell->answers.empty());
        // The last completer belongs to this user check, as the earlier ones are already answered.
        // A version closed with the cross is at its second offer here, one declined in a user
        // check at its third.
        f.shell->answers.back().complete(false);
        ASSERT_TRUE(f.harness->pumpUntil([&] { return user->done; })) << c.name;
        EXPECT_TRUE(user->value.value_or(false)) << c.name;
    }

    // No release: only a user check hears of it. No offer while a package waits.
    UpdateFixture f;
    // An empty release is the check's way of saying that nothing newer exists.
    auto none = spawn(f.action->checkUpdateResultHandle(std::nullopt, true));
    ASSERT_TRUE(f.harness->pumpUntil([&] { return none->done; }));
    EXPECT_EQ(f.shell->alerts, std::vector<QString>{QStringLiteral("Check for updates: The app is already up to date")});
    f.harness->c->read(updateDownloadStateProvider.notifier())
        ->setValue(UpdateDownload{UpdateReady{"v2.0.0", "/tmp/x", "https://cdn.example/k.AppImage"}});
    // Even a check by the user returns false here: the package already waiting takes precedence
    // over the newer v2.1.0.
    auto busy = spawn(f.action->checkUpdateResultHandle(release(QStringLiteral("v2.1.0")), true));
    ASSERT_TRUE(f.harness->pumpUntil([&] { return busy->done; }));
    EXPECT_FALSE(busy->value.value_or(false));
    EXPECT_TRUE(f.shell->offers.empty());
}

TEST(AppUpdateActionTest, DownloadsOnlyThePackageThePanelDescribed)
{
    // The literal is split because E is a hex digit, and "\x7fELF" in one piece would read it as
    // part of the escape.
    const QByteArray package = QByteArray("\x7f" "ELF") + QByteArray(300'000, 'p');
    ReleaseServer server;
    server.answers["/k.AppImage"] = config::testing::answer(200, package);
    server.answers["/page"] = config::testing::answer(200, "<html>");

    // ready and requested together give three outcomes: a stored package, a failed download, and a
    // release that is opened outside the app without any download.
    struct Case {
        const char* name;
        QByteArray path;
        std::optional<QString> sha256;
        bool ready;
        bool requested;
    };
    const Case cases[] = {
        {"digest matches", "/k.AppImage", sha256Of(package), true, true},
        {"digest differs", "/k.AppImage", sha256Of("something else"), false, true},
        {"missing package", "/gone.AppImage", sha256Of(package), false, true},
        {"no digest: the release page", "/page", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        UpdateFixture f;
        // The server serves all cases, so requests of the previous one must not count for this
        // one.
        server.paths().clear();
        const QString address = server.url(c.path);
        auto shown = spawn(f.action->checkUpdateResultHandle(release(QStringLiteral("v2.0.0"), address, c.sha256), true));
        f.harness->pump();
        ASSERT_EQ(f.shell->offers.size(), 1u) << c.name;
        f.shell->answers[0].complete(true);
        // The offer's task can end while the download is still running. Where a download is
        // expected, the wait therefore goes on until the popover or a failure marks its end; the
        // release page has neither.
        ASSERT_TRUE(f.harness->pumpUntil([&] {
            return shown->done && (!c.requested || f.shell->popovers > 0 || !f.shell->failures.empty());
        })) << c.name;
        // For a release without a digest the server must see no request at all, as the address is
        // only handed to the opener.
        EXPECT_EQ(server.paths().empty(), !c.requested) << c.name;
        if (c.ready) {
            ASSERT_TRUE(f.state() && std::holds_alternative<UpdateReady>(*f.state())) << c.name;
            const auto ready = std::get<UpdateReady>(*f.state());
            // The stored name is fixed and keeps just the package kind: k.AppImage from the server
            // becomes KOLVEN-update.AppImage.
            EXPECT_EQ(QFileInfo(ready.filePath).fileName(), "KOLVEN-update.AppImage");
            QFile saved(ready.filePath);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), package);
            // Exactly one file, so the partial download has been renamed or removed.
            EXPECT_EQ(f.filesLeft(), QStringList{"KOLVEN-update.AppImage"}) << c.name;
            EXPECT_EQ(f.shell->banners,
                      std::vector<QString>{"Downloading the update. Follow its progress on the dashboard."});
            EXPECT_EQ(f.shell->popovers, 1);
            EXPECT_TRUE(f.shell->failures.empty()) << c.name;
        } else if (c.requested) {
            // A wrong digest and a 404 end alike: the state is cleared, nothing stays on disk and
            // one failure dialog is shown.
            EXPECT_EQ(f.state(), std::nullopt) << c.name;
            EXPECT_TRUE(f.filesLeft().isEmpty()) << c.name;
            EXPECT_EQ(f.shell->failures.size(), 1u) << c.name;
            EXPECT_EQ(f.shell->popovers, 0) << c.name;
        } else {
            EXPECT_EQ(f.shell->opened, std::vector<QUrl>{QUrl(address)}) << c.name;
            EXPECT_EQ(f.state(), std::nullopt) << c.name;
            EXPECT_TRUE(f.shell->banners.empty()) << c.name;
        }
    }
}

TEST(AppUpdateActionTest, ProgressIsPublishedInStepsAndCancellingLeavesNothing)
{
    // One progress report in bytes; a total of -1 means that the size is unknown.
    struct Step {
        qint64 received;
        qint64 total;
    };
    // Shared with the download function, which is installed while the fixture is built. Each run
    // replaces the contents, not the pointers.
    auto feed = std::make_shared<std::vector<Step>>();
    auto hold = std::make_shared<core::Completer<core::Unit>>();
    UpdateFixture f([feed, hold](AppUpdateSeams& s) {
        // A scripted download: it leaves a .part file, reports the prepared steps at once and then
        // waits on hold. Opening the file does not create its directory, so the .part file seen
        // later also shows that the directory was made beforehand.
        s.download = [feed, hold](std::shared_ptr<config::CancelToken> cancel, QString dir, QString name,
                                  AppUpdateSeams::Progress progress, QString, std::optional<QString>) -> QCoro::Task<QString> {
            QFile part(QDir(dir).filePath(name + QStringLiteral(".part")));
            part.open(QIODevice::WriteOnly);
            part.close();
            for (const Step& step : *feed)
                progress(step.received, step.total);
            co_await hold->future();
            // The token is looked at only after hold completes, so a test has to cancel first and
            // complete hold afterwards.
            if (cancel->isCancelled())
                throw std::runtime_error("Request cancelled");
            co_return QDir(dir).filePath(name);
        };
    });
    std::vector<std::pair<qint64, qint64>> published;
    // Only downloading states are collected; the empty and the ready state pass by unrecorded.
    auto sub = f.harness->c->listen(updateDownloadStateProvider, [&](const std::optional<UpdateDownload>& d) {
        if (d && std::holds_alternative<UpdateDownloading>(*d))
            published.emplace_back(std::get<UpdateDownloading>(*d).received, std::get<UpdateDownloading>(*d).total);
    });
    // Starts one user offer and accepts it. The first pump lets the offer appear so that it can be
    // answered, the second carries the download up to its wait on hold. The list is cleared before
    // the start, so the opening {0, 0} is part of each result.
    const auto run = [&](std::vector<Step> steps) {
        *feed = std::move(steps);
        published.clear();
        auto shown = spawn(f.action->checkUpdateResultHandle(release(QStringLiteral("v2.0.0")), true));
        f.harness->pump();
        f.shell->answers.back().complete(true);
        f.harness->pump();
        return shown;
    };

    // Without a total every MiB, with one every 1% and always at the last byte.
    (void)run({{500'000, -1}, {1'048'576, -1}, {1'500'000, -1}, {2'200'000, -1}});
    // A MiB is 1,048,576 bytes. 500,000 is below it, 1,048,576 reaches it, 1,500,000 is only
    // 451,424 further and is dropped, and 2,200,000 is more than a MiB further. The unknown total
    // is published as 0.
    EXPECT_EQ(published, (std::vector<std::pair<qint64, qint64>>{{0, 0}, {1'048'576, 0}, {2'200'000, 0}}));
    EXPECT_EQ(f.filesLeft(), QStringList{"KOLVEN-update.AppImage.part"});

    // Cancelling: no state, no partial file, nothing shown.
    f.action->cancelUpdateDownload();
    // Lets the waiting download go on, notice the cancelled token and throw; that error must not
    // turn into a failure dialog.
    hold->complete({});
    ASSERT_TRUE(f.harness->pumpUntil([&] { return !f.state(); }));
    f.harness->pump();
    EXPECT_TRUE(f.filesLeft().isEmpty());
    EXPECT_TRUE(f.shell->failures.empty());
    EXPECT_EQ(f.shell->popovers, 0);

    *hold = {};
    (void)run({{5, 1000}, {9, 1000}, {10, 1000}, {19, 1000}, {25, 1000}, {1000, 1000}});
    // With a total of 1000 a step is 10 bytes: 5 and 9 are too early, 10 is published, 19 is 9
    // further and dropped, 25 is published, and 1000 is the last byte.
    EXPECT_EQ(published, (std::vector<std::pair<qint64, qint64>>{{0, 0}, {10, 1000}, {25, 1000}, {1000, 1000}}));
    hold->complete({});
    ASSERT_TRUE(f.harness->pumpUntil([&] { return f.shell->popovers == 1; }));
}

TEST(AppUpdateActionTest, InstallOpensThePackagesFolderAndAVanishedPackageIsReported)
{
    UpdateFixture f;
    // No download runs in this test, so the directory and the package are made by hand. An empty
    // file will do, because installing only opens the folder around it.
    QDir().mkpath(QDir(f.updates.path()).filePath("update"));
    const QString path = QDir(f.updates.path()).filePath("update/KOLVEN-update.AppImage");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const UpdateReady ready{"v2.0.0", path, "https://cdn.example/k.AppImage"};
    f.harness->c->read(updateDownloadStateProvider.notifier())->setValue(UpdateDownload{ready});

    auto opened = spawnVoid(f.action->installUpdate());
    ASSERT_TRUE(f.harness->pumpUntil([&] { return opened->done; }));
    EXPECT_EQ(f.shell->opened, std::vector<QUrl>{QUrl::fromLocalFile(QFileInfo(path).absolutePath())});
    EXPECT_TRUE(f.shell->failures.empty());
    EXPECT_EQ(f.state(), std::optional<UpdateDownload>(ready)); // stays after a successful install
    // The flag has to fall again after the run, or the app would look busy installing.
    EXPECT_FALSE(f.action->installing());

    // No opener took it: the failure dialog, whose Download opens the package's address.
    f.shell->openerWorks = false;
    f.shell->failureAnswer = true;
    auto refused = spawnVoid(f.action->installUpdate());
    ASSERT_TRUE(f.harness->pumpUntil([&] { return refused->done; }));
    // The folder is tried and refused first, which brings up the dialog. Its answer then opens the
    // download address, so that address is the last entry in opened.
    EXPECT_EQ(f.shell->failures.size(), 1u);
    EXPECT_EQ(f.shell->opened.back(), QUrl("https://cdn.example/k.AppImage"));

    // The package was deleted meanwhile: the state goes and the failure dialog says so.
    QFile::remove(path);
    // With the dialog declined, the download address is not opened a second time.
    f.shell->failureAnswer = false;
    auto vanished = spawnVoid(f.action->installUpdate());
    ASSERT_TRUE(f.harness->pumpUntil([&] { return vanished->done; }));
    EXPECT_EQ(f.state(), std::nullopt);
    // The list runs on through the test: one entry from the refused opener and one from the
    // deleted package.
    ASSERT_EQ(f.shell->failures.size(), 2u);
    EXPECT_EQ(f.shell->failures.back(),
              "The update could not be installed. You can download it from the release page instead.");
}

TEST(AppUpdateActionTest, PackageNamesByKind)
{
    // The ending is matched without regard to case and without the query, and .tgz becomes
    // .tar.gz. An unsupported kind, an address without a package ending, and a bare ".deb" with no
    // name before it give no name.
    const std::pair<const char*, std::optional<QString>> names[] = {
        {"https://cdn.example/KOLVEN-2.0-x86_64.AppImage", QStringLiteral("KOLVEN-update.AppImage")},
        {"https://cdn.example/kolven_2.0_amd64.DEB", QStringLiteral("KOLVEN-update.deb")},
        {"https://cdn.example/kolven.tgz?sig=1", QStringLiteral("KOLVEN-update.tar.gz")},
        {"https://cdn.example/kolven-2.0.tar.gz", QStringLiteral("KOLVEN-update.tar.gz")},
        {"https://cdn.example/KOLVEN.pkg", QStringLiteral("KOLVEN-update.pkg")},
        {"https://cdn.example/KOLVEN.exe", std::nullopt},
        {"https://releases.example/kolven/2.0", std::nullopt},
        {"https://cdn.example/.deb", std::nullopt},
    };
    for (const auto& [address, name] : names)
        EXPECT_EQ(appUpdatePackageName(QUrl(address)), name) << address;
}
