// Controls: selectable text and the info card heading.
#include "controls_support.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/info_header.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/shapes/app_shape.h"

#include <QApplication>
#include <QChildEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// A card surface under the samples, as an info card shows them.
class TextSampleCard final : public KitWidget {
public:
    // The layout makes the content a child of the card. The default padding is zero, which also
    // replaces the margins the style would give the layout.
    explicit TextSampleCard(QWidget* content, QMargins padding = {})
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(padding);
        l->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is looked up from the scheme on each paint, so nothing has to be stored or
        // refreshed when the scheme changes.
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
                          // The box and the card each take 16 at both sides, so in a picture 420
                          // wide the text has at most 420 - 64 = 356. The minimum height above
                          // rests on that width.
                          l->addWidget(new TextSampleCard(text, QMargins(16, 12, 16, 12)));
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot&) {
                          // The only SelectableText in the picture, so its type is enough to find
                          // it.
                          auto* text = holder->findChild<SelectableText*>();
                          // The inner editor takes the focus, not the wrapper. The mouse reason
                          // tells it apart from focus moved by a key. It comes before the
                          // selection, so gaining focus cannot disturb the range set next.
                          text->field()->editor()->setFocus(Qt::MouseFocusReason);
                          // The offsets count characters in the message given in make; changing
                          // that message calls for new ones.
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
                          // The first heading has a short title and no actions, to set the plain
                          // form beside the crowded one below.
                          l->addWidget(new TextSampleCard(
                              new InfoHeader({.title = QStringLiteral("Network"), .glyph = &Glyphs::search()})));
                          // Made without a parent and handed to the heading, which places them
                          // beside its title.
                          std::vector<QWidget*> buttons{new IconButton({.glyph = &Glyphs::copy(), .onPressed = [] {}}),
                                                        new IconButton({.glyph = &Glyphs::check(), .onPressed = [] {}})};
                          // The title is long enough to run out of room next to two buttons, which
                          // brings about the cut the picture is meant to show.
                          auto* header = new InfoHeader(
                              {.title = QStringLiteral("Outbound traffic through the selected proxy group today")}, buttons);
                          // One call on the heading serves both buttons. The first heading is left
                          // without the theme, having no buttons.
                          TonalButtonTheme::install(header, TonalButtonSize::section);
                          l->addWidget(new TextSampleCard(header));
                          // Keeps both cards at their own height at the top instead of stretching
                          // them over the picture.
                          l->addStretch(1);
                          return box;
                      }});

    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("tooltip-label"),
                  .title = QStringLiteral("Tooltip label cut with its full text above it; a hover tooltip made on first hover"),
                  .size = {420, 190},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          auto* l = new QVBoxLayout(box);
                          // The wide top margin leaves room for the bubble, which stands above the
                          // label.
                          l->setContentsMargins(16, 64, 16, 16);
                          l->setSpacing(12);
                          auto* row = new QWidget;
                          auto* h = new QHBoxLayout(row);
                          h->setContentsMargins(16, 0, 16, 0);
                          h->setSpacing(12);
                          // Built before the box stands under its theme: leave the colour to the scheme.
                          TextStyle body = textStyleOf(AppTextStyle::body, box);
                          body.color.reset();
                          // Both labels get the same style and the same stretch, so they share
                          // what the button leaves over evenly. This text is too long for its
                          // half, while the short one fits.
                          auto* cut = new TooltipLabel(QStringLiteral("Hong Kong IPLC 01 · Premium streaming relay"), body, 1);
                          // The state callback finds the label by this name; the other label has
                          // none and is passed over.
                          cut->setObjectName(QStringLiteral("cut"));
                          h->addWidget(cut, 1);
                          auto* fits = new TooltipLabel(QStringLiteral("Tokyo 02"), body, 1);
                          h->addWidget(fits, 1);
                          auto* test = new HoverTooltip(QStringLiteral("Test the delay of every proxy"),
                                                        new IconButton({.glyph = &Glyphs::search(), .onPressed = [] {}}));
                          test->setObjectName(QStringLiteral("hover"));
                          // No stretch: the button keeps its own width and the labels divide the
                          // rest.
                          h->addWidget(test, 0);
                          // Fixes the card's height, as the row is its only content and the card
                          // adds no padding here.
                          row->setFixedHeight(52);
                          l->addWidget(new TextSampleCard(row));
                          l->addStretch(1);
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot&) {
                          // The cut label offers its full text once the frame after its first layout
                          // has passed; the bubble then fades in over the settle frames.
                          QApplication::processEvents();
                          // Both lookups may come back empty, for instance while the label has no
                          // tooltip under it. The picture is then taken without the bubble.
                          if (auto* cut = holder->findChild<TooltipText*>(QStringLiteral("cut")))
                              if (auto* tip = cut->findChild<Tooltip*>())
                                  tip->showNow();
                      },
                  .settleFrames = 20});
});

} // namespace
