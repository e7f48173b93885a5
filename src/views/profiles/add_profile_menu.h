#pragma once

#include "platform/reactive/provider_container.h"
#include "ui/forms/named_url_form.h"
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

// The link form: "Import from link", a name, the link and its age secret key, or a batch of links
// without those a stored profile already has, each checked as typed.
[[nodiscard]] ui::NamedUrlForm::Args importFromLinkArgs(const QSet<QString>& knownUrls);
// Adds what the form returned: one entry with its name and key, several as a batch of links.
QCoro::Task<void> addProfilesFromEntries(reactive::ProviderContainer& container, std::vector<ui::NamedUrl> entries);
// The form, then the add.
QCoro::Task<void> importFromLink(QWidget* context, reactive::ProviderContainer& container);

} // namespace kolven::views::profiles
