#include "ui/record_tone.h"

namespace kolven::ui {

std::optional<vantor_ui::Color> accentColor(models::RecordTone tone, const vantor_ui::ColorScheme& scheme)
{
    switch (tone) {
    case models::RecordTone::neutral:
        return std::nullopt;
    case models::RecordTone::warning:
        return vantor_ui::ColorSchemeExtension::warning(scheme);
    case models::RecordTone::error:
        return scheme.error;
    }
    return std::nullopt;
}

} // namespace kolven::ui
