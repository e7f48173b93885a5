/*
 * Turns values of an exchange into the short texts its views show: durations, paths, labels, file
 * names and hex dump lines. The functions keep no state of their own and can be called in whatever
 * order. Those for the hex dump belong together: both the line writer and the width calculation
 * take their offset column from mitmHexOffsetDigits, so a change to the line format has to be made
 * in both.
 */
#include "views/records/mitm_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"

#include <QUrl>

namespace kolven::views::records {

QString mitmMillis(qint64 ms)
{
    if (ms < 1000)
        return l10n::millisText(ms);
    // Seconds as the connection durations write them: the language's unit and decimal sign.
    QLocale locale;
    // Without this, 1234567 ms would carry a thousands separator in locales that group digits; it
    // reads 1234.6 instead.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return l10n::currentAppLocalizations().durationSecondsShort(locale.toString(double(ms) / 1000.0, 'f', 1));
}

QString mitmPathOf(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.authority().isEmpty())
        return url;
    // Full encoding keeps escapes such as %2F apart from real slashes. A fragment is left out.
    QString out = u.path(QUrl::FullyEncoded);
    if (out.isEmpty())
        out = QStringLiteral("/");
    if (u.hasQuery())
        out += QLatin1Char('?') + u.query(QUrl::FullyEncoded);
    return out;
}

QString mitmActionLabel(const l10n::AppLocalizations& t, const models::MitmAction& action)
{
    const QString& k = action.kind;
    if (k == u"url-rewrite")
        return t.urlRewrite();
    if (k == u"header-rewrite")
        return t.headerRewrite();
    if (k == u"body-rewrite")
        return t.bodyRewrite();
    if (k == u"map-local")
        return t.mapLocal();
    if (k == u"script")
        return t.script();
    return k;
}

QString mitmStatusText(const l10n::AppLocalizations& t, bool pending, int status)
{
    if (status != 0)
        return QString::number(status);
    return pending ? t.inProgress() : QString();
}

QString mitmHarFileName(const QString& url, qint64 id)
{
    const QUrl u(url);
    QString host = u.isValid() ? u.host() : QString();
    if (host.isEmpty())
        host = QStringLiteral("KOLVEN");
    return host + QLatin1Char('-') + QString::number(id) + QStringLiteral(".har");
}

int mitmHexOffsetDigits(qint64 byteCount)
{
    // Six digits hold up to ffffff; 16777216 bytes are 1000000 in hex and widen the column to
    // seven.
    return std::max<int>(6, int(QString::number(byteCount, 16).size()));
}

QString mitmHexLine(const QByteArray& bytes, qint64 first, int perLine)
{
    const qint64 length = bytes.size();
    const int digits = mitmHexOffsetDigits(length);
    QString out = QString::number(first, 16).rightJustified(digits, QLatin1Char('0'));
    out += QStringLiteral("  ");
    static const char kHex[] = "0123456789abcdef";
    for (qint64 i = first; i < first + perLine; ++i) {
        if (i < length) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0xf]);
            out += QLatin1Char(' ');
        } else {
            // Three blanks stand for each missing byte, so the text column of a short last line
            // stays aligned.
            out += QStringLiteral("   ");
        }
    }
    out += QLatin1Char(' ');
    for (qint64 i = first; i < first + perLine && i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += (b >= 32 && b <= 126) ? QLatin1Char(char(b)) : QLatin1Char('.');
    }
    return out;
}

int mitmHexPerLine(double available, double charWidth, qint64 byteCount)
{
    const int digits = mitmHexOffsetDigits(byteCount);
    for (int n : {16, 12, 8}) {
        // Offset, two blanks, three columns per byte, one blank and one character per byte: six
        // digits and 16 bytes need 6 + 64 + 3 = 73 columns.
        if ((digits + 4 * n + 3) * charWidth <= available)
            return n;
    }
    return 4;
}

MitmMenuShape mitmMenuShape(bool pending, qint64 responseSize, int status)
{
    // A status is enough to copy the response, even while the exchange is pending; the other two
    // wait for its end.
    return {.copyResponse = status != 0,
            .copyResponseBody = !pending && responseSize > 0,
            .addMapLocal = !pending && status != 0};
}

} // namespace kolven::views::records
