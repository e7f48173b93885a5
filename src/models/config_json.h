#pragma once

// Text forms of the core configuration records (built with text::Record); the field readers they
// use are in json_fields.h.

#include "models/json_fields.h"
#include "models/record_text.h"
#include "models/text_map.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::models {

// The JSON value's text form as the record convention prints scalars (text unquoted); the core
// configuration records show their JSON fields this way.
[[nodiscard]] QString textOf(const Json& value);

} // namespace kolven::models
