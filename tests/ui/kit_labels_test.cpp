// The kit's own words follow the application's language, also in widgets built before they
// are placed under the root element.
#include "ui/kit_labels.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

TEST(KitLabelsTest, DetachedWidgetsSpeakTheLoadedLocale)
{
    vantor_ui::UiLocalizations::setFallback(kitLabels());
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("fr")));
    const QString cancel = l10n::currentAppLocalizations().cancel();
    ASSERT_NE(cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(vantor_ui::UiLocalizations::of(nullptr)->cancel(), cancel);
    EXPECT_EQ(vantor_ui::UiLocalizations::of(nullptr)->showLess(), l10n::currentAppLocalizations().showLess());

    // Read at every call: a later load is heard by the same object.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    EXPECT_EQ(kitLabels()->cancel(), QStringLiteral("Cancel"));
    vantor_ui::UiLocalizations::setFallback(nullptr);
}

} // namespace
} // namespace kolven::ui
