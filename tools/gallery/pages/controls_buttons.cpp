// Controls: the button family, icon buttons and tonal buttons in every state.
#include "controls_support.h"

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyphs.h"

namespace {

using namespace vantor_ui;
using controls_gallery::Centred;
using controls_gallery::statesOn;

// Puts a button into its disabled look by emptying its press callback, the same condition the
// family grid further down reaches by leaving out onPressed. A widget of neither type passes
// through unchanged, and so does a null pointer, because qobject_cast then yields null for both
// branches.
void disableButton(QWidget* w)
{
    // A TonalButton is handled apart because its callback sits on the inner button it exposes
    // through button(), not on the widget itself.
    if (auto* b = qobject_cast<StyledButton*>(w))
        b->setOnPressed({});
    else if (auto* t = qobject_cast<TonalButton*>(w))
        t->button()->setOnPressed({});
}

// Registers one gallery entry for a single button, to be drawn in all states. The caller supplies
// only a factory: make() runs inside the entry's own lambda, so each build gets a fresh button,
// and disabling one shot cannot carry over into the next.
void addButton(const QString& id, const QString& title, std::function<QWidget*()> make)
{
    // The factory is captured by value because the entry's lambda can run after this function has
    // returned, when a reference to the parameter would dangle.
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = id,
                  .title = title,
                  .size = {240, 96},
                  .states = gallery::kAllStates,
                  .make = [make](const gallery::Shot&) { return new Centred(make()); },
                  .applyState = statesOn(disableButton)});
}

// A namespace-scope object, so the entries are set up through its constructor during static
// initialisation and no other code has to call into this page.
const gallery::Registrar registrar([] {
    // A callback that does nothing still counts as a handler. It keeps the samples enabled at
    // rest, whereas an empty one is what disableButton uses to switch them off.
    auto noop = [] {};
    addButton(QStringLiteral("button-filled"), QStringLiteral("Filled button"),
              [noop] { return new FilledButton({.label = QStringLiteral("Connect"), .onPressed = noop}); });
    addButton(QStringLiteral("button-filled-icon"), QStringLiteral("Filled button with icon"), [noop] {
        return new FilledButton({.label = QStringLiteral("Update"), .icon = &Glyphs::check(), .onPressed = noop});
    });
    addButton(QStringLiteral("button-outlined"), QStringLiteral("Outlined button"),
              [noop] { return new OutlinedButton({.label = QStringLiteral("Import"), .onPressed = noop}); });
    addButton(QStringLiteral("button-text"), QStringLiteral("Text button"),
              [noop] { return new TextButton({.label = QStringLiteral("Cancel"), .onPressed = noop}); });
    addButton(QStringLiteral("button-icon"), QStringLiteral("Icon button"), [noop] {
        return new IconButton({.glyph = &Glyphs::search(), .onPressed = noop, .tooltip = QStringLiteral("Search")});
    });
    addButton(QStringLiteral("button-icon-selected"), QStringLiteral("Icon button, selected"), [noop] {
        return new IconButton({.glyph = &Glyphs::sortHandle(), .onPressed = noop, .isSelected = true});
    });
    addButton(QStringLiteral("button-icon-filled"), QStringLiteral("Icon button, filled"),
              [noop] { return new IconButton({.glyph = &Glyphs::check(), .onPressed = noop, .filled = true}); });
    // TonalButton takes its arguments by position, with the callback last. This is the entry that
    // needs the second branch of disableButton.
    addButton(QStringLiteral("button-tonal"), QStringLiteral("Tonal button"), [noop] {
        return new TonalButton(TonalButtonSize::section, &Glyphs::copy(), QStringLiteral("Copy link"), noop);
    });

    // The group is registered by hand instead of through addButton, since a state has to be shared
    // out among several buttons: disabled goes to all of them, the others to one.
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("button-tonal-group"),
                  .title = QStringLiteral("Tonal button group with its hover mark"),
                  .size = {280, 96},
                  .states = gallery::kAllStates,
                  .make =
                      [noop](const gallery::Shot&) {
                          std::vector<QWidget*> buttons{
                              new IconButton({.glyph = &Glyphs::search(), .onPressed = noop}),
                              new IconButton({.glyph = &Glyphs::copy(), .onPressed = noop}),
                              new IconButton({.glyph = &Glyphs::sortHandle(), .onPressed = noop})};
                          return new Centred(new TonalButtonGroup(TonalButtonSize::bar, buttons));
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          // The group is looked up by type because the holder passed in is the
                          // Centred wrapper around it.
                          auto* group = holder->findChild<TonalButtonGroup*>();
                          QWidget* first = group ? group->buttons().front() : holder;
                          // Each button owns its callback, so the group is disabled one member at
                          // a time. The early return keeps the default state handling from being
                          // applied on top.
                          if (shot.state == gallery::State::disabled) {
                              for (QWidget* b : group->buttons())
                                  disableButton(b);
                              return;
                          }
                          // Only the first button takes the state, so a hover or press mark is
                          // seen beside two neighbours at rest.
                          gallery::applyDefaultState(first, shot);
                      }});

    // An overview sheet with no states and no applyState. Its nine samples are listed in threes:
    // live labelled buttons, the same three disabled, then the icon and tonal kinds.
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("button-family"),
                  .title = QStringLiteral("Button family"),
                  .size = {500, 300},
                  .make =
                      [noop](const gallery::Shot&) {
                          // The disabled samples are simply built without onPressed, so both forms
                          // fit into one picture and disableButton is not needed here.
                          return controls_gallery::sampleGrid(
                              {{new FilledButton({.label = QStringLiteral("Connect"), .onPressed = noop}), "filled"},
                               {new OutlinedButton({.label = QStringLiteral("Import"), .onPressed = noop}), "outlined"},
                               {new TextButton({.label = QStringLiteral("Cancel"), .onPressed = noop}), "text"},
                               {new FilledButton({.label = QStringLiteral("Connect")}), "filled, disabled"},
                               {new OutlinedButton({.label = QStringLiteral("Import")}), "outlined, disabled"},
                               {new TextButton({.label = QStringLiteral("Cancel")}), "text, disabled"},
                               {new IconButton({.glyph = &Glyphs::search(), .onPressed = noop}), "icon"},
                               {new IconButton({.glyph = &Glyphs::check(), .onPressed = noop, .filled = true}), "icon, filled"},
                               {new TonalButton(TonalButtonSize::compact, &Glyphs::copy(), QStringLiteral("Copy"), noop),
                                "tonal, compact"}},
                              3);
                      }});
});

} // namespace
