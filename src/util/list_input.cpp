/*
 * Parses multi-line text into plain values, key/value pairs or URLs. Each parser splits the text
 * into lines, strips list markup, cuts a line into items, unquotes them and checks them. A
 * rejected item is recorded as an issue with its line number, counted from 1 with blank lines
 * included, and parsing goes on. Accepted values keep the order of the text, and later repeats are
 * dropped without an issue.
 */
#include "util/list_input.h"

#include "util/string_extension.h"

#include "platform/runtime/enum_table.h"

#include <QRegularExpression>

#include <array>

namespace kolven::util {
namespace {

const QSet<QString>& ruleTypeNames()
{
    static const QSet<QString> names = {
        "DOMAIN", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN-REGEX", "DOMAIN-WILDCARD", "GEOSITE",
        "IP-CIDR", "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP", "SRC-GEOIP", "SRC-IP-ASN", "SRC-IP-CIDR",
        "SRC-IP-SUFFIX", "DST-PORT", "SRC-PORT", "IN-PORT", "IN-TYPE", "IN-USER", "IN-NAME", "REMATCH-NAME",
        "PROCESS-PATH", "PROCESS-PATH-REGEX", "PROCESS-PATH-WILDCARD", "PROCESS-NAME", "PROCESS-NAME-REGEX",
        "PROCESS-NAME-WILDCARD", "UID", "NETWORK", "DSCP", "RULE-SET", "AND", "OR", "NOT", "SUB-RULE", "MATCH",
    };
    return names;
}

QStringList splitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    return text.split(lineBreak);
}

// One leading dash with its blank and one trailing comma are removed, so "- abc," gives abc; a
// second trailing comma would stay.
QString stripMarkup(const QString& line)
{
    QString out = line.trimmed();
    if (out.startsWith(QStringLiteral("- ")))
        out = out.mid(2).trimmed();
    if (out.endsWith(u','))
        out = out.chopped(1).trimmed();
    return out;
}

QString unquote(const QString& value)
{
    // A lone quote is both first and last character, so the size check keeps it from being taken
    // for a pair.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2).trimmed();
    }
    return value;
}

bool isRuleLine(const QString& line)
{
    const qsizetype comma = line.indexOf(u',');
    return comma >= 1 && ruleTypeNames().contains(line.left(comma).trimmed().toUpper());
}

qsizetype firstSpace(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s.at(i).isSpace())
            return i;
    return -1;
}

std::optional<MapInputEntry> splitMapLine(const QString& line)
{
    QString key;
    QString value;
    const qsizetype space = firstSpace(line);
    // Without whitespace only an equals sign separates, so host:80 yields no entry, while host=80
    // gives host and 80.
    if (space < 0) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return std::nullopt;
        key = line.left(eq);
        value = line.mid(eq + 1);
    } else {
        key = line.left(space);
        value = line.mid(space + 1).trimmed();
        // Handles a separator standing apart from the key, as in "host = x" or "host : x". The
        // colon needs a blank after it, so a value such as ::1 keeps its own colons.
        if (value.startsWith(u'=') || value.startsWith(QStringLiteral(": ")))
            value = value.mid(1).trimmed();
    }
    // A separator attached to the key is still there when whitespace made the cut: "host: x"
    // arrives as "host:" and x.
    if (key.endsWith(u':') || key.endsWith(u'='))
        key.chop(1);
    key = unquote(key.trimmed());
    value = unquote(value);
    if (key.isEmpty() || value.isEmpty())
        return std::nullopt;
    return MapInputEntry{key, value};
}

} // namespace

QString inputIssueKindName(InputIssueKind kind)
{
    static constexpr std::array<const char*, 5> names {"valueTooLong", "invalidValue", "missingValue", "keyTooLong",
                                                       "invalidUrl"};
    return QString::fromLatin1(runtime::enumEntry(names, kind, ""));
}

QString InputIssue::toString() const
{
    // Passing raw and the kind name in one call fills both places in a single pass, so a %3 inside
    // raw is not replaced.
    return QStringLiteral("InputIssue(line: %1, raw: %2, kind: InputIssueKind.%3)")
        .arg(line)
        .arg(raw, inputIssueKindName(kind));
}

ParsedInput<QString> parseListInput(const QString& text, std::optional<int> maxLength,
                                    const std::function<bool(const QString&)>& isValid)
{
    static const QRegularExpression separators(QStringLiteral("[,\uFF0C]"));
    ParsedInput<QString> out;
    QSet<QString> seen;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        const QString stripped = stripMarkup(lines[i]);
        const QString unquotedLine = unquote(stripped);
        // A rule contains commas of its own and must stay whole. Other lines are split before
        // unquoting: removing the outer quotes of "a","b" first would leave a","b and spoil both
        // items.
        const QStringList values = isRuleLine(unquotedLine) ? QStringList{unquotedLine} : stripped.split(separators);
        for (const QString& raw : values) {
            const QString value = unquote(raw.trimmed());
            if (value.isEmpty())
                continue;
            // Length is counted in UTF-16 units, and a value exactly at the limit passes. An
            // absent limit or an empty isValid skips that check. Rejected values never enter seen,
            // so each occurrence is reported.
            if (maxLength && value.size() > *maxLength) {
                out.issues.append({lineNo, value, InputIssueKind::valueTooLong});
                continue;
            }
            if (isValid && !isValid(value)) {
                out.issues.append({lineNo, value, InputIssueKind::invalidValue});
                continue;
            }
            if (seen.contains(value))
                continue;
            seen.insert(value);
            out.values.append(value);
        }
    }
    return out;
}

ParsedInput<MapInputEntry> parseMapInput(const QString& text, bool ignoreKeyCase, int maxKeyLength,
                                         int maxValueLength)
{
    ParsedInput<MapInputEntry> out;
    QSet<QString> seen;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        const QString line = stripMarkup(lines[i]);
        if (line.isEmpty())
            continue;
        const auto entry = splitMapLine(line);
        if (!entry) {
            out.issues.append({lineNo, line, InputIssueKind::missingValue});
            continue;
        }
        if (entry->first.size() > maxKeyLength) {
            out.issues.append({lineNo, entry->first, InputIssueKind::keyTooLong});
            continue;
        }
        if (entry->second.size() > maxValueLength) {
            out.issues.append({lineNo, entry->second, InputIssueKind::valueTooLong});
            continue;
        }
        // Only the comparison ignores case; the entry keeps its key as written. With
        // ignoreKeyCase, A=1 followed by a=2 leaves A=1 alone.
        const QString dedupe = ignoreKeyCase ? entry->first.toLower() : entry->first;
        if (seen.contains(dedupe))
            continue;
        seen.insert(dedupe);
        out.values.append(*entry);
    }
    return out;
}

ParsedInput<QString> parseUrlInput(const QString& text, const QSet<QString>& existing,
                                   const std::function<bool(const QString&)>& isValid)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    ParsedInput<QString> out;
    QSet<QString> seen;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        const QString line = stripMarkup(lines[i]);
        // A line recognised as a share link stays whole even if it contains blanks; other lines
        // may hold several URLs separated by whitespace.
        const QStringList values = isShareLink(line) ? QStringList{line} : line.split(blanks);
        for (const QString& raw : values) {
            const QString value = unquote(raw);
            if (value.isEmpty())
                continue;
            // Unlike in parseListInput, an empty isValid rejects every value here.
            if (!isValid || !isValid(value)) {
                out.issues.append({lineNo, value, InputIssueKind::invalidUrl});
                continue;
            }
            if (seen.contains(value))
                continue;
            // Recorded before the lookup in existing, so a known URL entered twice raises count
            // once. Such URLs are counted there instead of being returned in values.
            seen.insert(value);
            if (existing.contains(value))
                ++out.count;
            else
                out.values.append(value);
        }
    }
    return out;
}

} // namespace kolven::util
