/*
 * Recognises and takes apart addresses, cuts and decodes text, and makes labels and names that are
 * not yet in use. The address checks rest on one parser: isUrl asks webUri, which tries a second
 * time with a rewritten user info when the first parse fails. uniqueLabelFor cleans its input
 * through takeFirstValid and takeWhole, then tries counters against the caller's test.
 * NumberedNames instead remembers the names it gave out, so its answers depend on earlier calls;
 * the free functions keep nothing between calls but constants.
 */
#include "util/string_extension.h"

#include "platform/runtime/common_print.h"

#include <QCryptographicHash>

#include <algorithm>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace kolven::util {
namespace {

bool isWebScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

std::optional<QUrl> parseWeb(const QString& text)
{
    // Tolerant like the platform parser: stray characters in path or query are percent-encoded;
    // the host is still validated.
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> webUri(const QString& text)
{
    if (auto url = parseWeb(text))
        return url;
    const int marker = text.indexOf(u"://");
    if (marker < 0)
        return std::nullopt;
    const int start = marker + 3;
    int end = text.size();
    for (int i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'/' || c == u'?' || c == u'#') {
            end = i;
            break;
        }
    }
    const int lastAt = text.lastIndexOf(u'@', end - 1);
    // Covers a missing "@" (-1), one before the authority, and an empty user info; none of these
    // leaves anything to encode.
    if (lastAt <= start)
        return std::nullopt;
    QString rebuilt = text.left(start);
    for (int i = start; i < lastAt; ++i) {
        const QChar c = text.at(i);
        if (c == u'@')
            rebuilt += QStringLiteral("%40");
        else
            rebuilt += c;
    }
    rebuilt += QStringView(text).mid(lastAt);
    return parseWeb(rebuilt);
}

QString hostForLog(const QString& url)
{
    const QUrl parsed(url);
    // A text that does not parse has an empty host too, so the input itself is not echoed into the
    // log.
    return parsed.host().isEmpty() ? QStringLiteral("<no host>") : parsed.host();
}

bool isUrl(const QString& text)
{
    return webUri(text).has_value();
}

bool isShareLink(const QString& text)
{
    static const QSet<QString> schemes = {
        QStringLiteral("hysteria"), QStringLiteral("hysteria2"), QStringLiteral("hy2"),
        QStringLiteral("hysteria2+realm"), QStringLiteral("hy2+realm"), QStringLiteral("tuic"),
        QStringLiteral("trojan"), QStringLiteral("vless"), QStringLiteral("vmess"), QStringLiteral("ss"),
        QStringLiteral("ssr"), QStringLiteral("socks"), QStringLiteral("socks5"), QStringLiteral("socks5h"),
        QStringLiteral("anytls"), QStringLiteral("mierus"),
    };
    if (text.contains(u'\n'))
        return false;
    const int marker = text.indexOf(u"://");
    if (marker < 1 || marker + 3 >= text.size())
        return false;
    return schemes.contains(text.left(marker).toLower());
}

QString fileStem(const QString& text)
{
    const int dot = text.lastIndexOf(u'.');
    // "a.tar.gz" gives "a.tar", while ".profile" (dot at 0) and "name" (dot at -1) come back
    // whole.
    return dot <= 0 ? text : text.left(dot);
}

QString toMd5(const QString& text)
{
    // Converted a slice at a time: the UTF-8 copy of a large configuration at once would be
    // the largest allocation of its build. A slice never ends inside a surrogate pair.
    constexpr qsizetype kSlice = 64 * 1024;
    QCryptographicHash hash(QCryptographicHash::Md5);
    const QStringView all(text);
    for (qsizetype at = 0; at < all.size();) {
        // Shortening by one cannot stall the loop: it happens only before the end of the text,
        // where n is still the full slice. A lone high surrogate at the very end stays in the last
        // slice.
        qsizetype n = std::min(kSlice, all.size() - at);
        if (at + n < all.size() && all[at + n - 1].isHighSurrogate())
            --n;
        hash.addData(all.sliced(at, n).toUtf8());
        at += n;
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString urlFileName(const QString& text)
{
    const QUrl url(text);
    if (!url.isValid())
        return {};
    // Decoding comes before splitting, so an encoded slash separates as well: "/x/a%2Fb" gives
    // "b". Skipping empty parts makes "/x/b/" give "b".
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

QString countryFlagEmoji(const QString& text)
{
    if (text.size() != 2)
        return text;
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!letter)
            return text;
        // The offset moves "A" (65) to 127462, which is U+1F1E6; "us" becomes U+1F1FA U+1F1F8. The
        // letter test above has to come first, since other characters would land on unrelated code
        // points.
        const char32_t flag = char32_t(QChar::toUpper(u)) + 127397;
        out += QString::fromUcs4(&flag, 1);
    }
    return out;
}

std::optional<QByteArray> getBase64(const QString& text)
{
    const QString marker = QStringLiteral("base64,");
    const int at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const int start = at + marker.size();
    int end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    const QByteArray payload = QStringView(text).mid(start, end - start).trimmed().toLatin1();
    if (payload.isEmpty())
        return std::nullopt;
    // Without the abort option Qt skips illegal characters and returns bytes that differ from what
    // was meant.
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        runtime::logDebug(QStringLiteral("invalid base64 data ") + QStringLiteral("illegal character or length in payload"));
        return std::nullopt;
    }
    return *decoded;
}

bool isSvg(const QString& text)
{
    if (text.startsWith(u"data:"))
        return text.startsWith(u"data:image/svg+xml");
    const QUrl url(text);
    const QString path = url.isValid() ? url.path() : text;
    return path.toLower().endsWith(u".svg");
}

QStringList splitByMultipleSeparators(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    // With a single part the original is returned, not the part: " a," stays " a,", separators
    // included.
    if (parts.size() >= 2)
        return parts;
    return {text};
}

QString take(const QString& text, int n)
{
    return text.size() <= n ? text : text.left(std::max(0, n));
}

QString takeWhole(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    // Must precede the surrogate test, which reads the units at n - 1 and n.
    if (n <= 0)
        return {};
    // Do not leave the first half of a surrogate pair dangling at the cut.
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

QString takeFirstValid(const std::optional<QString>& text, std::initializer_list<std::optional<QString>> others)
{
    if (text && !text->trimmed().isEmpty())
        return text->trimmed();
    for (const auto& other : others)
        if (other && !other->trimmed().isEmpty())
            return other->trimmed();
    return {};
}

QString uniqueLabelFor(const QString& label, const QString& fallback,
                       const std::function<bool(const QString&)>& isTaken)
{
    QString base = takeWhole(takeFirstValid(label.trimmed(), {fallback}), kMaxLabelLength).trimmed();
    if (!isTaken(base))
        return base;
    // At most nine digits are taken as a counter, so the conversion and the increment stay well
    // within range; a longer number is treated as part of the name.
    static const QRegularExpression counterPattern(QStringLiteral("\\(([0-9]{1,9})\\)$"));
    qint64 counter = 1;
    const auto match = counterPattern.match(base);
    if (match.hasMatch()) {
        // When "Home(3)" is taken the search starts at "Home(4)"; when "Home" is taken it starts
        // at "Home(1)".
        counter = match.captured(1).toLongLong() + 1;
        base = base.left(match.capturedStart());
    }
    // Ends only when isTaken answers false, so the caller's test must not refuse every candidate.
    // The base is cut again for each suffix: "(4)" leaves it 61 units, "(10)" leaves 60.
    for (;; ++counter) {
        const QString suffix = QStringLiteral("(") + QString::number(counter) + QStringLiteral(")");
        const QString candidate = takeWhole(base, kMaxLabelLength - int(suffix.size())) + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

QString generateRandomSecret(int n)
{
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString out;
    out.reserve(std::max(0, n));
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        out += alphabet.at(int(rng->bounded(quint32(alphabet.size()))));
    return out;
}

QString numberedName(const QString& name, int number)
{
    // The number is filled into the literal before joining, so a "%1" inside name is left alone. 7
    // gives "-07" and 123 gives "-123".
    return name + QStringLiteral("-%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString NumberedNames::take(const QString& name)
{
    if (!m_taken.contains(name)) {
        m_taken.insert(name);
        return name;
    }
    // A new entry starts as 0, which stands for "not tried yet". Asking for "a" three times gives
    // "a", "a-01", "a-02"; if "a-01" was inserted from outside, the loop below steps over it.
    int& next = m_next[name];
    if (next == 0)
        next = 1;
    QString chosen = numberedName(name, next);
    while (m_taken.contains(chosen))
        chosen = numberedName(name, ++next);
    // Moves past the number just used, so the next call for this name does not test it again.
    ++next;
    m_taken.insert(chosen);
    return chosen;
}

} // namespace kolven::util
