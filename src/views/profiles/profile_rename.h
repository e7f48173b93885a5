#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/controls/input_dialog.h"

#include <qcoro/qcorotask.h>

namespace kolven::views::profiles {

// The rename dialog's arguments: "Rename", field "Name", the stored label, 64 characters at most,
// checked with the name rule as the user types.
[[nodiscard]] vantor_ui::InputDialog::Args renameDialogArgs(const models::Profile& profile, bool selectAll);

// Asks for a new name and stores the profile with it; a dismissed dialog or the same text does
// nothing. Storage trims the label and keeps it unique.
QCoro::Task<void> renameProfile(reactive::ProviderContainer& container, models::Profile profile, bool selectAll = false);

} // namespace kolven::views::profiles
