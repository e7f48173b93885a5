#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kolven::views::settings {

// The scrolling body of these pages: a transparent column with margins, its top clear of the
// page bar by gap; content and column are what the caller fills.
[[nodiscard]] QScrollArea* settingsPageBody(QWidget*& content, QVBoxLayout*& column, QMargins margins, int gap,
                                            int spacing);

} // namespace kolven::views::settings
