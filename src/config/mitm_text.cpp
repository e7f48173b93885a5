/*
 * Reads the text of a module and rewrites it in the core's spelling, with no state beyond a
 * per-thread regex cache. Lines are first cut into words, comma fields or name=value pairs, with
 * quotes and brackets shielding the separators inside them. For rules, ruleParts picks the way to
 * split, and translateRule then checks the type and value and calls itself for the operands of a
 * logical rule. For scripts, scriptLine accepts a named and a positional form and brings both to
 * the same parameter list. Input that does not fit comes back as an empty optional, or as an empty
 * list from tokens, and nothing here throws on its own account.
 */
#include "config/mitm_reader.h"

#include <QHostAddress>

namespace kolven::config::mitm {

// The returned reference stays valid while the thread lives, because inserting into a std::map
// does not move its nodes. The cache is per thread, so no lock is needed. The caseless flag counts
// only when an address is first compiled, so one literal has to be used with one setting.
const QRegularExpression& pattern(const char* text, bool caseless)
{
    // Callers pass string literals, so the address identifies the pattern.
    thread_local std::map<const char*, QRegularExpression> cache;
    auto it = cache.find(text);
    if (it == cache.end()) {
        QRegularExpression re(QString::fromLatin1(text),
                              caseless ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
        it = cache.emplace(text, std::move(re)).first;
    }
    return it->second;
}

// This searches anywhere in the text. A pattern that must cover the whole value needs its own ^
// and $, as the ones in this file have.
bool matches(const QString& text, const char* re, bool caseless)
{
    return pattern(re, caseless).match(text).hasMatch();
}

// Only the very first characters are tested, so a comment marker behind leading blanks is not
// recognised unless the line was trimmed before.
bool isComment(const QString& line)
{
    return line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(QLatin1String("//"));
}

// Only the double quote is escaped: a"b becomes "a\"b", the form that tokens and scriptParams
// undo. Backslashes are left as they are.
QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'"', QLatin1String("\\\""));
    return u'"' + inner + u'"';
}

// Text without blanks or double quotes passes unchanged. Empty text becomes "" so that it still
// counts as one word when tokens reads it back; written bare it would vanish.
QString field(const QString& text)
{
    bool plain = !text.isEmpty() && !text.contains(u'"');
    for (QChar c : text)
        plain = plain && !c.isSpace();
    return plain ? text : quoted(text);
}

// Removes one matching pair, either double or single. The size check keeps a lone quote character
// from being taken as both ends. Escapes inside the quotes are not touched.
QString unquote(const QString& text)
{
    if (text.size() >= 2
        && ((text.front() == u'"' && text.back() == u'"') || (text.front() == u'\'' && text.back() == u'\'')))
        return text.mid(1, text.size() - 2);
    return text;
}

// Empty pieces are dropped and quotes stay in the text: a, "b,c",,d gives a then "b,c" then d.
// Positions therefore carry no meaning here, unlike in splitRule.
QStringList splitArguments(const QString& text)
{
    QStringList pieces;
    QString piece;
    bool inQuote = false;
    auto flush = [&] {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            pieces << t;
        piece.clear();
    };
    for (QChar c : text) {
        if (c == u'"')
            inQuote = !inQuote;
        if (c == u',' && !inQuote)
            flush();
        else
            piece += c;
    }
    // The last piece has no comma behind it, so it is flushed separately.
    flush();
    return pieces;
}

// Splits at blanks and removes quotes, so a="b c" d gives the words a=b c and d. Each token also
// carries the index just past its source text, here 7 and 9, which lets a caller cut the original
// line there even though the word itself has become shorter. An unclosed quote empties the whole
// result, just as a blank line does.
std::vector<Token> tokens(const QString& line)
{
    std::vector<Token> words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= n)
            break;
        QString word;
        const qsizetype start = i;
        while (i < n && line[i] != u' ' && line[i] != u'\t') {
            const QChar c = line[i];
            // A single quote opens a quoted part only at the start of a word or right after an
            // equals sign, so the apostrophe in don't remains an ordinary character.
            const bool opensSingle = c == u'\'' && (i == start || line[i - 1] == u'=');
            if (c == u'"' || opensSingle) {
                ++i;
                bool closed = false;
                while (i < n) {
                    // Only double quotes know an escape, and only for the quote itself; a
                    // backslash before anything else is kept as text.
                    if (c == u'"' && line[i] == u'\\' && i + 1 < n && line[i + 1] == u'"') {
                        word += u'"';
                        i += 2;
                        continue;
                    }
                    if (line[i] == c) {
                        closed = true;
                        ++i;
                        break;
                    }
                    word += line[i++];
                }
                if (!closed)
                    return {};
                // The word goes on after the closing quote, which joins quoted and bare parts that
                // touch.
                continue;
            }
            word += c;
            ++i;
        }
        words.push_back(Token{word, i});
    }
    return words;
}

// Keeps empty fields, so a,,b gives three parts and empty text gives one; callers rely on the
// position of type and value. With parens set, commas inside parentheses do not split.
QStringList splitRule(const QString& text, bool parens)
{
    QStringList parts;
    QString piece;
    bool inQuote = false;
    int depth = 0;
    for (QChar c : text) {
        if (c == u'"')
            inQuote = !inQuote;
        else if (parens && !inQuote && c == u'(')
            ++depth;
        else if (parens && !inQuote && c == u')')
            --depth;
        // The depth has to be exactly zero, so a comma is a separator only where every parenthesis
        // before it has been matched.
        if (c == u',' && !inQuote && (!parens || depth == 0)) {
            parts << piece.trimmed();
            piece.clear();
        } else {
            piece += c;
        }
    }
    parts << piece.trimmed();
    return parts;
}

// The comparison is exact, so callers pass the type in upper case.
bool isLogical(const QString& type)
{
    return type == QLatin1String("AND") || type == QLatin1String("OR") || type == QLatin1String("NOT");
}

// The first field decides whether parentheses group. AND,((DOMAIN,a.com),(DST-PORT,443)),REJECT
// gives three parts with the operand list whole. For other types parentheses are plain characters,
// so an unbalanced one cannot swallow the commas behind it.
QStringList ruleParts(const QString& text)
{
    return splitRule(text, isLogical(text.section(u',', 0, 0).trimmed().toUpper()));
}

// Several spellings fold into one target, so the mapping cannot be reversed: three of the keys all
// give reject. The keys are upper case and the map compares exactly.
const std::map<QString, QString>& rejectTable()
{
    static const std::map<QString, QString> t{
        {QStringLiteral("REJECT"), QStringLiteral("reject")},
        {QStringLiteral("REJECT-DROP"), QStringLiteral("reject")},
        {QStringLiteral("REJECT-NO-DROP"), QStringLiteral("reject")},
        {QStringLiteral("REJECT-TINYGIF"), QStringLiteral("reject-img")},
        {QStringLiteral("REJECT-IMG"), QStringLiteral("reject-img")},
        {QStringLiteral("REJECT-DICT"), QStringLiteral("reject-dict")},
        {QStringLiteral("REJECT-ARRAY"), QStringLiteral("reject-array")},
        {QStringLiteral("REJECT-200"), QStringLiteral("reject-200")},
    };
    return t;
}

// Besides renaming, this is the list of accepted types: translateRule refuses a type that is
// neither here nor handled before the lookup. It also picks the value check from the mapped name,
// by the prefix DOMAIN or the suffix CIDR or PORT, so a new entry whose name fits none of these
// gets just the check for an empty value or a comma.
const std::map<QString, QString>& typeTable()
{
    static const std::map<QString, QString> t{
        {QStringLiteral("DOMAIN"), QStringLiteral("DOMAIN")},
        {QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("DOMAIN-SUFFIX")},
        {QStringLiteral("DOMAIN-KEYWORD"), QStringLiteral("DOMAIN-KEYWORD")},
        {QStringLiteral("DOMAIN-WILDCARD"), QStringLiteral("DOMAIN-WILDCARD")},
        {QStringLiteral("IP-CIDR"), QStringLiteral("IP-CIDR")},
        {QStringLiteral("IP-CIDR6"), QStringLiteral("IP-CIDR6")},
        {QStringLiteral("SRC-IP"), QStringLiteral("SRC-IP-CIDR")},
        {QStringLiteral("SRC-IP-CIDR"), QStringLiteral("SRC-IP-CIDR")},
        {QStringLiteral("DEST-PORT"), QStringLiteral("DST-PORT")},
        {QStringLiteral("DST-PORT"), QStringLiteral("DST-PORT")},
        {QStringLiteral("SRC-PORT"), QStringLiteral("SRC-PORT")},
        {QStringLiteral("IN-PORT"), QStringLiteral("IN-PORT")},
        {QStringLiteral("PROCESS-NAME"), QStringLiteral("PROCESS-NAME")},
    };
    return t;
}

std::optional<QString> cidr(const QString& value)
{
    if (value.contains(u'%'))
        return std::nullopt;
    const qsizetype slash = value.indexOf(u'/');
    const QString address = slash < 0 ? value : value.left(slash);
    // Only the standard forms: four decimal octets without leading zeros, or an IPv6 address. The
    // shorthands a resolver accepts ("10.1", "0x7f.1") would reach the core as something else.
    bool v4 = false;
    if (matches(address, R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)")) {
        v4 = true;
    } else {
        QHostAddress parsed;
        // The colon and character tests run before setAddress, so the looser forms that
        // QHostAddress can parse never get that far.
        if (!address.contains(u':') || !matches(address, R"(^[0-9A-Fa-f:.]+$)") || !parsed.setAddress(address)
            || parsed.protocol() != QHostAddress::IPv6Protocol)
            return std::nullopt;
    }
    const int max = v4 ? 32 : 128;
    int prefix = max;
    if (slash >= 0) {
        const QString digits = value.mid(slash + 1);
        // This also refuses an address that ends in a bare slash, since the digits are then empty.
        if (!matches(digits, R"(^[0-9]+$)"))
            return std::nullopt;
        // Leading zeros name the same length ("/0032" is 32); more than three digits after them
        // is out of range whatever they say.
        qsizetype first = 0;
        // The last digit is always kept, so "000" is read as 0 and not as an empty number.
        while (first + 1 < digits.size() && digits[first] == u'0')
            ++first;
        // With three digits at most the number cannot overflow an int, and a value such as 999 is
        // left to the range check below.
        if (digits.size() - first > 3)
            return std::nullopt;
        prefix = digits.mid(first).toInt();
    }
    if (prefix > max)
        return std::nullopt;
    return address + u'/' + QString::number(prefix);
}

// Accepts single ports and ranges joined by slashes, such as 80/443/8000-9000. The pattern settles
// the shape, and the loop is needed because five digits reach up to 99999.
bool validPorts(const QString& value)
{
    if (!matches(value, R"(^\d{1,5}(-\d{1,5})?(/\d{1,5}(-\d{1,5})?)*$)"))
        return false;
    for (const QString& range : value.split(u'/'))
        for (const QString& port : range.split(u'-'))
            if (port.toInt() >= 65536)
                return false;
    return true;
}

// Peels two layers of parentheses: ((DOMAIN,a.com),(DST-PORT,443)) gives DOMAIN,a.com and
// DST-PORT,443. Commas inside an operand survive because the split counts parentheses, and nested
// logical operands stay whole for the next round.
std::optional<QStringList> operands(const QString& value)
{
    const QString v = value.trimmed();
    if (!v.startsWith(u'(') || !v.endsWith(u')'))
        return std::nullopt;
    QStringList inner;
    for (const QString& piece : splitRule(v.mid(1, v.size() - 2), true)) {
        if (!piece.startsWith(u'(') || !piece.endsWith(u')') || piece.size() < 2)
            return std::nullopt;
        inner << piece.mid(1, piece.size() - 2);
    }
    if (inner.isEmpty())
        return std::nullopt;
    return inner;
}

std::optional<Translation> translateRule(const QString& rawType, const QString& rawValue, const QStringList& options,
                                         bool nested)
{
    const QString type = rawType.trimmed().toUpper();
    if (isLogical(type)) {
        const auto ops = operands(rawValue);
        if (!ops || (type == QLatin1String("NOT") && ops->size() != 1))
            return std::nullopt;
        QStringList written;
        for (const QString& op : *ops) {
            const QStringList parts = ruleParts(op);
            // A missing field reads as an empty string through value(), which the checks further
            // down refuse. Fields of an operand after its value are not passed on.
            const auto t = translateRule(parts.value(0), parts.value(1), {}, true);
            // One operand that cannot be translated refuses the whole rule, since leaving it out
            // would change what the rule matches: an AND would match more.
            if (!t)
                return std::nullopt;
            written << u'(' + t->text + u')';
        }
        return Translation{type + QLatin1String(",(") + written.join(u',') + u')', false};
    }
    if (nested && type == QLatin1String("PROTOCOL")) {
        const QString v = rawValue.trimmed().toUpper();
        if (v == QLatin1String("TCP"))
            return Translation{QStringLiteral("NETWORK,TCP"), false};
        // QUIC runs over UDP, so it is written as a match on all UDP traffic.
        if (v == QLatin1String("UDP") || v == QLatin1String("QUIC"))
            return Translation{QStringLiteral("NETWORK,UDP"), false};
        return std::nullopt;
    }
    const auto it = typeTable().find(type);
    if (it == typeTable().end())
        return std::nullopt;
    const QString& core = it->second;
    QString value = unquote(rawValue.trimmed());
    bool noResolve = false;
    if (core.startsWith(QLatin1String("DOMAIN"))) {
        // The value is written back without quotes, so a blank, comma or parenthesis in it would
        // break the structure of the rule around it.
        if (!matches(value, R"(^[^\s,()]+$)"))
            return std::nullopt;
    } else if (core.endsWith(QLatin1String("CIDR")) || core == QLatin1String("IP-CIDR6")) {
        const auto c = cidr(value);
        if (!c)
            return std::nullopt;
        value = *c;
        // The option is honoured only for destination addresses; on a source address it is
        // accepted and ignored.
        if (core != QLatin1String("SRC-IP-CIDR"))
            for (const QString& o : options)
                noResolve = noResolve || o.trimmed().compare(QLatin1String("no-resolve"), Qt::CaseInsensitive) == 0;
    } else if (core.endsWith(QLatin1String("PORT"))) {
        if (!validPorts(value))
            return std::nullopt;
    } else if (value.isEmpty() || value.contains(u',')) {
        // A comma would begin a new field in the written rule.
        return std::nullopt;
    }
    return Translation{core + u',' + value, noResolve};
}

// Splits a name=value list at commas outside quotes and brackets, so pattern=^a{1,3}$,tag=x gives
// two pairs. An unclosed quote gives no result, while empty text gives an empty list. An unclosed
// bracket is no error; the rest of the text simply joins that value.
std::optional<std::vector<std::pair<QString, QString>>> scriptParams(const QString& text)
{
    QStringList pieces;
    QString piece;
    bool inQuote = false;
    int square = 0;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuote) {
            piece += c;
            if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'"')
                piece += text[++i];
            else if (c == u'"')
                inQuote = false;
            continue;
        }
        // Outside quotes a backslash carries the next character along unseen, so an escaped
        // bracket, quote or comma in a regular expression neither opens anything nor splits.
        if (c == u'\\' && i + 1 < text.size()) {
            piece += c;
            piece += text[++i];
            continue;
        }
        if (c == u'"')
            inQuote = true;
        else if (c == u'[')
            ++square;
        else if (c == u']' && square > 0)
            --square;
        else if ((c == u'(' || c == u'{') && square == 0)
            ++depth;
        else if ((c == u')' || c == u'}') && square == 0 && depth > 0)
            --depth;
        if (c == u',' && square == 0 && depth == 0) {
            pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (inQuote)
        return std::nullopt;
    pieces << piece;
    std::vector<std::pair<QString, QString>> params;
    for (const QString& p : pieces) {
        const qsizetype eq = p.indexOf(u'=');
        // A piece without an equals sign, or with nothing before it, is skipped and does not fail
        // the list.
        if (eq <= 0)
            continue;
        // Names are lowered so that lookups with lower-case literals find them; values keep their
        // case. The split is at the first equals sign, so a value may contain more of them.
        const QString name = p.left(eq).trimmed().toLower();
        QString value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
            value = value.mid(1, value.size() - 2);
            value.replace(QLatin1String("\\\""), QLatin1String("\""));
        }
        // A repeated name keeps its first position but takes the last value, so the list holds
        // each name once.
        auto found = std::find_if(params.begin(), params.end(), [&](const auto& kv) { return kv.first == name; });
        if (found != params.end())
            found->second = value;
        else
            params.emplace_back(name, value);
    }
    return params;
}

// A missing name and an empty value both give an empty string; hasParam tells them apart.
QString param(const Params& params, const char* name)
{
    for (const auto& [k, v] : params)
        if (k == QLatin1String(name))
            return v;
    return {};
}

bool hasParam(const Params& params, const char* name)
{
    return std::any_of(params.begin(), params.end(), [&](const auto& kv) { return kv.first == QLatin1String(name); });
}

// Replaces in place or appends, which keeps names unique. The name is stored as given, so it
// should be lower case like those from scriptParams.
void setParam(Params& params, const QString& name, const QString& value)
{
    auto found = std::find_if(params.begin(), params.end(), [&](const auto& kv) { return kv.first == name; });
    if (found != params.end())
        found->second = value;
    else
        params.emplace_back(name, value);
}

// Reads name = type=http-request,... as well as http-request ^pattern script-path=... The named
// reading is tried first and wins if it yields a type; otherwise a first word listed in
// kPositionalHeads selects the positional one.
std::optional<ScriptLine> scriptLine(const QString& line)
{
    std::optional<Params> params;
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0)
        params = scriptParams(line.mid(eq + 1));
    qsizetype space = 0;
    while (space < line.size() && !line[space].isSpace())
        ++space;
    // A line without any blank has no head, so a lone word cannot be taken as the positional form.
    const QString head = space < line.size() ? line.left(space).toLower() : QString();
    if ((!params || !hasParam(*params, "type")) && among(kPositionalHeads, head)) {
        QString rest = line.mid(space).trimmed();
        std::optional<QString> word;
        qsizetype wordEnd = 0;
        if (head == QLatin1String("cron")) {
            // An unquoted cron expression contains blanks, so it is taken as everything up to the
            // first name= word: 0 8 * * * script-path=a.js gives 0 8 * * *. A quoted one does not
            // match here and is read as a single token below.
            const auto m = pattern(R"(^((?:[^\s"=]+\s+)+[^\s"=]+)\s+[A-Za-z0-9_-]+=)").match(rest);
            if (m.hasMatch()) {
                word = m.captured(1);
                wordEnd = m.capturedEnd(1);
            }
        }
        if (!word) {
            const auto words = tokens(rest);
            if (!words.empty()) {
                word = words.front().text;
                wordEnd = words.front().end;
            }
        }
        // For the http- heads the word is a URL pattern and may contain an equals sign. For the
        // other heads such a word is already the first parameter and must stay in the rest.
        const bool positional = word && (head.startsWith(QLatin1String("http-")) || !word->contains(u'='));
        if (positional)
            rest = rest.mid(wordEnd);
        auto ps = scriptParams(rest);
        if (!ps)
            return std::nullopt;
        if (head.startsWith(QLatin1String("http-")) && !positional)
            return std::nullopt;
        const QString arg = positional ? *word : QString();
        QString type = head;
        if (head.startsWith(QLatin1String("http-")))
            setParam(*ps, QStringLiteral("pattern"), arg);
        else if (head == QLatin1String("cron"))
            setParam(*ps, QStringLiteral("cronexp"), arg);
        else if (head == QLatin1String("event"))
            setParam(*ps, QStringLiteral("event-name"), arg);
        else if (head == QLatin1String("network-changed")) {
            // The head itself names the event, so the line becomes an ordinary event script and
            // the positional word is not used.
            setParam(*ps, QStringLiteral("event-name"), QStringLiteral("network-changed"));
            type = QStringLiteral("event");
        } else if (param(*ps, "tag").isEmpty()) {
            // For the remaining heads the word serves as the tag, unless the parameters already
            // give one.
            setParam(*ps, QStringLiteral("tag"), arg);
        }
        return ScriptLine{param(*ps, "tag"), *ps, type};
    }
    if (!params)
        return std::nullopt;
    // A named line without a type counts as generic.
    const QString type = hasParam(*params, "type") ? param(*params, "type").toLower() : QStringLiteral("generic");
    return ScriptLine{line.left(eq).trimmed(), *params, type};
}

} // namespace kolven::config::mitm
