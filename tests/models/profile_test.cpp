/*
 * Checks the life of a subscription profile: reading and writing its JSON, naming it, and fetching
 * and saving its content. update calls a downloader, inflates the body, refuses obvious
 * non-profiles, runs the content check and then stores the file, while saveFile covers the check
 * and storing alone. Both return a changed copy of the profile, and the tests run them to
 * completion with blockOn. A refusal at any step must leave the stored file as it was and no
 * temporary files behind.
 */
#include "models/profile.h"
#include "models/profile_content_error.h"
#include "models/models_test_support.h"

#include "util/message_exception.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using namespace kolven::models;
using kolven::runtime::blockOn;

namespace {

using kolven::test_support::j;

// A check that accepts anything: an empty optional means no complaint, while a text is the reason
// for refusal.
ProfileContentCheck accept()
{
    return [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

// Gives a marker text for a file that can't be opened, so a missing file never looks like an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Compresses in a single call, so the output buffer must be large enough before deflate starts.
QByteArray gzip(const QByteArray& data)
{
    z_stream zs {};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer in place of
    // its own format.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream, so Z_FINISH can end in one pass
    // without a loop.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    // zlib's next_in is not const by default, but deflate only reads from it, so dropping const
    // changes nothing in the input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // total_out is the real compressed length. Without this cut, the unused zero bytes would be
    // part of the body.
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Keeps temporary files of the test in a directory of its own.
struct TempHome {
    // Created before TMPDIR changes, so it lies in the usual temporary folder. It is also removed
    // after the destructor body has put the old value back.
    QTemporaryDir dir;
    QByteArray old = qgetenv("TMPDIR");
    TempHome() { qputenv("TMPDIR", dir.path().toUtf8()); }
    ~TempHome() { qputenv("TMPDIR", old); }
    // Lists files only. A QTemporaryDir made after this object lies inside the same folder, but as
    // a directory it does not count as a leftover.
    [[nodiscard]] QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files); }
};

} // namespace

TEST(Profile, ReadsMinimalJsonWithDefaults)
{
    // Only id and autoUpdateDuration are required. The id loses its fraction, and the duration is
    // in microseconds: 86400000000 is 24 hours.
    const Profile p = Profile::fromJson(j(R"({"id": 42.9, "autoUpdateDuration": 86400000000})"));
    EXPECT_EQ(p.id, 42);
    EXPECT_EQ(p.type, ProfileType::file);
    EXPECT_TRUE(p.label.isEmpty() && p.url.isEmpty() && p.ageSecretKey.isEmpty());
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_EQ(p.autoUpdateDuration, std::chrono::hours(24));
    EXPECT_TRUE(p.selectedMap.empty() && p.unfoldSet.empty());
    EXPECT_EQ(p.extendType, ExtendType::standard);
    EXPECT_EQ(p.overrides, ProfileOverrides {});
    EXPECT_EQ(p.toJson()["autoUpdateDuration"], 86400000000LL);

    // The first two documents each lack one required field. The others have both, but hold a value
    // of the wrong type or one that can't be understood.
    const char* broken[] = { R"({"autoUpdateDuration": 1})", R"({"id": 1})", R"({"id": 1, "autoUpdateDuration": 1, "type": "ftp"})",
        R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})", R"({"id": 1, "autoUpdateDuration": 1, "selectedMap": {"a": 1}})",
        R"({"id": "1", "autoUpdateDuration": 1})" };
    for (const char* b : broken)
        EXPECT_THROW(Profile::fromJson(j(b)), FormatError) << b;
}

TEST(Profile, RoundTripKeepsEveryField)
{
    Profile p = Profile::normal("Work", "https://user@example.com/sub");
    p.currentGroupName = "Proxy";
    p.lastUpdateDate = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123), Qt::UTC);
    p.subscriptionInfo = SubscriptionInfo { 1, 2, 3, 4 };
    p.selectedMap.insert("Proxy", "HK");
    // Inserted out of alphabetical order on purpose: the written list must keep insertion order,
    // Proxy before Auto.
    p.unfoldSet.insert("Proxy");
    p.unfoldSet.insert("Auto");
    p.extendType = ExtendType::script;
    p.scriptId = 7;
    p.matchTarget = "DIRECT";
    p.order = 3;
    p.overrides.ntp.enable = true;
    const Json json = p.toJson();
    // A new field changes this count, which is a reminder to give it a value above so the round
    // trip really tests it.
    EXPECT_EQ(json.size(), 17u);
    EXPECT_EQ(json["lastUpdateDate"], "2024-03-05T07:08:09.123Z");
    EXPECT_EQ(json["type"], "url");
    EXPECT_EQ(json["unfoldSet"], j(R"(["Proxy", "Auto"])"));
    EXPECT_EQ(Profile::fromJson(json), p);

    Profile local = p;
    // Without a time zone argument this is local time. The comparison is by instant, so the test
    // holds whatever zone the machine uses.
    local.lastUpdateDate = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500));
    EXPECT_EQ(Profile::fromJson(local.toJson()).lastUpdateDate, local.lastUpdateDate);
    // A repeated entry in the stored list collapses, leaving "a" and "b".
    EXPECT_EQ(Profile::fromJson(j(R"({"id": 1, "autoUpdateDuration": 1, "unfoldSet": ["a", "b", "a"]})")).unfoldSet.size(), 2u);
}

// A date read with a UTC offset is written in UTC, so a read and a write never move it.
TEST(Profile, DateWithOffsetKeepsItsInstant)
{
    const Profile read = Profile::fromJson(j(R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "2024-01-02T03:04:05.123+08:00"})"));
    // 03:04:05 at +08:00 is eight hours earlier in UTC, which falls on the previous day: 19:04:05
    // on January 1.
    const QDateTime instant(QDate(2024, 1, 1), QTime(19, 4, 5, 123), Qt::UTC);
    ASSERT_TRUE(read.lastUpdateDate);
    EXPECT_EQ(read.lastUpdateDate->toUTC(), instant);
    const Json written = read.toJson();
    EXPECT_EQ(written["lastUpdateDate"], "2024-01-01T19:04:05.123Z");
    EXPECT_EQ(Profile::fromJson(written).lastUpdateDate->toUTC(), instant);
}

TEST(Profile, ConstructorsAndLabels)
{
    const Profile file = Profile::normal();
    EXPECT_EQ(file.type, ProfileType::file);
    EXPECT_TRUE(file.autoUpdate);
    EXPECT_FALSE(file.lastUpdateDate);
    EXPECT_EQ(Profile::normal(std::nullopt, "http://a.example/x").type, ProfileType::url);
    // A custom profile has no source to fetch from, so automatic updates are off, and it is dated
    // at once. The label is kept as typed, spaces included.
    const Profile custom = Profile::custom(" Mine ");
    EXPECT_EQ(custom.type, ProfileType::custom);
    EXPECT_FALSE(custom.autoUpdate);
    EXPECT_TRUE(custom.lastUpdateDate);
    EXPECT_EQ(custom.label, " Mine ");
    // Ids must differ even for profiles made right after each other, since the file name and
    // updating key are built from them.
    EXPECT_NE(file.id, custom.id);

    Profile p = Profile::normal(std::nullopt, "http://sub.example.com:8080/path?x=1");
    // Only the host is used as a label; scheme, port, path and query are dropped.
    EXPECT_EQ(p.defaultLabel(), "sub.example.com");
    p.url = "not a web address";
    // With no host to take from the address, the id stands in. realLabel gives the same text
    // because this profile has no label.
    EXPECT_EQ(p.defaultLabel(), QString::number(p.id));
    EXPECT_EQ(p.realLabel(), QString::number(p.id));
    EXPECT_EQ(p.updatingKey(), "profile_" + QString::number(p.id));

    // A .yaml or .yml ending is recognised in either case and kept, and other labels get .yaml
    // added. A label of spaces counts as blank, so the id is used.
    struct Case {
        const char* label;
        QString expected;
    } cases[] = { { "Config.YML", "Config.YML" }, { "a.yaml", "a.yaml" }, { "Work", "Work.yaml" }, { "  ", QString::number(p.id) + ".yaml" } };
    for (const auto& c : cases) {
        p.label = c.label;
        EXPECT_EQ(p.exportFileName(), c.expected) << c.label;
    }
}

TEST(Profile, TextFormHidesTheAgeKey)
{
    Profile p = Profile::normal("x");
    p.ageSecretKey = "AGE-SECRET-KEY-1QQQQSECRET";
    const QString text = p.toString();
    EXPECT_TRUE(text.startsWith("Profile(id: "));
    EXPECT_FALSE(text.contains("SECRET-KEY"));
    // The text still shows that a key exists, without showing any part of it.
    EXPECT_TRUE(text.contains("ageSecretKey: <set>"));
    // A stored plain key (older data) is still read.
    EXPECT_EQ(Profile::fromJson(j(R"({"id": 1, "autoUpdateDuration": 1, "ageSecretKey": "AGE-SECRET-KEY-1X"})")).ageSecretKey, "AGE-SECRET-KEY-1X");
}

TEST(Profile, OptimizeLabelCountsUp)
{
    Profile a = Profile::normal("Work");
    Profile b = Profile::normal(" Work ");
    Profile c = Profile::normal("Work");
    // The profile is in the list itself, and its own entry must not count as a clash.
    EXPECT_EQ(optimizeLabel({ a }, a).label, "Work");
    // Labels are trimmed before comparing, so " Work " becomes "Work", which is taken, and gets
    // (1).
    const Profile b2 = optimizeLabel({ a, b }, b);
    EXPECT_EQ(b2.label, "Work(1)");
    EXPECT_EQ(optimizeLabel({ a, b2, c }, c).label, "Work(2)");
    Profile d = Profile::normal("Work(1)");
    // An existing counter is raised, not extended: a second "Work(1)" becomes "Work(2)" and not
    // "Work(1)(1)".
    EXPECT_EQ(optimizeLabel({ a, b2, d }, d).label, "Work(2)");
    Profile blank = Profile::normal("  ", "https://h.example/sub");
    // A label of spaces is replaced by the default label, here the host.
    EXPECT_EQ(optimizeLabel({}, blank).label, "h.example");
    EXPECT_EQ(getProfile({ a, b }, b.id)->label, " Work ");
    // An unknown id gives a null pointer, so callers must test the result before using it.
    EXPECT_EQ(getProfile({ a }, 1), nullptr);
}

TEST(Profile, SaveFileReplacesAtomicallyAndCleansUp)
{
    TempHome home;
    QTemporaryDir profiles;
    const Profile p = Profile::normal("x");
    const QString target = p.filePath(profiles.path());

    // The date is set on the returned copy; p itself is const and stays undated.
    const Profile saved = blockOn(p.saveFile("proxies: []\n", accept(), profiles.path()));
    EXPECT_TRUE(saved.lastUpdateDate);
    EXPECT_EQ(readAll(target), "proxies: []\n");

    // The check may rewrite the temporary file (a decrypted form); what it leaves is stored.
    ProfileContentCheck rewrite = [](QString path, QString) -> QCoro::Task<std::optional<QString>> {
        // The check gets the path of the temporary copy, not of the target, so truncating it here
        // does not touch the stored file.
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("rules: []\n");
        co_return std::nullopt;
    };
    (void)blockOn(p.saveFile("encrypted", rewrite, profiles.path()));
    EXPECT_EQ(readAll(target), "rules: []\n");

    // The text returned by the check becomes the message of the exception unchanged.
    ProfileContentCheck reject = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return QString("bad yaml"); };
    try {
        (void)blockOn(p.saveFile("garbage", reject, profiles.path()));
        ADD_FAILURE();
    } catch (const kolven::util::MessageException& e) {
        EXPECT_EQ(e.message(), "bad yaml");
    }
    EXPECT_EQ(readAll(target), "rules: []\n");
    // A refused copy is removed before the refusal reaches the caller.
    EXPECT_EQ(QDir(profiles.path()).entryList(QDir::Files), QStringList { QString::number(p.id) + ".yaml" });

    // The temporary copy, which the check may fill with decrypted content, is private to the user.
    const mode_t oldMask = ::umask(022);
    // The mask of 022 would let group and others read a newly created file, so the restriction
    // tested below has to come from saveFile and not from the environment. The permissions are
    // recorded inside the check because the temporary copy is gone once saveFile returns.
    QFileDevice::Permissions seen;
    ProfileContentCheck inspect = [&seen](QString path, QString) -> QCoro::Task<std::optional<QString>> {
        seen = QFile::permissions(path);
        co_return std::nullopt;
    };
    (void)blockOn(p.saveFile("secret: decrypted\n", inspect, profiles.path()));
    ::umask(oldMask);
    EXPECT_TRUE(seen & QFileDevice::ReadOwner);
    EXPECT_FALSE(seen & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_EQ(home.leftovers(), QStringList {});
    EXPECT_EQ(QDir(profiles.path()).entryList(QDir::Files), QStringList { QString::number(p.id) + ".yaml" });
}

// A sealed file (a panel's subscription, credentials inside) saved with new text stays sealed;
// a plain one stays plain.
TEST(Profile, SaveFileKeepsASealedFileSealed)
{
    using kolven::secure::LocalConfigEncryption;
    TempHome home;
    QTemporaryDir profiles;
    const QByteArray key(LocalConfigEncryption::kKeyLength, 'k');
    // The key is held by a single shared instance, so it stays set for later tests until it is
    // cleared at the end.
    LocalConfigEncryption::instance().setCachedKey(key);
    const Profile p = Profile::normal("x");
    const QString target = p.filePath(profiles.path());
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The sealed file has to exist before the save, since the form already on disk decides how
        // the new text is written.
        f.write(LocalConfigEncryption::sealWithKey("proxies: []\n", key));
    }
    (void)blockOn(p.saveFile("proxies: []\nmode: global\n", accept(), profiles.path()));
    const QByteArray stored = readAll(target);
    // Checked before opening, so a file stored as plain text fails here with a clear cause.
    ASSERT_TRUE(LocalConfigEncryption::isEncrypted(stored));
    EXPECT_EQ(LocalConfigEncryption::openWithKey(stored, key), "proxies: []\nmode: global\n");

    // This profile has another id and so no file yet. It is stored plain although a key is
    // available, which shows that having a key is not enough to cause sealing.
    const Profile plain = Profile::normal("y");
    (void)blockOn(plain.saveFile("rules: []\n", accept(), profiles.path()));
    EXPECT_EQ(readAll(plain.filePath(profiles.path())), "rules: []\n");
    LocalConfigEncryption::instance().setCachedKey({});
}

// A download that is no profile names why and where, and the file in use stays as it was.
TEST(Profile, ARejectedDownloadSaysWhyAndKeepsTheOldFile)
{
    using Reason = ProfileContentError::Reason;
    TempHome home;
    QTemporaryDir profiles;
    const Profile p = Profile::normal("x", "https://sub.example.com/a");
    const QString target = p.filePath(profiles.path());
    (void)blockOn(p.saveFile("proxies: []\n", accept(), profiles.path()));

    // checkAnswer is what the content check returns, and checked says whether it should run at
    // all. The rest is what the thrown error must report.
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> checkAnswer;
        Reason reason;
        std::optional<int> line;
        bool checked;
    };
    const Case cases[] = {
        {"broken YAML", "proxies:\n  - a\n b\n", "did not find expected '-' indicator at line 4", Reason::syntax, 4, true},
        {"a real core's wording", "x: [", "yaml: line 1: did not find expected node content", Reason::syntax, 1, true},
        {"no proxies", "just: text\n", "configuration has no proxies", Reason::noProxies, std::nullopt, true},
        {"not a configuration", "proxies: 3\n", "proxy 'a': unknown type", Reason::notConfiguration, std::nullopt, true},
        {"a web page served with 200", "\xEF\xBB\xBF\n  <!DOCTYPE html><html><body>Sign in</body></html>", std::nullopt,
         Reason::webPage, std::nullopt, false},
        {"an empty body", " \n\t", std::nullopt, Reason::empty, std::nullopt, false},
    };
    for (const Case& c : cases) {
        bool called = false;
        ProfileContentCheck check = [&](QString, QString) -> QCoro::Task<std::optional<QString>> {
            called = true;
            co_return c.checkAnswer;
        };
        // Capturing by reference works because blockOn finishes the coroutine before this loop
        // pass ends and c goes away.
        ProfileDownloader download = [&](QString) -> QCoro::Task<ProfileDownload> { co_return ProfileDownload{c.body, {}}; };
        try {
            (void)blockOn(p.update(download, check, profiles.path()));
            ADD_FAILURE() << c.name;
        } catch (const ProfileContentError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.name;
            EXPECT_EQ(e.line(), c.line) << c.name;
            // When the check answered, its text must reach the caller word for word. Refusals made
            // earlier have no such text, so only reason and line are compared.
            if (c.checkAnswer)
                EXPECT_EQ(e.message(), *c.checkAnswer) << c.name;
        }
        EXPECT_EQ(called, c.checked) << c.name;
        // Read after every case, so the row that damaged the stored file is the one named in the
        // failure.
        EXPECT_EQ(readAll(target), "proxies: []\n") << c.name;
    }
    EXPECT_EQ(home.leftovers(), QStringList {});
}

TEST(Profile, UpdateTakesLabelAndFiguresFromTheResponse)
{
    TempHome home;
    QTemporaryDir profiles;
    // The body is gzip data with no header saying so, which means it must be recognised by its
    // content. The offered name climbs out of the folder, and only its last part, "My Sub.yaml",
    // may become the label.
    ProfileDownload response { gzip("mixed-port: 7890\n"), { { "content-disposition", "attachment; filename=\"../../etc/My Sub.yaml\"" } } };
    // A copy each time: returning the captured response would move its body out after the first.
    ProfileDownloader download = [&](QString) -> QCoro::Task<ProfileDownload> { co_return ProfileDownload(response); };

    const Profile blank = Profile::normal("", "https://sub.example.com/a");
    const Profile updated = blockOn(blank.update(download, accept(), profiles.path()));
    EXPECT_EQ(updated.label, "My Sub.yaml");
    // A response without usage figures leaves a default SubscriptionInfo.
    EXPECT_EQ(updated.subscriptionInfo, SubscriptionInfo {});
    EXPECT_EQ(readAll(updated.filePath(profiles.path())), "mixed-port: 7890\n");

    const Profile named = Profile::normal("Home", "https://sub.example.com/a");
    // The downloader refers to this same response object, so the added header reaches the next
    // call without a new downloader.
    response.headers["subscription-userinfo"] = "upload=1; download=2; total=3; expire=4";
    const Profile u2 = blockOn(named.update(download, accept(), profiles.path()));
    // A label the user already has wins over the offered file name.
    EXPECT_EQ(u2.label, "Home");
    EXPECT_EQ(u2.subscriptionInfo, (SubscriptionInfo { 1, 2, 3, 4 }));
}

TEST(Profile, UpdateRefusesABodyThatInflatesPastTheBound)
{
    TempHome home;
    QTemporaryDir profiles;
    // One byte above the limit once inflated, but small when compressed, so checking the size of
    // the download alone would let it through.
    const QByteArray bomb = gzip(QByteArray(kMaxProfileBytes + 1, 'a'));
    ProfileDownloader download = [&](QString) -> QCoro::Task<ProfileDownload> { co_return ProfileDownload { bomb, {} }; };
    const Profile p = Profile::normal("Big", "https://sub.example.com/a");
    EXPECT_THROW((void)blockOn(p.update(download, accept(), profiles.path())), DecompressTooLargeError);
    // The target folder stays empty: the size is refused before anything is stored there.
    EXPECT_EQ(QDir(profiles.path()).entryList(QDir::Files), QStringList {});
}

// An empty header stands for a response without one, and an empty expected value means that no
// usable name remains.
struct DispositionCase {
    const char* name;
    std::optional<QString> header;
    std::optional<QString> expected;
};

class ProfileDispositionNames : public ::testing::TestWithParam<DispositionCase> { };

// The file name a download offers is a plain base name, or none.
TEST_P(ProfileDispositionNames, ArePlainBaseNames)
{
    EXPECT_EQ(fileNameForDisposition(GetParam().header), GetParam().expected);
}

// Decoding comes before folders are removed: "..%2F..%2Fevil.yaml" turns into "../../evil.yaml"
// and then "evil.yaml". In the other order, the encoded slashes would slip through. The encoded
// filename* form also wins over a plain filename in the same header. Backslash escapes in quoted
// names are resolved first, so the doubled ones become single folder separators, and an escaped
// quote or a semicolon inside quotes does not end the name.
INSTANTIATE_TEST_SUITE_P(Headers, ProfileDispositionNames,
    ::testing::Values(DispositionCase { "quoted name", "attachment; filename=\"sub.yaml\"", "sub.yaml" },
        DispositionCase { "encoded name", "attachment; filename*=UTF-8''%E6%B5%8B%E8%AF%95.yaml", QString::fromUtf8("测试.yaml") },
        DispositionCase { "encoded parent steps are dropped", "attachment; filename*=UTF-8''..%2F..%2Fevil.yaml; filename=x", "evil.yaml" },
        DispositionCase { "windows folders are dropped", "attachment; filename=\"C:\\\\dir\\\\a.yaml\"", "a.yaml" },
        DispositionCase { "control characters are dropped", "attachment; filename*=UTF-8''a%00b%0Ac.yaml", "abc.yaml" },
        DispositionCase { "parent folder alone", "attachment; filename=\"..\"", std::nullopt },
        DispositionCase { "quoted separators and quotes", "attachment; filename=\"sub; \\\"2\\\".yaml\"; size=3", "sub; \"2\".yaml" },
        DispositionCase { "bare parameter", "filename=bare.yaml", "bare.yaml" },
        DispositionCase { "no name", "attachment", std::nullopt },
        DispositionCase { "no header", std::nullopt, std::nullopt }),
    kolven::case_tables::CaseName());

TEST(Profile, DecompressUnlabeled)
{
    EXPECT_EQ(decompressUnlabeled(gzip("hello")), "hello");
    // The first two bytes are the gzip mark, but no valid stream follows, so the data comes back
    // unchanged instead of raising an error.
    EXPECT_EQ(decompressUnlabeled(QByteArray("\x1f\x8b garbage", 10)), QByteArray("\x1f\x8b garbage", 10));
    EXPECT_EQ(decompressUnlabeled("plain: text"), "plain: text");
    // A single byte is shorter than the gzip mark, so the test for it must not read past the end.
    EXPECT_EQ(decompressUnlabeled("x"), "x");
    EXPECT_EQ((DisabledRule { 1, 2 }.toString()), "DisabledRule(profileId: 1, ruleId: 2)");
}
