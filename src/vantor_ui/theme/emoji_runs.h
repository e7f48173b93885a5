#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace vantor_ui {

// The colour emoji of a text as [start, end) ranges of UTF-16 units: a pictograph from U+1F000 on
// (flags, faces, objects) with the joiners, variation selectors, keycaps, tags and joined
// pictographs that belong to it. Qt shapes these from the colour font a hundred times slower than
// plain text, every time, so text engines lay them out once and reuse them.
[[nodiscard]] std::vector<std::pair<qsizetype, qsizetype>> colourEmojiRuns(const QString& text);

} // namespace vantor_ui
