#pragma once

#include <Qt>

class QAbstractScrollArea;
class QScrollArea;

namespace vantor_ui {

class ListScrollbar;

// A transparent, frameless scroll area that scrolls vertically only, its content as wide as the
// area, with the kit's scrollbar.
[[nodiscard]] QScrollArea* makeScrollArea();
// Puts the kit's scrollbar over an area in place of its own bar of that orientation.
ListScrollbar* installScrollbar(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Vertical);

} // namespace vantor_ui
