// Adding, storing, updating and removing profiles, against a loopback subscription server and a
// core answered by hand.
#include "action_test_support.h"
#include "loopback_server.h"

#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "manager/error_facts.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "util/message_exception.h"

#include <QDir>
#include <QFile>

#include "support/case_names.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using models::Profile;

namespace {

// Holds the text "proxies:", which is what the standing check in start() looks for, so a body made
// of it passes. Tests also compare stored files with it byte for byte.
const QByteArray kConfig = "proxies:\n  - name: a\n    type: ss\n";

// Records batch failures, alerts and banners; the user's text of a failure is its plain text.
class ProfileServices final : public AppServices {
public:
    std::vector<QString> banners;
    std::vector<QString> alerts;
    // One entry per batch that had failures. Empty lists are dropped in showFailures, so the size
    // counts reports and not calls.
    std::vector<std::vector<models::UpdatingMessage>> failureReports;
    void showErrorBanner(const QString& message) override { banners.push_back(message); }
    // Finishes without suspending, so an action that awaits the alert carries on at once. Title
    // and text are joined as "Add profile: HTTP 404", the form the tests match on.
    QCoro::Task<void> showAlert(QString title, QString message) override
    {
        alerts.push_back(title + QStringLiteral(": ") + message);
        co_return;
    }
    void showFailures(const std::vector<models::UpdatingMessage>& failures) override
    {
        if (!failures.empty())
            failureReports.push_back(failures);
    }
    // What the shell's services say: the typed errors in the user's language.
    QString userMessage(const std::exception_ptr& error) override
    {
        return l10n::userFacingErrorMessage(error, l10n::currentAppLocalizations());
    }
    QString tipTitle() override { return QStringLiteral("Tip"); }
};

// The shell's pickers and age-key dialog, answered from fields.
class ScriptedShell final : public ProfileShell {
public:
    // Unset fields come back as an empty optional, the same as a picker or dialog that gave no
    // answer. A test sets the field before it starts the action that asks.
    std::optional<PickedFile> file;
    std::optional<QString> qrLink;
    std::optional<QString> key;
    // Counts the dialogs rather than the keys, so a blank answer is counted too. That is how the
    // tests show that a path did or did not ask.
    int keyAsked = 0;
    int pops = 0;
    QCoro::Task<std::optional<PickedFile>> pickFile() override { co_return file; }
    QCoro::Task<std::optional<QString>> pickConfigQrCode() override { co_return qrLink; }
    QCoro::Task<std::optional<QString>> askAgeSecretKey() override
    {
        ++keyAsked;
        co_return key;
    }
    void popToFirstRoute() override { ++pops; }
};

QByteArray gzipped(const QByteArray& data)
{
    z_stream s{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own
    // format, as a server sending a gzip body would.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after deflateInit2 because it depends on those settings. With that
    // much room a single deflate call with Z_FINISH takes all the input, and the buffer is cut to
    // total_out afterwards.
    QByteArray out(int(deflateBound(&s, uLong(data.size()))), '\0');
    // The const_cast is there because next_in is a plain pointer in zlib's default build; deflate
    // only reads from it.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(int(s.total_out));
    deflateEnd(&s);
    return out;
}

// Answers held subscription requests: a path ending in /bad fails, the others are a configuration.
bool releaseSubscription(LoopbackServer& server)
{
    const bool bad = server.oldestHeldPath().endsWith("/bad");
    return server.release(bad ? config::testing::answer(500, "down") : config::testing::answer(200, kConfig));
}

// Nothing exists until a test calls start(): the harness and the action are null before that.
// Tests that seed profiles with server addresses create the LoopbackServer first, because the
// addresses come from it.
struct ProfileActionTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;
    std::shared_ptr<ProfileServices> services = std::make_shared<ProfileServices>();
    std::shared_ptr<ScriptedShell> shell = std::make_shared<ScriptedShell>();
    std::shared_ptr<ProfilesAction> action;
    // The text of each configuration the core was asked to check, in order. The last entry shows
    // the YAML an action generated, and an unchanged size shows that the core was not asked.
    std::vector<QString> validated;

    void start(std::vector<Profile> profiles = {}, std::optional<qint64> current = std::nullopt)
    {
        l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
        // The application reads the typed errors of the layers below as it starts.
        manager::installUserFacingErrorHooks();
        // The scripted shell goes in as an override when the container is built, so the action
        // finds it in place of real pickers. The cast gives the pointer the interface type that
        // the provider holds.
        h = std::make_unique<ActionHarness>(
            std::move(profiles), current,
            std::vector<reactive::Override>{
                profileShellProvider.overrideWithValue(std::static_pointer_cast<ProfileShell>(shell))});
        globalState().setServices(services);
        // The core's check: a configuration needs proxies, as the core says.
        h->core->standing[CoreMethod::configValidate] = [this](const core::Json& args) -> core::Json {
            QFile f(QString::fromStdString(args["path"].get<std::string>()));
            f.open(QIODevice::ReadOnly);
            const QByteArray text = f.readAll();
            validated.push_back(QString::fromUtf8(text));
            if (text.contains("proxies:"))
                return nullptr;
            return "configuration has no proxies";
        };
        h->core->standing[CoreMethod::proxyConvert] = [](const core::Json&) { return core::Json::array(); };
        h->core->standing[CoreMethod::profileClearEffect] = [](const core::Json&) { return core::Json(); };
        action = h->c->read(profilesActionProvider.notifier());
    }
    void TearDown() override
    {
        // The hooks are global and outlive the fixture, so they are emptied here to keep start()
        // in one test from affecting the next.
        l10n::setUserFacingErrorHooks({});
        // The action was read from the harness's container, so it is let go first and no reference
        // to it outlives that container.
        action.reset();
        h.reset();
    }
    template<typename T>
    void finish(const std::shared_ptr<Outcome<T>>& o)
    {
        ASSERT_TRUE(h->pumpUntil([&] { return o->done; }, 10000));
    }
    // Read afresh on each call and returned by value, so a list taken before an action does not
    // change with it.
    std::vector<Profile> profiles() { return h->c->read(database::profilesProvider); }
    std::optional<qint64> current() { return h->c->read(currentProfileIdProvider); }
    // Lists plain files only, and gives an empty list when the folder does not exist yet.
    // Comparing its size with the number of profiles shows up files left behind by a refused one.
    QStringList profileFiles()
    {
        return QDir(h->home.filePath(QStringLiteral("profiles"))).entryList(QDir::Files);
    }
};

// A null name leaves the key out, while an empty one writes it as an empty string. Server and type
// matter because they stand in, in that order, when the name is unusable.
core::Json linkProxy(const char* name, const char* server = "1.2.3.4", const char* type = "ss")
{
    core::Json p = {{"server", server}, {"type", type}};
    if (name)
        p["name"] = name;
    return p;
}

} // namespace

TEST(ProfileNaming, ShareLinkProxiesTakeFreeNamesAfterTheReservedOnes)
{
    // Each proxy is named in input order. The second and third "hk" become "hk-01" and "hk-02",
    // and a blank name or a bare "-12" falls back to the server, then to the type when the server
    // is empty too. The final "hk-01" finds its name already given out and becomes "hk-01-01", not
    // "hk-03".
    const std::vector<core::Json> in = {linkProxy("hk"), linkProxy("hk"), linkProxy("hk"), linkProxy("DIRECT"), linkProxy(" "),
                                        linkProxy("-12", "5.6.7.8"), linkProxy("", "", "vmess"), linkProxy("GLOBAL"),
                                        linkProxy("hk-01")};
    QStringList names;
    for (const auto& p : uniqueLinkProxies(in))
        names.push_back(QString::fromStdString(p["name"].get<std::string>()));
    EXPECT_EQ(names, (QStringList{"hk", "hk-01", "hk-02", "DIRECT-01", "1.2.3.4", "5.6.7.8", "vmess", "GLOBAL-01",
                                  "hk-01-01"}));
    // Each reserved name is tried alone, so the suffix can only come from the reservation and not
    // from a clash with another proxy.
    for (const QString& reserved : kReservedProxyNames)
        EXPECT_EQ(QString::fromStdString(uniqueLinkProxies({linkProxy(reserved.toUtf8().constData())})[0]["name"].get<std::string>()),
                  reserved + QStringLiteral("-01"));
}

TEST(ProfileLinks, OnlyWebAddressesAndShareLinksAreTaken)
{
    // The refusal text is localized, so English has to be loaded before the message can be
    // compared.
    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    for (const char* ok : {"https://sub.example.com/s?token=1", "http://10.0.0.1:8080/a", "ss://YWVzOnBhc3M@1.2.3.4:8388#hk"})
        EXPECT_NO_THROW(requireProfileLink(QString::fromLatin1(ok))) << ok;
    // Each entry but the last has a scheme that is neither http(s) nor a share link; "junk" has
    // none at all. All five must get the same message.
    for (const char* bad : {"file:///etc/passwd", "data:text/plain,proxies", "ftp://example.com/a.yaml", "javascript:x", "junk"}) {
        try {
            requireProfileLink(QString::fromLatin1(bad));
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test by itself.
            ADD_FAILURE() << bad;
        } catch (const util::MessageException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not a subscription link or a proxy share link"));
        }
    }
}

struct ProfileDueCase {
    const char* name;
    models::ProfileType type;
    bool autoUpdate;
    // Empty means the profile has never been updated, which makes a subscription with automatic
    // update on due at once.
    std::optional<qint64> updatedSecondsAgo;
    bool due;
};

class ProfileDue : public ::testing::TestWithParam<ProfileDueCase> { };

// A subscription is due once its interval has passed strictly before now; other kinds never are.
TEST_P(ProfileDue, IntervalPassedStrictlyBeforeNowOnSubscriptionsOnly)
{
    const auto& c = GetParam();
    // The clock is read once and used for both the last update and the comparison. With two
    // readings the "exactly a day" case would drift past the limit and turn due.
    const QDateTime now = QDateTime::currentDateTime();
    Profile p = Profile::normal(QString(), QStringLiteral("https://a.example/s"));
    // Only the kind changes; the web address stays. The file and custom cases therefore show that
    // the kind decides, not the presence of an address.
    p.type = c.type;
    p.autoUpdate = c.autoUpdate;
    if (c.updatedSecondsAgo)
        p.lastUpdateDate = now.addSecs(-*c.updatedSecondsAgo);
    else
        p.lastUpdateDate = std::nullopt;
    EXPECT_EQ(isProfileUpdateDue(p, now), c.due);
}

// The interval is the one Profile::normal sets, and the cases bracket it at one day: 82800 and
// 86400 seconds ago are not due, 90000 is. The last three cases have no update date, so they would
// be due if the switch or the kind were not looked at.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileDue,
                         ::testing::Values(ProfileDueCase{"25 hours ago", models::ProfileType::url, true, 25 * 3600, true},
                                           ProfileDueCase{"23 hours ago", models::ProfileType::url, true, 23 * 3600, false},
                                           ProfileDueCase{"exactly a day", models::ProfileType::url, true, 24 * 3600, false},
                                           ProfileDueCase{"never", models::ProfileType::url, true, std::nullopt, true},
                                           ProfileDueCase{"off", models::ProfileType::url, false, std::nullopt, false},
                                           ProfileDueCase{"file", models::ProfileType::file, true, std::nullopt, false},
                                           ProfileDueCase{"custom", models::ProfileType::custom, true, std::nullopt, false}),
                         kolven::case_tables::CaseName());

TEST_F(ProfileActionTest, ASubscriptionIsStoredWholeOrRefusedWithNothingHalfWritten)
{
    start();
    LoopbackServer server;
    const QByteArray info = "Subscription-Userinfo: upload=1; download=2.7; total=10; expire=abc\r\n";
    // The encoded file name is decoded to "My Sub.yaml" and becomes the label. Answers without
    // this header are labelled with the host, as the "/gzip" case shows.
    server.answers["/plain"] = config::testing::answer(200, kConfig,
                                                      info + "Content-Disposition: attachment; filename*=UTF-8''My%20Sub.yaml\r\n");
    server.answers["/gzip"] = config::testing::answer(200, gzipped(kConfig));
    server.answers["/moved"] = "HTTP/1.1 302 Found\r\nLocation: /plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    server.answers["/junk"] = config::testing::answer(200, "<html>not a config</html>");
    // 65 MB of one repeated letter packs into a small body, so the limit has to be applied to the
    // unpacked size and not to what came over the wire.
    server.answers["/bomb"] = config::testing::answer(200, gzipped(QByteArray(65LL * 1024 * 1024, 'a')));
    // Announces 400 bytes, sends 21 and closes. The text contains "proxies:", so the check of the
    // content alone would accept it; only the missing bytes give it away.
    server.answers["/cut"] = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\nproxies:\n  - {name: a";
    // 200 MB announced: refused on its head, before the body is read.
    server.answers["/huge"] = "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\nConnection: close\r\n\r\nproxies:\n";

    // The order matters because the cases add to one store: "/moved" ends at "/plain" and gets
    // "(1)" only because that label is already taken. "/missing" has no answer set above and comes
    // back as 404.
    struct Case {
        QByteArray path;
        bool stored;
        QString label;
        QString alertPart;
    } cases[] = {
        {"/plain", true, "My Sub.yaml", {}},
        {"/gzip", true, "127.0.0.1", {}},
        {"/moved", true, "My Sub.yaml(1)", {}},
        {"/missing", false, {}, "HTTP 404"},
        {"/junk", false, {}, "The address answered with a web page, not a profile."},
        {"/cut", false, {}, "The download broke off before the whole profile arrived."},
        {"/bomb", false, {}, "The file is larger than 64 MB"},
        {"/huge", false, {}, "The file is larger than 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto before = profiles().size();
        // Cleared for each case so that the count of one below belongs to this link and not to an
        // earlier failure.
        services->alerts.clear();
        finish(spawnVoid(action->addProfileFromLink(server.url(c.path))));
        if (!c.stored) {
            EXPECT_EQ(profiles().size(), before);
            // Each stored profile has one file, so the number of files must equal the number of
            // profiles. One more would be a download left behind by the refusal.
            EXPECT_EQ(std::size_t(profileFiles().size()), before);
            ASSERT_EQ(services->alerts.size(), 1u);
            EXPECT_TRUE(services->alerts[0].startsWith(QStringLiteral("Add profile: ")));
            EXPECT_TRUE(services->alerts[0].contains(c.alertPart)) << services->alerts[0].toStdString();
            continue;
        }
        ASSERT_EQ(profiles().size(), before + 1);
        const Profile added = profiles().back();
        EXPECT_EQ(added.label, c.label);
        EXPECT_EQ(added.type, models::ProfileType::url);
        QFile file(added.filePath(h->home.filePath(QStringLiteral("profiles"))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // For "/gzip" this also shows that the unpacked text is stored, not the body as it was
        // sent.
        EXPECT_EQ(file.readAll(), kConfig);
        EXPECT_TRUE(services->alerts.empty());
    }
    // The header of the first: 1, 2.7 truncated, 10, and a non-number as 0.
    const Profile first = profiles().front();
    ASSERT_TRUE(first.subscriptionInfo);
    EXPECT_EQ(first.subscriptionInfo->upload, 1);
    EXPECT_EQ(first.subscriptionInfo->download, 2);
    EXPECT_EQ(first.subscriptionInfo->total, 10);
    EXPECT_EQ(first.subscriptionInfo->expire, 0);
    // The first profile became current, the later ones did not replace it.
    EXPECT_EQ(current(), first.id);
    EXPECT_EQ(h->c->read(currentPageLabelProvider), l10n::PageLabel::profiles);
    EXPECT_GT(shell->pops, 0);
}

TEST_F(ProfileActionTest, AnAgeEncryptedSubscriptionAsksForTheKeyOnceThroughTheLinkFormOnly)
{
    start();
    LoopbackServer server;
    server.answers["/age"] = config::testing::answer(
        200, "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n");
    // Collects the key of each decrypt call. The core's answer is fixed, so the test is about when
    // a key is asked for and passed on, not about decryption itself.
    std::vector<std::string> keys;
    h->core->standing[CoreMethod::configDecrypt] = [&keys](const core::Json& args) -> core::Json {
        keys.push_back(args["age-secret-key"].get<std::string>());
        return kConfig.toStdString();
    };
    const QString ageMessage = QStringLiteral("This profile is encrypted with age and needs an age secret key to decrypt");

    // A key of spaces counts as no key. The user is asked once, nothing is stored, and the alert
    // gives the reason.
    shell->key = QStringLiteral("   ");
    finish(spawnVoid(action->addProfileFromLink(server.url("/age"))));
    EXPECT_EQ(shell->keyAsked, 1);
    EXPECT_TRUE(profiles().empty());
    ASSERT_EQ(services->alerts.size(), 1u);
    EXPECT_EQ(services->alerts[0], QStringLiteral("Add profile: ") + ageMessage);

    // The spaces around the key are trimmed before it is sent to the core and stored with the
    // profile.
    shell->key = QStringLiteral("  AGE-SECRET-KEY-1X  ");
    finish(spawnVoid(action->addProfileFromLink(server.url("/age"))));
    EXPECT_EQ(shell->keyAsked, 2);
    ASSERT_EQ(profiles().size(), 1u);
    EXPECT_EQ(profiles()[0].ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1X"));
    // Exactly one entry for two attempts: the blank key was dropped before the core was asked.
    EXPECT_EQ(keys, std::vector<std::string>{"AGE-SECRET-KEY-1X"});

    // Adding a list of links does not open the dialog, so the count stays at 2 even for a single
    // link. The failure goes into the batch report instead of an alert.
    finish(spawnVoid(action->addProfilesFromLinks({server.url("/age")})));
    EXPECT_EQ(shell->keyAsked, 2);
    EXPECT_EQ(profiles().size(), 1u);
    ASSERT_EQ(services->failureReports.size(), 1u);
    EXPECT_EQ(services->failureReports[0][0].message, ageMessage);
}

TEST_F(ProfileActionTest, ShareLinksBecomeOneProfileNamedAfterItsProxies)
{
    start();
    std::map<std::string, std::vector<core::Json>> decoded = {
        {"ss://one", {linkProxy("hk")}},
        {"ss://five", {linkProxy("hk"), linkProxy("hk"), linkProxy("DIRECT"), linkProxy(""), linkProxy("jp")}},
        {"ss://none", {}},
    };
    // Gives one list of proxies for each line, in the order of the lines. That position is what
    // lets a failure name the link that yielded nothing.
    h->core->standing[CoreMethod::shareLinkDecode] = [&decoded](const core::Json& args) {
        core::Json out = core::Json::array();
        for (const auto& line : args["lines"])
            out.push_back(decoded[line.get<std::string>()]);
        return out;
    };
    auto add = [&](QStringList links, QString label = {}) {
        return spawn(action->fromShareLinks(Profile::normal(label), std::move(links)));
    };
    auto one = add({"ss://one"});
    finish(one);
    ASSERT_TRUE(one->value);
    EXPECT_EQ(one->value->label, QStringLiteral("hk"));
    // The result is of the file kind, which isProfileUpdateDue does not take, so the automatic
    // update leaves it alone although it has an update date.
    EXPECT_EQ(one->value->type, models::ProfileType::file);
    EXPECT_TRUE(one->value->lastUpdateDate);

    auto five = add({"ss://five"});
    finish(five);
    ASSERT_TRUE(five->value);
    // With several proxies the label is the first name and the total: "hk" and 5 here. The total
    // counts the proxies after decoding, not the links, since there was just one link.
    EXPECT_EQ(five->value->label, QStringLiteral("hk and others (5 proxies)"));
    // The YAML is taken from what the core was last asked to check, so the names are those after
    // renaming: the second "hk" is "hk-01", "DIRECT" is "DIRECT-01", and the empty name is the
    // server's address.
    const QString yaml = validated.back();
    SCOPED_TRACE(yaml.toStdString());
    for (const char* name : {"hk", "hk-01", "DIRECT-01", "1.2.3.4", "jp"})
        EXPECT_TRUE(yaml.contains(QStringLiteral("name: \"") + QString::fromLatin1(name) + QStringLiteral("\""))) << name;

    // A label that is already set is kept; the name made from the proxies only fills an empty one.
    auto named = add({"ss://five"}, QStringLiteral("Mine"));
    finish(named);
    EXPECT_EQ(named->value->label, QStringLiteral("Mine"));

    auto failureText = [&](QStringList links) {
        auto o = add(std::move(links));
        finish(o);
        // Without an error this gives an empty string, so a link that wrongly succeeds fails the
        // comparison below.
        return o->error ? runtime::errorText(o->error) : QString();
    };
    EXPECT_EQ(failureText({"ss://none"}), QStringLiteral("No proxy could be read from the links"));
    EXPECT_EQ(failureText({"ss://one", "ss://none"}), QStringLiteral("No proxy could be read from ss://none"));
}

TEST_F(ProfileActionTest, SeveralLinksMakeOneProfilePerSubscriptionAndOneForAllShareLinks)
{
    start();
    LoopbackServer server;
    server.answers["/a"] = config::testing::answer(200, kConfig);
    server.answers["/b"] = config::testing::answer(200, kConfig);
    h->core->standing[CoreMethod::shareLinkDecode] = [](const core::Json& args) {
        core::Json out = core::Json::array();
        for (std::size_t i = 0; i < args["lines"].size(); ++i)
            out.push_back(core::Json::array({linkProxy("hk")}));
        return out;
    };
    // The two kinds are mixed on purpose: the three share links are gathered into one profile
    // wherever they stand and whatever their scheme. "/gone" has no answer and fails, yet "/b"
    // after it is still added.
    finish(spawnVoid(action->addProfilesFromLinks(
        {server.url("/a"), "ss://x1", "vmess://x2", server.url("/gone"), "trojan://x3", server.url("/b")})));
    std::vector<QString> labels;
    for (const auto& p : profiles())
        labels.push_back(p.label);
    // Sorted because the test is about which profiles exist, not the order in which they were
    // stored.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<QString>{"127.0.0.1", "127.0.0.1(1)", "hk and others (3 proxies)"}));
    ASSERT_EQ(services->failureReports.size(), 1u);
    ASSERT_EQ(services->failureReports[0].size(), 1u);
    // The report names the host only: the address may carry a token.
    EXPECT_EQ(services->failureReports[0][0].label, QStringLiteral("127.0.0.1"));
}

TEST_F(ProfileActionTest, AFileAndACustomProfileAreStored)
{
    start();
    shell->file = PickedFile{QStringLiteral("local.yaml"), kConfig};
    finish(spawnVoid(action->addProfileFormFile()));
    ASSERT_EQ(profiles().size(), 1u);
    EXPECT_EQ(profiles()[0].label, QStringLiteral("local.yaml"));
    EXPECT_EQ(profiles()[0].type, models::ProfileType::file);

    // Without "proxies:" the standing check answers "configuration has no proxies". The alert must
    // show the sentence written for users, not the core's words.
    shell->file = PickedFile{QStringLiteral("bad.yaml"), "rules: []\n"};
    finish(spawnVoid(action->addProfileFormFile()));
    EXPECT_EQ(profiles().size(), 1u);
    EXPECT_EQ(services->alerts.back(), QStringLiteral("Add profile: The profile holds no proxies, proxy groups or proxy providers."));

    // Past what the core's answers about it could carry: refused before the core is asked.
    const std::size_t checked = validated.size();
    // The limit plus the length of kConfig, so it is over by those few bytes. The text starts as a
    // valid configuration and the standing check would accept it, which leaves the size as the
    // only ground for refusal.
    QByteArray large = kConfig;
    large.append(QByteArray(models::kMaxProfileBytes, '#'));
    shell->file = PickedFile{QStringLiteral("large.yaml"), large};
    finish(spawnVoid(action->addProfileFormFile()));
    EXPECT_EQ(profiles().size(), 1u);
    EXPECT_EQ(services->alerts.back(), QStringLiteral("Add profile: The file is larger than 64 MB"));
    EXPECT_EQ(validated.size(), checked);

    const qint64 id = action->addCustomProfile(QStringLiteral("Edited"));
    // Stored means in the database, not only in the published list.
    const auto stored = h->storedProfiles();
    ASSERT_EQ(stored.size(), 2u);
    const Profile* storedCustom = models::getProfile(stored, id);
    ASSERT_NE(storedCustom, nullptr);
    EXPECT_EQ(storedCustom->type, models::ProfileType::custom);
    ASSERT_EQ(profiles().size(), 2u);
    EXPECT_EQ(models::getProfile(profiles(), id)->type, models::ProfileType::custom);
    // The file added first stays current, and the custom profile does not take its place. The
    // comparison goes by id because the position of the new one in the list is not fixed here.
    EXPECT_EQ(current(), profiles()[0].id == id ? profiles()[1].id : profiles()[0].id);
}

TEST_F(ProfileActionTest, OverridesOfAProfileAreReplacedAndStoredAndAnUnknownProfileIsLeftAlone)
{
    start();
    const qint64 id = action->addCustomProfile(QStringLiteral("Custom"));
    // The callback gets the present overrides and returns the full replacement, so it copies them
    // first; anything not copied would be lost.
    action->updateProfileOverrides(id, [](const models::ProfileOverrides& o) {
        models::ProfileOverrides next = o;
        next.dnsOverrideKeys.insert(models::DnsOverrideKey::enhancedMode);
        next.dns.enhancedMode = models::DnsMode::fakeIp;
        return next;
    });
    // For an id that is not stored the callback must not run at all, so running it is itself the
    // failure.
    action->updateProfileOverrides(id + 1000, [](const models::ProfileOverrides&) -> models::ProfileOverrides {
        ADD_FAILURE() << "no profile to update";
        return {};
    });
    const auto stored = h->storedProfiles();
    const Profile* custom = models::getProfile(stored, id);
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->overrides.dnsOverrideKeys.contains(models::DnsOverrideKey::enhancedMode));
    EXPECT_EQ(custom->overrides.dns.enhancedMode, models::DnsMode::fakeIp);
}

TEST_F(ProfileActionTest, DeletingTheCurrentProfileMovesToTheFirstAndTheLastStopsTheProxy)
{
    start({fileProfile(1, "One"), fileProfile(2, "Two")}, 2);
    // Creates an empty file where the profile's configuration would be, so that the deletion has
    // something to remove. The temporary QFile closes it at the end of the statement.
    QFile(fileProfile(2, "Two").filePath(h->home.filePath(QStringLiteral("profiles")))).open(QIODevice::WriteOnly);
    finish(spawnVoid(action->deleteProfile(2)));
    EXPECT_EQ(current(), 1);
    EXPECT_TRUE(profileFiles().isEmpty());

    // The start is left open on purpose: listenerStart has no standing answer, so the test waits
    // until the core has been asked and only then replies. The stop further down works the same
    // way.
    auto running = spawn(h->c->read(setupActionProvider.notifier())->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->answer(CoreMethod::listenerStart);
    finish(running);
    // The last one goes: no current profile, and the proxy is stopped.
    auto last = spawnVoid(action->deleteProfile(1));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStop).empty(); }));
    h->core->answer(CoreMethod::listenerStop);
    finish(last);
    EXPECT_FALSE(last->error);
    EXPECT_FALSE(current());
    EXPECT_TRUE(profiles().empty());
    // An empty run time is how the stopped proxy shows in the state.
    EXPECT_FALSE(h->c->read(runTimeProvider));
}

TEST_F(ProfileActionTest, AnUpdateKeepsEditsMadeMeanwhileAndADeletedProfileLeavesNoFile)
{
    LoopbackServer server;
    Profile sub = Profile::normal(QStringLiteral("Sub"), server.url("/slow/a"));
    sub.id = 7;
    Profile other = Profile::normal(QStringLiteral("Other"), server.url("/slow/b"));
    other.id = 8;
    start({sub, other}, 8);
    auto keyBusy = [&](const Profile& p) { return h->c->read(updatingKeysProvider).contains(p.updatingKey()); };

    auto renamed = spawnVoid(action->updateProfile(sub, true));
    // Waits until the server holds the request, so the rename below surely falls between the start
    // of the download and its answer.
    ASSERT_TRUE(h->pumpUntil([&] { return server.heldNow == 1; }));
    EXPECT_TRUE(keyBusy(sub));
    // Starts from the profile as it is now stored and not from sub, and changes only the label.
    Profile edited = *models::getProfile(profiles(), 7);
    edited.label = QStringLiteral("Renamed");
    h->c->read(database::profilesProvider.notifier())->put(edited);
    releaseSubscription(server);
    finish(renamed);
    EXPECT_FALSE(renamed->error);
    // The update was started with the label "Sub". Keeping "Renamed" means the result is merged
    // into the stored profile instead of writing back the copy the caller passed in.
    EXPECT_EQ(models::getProfile(profiles(), 7)->label, QStringLiteral("Renamed"));
    EXPECT_TRUE(models::getProfile(profiles(), 7)->lastUpdateDate);
    EXPECT_FALSE(keyBusy(sub));

    auto deleted = spawnVoid(action->updateProfile(other, true));
    ASSERT_TRUE(h->pumpUntil([&] { return server.heldNow == 1; }));
    auto del = spawnVoid(action->deleteProfile(8));
    // The deletion is finished before the download is answered, so the answer arrives for a
    // profile that no longer exists. It must bring back neither the entry nor the file.
    finish(del);
    releaseSubscription(server);
    finish(deleted);
    EXPECT_EQ(models::getProfile(profiles(), 8), nullptr);
    EXPECT_FALSE(QFile::exists(other.filePath(h->home.filePath(QStringLiteral("profiles")))));

    // A failed update leaves the key unmarked and the stored figures as they were.
    Profile broken = *models::getProfile(profiles(), 7);
    broken.url = server.url("/slow/bad");
    auto failed = spawnVoid(action->updateProfile(broken, true));
    ASSERT_TRUE(h->pumpUntil([&] { return server.heldNow == 1; }));
    releaseSubscription(server);
    finish(failed);
    EXPECT_TRUE(failed->error);
    EXPECT_FALSE(keyBusy(broken));
    // The new address is stored although its download failed, so the caller's edit is not lost
    // with the error.
    EXPECT_EQ(models::getProfile(profiles(), 7)->url, broken.url);
}

TEST_F(ProfileActionTest, UpdateAllRunsOneAtATimeAndStopsAtTheFirstFailure)
{
    LoopbackServer server;
    std::vector<Profile> subs;
    // Ids run from 100 to 105 and S3, id 103, is the one that fails. Three updates succeed before
    // it and two must never be asked for.
    for (int i = 0; i < 6; ++i) {
        Profile p = Profile::normal(QStringLiteral("S%1").arg(i), server.url(i == 3 ? "/slow/bad" : "/slow/ok"));
        p.id = 100 + i;
        subs.push_back(p);
    }
    subs.push_back(fileProfile(200, "Local"));
    start(subs, 200);
    auto all = spawnVoid(action->updateProfiles());
    int released = 0;
    while (released < 4) {
        // The break ends the loop when no further request arrives; without it a run that stopped
        // too early would keep the test here. The count of 4 after the loop then reports it.
        if (!h->pumpUntil([&] { return server.heldNow == 1; }))
            break;
        // Some extra turns give a second download the chance to show itself before the held one is
        // answered.
        h->pump(3);
        EXPECT_EQ(server.heldNow, 1) << "never a second download beside the first";
        if (!releaseSubscription(server))
            break;
        ++released;
    }
    finish(all);
    EXPECT_EQ(released, 4);
    EXPECT_EQ(server.heldMost, 1);
    ASSERT_TRUE(all->error) << "the failure of S3 reaches the caller";
    h->pump(3);
    EXPECT_EQ(server.heldNow, 0) << "nothing after the failure is asked for";
    for (const auto& p : profiles()) {
        if (p.type != models::ProfileType::url)
            continue;
        // Only 100, 101 and 102 have a date: 103 failed and the two after it were not tried.
        EXPECT_EQ(p.lastUpdateDate.has_value(), p.id < 103) << p.id;
    }
    // The error goes to the caller, so the batch report must stay empty or the user would be told
    // twice.
    EXPECT_TRUE(services->failureReports.empty());
    EXPECT_TRUE(h->c->read(updatingKeysProvider).isEmpty());
}

TEST_F(ProfileActionTest, TheAutomaticUpdateTakesOnlyDueSubscriptionsOneAfterAnother)
{
    LoopbackServer server;
    server.answers["/s"] = config::testing::answer(200, kConfig);
    // The harness's fake clock starts where a fresh one does.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(runtime::FakeScheduler().wallClockMs());
    auto sub = [&](qint64 id, std::optional<QDateTime> last, const char* path = "/s") {
        Profile p = Profile::normal(QStringLiteral("P%1").arg(id), server.url(path));
        p.id = id;
        p.lastUpdateDate = last;
        return p;
    };
    Profile local = fileProfile(5, "Local");
    // Automatic update is switched on for the local file so that only its kind can keep it out.
    local.autoUpdate = true;
    start({sub(1, now.addSecs(-25 * 3600)), sub(2, now.addSecs(-23 * 3600)), sub(3, std::nullopt, "/gone"),
           sub(4, std::nullopt), local});
    finish(spawnVoid(action->autoUpdateProfiles()));
    // Profiles 1, 3 and 4 in that order; number 2 was updated 23 hours ago and is skipped. The 404
    // of number 3 does not hold back number 4, unlike updateProfiles, which stops at the first
    // failure.
    EXPECT_EQ(server.paths, (std::vector<QByteArray>{"/s", "/gone", "/s"}));
    // Stored dates keep whole seconds.
    EXPECT_GT(*models::getProfile(profiles(), 1)->lastUpdateDate, now.addSecs(-60));
    EXPECT_LT(*models::getProfile(profiles(), 2)->lastUpdateDate, now.addSecs(-60));
    EXPECT_FALSE(models::getProfile(profiles(), 3)->lastUpdateDate);
    EXPECT_TRUE(models::getProfile(profiles(), 4)->lastUpdateDate);
    // Failures of the automatic run are not reported to the user; number 3 just stays without a
    // date.
    EXPECT_TRUE(services->failureReports.empty());
}

TEST_F(ProfileActionTest, GroupsAboutToBeDeletedAreReportedOnlyWhileTheProfileStillUsesThem)
{
    models::Profile custom = Profile::custom(QStringLiteral("Mine"));
    custom.id = 10;
    start({custom, fileProfile(11, "Other")});
    auto group = [](qint64 id, const char* name, QStringList members) {
        models::ProxyGroup g;
        g.id = id;
        g.name = QString::fromLatin1(name);
        g.proxies = std::move(members);
        return g;
    };
    // Groups and the rule are written straight into the database. "Keep" in profile 10 has "Used"
    // as a member, while "ElsewhereOnly" belongs to profile 10 but is named only by a rule of
    // profile 11.
    runtime::blockOn(h->database.sql().write([&](sql::Connection& c, sql::UpdateSink& s) {
        database::putProxyGroup(c, s, group(1, "Keep", {"Used"}), 10);
        database::putProxyGroup(c, s, group(2, "Used", {}), 10);
        database::putProxyGroup(c, s, group(3, "ElsewhereOnly", {}), 10);
        database::putRule(c, s, models::Rule::parse(QStringLiteral("DOMAIN,example.com,ElsewhereOnly"), 1), 11);
    }));
    auto inUse = spawn(action->groupsInUse(10, {2, 3}));
    finish(inUse);
    // Of the two groups asked about, only "Used" is still referred to within profile 10. A rule in
    // another profile does not count as a use.
    EXPECT_EQ(inUse->value, (QSet<QString>{"Used"}));
    // "Keep" refers to another group but nothing refers to it, so it may go without a report.
    auto none = spawn(action->groupsInUse(10, {1}));
    finish(none);
    EXPECT_TRUE(none->value->isEmpty());
}

TEST_F(ProfileActionTest, CheckingTextLeavesNoTemporaryFileWhateverTheCoreSays)
{
    start();
    // The temporary folder is shared with whatever else runs on the machine, so the count is
    // compared with the one taken before and not with zero.
    auto leftovers = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("kolven-validate-*")}, QDir::Files).size();
    };
    const auto before = leftovers();
    auto valid = spawn(action->validateConfigWithData(kConfig));
    finish(valid);
    // Two layers: the outer optional says the call finished with a value, the inner one holds the
    // core's complaint and is empty for a valid text.
    EXPECT_EQ(*valid->value, std::optional<QString>());
    auto invalid = spawn(action->validateConfigWithData("rules: []"));
    finish(invalid);
    EXPECT_EQ(*invalid->value, std::optional<QString>(QStringLiteral("configuration has no proxies")));
    // Without the standing answer the call stays waiting, which lets the test fail it by hand as
    // an unreachable core would.
    h->core->standing.erase(CoreMethod::configValidate);
    auto unreachable = spawn(action->validateConfigWithData(kConfig));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configValidate).empty(); }))
        << h->core->calls.size() << " calls, done " << unreachable->done;
    h->core->fail(CoreMethod::configValidate, QStringLiteral("core_unavailable"));
    finish(unreachable);
    // A core that cannot be reached is an error and not a complaint, so the caller cannot mistake
    // it for a verdict on the text. The temporary file must be gone on this path as well.
    EXPECT_TRUE(unreachable->error);
    EXPECT_EQ(leftovers(), before);
}
