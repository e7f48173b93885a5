/*
 * Runs a table of texts through the form validators and checks which ones each accepts. A
 * validator answers with the error text to show, or with no value when the input is fine, so the
 * verdict is read from whether a value came back. After the table, three exact error texts are
 * compared, one for each of three validators given plain "x".
 */
#include "ui/validators.h"

#include <gtest/gtest.h>

namespace {

using namespace kolven::ui;

TEST(ValidatorsTest, AcceptAndRefuseByTheirRules)
{
    const kolven::l10n::AppLocalizations l10n;
    using Validator = std::optional<QString> (*)(const std::optional<QString>&, const kolven::l10n::AppLocalizations&);
    // Port ranges take 0 and a reversed 9000-8000, while a listen address refuses port 0. The long
    // host names probe the total length: dots at 63, 127 and 191 of a 253 character text give
    // labels of 63, 63, 63 and 61 and pass, while 63 + 63 + 63 + 62 letters plus three dots make
    // 254 and fail.
    const struct {
        Validator validator;
        std::optional<QString> text;
        bool valid;
    } cases[] = {
        {validatePortRange, QStringLiteral("0"), true},
        {validatePortRange, QStringLiteral("9000-8000"), true},
        {validatePortRange, QStringLiteral("443"), true},
        {validatePortRange, QStringLiteral("65536"), false},
        {validatePortRange, QStringLiteral("1-70000"), false},
        {validatePortRange, QString(), false},
        {validatePortRange, std::nullopt, false},
        {validatePortRange, QStringLiteral("123456"), false},
        {validateListenAddress, QStringLiteral(":7890"), true},
        {validateListenAddress, QStringLiteral("[::1]:7890"), true},
        {validateListenAddress, QStringLiteral("::1:7890"), false},
        {validateListenAddress, QStringLiteral("0.0.0.0:1053"), true},
        {validateListenAddress, QStringLiteral("localhost:0"), false},
        {validateListenAddress, QStringLiteral("localhost"), false},
        {validateListenAddress, QStringLiteral("local host:80"), false},
        // A final newline is not the end of the text.
        {validateListenAddress, QStringLiteral(":7890\n"), false},
        {validatePortRange, QStringLiteral("443\n"), false},
        {validatePortRange, QStringLiteral("1-2\n"), false},
        {validateHost, QStringLiteral("example\n"), false},
        {validateCidr, QStringLiteral("F::/2\n"), false},
        {validateHost, QString(253, QLatin1Char('a')).replace(63, 1, QLatin1Char('.')).replace(127, 1, QLatin1Char('.')).replace(191, 1, QLatin1Char('.')), true},
        {validateHost, QString(63, QLatin1Char('a')) + QLatin1Char('.') + QString(63, QLatin1Char('b')) + QLatin1Char('.') + QString(63, QLatin1Char('c')) + QLatin1Char('.') + QString(62, QLatin1Char('d')), false},
        {validateHost, QString(64, QLatin1Char('a')), false},
        {validateHost, QStringLiteral("my_host.lan"), true},
        {validateHost, QStringLiteral("192.168.1.1"), true},
        {validateHost, QStringLiteral("2001:db8::1"), true},
        {validateHost, QStringLiteral("-bad.example"), false},
        {validateHost, QStringLiteral("a..b"), false},
        {validateIpMatcher, QStringLiteral("GeoIP:CN"), true},
        {validateIpMatcher, QStringLiteral("rule-set:"), true},
        {validateIpMatcher, QStringLiteral("10.0.0.0/8"), true},
        {validateIpMatcher, QStringLiteral("10.0.0.0/33"), false},
        {validateCidr, QStringLiteral("fd00::/8"), true},
        {validateCidr, QStringLiteral("example.com"), false},
    };
    for (const auto& c : cases) {
        // An absent text needs its own label here, and left(40) keeps the long host names from
        // flooding the failure output.
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).left(40).toStdString());
        // Having a value means an error text, so the negation turns it into "valid".
        EXPECT_EQ(!c.validator(c.text, l10n).has_value(), c.valid);
    }
    // The default-constructed localizations must yield these English texts; a validator that
    // accepted "x" would return no value and fail the comparison too.
    EXPECT_EQ(validatePortRange(QStringLiteral("x"), l10n), QStringLiteral("Enter a port or a range such as 443 or 8000-9000"));
    EXPECT_EQ(validateListenAddress(QStringLiteral("x"), l10n), QStringLiteral("Enter an address and port such as 0.0.0.0:1053"));
    EXPECT_EQ(validateIpMatcher(QStringLiteral("x"), l10n), QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16"));
}

} // namespace
