#pragma once

// What the setup action's files share to read a failure.

#include <QString>

#include <exception>
#include <optional>

namespace kolven::providers::setup_errors {

QString shortError(const std::exception_ptr& e);
std::optional<QString> code(const std::exception_ptr& e);
// Unanswered calls: the core did not hear or did not reply; "service_refused" counts too.
bool unanswered(const std::exception_ptr& e);

} // namespace kolven::providers::setup_errors
