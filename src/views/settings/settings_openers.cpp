#include "views/settings/settings_openers.h"

#include "l10n/app_localizations.h"
#include "ui/list_item.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "views/settings/general_view.h"
#include "views/settings/settings_glyphs.h"
#include "vantor_ui/sheets/sheet.h"

#include <QPointer>

#include <memory>

namespace kolven::views::settings {

void openGeneralSettings(QWidget* context, reactive::ProviderContainer& container)
{
    auto* c = &container;
    (void)vantor_ui::showExtendRoute(context, [c](QWidget*) -> QWidget* { return new GeneralView(*c); });
}

QWidget* settingsGeneralItem(reactive::ProviderContainer& container)
{
    const QString title = l10n::currentAppLocalizations().generalSettings();
    auto holder = std::make_shared<QPointer<QWidget>>();
    reactive::ProviderContainer* c = &container;
    QWidget* row = ui::ListItem::plain({.leading = new vantor_ui::GlyphIcon(SettingsGlyphs::gear()),
                                        .title = title,
                                        .trailing = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight()),
                                        .onTap = [holder, c] {
                                            if (QWidget* from = holder->data())
                                                openGeneralSettings(from, *c);
                                        },
                                        .grouped = true});
    *holder = row;
    row->setObjectName(QStringLiteral("settings-general"));
    row->setAccessibleName(title);
    return row;
}

} // namespace kolven::views::settings
