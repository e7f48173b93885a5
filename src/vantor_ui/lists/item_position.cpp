/*
 * Derives a row's place in its block from count and index, and from that place its corner radii
 * and separator.
 */
#include "vantor_ui/lists/item_position.h"

namespace vantor_ui {

ItemPosition itemPositionInGroup(int count, int index)
{
    if (count == 1)
        return ItemPosition::startAndEnd;
    // The last row is tested before the middle, as its index is above 0 too; three rows give
    // start, middle, end.
    if (index == count - 1)
        return ItemPosition::end;
    if (index > 0)
        return ItemPosition::middle;
    return ItemPosition::start;
}

AppRadius listItemRadiusOf(std::optional<ItemPosition> position)
{
    if (!position)
        return {};
    const bool top = *position == ItemPosition::start || *position == ItemPosition::startAndEnd;
    const bool bottom = *position == ItemPosition::end || *position == ItemPosition::startAndEnd;
    return AppRadius::vertical(top ? kListItemRadius : 0.0, bottom ? kListItemRadius : 0.0);
}

bool isSeparatedAt(std::optional<ItemPosition> position, bool isDragCopy)
{
    if (isDragCopy)
        return false;
    // An empty position equals neither value, so such a row is separated.
    return !(position == ItemPosition::end || position == ItemPosition::startAndEnd);
}

} // namespace vantor_ui
