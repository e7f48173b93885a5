#pragma once

#include "platform/runtime/error.h"

#include "models/config_json.h"

#include <stdexcept>

namespace kolven::models {

// The core's rule types, in declaration order.
enum class RuleAction {
    DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR, IP_CIDR6, IP_SUFFIX,
    IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT, IN_PORT, IN_TYPE, IN_USER,
    IN_NAME, REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_PATH_WILDCARD, PROCESS_NAME,
    PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD, UID, NETWORK, DSCP, RULE_SET, AND, OR, NOT, SUB_RULE, MATCH,
};
inline constexpr std::size_t kRuleActionCount = 37;

// The member name as JSON and the database store it ("DOMAIN_SUFFIX").
[[nodiscard]] QString ruleActionName(RuleAction a);
// The core name that starts a rule line ("DOMAIN-SUFFIX").
[[nodiscard]] QString ruleActionValue(RuleAction a);
// "RuleAction.DOMAIN_SUFFIX".
[[nodiscard]] QString ruleActionText(RuleAction a);
[[nodiscard]] std::optional<RuleAction> ruleActionByName(const QString& name);
// The type of a core name, matched exactly.
[[nodiscard]] std::optional<RuleAction> ruleActionByValue(const QString& value);
// Types that accept the trailing options "src" and "no-resolve".
[[nodiscard]] bool hasParams(RuleAction a);
// Types whose payload is a parenthesised list of rules.
[[nodiscard]] bool nestsRules(RuleAction a);
// Types whose payload may itself hold commas.
[[nodiscard]] bool hasCommaPayload(RuleAction a);
// Every type offered as an application-wide rule: all but MATCH, RULE-SET and SUB-RULE.
[[nodiscard]] const std::vector<RuleAction>& addedRuleActions();
[[nodiscard]] QString ruleActionDescKey(RuleAction a);
[[nodiscard]] QString ruleActionEnglishDesc(RuleAction a);

enum class RulePayloadError { network, numberRange, dscpRange };
[[nodiscard]] QString rulePayloadErrorKey(RulePayloadError e);
[[nodiscard]] QString rulePayloadErrorEnglish(RulePayloadError e);
[[nodiscard]] QString rulePayloadErrorText(RulePayloadError e);

// A line of a rules text that does not start with a known rule type; carries its 1-based number.
class RuleLineException : public runtime::Error {
public:
    explicit RuleLineException(int line)
        : runtime::Error(QStringLiteral("rule_line"), QString::fromStdString("Unknown rule type on line " + std::to_string(line)))
        , m_line(line)
    {
    }
    [[nodiscard]] int line() const { return m_line; }

private:
    int m_line;
};

// A rule line whose first field names no rule type. Such a line is never read as another type:
// that would change where its traffic goes.
class UnknownRuleTypeError : public FormatError {
public:
    UnknownRuleTypeError(const QString& type, const QString& line)
        : FormatError(QStringLiteral("Unknown rule type: %1").arg(type))
        , m_line(line)
    {
    }
    [[nodiscard]] const QString& line() const { return m_line; }

private:
    QString m_line;
};

// One routing rule.
struct Rule {
    qint64 id = 0;
    std::optional<qint64> profileId;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;
    std::optional<QString> order;

    // The blank rule of a new rule editor: id -1, DOMAIN to DIRECT.
    static Rule init();
    // Reads one rule line; without id a new identifier is taken. A line whose type is not a rule
    // type throws UnknownRuleTypeError; an empty first field gives the blank rule.
    static Rule parse(const QString& line, std::optional<qint64> id = std::nullopt);
    // parse, or nothing for a line of unknown type.
    static std::optional<Rule> tryParse(const QString& line, std::optional<qint64> id = std::nullopt);

    // The payload: the rule set of RULE-SET, nothing for MATCH, else content.
    [[nodiscard]] std::optional<QString> payload() const;
    // The target: the sub-rule of SUB-RULE, else ruleTarget.
    [[nodiscard]] std::optional<QString> target() const;
    // The rule line the core reads.
    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] std::optional<RulePayloadError> payloadError() const;
    [[nodiscard]] Rule autoOrder(const std::optional<QString>& before) const;
    [[nodiscard]] QStringList searchFields() const;

    // Nine keys; the owning profile is not written.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    friend bool operator==(const Rule&, const Rule&) = default;
};

struct DecodedRuleLine {
    int line = 0;
    Rule rule;
    friend bool operator==(const DecodedRuleLine&, const DecodedRuleLine&) = default;
};

// Reads a rules text; unchanged lines keep the identifiers of the existing rules. Throws
// RuleLineException at the first line whose first field is not a rule type.
[[nodiscard]] std::vector<DecodedRuleLine> decodeRuleList(const QString& text, const std::vector<Rule>& existing);
[[nodiscard]] QString encodeRuleList(const std::vector<Rule>& rules);

// A number list such as 80/443 or 8000-9000: every bound in order, or nothing.
[[nodiscard]] std::optional<std::vector<qint64>> parseRanges(const QString& text);
// One rule scalar of a rules text, quoted only where YAML needs it.
[[nodiscard]] QString ruleScalar(const QString& text);
[[nodiscard]] QString ruleText(const QString& line);

} // namespace kolven::models
