#pragma once

#include <QVariant>
#include <QWidget>

namespace vantor_ui {

// The value of a dynamic property on the widget or its nearest ancestor that has it, with the
// widget it was found on; an invalid value and null when none has it. Reading a property by
// name first looks the name up among all the declared properties of the widget's classes, and
// these walks run on every paint, so only widgets that hold the name are read.
struct InheritedProperty {
    const QWidget* holder = nullptr;
    QVariant value;
};
[[nodiscard]] InheritedProperty inheritedProperty(const QWidget* context, const char* name);

} // namespace vantor_ui
