#include "panel_support.h"

#include "xboard/payload.h"
#include "xboard/profile_update.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

TEST(XBoardProfileSync, MirrorsFirstThenTheOwnAddressAndBadBodiesSkipped)
{
    PanelWorld w;
    // The first mirror is a closed port; the second serves a body that is no proxy configuration.
    Json extensions = w.config.extensions;
    // The token of the subscription address takes the place of {token}, so with token=tok the
    // second mirror is asked at /bad/tok.
    extensions["subscription"]["urls"] = Json::array(
        {"https://127.0.0.1:1/m/{token}", (w.panel.origin() + "/bad/{token}").toStdString()});
    XBoardConfig config = w.config;
    config.extensions = extensions;
    // Changing w.config alone would have no effect, since the profiles ask the controller for its
    // current configuration.
    ASSERT_TRUE(w.controller->applyRemoteConfig(config));
    w.panel.on("/bad/tok", Reply{200, "just: text\n", {}});
    w.panel.on("/sub", Reply{200, testing::kClashYaml, {}});

    const auto got = blockOn(w.profiles->download(QUrl(w.panel.origin() + "/sub?token=tok")));
    EXPECT_EQ(got.bytes, testing::kClashYaml);
    EXPECT_EQ(got.groups, (QStringList{"Proxy", "Auto"}));
    // Guards the index below, which would wrap around on a shorter log. The closed port leaves no
    // trace in the log, so the last two entries are the second mirror and the address itself.
    ASSERT_GE(w.panel.log().size(), 2u);
    const auto& log = w.panel.log();
    EXPECT_EQ(log[log.size() - 2].path, "/bad/tok");
    EXPECT_EQ(log[log.size() - 2].query, "flag=clash");
    EXPECT_EQ(log.back().path, "/sub");
    EXPECT_EQ(log.back().header("accept"), "*/*");

    // Without a token only the address itself is asked.
    const auto before = w.panel.log().size();
    (void)blockOn(w.profiles->download(QUrl(w.panel.origin() + "/sub")));
    EXPECT_EQ(w.panel.log().size(), before + 1);

    // Nothing passes: a profile failure.
    w.panel.on("/sub", Reply{200, "[]", {}});
    // "[]" is valid YAML but no proxy configuration, and with no token there is no mirror to turn
    // to.
    EXPECT_THROW((void)blockOn(w.profiles->download(QUrl(w.panel.origin() + "/sub"))), XBoardException);
}

TEST(XBoardProfileSync, EncryptedMirrorBodiesAreOpened)
{
    PanelWorld w;
    // The base64 text itself serves as the XOR key; it is not decoded first.
    const QString key = QByteArray(32, 'z').toBase64();
    Json extensions = w.config.extensions;
    extensions["subscription"] = Json{{"urls", Json::array({(w.panel.origin() + "/enc?t={token}").toStdString()})},
        {"encryption", "orange-xor"}, {"key", key.toStdString()}};
    XBoardConfig config = w.config;
    config.extensions = extensions;
    ASSERT_TRUE(w.controller->applyRemoteConfig(config));
    // A mirror body that is not in the configured form is skipped.
    w.panel.on("/enc", Reply{200, "not an envelope", {}});
    w.panel.on("/sub", Reply{200, testing::kClashYaml, {}});
    const auto got = blockOn(w.profiles->download(QUrl(w.panel.origin() + "/sub?token=abc")));
    EXPECT_EQ(got.bytes, testing::kClashYaml); // the mirror failed to open, the address itself served
    // Shows that the mirror really was tried, so the good body did not come from skipping it.
    EXPECT_EQ(w.panel.count("/enc"), 1);
}

TEST(XBoardProfileSync, APlainStoredProfileIsSealedByTheCachedCheck)
{
    PanelWorld w;
    models::Profile record = models::Profile::normal(QString("Sub"));
    record.id = 42;
    w.host->profiles[42] = record;
    // The fake host only names paths and creates no folder, so the test has to make it before
    // writing the file.
    QDir().mkpath(w.dir.path() + "/profiles");
    QFile file(w.profileFile(42));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::kClashYaml);
    file.close();

    // More than a question: it accepts the plain file and also rewrites it in sealed form, as the
    // checks below show.
    EXPECT_TRUE(blockOn(w.profiles->canUseCached(42)));
    QFile sealed(w.profileFile(42));
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    const QByteArray bytes = sealed.readAll();
    EXPECT_TRUE(secure::LocalConfigEncryption::isEncrypted(bytes));
    EXPECT_EQ(blockOn(w.encryption.open(bytes)), testing::kClashYaml);
    // The second check meets the sealed file and must accept that as well.
    EXPECT_TRUE(blockOn(w.profiles->canUseCached(42)));

    // No record, or a file that is no proxy configuration: not usable.
    EXPECT_FALSE(blockOn(w.profiles->canUseCached(43)));
    // This time the record exists, so the refusal can only come from the file's content. The
    // lookup goes by the map key 44, though the copied record still says 42.
    w.host->profiles[44] = record;
    QFile other(w.profileFile(44));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("rules: []\n");
    other.close();
    EXPECT_FALSE(blockOn(w.profiles->canUseCached(44)));
}

TEST(XBoardProfileSync, RemovalStopsTheCurrentProfileFirst)
{
    PanelWorld w;
    models::Profile record = models::Profile::normal(QString("Sub"));
    record.id = 42;
    w.host->profiles[42] = record;
    w.host->current = 42;
    blockOn(w.profiles->remove(42));
    // The running core is stopped before the file it may be using is deleted, and the runtime
    // configuration is cleared last.
    EXPECT_EQ(w.host->calls, (std::vector<std::string>{"stop", "deleteProfile", "clearInactive"}));
    w.host->calls.clear();
    blockOn(w.profiles->remove(42)); // the record is gone: only the stop and the clean-up
    EXPECT_EQ(w.host->calls, (std::vector<std::string>{"stop", "clearInactive"}));
}

} // namespace
} // namespace kolven::xboard
