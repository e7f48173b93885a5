#pragma once

#include <QMargins>
#include <QString>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kolven::views::settings {

// The scrolling body of these pages: a transparent column with margins, its top clear of the
// page bar by gap; content and column are what the caller fills.
[[nodiscard]] QScrollArea* settingsPageBody(QWidget*& content, QVBoxLayout*& column, QMargins margins, int gap,
                                            int spacing);

// Shows a help sheet over context: fill lays its sections into the column (spacing apart, -1 for the
// layout's own), at most maxWidth wide; the column scrolls when the window is too short for it.
void showHelpSheet(QWidget* context, const QString& title, int maxWidth, int spacing,
                   std::function<void(QVBoxLayout* column)> fill);

} // namespace kolven::views::settings
