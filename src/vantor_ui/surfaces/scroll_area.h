#pragma once

class QAbstractScrollArea;
class QScrollArea;

namespace vantor_ui {

class ListScrollbar;

// A transparent, frameless scroll area that scrolls vertically only, its content as wide as the
// area, with the kit's scrollbar.
[[nodiscard]] QScrollArea* makeScrollArea();
// Puts the kit's scrollbar over an area in place of its own vertical bar.
ListScrollbar* installScrollbar(QAbstractScrollArea* area);

} // namespace vantor_ui
