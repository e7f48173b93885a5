/*
 * Completes keys, values and rules in a YAML configuration by matching the place of the caret
 * against a schema. The call operator splits the text before the caret, asks the parsed lines for
 * the enclosing mapping and walks the schema along that path; it then ranks the keys itself or
 * hands the text to Completion for values and rules. Where the schema does not know the place, the
 * words supplied with the request are offered instead. Parsed lines and document names are kept
 * between calls under the request's version, and names are gathered only when a candidate list
 * needs them.
 */
#include "features/clash_completion_source.h"

#include "features/completion_ranking.h"

#include <QRegularExpression>

#include <array>

namespace kolven::features {

namespace {

// Both members are views, so they must point at literals. An empty example means that none is
// shown.
struct RuleType {
    QLatin1String name;
    QLatin1String example;
};

// Rule types in the order offered, each with an example payload.
constexpr std::array kRuleTypes{
    RuleType{QLatin1String("DOMAIN"), QLatin1String("example.com")},
    RuleType{QLatin1String("DOMAIN-SUFFIX"), QLatin1String("example.com")},
    RuleType{QLatin1String("DOMAIN-KEYWORD"), QLatin1String("example")},
    RuleType{QLatin1String("DOMAIN-WILDCARD"), QLatin1String("*.example.com")},
    RuleType{QLatin1String("DOMAIN-REGEX"), QLatin1String(R"(^(.+\.)?example\.com$)")},
    RuleType{QLatin1String("GEOSITE"), QLatin1String("cn")},
    RuleType{QLatin1String("IP-CIDR"), QLatin1String("192.168.0.0/16")},
    RuleType{QLatin1String("IP-CIDR6"), QLatin1String("fc00::/7")},
    RuleType{QLatin1String("IP-SUFFIX"), QLatin1String("8.8.8.8/24")},
    RuleType{QLatin1String("IP-ASN"), QLatin1String("13335")},
    RuleType{QLatin1String("GEOIP"), QLatin1String("CN")},
    RuleType{QLatin1String("SRC-GEOIP"), QLatin1String("CN")},
    RuleType{QLatin1String("SRC-IP-ASN"), QLatin1String("13335")},
    RuleType{QLatin1String("SRC-IP-CIDR"), QLatin1String("192.168.1.0/24")},
    RuleType{QLatin1String("SRC-IP-SUFFIX"), QLatin1String("192.168.1.1/24")},
    RuleType{QLatin1String("DST-PORT"), QLatin1String("443")},
    RuleType{QLatin1String("SRC-PORT"), QLatin1String("7777")},
    RuleType{QLatin1String("IN-PORT"), QLatin1String("7890")},
    RuleType{QLatin1String("IN-TYPE"), QLatin1String("SOCKS/HTTP")},
    RuleType{QLatin1String("IN-USER"), QLatin1String("user")},
    RuleType{QLatin1String("IN-NAME"), QLatin1String("listener")},
    RuleType{QLatin1String("REMATCH-NAME"), QLatin1String("rematch")},
    RuleType{QLatin1String("PROCESS-NAME"), QLatin1String("curl")},
    RuleType{QLatin1String("PROCESS-NAME-REGEX"), QLatin1String(".*telegram.*")},
    RuleType{QLatin1String("PROCESS-NAME-WILDCARD"), QLatin1String("*telegram*")},
    RuleType{QLatin1String("PROCESS-PATH"), QLatin1String("/usr/bin/curl")},
    RuleType{QLatin1String("PROCESS-PATH-REGEX"), QLatin1String(".*bin/curl")},
    RuleType{QLatin1String("PROCESS-PATH-WILDCARD"), QLatin1String("/usr/bin/*")},
    RuleType{QLatin1String("UID"), QLatin1String("1001")},
    RuleType{QLatin1String("NETWORK"), QLatin1String("udp")},
    RuleType{QLatin1String("DSCP"), QLatin1String("4")},
    RuleType{QLatin1String("RULE-SET"), QLatin1String("provider")},
    RuleType{QLatin1String("SUB-RULE"), QLatin1String("(NETWORK,tcp)")},
    RuleType{QLatin1String("AND"), QLatin1String("((DOMAIN,…),(NETWORK,udp))")},
    RuleType{QLatin1String("OR"), QLatin1String("((DOMAIN,…),(NETWORK,udp))")},
    RuleType{QLatin1String("NOT"), QLatin1String("((DOMAIN,…))")},
    RuleType{QLatin1String("MATCH"), QLatin1String()},
};

// Keys are upper case, so ruleParts raises the type before asking. An unlisted type gets a shared
// empty list, which keeps the returned reference valid.
const QStringList& payloadSuggestions(const QString& type)
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("GEOSITE"),
         {"cn", "geolocation-!cn", "geolocation-cn", "private", "category-ads-all", "gfw", "google", "youtube",
          "github", "microsoft", "apple", "openai", "anthropic", "telegram", "twitter", "facebook", "netflix",
          "spotify", "steam", "tiktok", "bilibili"}},
        {QStringLiteral("GEOIP"),
         {"CN", "private", "LAN", "telegram", "google", "netflix", "facebook", "twitter", "cloudflare"}},
        {QStringLiteral("SRC-GEOIP"), {"CN", "private", "LAN"}},
        {QStringLiteral("NETWORK"), {"tcp", "udp"}},
        {QStringLiteral("IN-TYPE"),
         {"HTTP", "HTTPS", "SOCKS4", "SOCKS5", "REDIR", "TPROXY", "TUN", "INNER", "SOCKS", "SHADOWSOCKS", "SNELL",
          "VMESS", "VLESS", "TROJAN", "TUNNEL", "TUIC", "HYSTERIA2", "ANYTLS", "MIERU", "SUDOKU", "TRUSTTUNNEL",
          "SHADOWQUIC"}},
    };
    static const QStringList none;
    const auto it = table.constFind(type);
    return it == table.constEnd() ? none : *it;
}

// Types after which ruleParts offers the trailing options.
bool takesOptions(const QString& type)
{
    static const QSet<QString> types{"IP-CIDR", "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP", "RULE-SET"};
    return types.contains(type);
}

bool isLogicType(QLatin1String type)
{
    return type == QLatin1String("AND") || type == QLatin1String("OR") || type == QLatin1String("NOT");
}

// The span views the list's own storage, so no strings are copied to make the call.
std::vector<EdrovinSuggestion> plainOf(const QStringList& names)
{
    return plainSuggestions(std::span<const QString>(names.constData(), std::size_t(names.size())));
}

std::vector<EdrovinSuggestion> plainOf(const std::vector<QString>& names)
{
    return plainSuggestions(names);
}

// A QSet has no defined order, so the candidates arrive in an arbitrary one.
std::vector<EdrovinSuggestion> plainOf(const QSet<QString>& words)
{
    std::vector<EdrovinSuggestion> out;
    out.reserve(std::size_t(words.size()));
    for (const QString& w : words)
        out.push_back({w, std::nullopt, std::nullopt});
    return out;
}

// ASCII only, unlike the editor's function of the same name: after CJK text, words() takes just
// the Latin part as the typed word.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// "^[\w.-]*$"
bool isTypedKey(QStringView t)
{
    // Empty text passes, so the caller tests for that separately.
    for (QChar c : t) {
        if (!isWordChar(c) && c != u'.' && c != u'-')
            return false;
    }
    return true;
}

// True for empty text as well, which is the case of a caret at the end of the line.
bool onlyBlanks(QStringView s)
{
    for (QChar c : s) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// One completion request, answered against the resolved schema node.
class Completion {
public:
    // Keeps references only, so the request and the function object must outlive this object.
    // Names come through a function so that completions that don't use them skip the gathering.
    Completion(const EdrovinCompletionRequest& request, const std::function<const DocumentNames&()>& names)
        : m_request(request), m_names(names)
    {
    }

    // Hyphens belong to the word here: "x: my-pro" completes "my-pro".
    std::optional<EdrovinCompletion> words(const QString& before) const
    {
        qsizetype start = before.size();
        while (start > 0 && (isWordChar(before[start - 1]) || before[start - 1] == u'-'))
            --start;
        const QString word = before.mid(start);
        if (word.isEmpty())
            return std::nullopt;
        return completeFrom(word, plainOf(m_request.words));
    }

    std::optional<EdrovinCompletion> value(const YamlSchema& s, const QString& typed) const
    {
        if (typed.startsWith(u'[')) {
            if (!s.isList() || !s.item)
                return std::nullopt;
            // In a flow list only the item at the caret counts. For "[DIRECT, Pro" the last
            // bracket is at 0 and the last comma at 7, so "Pro" is completed against the item
            // schema. A missing comma gives -1 and the bracket wins.
            const qsizetype cut = std::max(typed.lastIndexOf(u'['), typed.lastIndexOf(u','));
            return scalar(*s.item, trimmedStart(QStringView(typed).mid(cut + 1)).toString());
        }
        if (!s.isScalar())
            return std::nullopt;
        // An opening quote is dropped, so 'Pro is matched as Pro.
        QString v = typed;
        if (v.startsWith(u'\'') || v.startsWith(u'"'))
            v.remove(0, 1);
        return scalar(s, v);
    }

    // Kinds that refer to names in the document are answered from the gathered names; the rest
    // take the schema's listed values or, without any, the request's words. Where policies are
    // offered, both calls must get the same flag, or the keys would belong to another list.
    std::optional<EdrovinCompletion> scalar(const YamlSchema& s, const QString& typed) const
    {
        if (typed.isEmpty())
            return std::nullopt;
        switch (s.scalarKind) {
        case YamlScalar::policy: return completeFrom(typed, m_names().policies(false), m_names().lowerPolicyKeys(false));
        case YamlScalar::outbound: return completeFrom(typed, m_names().policies(true), m_names().lowerPolicyKeys(true));
        case YamlScalar::proxyProvider: return completeFrom(typed, plainOf(m_names().proxyProviders()));
        case YamlScalar::ruleProvider: return completeFrom(typed, plainOf(m_names().ruleProviders()));
        case YamlScalar::subRule: return completeFrom(typed, plainOf(m_names().subRules()));
        default: break;
        }
        if (s.values.empty())
            return completeFrom(typed, plainOf(m_request.words));
        std::vector<EdrovinSuggestion> values;
        values.reserve(s.values.size());
        for (QLatin1String v : s.values)
            values.push_back({QString(v), std::nullopt, std::nullopt});
        return completeFrom(typed, values);
    }

    // Used for text that stands where the schema expects a scalar directly, such as a block list
    // item. Only here are rules split into parts; value() goes to scalar(), because the commas of
    // a flow list have already cut the text there.
    std::optional<EdrovinCompletion> scalarItem(const YamlSchema& s, const QString& typed) const
    {
        if (s.scalarKind == YamlScalar::rule)
            return rule(typed, true);
        if (s.scalarKind == YamlScalar::rulePayload)
            return rule(typed, false);
        return scalar(s, typed);
    }

private:
    // Tells three states apart by the parentheses: none means a plain rule, an unclosed one means
    // the caret is inside a condition, and balanced ones leave only the target to complete.
    // withTarget is false for payload entries, which name no target.
    std::optional<EdrovinCompletion> rule(const QString& r, bool withTarget) const
    {
        if (!r.contains(u'('))
            return ruleParts(r, false, withTarget);
        // Completes the innermost open condition as a small rule of its own.
        // "AND,((DOMAIN,a),(NETWORK,u" has three opening and one closing parenthesis, so
        // "NETWORK,u" is taken and tcp and udp are the candidates.
        if (r.count(u'(') > r.count(u')'))
            return ruleParts(r.mid(r.lastIndexOf(u'(') + 1), true, false);
        if (!withTarget)
            return std::nullopt;
        // After the last closing parenthesis exactly one comma may stand:
        // "AND,((NETWORK,udp)),Pro" completes "Pro", and a further comma ends completion.
        const QStringView tail = QStringView(r).mid(r.lastIndexOf(u')') + 1);
        if (!tail.startsWith(u',') || tail.mid(1).contains(u','))
            return std::nullopt;
        const QString target = trimmedStart(tail.mid(1)).toString();
        const QString type = QStringView(r).left(r.indexOf(u',')).trimmed().toString().toUpper();
        if (type == QLatin1String("SUB-RULE"))
            return completeFrom(target, plainOf(m_names().subRules()));
        return completeFrom(target, m_names().policies(true), m_names().lowerPolicyKeys(true));
    }

    std::optional<EdrovinCompletion> ruleParts(const QString& r, bool nested, bool withTarget) const
    {
        // The number of comma-separated parts tells what is being typed: type, payload, target,
        // option. "GEOIP,CN,DIRECT,no" has four, so "no" is matched against the options. The split
        // yields at least one part even for empty text, so front() and back() are valid.
        const QStringList parts = r.split(u',');
        const QString p = trimmedStart(parts.back()).toString();
        const QString type = parts.front().trimmed().toUpper();
        switch (parts.size()) {
        case 1: {
            std::vector<EdrovinSuggestion> types;
            types.reserve(kRuleTypes.size());
            for (const RuleType& t : kRuleTypes) {
                const bool match = t.name == QLatin1String("MATCH");
                // MATCH and SUB-RULE are left out where no target can follow; conditions in
                // parentheses come here with withTarget false, so they lose both.
                if ((match && nested) || (!withTarget && (match || t.name == QLatin1String("SUB-RULE"))))
                    continue;
                const QString name(t.name);
                // A logic type opens its double parentheses with the caret between them, so the
                // next request sees an unclosed condition. Other types end in a comma, which moves
                // on to the second part.
                const QString snippet = isLogicType(t.name) ? name + QLatin1String(",(($0))") : name + u',';
                types.push_back({name, t.example.isEmpty() ? std::nullopt : std::optional<QString>(QString(t.example)),
                                 EdrovinSnippet{snippet}});
            }
            return completeFrom(p, types);
        }
        case 2:
            // MATCH has no payload, so its second part is already the target.
            if (type == QLatin1String("MATCH")) {
                if (!withTarget)
                    return std::nullopt;
                return completeFrom(p, m_names().policies(true), m_names().lowerPolicyKeys(true));
            }
            if (type == QLatin1String("RULE-SET"))
                return completeFrom(p, plainOf(m_names().ruleProviders()));
            return completeFrom(p, plainOf(payloadSuggestions(type)));
        case 3:
            // Without a target the third part is already an option, as in "(GEOIP,CN,no", so
            // nested conditions and payload entries fall through to the next case.
            if (withTarget && !nested)
                return completeFrom(p, m_names().policies(true), m_names().lowerPolicyKeys(true));
            [[fallthrough]];
        case 4: {
            if (!takesOptions(type))
                return std::nullopt;
            static const QStringList options{QStringLiteral("no-resolve"), QStringLiteral("src")};
            return completeFrom(p, plainOf(options));
        }
        default: return std::nullopt;
        }
    }

    const EdrovinCompletionRequest& m_request;
    const std::function<const DocumentNames&()>& m_names;
};

// The snippet opens the shape the schema expects: a dash on a new line for a list, an indented
// line for a map, a space after the colon for a scalar. extraIndent is the width of a list dash
// before the key: after "- " it is 2, so the new line gets two spaces before its tab to lie deeper
// than the key, not just the dash.
EdrovinSuggestion keySuggestion(const QString& key, const YamlSchema& node, bool withSnippet, int extraIndent)
{
    EdrovinSuggestion out{key, node.hint(), std::nullopt};
    if (!withSnippet)
        return out;
    const QString k = escapeSnippet(key);
    const QString extra(extraIndent, u' ');
    switch (node.kind) {
    case YamlKind::list: out.snippet = EdrovinSnippet{k + QLatin1String(":\n") + extra + QLatin1String("\t- ")}; break;
    case YamlKind::map: out.snippet = EdrovinSnippet{k + QLatin1String(":\n") + extra + u'\t'}; break;
    case YamlKind::scalar: out.snippet = EdrovinSnippet{k + QLatin1String(": ")}; break;
    }
    return out;
}

// Follows the path down from the root and gives null as soon as a step does not fit the node's
// kind or leads nowhere.
const YamlSchema* resolve(const YamlSchema& root, const std::vector<YamlStep>& path)
{
    const YamlSchema* node = &root;
    for (const YamlStep& step : path) {
        if (const auto* key = std::get_if<YamlKeyStep>(&step)) {
            if (!node->isMap())
                return nullptr;
            // A named field wins over the map's item schema, which stands for keys the schema does
            // not list. No type is passed to fieldsFor() here; that happens only for the node at
            // the caret.
            const YamlSchema* child = findField(node->fieldsFor(), key->key);
            node = child ? child : node->item;
        } else {
            node = node->isList() ? node->item : nullptr;
        }
        if (!node)
            return nullptr;
    }
    return node;
}

} // namespace

// Puts a backslash before the characters that have a meaning in snippets, so "a$b" becomes "a\$b"
// and is inserted literally.
QString escapeSnippet(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'$' || c == u'}' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// Only the address is kept, so the schema must outlive this source.
ClashCompletionSource::ClashCompletionSource(const YamlSchema& root)
    : m_root(&root)
{
}

// Parses again only when the version differs, so the version has to change with the text. The
// reference holds until a request with another version replaces the lines.
const YamlDocumentLines& ClashCompletionSource::linesOf(const EdrovinCompletionRequest& request)
{
    if (!m_lines || request.version != m_linesVersion) {
        m_lines.emplace(request.lines);
        m_linesVersion = request.version;
    }
    return *m_lines;
}

const DocumentNames& ClashCompletionSource::namesOf(const EdrovinCompletionRequest& request)
{
    const YamlDocumentLines& lines = linesOf(request);
    // The names may be several versions behind, since not each request asks for them, so the edit
    // is requested from their own version. If it is unknown or follow() refuses it, the names are
    // gathered anew from all lines and the counter goes up.
    if (m_names && m_namesVersion != request.version && request.editedLinesSince) {
        const auto edit = request.editedLinesSince(m_namesVersion);
        if (edit && m_names->follow(*edit, lines))
            m_namesVersion = request.version;
    }
    if (!m_names || m_namesVersion != request.version) {
        m_names = DocumentNames::gather(lines);
        m_namesVersion = request.version;
        ++m_namesGatherings;
    }
    return *m_names;
}

std::optional<EdrovinCompletion> ClashCompletionSource::operator()(const EdrovinCompletionRequest& request)
{
    const QString before = request.textBeforeCaret();
    const int indent = leadingSpaces(before);
    const QStringView afterBlanks = QStringView(before).mid(indent);
    // In YAML a # opens a comment only at the line start or after a blank, so "a#b" still
    // completes.
    if (before.contains(QLatin1String(" #")) || before.contains(QLatin1String("\t#")) || afterBlanks.startsWith(u'#'))
        return std::nullopt;

    int dash = 0;
    // A dash marks a list item only when a space or nothing follows; "-a" is plain text. For "  -
    // na" the indent is 2, dash is 2 and typed is "na".
    if (afterBlanks.startsWith(u'-') && (afterBlanks.size() == 1 || afterBlanks[1] == u' ')) {
        dash = 1;
        while (dash < afterBlanks.size() && afterBlanks[dash] == u' ')
            ++dash;
    }
    const QString typed = afterBlanks.mid(dash).toString();
    // Needs a variable of its own: Completion stores a reference, and a lambda passed directly
    // would be converted to a temporary that dies after the constructor.
    const std::function<const DocumentNames&()> names = [&]() -> const DocumentNames& { return namesOf(request); };
    const Completion completion(request, names);

    const YamlDocumentLines& lines = linesOf(request);
    // The first column is where the key itself starts, past any dash: 4 for "  - na", with 2 as
    // the line's indent.
    const auto scope = lines.mappingScope(int(request.line), indent + dash, indent, dash > 0);
    const YamlSchema* node = scope ? resolve(*m_root, scope->path) : nullptr;
    if (!node)
        return completion.words(before);

    if (node->isScalar())
        return completion.scalarItem(*node, typed);
    if (!node->isMap())
        return std::nullopt;

    // The value of a sibling key "type" selects the fields valid for that type; without one the
    // general set applies.
    const auto type = scope->siblings.constFind(QStringLiteral("type"));
    const YamlFields keys = type == scope->siblings.constEnd() ? node->fieldsFor() : node->fieldsFor(*type);
    const YamlKeyRules valueRules{YamlKeyRules::Dash::ordinary, true, false};
    // Once the line holds a key and its separator, the value is completed. The key is unquoted for
    // the lookup, and an unlisted one falls back to the map's item schema.
    if (const auto split = splitYamlKey(typed, valueRules)) {
        const YamlSchema* child = findField(keys, unquoteYaml(split->key));
        if (!child)
            child = node->item;
        if (!child)
            return completion.words(before);
        return completion.value(*child, split->value.toString());
    }
    if (typed.isEmpty() || !isTypedKey(typed))
        return std::nullopt;
    if (keys.empty())
        return completion.words(before);
    // The snippet adds a colon and more, so it is offered only when nothing but blanks follows the
    // caret; in the middle of "name: x" it would add a second colon.
    const bool withSnippet = onlyBlanks(QStringView(request.lineText).mid(request.column));
    std::vector<EdrovinSuggestion> candidates;
    candidates.reserve(keys.size());
    for (const YamlField& f : keys) {
        const QString key(f.key);
        // Keys already present in the mapping are skipped, as a YAML mapping may hold each key
        // once.
        if (!scope->siblings.contains(key))
            candidates.push_back(keySuggestion(key, *f.node, withSnippet, dash));
    }
    return EdrovinCompletion{typed, rankSuggestions(typed, candidates)};
}

} // namespace kolven::features
