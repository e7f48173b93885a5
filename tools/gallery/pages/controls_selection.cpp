// Controls: switch, checkbox, segmented control and slider.
#include "controls_support.h"

#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/segmented_control.h"
#include "vantor_ui/controls/slider.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/surfaces/press_surface.h"

#include <QHBoxLayout>

namespace {

using namespace vantor_ui;
using controls_gallery::Centred;
using controls_gallery::statesOn;

// Each picture has its own applyState where one target is not enough, and shares statesOn's idea
// of disabled: the control loses its callback.
const gallery::Registrar registrar([] {
    const std::vector<gallery::State> pointerStates{gallery::State::rest, gallery::State::hover, gallery::State::pressed,
                                                    gallery::State::focused, gallery::State::disabled};
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("switch"),
                  .title = QStringLiteral("Switch, off and on"),
                  .size = {240, 96},
                  .states = pointerStates,
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          // The callback does nothing but has to be there: a switch without one is
                          // what the disabled picture shows.
                          auto* off = new Switch(false, [](bool) {});
                          off->setObjectName(QStringLiteral("target"));
                          auto* on = new Switch(true, [](bool) {});
                          // Two switches of one type can only be told apart by name when the state
                          // is applied.
                          on->setObjectName(QStringLiteral("second"));
                          auto* l = new QHBoxLayout(box);
                          // The style's margins would squeeze the switches below their height.
                          l->setContentsMargins(0, 0, 0, 0);
                          // Equal stretches on both sides keep the pair centred, with the gap of
                          // 24 between them.
                          l->addStretch(1);
                          l->addWidget(off);
                          l->addSpacing(24);
                          l->addWidget(on);
                          l->addStretch(1);
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          auto* off = holder->findChild<Switch*>(QStringLiteral("target"));
                          auto* on = holder->findChild<Switch*>(QStringLiteral("second"));
                          // Both switches lose their callback, and the return keeps the default
                          // handling from being applied on top.
                          if (shot.state == gallery::State::disabled) {
                              off->setOnChanged({});
                              on->setOnChanged({});
                              return;
                          }
                          gallery::applyDefaultState(off, shot);
                          // Hover and focus belong to one widget at a time, so they go to the
                          // switch that is off. Pressed is put on both, to show the pressed look
                          // of either value.
                          if (shot.state == gallery::State::pressed)
                              gallery::applyDefaultState(on, shot);
                      }});

    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("checkbox"),
                  .title = QStringLiteral("Checkbox: square and circle, off and on"),
                  .size = {300, 96},
                  .states = {gallery::State::rest, gallery::State::focused, gallery::State::disabled},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          auto* l = new QHBoxLayout(box);
                          l->setContentsMargins(0, 0, 0, 0);
                          l->addStretch(1);
                          // Stands first in the box, so it is also the one that gets the focus
                          // below.
                          auto* first = new Checkbox(false, [](bool) {});
                          first->setObjectName(QStringLiteral("target"));
                          l->addWidget(first);
                          l->addWidget(new Checkbox(true, [](bool) {}));
                          l->addSpacing(16);
                          // The third argument picks the circle; the two boxes before leave it out
                          // and are square.
                          l->addWidget(new Checkbox(false, [](bool) {}, true));
                          l->addWidget(new Checkbox(true, [](bool) {}, true));
                          l->addStretch(1);
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          // Children come in the order they were added: square off, square on,
                          // circle off, circle on. The front one is therefore the square that is
                          // off.
                          const auto boxes = holder->findChildren<Checkbox*>();
                          // Disabling covers all four boxes, whereas the focus goes to one.
                          if (shot.state == gallery::State::disabled) {
                              for (auto* b : boxes)
                                  b->setOnChanged({});
                              return;
                          }
                          if (shot.state == gallery::State::focused && !boxes.isEmpty()) {
                              // Raised before the focus moves, so that a box which looks at the
                              // flag on gaining focus already finds it set.
                              FocusMovedByKey::instance().setMoved(true);
                              // The focus goes to the checkbox's inner region, not to the Checkbox
                              // itself, and with the reason a Tab key would give.
                              boxes.front()->region()->setFocus(Qt::TabFocusReason);
                          }
                      }});

    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("segmented"),
                  .title = QStringLiteral("Segmented control"),
                  .size = {360, 96},
                  .states = {gallery::State::rest, gallery::State::hover, gallery::State::focused},
                  .make =
                      [](const gallery::Shot&) {
                          // The segments carry the values 0, 1 and 2. The value 1 is chosen, so
                          // "Light" starts selected.
                          auto* c = new SegmentedControl<int>({{0, QStringLiteral("System")}, {1, QStringLiteral("Light")},
                                                               {2, QStringLiteral("Dark")}},
                                                              1, [](const int&) {});
                          c->setFixedWidth(300);
                          // With a size given, Centred leaves the size hint aside and uses 300 by
                          // 44, cut down only if the holder itself is smaller.
                          return new Centred(c, QSize(300, 44));
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          // Looked up by the base class: a class template cannot carry Qt's own
                          // meta-object, which findChild needs to tell types apart.
                          auto* c = holder->findChild<SegmentedControlBase*>();
                          // Segment 0 is not the selected one, so hover and focus are seen on a
                          // plain segment.
                          gallery::applyDefaultState(c->segment(0), shot);
                      }});

    // Registers one slider. The arguments are captured by value in both callbacks, since the
    // disabled state has to build a second slider from them after this function has returned.
    auto addSlider = [](const QString& id, const QString& title, Slider::Args args) {
        gallery::add({.page = QStringLiteral("Controls"),
                      .id = id,
                      .title = title,
                      .size = {320, 110},
                      .states = {gallery::State::rest, gallery::State::pressed, gallery::State::focused,
                                 gallery::State::disabled},
                      .make =
                          [args](const gallery::Shot&) {
                              auto* s = new Slider(args);
                              return new Centred(s, QSize(280, 44));
                          },
                      .applyState =
                          [args](QWidget* holder, const gallery::Shot& shot) {
                              auto* s = holder->findChild<Slider*>();
                              if (shot.state == gallery::State::disabled) {
                                  // A copy, because the captured arguments are const here and
                                  // serve the other shots too. Only the callback is emptied;
                                  // value, range and divisions stay.
                                  Slider::Args off = args;
                                  off.onChanged = {};
                                  // The disabled slider is a new widget laid over the old one.
                                  // Centred knows nothing of it and would go on placing the old
                                  // one.
                                  auto* d = new Slider(off, holder);
                                  // Both sliders are children of the holder, so the geometry can
                                  // be taken over without mapping. It must be read after the
                                  // holder has placed the first slider.
                                  d->setGeometry(s->geometry());
                                  // A child added to a parent that is already visible stays hidden
                                  // until it is shown.
                                  d->show();
                                  // Otherwise the enabled slider would be painted underneath and
                                  // show through.
                                  s->hide();
                                  return;
                              }
                              gallery::applyDefaultState(s, shot);
                          },
                      .settleFrames = 30});
    };
    // On a range of 0 to 1 the value 0.35 puts the thumb 35 percent of the way along.
    addSlider(QStringLiteral("slider"), QStringLiteral("Slider"),
              {.value = 0.35, .onChanged = [](double) {}, .min = 0, .max = 1});
    // Six divisions of the range 0.8 to 1.4 make steps of 0.1, so 1.0 lies on the second mark
    // after the start, a third of the way along. The label is fixed text and has to be changed
    // together with the value.
    addSlider(QStringLiteral("slider-divisions"), QStringLiteral("Slider with divisions and a value bubble"),
              {.value = 1.0, .onChanged = [](double) {}, .min = 0.8, .max = 1.4, .divisions = 6,
               .label = QStringLiteral("1.0×")});
});

} // namespace
