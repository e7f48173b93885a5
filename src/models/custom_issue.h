#pragma once

#include "models/rule.h"

#include <QStringList>

#include <variant>

namespace kolven::models {

struct EmptyNameIssue {
    friend bool operator==(const EmptyNameIssue&, const EmptyNameIssue&) = default;
};
struct ReservedNameIssue {
    QString name;
    friend bool operator==(const ReservedNameIssue&, const ReservedNameIssue&) = default;
};
struct DuplicateNameIssue {
    QString name;
    friend bool operator==(const DuplicateNameIssue&, const DuplicateNameIssue&) = default;
};
struct MissingProxiesIssue {
    QStringList names;
    friend bool operator==(const MissingProxiesIssue&, const MissingProxiesIssue&) = default;
};
struct MissingProvidersIssue {
    QStringList names;
    friend bool operator==(const MissingProvidersIssue&, const MissingProvidersIssue&) = default;
};
struct NoProxySourceIssue {
    friend bool operator==(const NoProxySourceIssue&, const NoProxySourceIssue&) = default;
};
struct GroupLoopIssue {
    QStringList names;
    friend bool operator==(const GroupLoopIssue&, const GroupLoopIssue&) = default;
};
struct InvalidEmptyFallbackIssue {
    QString name;
    friend bool operator==(const InvalidEmptyFallbackIssue&, const InvalidEmptyFallbackIssue&) = default;
};
struct InvalidFilterIssue {
    QString name;
    QString message;
    friend bool operator==(const InvalidFilterIssue&, const InvalidFilterIssue&) = default;
};
struct InvalidPayloadIssue {
    RulePayloadError error = RulePayloadError::network;
    friend bool operator==(const InvalidPayloadIssue&, const InvalidPayloadIssue&) = default;
};
struct MissingRuleSetIssue {
    QString name;
    friend bool operator==(const MissingRuleSetIssue&, const MissingRuleSetIssue&) = default;
};
struct MissingSubRuleIssue {
    QString name;
    friend bool operator==(const MissingSubRuleIssue&, const MissingSubRuleIssue&) = default;
};
struct MissingTargetIssue {
    QString name;
    friend bool operator==(const MissingTargetIssue&, const MissingTargetIssue&) = default;
};
struct MissingDialerIssue {
    QString name;
    friend bool operator==(const MissingDialerIssue&, const MissingDialerIssue&) = default;
};
struct DialerLoopIssue {
    QString proxy;
    QString target;
    friend bool operator==(const DialerLoopIssue&, const DialerLoopIssue&) = default;
};

// One finding of the custom-profile checks; equal only to the same kind with equal fields.
using CustomIssue = std::variant<EmptyNameIssue, ReservedNameIssue, DuplicateNameIssue, MissingProxiesIssue,
    MissingProvidersIssue, NoProxySourceIssue, GroupLoopIssue, InvalidEmptyFallbackIssue, InvalidFilterIssue,
    InvalidPayloadIssue, MissingRuleSetIssue, MissingSubRuleIssue, MissingTargetIssue, MissingDialerIssue,
    DialerLoopIssue>;

// The kind's name ("reservedName").
[[nodiscard]] QString customIssueKind(const CustomIssue& issue);
// "CustomIssue.reservedName(name: x)".
[[nodiscard]] QString customIssueText(const CustomIssue& issue);
// The key of the English catalogue that shows the issue.
[[nodiscard]] QString customIssueMessageKey(const CustomIssue& issue);
// The English message with its arguments filled in.
[[nodiscard]] QString customIssueEnglishMessage(const CustomIssue& issue);
[[nodiscard]] std::size_t customIssueHash(const CustomIssue& issue);

} // namespace kolven::models
