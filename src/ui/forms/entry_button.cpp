/*
 * Builds an icon button showing a plus or a minus by one flag, and wraps it for the elastic press.
 * The flag also picks the object name and the tooltip.
 */
#include "ui/forms/entry_button.h"

#include "ui/forms/form_glyphs.h"
#include "ui/shell_glyphs.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/elastic_press.h"

namespace kolven::ui {

namespace {
constexpr double kEntryGlyphSize = 24;
} // namespace

EntryButton::EntryButton(std::function<void()> onPressed, bool isAdd, QWidget* parent)
    : WrapperWidget(parent)
    , m_isAdd(isAdd)
{
    const auto l10n = l10n::currentAppLocalizations();
    setObjectName(isAdd ? QStringLiteral("EntryButtonAdd") : QStringLiteral("EntryButtonRemove"));
    m_button = new vantor_ui::IconButton({.glyph = isAdd ? &addCircleGlyph() : &removeCircleGlyph(),
                                          .onPressed = std::move(onPressed),
                                          .tooltip = isAdd ? l10n.add() : l10n.remove(),
                                          .iconSize = kEntryGlyphSize,
                                          .padding = QMarginsF(0, 0, 0, 0)});
    // The button shows only a glyph, so its name for assistive technology is the tooltip text.
    // tooltip() reads m_isAdd, which is already set here.
    m_button->setAccessibleName(tooltip());
    setChild(vantor_ui::elasticButton(m_button, true, this));
    // The child is the elastic wrapper, so focus given to this widget is sent on to the button
    // inside.
    setFocusProxy(m_button);
}

QString EntryButton::tooltip() const
{
    const auto l10n = l10n::currentAppLocalizations();
    return m_isAdd ? l10n.add() : l10n.remove();
}

} // namespace kolven::ui
