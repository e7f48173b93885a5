/*
 * Turns rewrite lines in Loon form into the URL, header, body and map-local lists that the module
 * parser gathers in m_out. A line is split into tokens, and its action word picks the branch that
 * puts the parts into output order. Mock responses go on to a second method, which translates
 * their parameters and hands them to addMapLocal. A line that fits no branch is recorded through
 * skip with a reason, so it is still reported to the caller.
 */
#include "config/mitm_reader.h"

namespace kolven::config::mitm {

void ModuleParser::readLoonRewrite(const QString& section, const QString& line)
{
    // Must come before the split: a conditional line begins with the phase, which would otherwise
    // be read as the URL pattern.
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
    // A dash or underscore may stand between pattern and action. In "^u - reject" the action
    // becomes "reject", and rest is whatever follows that word.
    if ((action == QLatin1String("-") || action == QLatin1String("_")) && words.size() > 2) {
        action = words[2].text.toLower();
        rest = line.mid(words[2].end).trimmed();
    }
    const bool redirect =
        action == QLatin1String("302") || action == QLatin1String("307") || action == QLatin1String("header");
    const QString third = words.size() > 2 ? words[2].text.toLower() : QString();
    // Tested before the two-word branch below, which would otherwise take the action in "^u
    // reject" for a rewrite target.
    if (const auto r = rejectTable().find(action.toUpper()); r != rejectTable().end()) {
        m_out.urlRewrites << pat + u' ' + r->second;
    } else if (redirect && words.size() > 2) {
        m_out.urlRewrites << pat + u' ' + field(words[2].text) + u' ' + action;
    } else if (isMitmResourceUrl(words[1].text) && words.size() >= 3
               && (third == QLatin1String("302") || third == QLatin1String("307") || third == QLatin1String("header"))) {
        // The target may also come before the type: with a URL T, both "^u 302 T" and "^u T 302"
        // are written as pattern, T, 302.
        m_out.urlRewrites << pat + u' ' + field(words[1].text) + u' ' + third;
    } else if (action == QLatin1String("url")) {
        m_out.urlRewrites << line;
    } else if (words.size() == 2 && !action.contains(u'-')) {
        // The hyphen test keeps an action without its operands, such as a bare "header-add", from
        // being written as a target.
        m_out.urlRewrites << pat + u' ' + field(words[1].text);
    } else if (const auto m = pattern(R"(^(request-|response-)?(header-(add|del|replace|replace-regex))$)").match(action);
               m.hasMatch()) {
        // An action without a prefix counts as a request action. "^u response-header-del X-A"
        // gives the phase http-response, then the pattern, "header-del" and "X-A".
        const QString phase = m.captured(1) == QLatin1String("response-") ? QStringLiteral("http-response")
                                                                           : QStringLiteral("http-request");
        m_out.headerRewrites << (phase + u' ' + pat + u' ' + m.captured(2) + u' ' + rest).trimmed();
    } else if (action == QLatin1String("request-body-replace-regex")) {
        m_out.bodyRewrites << QLatin1String("http-request ") + pat + u' ' + rest;
    } else if (action == QLatin1String("response-body-replace-regex")) {
        m_out.bodyRewrites << QLatin1String("http-response ") + pat + u' ' + rest;
    } else if (action == QLatin1String("mock-response-body")) {
        // Passes the raw pattern instead of pat, because addMapLocal applies field itself.
        readLoonMock(section, line, words[0].text, std::vector<Token>(words.begin() + 2, words.end()));
    } else {
        skip(section, line, matches(action, R"(^(request|response)-body-json-)") ? Reason::jsonBody : Reason::unreadable);
    }
}

void ModuleParser::readLoonMock(const QString& section, const QString& line, const QString& urlPattern,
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
    // Without data-path the body is inline. For example, data-type=json with data=[] and
    // status-code=404 becomes data-type=text, data=[], status-code=404 and a JSON Content-Type
    // header.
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
        // The type "file" makes addMapLocal look the path up among the resources; if it is not
        // there, the whole line is skipped.
        params.emplace_back(QStringLiteral("data-type"), QStringLiteral("file"));
        params.emplace_back(QStringLiteral("data"), param(given, "data-path"));
    }
    if (hasParam(given, "status-code"))
        params.emplace_back(QStringLiteral("status-code"), param(given, "status-code"));
    // A type outside the table, such as tiny-gif, gets no Content-Type header.
    if (const auto t = types.find(dataType); t != types.end())
        params.emplace_back(QStringLiteral("header"), QLatin1String("Content-Type:") + t->second);
    addMapLocal(section, line, urlPattern, std::move(params));
}

} // namespace kolven::config::mitm
