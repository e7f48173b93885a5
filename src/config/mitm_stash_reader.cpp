/*
 * Reads YAML overrides into the common module form. stashOverride decides whether a text is such a
 * document, and parseStash then walks the loaded map. Argument definitions must be in m_stash
 * before other values are read, because stashText replaces placeholders from that list. The item
 * readers either append finished lines to m_out or build parameters for the shared addScript,
 * addMapLocal and readRule steps, and content() closes the parse. Entries that don't fit are
 * recorded with a reason.
 */
#include "config/mitm_reader.h"

#include "util/yaml_loader.h"
#include "util/yaml_writer.h"

#include <nlohmann/json.hpp>

namespace kolven::config::mitm {

// The loaded map when the text is a Stash override. Malformed YAML is not one; a document the
// loader refuses (alias bomb, nesting too deep, duplicate keys) ends the parse with that error.
std::optional<util::PlainMap> ModuleParser::stashOverride(const QString& text)
{
    // A "[Name]" line marks a sectioned module, so the answer is none before any YAML is loaded
    // and such a text can't raise a loader error here.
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
    // One of these keys is enough, and a map with only a name is not an override. "tiles"
    // identifies the document although parseStash takes nothing from it and records it as a
    // skipped section.
    for (const char* key : {"http", "script-providers", "cron", "rules", "tiles"})
        if (loaded.asMap().contains(QString::fromLatin1(key)))
            return loaded.asMap();
    return std::nullopt;
}

// A YAML value as text: scalars as written, collections in their JSON form.
QString ModuleParser::plainText(const util::Plain& v)
{
    if (v.isNull())
        return {};
    if (v.isList() || v.isMap())
        return stashLine(v);
    // Strings are returned directly, without going through yamlScalarText, so their content is
    // used as it is.
    return v.isString() ? v.asString() : util::yamlScalarText(v);
}

// Gives the one-line form of an item that skip records show. Strings stay as they are; other
// values become JSON.
QString ModuleParser::stashLine(const util::Plain& item)
{
    if (item.isString())
        return item.toString();
    // Indent -1 keeps the JSON on one line, false leaves non-ASCII characters unescaped, and the
    // replace handler substitutes invalid UTF-8 where the default would throw.
    return QString::fromStdString(util::plainToJson(item).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Replaces "${args.name}" with the argument's current value, and "${args.name|json}" with that
// value as a JSON literal. Matching runs over the original text while the result is built
// separately, so a placeholder inside an inserted value is not expanded again.
QString ModuleParser::stashText(const util::Plain& v) const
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
        // A doubled dollar is an escape: "$${args.x}" loses its first dollar and stays as the
        // literal "${args.x}".
        if (!m.captured(1).isEmpty()) {
            out += m.captured(0).mid(1);
            continue;
        }
        const auto a = std::find_if(m_stash.begin(), m_stash.end(),
                                    [&](const MitmModuleArgument& x) { return x.name == m.captured(2); });
        // An undeclared name leaves the placeholder in the text unchanged.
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

// Appends one MitmModuleArgument to m_stash for each entry that is a map; other entries are passed
// over. Values are read with plainText, so placeholders inside a definition are not expanded.
void ModuleParser::readStashArguments(const util::Plain& value)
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
                // An option is either a plain value or a map carrying it under "value". Null ones
                // are dropped and don't affect the integer test.
                const util::Plain& v = o.isMap() ? o.asMap().value(QStringLiteral("value")) : o;
                if (v.isNull())
                    continue;
                options << plainText(v);
                allIntegers = allIntegers && v.isInt();
            }
        // Options are stored only for a select, but the local list still serves the default and
        // the numeric test of the other types.
        if (a.type == MitmModuleArgumentType::select)
            a.options = options;
        const util::Plain& def = m.value(QStringLiteral("default"));
        // An explicit default wins, then "false" for a toggle, then the first option. With no
        // options, value(0) gives an empty string instead of failing.
        a.defaultValue = !def.isNull() ? plainText(def)
                       : a.type == MitmModuleArgumentType::toggle ? QStringLiteral("false")
                                                                   : options.value(0);
        for (auto [key, target] : {std::pair{"title", &a.title}, std::pair{"description", &a.description}}) {
            const util::Plain& t = m.value(QString::fromLatin1(key));
            if (t.isString() && !t.toString().isEmpty())
                *target = t.toString();
        }
        // A "value-type" string decides alone. Without one, options [1, 2] make the argument
        // numeric and [1, a] do not; the emptiness test matters because allIntegers starts out
        // true.
        a.numeric = m.value(QStringLiteral("value-type")).isString()
                        ? m.value(QStringLiteral("value-type")).toString() == QLatin1String("integer")
                        : (!options.isEmpty() && allIntegers);
        m_stash.push_back(a);
    }
}

// Serves both http scripts and cron scripts. The item holds the trigger and options, while the
// script's address comes from the provider entry with the same name.
void ModuleParser::readStashScript(const QString& section, const util::Plain& item, const util::PlainMap& providers, bool cron)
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
    // Comes before the type check, so a script that is then skipped is still declared. The
    // declaration uses the type as written, with placeholders unexpanded; the check below uses the
    // expanded one.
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
    // A name with no provider map gives an empty path, which is passed on to addScript.
    const QString path = provider.isMap() ? stashText(provider.asMap().value(QStringLiteral("url"))) : QString();
    Params typeParams{{QStringLiteral("type"), type}};
    if (cron)
        typeParams.emplace_back(QStringLiteral("cronexp"), stashText(m.value(QStringLiteral("cron"))));
    else
        typeParams.emplace_back(QStringLiteral("pattern"), stashText(m.value(QStringLiteral("match"))));
    Params options;
    // Translates option names to the ones used by the other dialects. A missing option is not
    // added, so addScript can tell it from one that was given.
    for (auto [from, to] : {std::pair{"require-body", "requires-body"}, std::pair{"binary-mode", "binary-body-mode"},
                            std::pair{"max-size", "max-size"}, std::pair{"timeout", "timeout"}})
        if (m.contains(QString::fromLatin1(from)))
            options.emplace_back(QString::fromLatin1(to), stashText(m.value(QString::fromLatin1(from))));
    if (const QString arg = stashText(m.value(QStringLiteral("argument"))); !arg.isEmpty())
        options.emplace_back(QStringLiteral("argument"), arg);
    addScript(section, line, name, path, typeParams, options);
}

// Turns a mock entry into map-local parameters. A "match" key is required, and "base64" wins over
// "text" when both are present.
void ModuleParser::readStashMock(const util::Plain& item)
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
        // A map-local entry is a single line, so text with line breaks is encoded: "a", a newline
        // and "b" become "YQpi".
        params = {{QStringLiteral("data-type"), QStringLiteral("base64")}, {QStringLiteral("data"), QString::fromLatin1(body.toUtf8().toBase64())}};
    } else {
        params = {{QStringLiteral("data-type"), QStringLiteral("text")}, {QStringLiteral("data"), body}};
    }
    if (m.contains(QStringLiteral("status-code")))
        params.emplace_back(QStringLiteral("status-code"), stashText(m.value(QStringLiteral("status-code"))));
    const util::Plain& headers = m.value(QStringLiteral("headers"));
    if (headers.isMap() && headers.asMap().size() > 0) {
        QStringList written;
        // Headers are joined in the form addMapLocal also gets from the echo-response reader: A: 1
        // and B: 2 become "A:1|B:2".
        for (const auto& [k, v] : headers.asMap())
            written << k + u':' + stashText(v);
        params.emplace_back(QStringLiteral("header"), written.join(u'|'));
    }
    addMapLocal(section, stashLine(item), stashText(m.value(QStringLiteral("match"))), std::move(params));
}

// Rewrites one text item of an http list into the line form of its kind. The text has already been
// expanded by stashText, so inserted values take part in the splitting here.
void ModuleParser::readStashHttpText(const QString& key, const QString& text)
{
    static const QStringList rejects{QStringLiteral("reject"), QStringLiteral("reject-img"), QStringLiteral("reject-dict"),
                                     QStringLiteral("reject-array"), QStringLiteral("reject-200")};
    if (key == QLatin1String("mitm")) {
        QString host = text;
        // An any-port suffix is removed, so "a.com:*" becomes "a.com"; a specific port such as
        // "a.com:443" is kept.
        if (host.endsWith(QLatin1String(":*")))
            host.chop(2);
        host = host.trimmed();
        if (!host.isEmpty())
            m_out.hostnames << host;
    } else if (key == QLatin1String("url-rewrite") || key == QLatin1String("rewrite")) {
        const auto words = tokens(text);
        // An unterminated quote yields no words, which leaves this empty and leads to the
        // unreadable skip.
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
        // Reached for body-rewrite, the one remaining key readStashHttp sends here. The action is
        // matched loosely so that jq and json- actions can be skipped with their own reasons
        // instead of as unreadable.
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

// Sends each list item to the reader for its key. An unknown key, or a known one whose value is
// not a list, is recorded once by name and its content is not read.
void ModuleParser::readStashHttp(const util::PlainMap& http, const util::PlainMap& providers)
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

// Runs in two stages: metadata, declarations, arguments and providers first, then the document's
// entries. That way a script or rule can use an argument or provider wherever it stands in the
// YAML.
MitmModuleContent ModuleParser::parseStash(const util::PlainMap& doc, const QString& text)
{
    // Read with plainText, so placeholders in the name and description stay as written. emplace
    // doesn't overwrite an entry already in m_meta.
    for (const char* key : {"name", "desc"}) {
        const util::Plain& v = doc.value(QString::fromLatin1(key));
        if (!v.isNull())
            m_meta.emplace(QString::fromLatin1(key), plainText(v));
    }
    readDeclarations(text.split(pattern(R"(\r\n|\r|\n)")));
    readStashArguments(doc.value(QStringLiteral("arguments")));
    const util::Plain& p = doc.value(QStringLiteral("script-providers"));
    const util::PlainMap providers = p.isMap() ? p.asMap() : util::PlainMap{};
    // Keys that are not reported as skipped: descriptive ones, and those already consumed above.
    static const QStringList quiet{QStringLiteral("name"),     QStringLiteral("desc"),     QStringLiteral("icon"),
                                   QStringLiteral("category"), QStringLiteral("author"),   QStringLiteral("homepage"),
                                   QStringLiteral("openUrl"),  QStringLiteral("manual"),   QStringLiteral("date"),
                                   QStringLiteral("version"),  QStringLiteral("arguments"), QStringLiteral("arguments-version"),
                                   QStringLiteral("script-providers")};
    for (const auto& [key, value] : doc) {
        // The value's type is part of each test, so an "http" that is not a map falls through to
        // the last branch and is recorded as a skipped section.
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

} // namespace kolven::config::mitm
