/*
 * Answers the widget kit's requests for its standard words from the application's own
 * localizations. Callers get a single shared object through kitLabels; the object holds no text
 * itself, so the language in force when a word is requested decides the answer.
 */
#include "ui/kit_labels.h"

#include "l10n/app_localizations.h"

namespace kolven::ui {

namespace {

class KitLabels final : public vantor_ui::UiLocalizations {
public:
    // Every override looks the localizations up afresh; a reference kept in a field could go on
    // answering in the language that was current when it was taken.
    QString back() const override { return l10n::currentAppLocalizations().back(); }
    QString cancel() const override { return l10n::currentAppLocalizations().cancel(); }
    QString clearSearch() const override { return l10n::currentAppLocalizations().clearSearch(); }
    QString close() const override { return l10n::currentAppLocalizations().close(); }
    QString dialog() const override { return l10n::currentAppLocalizations().dialog(); }
    QString hidePassword() const override { return l10n::currentAppLocalizations().hidePassword(); }
    QString more() const override { return l10n::currentAppLocalizations().more(); }
    QString noSearchResults() const override { return l10n::currentAppLocalizations().noSearchResults(); }
    QString reset() const override { return l10n::currentAppLocalizations().reset(); }
    QString search() const override { return l10n::currentAppLocalizations().search(); }
    QString select() const override { return l10n::currentAppLocalizations().select(); }
    QString showLess() const override { return l10n::currentAppLocalizations().showLess(); }
    QString showMore() const override { return l10n::currentAppLocalizations().showMore(); }
    QString showPassword() const override { return l10n::currentAppLocalizations().showPassword(); }
    QString sort() const override { return l10n::currentAppLocalizations().sort(); }
    QString submit() const override { return l10n::currentAppLocalizations().submit(); }
};

} // namespace

vantor_ui::UiLocalizations::Ref kitLabels()
{
    // Built on the first call and handed to every caller after that. C++ runs this initialiser
    // once even when first calls race, and the shared object is const and has no fields to change.
    static const vantor_ui::UiLocalizations::Ref labels = std::make_shared<const KitLabels>();
    return labels;
}

} // namespace kolven::ui
