/*
 * Builds the text edits and names used when a module is changed or a captured exchange is turned
 * into a rule. An address becomes an escaped pattern, the pattern becomes a rewrite or map line,
 * and mitmAddLine places such a line in its section of the module text. Response bodies get either
 * a name derived from their content or a readable one that is still free. The functions take their
 * input by value or reference and return new values, so the caller stores the results.
 */
#include "config/mitm_edit.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

namespace kolven::config {

namespace {

// The extension of a path's last segment, from its last dot; none for a segment without a dot
// or whose only dot starts it.
QString mitmEditExtension(const QString& path)
{
    // Without a slash lastIndexOf gives -1 and the whole path is the segment. "/a/b.tar.gz" yields
    // ".gz" and "/.env" yields nothing.
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = segment.lastIndexOf(u'.');
    return dot <= 0 ? QString() : segment.mid(dot);
}

} // namespace

std::optional<QString> mitmAddLine(const QString& text, const QString& section, const QString& line)
{
    if (isMitmStashOverride(text))
        return std::nullopt;
    QStringList lines = text.split(u'\n');
    const QString wanted = section.toLower();
    qsizetype header = -1;
    // Section names are compared without regard to case, and the first match is used if a section
    // occurs twice.
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        const auto name = mitmSectionHeader(lines[i].trimmed());
        if (name && name->toLower() == wanted)
            header = i;
    }
    if (header < 0) {
        // Trailing white space is cut first, so exactly one blank line separates the old text from
        // the new section; an empty text gets none.
        QString head = text;
        while (!head.isEmpty() && head.back().isSpace())
            head.chop(1);
        if (!head.isEmpty())
            head += QStringLiteral("\n\n");
        return head + u'[' + section + QStringLiteral("]\n") + line + u'\n';
    }
    // Tracks the place after the last non-blank line of the section, so blank lines before the
    // next header stay there. In "[A]", "x", "", "[B]" the header is 0, "x" moves insertAt to 2,
    // and the new line lands between "x" and the blank one.
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (mitmSectionHeader(trimmed))
            break;
        if (!trimmed.isEmpty())
            insertAt = i + 1;
    }
    lines.insert(insertAt, line);
    return lines.join(u'\n');
}

// Escapes regex characters so they match literally: "a.b/c?d" becomes "^a\.b/c(\?|$)", which
// matches "a.b/c" and "a.b/c?e" but not "a.b/cd".
QString mitmUrlPattern(const QString& url)
{
    static const QString metaCharacters = QStringLiteral(R"(.*+?^${}()|[]\)");
    QString out = QStringLiteral("^");
    for (const QChar c : url) {
        if (c == u'?' || c == u'#')
            break;
        if (metaCharacters.contains(c))
            out += u'\\';
        out += c;
    }
    return out + QStringLiteral(R"((\?|$))");
}

QString mitmRejectLine(const QString& url)
{
    return mitmField(mitmUrlPattern(url)) + QStringLiteral(" reject");
}

QString mitmMapLocalLine(const QString& url, const QString& contentType, const std::optional<QString>& fileName,
                         int status)
{
    std::vector<std::pair<QString, QString>> params{
        {QStringLiteral("data-type"), fileName ? QStringLiteral("file") : QStringLiteral("text")},
        {QStringLiteral("data"), fileName.value_or(QString())},
    };
    // A status up to 200 or above 999 is left out of the line; 404 adds status-code=404.
    if (status > 200 && status <= 999)
        params.emplace_back(QStringLiteral("status-code"), QString::number(status));
    if (!contentType.isEmpty())
        params.emplace_back(QStringLiteral("header"), QStringLiteral("Content-Type:") + contentType);
    QString out = mitmField(mitmUrlPattern(url));
    for (const auto& [name, value] : params)
        out += u' ' + name + u'=' + mitmField(value);
    return out;
}

QString mitmResourceName(const QString& url, const QByteArray& bytes)
{
    static const QRegularExpression plain(QStringLiteral(R"(^\.[A-Za-z0-9]{1,8}$)"));
    const QUrl parsed(url, QUrl::StrictMode);
    // An address that fails strict parsing is searched as a plain string. An extension that then
    // drags a query along, such as ".js?v=1", fails the pattern and is dropped.
    QString extension = mitmEditExtension(parsed.isValid() ? parsed.path(QUrl::FullyDecoded) : url);
    if (!plain.match(extension).hasMatch())
        extension.clear();
    // The hash covers the bytes alone, so equal content gets equal names wherever it came from,
    // provided the extensions agree.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
    return QString::fromLatin1(digest) + extension.toLower();
}

MitmResources mitmAttachments(const models::MitmModule& module)
{
    MitmResources out;
    if (module.url)
        return out;
    for (const auto& [key, name] : module.resources)
        if (!isMitmResourceUrl(key))
            out.emplace(key, name);
    return out;
}

QString mitmAttachmentName(const QString& url, const QStringList& existing)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString base;
    const QUrl parsed(url);
    if (parsed.isValid()) {
        // Split before decoding, so an encoded "/" stays inside its segment.
        const QStringList segments = parsed.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
        if (!segments.isEmpty())
            base = QUrl::fromPercentEncoding(segments.back().toUtf8());
    }
    // Also replaces a slash that decoding brought out: "a%2Fb.json" becomes "a/b.json" and then
    // "a_b.json".
    base.replace(unsafe, QStringLiteral("_"));
    // Prevents an empty name and one with a leading dot: ".json" becomes "response.json".
    if (base.isEmpty() || base.startsWith(u'.'))
        base.prepend(QStringLiteral("response"));
    if (!existing.contains(base))
        return base;
    const QString extension = mitmEditExtension(base);
    const QString stem = base.left(base.size() - extension.size());
    // Numbering starts at 2 and goes before the extension: with "a.json" taken, "a-2.json" is
    // tried, then "a-3.json".
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'-' + QString::number(n) + extension;
        if (!existing.contains(candidate))
            return candidate;
    }
}

// Merges declared and run scripts into one set, so order and duplicates do not matter when two
// scopes are compared.
QSet<QString> mitmScriptScope(const QString& text, const MitmResources& resources, const MitmValues& values)
{
    const MitmModuleContent content = parseMitmModule(text, values, resources);
    QSet<QString> scope;
    for (const QString& s : content.scriptDeclarations)
        scope.insert(s);
    for (const QString& s : content.scripts)
        scope.insert(s);
    return scope;
}

} // namespace kolven::config
