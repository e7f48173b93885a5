/*
 * Ties the window geometry members to their JSON keys in one field table and offers the saved size
 * only when it is usable.
 */
#include "models/window_props.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

const fieldtable::LazyRecordFields<WindowProps> kWindowPropsFields {[] {
    return fieldtable::RecordFields<WindowProps> {"WindowProps", "windowGeometry", {
        {"width", &WindowProps::width},
        {"height", &WindowProps::height},
        {"top", &WindowProps::top},
        {"left", &WindowProps::left},
        {"scale", &WindowProps::scale},
    }, fieldtable::Whole::objectOrNull};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(WindowProps, kWindowPropsFields)

std::optional<QSizeF> WindowProps::savedSize() const
{
    // Both members default to 0, so a record that was never filled gives none, as does 800 by 0.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSizeF(width, height);
}

} // namespace kolven::models
