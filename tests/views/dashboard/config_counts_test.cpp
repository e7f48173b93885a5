/*
 * Checks how a configuration document becomes counts of proxy groups, proxies and rules, and how
 * those counts reach the dashboard. The lowest tests parse bytes and files directly; the later
 * ones build a sheet or a watch on a provider container and let a background load deliver the
 * figures. The path source and the applied digest and counts are process-wide, so the fixture sets
 * them up before a test and clears the applied values afterwards. Tests write the file and the
 * digest first, then build the view, then turn the event loop until the figure they wait for
 * appears.
 */
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "providers/global_state.h"
#include "providers/runtime_state.h"
#include "platform/runtime/common_print.h"
#include "views/dashboard/config_counts.h"
#include "views/dashboard/profile_detail_sheet.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kolven::views::dashboard::ConfigCounts;
using kolven::views::dashboard::ConfigCountsWatch;
namespace providers = kolven::providers;

// The QFile closes when the helper returns, which flushes the bytes before a loader opens the same
// path. A failed open ends only this helper, not the calling test, because ASSERT_TRUE returns
// from the enclosing function.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs the event loop until done() holds (the counts come back from a worker), at most 5 s.
bool settle(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asking once more turns a timeout into false, so the caller's EXPECT_TRUE fails instead of
    // the loop hanging.
    return done();
}

class ConfigCountsTest : public ::testing::Test {
protected:
    ConfigCountsTest()
    {
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        path = dir.filePath(QStringLiteral("config.yaml"));
        // The loader asks this source for its path. The lambda holds its own copy of the string,
        // so it does not refer back to the fixture.
        kolven::views::dashboard::configCountsPathSource() = [p = path]() -> QCoro::Task<QString> { co_return p; };
        // Counts and digest live in global state and outlast a fixture; values left by an earlier
        // test could otherwise stand in for a load from the file.
        providers::globalState().appliedCounts.reset();
        providers::globalState().appliedMd5.reset();
    }
    ~ConfigCountsTest() override
    {
        providers::globalState().appliedCounts.reset();
        providers::globalState().appliedMd5.reset();
    }
    // Members are destroyed in reverse order, so the container goes before the directory that
    // holds the file.
    QTemporaryDir dir;
    QString path;
    kolven::reactive::ProviderContainer c;
};

TEST_F(ConfigCountsTest, CountsTheThreeListsOfADocument)
{
    // The expected triple is in the order proxy groups, proxies, rules: two groups, one proxy and
    // three rules give {2, 1, 3}. A key that is absent or does not hold a list counts as 0 and
    // leaves the others intact.
    const struct {
        const char* yaml;
        ConfigCounts counts;
    } cases[] = {
        {"proxy-groups: [a, b]\nproxies: [x]\nrules: [r1, r2, r3]\n", {2, 1, 3}},
        {"proxies: not-a-list\nrules: [a]\n", {0, 0, 1}},
        {"- a\n- b\n", {0, 0, 0}}, // not a map: empty
        {"", {0, 0, 0}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(kolven::views::dashboard::countConfig(QByteArray(k.yaml)), k.counts) << k.yaml;
    // The bytes FF and FE cannot occur in UTF-8, so the input is rejected even though its brackets
    // and quotes are well formed.
    EXPECT_ANY_THROW((void)kolven::views::dashboard::countConfig(QByteArray("proxies: [\"\xff\xfe\"]\n"))) << "malformed UTF-8";
    EXPECT_ANY_THROW((void)kolven::views::dashboard::countConfig(QByteArray("proxies: [a\n"))) << "malformed YAML";
}

TEST_F(ConfigCountsTest, AFileOverTheLimitIsNotReadAndOneAtTheLimitIs)
{
    using kolven::runtime::blockOn;
    EXPECT_ANY_THROW((void)blockOn(kolven::views::dashboard::countConfigFile(path))) << "missing file";

    // The limit applies to the file's size, so it is the countable length plus the encryption
    // overhead. The 17-byte prefix ends in '#', and the limit minus 17 'x' characters then form
    // one YAML comment: the size is exact while the counts stay {0, 2, 0}.
    const qint64 limit = kolven::secure::LocalConfigEncryption::kOverhead + kolven::views::dashboard::kConfigCountLimit;
    QByteArray atLimit("proxies: [a, b]\n#");
    atLimit.append(QByteArray(limit - atLimit.size(), 'x'));
    writeFile(path, atLimit);
    EXPECT_EQ(blockOn(kolven::views::dashboard::countConfigFile(path)), (ConfigCounts {0, 2, 0}));

    // One byte more is enough to be refused. The result is then nullopt with a log line, unlike
    // the missing file above, which throws.
    writeFile(path, atLimit + "\n");
    kolven::runtime::ScopedLogCapture log;
    EXPECT_EQ(blockOn(kolven::views::dashboard::countConfigFile(path)), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("more than the 8 MiB that are counted")));
}

TEST_F(ConfigCountsTest, SheetShowsZerosWhileLoadingThenTheCountsAndDashesAfterAFailure)
{
    writeFile(path, "proxy-groups: [g]\nproxies: [a, b, c]\nrules: [r]\n");
    providers::globalState().appliedMd5 = QStringLiteral("digest-1");
    {
        kolven::views::dashboard::ProfileDetailSheet sheet(c);
        // No events have run since the constructor, so the load cannot have delivered yet. The
        // figures are groups, proxies, rules and providers.
        EXPECT_EQ(sheet.figures(), (std::vector<QString> {"0", "0", "0", "0"})) << "while the first load runs";
        EXPECT_TRUE(settle([&] { return sheet.figures()[1] == QStringLiteral("3"); }));
        EXPECT_EQ(sheet.figures(), (std::vector<QString> {"1", "3", "1", "0"}));
    }
    // The counts were cached for the digest: a new view shows them without reading the file.
    QFile::remove(path);
    {
        // There is no settle() here: the counts must already be present when the constructor
        // returns, and the file is gone.
        kolven::views::dashboard::ProfileDetailSheet sheet(c);
        EXPECT_EQ(sheet.figures(), (std::vector<QString> {"1", "3", "1", "0"}));
    }
    // Another digest and no file: the load fails and every tile reads "-".
    providers::globalState().appliedMd5 = QStringLiteral("digest-2");
    kolven::runtime::ScopedLogCapture log;
    kolven::views::dashboard::ProfileDetailSheet sheet(c);
    EXPECT_TRUE(settle([&] { return sheet.figures()[0] == QStringLiteral("-"); }));
    EXPECT_EQ(sheet.figures(), (std::vector<QString> {"-", "-", "-", "-"}));
    EXPECT_TRUE(log.contains(QStringLiteral("read applied config error: ")));
}

TEST_F(ConfigCountsTest, TheSheetListsTheProvidersTheCoreReportsAndCountsTheirProxies)
{
    writeFile(path, "proxy-groups: [g]\nproxies: [a, b, c]\nrules: [r]\n");
    providers::globalState().appliedMd5 = QStringLiteral("digest-providers");
    const auto provider = [](const char* name, const char* type, int count) {
        kolven::models::ExternalProvider p;
        p.name = QString::fromLatin1(name);
        p.type = QString::fromLatin1(type);
        p.vehicleType = QStringLiteral("HTTP");
        p.count = count;
        return p;
    };
    auto notifier = c.read(providers::providersProvider.notifier());
    // The proxy count of 10 and the rule count of 5 differ so that adding the wrong one shows in
    // the proxy figure.
    notifier->setState({provider("Backup nodes", "Proxy", 10), provider("Ad hosts", "Rule", 5)});
    kolven::views::dashboard::ProfileDetailSheet sheet(c);
    sheet.resize(400, 800);
    sheet.show();
    // The groups figure comes from the file alone, so its change from 0 to 1 marks the end of the
    // load.
    EXPECT_TRUE(settle([&] { return sheet.figures()[0] == QStringLiteral("1"); }));
    // The proxy provider's ten join the three proxies; the rule provider adds none.
    EXPECT_EQ(sheet.figures(), (std::vector<QString>{"1", "13", "1", "2"}));
    EXPECT_TRUE(sheet.showsProviders());
    QStringList texts;
    // Visibility is asked relative to the sheet, which leaves out labels that exist but are hidden
    // inside it.
    for (auto* label : sheet.findChildren<vantor_ui::TextLabel*>())
        if (label->isVisibleTo(&sheet))
            texts << label->text();
    const kolven::l10n::AppLocalizations t;
    for (const QString& shown : {t.providers(), QStringLiteral("Backup nodes"), QStringLiteral("10 proxies"),
                                 QStringLiteral("Ad hosts"), QStringLiteral("5 rules")})
        EXPECT_TRUE(texts.contains(shown)) << shown.toStdString() << " in " << texts.join(QLatin1Char('|')).toStdString();

    // The core reports none: the list goes and the tile reads 0.
    notifier->setState({});
    // Read straight after setState, without turning the event loop: the sheet must follow the
    // provider synchronously.
    EXPECT_FALSE(sheet.showsProviders());
    EXPECT_EQ(sheet.figures(), (std::vector<QString>{"1", "3", "1", "0"}));
}

TEST_F(ConfigCountsTest, OnlyTheNewestLoadStoresAndAppliedCountsReplaceTheFiguresOnAGroupChange)
{
    writeFile(path, "proxies: [a]\n");
    QObject host;
    int changes = 0;
    ConfigCountsWatch watch(c, &host, [&] { ++changes; });
    // The first load has read its bytes; the second reads the new file and must win.
    writeFile(path, "proxies: [a, b]\n");
    watch.reload();
    EXPECT_TRUE(settle([&] { return changes > 0; }));
    // Twenty more rounds give the superseded load time to finish; if it still reported, changes
    // would reach 2.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(changes, 1) << "the older load is dropped";
    EXPECT_EQ(watch.counts(), (ConfigCounts {0, 2, 0}));

    // A new apply leaves its counts in the global state: the next group change shows them.
    QFile::remove(path);
    // With the file removed, 4, 50 and 900 can only come from here. Assigning them does not notify
    // the watch by itself; the groups update below does, and brings changes to 2.
    providers::globalState().appliedCounts = ConfigCounts {4, 50, 900};
    c.read(providers::groupsProvider.notifier())->setState(std::make_shared<const std::vector<kolven::models::Group>>(1));
    EXPECT_EQ(watch.counts(), (ConfigCounts {4, 50, 900}));
    EXPECT_FALSE(watch.failed());
    EXPECT_EQ(changes, 2);
}

} // namespace
