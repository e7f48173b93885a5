/*
 * Checks typed text and answers with a localized error or with nothing. An absent text is treated
 * as an empty one throughout. The checks build on each other: the listen address uses the host
 * check, and the IP matcher falls through to the CIDR check.
 */
#include "ui/validators.h"

#include "util/cidr.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace kolven::ui {

namespace {

bool validatorIsIpv6(const QString& text)
{
    QHostAddress address;
    // setAddress() accepts IPv4 as well, so the protocol has to be tested too.
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

bool isHostText(const QString& text)
{
    if (text.contains(QLatin1Char(':')))
        return validatorIsIpv6(text);
    if (text.size() > 253)
        return false;
    // A label has 1 to 63 characters: one, up to 61 more and a last one, with no hyphen at either
    // end. Unlike $, \z also refuses a trailing newline.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\z"));
    // Splitting keeps empty parts, so "a..b", "a." and an empty text fail. An IPv4 address passes
    // as labels of digits.
    for (const QString& part : text.split(QLatin1Char('.')))
        if (!label.match(part).hasMatch())
            return false;
    return true;
}

std::optional<QString> validatePortRange(const std::optional<QString>& text, const l10n::AppLocalizations& l10n)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})(?:-([0-9]{1,5}))?\\z"));
    const auto match = pattern.match(text.value_or(QString()));
    bool ok = match.hasMatch();
    // Group 2 is empty for a single port and is skipped; "80-70000" fails on its second number.
    for (int i = 1; ok && i <= 2; ++i)
        if (!match.captured(i).isEmpty() && match.captured(i).toInt() > 65535)
            ok = false;
    if (ok)
        return std::nullopt;
    return l10n.invalidPortRangeContent();
}

std::optional<QString> validateListenAddress(const std::optional<QString>& text, const l10n::AppLocalizations& l10n)
{
    const QString value = text.value_or(QString());
    // The last colon parts host and port, so "[::1]:8080" gives "[::1]" and "8080".
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = colon >= 0;
    if (ok) {
        const QString host = value.left(colon);
        const QString port = value.mid(colon + 1);
        // An empty host is allowed, as in ":8080".
        if (!host.isEmpty()) {
            // IPv6 needs brackets here; a bare host with a colon is refused because its end would
            // be unclear.
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                ok = validatorIsIpv6(host.mid(1, host.size() - 2));
            else
                ok = !host.contains(QLatin1Char(':')) && isHostText(host);
        }
        static const QRegularExpression portPattern(QStringLiteral("^[0-9]{1,5}\\z"));
        // The pattern limits the port to five digits before toInt(), then the range refuses 0 and
        // anything above 65535.
        ok = ok && portPattern.match(port).hasMatch() && port.toInt() >= 1 && port.toInt() <= 65535;
    }
    if (ok)
        return std::nullopt;
    return l10n.invalidListenContent();
}

std::optional<QString> validateHost(const std::optional<QString>& text, const l10n::AppLocalizations& l10n)
{
    if (isHostText(text.value_or(QString())))
        return std::nullopt;
    return l10n.invalidHostContent();
}

std::optional<QString> validateCidr(const std::optional<QString>& text, const l10n::AppLocalizations& l10n)
{
    if (util::isCidr(text.value_or(QString())))
        return std::nullopt;
    return l10n.invalidCidrContent();
}

std::optional<QString> validateIpMatcher(const std::optional<QString>& text, const l10n::AppLocalizations& l10n)
{
    // Lower-cased only to match the prefixes in any case; the CIDR check gets the text as typed.
    const QString lower = text.value_or(QString()).toLower();
    if (lower.startsWith(QStringLiteral("geoip:")) || lower.startsWith(QStringLiteral("rule-set:")))
        return std::nullopt;
    return validateCidr(text, l10n);
}

} // namespace kolven::ui
