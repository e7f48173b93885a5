#include "xboard/xboard_errors.h"

#include "l10n/app_localizations.h"

#include <array>

namespace kolven::xboard {

namespace {

// Per failure: its name, its text's localisation key and the English text.
struct FailureInfo {
    const char* name;
    const char16_t* key;
    const char* english;
};

constexpr std::array<FailureInfo, 7> kFailures { {
    { "credentials", u"xboardCredentialsError",
      "Sign-in failed. Check your email, password and website verification requirements." },
    { "unauthorized", u"xboardSessionExpired", "Your session has expired. Sign in again." },
    { "network", u"xboardNetworkError", "Cannot reach the service. Check your connection and retry." },
    { "response", u"xboardResponseError", "Unexpected service response. Check the address and XBoard version." },
    { "storage", u"xboardStorageError", "Could not read or save account data. Please retry." },
    { "profile", u"xboardProfileError", "Subscription could not be imported. Check its format and retry." },
    { "uncertain", u"xboardUncertain", "The request may have succeeded. Refresh your orders before trying again." },
} };

const FailureInfo& failureInfo(XBoardFailure failure) { return kFailures[static_cast<std::size_t>(failure)]; }

} // namespace

QString xboardFailureName(XBoardFailure failure) { return QString::fromLatin1(failureInfo(failure).name); }

XBoardException::XBoardException(XBoardFailure failure, std::optional<QString> message)
    : runtime::Error(QStringLiteral("xboard"), ("XBoardException(" + xboardFailureName(failure) + ")"))
    , m_failure(failure)
    , m_message(std::move(message))
{
}

QString xboardFailureLabel(const l10n::AppLocalizations&, XBoardFailure failure)
{
    return l10n::AppLocalizations::message(failureInfo(failure).key, QString::fromLatin1(failureInfo(failure).english));
}

} // namespace kolven::xboard
