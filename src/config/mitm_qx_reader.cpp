/*
 * Turns single lines of the section-less dialect into the common module form. readQuantumultX is
 * the entry: it tests a line's shape in a fixed order and hands it to the hostname, filter,
 * rewrite or task reader. Those readers append to m_out directly or rebuild the line as parameters
 * for the shared readRule, addScript and addMapLocal steps. A claimed line that can't be expressed
 * is recorded through skip with a reason.
 */
#include "config/mitm_reader.h"

namespace kolven::config::mitm {

// Returns false without recording anything when no shape fits, so the caller still decides what to
// do with the line. True means the line was claimed, even if its reader then skipped it.
bool ModuleParser::readQuantumultX(const QString& line)
{
    const QString lower = line.toLower();
    if (matches(lower, R"(^hostname\s*=)")) {
        readMitm(QStringLiteral("mitm"), line);
        return true;
    }
    // The list is wider than the table in readQxFilter: user-agent, geoip, ip-asn and final are
    // claimed here and then recorded there with Reason::rule.
    if (matches(lower, R"(^(host|host-suffix|host-keyword|host-wildcard|ip-cidr|ip6-cidr|user-agent|geoip|ip-asn|final)\s*,)")) {
        readQxFilter(line);
        return true;
    }
    // Tasks are told apart before the rewrite test because a cron line has no "url" word and would
    // otherwise be returned as unclaimed.
    if (!lower.startsWith(QLatin1String("event-")) && !qxCron(line)) {
        if (!matches(line, R"(^\S+\s+url\s+\S|\surl-and-header\s)"))
            return false;
        readQxRewrite(line);
        return true;
    }
    readQxTask(line);
    return true;
}

// Swaps the first field for the common rule type and leaves the others in order:
// "host-suffix,example.com,reject" becomes "DOMAIN-SUFFIX,example.com,reject". The original line
// goes along as the recorded text.
void ModuleParser::readQxFilter(const QString& line)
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
    // Type, value and policy must all be present, so a line with two fields is skipped even when
    // its type is known.
    if (type == types.end() || parts.size() < 3) {
        skip(section, line, Reason::rule);
        return;
    }
    readRule(section, (QStringList{type->second} + parts.mid(1)).join(u','), line);
}

// Splits "pattern url kind rest" and chooses by kind. Script kinds go to addScript, simple
// rewrites become finished lines in m_out, and echo-response becomes a map-local entry.
void ModuleParser::readQxRewrite(const QString& line)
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
    // Tested first to give these lines their own reason. The expression below needs a blank after
    // "url", so they would fail it and be recorded as unreadable.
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
    // Body and echo rewrites repeat their keyword as a separator between two operands. The
    // branches using this need a position above 0, meaning something stands before the second
    // keyword; 0 or -1 falls through to unreadable.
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
    // Anything after the reject word is dropped.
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
        // The separator is the four typed characters backslash, r, backslash, n, not a real line
        // break. The first piece is the content type and the others are header lines, so
        // "text/html\r\nX-A: 1" gives "Content-Type:text/html|X-A:1".
        const QStringList pieces = rest.left(again).trimmed().split(QLatin1String("\\r\\n"));
        QStringList headers{QLatin1String("Content-Type:") + pieces.value(0)};
        for (const QString& piece : pieces.mid(1)) {
            const qsizetype colon = piece.indexOf(u':');
            // Pieces with no colon or an empty name are left out.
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
std::optional<std::pair<QString, QString>> ModuleParser::qxCron(const QString& line)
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
        // The remainder is cut from the original line rather than joined from the words, so blanks
        // inside the script's parameters survive.
        const auto m = QRegularExpression(QStringLiteral(R"(^(?:\S+\s+){%1})").arg(count)).match(line);
        return std::pair{words.mid(0, count).join(u' '), line.mid(m.capturedEnd())};
    }
    return std::nullopt;
}

// Handles cron lines and event-network lines. Other event- lines are recorded as an unsupported
// script type.
void ModuleParser::readQxTask(const QString& line)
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
    // Declared before the enabled check, so a task that is switched off is still passed to
    // declareScript.
    declareScript(isCron ? QStringLiteral("cron") : QStringLiteral("event"), line);
    const qsizetype comma = rest.indexOf(u',');
    const QString path = (comma < 0 ? rest : rest.left(comma)).trimmed();
    // A parameter list that can't be split counts as empty; the script itself is still added.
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

} // namespace kolven::config::mitm
