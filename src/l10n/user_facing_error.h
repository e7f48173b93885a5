#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kolven::l10n {

// A transport or HTTP failure as the network layer classifies it.
struct NetworkFailure {
    enum class Kind { timeout, hostLookup, connection, tls, cancelled, httpStatus, other };
    Kind kind = Kind::other;
    int status = 0;  // for httpStatus: the response's status, 0 when it had none
    QString detail;  // for other: the failure's own detail, possibly empty

    bool operator==(const NetworkFailure&) const = default;
};

// The network text of a failure: time-outs, lookups, connections, TLS, cancels, then by
// HTTP status (401/403/407 access denied, 404/410 not found, 429 rate limited, 5xx server
// error, any other status a rejected request), else the failure with its detail.
[[nodiscard]] QString networkFailureMessage(const NetworkFailure& failure, const AppLocalizations& l10n);

// What the lower layers tell about an error whose type only they know.
struct ErrorFacts {
    enum class Kind {
        other, ageSecretKeyRequired, releaseNotVerified, coreMethod,
        // A profile's bytes that cannot become its file.
        profileEmpty, profileWebPage, profileSyntax, profileNoProxies, profileCutShort, profileNotConfiguration
    };
    Kind kind = Kind::other;
    QString code;     // coreMethod: the core's error code
    QString message;  // coreMethod and profile: the checker's wording; other: the error's text form
    std::optional<int> line; // profileSyntax: the line the reader stopped at
};

// Installed once at start-up by the layers that own the error types (network, core
// launcher, data model). Each hook answers none for an error it does not know; each is
// optional.
struct UserFacingErrorHooks {
    std::function<std::optional<NetworkFailure>(const std::exception_ptr&)> networkFailure;
    // The operating-system error code of a core launch a system policy blocked.
    std::function<std::optional<int>(const std::exception_ptr&)> policyBlockedLaunchCode;
    std::function<std::optional<ErrorFacts>(const std::exception_ptr&)> classify;
};

void setUserFacingErrorHooks(UserFacingErrorHooks hooks);

// The one text shown to the user for a failure; never fails and never empty-handed.
[[nodiscard]] QString userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& l10n);
// The policy text of a blocked core launch, or none for any other error.
[[nodiscard]] std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr& error,
                                                              const AppLocalizations& l10n);

} // namespace kolven::l10n
