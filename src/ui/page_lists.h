#pragma once

#include <QObject>

#include <functional>

namespace vantor_ui {
class ListDelegate;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {

// The lists a page holds. Rows move animated, and a drag asks reorder(from, to), heard while
// context lives.

// A list whose first row starts below the page bar and scrolls under it.
[[nodiscard]] vantor_ui::VirtualList* listBelowBar(vantor_ui::ListDelegate* rows, QObject* context,
                                                   std::function<void(int from, int to)> reorder);

// A list inside a scrolling page, as tall as its rows; it fits again on every resize, since a new
// width may wrap a row onto more lines.
[[nodiscard]] vantor_ui::VirtualList* fittedList(vantor_ui::ListDelegate* rows, QObject* context,
                                                 std::function<void(int from, int to)> reorder);
// Sizes such a list to its rows now: call it after the rows change.
void fitListHeight(vantor_ui::VirtualList* list);

} // namespace kolven::ui
