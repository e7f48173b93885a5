#pragma once

#include <QLayout>
#include <QWidget>

#include <functional>

namespace kolven::ui {

// Where the bar of the page frame around context ends: the bar's own height and the system inset
// above it (the window buttons' strip), so more than Scaffold::kBarHeight in a desktop window;
// kBarHeight outside a frame. The reader listens for the bar moving.
[[nodiscard]] double barBottom(QWidget* context);

// Where content that scrolls under the bar starts at rest: gap below the bar's edge, but never
// inside a page bar's scrim, which fades out over BarMetrics::kScrimOverhang below the edge, so
// only content scrolled up fades under the bar. A sheet's tool bar has no such fade.
[[nodiscard]] double contentTopBelowBar(QWidget* context, int gap = 0);

// Calls apply with contentTopBelowBar(inside, gap) now and again whenever the bar moves or
// inside comes to stand under another frame: a page whose content scrolls under the floating bar
// pads its top with it.
void followContentTop(QWidget* inside, int gap, std::function<void(int top)> apply);

// The usual form: layout's top margin is contentTopBelowBar(inside, gap).
void padBelowBar(QWidget* inside, QLayout* layout, int gap);

// For a body that scrolls within itself: layout's top margin is the bar's bottom edge, so the
// body's viewport meets the bar and what it scrolls up fades under the scrim.
void padToBarEdge(QWidget* inside, QLayout* layout);

} // namespace kolven::ui
