#include "config/mitm_module.h"

#include "util/yaml_loader.h"
#include "util/yaml_writer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <array>

namespace kolven::config {

namespace {

using Reason = MitmModuleSkipReason;

const QRegularExpression& pattern(const char* text, bool caseless = false)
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

bool matches(const QString& text, const char* re, bool caseless = false)
{
    return pattern(re, caseless).match(text).hasMatch();
}

bool isComment(const QString& line)
{
    return line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(QLatin1String("//"));
}

QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'"', QLatin1String("\\\""));
    return u'"' + inner + u'"';
}

QString field(const QString& text)
{
    bool plain = !text.isEmpty() && !text.contains(u'"');
    for (QChar c : text)
        plain = plain && !c.isSpace();
    return plain ? text : quoted(text);
}

QString unquote(const QString& text)
{
    if (text.size() >= 2
        && ((text.front() == u'"' && text.back() == u'"') || (text.front() == u'\'' && text.back() == u'\'')))
        return text.mid(1, text.size() - 2);
    return text;
}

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
    flush();
    return pieces;
}

struct Token {
    QString text;
    qsizetype end = 0;
};

// Words separated by blanks and tabs; an unterminated quote gives no words at all.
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
            const bool opensSingle = c == u'\'' && (i == start || line[i - 1] == u'=');
            if (c == u'"' || opensSingle) {
                ++i;
                bool closed = false;
                while (i < n) {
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
                continue;
            }
            word += c;
            ++i;
        }
        words.push_back(Token{word, i});
    }
    return words;
}

// The rule splitter: commas outside double quotes and, when counted, outside parentheses.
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

bool isLogical(const QString& type)
{
    return type == QLatin1String("AND") || type == QLatin1String("OR") || type == QLatin1String("NOT");
}

QStringList ruleParts(const QString& text)
{
    return splitRule(text, isLogical(text.section(u',', 0, 0).trimmed().toUpper()));
}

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
        if (!address.contains(u':') || !matches(address, R"(^[0-9A-Fa-f:.]+$)") || !parsed.setAddress(address)
            || parsed.protocol() != QHostAddress::IPv6Protocol)
            return std::nullopt;
    }
    const int max = v4 ? 32 : 128;
    int prefix = max;
    if (slash >= 0) {
        const QString digits = value.mid(slash + 1);
        if (!matches(digits, R"(^[0-9]+$)"))
            return std::nullopt;
        // Leading zeros name the same length ("/0032" is 32); more than three digits after them
        // is out of range whatever they say.
        qsizetype first = 0;
        while (first + 1 < digits.size() && digits[first] == u'0')
            ++first;
        if (digits.size() - first > 3)
            return std::nullopt;
        prefix = digits.mid(first).toInt();
    }
    if (prefix > max)
        return std::nullopt;
    return address + u'/' + QString::number(prefix);
}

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

struct Translation {
    QString text;
    bool noResolve = false;
};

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
            const auto t = translateRule(parts.value(0), parts.value(1), {}, true);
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
        if (!matches(value, R"(^[^\s,()]+$)"))
            return std::nullopt;
    } else if (core.endsWith(QLatin1String("CIDR")) || core == QLatin1String("IP-CIDR6")) {
        const auto c = cidr(value);
        if (!c)
            return std::nullopt;
        value = *c;
        if (core != QLatin1String("SRC-IP-CIDR"))
            for (const QString& o : options)
                noResolve = noResolve || o.trimmed().compare(QLatin1String("no-resolve"), Qt::CaseInsensitive) == 0;
    } else if (core.endsWith(QLatin1String("PORT"))) {
        if (!validPorts(value))
            return std::nullopt;
    } else if (value.isEmpty() || value.contains(u',')) {
        return std::nullopt;
    }
    return Translation{core + u',' + value, noResolve};
}

// Parameter lists of script lines: commas at depth 0, outside quotes and brackets.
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
        if (eq <= 0)
            continue;
        const QString name = p.left(eq).trimmed().toLower();
        QString value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
            value = value.mid(1, value.size() - 2);
            value.replace(QLatin1String("\\\""), QLatin1String("\""));
        }
        auto found = std::find_if(params.begin(), params.end(), [&](const auto& kv) { return kv.first == name; });
        if (found != params.end())
            found->second = value;
        else
            params.emplace_back(name, value);
    }
    return params;
}

using Params = std::vector<std::pair<QString, QString>>;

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

void setParam(Params& params, const QString& name, const QString& value)
{
    auto found = std::find_if(params.begin(), params.end(), [&](const auto& kv) { return kv.first == name; });
    if (found != params.end())
        found->second = value;
    else
        params.emplace_back(name, value);
}

struct ScriptLine {
    QString name;
    Params params;
    QString type;
};

const std::array<const char*, 5> kScriptTypes{"http-request", "http-response", "cron", "event", "generic"};
const std::array<const char*, 8> kPositionalHeads{"http-request", "http-response", "cron",  "event",
                                                  "generic",      "dns",           "rule", "network-changed"};
const std::array<const char*, 3> kEvents{"network-changed", "engine-started", "profile-reloaded"};
const std::array<const char*, 5> kScriptOptions{"requires-body", "binary-body-mode", "max-size", "timeout",
                                                "full-header-mode"};

template <std::size_t N>
bool among(const std::array<const char*, N>& list, const QString& word)
{
    return std::any_of(list.begin(), list.end(), [&](const char* w) { return word == QLatin1String(w); });
}

std::optional<ScriptLine> scriptLine(const QString& line)
{
    std::optional<Params> params;
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0)
        params = scriptParams(line.mid(eq + 1));
    qsizetype space = 0;
    while (space < line.size() && !line[space].isSpace())
        ++space;
    const QString head = space < line.size() ? line.left(space).toLower() : QString();
    if ((!params || !hasParam(*params, "type")) && among(kPositionalHeads, head)) {
        QString rest = line.mid(space).trimmed();
        std::optional<QString> word;
        qsizetype wordEnd = 0;
        if (head == QLatin1String("cron")) {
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
            setParam(*ps, QStringLiteral("event-name"), QStringLiteral("network-changed"));
            type = QStringLiteral("event");
        } else if (param(*ps, "tag").isEmpty()) {
            setParam(*ps, QStringLiteral("tag"), arg);
        }
        return ScriptLine{param(*ps, "tag"), *ps, type};
    }
    if (!params)
        return std::nullopt;
    const QString type = hasParam(*params, "type") ? param(*params, "type").toLower() : QStringLiteral("generic");
    return ScriptLine{line.left(eq).trimmed(), *params, type};
}

class ModuleParser {
public:
    ModuleParser(const MitmValues& values, const MitmResources& resources)
        : m_values(values)
        , m_resources(resources)
    {
    }

    // The loaded map when the text is a Stash override. Malformed YAML is not one; a document the
    // loader refuses (alias bomb, nesting too deep, duplicate keys) ends the parse with that error.
    static std::optional<util::PlainMap> stashOverride(const QString& text)
    {
        for (const QString& line : text.split(pattern(R"(\r\n|\r|\n)")))
            if (pattern(R"(^\[([^\]]+)\]$)").match(line.trimmed()).hasMatch())
                return std::nullopt;
        util::Plain loaded;
        try {
            loaded = util::loadPlainYaml(text);
        } catch (const util::YamlLoadError& e) {
            if (e.kind() == util::YamlLoadError::Kind::syntax)
                return std::nullopt;
            throw;
        }
        if (!loaded.isMap())
            return std::nullopt;
        for (const char* key : {"http", "script-providers", "cron", "rules", "tiles"})
            if (loaded.asMap().contains(QString::fromLatin1(key)))
                return loaded.asMap();
        return std::nullopt;
    }

    // A YAML value as text: scalars as written, collections in their JSON form.
    static QString plainText(const util::Plain& v)
    {
        if (v.isNull())
            return {};
        if (v.isList() || v.isMap())
            return stashLine(v);
        return v.isString() ? v.asString() : util::yamlScalarText(v);
    }

    static QString stashLine(const util::Plain& item)
    {
        if (item.isString())
            return item.toString();
        return QString::fromStdString(util::plainToJson(item).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }

    QString stashText(const util::Plain& v) const
    {
        QString text = plainText(v);
        if (!text.contains(QLatin1String("${args.")))
            return text;
        QString out;
        qsizetype last = 0;
        auto it = pattern(R"((\$?)\$\{args\.(\w+)(\|json)?\})").globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            if (!m.captured(1).isEmpty()) {
                out += m.captured(0).mid(1);
                continue;
            }
            const auto a = std::find_if(m_stash.begin(), m_stash.end(),
                                        [&](const MitmModuleArgument& x) { return x.name == m.captured(2); });
            if (a == m_stash.end()) {
                out += m.captured(0);
                continue;
            }
            const QString value = valueOf(*a);
            if (m.captured(3).isEmpty())
                out += value;
            else if (a->type == MitmModuleArgumentType::toggle)
                out += value == QLatin1String("true") ? QStringLiteral("true") : QStringLiteral("false");
            else if (bool number = false; a->numeric && (value.toDouble(&number), number))
                out += value;
            else
                out += QString::fromStdString(nlohmann::json(value.toStdString()).dump());
        }
        return out + text.mid(last);
    }

    void readStashArguments(const util::Plain& value)
    {
        if (!value.isMap())
            return;
        for (const auto& [name, spec] : value.asMap()) {
            if (!spec.isMap())
                continue;
            const util::PlainMap& m = spec.asMap();
            MitmModuleArgument a;
            a.name = name;
            const QString type = plainText(m.value(QStringLiteral("type")));
            a.type = type == QLatin1String("select")   ? MitmModuleArgumentType::select
                   : type == QLatin1String("switch") ? MitmModuleArgumentType::toggle
                                                      : MitmModuleArgumentType::input;
            QStringList options;
            bool allIntegers = true;
            const util::Plain& list = m.value(QStringLiteral("options"));
            if (list.isList())
                for (const util::Plain& o : list.asList()) {
                    const util::Plain& v = o.isMap() ? o.asMap().value(QStringLiteral("value")) : o;
                    if (v.isNull())
                        continue;
                    options << plainText(v);
                    allIntegers = allIntegers && v.isInt();
                }
            if (a.type == MitmModuleArgumentType::select)
                a.options = options;
            const util::Plain& def = m.value(QStringLiteral("default"));
            a.defaultValue = !def.isNull() ? plainText(def)
                           : a.type == MitmModuleArgumentType::toggle ? QStringLiteral("false")
                                                                       : options.value(0);
            for (auto [key, target] : {std::pair{"title", &a.title}, std::pair{"description", &a.description}}) {
                const util::Plain& t = m.value(QString::fromLatin1(key));
                if (t.isString() && !t.toString().isEmpty())
                    *target = t.toString();
            }
            a.numeric = m.value(QStringLiteral("value-type")).isString()
                            ? m.value(QStringLiteral("value-type")).toString() == QLatin1String("integer")
                            : (!options.isEmpty() && allIntegers);
            m_stash.push_back(a);
        }
    }

    void readStashScript(const QString& section, const util::Plain& item, const util::PlainMap& providers, bool cron)
    {
        const QString line = stashLine(item);
        if (!item.isMap()) {
            skip(section, line, Reason::unreadable);
            return;
        }
        const util::PlainMap& m = item.asMap();
        auto mapped = [](const QString& t) {
            return t == QLatin1String("request")    ? QStringLiteral("http-request")
                 : t == QLatin1String("response") ? QStringLiteral("http-response")
                                                   : t;
        };
        declareScript(cron ? QStringLiteral("cron") : mapped(plainText(m.value(QStringLiteral("type"))).toLower()), line);
        QString type = QStringLiteral("cron");
        if (!cron) {
            const QString t = stashText(m.value(QStringLiteral("type"))).toLower();
            if (t != QLatin1String("request") && t != QLatin1String("response")) {
                skip(section, line, Reason::scriptType);
                return;
            }
            type = mapped(t);
        }
        const QString name = stashText(m.value(QStringLiteral("name")));
        const util::Plain& provider = providers.value(name);
        const QString path = provider.isMap() ? stashText(provider.asMap().value(QStringLiteral("url"))) : QString();
        Params typeParams{{QStringLiteral("type"), type}};
        if (cron)
            typeParams.emplace_back(QStringLiteral("cronexp"), stashText(m.value(QStringLiteral("cron"))));
        else
            typeParams.emplace_back(QStringLiteral("pattern"), stashText(m.value(QStringLiteral("match"))));
        Params options;
        for (auto [from, to] : {std::pair{"require-body", "requires-body"}, std::pair{"binary-mode", "binary-body-mode"},
                                std::pair{"max-size", "max-size"}, std::pair{"timeout", "timeout"}})
            if (m.contains(QString::fromLatin1(from)))
                options.emplace_back(QString::fromLatin1(to), stashText(m.value(QString::fromLatin1(from))));
        if (const QString arg = stashText(m.value(QStringLiteral("argument"))); !arg.isEmpty())
            options.emplace_back(QStringLiteral("argument"), arg);
        addScript(section, line, name, path, typeParams, options);
    }

    void readStashMock(const util::Plain& item)
    {
        const QString section = QStringLiteral("mock");
        if (!item.isMap() || !item.asMap().contains(QStringLiteral("match"))) {
            skip(section, stashLine(item), Reason::unreadable);
            return;
        }
        const util::PlainMap& m = item.asMap();
        const QString body = stashText(m.value(QStringLiteral("text")));
        Params params;
        if (m.contains(QStringLiteral("base64"))) {
            params = {{QStringLiteral("data-type"), QStringLiteral("base64")}, {QStringLiteral("data"), stashText(m.value(QStringLiteral("base64")))}};
        } else if (body.contains(u'\r') || body.contains(u'\n')) {
            params = {{QStringLiteral("data-type"), QStringLiteral("base64")}, {QStringLiteral("data"), QString::fromLatin1(body.toUtf8().toBase64())}};
        } else {
            params = {{QStringLiteral("data-type"), QStringLiteral("text")}, {QStringLiteral("data"), body}};
        }
        if (m.contains(QStringLiteral("status-code")))
            params.emplace_back(QStringLiteral("status-code"), stashText(m.value(QStringLiteral("status-code"))));
        const util::Plain& headers = m.value(QStringLiteral("headers"));
        if (headers.isMap() && headers.asMap().size() > 0) {
            QStringList written;
            for (const auto& [k, v] : headers.asMap())
                written << k + u':' + stashText(v);
            params.emplace_back(QStringLiteral("header"), written.join(u'|'));
        }
        addMapLocal(section, stashLine(item), stashText(m.value(QStringLiteral("match"))), std::move(params));
    }

    void readStashHttpText(const QString& key, const QString& text)
    {
        static const QStringList rejects{QStringLiteral("reject"), QStringLiteral("reject-img"), QStringLiteral("reject-dict"),
                                         QStringLiteral("reject-array"), QStringLiteral("reject-200")};
        if (key == QLatin1String("mitm")) {
            QString host = text;
            if (host.endsWith(QLatin1String(":*")))
                host.chop(2);
            host = host.trimmed();
            if (!host.isEmpty())
                m_out.hostnames << host;
        } else if (key == QLatin1String("url-rewrite") || key == QLatin1String("rewrite")) {
            const auto words = tokens(text);
            const QString last = words.empty() ? QString() : words.back().text.toLower();
            if (words.size() >= 2 && rejects.contains(last))
                m_out.urlRewrites << field(words[0].text) + u' ' + last;
            else if (words.size() == 3
                     && (last == QLatin1String("302") || last == QLatin1String("307") || last == QLatin1String("transparent")))
                m_out.urlRewrites << field(words[0].text) + u' ' + field(words[1].text) + u' '
                                         + (last == QLatin1String("transparent") ? QStringLiteral("header") : last);
            else
                skip(key, text, Reason::unreadable);
        } else if (key == QLatin1String("header-rewrite")) {
            const auto m = pattern(R"(^(\S+)\s+(request|response)-(add|del|replace|replace-regex)\s+(.+)$)").match(text);
            if (m.hasMatch())
                m_out.headerRewrites << QLatin1String("http-") + m.captured(2) + u' ' + field(m.captured(1))
                                            + QLatin1String(" header-") + m.captured(3) + u' ' + m.captured(4);
            else
                skip(key, text, Reason::unreadable);
        } else {
            const auto m = pattern(R"(^(\S+)\s+(request|response)-(\S+)\s+(.+)$)").match(text);
            const QString action = m.hasMatch() ? m.captured(3) : QString();
            if (action == QLatin1String("replace-regex"))
                m_out.bodyRewrites << QLatin1String("http-") + m.captured(2) + u' ' + field(m.captured(1)) + u' ' + m.captured(4);
            else
                skip(key, text, action == QLatin1String("jq")              ? Reason::jq
                                : action.startsWith(QLatin1String("json-")) ? Reason::jsonBody
                                                                            : Reason::unreadable);
        }
    }

    void readStashHttp(const util::PlainMap& http, const util::PlainMap& providers)
    {
        static const QStringList keys{QStringLiteral("mitm"),          QStringLiteral("url-rewrite"), QStringLiteral("rewrite"),
                                      QStringLiteral("header-rewrite"), QStringLiteral("body-rewrite"), QStringLiteral("mock"),
                                      QStringLiteral("script")};
        for (const auto& [key, value] : http) {
            if (!value.isList() || !keys.contains(key)) {
                skip(QStringLiteral("http"), key, Reason::setting);
                continue;
            }
            for (const util::Plain& item : value.asList()) {
                if (key == QLatin1String("mock"))
                    readStashMock(item);
                else if (key == QLatin1String("script"))
                    readStashScript(key, item, providers, false);
                else
                    readStashHttpText(key, stashText(item));
            }
        }
    }

    MitmModuleContent parseStash(const util::PlainMap& doc, const QString& text)
    {
        for (const char* key : {"name", "desc"}) {
            const util::Plain& v = doc.value(QString::fromLatin1(key));
            if (!v.isNull())
                m_meta.emplace(QString::fromLatin1(key), plainText(v));
        }
        readDeclarations(text.split(pattern(R"(\r\n|\r|\n)")));
        readStashArguments(doc.value(QStringLiteral("arguments")));
        const util::Plain& p = doc.value(QStringLiteral("script-providers"));
        const util::PlainMap providers = p.isMap() ? p.asMap() : util::PlainMap{};
        static const QStringList quiet{QStringLiteral("name"),     QStringLiteral("desc"),     QStringLiteral("icon"),
                                       QStringLiteral("category"), QStringLiteral("author"),   QStringLiteral("homepage"),
                                       QStringLiteral("openUrl"),  QStringLiteral("manual"),   QStringLiteral("date"),
                                       QStringLiteral("version"),  QStringLiteral("arguments"), QStringLiteral("arguments-version"),
                                       QStringLiteral("script-providers")};
        for (const auto& [key, value] : doc) {
            if (key == QLatin1String("http") && value.isMap()) {
                readStashHttp(value.asMap(), providers);
            } else if (key == QLatin1String("cron") && value.isMap()) {
                for (const auto& [k, v] : value.asMap()) {
                    if (k == QLatin1String("script") && v.isList())
                        for (const util::Plain& item : v.asList())
                            readStashScript(QStringLiteral("cron"), item, providers, true);
                    else
                        skip(QStringLiteral("cron"), k, Reason::setting);
                }
            } else if (key == QLatin1String("rules") && value.isList()) {
                for (const util::Plain& item : value.asList())
                    readRule(QStringLiteral("rules"), stashText(item), stashLine(item));
            } else if (!quiet.contains(key)) {
                skip(key, key, Reason::section);
            }
        }
        return content();
    }

    MitmModuleContent parse(const QString& text)
    {
        if (const auto doc = stashOverride(text))
            return parseStash(*doc, text);
        const QStringList lines = text.split(pattern(R"(\r\n|\r|\n)"));
        readDeclarations(lines);
        std::optional<QString> section;
        std::optional<QString> sectionName;
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            const auto header = pattern(R"(^\[([^\]]+)\]$)").match(line);
            if (header.hasMatch()) {
                sectionName = header.captured(1).trimmed();
                section = sectionName->toLower();
                continue;
            }
            if (line.isEmpty() || isComment(line))
                continue;
            if (!section) {
                readQuantumultX(line);
                continue;
            }
            if (*section == QLatin1String("script"))
                declareFrom(line);
            QString substituted = substitute(line).trimmed();
            if (substituted.isEmpty() || isComment(substituted))
                continue;
            readLine(*section, *sectionName, substituted, line);
        }
        return content();
    }

private:
    void skip(const QString& section, const QString& line, Reason reason)
    {
        m_out.skipped.push_back(MitmModuleSkip{section, line, reason});
    }

    void readMeta(const QString& text)
    {
        const qsizetype eq = text.indexOf(u'=');
        if (eq <= 0)
            return;
        const QString key = text.left(eq).trimmed().toLower();
        const QString value = text.mid(eq + 1).trimmed();
        if (key == QLatin1String("input")) {
            m_loon.push_back(MitmModuleArgument{value, {}, MitmModuleArgumentType::input, {}, {}, {}, false});
        } else if (key == QLatin1String("select")) {
            QStringList items;
            for (const QString& item : splitArguments(value))
                items << unquote(item);
            if (items.size() < 2)
                return;
            m_loon.push_back(MitmModuleArgument{items.front(), items[1], MitmModuleArgumentType::select,
                                                items.mid(1), {}, {}, false});
        } else if (!m_meta.contains(key)) {
            m_meta.emplace(key, value);
        }
    }

    void readDeclarations(const QStringList& lines)
    {
        std::optional<QString> section;
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1String("#!"))) {
                readMeta(line.mid(2));
                continue;
            }
            const auto header = pattern(R"(^\[([^\]]+)\]$)").match(line);
            if (header.hasMatch()) {
                section = header.captured(1).trimmed().toLower();
                continue;
            }
            if (section == QLatin1String("argument") && !line.isEmpty() && !isComment(line))
                if (auto a = loonArgument(line))
                    m_loon.push_back(*a);
        }
        const auto it = m_meta.find(QStringLiteral("arguments"));
        if (it == m_meta.end())
            return;
        for (const QString& item : splitArguments(it->second)) {
            const qsizetype colon = item.indexOf(u':');
            const QString name = (colon < 0 ? item : item.left(colon)).trimmed();
            if (name.isEmpty())
                continue;
            const QString def = colon < 0 ? QString() : unquote(item.mid(colon + 1).trimmed());
            const bool toggle = def == QLatin1String("true") || def == QLatin1String("false");
            m_surge.push_back(MitmModuleArgument{name, def,
                                                 toggle ? MitmModuleArgumentType::toggle : MitmModuleArgumentType::input,
                                                 {}, {}, {}, false});
        }
    }

    std::optional<MitmModuleArgument> loonArgument(const QString& line) const
    {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return std::nullopt;
        MitmModuleArgument a;
        a.name = line.left(eq).trimmed();
        const QStringList pieces = splitArguments(line.mid(eq + 1));
        if (a.name.isEmpty() || pieces.isEmpty())
            return std::nullopt;
        const QString kind = pieces.front().toLower();
        a.type = kind == QLatin1String("select")   ? MitmModuleArgumentType::select
               : kind == QLatin1String("switch") ? MitmModuleArgumentType::toggle
                                                  : MitmModuleArgumentType::input;
        QStringList values;
        for (const QString& piece : pieces.mid(1)) {
            const auto m = pattern(R"(^(tag|desc|type)\s*=\s*(.*)$)").match(piece);
            if (!m.hasMatch()) {
                values << unquote(piece);
                continue;
            }
            const QString v = unquote(m.captured(2).trimmed());
            if (m.captured(1) == QLatin1String("tag"))
                a.title = v.isEmpty() ? std::nullopt : std::optional(v);
            else if (m.captured(1) == QLatin1String("desc"))
                a.description = v.isEmpty() ? std::nullopt : std::optional(v);
            else
                a.numeric = m.captured(2).trimmed().toLower() == QLatin1String("number");
        }
        if (a.type == MitmModuleArgumentType::toggle) {
            a.defaultValue = QStringLiteral("false");
            for (const QString& v : values)
                if (v == QLatin1String("true") || v == QLatin1String("false")) {
                    a.defaultValue = v;
                    break;
                }
        } else {
            a.defaultValue = values.value(0);
        }
        if (a.type == MitmModuleArgumentType::select)
            a.options = values;
        return a;
    }

    QString valueOf(const MitmModuleArgument& a) const
    {
        const auto it = m_values.find(a.name);
        return it != m_values.end() ? it->second : a.defaultValue;
    }

    QString substitute(QString line) const
    {
        if (!line.contains(u'{'))
            return line;
        for (const auto& a : m_surge)
            line.replace(QLatin1String("{{{") + a.name + QLatin1String("}}}"), valueOf(a));
        for (const auto& a : m_loon) {
            line.replace(QLatin1String("${") + a.name + u'}', valueOf(a));
            line.replace(u'{' + a.name + u'}', valueOf(a));
        }
        return line;
    }

    void readLine(const QString& section, const QString& name, const QString& line, const QString& raw)
    {
        if (section == QLatin1String("argument"))
            return;
        if (section == QLatin1String("rule"))
            readRule(name, line);
        else if (section == QLatin1String("url rewrite"))
            m_out.urlRewrites << line;
        else if (section == QLatin1String("header rewrite"))
            m_out.headerRewrites << line;
        else if (section == QLatin1String("body rewrite")) {
            if (matches(line, R"(^http-(request|response)-jq\s)"))
                skip(name, line, Reason::jq);
            else
                m_out.bodyRewrites << line;
        } else if (section == QLatin1String("map local"))
            readMapLocal(name, line);
        else if (section == QLatin1String("rewrite"))
            readLoonRewrite(name, line);
        else if (section == QLatin1String("mitm"))
            readMitm(name, line);
        else if (section == QLatin1String("script"))
            readScript(name, line, raw);
        else if (section == QLatin1String("rewrite_local") || section == QLatin1String("filter_local")
                 || section == QLatin1String("task_local")) {
            if (!readQuantumultX(line))
                skip(name, line, Reason::unreadable);
        } else
            skip(name, line, Reason::section);
    }

    void readMitm(const QString& section, const QString& line)
    {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed().toLower();
        if (key != QLatin1String("hostname")) {
            skip(section, line, Reason::setting);
            return;
        }
        QString value = line.mid(eq + 1).trimmed();
        QStringList* target = &m_out.hostnames;
        if (value.startsWith(QLatin1String("%INSERT%"))) {
            value = value.mid(8);
            target = &m_out.insertedHostnames;
        } else if (value.startsWith(QLatin1String("%APPEND%"))) {
            value = value.mid(8);
        }
        for (const QString& name : value.split(u',')) {
            const QString host = name.trimmed();
            if (!host.isEmpty())
                *target << host;
        }
    }

    std::optional<QString> resource(const QString& section, const QString& line, const QString& reference)
    {
        const bool remote = isMitmResourceUrl(reference);
        if (remote && !m_out.resourceUrls.contains(reference))
            m_out.resourceUrls << reference;
        const auto it = m_resources.find(reference);
        if (it != m_resources.end())
            return it->second;
        skip(section, line, remote ? Reason::notDownloaded : Reason::relativeData);
        return std::nullopt;
    }

    void readMapLocal(const QString& section, const QString& line)
    {
        const auto words = tokens(line);
        if (words.empty()) {
            skip(section, line, Reason::unreadable);
            return;
        }
        Params params;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const qsizetype eq = words[i].text.indexOf(u'=');
            if (eq <= 0) {
                skip(section, line, Reason::unreadable);
                return;
            }
            setParam(params, words[i].text.left(eq).toLower(), words[i].text.mid(eq + 1));
        }
        addMapLocal(section, line, words.front().text, std::move(params));
    }

    void addMapLocal(const QString& section, const QString& line, const QString& urlPattern, Params params)
    {
        const QString dataType = param(params, "data-type");
        if (dataType.isEmpty() || dataType == QLatin1String("file")) {
            const auto resolved = resource(section, line, param(params, "data"));
            if (!resolved)
                return;
            setParam(params, QStringLiteral("data"), *resolved);
        }
        QString out = field(urlPattern);
        for (const auto& [k, v] : params)
            out += u' ' + k + u'=' + quoted(v);
        m_out.mapLocals << out;
    }

    void readRule(const QString& section, const QString& line, const std::optional<QString>& recorded = {})
    {
        const QString shown = recorded.value_or(line);
        const QStringList parts = ruleParts(line);
        const QString type = parts.value(0).toUpper();
        const std::optional<QString> policy = parts.size() >= 3 ? std::optional(parts[2].toUpper()) : std::nullopt;
        const auto reject = policy ? rejectTable().find(*policy) : rejectTable().end();
        if (type == QLatin1String("URL-REGEX")) {
            if (reject == rejectTable().end()) {
                skip(section, shown, Reason::policy);
                return;
            }
            m_out.urlRewrites << field(unquote(parts.value(1))) + u' ' + reject->second;
            return;
        }
        QString target;
        if (policy == QLatin1String("DIRECT") || policy == QLatin1String("REJECT-DROP"))
            target = *policy;
        else if (reject != rejectTable().end())
            target = QStringLiteral("REJECT");
        else {
            skip(section, shown, Reason::policy);
            return;
        }
        const auto t = translateRule(parts.value(0), parts.value(1), parts.mid(3), false);
        if (!t) {
            skip(section, shown, Reason::rule);
            return;
        }
        m_out.rules << t->text + u',' + target + (t->noResolve ? QStringLiteral(",no-resolve") : QString());
    }

    void declareScript(const QString& type, const QString& line)
    {
        if (type.contains(u'{') || among(kScriptTypes, type))
            m_out.scriptDeclarations << line;
    }

    void declareFrom(const QString& line)
    {
        if (line.contains(u'{')) {
            m_out.scriptDeclarations << line;
            return;
        }
        if (const auto s = scriptLine(line))
            declareScript(s->type, line);
    }

    std::optional<QString> objectArgument(const QString& text) const
    {
        const QString t = text.trimmed();
        if (!t.startsWith(u'[') || !t.endsWith(u']'))
            return std::nullopt;
        QJsonObject object;
        QStringList order;
        for (const QString& raw : t.mid(1, t.size() - 2).split(u',')) {
            const QString item = raw.trimmed();
            if (!matches(item, R"(^\{[^{}]+\}$)"))
                return std::nullopt;
            order << item.mid(1, item.size() - 2);
        }
        // Written by hand: the names keep their item order, which a JSON object would sort.
        QStringList members;
        for (const QString& name : order) {
            QJsonValue value = QJsonValue::Null;
            const auto found =
                std::find_if(m_loon.begin(), m_loon.end(), [&](const MitmModuleArgument& a) { return a.name == name; });
            if (found != m_loon.end()) {
                const QString v = valueOf(*found);
                if (found->type == MitmModuleArgumentType::toggle)
                    value = v == QLatin1String("true");
                else if (found->numeric) {
                    bool ok = false;
                    const qlonglong i = v.trimmed().toLongLong(&ok);
                    if (ok)
                        value = i;
                    else if (const double d = v.trimmed().toDouble(&ok); ok)
                        value = d;
                    else
                        value = v;
                } else
                    value = v;
            }
            const QByteArray key = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
            const QByteArray val = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            members << QString::fromUtf8(key.mid(1, key.size() - 2)) + u':' + QString::fromUtf8(val.mid(1, val.size() - 2));
        }
        return u'{' + members.join(u',') + u'}';
    }

    void readScript(const QString& section, const QString& line, const QString& raw)
    {
        if (matches(line, R"(^(request|response)\s+if\s)") || matches(line, R"(\bthen\s+script\s*\()")) {
            skip(section, line, Reason::conditional);
            return;
        }
        const auto s = scriptLine(line);
        if (!s) {
            skip(section, line, Reason::unreadable);
            return;
        }
        if (!among(kScriptTypes, s->type)) {
            skip(section, line, Reason::scriptType);
            return;
        }
        if (s->type == QLatin1String("event") && !among(kEvents, param(s->params, "event-name"))) {
            skip(section, line, Reason::event);
            return;
        }
        if (param(s->params, "enable").compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            skip(section, line, Reason::disabled);
            return;
        }
        Params options;
        for (const char* o : kScriptOptions)
            if (hasParam(s->params, o))
                options.emplace_back(QString::fromLatin1(o), param(s->params, o));
        std::optional<QString> json;
        if (const auto unsubstituted = scriptLine(raw); unsubstituted && hasParam(unsubstituted->params, "argument"))
            json = objectArgument(param(unsubstituted->params, "argument"));
        if (json)
            options.emplace_back(QStringLiteral("argument-json"), *json);
        else if (hasParam(s->params, "argument"))
            options.emplace_back(QStringLiteral("argument"), param(s->params, "argument"));
        Params typeParams{{QStringLiteral("type"), s->type}};
        for (const char* k : {"pattern", "cronexp", "event-name"})
            if (hasParam(s->params, k))
                typeParams.emplace_back(QString::fromLatin1(k), param(s->params, k));
        addScript(section, line, s->name, param(s->params, "script-path"), typeParams, options);
    }

    void addScript(const QString& section, const QString& line, QString name, const QString& path, Params params,
                   const Params& options)
    {
        const auto resolved = resource(section, line, path);
        if (!resolved)
            return;
        name.replace(u'=', u' ').replace(u',', u' ');
        name = name.trimmed();
        if (name.isEmpty()) {
            const QUrl url(path);
            name = (url.isValid() ? url.path() : path).section(u'/', -1);
        }
        setParam(params, QStringLiteral("script-path"), *resolved);
        for (const auto& [k, v] : options)
            setParam(params, k, v);
        QStringList written;
        for (const auto& [k, v] : params) {
            const bool needs = std::any_of(v.begin(), v.end(), [](QChar c) {
                return c.isSpace() || QStringView(u",\"=[](){}").contains(c);
            });
            written << k + u'=' + (needs ? quoted(v) : v);
        }
        m_out.scripts << name + QLatin1String(" = ") + written.join(u',');
    }

    void readLoonRewrite(const QString& section, const QString& line)
    {
        if (matches(line, R"(^(request|response)\s+if\s)")) {
            skip(section, line, Reason::conditional);
            return;
        }
        const auto words = tokens(line);
        if (words.size() < 2) {
            skip(section, line, Reason::unreadable);
            return;
        }
        const QString pat = field(words[0].text);
        QString action = words[1].text.toLower();
        QString rest = line.mid(words[1].end).trimmed();
        if ((action == QLatin1String("-") || action == QLatin1String("_")) && words.size() > 2) {
            action = words[2].text.toLower();
            rest = line.mid(words[2].end).trimmed();
        }
        const bool redirect =
            action == QLatin1String("302") || action == QLatin1String("307") || action == QLatin1String("header");
        const QString third = words.size() > 2 ? words[2].text.toLower() : QString();
        if (const auto r = rejectTable().find(action.toUpper()); r != rejectTable().end()) {
            m_out.urlRewrites << pat + u' ' + r->second;
        } else if (redirect && words.size() > 2) {
            m_out.urlRewrites << pat + u' ' + field(words[2].text) + u' ' + action;
        } else if (isMitmResourceUrl(words[1].text) && words.size() >= 3
                   && (third == QLatin1String("302") || third == QLatin1String("307") || third == QLatin1String("header"))) {
            m_out.urlRewrites << pat + u' ' + field(words[1].text) + u' ' + third;
        } else if (action == QLatin1String("url")) {
            m_out.urlRewrites << line;
        } else if (words.size() == 2 && !action.contains(u'-')) {
            m_out.urlRewrites << pat + u' ' + field(words[1].text);
        } else if (const auto m = pattern(R"(^(request-|response-)?(header-(add|del|replace|replace-regex))$)").match(action);
                   m.hasMatch()) {
            const QString phase = m.captured(1) == QLatin1String("response-") ? QStringLiteral("http-response")
                                                                               : QStringLiteral("http-request");
            m_out.headerRewrites << (phase + u' ' + pat + u' ' + m.captured(2) + u' ' + rest).trimmed();
        } else if (action == QLatin1String("request-body-replace-regex")) {
            m_out.bodyRewrites << QLatin1String("http-request ") + pat + u' ' + rest;
        } else if (action == QLatin1String("response-body-replace-regex")) {
            m_out.bodyRewrites << QLatin1String("http-response ") + pat + u' ' + rest;
        } else if (action == QLatin1String("mock-response-body")) {
            readLoonMock(section, line, words[0].text, std::vector<Token>(words.begin() + 2, words.end()));
        } else {
            skip(section, line, matches(action, R"(^(request|response)-body-json-)") ? Reason::jsonBody : Reason::unreadable);
        }
    }

    void readLoonMock(const QString& section, const QString& line, const QString& urlPattern,
                      const std::vector<Token>& words)
    {
        static const std::map<QString, QString> types{
            {QStringLiteral("text"), QStringLiteral("text/plain; charset=utf-8")},
            {QStringLiteral("json"), QStringLiteral("application/json")},
            {QStringLiteral("html"), QStringLiteral("text/html; charset=utf-8")},
            {QStringLiteral("javascript"), QStringLiteral("application/javascript")},
            {QStringLiteral("css"), QStringLiteral("text/css")},
            {QStringLiteral("xml"), QStringLiteral("application/xml")},
            {QStringLiteral("png"), QStringLiteral("image/png")},
            {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
            {QStringLiteral("gif"), QStringLiteral("image/gif")},
        };
        Params given;
        for (const Token& w : words) {
            const qsizetype eq = w.text.indexOf(u'=');
            if (eq > 0)
                setParam(given, w.text.left(eq).toLower(), w.text.mid(eq + 1));
        }
        const QString dataType =
            hasParam(given, "data-type") ? param(given, "data-type").toLower() : QStringLiteral("text");
        Params params;
        if (!hasParam(given, "data-path")) {
            if (dataType == QLatin1String("tiny-gif")) {
                params.emplace_back(QStringLiteral("data-type"), QStringLiteral("tiny-gif"));
            } else {
                params.emplace_back(QStringLiteral("data-type"), param(given, "mock-data-is-base64") == QLatin1String("true")
                                                                     ? QStringLiteral("base64")
                                                                     : QStringLiteral("text"));
                params.emplace_back(QStringLiteral("data"), param(given, "data"));
            }
        } else {
            params.emplace_back(QStringLiteral("data-type"), QStringLiteral("file"));
            params.emplace_back(QStringLiteral("data"), param(given, "data-path"));
        }
        if (hasParam(given, "status-code"))
            params.emplace_back(QStringLiteral("status-code"), param(given, "status-code"));
        if (const auto t = types.find(dataType); t != types.end())
            params.emplace_back(QStringLiteral("header"), QLatin1String("Content-Type:") + t->second);
        addMapLocal(section, line, urlPattern, std::move(params));
    }

    bool readQuantumultX(const QString& line)
    {
        const QString lower = line.toLower();
        if (matches(lower, R"(^hostname\s*=)")) {
            readMitm(QStringLiteral("mitm"), line);
            return true;
        }
        if (matches(lower, R"(^(host|host-suffix|host-keyword|host-wildcard|ip-cidr|ip6-cidr|user-agent|geoip|ip-asn|final)\s*,)")) {
            readQxFilter(line);
            return true;
        }
        if (!lower.startsWith(QLatin1String("event-")) && !qxCron(line)) {
            if (!matches(line, R"(^\S+\s+url\s+\S|\surl-and-header\s)"))
                return false;
            readQxRewrite(line);
            return true;
        }
        readQxTask(line);
        return true;
    }

    void readQxFilter(const QString& line)
    {
        static const std::map<QString, QString> types{
            {QStringLiteral("host"), QStringLiteral("DOMAIN")},
            {QStringLiteral("host-suffix"), QStringLiteral("DOMAIN-SUFFIX")},
            {QStringLiteral("host-keyword"), QStringLiteral("DOMAIN-KEYWORD")},
            {QStringLiteral("host-wildcard"), QStringLiteral("DOMAIN-WILDCARD")},
            {QStringLiteral("ip-cidr"), QStringLiteral("IP-CIDR")},
            {QStringLiteral("ip6-cidr"), QStringLiteral("IP-CIDR6")},
        };
        const QString section = QStringLiteral("filter_local");
        const QStringList parts = ruleParts(line);
        const auto type = types.find(parts.value(0).toLower());
        if (type == types.end() || parts.size() < 3) {
            skip(section, line, Reason::rule);
            return;
        }
        readRule(section, (QStringList{type->second} + parts.mid(1)).join(u','), line);
    }

    void readQxRewrite(const QString& line)
    {
        struct ScriptKind {
            const char* type;
            bool body;
        };
        static const std::map<QString, ScriptKind> scripts{
            {QStringLiteral("script-request-header"), {"http-request", false}},
            {QStringLiteral("script-request-body"), {"http-request", true}},
            {QStringLiteral("script-response-header"), {"http-response", false}},
            {QStringLiteral("script-response-body"), {"http-response", true}},
            {QStringLiteral("script-echo-response"), {"http-request", false}},
            {QStringLiteral("script-analyze-echo-response"), {"http-request", true}},
        };
        const QString section = QStringLiteral("rewrite_local");
        if (matches(line, R"(\surl-and-header\s)")) {
            skip(section, line, Reason::conditional);
            return;
        }
        const auto m = pattern(R"(^(\S+)\s+url\s+(\S+)\s*(.*)$)").match(line);
        if (!m.hasMatch()) {
            skip(section, line, Reason::unreadable);
            return;
        }
        const QString pat = m.captured(1);
        const QString kind = m.captured(2).toLower();
        const QString rest = m.captured(3).trimmed();
        const qsizetype again = rest.indexOf(kind);
        if (const auto s = scripts.find(kind); s != scripts.end()) {
            declareScript(QString::fromLatin1(s->second.type), line);
            Params params{{QStringLiteral("type"), QString::fromLatin1(s->second.type)}, {QStringLiteral("pattern"), pat}};
            if (s->second.body)
                params.emplace_back(QStringLiteral("requires-body"), QStringLiteral("true"));
            addScript(section, line, QString(), rest, params, {});
            return;
        }
        static const QStringList rejects{QStringLiteral("reject"), QStringLiteral("reject-img"), QStringLiteral("reject-dict"),
                                         QStringLiteral("reject-array"), QStringLiteral("reject-200")};
        if (rejects.contains(kind)) {
            m_out.urlRewrites << field(pat) + u' ' + kind;
        } else if ((kind == QLatin1String("302") || kind == QLatin1String("307")) && !rest.isEmpty()
                   && !rest.contains(u' ')) {
            m_out.urlRewrites << field(pat) + u' ' + field(rest) + u' ' + kind;
        } else if ((kind == QLatin1String("request-body") || kind == QLatin1String("response-body")) && again > 0) {
            const QString phase = kind == QLatin1String("request-body") ? QStringLiteral("http-request")
                                                                         : QStringLiteral("http-response");
            m_out.bodyRewrites << phase + u' ' + field(pat) + u' ' + field(rest.left(again).trimmed()) + u' '
                                      + field(rest.mid(again + kind.size()).trimmed());
        } else if (kind == QLatin1String("request-header") || kind == QLatin1String("response-header")) {
            skip(section, line, Reason::rawHeader);
        } else if (kind == QLatin1String("jsonjq-request-body") || kind == QLatin1String("jsonjq-response-body")) {
            skip(section, line, Reason::jq);
        } else if (kind == QLatin1String("echo-response") && again > 0) {
            const QStringList pieces = rest.left(again).trimmed().split(QLatin1String("\\r\\n"));
            QStringList headers{QLatin1String("Content-Type:") + pieces.value(0)};
            for (const QString& piece : pieces.mid(1)) {
                const qsizetype colon = piece.indexOf(u':');
                if (colon > 0)
                    headers << piece.left(colon).trimmed() + u':' + piece.mid(colon + 1).trimmed();
            }
            addMapLocal(section, line, pat,
                        Params{{QStringLiteral("data-type"), QStringLiteral("file")},
                               {QStringLiteral("data"), rest.mid(again + kind.size()).trimmed()},
                               {QStringLiteral("header"), headers.join(u'|')}});
        } else {
            skip(section, line, Reason::unreadable);
        }
    }

    // A leading five- or six-field cron expression followed by a script address, and the rest.
    static std::optional<std::pair<QString, QString>> qxCron(const QString& line)
    {
        const QStringList words = line.split(pattern(R"(\s+)"), Qt::SkipEmptyParts);
        for (int count : {5, 6}) {
            if (words.size() <= count)
                continue;
            bool fields = true;
            for (int i = 0; i < count; ++i)
                fields = fields && matches(words[i], R"(^[\d*?/,\-A-Za-z#]+$)");
            const QString& next = words[count];
            if (!fields || !(next.contains(QLatin1String("://")) || next.contains(QLatin1String(".js"))))
                continue;
            const auto m = QRegularExpression(QStringLiteral(R"(^(?:\S+\s+){%1})").arg(count)).match(line);
            return std::pair{words.mid(0, count).join(u' '), line.mid(m.capturedEnd())};
        }
        return std::nullopt;
    }

    void readQxTask(const QString& line)
    {
        const QString section = QStringLiteral("task_local");
        const auto cron = qxCron(line);
        QString rest;
        if (line.toLower().startsWith(QLatin1String("event-network")))
            rest = line.mid(13).trimmed();
        else if (cron)
            rest = cron->second;
        else {
            skip(section, line, line.toLower().startsWith(QLatin1String("event-")) ? Reason::scriptType : Reason::unreadable);
            return;
        }
        const bool isCron = cron && !line.toLower().startsWith(QLatin1String("event-network"));
        declareScript(isCron ? QStringLiteral("cron") : QStringLiteral("event"), line);
        const qsizetype comma = rest.indexOf(u',');
        const QString path = (comma < 0 ? rest : rest.left(comma)).trimmed();
        const Params params = comma < 0 ? Params{} : scriptParams(rest.mid(comma + 1)).value_or(Params{});
        if (param(params, "enabled").compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            skip(section, line, Reason::disabled);
            return;
        }
        const Params typeParams = isCron ? Params{{QStringLiteral("type"), QStringLiteral("cron")}, {QStringLiteral("cronexp"), cron->first}}
                                         : Params{{QStringLiteral("type"), QStringLiteral("event")},
                                                  {QStringLiteral("event-name"), QStringLiteral("network-changed")}};
        addScript(section, line, param(params, "tag"), path, typeParams,
                  Params{{QStringLiteral("timeout"), QStringLiteral("120")}});
    }

    std::optional<QString> metaText(const char* key) const
    {
        const auto it = m_meta.find(QString::fromLatin1(key));
        if (it == m_meta.end())
            return std::nullopt;
        QString text = it->second;
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        text = text.trimmed();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }

    MitmModuleContent content()
    {
        m_out.name = metaText("name");
        m_out.description = metaText("desc");
        m_out.system = metaText("system");
        m_out.argumentsDescription = metaText("arguments-desc");
        m_out.arguments = m_surge;
        m_out.arguments.insert(m_out.arguments.end(), m_loon.begin(), m_loon.end());
        m_out.arguments.insert(m_out.arguments.end(), m_stash.begin(), m_stash.end());
        return std::move(m_out);
    }

    const MitmValues& m_values;
    const MitmResources& m_resources;
    std::map<QString, QString> m_meta;
    std::vector<MitmModuleArgument> m_surge;
    std::vector<MitmModuleArgument> m_loon;
    std::vector<MitmModuleArgument> m_stash;
    MitmModuleContent m_out;
};

} // namespace

QString textOf(MitmModuleArgumentType type)
{
    static const std::array<const char*, 3> names{"input", "select", "toggle"};
    return QLatin1String("MitmModuleArgumentType.") + QLatin1String(names[std::size_t(type)]);
}

QString textOf(MitmModuleSkipReason reason)
{
    static const std::array<const char*, 14> names{"section", "setting",     "scriptType",   "event",
                                                   "disabled", "rule",       "policy",       "jq",
                                                   "jsonBody", "rawHeader",  "conditional",  "relativeData",
                                                   "notDownloaded", "unreadable"};
    return QLatin1String("MitmModuleSkipReason.") + QLatin1String(names[std::size_t(reason)]);
}

QStringList MitmModuleContent::lines() const
{
    return insertedHostnames + hostnames + urlRewrites + headerRewrites + bodyRewrites + mapLocals + scripts;
}

bool MitmModuleContent::isEmpty() const
{
    return lines().isEmpty() && rules.isEmpty() && resourceUrls.isEmpty() && skipped.empty();
}

bool isMitmResourceUrl(const QString& text)
{
    return matches(text, "^https?://", true);
}

bool isMitmStashOverride(const QString& text)
{
    return ModuleParser::stashOverride(text).has_value();
}

std::optional<QString> mitmSectionHeader(const QString& trimmedLine)
{
    const auto header = pattern(R"(^\[([^\]]+)\]$)").match(trimmedLine);
    if (!header.hasMatch())
        return std::nullopt;
    return header.captured(1).trimmed();
}

QString mitmField(const QString& text)
{
    return field(text);
}

QString mitmQuoted(const QString& text)
{
    return quoted(text);
}

MitmModuleContent parseMitmModule(const QString& text, const MitmValues& values, const MitmResources& resources)
{
    return ModuleParser(values, resources).parse(text);
}

} // namespace kolven::config
