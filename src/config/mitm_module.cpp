/*
 * Parses the text of a module into lists of rewrite, host, map-local, script and routing lines. An
 * override recognised by stashOverride takes its own path; other text is read twice, first for
 * metadata and arguments, then line by line with argument values filled in. readLine sends a line
 * to the reader for its section, and the readers append to the shared m_out, either as output or
 * as a skip with a reason. content() finishes the run by adding the metadata and moving m_out out,
 * so a parser serves one parse. The free functions at the end wrap this for callers.
 */
#include "config/mitm_module.h"
#include "config/mitm_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

namespace kolven::config::mitm {

ModuleParser::ModuleParser(const MitmValues& values, const MitmResources& resources)
    : m_values(values)
    , m_resources(resources)
{
}

MitmModuleContent ModuleParser::parse(const QString& text)
{
    if (const auto doc = stashOverride(text))
        return parseStash(*doc, text);
    const QStringList lines = text.split(pattern(R"(\r\n|\r|\n)"));
    // Runs over the whole text first, so that a line can use an argument declared further down.
    readDeclarations(lines);
    std::optional<QString> section;
    std::optional<QString> sectionName;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const auto header = pattern(R"(^\[([^\]]+)\]$)").match(line);
        if (header.hasMatch()) {
            // Two forms are kept: the lower-case one selects the reader, while the name as written
            // goes into the skip records.
            sectionName = header.captured(1).trimmed();
            section = sectionName->toLower();
            continue;
        }
        if (line.isEmpty() || isComment(line))
            continue;
        // Lines above the first section header are tried as Quantumult X entries. The result is
        // not checked here, whereas under rewrite_local and its siblings a false result becomes a
        // skip.
        if (!section) {
            readQuantumultX(line);
            continue;
        }
        // Declared from the text before substitution, so the list of declarations does not depend
        // on the argument values chosen.
        if (*section == QLatin1String("script"))
            declareFrom(line);
        // A value can empty a line or turn it into a comment, which lets an argument switch the
        // line off; hence the second check.
        QString substituted = substitute(line).trimmed();
        if (substituted.isEmpty() || isComment(substituted))
            continue;
        readLine(*section, *sectionName, substituted, line);
    }
    return content();
}

void ModuleParser::skip(const QString& section, const QString& line, Reason reason)
{
    m_out.skipped.push_back(MitmModuleSkip{section, line, reason});
}

void ModuleParser::readMeta(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return;
    const QString key = text.left(eq).trimmed().toLower();
    const QString value = text.mid(eq + 1).trimmed();
    // Unlike other keys, input and select may occur repeatedly, and each occurrence adds an
    // argument.
    if (key == QLatin1String("input")) {
        m_loon.push_back(MitmModuleArgument{value, {}, MitmModuleArgumentType::input, {}, {}, {}, false});
    } else if (key == QLatin1String("select")) {
        QStringList items;
        for (const QString& item : splitArguments(value))
            items << unquote(item);
        if (items.size() < 2)
            return;
        // The first item is the name and the rest are options, the first of them the default:
        // "select = Mode, a, b" gives Mode with default a and options a and b.
        m_loon.push_back(MitmModuleArgument{items.front(), items[1], MitmModuleArgumentType::select,
                                            items.mid(1), {}, {}, false});
    } else if (!m_meta.contains(key)) {
        // The first occurrence of a key wins; later ones are ignored.
        m_meta.emplace(key, value);
    }
}

void ModuleParser::readDeclarations(const QStringList& lines)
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
    // Handled after the loop, once the metadata is complete. Only the first colon separates name
    // from default, so "a:1:2" is argument a with default "1:2", and a bare "a" has an empty
    // default.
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

// Reads "name = kind, values and attributes". For example, "n = input, 5, tag=Count, type=number"
// gives an input n with default 5, title Count and numeric set. A kind other than select or switch
// is treated as input, and nothing is returned when the name or the kind is missing.
std::optional<MitmModuleArgument> ModuleParser::loonArgument(const QString& line) const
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
        // A piece that is not a tag, desc or type attribute is a value, even if it contains an
        // equals sign.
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
    // A toggle takes the first value that is exactly "true" or "false", and falls back to "false"
    // so that its default is never empty.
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

// A value supplied by the caller takes precedence over the default and is used as it is, without
// being compared with the options of a select.
QString ModuleParser::valueOf(const MitmModuleArgument& a) const
{
    const auto it = m_values.find(a.name);
    return it != m_values.end() ? it->second : a.defaultValue;
}

QString ModuleParser::substitute(QString line) const
{
    if (!line.contains(u'{'))
        return line;
    for (const auto& a : m_surge)
        line.replace(QLatin1String("{{{") + a.name + QLatin1String("}}}"), valueOf(a));
    for (const auto& a : m_loon) {
        // The dollar form has to be replaced first: replacing "{a}" inside "${a}" would leave a
        // stray "$" before the value. Placeholders with undeclared names stay in the line.
        line.replace(QLatin1String("${") + a.name + u'}', valueOf(a));
        line.replace(u'{' + a.name + u'}', valueOf(a));
    }
    return line;
}

void ModuleParser::readLine(const QString& section, const QString& name, const QString& line, const QString& raw)
{
    // These lines were already consumed by readDeclarations, so they are neither output nor skips.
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

// Only the hostname setting is taken over; any other key, or a line without "=", is recorded as a
// skip. "hostname = %INSERT% a, b" puts a and b into insertedHostnames, which the merge places
// ahead of the ordinary hosts. With %APPEND% or no marker they go to hostnames.
void ModuleParser::readMitm(const QString& section, const QString& line)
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

// Looks a reference up under its exact text. A miss is recorded as a skip here, so callers just
// return and must not record the line again.
std::optional<QString> ModuleParser::resource(const QString& section, const QString& line, const QString& reference)
{
    const bool remote = isMitmResourceUrl(reference);
    // Noted once per URL and even when the content is already present, so resourceUrls lists what
    // the module refers to and not merely what is still to be fetched.
    if (remote && !m_out.resourceUrls.contains(reference))
        m_out.resourceUrls << reference;
    const auto it = m_resources.find(reference);
    if (it != m_resources.end())
        return it->second;
    skip(section, line, remote ? Reason::notDownloaded : Reason::relativeData);
    return std::nullopt;
}

void ModuleParser::readMapLocal(const QString& section, const QString& line)
{
    const auto words = tokens(line);
    if (words.empty()) {
        skip(section, line, Reason::unreadable);
        return;
    }
    Params params;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const qsizetype eq = words[i].text.indexOf(u'=');
        // One token without a name before "=" rejects the whole line, so no entry is written with
        // part of its parameters.
        if (eq <= 0) {
            skip(section, line, Reason::unreadable);
            return;
        }
        setParam(params, words[i].text.left(eq).toLower(), words[i].text.mid(eq + 1));
    }
    addMapLocal(section, line, words.front().text, std::move(params));
}

// Common end point for map-local lines and translated Loon mocks. With data-type "file" or none,
// data is a reference and is replaced by the resource stored for it; with other types it is
// written as given.
void ModuleParser::addMapLocal(const QString& section, const QString& line, const QString& urlPattern, Params params)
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

void ModuleParser::readRule(const QString& section, const QString& line, const std::optional<QString>& recorded)
{
    // A caller that passes a rewritten rule can supply the text to show in skip records instead.
    const QString shown = recorded.value_or(line);
    const QStringList parts = ruleParts(line);
    const QString type = parts.value(0).toUpper();
    const std::optional<QString> policy = parts.size() >= 3 ? std::optional(parts[2].toUpper()) : std::nullopt;
    const auto reject = policy ? rejectTable().find(*policy) : rejectTable().end();
    // A URL pattern with a reject policy becomes a URL rewrite instead of a routing rule; with
    // another policy it is skipped.
    if (type == QLatin1String("URL-REGEX")) {
        if (reject == rejectTable().end()) {
            skip(section, shown, Reason::policy);
            return;
        }
        m_out.urlRewrites << field(unquote(parts.value(1))) + u' ' + reject->second;
        return;
    }
    QString target;
    // DIRECT and REJECT-DROP keep their names, while the other policies in the reject table are
    // reduced to REJECT. A line with fewer than three parts has no policy and is skipped.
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
    // The no-resolve flag has to follow the target, so translateRule reports it separately from
    // the rule text.
    m_out.rules << t->text + u',' + target + (t->noResolve ? QStringLiteral(",no-resolve") : QString());
}

void ModuleParser::declareScript(const QString& type, const QString& line)
{
    if (type.contains(u'{') || among(kScriptTypes, type))
        m_out.scriptDeclarations << line;
}

void ModuleParser::declareFrom(const QString& line)
{
    // With placeholders still in it the line cannot be judged by type yet, so it is kept without
    // parsing.
    if (line.contains(u'{')) {
        m_out.scriptDeclarations << line;
        return;
    }
    if (const auto s = scriptLine(line))
        declareScript(s->type, line);
}

// Turns an argument list such as "[{a},{b}]" into JSON text with a and b as keys and their current
// values. An item of another form, including the empty one in "[]", yields nothing, and readScript
// then falls back to the plain argument.
std::optional<QString> ModuleParser::objectArgument(const QString& text) const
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
        // Names that match no declared argument stay null in the result.
        QJsonValue value = QJsonValue::Null;
        const auto found =
            std::find_if(m_loon.begin(), m_loon.end(), [&](const MitmModuleArgument& a) { return a.name == name; });
        if (found != m_loon.end()) {
            const QString v = valueOf(*found);
            if (found->type == MitmModuleArgumentType::toggle)
                value = v == QLatin1String("true");
            else if (found->numeric) {
                // Integers are tried before doubles: "5" becomes 5, "2.5" becomes 2.5, and text
                // that is neither stays a string.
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
        // QJsonDocument holds an array or an object, not a lone value. Wrapping the name in an
        // array and cutting off the brackets gives the escaped form: ["a"] becomes "a" with its
        // quotes.
        const QByteArray key = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
        const QByteArray val = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        members << QString::fromUtf8(key.mid(1, key.size() - 2)) + u':' + QString::fromUtf8(val.mid(1, val.size() - 2));
    }
    return u'{' + members.join(u',') + u'}';
}

// Checks a script line in stages and records the first reason that rules it out. What remains is
// split into parameters that define the script and a fixed set of options, then passed to
// addScript.
void ModuleParser::readScript(const QString& section, const QString& line, const QString& raw)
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
    // Uses the line before substitution, because in the substituted one "[{a}]" has already lost
    // the names that objectArgument needs as keys.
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

void ModuleParser::addScript(const QString& section, const QString& line, QString name, const QString& path, Params params,
               const Params& options)
{
    const auto resolved = resource(section, line, path);
    if (!resolved)
        return;
    // Equals signs and commas separate the parts of the written line, so they may not remain in
    // the name.
    name.replace(u'=', u' ').replace(u',', u' ');
    name = name.trimmed();
    if (name.isEmpty()) {
        const QUrl url(path);
        // An unnamed script is called after the last part of its path; a URL ending in
        // "/x/y.js?v=1" gives "y.js", as the query is not part of the path.
        name = (url.isValid() ? url.path() : path).section(u'/', -1);
    }
    setParam(params, QStringLiteral("script-path"), *resolved);
    for (const auto& [k, v] : options)
        setParam(params, k, v);
    QStringList written;
    for (const auto& [k, v] : params) {
        // Values are quoted only if they contain white space or a character with meaning in the
        // script line, such as a comma or bracket.
        const bool needs = std::any_of(v.begin(), v.end(), [](QChar c) {
            return c.isSpace() || QStringView(u",\"=[](){}").contains(c);
        });
        written << k + u'=' + (needs ? quoted(v) : v);
    }
    m_out.scripts << name + QLatin1String(" = ") + written.join(u',');
}


std::optional<QString> ModuleParser::metaText(const char* key) const
{
    const auto it = m_meta.find(QString::fromLatin1(key));
    if (it == m_meta.end())
        return std::nullopt;
    QString text = it->second;
    // Metadata sits on one line, so a backslash followed by n stands for a line break. Text that
    // is blank after trimming counts as absent.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

MitmModuleContent ModuleParser::content()
{
    m_out.name = metaText("name");
    m_out.description = metaText("desc");
    m_out.system = metaText("system");
    m_out.argumentsDescription = metaText("arguments-desc");
    m_out.arguments = m_surge;
    m_out.arguments.insert(m_out.arguments.end(), m_loon.begin(), m_loon.end());
    m_out.arguments.insert(m_out.arguments.end(), m_stash.begin(), m_stash.end());
    // m_out is a member and would be copied without the move. Nothing may read it afterwards.
    return std::move(m_out);
}

} // namespace kolven::config::mitm

namespace kolven::config {

QString textOf(MitmModuleArgumentType type)
{
    // Indexed by the numeric value of the enumerator, so the names must keep the order of the enum
    // and grow with it.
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
    // Skipped lines count as content, so a module whose lines were all rejected is not empty.
    // Name, description and arguments alone do not count.
    return lines().isEmpty() && rules.isEmpty() && resourceUrls.isEmpty() && skipped.empty();
}

bool isMitmResourceUrl(const QString& text)
{
    return mitm::matches(text, "^https?://", true);
}

bool isMitmStashOverride(const QString& text)
{
    return mitm::ModuleParser::stashOverride(text).has_value();
}

std::optional<QString> mitmSectionHeader(const QString& trimmedLine)
{
    // Expects trimmed text, since the pattern is anchored at both ends. "[ Map Local ]" gives "Map
    // Local" with its case kept, and "[]" is not a header.
    const auto header = mitm::pattern(R"(^\[([^\]]+)\]$)").match(trimmedLine);
    if (!header.hasMatch())
        return std::nullopt;
    return header.captured(1).trimmed();
}

QString mitmField(const QString& text)
{
    return mitm::field(text);
}

QString mitmQuoted(const QString& text)
{
    return mitm::quoted(text);
}

MitmModuleContent parseMitmModule(const QString& text, const MitmValues& values, const MitmResources& resources)
{
    // A new parser for each call keeps the arguments and metadata of one module out of the next.
    return mitm::ModuleParser(values, resources).parse(text);
}

} // namespace kolven::config
