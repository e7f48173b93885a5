/*
 * Turns the issues found in a custom configuration into localized text and shows such text when
 * saving is blocked. customIssueMessage() words one issue by its variant type,
 * customIssuesMessage() does so for a whole list and leaves the joining to bulletedMessage().
 * showSaveBlocked() takes finished text, so the caller builds the message first.
 */
#include "ui/forms/issue_messages.h"

#include "ui/dialogs.h"
#include "l10n/app_localizations.h"

namespace kolven::ui {

namespace {

// Merges several lambdas into one callable whose overloads std::visit() chooses from by the type
// held.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas, whose types cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

QString payloadErrorMessage(models::RulePayloadError error)
{
    const auto l10n = l10n::currentAppLocalizations();
    switch (error) {
    case models::RulePayloadError::network:
        return l10n.invalidNetworkContent();
    case models::RulePayloadError::numberRange:
        return l10n.invalidRangeContent();
    case models::RulePayloadError::dscpRange:
        return l10n.invalidDscpContent();
    }
    // Reached by a value that no case above handles: it gets the English text instead of an empty
    // message.
    return models::rulePayloadErrorEnglish(error);
}

} // namespace

QString customIssueMessage(const models::CustomIssue& issue)
{
    using namespace models;
    const auto l10n = l10n::currentAppLocalizations();
    // There is no catch-all lambda, so a new issue type that no overload accepts stops the build
    // here until it has a text. Every lambda must return the same type, as std::visit() demands.
    // Names in a group loop are joined in their given order: A, B, A reads "A › B › A".
    return std::visit(
        Overloaded{
            [&](const DialerLoopIssue& i) { return l10n.customIssueDialerLoop(i.proxy, i.target); },
            [&](const MissingDialerIssue& i) { return l10n.customIssueMissingDialer(i.name); },
            [&](const MissingTargetIssue& i) { return l10n.invalidPolicy(i.name); },
            [&](const MissingSubRuleIssue& i) { return l10n.invalidSubRule(i.name); },
            [&](const MissingRuleSetIssue& i) { return l10n.invalidRuleSet(i.name); },
            [&](const InvalidPayloadIssue& i) { return payloadErrorMessage(i.error); },
            [&](const InvalidFilterIssue& i) { return l10n.customIssueInvalidFilter(i.name, i.message); },
            [&](const InvalidEmptyFallbackIssue& i) { return l10n.customIssueInvalidEmptyFallback(i.name); },
            [&](const GroupLoopIssue& i) { return l10n.customIssueGroupLoop(i.names.join(QStringLiteral(" › "))); },
            [&](const NoProxySourceIssue&) { return l10n.customIssueNoProxySource(); },
            [&](const MissingProvidersIssue& i) { return l10n.customIssueMissingProviders(i.names.join(QStringLiteral(", "))); },
            [&](const MissingProxiesIssue& i) { return l10n.customIssueMissingProxies(i.names.join(QStringLiteral(", "))); },
            [&](const DuplicateNameIssue& i) { return l10n.customIssueDuplicateName(i.name); },
            [&](const ReservedNameIssue& i) { return l10n.customIssueReservedName(i.name); },
            [&](const EmptyNameIssue&) { return l10n.customIssueEmptyName(); },
        },
        issue);
}

QString bulletedMessage(const QStringList& messages)
{
    // A single message stands without a bullet. Two become "• a" and "• b" on separate lines, and
    // an empty list gives an empty string.
    if (messages.size() == 1)
        return messages.front();
    QStringList lines;
    for (const QString& m : messages)
        lines << QStringLiteral("• ") + m;
    return lines.join(QLatin1Char('\n'));
}

// Keeps the order of the issues and does not merge equal messages.
QString customIssuesMessage(const std::vector<models::CustomIssue>& issues)
{
    QStringList messages;
    for (const auto& issue : issues)
        messages << customIssueMessage(issue);
    return bulletedMessage(messages);
}

// The text is taken by value because a coroutine keeps its own copy of such parameters while
// suspended; a reference could outlive the caller's string. The alert's answer is passed on
// unchanged.
QCoro::Task<std::optional<bool>> showSaveBlocked(QWidget* context, QString text)
{
    Q_UNUSED(context);
    co_return co_await Dialogs::instance().showAlert(std::move(text), l10n::currentAppLocalizations().cannotSave());
}

} // namespace kolven::ui
