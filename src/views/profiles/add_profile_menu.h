#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/routes/popup_menu.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kolven::views::profiles {

// The add menu: "QR code", "File", "Link" and, where the custom profile editor exists, "Custom"
// in a section of its own. The menu gathers input; the profiles actions fetch, check and store.
[[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> addProfileMenuItems(reactive::ProviderContainer& container,
                                                                           QWidget* context);
// Opens the menu under anchor.
void openAddProfileMenu(reactive::ProviderContainer& container, QWidget* anchor);

// The link form: "Import from link", one link or one per line, each checked as typed.
[[nodiscard]] vantor_ui::InputDialog::Args importFromLinkArgs();
// Adds what the form returned: one link as it stands, several as a batch without the links a
// stored profile already has. Nothing for an empty batch.
QCoro::Task<void> addProfilesFromText(reactive::ProviderContainer& container, QString text);
// The form, then the add.
QCoro::Task<void> importFromLink(QWidget* context, reactive::ProviderContainer& container);

} // namespace kolven::views::profiles
