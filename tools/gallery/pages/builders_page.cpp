// Builders and effects: the expand icon collapsed, halfway and expanded in disclosure rows, and
// the dragged row's decoration beside a row at rest.
#include "controls_support.h"

#include "vantor_ui/glyphs/expand_icon.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/small_builders.h"

#include <QHBoxLayout>

namespace {

using namespace vantor_ui;

// The style's height is a multiple of the font size, not pixels, so the token's line height is
// divided by its size: a 16-pixel size on a 20-pixel line gives 1.25. The label has no parent
// until a layout takes it in.
TextLabel* buildersLabel(const QString& text, AppTextStyle style, bool emphasized = false)
{
    TextStyle s;
    s.fontSize = specOf(style).size;
    s.height = specOf(style).lineHeight / specOf(style).size;
    s.fontWeight = emphasized ? specOf(style).emphasized : specOf(style).regular;
    return new TextLabel(text, s);
}

// A card row: title and subtitle, and an optional mark at the trailing edge.
Card* buildersRow(const QString& title, const QString& subtitle, QWidget* trailing = nullptr)
{
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* texts = new QWidget();
    auto* v = new QVBoxLayout(texts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // Equal stretches above and below keep the two lines together at mid-height when the row is
    // made taller than they need.
    v->addStretch(1);
    v->addWidget(buildersLabel(title, AppTextStyle::body, true));
    v->addWidget(buildersLabel(subtitle, AppTextStyle::footnote));
    v->addStretch(1);
    // Only the texts stretch, so they take the spare width and push the mark to the trailing edge.
    h->addWidget(texts, 1);
    if (trailing)
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    auto* card = new Card({.onPressed = [] {}, .padding = QMarginsF(16, 14, trailing ? 12 : 16, 14)}, row);
    // The 14 above and below leave 40 of the 68 for the texts: 2 between the lines and 38 for the
    // lines themselves.
    card->setMinimumHeight(68); // two lines and the padding
    return card;
}

// Samples side by side, each with a caption under it.
QWidget* buildersStrip(const std::vector<std::pair<QWidget*, QString>>& samples, int spacing)
{
    auto* w = new QWidget();
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(spacing);
    for (const auto& [sample, caption] : samples) {
        auto* box = new QWidget();
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(4, 2, 4, 0); // room for a lifted row
        l->setSpacing(8);
        // The stretch gives the sample the height left over by its caption, so captions line up
        // across the strip.
        l->addWidget(sample, 1);
        l->addWidget(new controls_gallery::SampleCaption(caption));
        h->addWidget(box);
    }
    return w;
}

// The icon is built as expanded only at 1.0 or above; 0.5 builds a collapsed one. Setting the
// controller afterwards then holds the exact position, which the flag alone cannot express.
QWidget* expandRow(double value)
{
    auto* icon = new ExpandIcon(value >= 1.0);
    icon->controller()->setValue(value);
    icon->setFixedSize(24, 24);
    return buildersRow(QStringLiteral("Advanced"), QStringLiteral("Routing and DNS"), icon);
}

// The registrar is constructed before main runs, when no QApplication exists and a QWidget must
// not be made. Registration therefore only stores the make functions, and widgets are built when a
// picture calls them. Designated initializers have to follow the order of Entry's fields.
const gallery::Registrar registrar([] {
    const QString page = QStringLiteral("Builders");
    gallery::add({.page = page,
                  .id = QStringLiteral("expand-icon"),
                  .title = QStringLiteral("Expand icon: collapsed, halfway and expanded"),
                  .size = {760, 150},
                  .make = [](const gallery::Shot&) {
                      return buildersStrip({{expandRow(0.0), QStringLiteral("collapsed")},
                                            {expandRow(0.5), QStringLiteral("halfway")},
                                            {expandRow(1.0), QStringLiteral("expanded")}},
                                           16);
                  }});
    gallery::add({.page = page,
                  .id = QStringLiteral("proxy-decorator"),
                  .title = QStringLiteral("Dragged row: at rest and lifted (scaled to 1.02)"),
                  .size = {600, 150},
                  .make = [](const gallery::Shot&) {
                      // The controllers need a parent before the strip exists, so a plain QObject
                      // holds them for now.
                      auto* holder = new QObject();
                      auto* rest = new AnimationController(std::chrono::milliseconds(200), holder);
                      // This controller is built already at 1 and neither is started, so both ends
                      // show without an animation running.
                      auto* lifted = new AnimationController(std::chrono::milliseconds(200), holder, 0.0, 1.0, 1.0);
                      QWidget* w = buildersStrip(
                          {{commonProxyDecorator(buildersRow(QStringLiteral("Tokyo 01"), QStringLiteral("Trojan · 42 ms")),
                                                 rest),
                            QStringLiteral("t = 0")},
                           {commonProxyDecorator(buildersRow(QStringLiteral("Tokyo 02"), QStringLiteral("Trojan · 57 ms")),
                                                 lifted),
                            QStringLiteral("t = 1")}},
                          28);
                      // From here the strip owns the holder, and the controllers live exactly as
                      // long as the rows that use them.
                      holder->setParent(w);
                      return w;
                  }});
});

} // namespace
