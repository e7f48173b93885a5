/*
 * Ties each failure kind to a table row with its name, translation key and English text. The
 * exception takes its technical text from the row's name, while xboardFailureLabel hands the key
 * and English text to the localizations. Both go through failureInfo, so they agree on the row and
 * on the fallback.
 */
#include "xboard/xboard_errors.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"

#include <array>

namespace kolven::xboard {

namespace {

// Rows follow the order of the XBoardFailure enumerators, because failureInfo picks its fallback
// by enumerator value: response is 3 and so must be the fourth row. A new kind needs its row at
// the matching position and a larger array size.
constexpr std::array<models::MemberText, 7> kFailures { {
    { "credentials", "xboardCredentialsError",
      "Sign-in failed. Check your email, password and website verification requirements." },
    { "unauthorized", "xboardSessionExpired", "Your session has expired. Sign in again." },
    { "network", "xboardNetworkError", "Cannot reach the service. Check your connection and retry." },
    { "response", "xboardResponseError", "Unexpected service response. Check the address and XBoard version." },
    { "storage", "xboardStorageError", "Could not read or save account data. Please retry." },
    { "profile", "xboardProfileError", "Subscription could not be imported. Check its format and retry." },
    { "uncertain", "xboardUncertain", "The request may have succeeded. Refresh your orders before trying again." },
} };

// A value outside the enumeration reads as an unexpected response, the most general failure.
models::MemberText failureInfo(XBoardFailure failure)
{
    return models::memberText(kFailures, failure, kFailures[static_cast<std::size_t>(XBoardFailure::response)]);
}

} // namespace

QString xboardFailureName(XBoardFailure failure) { return QString::fromLatin1(failureInfo(failure).name); }

// The base error text names only the kind, for example "XBoardException(network)". The panel's own
// message is kept apart and has to be read through message().
XBoardException::XBoardException(XBoardFailure failure, std::optional<QString> message)
    : runtime::Error(QStringLiteral("xboard"), ("XBoardException(" + xboardFailureName(failure) + ")"))
    , m_failure(failure)
    , m_message(std::move(message))
{
}

QString xboardFailureLabel(const l10n::AppLocalizations&, XBoardFailure failure)
{
    const models::MemberText text = failureInfo(failure);
    return l10n::AppLocalizations::message(QString::fromLatin1(text.key), QString::fromLatin1(text.english));
}

} // namespace kolven::xboard
