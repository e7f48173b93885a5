/*
 * Converts routing rules between a line such as "DOMAIN,a.com,DIRECT" and a Rule, and does the
 * same for a whole text of list entries. One table, indexed by RuleAction, holds the names and
 * flags that parsing and writing consult. Rule::tryParse splits a line into payload, target and
 * options, and rawValue puts them back in the same places, so a change to one needs the matching
 * change in the other. decodeRuleList builds on both: it parses an entry, then uses its rawValue
 * as the key that gives an unchanged rule its former id.
 */
#include "models/rule.h"

#include "models/config_yaml.h"
#include "models/record_fields.h"

#include "util/indexing.h"
#include "util/snowflake.h"

#include <QRegularExpression>

#include <array>
#include <map>

namespace kolven::models {

namespace {

// One row of the rule type table. The stored name and the core's value are separate columns
// because they differ in their separators, as in SUB_RULE and SUB-RULE.
struct ActionInfo {
    const char* name;
    const char* value;
    bool params;
    bool nests;
    // False for the three types that addedRuleActions leaves out: RULE_SET, SUB_RULE and MATCH.
    bool added;
    const char* descKey;
    const char* desc;
};

// Rows stand in the order of RuleAction, because info() uses the enum value as the index and
// actionWhere turns an index back into the enum. A new type needs its enum member, a higher
// kRuleActionCount and a row at the same position.
constexpr std::array<ActionInfo, kRuleActionCount> kActions { {
    { "DOMAIN", "DOMAIN", false, false, true, "ruleActionDomainDesc", "Match the full domain" },
    { "DOMAIN_SUFFIX", "DOMAIN-SUFFIX", false, false, true, "ruleActionDomainSuffixDesc", "Match a domain suffix" },
    { "DOMAIN_KEYWORD", "DOMAIN-KEYWORD", false, false, true, "ruleActionDomainKeywordDesc", "Match a domain keyword" },
    { "DOMAIN_REGEX", "DOMAIN-REGEX", false, false, true, "ruleActionDomainRegexDesc", "Match a domain regex" },
    { "DOMAIN_WILDCARD", "DOMAIN-WILDCARD", false, false, true, "ruleActionDomainWildcardDesc", "Wildcard match; only * and ? are supported" },
    { "GEOSITE", "GEOSITE", false, false, true, "ruleActionGeositeDesc", "Match domains in Geosite" },
    { "IP_CIDR", "IP-CIDR", true, false, true, "ruleActionIpCidrDesc", "Match an IP address range" },
    { "IP_CIDR6", "IP-CIDR6", true, false, true, "ruleActionIpCidr6Desc", "Match an IP address range; IP-CIDR6 is just an alias" },
    { "IP_SUFFIX", "IP-SUFFIX", true, false, true, "ruleActionIpSuffixDesc", "Match an IP suffix range" },
    { "IP_ASN", "IP-ASN", true, false, true, "ruleActionIpAsnDesc", "Match the IP's ASN" },
    { "GEOIP", "GEOIP", true, false, true, "ruleActionGeoipDesc", "Match the IP's country code" },
    { "SRC_GEOIP", "SRC-GEOIP", false, false, true, "ruleActionSrcGeoipDesc", "Match the source IP's country code" },
    { "SRC_IP_ASN", "SRC-IP-ASN", false, false, true, "ruleActionSrcIpAsnDesc", "Match the source IP's ASN" },
    { "SRC_IP_CIDR", "SRC-IP-CIDR", false, false, true, "ruleActionSrcIpCidrDesc", "Match a source IP address range" },
    { "SRC_IP_SUFFIX", "SRC-IP-SUFFIX", false, false, true, "ruleActionSrcIpSuffixDesc", "Match a source IP suffix range" },
    { "DST_PORT", "DST-PORT", false, false, true, "ruleActionDstPortDesc", "Match the destination port range" },
    { "SRC_PORT", "SRC-PORT", false, false, true, "ruleActionSrcPortDesc", "Match the source port range" },
    { "IN_PORT", "IN-PORT", false, false, true, "ruleActionInPortDesc", "Match the inbound port" },
    { "IN_TYPE", "IN-TYPE", false, false, true, "ruleActionInTypeDesc", "Match the inbound type" },
    { "IN_USER", "IN-USER", false, false, true, "ruleActionInUserDesc", "Match the inbound username; separate multiple usernames with /" },
    { "IN_NAME", "IN-NAME", false, false, true, "ruleActionInNameDesc", "Match the inbound name" },
    { "REMATCH_NAME", "REMATCH-NAME", false, false, true, "ruleActionRematchNameDesc", "Match the rematch name; separate multiple names with /" },
    { "PROCESS_PATH", "PROCESS-PATH", false, false, true, "ruleActionProcessPathDesc", "Match by the full process path" },
    { "PROCESS_PATH_REGEX", "PROCESS-PATH-REGEX", false, false, true, "ruleActionProcessPathRegexDesc", "Match by process path regex" },
    { "PROCESS_PATH_WILDCARD", "PROCESS-PATH-WILDCARD", false, false, true, "ruleActionProcessPathWildcardDesc", "Match by process path wildcard; only * and ? are supported" },
    { "PROCESS_NAME", "PROCESS-NAME", false, false, true, "ruleActionProcessNameDesc", "Match by process name; matches the package name on Android" },
    { "PROCESS_NAME_REGEX", "PROCESS-NAME-REGEX", false, false, true, "ruleActionProcessNameRegexDesc", "Match by process name regex; matches the package name on Android" },
    { "PROCESS_NAME_WILDCARD", "PROCESS-NAME-WILDCARD", false, false, true, "ruleActionProcessNameWildcardDesc", "Match by process name wildcard; only * and ? are supported" },
    { "UID", "UID", false, false, true, "ruleActionUidDesc", "Match the Linux user ID" },
    { "NETWORK", "NETWORK", false, false, true, "ruleActionNetworkDesc", "Match TCP or UDP" },
    { "DSCP", "DSCP", false, false, true, "ruleActionDscpDesc", "Match the DSCP mark (tproxy UDP inbound only)" },
    { "RULE_SET", "RULE-SET", true, false, false, "ruleActionRuleSetDesc", "Reference a rule set; requires rule-providers" },
    { "AND", "AND", false, true, true, "ruleActionAndDesc", "Logical rule AND" },
    { "OR", "OR", false, true, true, "ruleActionOrDesc", "Logical rule OR" },
    { "NOT", "NOT", false, true, true, "ruleActionNotDesc", "Logical rule NOT" },
    { "SUB_RULE", "SUB-RULE", false, true, false, "ruleActionSubRuleDesc", "Match into a sub-rule; mind the parentheses" },
    { "MATCH", "MATCH", false, false, false, "ruleActionMatchDesc", "Match all requests, no conditions needed" },
} };

// The check receives the enum and the number of rows, not the rows themselves, so their order has
// to be kept by hand.
static_assert(runtime::kCoversEnum<RuleAction, kActions.size()>, "one entry per rule action, in order");

const ActionInfo& info(RuleAction a) { return kActions[static_cast<std::size_t>(a)]; }

// Makes an empty field the same as a missing one: "DOMAIN,a.com" and "DOMAIN,a.com," both leave
// ruleTarget unset.
std::optional<QString> nonEmpty(const QString& s)
{
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

QString ruleActionName(RuleAction a) { return QString::fromLatin1(info(a).name); }
QString ruleActionValue(RuleAction a) { return QString::fromLatin1(info(a).value); }
QString ruleActionText(RuleAction a) { return QStringLiteral("RuleAction.") + ruleActionName(a); }
bool hasParams(RuleAction a) { return info(a).params; }
bool nestsRules(RuleAction a) { return info(a).nests; }
QString ruleActionDescKey(RuleAction a) { return QString::fromLatin1(info(a).descKey); }
QString ruleActionEnglishDesc(RuleAction a) { return QString::fromUtf8(info(a).desc); }

// Decides how tryParse finds the target and whether rawValue keeps an empty target's place. Nested
// rules hold commas between their parts, and a regex can hold one in a quantifier such as a{1,3},
// so for these types the target is found from the end of the line.
bool hasCommaPayload(RuleAction a)
{
    switch (a) {
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE:
    case RuleAction::DOMAIN_REGEX:
    case RuleAction::PROCESS_NAME_REGEX:
    case RuleAction::PROCESS_PATH_REGEX:
        return true;
    default:
        return false;
    }
}

namespace {

// Scans one column of the table, chosen by the member pointer, and turns the row index into the
// enum. The comparison is case-sensitive, so a caller that accepts "domain" has to upper-case it
// first.
std::optional<RuleAction> actionWhere(const char* ActionInfo::*text, const QString& wanted)
{
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        if (wanted == QLatin1String(kActions[i].*text))
            return static_cast<RuleAction>(i);
    }
    return std::nullopt;
}

} // namespace

std::optional<RuleAction> ruleActionByName(const QString& name) { return actionWhere(&ActionInfo::name, name); }
std::optional<RuleAction> ruleActionByValue(const QString& value) { return actionWhere(&ActionInfo::value, value); }

const std::vector<RuleAction>& addedRuleActions()
{
    // Built on the first call and kept, so the returned reference stays usable afterwards; the
    // types come in table order.
    static const std::vector<RuleAction> list = [] {
        std::vector<RuleAction> out;
        for (std::size_t i = 0; i < kActions.size(); ++i) {
            if (kActions[i].added)
                out.push_back(static_cast<RuleAction>(i));
        }
        return out;
    }();
    return list;
}

namespace {

// The rows follow the member order of RulePayloadError.
constexpr std::array<MemberText, 3> kPayloadErrors { {
    { "network", "invalidNetworkContent", "Only tcp or udp is supported" },
    { "numberRange", "invalidRangeContent", "Enter numbers or ranges such as 80 or 8000-9000, separated by /" },
    { "dscpRange", "invalidDscpContent", "A DSCP mark cannot exceed 63" },
} };

MemberText info(RulePayloadError e) { return memberText(kPayloadErrors, e); }

} // namespace

QString rulePayloadErrorKey(RulePayloadError e) { return QString::fromLatin1(info(e).key); }
QString rulePayloadErrorEnglish(RulePayloadError e) { return QString::fromLatin1(info(e).english); }
QString rulePayloadErrorText(RulePayloadError e)
{
    return QStringLiteral("RulePayloadError.") + QLatin1String(info(e).name);
}

Rule Rule::init()
{
    Rule r;
    r.id = -1;
    r.ruleAction = RuleAction::DOMAIN;
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
}

// Fields are split at commas and trimmed, the first one picks the type, and the type decides which
// of the others are payload, target and options. The values then go to the members that payload()
// and target() read for that type.
std::optional<Rule> Rule::tryParse(const QString& line, std::optional<qint64> id)
{
    // Splitting gives at least one field, even for an empty line, so fields.first() below has
    // something to return.
    QStringList fields = line.split(QLatin1Char(','));
    for (auto& f : fields)
        f = f.trimmed();
    // Upper-casing lets "domain,a.com,DIRECT" match the table's "DOMAIN".
    const QString type = fields.first().toUpper();
    // With an empty type the rest of the line is ignored: ",a.com,REJECT" also gives DOMAIN to
    // DIRECT with no content.
    if (type.isEmpty()) {
        Rule blank = init();
        blank.id = id ? *id : util::snowflake().id();
        return blank;
    }
    // Looked up before an identifier is taken, so a line of unknown type uses none up.
    const auto action = ruleActionByValue(type);
    if (!action)
        return std::nullopt;

    Rule r;
    r.id = id ? *id : util::snowflake().id();
    r.ruleAction = *action;
    const QStringList rest = fields.mid(1);
    QString payload;
    QString target;
    QStringList options;
    // MATCH has no payload, so its target stands directly after the type; further fields are
    // dropped.
    if (*action == RuleAction::MATCH) {
        if (!rest.isEmpty())
            target = rest.first();
    } else if (hasCommaPayload(*action)) {
        // The last field is the target and the ones before it are joined again.
        // "AND,((DOMAIN,a.com),(NETWORK,udp)),DIRECT" splits into five fields after the type:
        // DIRECT becomes the target and the first four form the payload
        // "((DOMAIN,a.com),(NETWORK,udp))". Spaces around the inner commas are lost, as the fields
        // were trimmed.
        if (!rest.isEmpty())
            target = rest.last();
        // A single field after the type counts as the target, which leaves the payload empty.
        if (rest.size() >= 2)
            payload = rest.mid(0, rest.size() - 1).join(QLatin1Char(','));
    } else {
        if (rest.size() > 0)
            payload = rest[0];
        if (rest.size() > 1)
            target = rest[1];
        // Empty when there are fewer than three fields after the type.
        options = rest.mid(2);
    }
    if (*action == RuleAction::RULE_SET)
        r.ruleProvider = nonEmpty(payload);
    else
        r.content = nonEmpty(payload);
    if (*action == RuleAction::SUB_RULE)
        r.subRule = nonEmpty(target);
    else
        r.ruleTarget = nonEmpty(target);
    // Options are matched exactly and in lower case, and unknown ones are dropped. The flags are
    // set here whatever the type, but rawValue writes them only where hasParams is true.
    r.src = options.contains(QStringLiteral("src"));
    r.noResolve = options.contains(QStringLiteral("no-resolve"));
    return r;
}

Rule Rule::parse(const QString& line, std::optional<qint64> id)
{
    if (auto r = tryParse(line, id))
        return *r;
    // The error names the type as it was written, trimmed but not upper-cased, and carries the
    // whole line.
    throw UnknownRuleTypeError(line.section(QLatin1Char(','), 0, 0).trimmed(), line);
}

std::optional<QString> Rule::payload() const
{
    switch (ruleAction) {
    case RuleAction::RULE_SET:
        return ruleProvider;
    // A MATCH rule can still have content set, for instance after its type was changed; it is not
    // given out as a payload.
    case RuleAction::MATCH:
        return std::nullopt;
    default:
        return content;
    }
}

std::optional<QString> Rule::target() const
{
    return ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;
}

// Writes type, payload, target and flags in the order tryParse reads them. The result also serves
// decodeRuleList as the key for comparing rules, so a change in its form affects which rules keep
// their ids.
QString Rule::rawValue() const
{
    // The payload's and the target's places, empty or not: a field left out before one that
    // follows would move that field into its place ("DOMAIN,,DIRECT" is not "DOMAIN,DIRECT").
    QStringList fields;
    if (ruleAction != RuleAction::MATCH)
        fields << payload().value_or(QString());
    fields << target().value_or(QString());
    QStringList flags;
    // Flags set on a type that takes none are left out of the line but stay in the rule.
    if (hasParams(ruleAction)) {
        if (src)
            flags << QStringLiteral("src");
        if (noResolve)
            flags << QStringLiteral("no-resolve");
    }
    // Empty places at the end are left out, unless flags follow them; a payload that may hold
    // commas keeps the target's place after it, as the last field is read as the target.
    qsizetype kept = fields.size();
    // A DOMAIN rule with content a.com and no target becomes "DOMAIN,a.com". With flags the empty
    // places stay: an IP-CIDR rule that has only src set becomes "IP-CIDR,,,src", which keeps src
    // in the options' position.
    if (flags.isEmpty()) {
        while (kept > 0 && fields[kept - 1].isEmpty())
            --kept;
        // Without the trailing comma, "AND,((DOMAIN,a.com),(NETWORK,udp))" would be read back with
        // "udp))" as its target.
        if (kept == 1 && fields.size() == 2 && hasCommaPayload(ruleAction))
            kept = 2;
    }
    QStringList parts{ruleActionValue(ruleAction)};
    parts << fields.mid(0, kept) << flags;
    return parts.join(QLatin1Char(','));
}

// Flattens the list into its bounds without marking which belong together: "80/443-445" gives 80,
// 443, 445. One bad part rejects the whole text.
std::optional<std::vector<qint64>> parseRanges(const QString& text)
{
    if (text == QLatin1String("*"))
        return std::nullopt;
    QString normalized = text;
    normalized.replace(QLatin1Char(','), QLatin1Char('/'));
    const QStringList parts = normalized.split(QLatin1Char('/'));
    // Counted after commas became slashes and before empty parts are skipped, so "80//443" counts
    // as three parts.
    if (parts.size() > 28)
        return std::nullopt;
    std::vector<qint64> out;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        // "1-2-3" gives three pieces and is refused. "-5" gives an empty piece and 5, and is
        // refused because the empty piece is no number.
        const QStringList pieces = part.split(QLatin1Char('-'));
        if (pieces.size() > 2)
            return std::nullopt;
        // Taken by value because the removals edit the piece in place; brackets and inner spaces
        // are tolerated, so "[80]" reads as 80.
        for (QString piece : pieces) {
            piece.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char(' '));
            bool ok = false;
            const qint64 v = piece.toLongLong(&ok);
            // toLongLong accepts a leading plus sign, so that has to be refused separately.
            if (!ok || v < 0 || piece.startsWith(QLatin1Char('+')))
                return std::nullopt;
            out.push_back(v);
        }
    }
    // A text of separators alone, such as "/", holds no number.
    if (out.empty())
        return std::nullopt;
    return out;
}

// Checks the payload only for types with a numeric or fixed form; an empty payload and the
// remaining types report no error.
std::optional<RulePayloadError> Rule::payloadError() const
{
    const QString p = payload().value_or(QString()).trimmed();
    if (p.isEmpty())
        return std::nullopt;
    switch (ruleAction) {
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
    case RuleAction::UID:
        if (!parseRanges(p))
            return RulePayloadError::numberRange;
        return std::nullopt;
    case RuleAction::DSCP: {
        const auto numbers = parseRanges(p);
        if (!numbers)
            return RulePayloadError::numberRange;
        // The bounds of a range are tested one by one: "10-64" parses to 10 and 64, and 64 gives
        // dscpRange.
        for (auto n : *numbers) {
            if (n >= 64)
                return RulePayloadError::dscpRange;
        }
        return std::nullopt;
    }
    case RuleAction::NETWORK: {
        // Case is ignored for the check alone; the stored content keeps its spelling.
        const QString lower = p.toLower();
        if (lower != QLatin1String("tcp") && lower != QLatin1String("udp"))
            return RulePayloadError::network;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Returns a copy and leaves this rule as it is. A non-empty order is kept, while an empty string
// counts as unset.
Rule Rule::autoOrder(const std::optional<QString>& before) const
{
    if (order && !order->isEmpty())
        return *this;
    Rule r = *this;
    // No lower bound is given and "before" is the upper one, so the new key is meant to sort ahead
    // of it.
    r.order = util::indexing().generateKeyBetween(std::nullopt, before);
    return r;
}

QStringList Rule::searchFields() const
{
    // Both spellings can be found: the name has DOMAIN_SUFFIX, the line has DOMAIN-SUFFIX.
    return { ruleActionName(ruleAction), rawValue() };
}

namespace {

// The profile a rule belongs to is shown but not part of its written form.
const fieldtable::LazyRecordFields<Rule> kRuleFields {[] {
    // profileId yields a discarded JSON value, while its text form still shows it. ruleAction is
    // stored by name, so renaming an entry in the table's name column changes the stored form.
    return fieldtable::RecordFields<Rule> {"Rule", "rule", {
        {"id", &Rule::id},
        {"profileId", "profileId", {}, [](const Rule&) { return Json(Json::value_t::discarded); },
            [](const Rule& r) { return text::show(r.profileId); }},
        {"ruleAction", "ruleAction", {}, [](const Rule& r) { return json::str(ruleActionName(r.ruleAction)); },
            [](const Rule& r) { return ruleActionText(r.ruleAction); }},
        {"content", &Rule::content},
        {"ruleTarget", &Rule::ruleTarget},
        {"ruleProvider", &Rule::ruleProvider},
        {"subRule", &Rule::subRule},
        {"noResolve", &Rule::noResolve},
        {"src", &Rule::src},
        {"order", &Rule::order},
    }};
}};

} // namespace

KOLVEN_RECORD_WRITTEN_BY_FIELDS(Rule, kRuleFields)

namespace {

// Gives nothing when the text does not parse or is not a string, so the caller can fall back to
// the raw text.
std::optional<QString> loadScalar(const QString& text)
{
    try {
        const Json v = loadYamlJson(text);
        if (v.is_string())
            return json::qtext(v);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

// Reduces one list entry to its rule: "- DOMAIN,a.com,DIRECT # home" becomes
// "DOMAIN,a.com,DIRECT". The dash is optional.
QString ruleText(const QString& line)
{
    QString rest = line;
    if (rest.startsWith(QLatin1Char('-'))) {
        rest = rest.mid(1);
        qsizetype i = 0;
        while (i < rest.size() && rest[i].isSpace())
            ++i;
        rest = rest.mid(i);
    }
    // Quoted text goes to the YAML reader before any comment is cut, since " #" inside quotes
    // belongs to the value.
    if (rest.startsWith(QLatin1Char('\'')) || rest.startsWith(QLatin1Char('"')))
        return loadScalar(rest).value_or(rest);
    // As in YAML, a hash starts a comment only after a space, so "a#b" stays whole.
    const auto hash = rest.indexOf(QStringLiteral(" #"));
    if (hash >= 0)
        rest = rest.left(hash);
    qsizetype end = rest.size();
    while (end > 0 && rest[end - 1].isSpace())
        --end;
    return rest.left(end);
}

std::vector<DecodedRuleLine> decodeRuleList(const QString& text, const std::vector<Rule>& existing)
{
    // Accepts the full-width colon as well as the ASCII one.
    static const QRegularExpression header(QStringLiteral("^rules\\s*[:：]$"), QRegularExpression::CaseInsensitiveOption);
    // Ids are grouped by written form, since equal rules may occur more than once, and are handed
    // out in their existing order. With ids 5 and 6 for one form and three such lines, the first
    // gets 5, the second 6 and the third keeps its new id.
    std::map<QString, std::vector<qint64>> ids;
    for (const auto& r : existing)
        ids[r.rawValue()].push_back(r.id);
    std::map<QString, std::size_t> used;

    std::vector<DecodedRuleLine> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        // Skipped lines still count, so reported numbers match the text as the user sees it.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || header.match(line).hasMatch())
            continue;
        const QString rule = ruleText(line);
        const QString type = rule.section(QLatin1Char(','), 0, 0).trimmed().toUpper();
        // Checked ahead of Rule::parse so that the error carries the line number. An entry with no
        // type, such as a lone "-", also fails here, whereas parse alone would return the blank
        // rule.
        if (!ruleActionByValue(type))
            throw RuleLineException(int(n + 1));
        Rule parsed = Rule::parse(rule);
        // The key is the rewritten form, so different spacing around commas or a lower-case type
        // still finds the existing rule.
        auto it = ids.find(parsed.rawValue());
        if (it != ids.end()) {
            auto& next = used[it->first];
            if (next < it->second.size())
                parsed.id = it->second[next++];
        }
        out.push_back({ int(n + 1), parsed });
    }
    return out;
}

// Quotes where a plain scalar would be cut or read as a mapping: "DOMAIN-REGEX,a #b,DIRECT" gets
// single quotes. Inside them a single quote is written twice. ruleText undoes this when the line
// is read.
QString ruleScalar(const QString& text)
{
    if (text.contains(QStringLiteral(": ")) || text.contains(QStringLiteral(" #")) || text.endsWith(QLatin1Char(':'))) {
        QString quoted = text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return text;
}

// Writes no "rules:" header, which decodeRuleList does not need; an empty list gives an empty
// text.
QString encodeRuleList(const std::vector<Rule>& rules)
{
    QString out;
    for (const auto& r : rules)
        out += QStringLiteral("- ") + ruleScalar(r.rawValue()) + QLatin1Char('\n');
    return out;
}

} // namespace kolven::models
