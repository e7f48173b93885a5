/*
 * Checks the functions behind the inbound settings without any widget: port validation, saving and
 * resetting ports, the external controller's secret, and the proxy account. The functions that
 * change settings take a configuration and return a changed copy, so the tests feed one result
 * into the next call and compare later copies with earlier ones. Tests that compare sentences load
 * English first, because the loaded locale is global.
 */
#include "views/settings/inbound_settings.h"

#include "l10n/app_localizations.h"
#include "ui/config_rows.h"

#include <QRegularExpression>

#include "support/case_names.h"

#include <gtest/gtest.h>

namespace kolven::views::settings {
namespace {

// Ports left out become "0", which means the listener is off, so a case names only the ports it is
// about. The order is that of PortTexts: mixed, http, socks, redir, tproxy.
PortTexts texts(const char* mixed, const char* http, const char* socks = "0", const char* redir = "0",
                const char* tproxy = "0")
{
    return {QString::fromLatin1(mixed), QString::fromLatin1(http), QString::fromLatin1(socks),
            QString::fromLatin1(redir), QString::fromLatin1(tproxy)};
}

struct PortIssuesCase {
    const char* name;
    PortTexts texts;
    // Compared as a whole vector, so the issues must be listed in the order of the fields; an
    // empty list means the ports are valid.
    std::vector<std::pair<PortField, QString>> issues;
};

class PortIssues : public ::testing::TestWithParam<PortIssuesCase> { };

// Each field is checked against the others.
TEST_P(PortIssues, EachFieldAgainstTheOthers)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    EXPECT_EQ(portIssues(GetParam().texts, l10n::currentAppLocalizations()), GetParam().issues);
}

// This sentence names no field, so both sides of a conflict carry the same text, while range
// errors tell the mixed port from the others.
const QString kPortConflict = QStringLiteral("Please enter a different port");

// Both ends of the range are inclusive: 1024 and 49151 pass, 1023 and 49152 do not. Zero is exempt
// from the range and from the conflict check, as several listeners may be 0 at once, but the mixed
// port may not be 0.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortIssues,
    ::testing::Values(
        // The defaults are valid; any number of listeners may be off.
        PortIssuesCase{"the defaults", texts("7890", "0"), {}},
        PortIssuesCase{"both ends of the range", texts("1024", "49151"), {}},
        PortIssuesCase{"the mixed port cannot be off", texts("0", "0"),
                       {{PortField::mixed, QStringLiteral("Mixed port must be between 1024 and 49151")}}},
        PortIssuesCase{"empty", texts("7890", ""), {{PortField::http, QStringLiteral("Port cannot be empty")}}},
        PortIssuesCase{"just outside the range", texts("1023", "49152"),
                       {{PortField::mixed, QStringLiteral("Mixed port must be between 1024 and 49151")},
                        {PortField::http, QStringLiteral("Port must be between 1024 and 49151")}}},
        // A shared port marks both fields.
        PortIssuesCase{"mixed and http share", texts("7890", "7890"), {{PortField::mixed, kPortConflict}, {PortField::http, kPortConflict}}},
        PortIssuesCase{"socks and redir share", texts("7890", "0", "8080", "8080"),
                       {{PortField::socks, kPortConflict}, {PortField::redir, kPortConflict}}},
        PortIssuesCase{"not a number", texts("7890", "12x"), {{PortField::http, QStringLiteral("Port must be a number")}}}),
    kolven::case_tables::CaseName());

TEST(PortValidationTest, SavingAndResetWriteTheFivePortsAndNothingElse)
{
    models::PatchClashConfig config;
    // Set to something other than the default, so that a function which rebuilt the configuration
    // instead of copying it would be caught.
    config.allowLan = true;
    config.secret = QStringLiteral("kept");
    const auto saved = withPorts(config, texts("9000", "9001", "0", "9003", "0"));
    EXPECT_EQ(saved.mixedPort, 9000);
    EXPECT_EQ(saved.port, 9001);
    EXPECT_EQ(saved.socksPort, 0);
    EXPECT_EQ(saved.redirPort, 9003);
    EXPECT_TRUE(saved.allowLan);
    EXPECT_EQ(saved.secret, QStringLiteral("kept"));
    // Starts from the saved copy, whose ports are not the defaults, so the reset has something to
    // undo.
    const auto reset = withDefaultPorts(saved);
    EXPECT_EQ(portTextsOf(reset), texts("7890", "0"));
    EXPECT_TRUE(reset.allowLan);
}

TEST(ExternalControllerTest, OpeningMakesANewSecretEveryTimeAndClosingDropsIt)
{
    const QRegularExpression alnum16(QStringLiteral("^[A-Za-z0-9]{16}$"));
    const auto opened = withExternalController({}, true);
    EXPECT_EQ(opened.externalController, models::ExternalControllerStatus::open);
    EXPECT_TRUE(alnum16.match(opened.secret).hasMatch()) << opened.secret.toStdString();
    // Made from the opened copy, so there was a secret to drop.
    const auto closed = withExternalController(opened, false);
    EXPECT_EQ(closed.externalController, models::ExternalControllerStatus::close);
    EXPECT_TRUE(closed.secret.isEmpty());
    const auto reopened = withExternalController(closed, true);
    EXPECT_TRUE(alnum16.match(reopened.secret).hasMatch());
    EXPECT_NE(reopened.secret, opened.secret);
    // The core is never told of an open controller without a secret.
    EXPECT_FALSE(QString::fromStdString(reopened.toJson().dump()).contains(QStringLiteral("\"secret\":\"\"")));
}

TEST(AuthenticationTest, AnAccountIsMadeUpOnlyWhenThereIsNone)
{
    // The default configuration has no account, so switching on makes up a name of four and a
    // password of eight letters or digits.
    const auto on = withAuthenticationEnabled({}, true);
    EXPECT_TRUE(on.authentication.enable);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{4}$")).match(on.authentication.username).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$")).match(on.authentication.password).hasMatch());
    // Off keeps the account; on again keeps it too.
    const auto off = withAuthenticationEnabled(on, false);
    EXPECT_FALSE(off.authentication.enable);
    EXPECT_EQ(off.authentication.username, on.authentication.username);
    const auto again = withAuthenticationEnabled(off, true);
    EXPECT_EQ(again.authentication.username, on.authentication.username);
    EXPECT_EQ(again.authentication.password, on.authentication.password);
    // A rename touches only the name: authentication stays on and the password is kept.
    const auto renamed = withAuthenticationUsername(again, QStringLiteral("alice"));
    EXPECT_TRUE(renamed.authentication.enable);
    EXPECT_EQ(renamed.authentication.password, on.authentication.password);
}

TEST(AuthenticationTest, AccountTextIsTrimmedWithoutColonsAndEmptyIsRefused)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const auto l10n = l10n::currentAppLocalizations();
    // Colons are removed wherever they stand and the spaces around the name are trimmed.
    EXPECT_EQ(normalizedAccount(QStringLiteral("  al:ice: ")), QStringLiteral("alice"));
    const ui::ConfigTextRule account{.emptyText = [](const l10n::AppLocalizations& l) { return l.accountEmpty(); },
                                     .normalize = [](const QString& t) { return std::optional<QString>(normalizedAccount(t)); }};
    // The text is judged after normalizing: " :: " is not blank, but nothing is left of it, so it
    // counts as empty.
    EXPECT_EQ(account.validate(QStringLiteral(" :: "), l10n), std::optional<QString>(QStringLiteral("Account cannot be empty")));
    // No value means there is nothing to write. Here the text is refused; in the next line " bob "
    // normalizes to the stored "bob", so nothing has changed.
    EXPECT_EQ(account.changeFor(QStringLiteral(" :: "), QStringLiteral("bob")), std::nullopt);
    EXPECT_EQ(account.changeFor(QStringLiteral(" bob "), QStringLiteral("bob")), std::nullopt);
    // The password is only trimmed, so unlike the account name it may contain colons.
    const ui::ConfigTextRule secret{.emptyText = [](const l10n::AppLocalizations& l) { return l.passwordEmpty(); },
                                    .normalize = [](const QString& t) { return std::optional<QString>(t.trimmed()); }};
    EXPECT_TRUE(secret.validate(QStringLiteral("   "), l10n).has_value());
    // A text of 17 characters gives eight bullets, so the mask hides the length; an empty secret
    // gives no bullets at all.
    EXPECT_EQ(ui::configSecretMask(QStringLiteral("s3cret-value-long")), QString(8, QChar(0x2022)));
    EXPECT_TRUE(ui::configSecretMask(QString()).isEmpty());
}

} // namespace
} // namespace kolven::views::settings
