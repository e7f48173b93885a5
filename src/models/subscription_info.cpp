/*
 * Reads traffic and expiry figures from a header text such as "upload=1; download=2; total=4" and
 * derives the used share and expiry date from them. Parsing is lenient: an unreadable pair is
 * skipped, and a missing figure becomes 0, which usage and expireDate treat as unknown.
 */
#include "models/subscription_info.h"

#include "models/record_fields.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>

#include <cmath>
#include <limits>

namespace kolven::models {

namespace {

const fieldtable::LazyRecordFields<SubscriptionInfo> kSubscriptionInfoFields {[] {
    return fieldtable::RecordFields<SubscriptionInfo> {"SubscriptionInfo", "subscriptionInfo", {
        {"upload", &SubscriptionInfo::upload},
        {"download", &SubscriptionInfo::download},
        {"total", &SubscriptionInfo::total},
        {"expire", &SubscriptionInfo::expire},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(SubscriptionInfo, kSubscriptionInfoFields)

namespace {

// Tries a whole number first, decimal or hex, then a decimal fraction: "0x10" gives 16 and "1.5e3"
// gives 1500. A whole number too large for qint64 falls through to the second way and is clamped.
std::optional<qint64> readHeaderNumber(const QString& text)
{
    bool ok = false;
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits = digits.mid(1);
    }
    // The sign is already removed, and toLongLong would accept another.
    if (!digits.isEmpty() && !digits.startsWith(QLatin1Char('+')) && !digits.startsWith(QLatin1Char('-'))) {
        qint64 v = 0;
        const auto isHex = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
        if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"))) {
            // Hex digits only: a second sign after "0x" would let "-0x-8000000000000000" negate the
            // most negative number.
            const QString hex = digits.mid(2);
            if (!hex.isEmpty() && std::all_of(hex.begin(), hex.end(), isHex))
                v = hex.toLongLong(&ok, 16);
        }
        else if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            v = digits.toLongLong(&ok, 10);
        if (ok)
            return negative ? -v : v;
    }
    // Decimal floating form only: no words such as Infinity or NaN.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // The limit is 2^63 as a double; converting a value outside qint64's range would be undefined,
    // so it is clamped first.
    if (t >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

} // namespace

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString>& header)
{
    if (!header)
        return {};
    QMap<QString, qint64> pairs;
    for (const QString& part : header->split(QLatin1Char(';'))) {
        const auto eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const auto value = readHeaderNumber(part.mid(eq + 1).trimmed());
        if (!value)
            continue;
        // Keys ignore case, and the last readable value of a repeated key wins.
        pairs[part.left(eq).trimmed().toLower()] = *value;
    }
    return { pairs.value(QStringLiteral("upload")), pairs.value(QStringLiteral("download")),
        pairs.value(QStringLiteral("total")), pairs.value(QStringLiteral("expire")) };
}

std::optional<double> SubscriptionInfo::usage() const
{
    if (total <= 0)
        return std::nullopt;
    // Converted before adding so that large counts cannot overflow. Upload 1 and download 2 of
    // total 4 give 0.75; use beyond the total stays at 1.
    const double u = (double(upload) + double(download)) / double(total);
    return std::clamp(u, 0.0, 1.0);
}

std::optional<QDateTime> SubscriptionInfo::expireDate() const
{
    if (expire <= 0)
        return std::nullopt;
    // Beyond the representable range of dates there is no meaningful expiry to show.
    if (expire > 8'640'000'000'000)
        return std::nullopt;
    // expire is in seconds; the bound above also keeps this multiplication within qint64.
    return QDateTime::fromMSecsSinceEpoch(expire * 1000).toLocalTime();
}

} // namespace kolven::models
