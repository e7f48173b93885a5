#pragma once

#include <Qt>

namespace vantor_ui {

// Where a block of lines blockHeight high starts in a box boxHeight high under the vertical part
// of an alignment: centred, at the bottom, or else at the top.
[[nodiscard]] inline double textBlockTop(Qt::Alignment alignment, double boxHeight, double blockHeight)
{
    if (alignment & Qt::AlignVCenter)
        return (boxHeight - blockHeight) / 2;
    if (alignment & Qt::AlignBottom)
        return boxHeight - blockHeight;
    return 0;
}

} // namespace vantor_ui
