/*
 * Builds the rename dialog and stores the name it returns: renameProfile shows the dialog with
 * renameDialogArgs, then hands its changed copy of the profile to the profiles notifier.
 */
#include "views/profiles/profile_rename.h"

#include "l10n/app_localizations.h"
#include "providers/profile_action.h"
#include "ui/dialogs.h"
#include "views/profiles/profile_texts.h"

namespace kolven::views::profiles {

vantor_ui::InputDialog::Args renameDialogArgs(const models::Profile& profile, bool selectAll)
{
    const auto t = l10n::currentAppLocalizations();
    vantor_ui::InputDialog::Args args;
    args.title = t.rename();
    args.labelText = t.name();
    args.value = profile.label;
    args.selectAll = selectAll;
    args.maxLength = 64;
    args.keyboardType = vantor_ui::KeyboardType::text;
    // Looks the texts up on each check, so it keeps no reference to the local t.
    args.validator = [](const QString& text) { return validateProfileName(l10n::currentAppLocalizations(), text); };
    return args;
}

// The profile is taken by value so that it survives the wait for the dialog; the container is a
// reference and must outlive the task.
QCoro::Task<void> renameProfile(reactive::ProviderContainer& container, models::Profile profile, bool selectAll)
{
    const auto text = co_await ui::Dialogs::instance().showCommonDialog<QString>(
        new vantor_ui::InputDialog(renameDialogArgs(profile, selectAll)));
    if (!text || *text == profile.label)
        co_return;
    profile.label = *text;
    container.read(providers::profilesActionProvider.notifier())->putProfile(profile);
}

} // namespace kolven::views::profiles
