#pragma once

#include <QLayout>
#include <QWidget>

namespace kolven::ui {

// Puts next in current's place in layout (current hidden, and deleted once the event loop comes
// round), or at the end when there is none yet; current becomes next. Returns whether one was
// replaced.
template <class W>
bool swapInLayout(QLayout* layout, W*& current, W* next)
{
    const bool replaced = current != nullptr;
    if (replaced) {
        layout->replaceWidget(current, next);
        current->hide();
        current->deleteLater();
    } else {
        layout->addWidget(next);
    }
    current = next;
    return replaced;
}

} // namespace kolven::ui
