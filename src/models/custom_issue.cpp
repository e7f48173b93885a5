/*
 * Turns one finding into its kind name, a debug text, a catalogue key, an English message and a
 * hash. Kind names and most keys come from two tables indexed by the variant's position, while the
 * field text and the message come from visiting it. The debug text starts from the kind name, and
 * the hash is taken from the debug text.
 */
#include "models/custom_issue.h"

#include <QHash>

namespace kolven::models {

namespace {

// Joins the lambdas given to it into one callable, so that std::visit picks by overload
// resolution. Without the using line, a call to operators inherited from several bases would be
// ambiguous.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Indexed by CustomIssue::index(), so a new alternative needs an entry at the same position;
// ReservedNameIssue, for example, is alternative 1 and reads "reservedName".
constexpr const char* kKinds[] = { "emptyName", "reservedName", "duplicateName", "missingProxies", "missingProviders",
    "noProxySource", "groupLoop", "invalidEmptyFallback", "invalidFilter", "invalidPayload", "missingRuleSet",
    "missingSubRule", "missingTarget", "missingDialer", "dialerLoop" };

// Same order as kKinds. Entry 9 belongs to InvalidPayloadIssue, whose key depends on its error, so
// customIssueMessageKey returns before reading it; it keeps the later entries in place.
constexpr const char* kKeys[] = { "customIssueEmptyName", "customIssueReservedName", "customIssueDuplicateName",
    "customIssueMissingProxies", "customIssueMissingProviders", "customIssueNoProxySource", "customIssueGroupLoop",
    "customIssueInvalidEmptyFallback", "customIssueInvalidFilter", "", "invalidRuleSet", "invalidSubRule",
    "invalidPolicy", "customIssueMissingDialer", "customIssueDialerLoop" };

QString fields(const CustomIssue& issue)
{
    auto list = [](const QStringList& l) { return QLatin1Char('[') + l.join(QStringLiteral(", ")) + QLatin1Char(']'); };
    // The last lambda takes what no closer overload matches, here the NameIssue kinds. A new kind
    // without a name member needs its own lambda, or the visit does not compile.
    return std::visit(Overloaded {
        []<typename Tag>(const PlainIssue<Tag>&) { return QString(); },
        [&]<typename Tag>(const NamesIssue<Tag>& i) { return QStringLiteral("names: ") + list(i.names); },
        [](const InvalidFilterIssue& i) { return QStringLiteral("name: ") + i.name + QStringLiteral(", message: ") + i.message; },
        [](const InvalidPayloadIssue& i) { return QStringLiteral("error: ") + rulePayloadErrorText(i.error); },
        [](const DialerLoopIssue& i) { return QStringLiteral("proxy: ") + i.proxy + QStringLiteral(", target: ") + i.target; },
        [](const auto& i) { return QStringLiteral("name: ") + i.name; },
    }, issue);
}

} // namespace

QString customIssueKind(const CustomIssue& issue)
{
    return QString::fromLatin1(kKinds[issue.index()]);
}

QString customIssueText(const CustomIssue& issue)
{
    return QStringLiteral("CustomIssue.") + customIssueKind(issue) + QLatin1Char('(') + fields(issue) + QLatin1Char(')');
}

QString customIssueMessageKey(const CustomIssue& issue)
{
    if (const auto* p = std::get_if<InvalidPayloadIssue>(&issue))
        return rulePayloadErrorKey(p->error);
    return QString::fromLatin1(kKeys[issue.index()]);
}

QString customIssueEnglishMessage(const CustomIssue& issue)
{
    // There is no catch-all, so a new alternative fails to compile until it has a message. Where
    // two values are filled in, one arg call takes both, so a "%2" inside a filter name is not
    // replaced by the message.
    return std::visit(Overloaded {
        [](const EmptyNameIssue&) { return QStringLiteral("The name is empty"); },
        [](const ReservedNameIssue& i) { return QStringLiteral("%1 is a built-in policy name and cannot be used here").arg(i.name); },
        [](const DuplicateNameIssue& i) { return QStringLiteral("The name %1 is already used by another proxy or proxy group").arg(i.name); },
        [](const MissingProxiesIssue& i) { return QStringLiteral("These proxies or policies do not exist: ") + i.names.join(QStringLiteral(", ")); },
        [](const MissingProvidersIssue& i) { return QStringLiteral("These proxy providers do not exist: ") + i.names.join(QStringLiteral(", ")); },
        [](const NoProxySourceIssue&) { return QStringLiteral("No proxies or proxy providers are selected, so the core rejects this group"); },
        [](const GroupLoopIssue& i) { return QStringLiteral("Proxy groups reference each other in a loop: ") + i.names.join(QStringLiteral(" › ")); },
        [](const InvalidEmptyFallbackIssue& i) { return QStringLiteral("The empty fallback must be a proxy, but %1 does not exist or is a proxy group").arg(i.name); },
        [](const InvalidFilterIssue& i) { return QStringLiteral("%1 is not a valid regex: %2").arg(i.name, i.message); },
        [](const InvalidPayloadIssue& i) { return rulePayloadErrorEnglish(i.error); },
        [](const MissingRuleSetIssue& i) { return QStringLiteral("%1 is an invalid rule set").arg(i.name); },
        [](const MissingSubRuleIssue& i) { return QStringLiteral("%1 is an invalid SUB_RULE").arg(i.name); },
        [](const MissingTargetIssue& i) { return QStringLiteral("%1 is an invalid policy").arg(i.name); },
        [](const MissingDialerIssue& i) { return QStringLiteral("The dialer proxy %1 does not exist").arg(i.name); },
        [](const DialerLoopIssue& i) { return QStringLiteral("%1 dials through %2, which leads back to %1, so the dial loops").arg(i.proxy, i.target); },
    }, issue);
}

std::size_t customIssueHash(const CustomIssue& issue)
{
    // Equal issues share text and index and so hash alike, as a hashed container needs; different
    // issues may collide, so == still decides.
    return qHash(customIssueText(issue)) ^ (issue.index() * 0x9e3779b9u);
}

} // namespace kolven::models
