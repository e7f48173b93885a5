#include "xboard/xboard_errors.h"

#include "l10n/app_localizations.h"

namespace kolven::xboard {

QString xboardFailureName(XBoardFailure failure)
{
    switch (failure) {
    case XBoardFailure::credentials: return QStringLiteral("credentials");
    case XBoardFailure::unauthorized: return QStringLiteral("unauthorized");
    case XBoardFailure::network: return QStringLiteral("network");
    case XBoardFailure::response: return QStringLiteral("response");
    case XBoardFailure::storage: return QStringLiteral("storage");
    case XBoardFailure::profile: return QStringLiteral("profile");
    case XBoardFailure::uncertain: return QStringLiteral("uncertain");
    }
    return QStringLiteral("response");
}

XBoardException::XBoardException(XBoardFailure failure, std::optional<QString> message)
    : runtime::Error(QStringLiteral("xboard"), ("XBoardException(" + xboardFailureName(failure) + ")"))
    , m_failure(failure)
    , m_message(std::move(message))
{
}

QString xboardFailureLabel(const l10n::AppLocalizations&, XBoardFailure failure)
{
    using L = l10n::AppLocalizations;
    switch (failure) {
    case XBoardFailure::credentials:
        return L::message(u"xboardCredentialsError",
            QStringLiteral("Sign-in failed. Check your email, password and website verification requirements."));
    case XBoardFailure::unauthorized:
        return L::message(u"xboardSessionExpired", QStringLiteral("Your session has expired. Sign in again."));
    case XBoardFailure::network:
        return L::message(u"xboardNetworkError", QStringLiteral("Cannot reach the service. Check your connection and retry."));
    case XBoardFailure::response:
        return L::message(u"xboardResponseError",
            QStringLiteral("Unexpected service response. Check the address and XBoard version."));
    case XBoardFailure::storage:
        return L::message(u"xboardStorageError", QStringLiteral("Could not read or save account data. Please retry."));
    case XBoardFailure::profile:
        return L::message(u"xboardProfileError", QStringLiteral("Subscription could not be imported. Check its format and retry."));
    case XBoardFailure::uncertain:
        return L::message(u"xboardUncertain",
            QStringLiteral("The request may have succeeded. Refresh your orders before trying again."));
    }
    return {};
}

} // namespace kolven::xboard
