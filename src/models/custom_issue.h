#pragma once

#include "models/rule.h"

#include <QStringList>

#include <variant>

namespace kolven::models {

// The kinds of finding differ by their tag only where their fields are alike, so each kind is
// its own type in CustomIssue.
template<typename Tag>
struct PlainIssue {
    friend bool operator==(const PlainIssue&, const PlainIssue&) = default;
};
template<typename Tag>
struct NameIssue {
    QString name;
    friend bool operator==(const NameIssue&, const NameIssue&) = default;
};
template<typename Tag>
struct NamesIssue {
    QStringList names;
    friend bool operator==(const NamesIssue&, const NamesIssue&) = default;
};

using EmptyNameIssue = PlainIssue<struct EmptyName>;
using ReservedNameIssue = NameIssue<struct ReservedName>;
using DuplicateNameIssue = NameIssue<struct DuplicateName>;
using MissingProxiesIssue = NamesIssue<struct MissingProxies>;
using MissingProvidersIssue = NamesIssue<struct MissingProviders>;
using NoProxySourceIssue = PlainIssue<struct NoProxySource>;
using GroupLoopIssue = NamesIssue<struct GroupLoop>;
using InvalidEmptyFallbackIssue = NameIssue<struct InvalidEmptyFallback>;
struct InvalidFilterIssue {
    QString name;
    QString message;
    friend bool operator==(const InvalidFilterIssue&, const InvalidFilterIssue&) = default;
};
struct InvalidPayloadIssue {
    RulePayloadError error = RulePayloadError::network;
    friend bool operator==(const InvalidPayloadIssue&, const InvalidPayloadIssue&) = default;
};
using MissingRuleSetIssue = NameIssue<struct MissingRuleSet>;
using MissingSubRuleIssue = NameIssue<struct MissingSubRule>;
using MissingTargetIssue = NameIssue<struct MissingTarget>;
using MissingDialerIssue = NameIssue<struct MissingDialer>;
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
