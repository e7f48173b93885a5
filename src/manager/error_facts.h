#pragma once

#include "l10n/user_facing_error.h"

namespace kolven::manager {

// What the error types of the lower layers (network, core, profiles) tell the one user-facing
// error text; none for an error they do not own.
[[nodiscard]] std::optional<l10n::ErrorFacts> errorFactsOf(const std::exception_ptr& error);

// Installs errorFactsOf and the network layer's classification as the user-facing error hooks.
void installUserFacingErrorHooks();

} // namespace kolven::manager
