/*
 * Wraps an icon button that opens an alert with the stored message when pressed. The glyph's look
 * is applied in restyle(), which runs at the end of construction and again on setGlyphSize(), and
 * which needs m_button to exist.
 */
#include "ui/forms/info_message_button.h"

#include "ui/dialogs.h"
#include "ui/forms/form_glyphs.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/theme/context.h"

#include <QPointer>

namespace kolven::ui {

InfoMessageButton::InfoMessageButton(QString message, QWidget* parent)
    : WrapperWidget(parent)
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("InfoMessageButton"));
    QPointer<InfoMessageButton> self(this);
    m_button = new vantor_ui::IconButton({.glyph = &infoCircleGlyph(),
                                          .onPressed =
                                              [self] {
                                                  // The message and the alert's title are read at the
                                                  // press, not when the button is made. The result is
                                                  // dropped, as nothing here depends on how the alert
                                                  // is closed.
                                                  if (self)
                                                      (void)Dialogs::instance().showAlert(self->m_message,
                                                                                          l10n::currentAppLocalizations().tip());
                                              },
                                          .tooltip = l10n::currentAppLocalizations().tip(),
                                          .padding = QMarginsF(0, 0, 0, 0)},
                                         this);
    m_button->setAccessibleName(l10n::currentAppLocalizations().tip());
    setFocusProxy(m_button);
    setChild(m_button);
    restyle();
}

void InfoMessageButton::restyle()
{
    if (auto* icon = m_button->glyphIcon()) {
        icon->setFill(1.0);
        icon->setColor(scheme().error);
        // The stored size stays unscaled and is multiplied afresh each time, so repeated calls do
        // not add up: 20 at a scale of 1.25 gives 25.
        icon->setIconSize(m_glyphSize * vantor_ui::adaptiveScaleOf(this));
    }
}

void InfoMessageButton::setGlyphSize(double size)
{
    m_glyphSize = size;
    restyle();
    updateGeometry();
}

} // namespace kolven::ui
