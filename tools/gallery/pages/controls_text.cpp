// Controls: selectable text and the info card heading.
#include "controls_support.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/info_header.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/shapes/app_shape.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// A card surface under the samples, as an info card shows them.
class TextSampleCard final : public KitWidget {
public:
    explicit TextSampleCard(QWidget* content, QMargins padding = {})
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(padding);
        l->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppShape::all(24).fill(p, QRectF(rect()), colorOf(SurfaceLevel::card, scheme()).toQColor());
    }
};

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("selectable-text"),
                  .title = QStringLiteral("Selectable text with a selection"),
                  .size = {420, 160},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          auto* l = new QVBoxLayout(box);
                          l->setContentsMargins(16, 16, 16, 16);
                          auto* text = new SelectableText(
                              QStringLiteral("Core exited with code 1: listen tcp 127.0.0.1:7890: bind: address already in use"));
                          text->setMinimumHeight(66); // three lines at this width
                          l->addWidget(new TextSampleCard(text, QMargins(16, 12, 16, 12)));
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot&) {
                          auto* text = holder->findChild<SelectableText*>();
                          text->field()->editor()->setFocus(Qt::MouseFocusReason);
                          text->controller()->setSelection({35, 49});
                      }});

    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("info-header"),
                  .title = QStringLiteral("Info card heading: glyph, title cut with a tooltip, tonal actions"),
                  .size = {420, 170},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          auto* l = new QVBoxLayout(box);
                          l->setContentsMargins(16, 16, 16, 16);
                          l->setSpacing(12);
                          l->addWidget(new TextSampleCard(
                              new InfoHeader({.title = QStringLiteral("Network"), .glyph = &Glyphs::search()})));
                          std::vector<QWidget*> buttons{new IconButton({.glyph = &Glyphs::copy(), .onPressed = [] {}}),
                                                        new IconButton({.glyph = &Glyphs::check(), .onPressed = [] {}})};
                          auto* header = new InfoHeader(
                              {.title = QStringLiteral("Outbound traffic through the selected proxy group today")}, buttons);
                          TonalButtonTheme::install(header, TonalButtonSize::section);
                          l->addWidget(new TextSampleCard(header));
                          l->addStretch(1);
                          return box;
                      }});
});

} // namespace
