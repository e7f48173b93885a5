#pragma once

#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QWidget>

namespace vantor_ui::testing {

// A themed top-level widget holding the controls under test.
struct ControlsWindow {
    explicit ControlsWindow(Brightness b = Brightness::light)
    {
        Theme::install(&root, ThemeData::create({.brightness = b}));
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        root.resize(480, 320);
    }
    QWidget root;
};

} // namespace vantor_ui::testing
